/*
 * Feeds bytes to a stream under test and drains it again, with gtest expectations built into the
 * reading. Both readers reset the stream, read to the end, check that the end is stable and close
 * it, so their results can be compared with each other. Error reports go through one global
 * callback into the log that is alive at the time.
 */
#include "FilterTestSupport.h"

#include "pdf/Error.h"
#include "pdf/Object.h"

#include <cctype>
#include <gtest/gtest.h>

namespace filtertest {

namespace {

// A base class, not a member: bases are built in order, so held exists before MemStream gets its
// address.
struct ByteHolder {
    std::string held;
};

// MemStream never owns its buffer, so this one keeps the bytes beside it.
class OwnedMemStream : private ByteHolder, public MemStream {
public:
    OwnedMemStream(const std::string& bytes, Object* dict)
        : ByteHolder{bytes}, MemStream(&held[0], 0, (unsigned int)held.size(), dict) {}
};

void collect(void* data, ErrorCategory, int, char* msg) {
    static_cast<std::vector<std::string>*>(data)->push_back(msg);
}

} // namespace

std::string hex(const char* text) {
    std::string out;
    // -1 means no digit is waiting; a lone last digit is dropped.
    int high = -1;
    for (const char* p = text; *p; ++p) {
        if (isspace((unsigned char)*p)) {
            continue;
        }
        int v = isdigit((unsigned char)*p) ? *p - '0' : tolower((unsigned char)*p) - 'a' + 10;
        if (high < 0) {
            high = v;
        } else {
            out.push_back((char)(high * 16 + v));
            high = -1;
        }
    }
    return out;
}

Stream* memStream(const std::string& bytes) {
    Object dict;
    dict.initNull();
    return new OwnedMemStream(bytes, &dict);
}

std::string readByChars(Stream* str) {
    std::string out;
    str->reset();
    for (;;) {
        int look = str->lookChar();
        int c = str->getChar();
        EXPECT_EQ(look, c) << "lookChar disagrees with getChar at byte " << out.size();
        if (c < 0) {
            break;
        }
        out.push_back((char)c);
    }
    EXPECT_EQ(-1, str->getChar()) << "the end of the data must stay the end";
    EXPECT_EQ(-1, str->lookChar());
    str->close();
    return out;
}

std::string readByBlocks(Stream* str, int blockSize) {
    std::string out;
    std::vector<char> buf(blockSize);
    str->reset();
    for (;;) {
        int n = str->getBlock(buf.data(), blockSize);
        out.append(buf.data(), n);
        // A short block marks the end: 8 bytes read by 4 give 4, 4, 0.
        if (n < blockSize) {
            break;
        }
    }
    EXPECT_EQ(0, str->getBlock(buf.data(), blockSize));
    str->close();
    return out;
}

ErrorLog::ErrorLog() {
    // The callback keeps the address of list, so the log must stay in place while registered.
    setErrorCallback(&collect, &list);
}

ErrorLog::~ErrorLog() {
    setErrorCallback(nullptr, nullptr);
}

bool ErrorLog::has(const std::string& prefix) const {
    for (const std::string& m : list) {
        if (m.compare(0, prefix.size(), prefix) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace filtertest
