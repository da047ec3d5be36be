// Fuzz target for the DCT and CCITT fax decoders. The first byte picks the decoder and its
// parameters; the rest is the coded data.
#include <cstddef>
#include <cstdint>

#include "filters/CCITTFaxStream.h"
#include "filters/DCTStream.h"
#include "pdf/Stream.h"
#include "pdf/gmem.h"

namespace {

// Enough output to exercise every path; a hostile size is not read to its end.
constexpr int maxOutput = 1 << 20;

void drain(Stream* str) {
    for (int pass = 0; pass < 2; ++pass) { // the second pass checks that reset starts over
        str->reset();
        for (int n = 0; n < maxOutput && str->getChar() >= 0; ++n) {
        }
        str->close();
    }
}

// The decoder accepts frames up to the stream allocation limit (1 GiB of coefficients); the
// harness keeps to small frames so that each run stays fast and within the memory budget.
bool frameTooLarge(const uint8_t* data, size_t size) {
    for (size_t i = 0; i + 9 < size; ++i) {
        if (data[i] == 0xFF && data[i + 1] >= 0xC0 && data[i + 1] <= 0xC2) {
            long height = data[i + 5] << 8 | data[i + 6];
            long width = data[i + 7] << 8 | data[i + 8];
            if (width * height > (1L << 22)) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || ((data[0] & 1) == 0 && frameTooLarge(data + 4, size - 4))) {
        return 0;
    }
    uint8_t mode = data[0], a = data[1], b = data[2], c = data[3];
    Object dict;
    dict.initNull();
    Stream* base = new MemStream(reinterpret_cast<char*>(const_cast<uint8_t*>(data + 4)), 0,
                                 static_cast<unsigned int>(size - 4), &dict);
    Stream* str;
    if ((mode & 1) == 0) {
        str = new DCTStream(base, (a % 3) - 1);
    } else {
        int k = (a % 6) - 1; // -1 .. 4
        int columns = 1 + ((b << 8 | c) % 4096);
        int rows = (mode >> 4) * 3;
        str = new CCITTFaxStream(base, k, mode & 2, mode & 4, columns, rows, !(mode & 8),
                                 a & 0x80);
    }
    try {
        drain(str);
    } catch (GMemException&) {
        // A size the allocator refuses fails the image, not the process.
    }
    delete str;
    return 0;
}
