// Decodes the input as a JPXDecode stream: the header scan of getImageParams, then two full
// decodes (the second after close and reset must give the same bytes).
#include "filters/JPXStream.h"
#include "pdf/Object.h"
#include "pdf/gmem.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Output beyond this is not read: it bounds the time spent on one input.
const long maxOutput = 1 << 22;

long drain(Stream* str, uint32_t* hash) {
    long n = 0;
    uint32_t h = 2166136261u;
    str->reset();
    int c;
    while (n < maxOutput && (c = str->getChar()) != EOF) {
        h = (h ^ (uint32_t)c) * 16777619u;
        ++n;
    }
    str->close();
    *hash = h;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> bytes(data, data + size);
    Object dict;
    dict.initNull();
    Stream* base = new MemStream(bytes.data(), 0, (unsigned int)bytes.size(), &dict);
    JPXStream* str = new JPXStream(base);
    try {
        int bpc = 0;
        StreamColorSpaceMode cs = streamCSNone;
        str->getImageParams(&bpc, &cs);
        uint32_t h1, h2;
        long first = drain(str, &h1);
        long second = drain(str, &h2);
        if (first != second || h1 != h2) {
            __builtin_trap(); // a reset must decode the same image again
        }
    } catch (GMemException&) {
    }
    delete str;
    return 0;
}
