// Reads the input bytes as a property list, from memory and from a stream, and walks the tree
// it builds. Binary lists start with "bplist00"; anything else goes to the XML reader.
#include "plist/PlistReader.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <sstream>
#include <string>

namespace {

// Lists larger than this only repeat the paths a smaller one reaches.
constexpr size_t kMaxInput = 1 << 20;
// Values visited per tree: shared objects of a binary list may expand well beyond its size.
constexpr long kMaxVisited = 1 << 16;

void walk(const Plist::Object& obj, long& visited) {
    if (++visited > kMaxVisited) {
        return;
    }
    if (const auto* a = obj.get<Plist::array_type>()) {
        for (const Plist::Object& item : *a) {
            walk(item, visited);
        }
    } else if (const auto* d = obj.get<Plist::dictionary_type>()) {
        for (const auto& entry : *d) {
            walk(entry.second, visited);
        }
    } else if (const auto* s = obj.get<Plist::string_type>()) {
        volatile size_t sink = s->size();
        (void)sink;
    } else if (const auto* date = obj.get<Plist::date_type>()) {
        volatile int64_t sink = date->secondsSinceDate(Plist::Date());
        (void)sink;
    }
}

void readFromMemory(const uint8_t* data, size_t size) {
    Plist::Object out;
    try {
        Plist::PlistReader::readPlist(reinterpret_cast<const char*>(data),
                                      static_cast<int64_t>(size), out);
    } catch (const Plist::Error&) {
        return;
    } catch (const Plist::bad_obj_cast&) {
        return;
    }
    long visited = 0;
    walk(out, visited);
    Plist::Object copy(out); // a deep copy walks every holder's clone
    visited = 0;
    walk(copy, visited);
}

void readFromStream(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    Plist::Object out;
    try {
        Plist::PlistReader::readPlist(in, out);
    } catch (const Plist::Error&) {
    } catch (const Plist::bad_obj_cast&) {
    }
}

void base64RoundTrip(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    Plist::data_type bytes = Plist::Base64Helper::base64Decode(text.c_str());
    std::string encoded;
    Plist::Base64Helper::base64Encode(encoded, bytes);
    if (Plist::Base64Helper::base64Decode(encoded.c_str()) != bytes) {
        __builtin_trap(); // what was encoded must decode to the same bytes
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) {
        return 0;
    }
    try {
        readFromMemory(data, size);
        readFromStream(data, size);
        base64RoundTrip(data, size);
    } catch (const std::bad_alloc&) {
        // A size the allocator refuses fails the list, not the process.
    }
    return 0;
}
