// Decodes a JBIG2 stream with optional global segments. Bytes 0-1 (big-endian) give the
// length of the globals, which follow; the rest is the page data. The page is decoded twice,
// with a close in between, and both passes must deliver the same bytes.
#include "filters/JBIG2Stream.h"
#include "pdf/Object.h"
#include "pdf/gmem.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Output beyond this is not read: it bounds the time spent on one input.
const size_t maxOutput = 1 << 20;

std::string decodeOnce(JBIG2Stream* str) {
    std::string out;
    try {
        str->reset();
    } catch (GMemException&) {
        str->close();
        return "(size)";
    }
    char buf[4096];
    int n;
    while (out.size() < maxOutput && (n = str->getBlock(buf, (int)sizeof(buf))) > 0) {
        out.append(buf, n);
    }
    str->close();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    size_t globalsLen = ((size_t)data[0] << 8) | data[1];
    if (globalsLen > size - 2) {
        globalsLen = size - 2;
    }
    std::vector<char> globalsBytes(data + 2, data + 2 + globalsLen);
    std::vector<char> pageBytes(data + 2 + globalsLen, data + size);

    Object none;
    none.initNull();
    Object globals;
    if (globalsLen > 0) {
        Object dict;
        dict.initNull();
        globals.initStream(
            new MemStream(globalsBytes.data(), 0, (unsigned int)globalsBytes.size(), &dict));
    } else {
        globals.initNull();
    }
    Object dict;
    dict.initNull();
    Stream* base = new MemStream(pageBytes.data(), 0, (unsigned int)pageBytes.size(), &dict);
    JBIG2Stream* str = new JBIG2Stream(base, &globals);
    globals.free();

    std::string first = decodeOnce(str);
    std::string second = decodeOnce(str);
    if (first != second) {
        __builtin_trap(); // reset must start from a clear state
    }
    delete str;
    return 0;
}
