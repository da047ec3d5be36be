/*
 * Reads the codes of fax-style two-dimensional coding (MMR) from a byte stream. The code readers
 * share one bit buffer, topped up by nextByte, and try growing code lengths until one matches. Run
 * codes are looked up in tables built once on first use, while the few mode codes are searched
 * directly. get24Bits looks ahead without consuming, and skipTo moves to a byte position counted
 * from the last reset. nBytesRead serves that position; byteCounter also counts bytes but is not
 * cleared by reset.
 */
#include "filters/internal/JBIG2MMRDecoder.h"

#include "pdf/Stream.h"
#include "pdf/Error.h"

namespace {

// A code is the low len bits of code, most significant first. A len of 0 ends a table, which is
// what the loops in RunLookup stop at.
struct JBIG2MMRCode {
    int len;
    unsigned int code;
    int run;
};

// One-dimensional run codes of the fax standards, with the extended make-up codes.
const JBIG2MMRCode mmrWhiteCodes[] = {
    {8, 0x35, 0},     {6, 0x7, 1},      {4, 0x7, 2},      {4, 0x8, 3},      {4, 0xb, 4},
    {4, 0xc, 5},      {4, 0xe, 6},      {4, 0xf, 7},      {5, 0x13, 8},     {5, 0x14, 9},
    {5, 0x7, 10},     {5, 0x8, 11},     {6, 0x8, 12},     {6, 0x3, 13},     {6, 0x34, 14},
    {6, 0x35, 15},    {6, 0x2a, 16},    {6, 0x2b, 17},    {7, 0x27, 18},    {7, 0xc, 19},
    {7, 0x8, 20},     {7, 0x17, 21},    {7, 0x3, 22},     {7, 0x4, 23},     {7, 0x28, 24},
    {7, 0x2b, 25},    {7, 0x13, 26},    {7, 0x24, 27},    {7, 0x18, 28},    {8, 0x2, 29},
    {8, 0x3, 30},     {8, 0x1a, 31},    {8, 0x1b, 32},    {8, 0x12, 33},    {8, 0x13, 34},
    {8, 0x14, 35},    {8, 0x15, 36},    {8, 0x16, 37},    {8, 0x17, 38},    {8, 0x28, 39},
    {8, 0x29, 40},    {8, 0x2a, 41},    {8, 0x2b, 42},    {8, 0x2c, 43},    {8, 0x2d, 44},
    {8, 0x4, 45},     {8, 0x5, 46},     {8, 0xa, 47},     {8, 0xb, 48},     {8, 0x52, 49},
    {8, 0x53, 50},    {8, 0x54, 51},    {8, 0x55, 52},    {8, 0x24, 53},    {8, 0x25, 54},
    {8, 0x58, 55},    {8, 0x59, 56},    {8, 0x5a, 57},    {8, 0x5b, 58},    {8, 0x4a, 59},
    {8, 0x4b, 60},    {8, 0x32, 61},    {8, 0x33, 62},    {8, 0x34, 63},    {5, 0x1b, 64},
    {5, 0x12, 128},   {6, 0x17, 192},   {7, 0x37, 256},   {8, 0x36, 320},   {8, 0x37, 384},
    {8, 0x64, 448},   {8, 0x65, 512},   {8, 0x68, 576},   {8, 0x67, 640},   {9, 0xcc, 704},
    {9, 0xcd, 768},   {9, 0xd2, 832},   {9, 0xd3, 896},   {9, 0xd4, 960},   {9, 0xd5, 1024},
    {9, 0xd6, 1088},  {9, 0xd7, 1152},  {9, 0xd8, 1216},  {9, 0xd9, 1280},  {9, 0xda, 1344},
    {9, 0xdb, 1408},  {9, 0x98, 1472},  {9, 0x99, 1536},  {9, 0x9a, 1600},  {6, 0x18, 1664},
    {9, 0x9b, 1728},  {11, 0x8, 1792},  {11, 0xc, 1856},  {11, 0xd, 1920},  {12, 0x12, 1984},
    {12, 0x13, 2048}, {12, 0x14, 2112}, {12, 0x15, 2176}, {12, 0x16, 2240}, {12, 0x17, 2304},
    {12, 0x1c, 2368}, {12, 0x1d, 2432}, {12, 0x1e, 2496}, {12, 0x1f, 2560}, {0, 0, 0}};

// Black codes reach 13 bits, white ones 12, so the two readers have different limits. The rows
// from 1792 up are the same in both tables.
const JBIG2MMRCode mmrBlackCodes[] = {
    {10, 0x37, 0},    {3, 0x2, 1},      {2, 0x3, 2},      {2, 0x2, 3},      {3, 0x3, 4},
    {4, 0x3, 5},      {4, 0x2, 6},      {5, 0x3, 7},      {6, 0x5, 8},      {6, 0x4, 9},
    {7, 0x4, 10},     {7, 0x5, 11},     {7, 0x7, 12},     {8, 0x4, 13},     {8, 0x7, 14},
    {9, 0x18, 15},    {10, 0x17, 16},   {10, 0x18, 17},   {10, 0x8, 18},    {11, 0x67, 19},
    {11, 0x68, 20},   {11, 0x6c, 21},   {11, 0x37, 22},   {11, 0x28, 23},   {11, 0x17, 24},
    {11, 0x18, 25},   {12, 0xca, 26},   {12, 0xcb, 27},   {12, 0xcc, 28},   {12, 0xcd, 29},
    {12, 0x68, 30},   {12, 0x69, 31},   {12, 0x6a, 32},   {12, 0x6b, 33},   {12, 0xd2, 34},
    {12, 0xd3, 35},   {12, 0xd4, 36},   {12, 0xd5, 37},   {12, 0xd6, 38},   {12, 0xd7, 39},
    {12, 0x6c, 40},   {12, 0x6d, 41},   {12, 0xda, 42},   {12, 0xdb, 43},   {12, 0x54, 44},
    {12, 0x55, 45},   {12, 0x56, 46},   {12, 0x57, 47},   {12, 0x64, 48},   {12, 0x65, 49},
    {12, 0x52, 50},   {12, 0x53, 51},   {12, 0x24, 52},   {12, 0x37, 53},   {12, 0x38, 54},
    {12, 0x27, 55},   {12, 0x28, 56},   {12, 0x58, 57},   {12, 0x59, 58},   {12, 0x2b, 59},
    {12, 0x2c, 60},   {12, 0x5a, 61},   {12, 0x66, 62},   {12, 0x67, 63},   {10, 0xf, 64},
    {12, 0xc8, 128},  {12, 0xc9, 192},  {12, 0x5b, 256},  {12, 0x33, 320},  {12, 0x34, 384},
    {12, 0x35, 448},  {13, 0x6c, 512},  {13, 0x6d, 576},  {13, 0x4a, 640},  {13, 0x4b, 704},
    {13, 0x4c, 768},  {13, 0x4d, 832},  {13, 0x72, 896},  {13, 0x73, 960},  {13, 0x74, 1024},
    {13, 0x75, 1088}, {13, 0x76, 1152}, {13, 0x77, 1216}, {13, 0x52, 1280}, {13, 0x53, 1344},
    {13, 0x54, 1408}, {13, 0x55, 1472}, {13, 0x5a, 1536}, {13, 0x5b, 1600}, {13, 0x64, 1664},
    {13, 0x65, 1728}, {11, 0x8, 1792},  {11, 0xc, 1856},  {11, 0xd, 1920},  {12, 0x12, 1984},
    {12, 0x13, 2048}, {12, 0x14, 2112}, {12, 0x15, 2176}, {12, 0x16, 2240}, {12, 0x17, 2304},
    {12, 0x1c, 2368}, {12, 0x1d, 2432}, {12, 0x1e, 2496}, {12, 0x1f, 2560}, {0, 0, 0}};

// Run lengths indexed by (1 << code length) | code; -1 where no code ends.
struct RunLookup {
    // The largest index is (1 << 12) | 0xfff = 8191. The leading 1 keeps equal codes of different
    // length apart: white 0x7 is run 2 with 4 bits (index 23), run 10 with 5 bits (39) and run 1
    // with 6 bits (71).
    short white[1 << 13];
    // Twice the size of white, since 13-bit codes reach index 16383.
    short black[1 << 14];
    RunLookup() {
        for (short& v : white) {
            // The marker must be negative, because 0 is a real run length.
            v = -1;
        }
        for (short& v : black) {
            v = -1;
        }
        for (const JBIG2MMRCode* c = mmrWhiteCodes; c->len; ++c) {
            white[(1 << c->len) | c->code] = (short)c->run;
        }
        for (const JBIG2MMRCode* c = mmrBlackCodes; c->len; ++c) {
            black[(1 << c->len) | c->code] = (short)c->run;
        }
    }
};

const RunLookup& runLookup() {
    // Built on the first call and then shared by the decoders. It is const, so later calls just
    // read it.
    static const RunLookup lookup;
    return lookup;
}

} // namespace

JBIG2MMRDecoder::JBIG2MMRDecoder()
    : str(nullptr), buf(0), bufLen(0), nBytesRead(0), byteCounter(0) {}

void JBIG2MMRDecoder::reset() {
    buf = 0;
    bufLen = 0;
    nBytesRead = 0;
}

// The end of the data reads as 0xFF.
unsigned int JBIG2MMRDecoder::nextByte() {
    // Both counters also move when the source has ended, so the position keeps rising on made-up
    // 0xFF bytes.
    ++nBytesRead;
    ++byteCounter;
    return (unsigned int)str->getChar() & 0xff;
}

int JBIG2MMRDecoder::get2DCode() {
    // Codes: 1 V0, 011 VR1, 010 VL1, 001 H, 0001 P, 000011 VR2, 000010 VL2, 0000011 VR3,
    // 0000010 VL3.
    static const struct {
        // Modes are numbered 0 for P, 1 for H, 2 for V0, then right and left in turn for each
        // distance: 3 is VR1, 4 is VL1, up to 8 for VL3.
        int len;
        unsigned int code;
        int mode;
    } codes[] = {{1, 1, 2}, {3, 3, 3}, {3, 2, 4}, {3, 1, 1}, {4, 1, 0},
                 {6, 3, 5}, {6, 2, 6}, {7, 3, 7}, {7, 2, 8}};
    for (int len = 1; len <= 7; ++len) {
        // One byte is enough here: the round before left at least len - 1 bits in the buffer.
        if (bufLen < (unsigned int)len) {
            buf = (buf << 8) | nextByte();
            bufLen += 8;
        }
        unsigned int code = (buf >> (bufLen - len)) & ((1u << len) - 1);
        for (const auto& c : codes) {
            if (c.len == len && c.code == code) {
                // Bits are consumed only on a match. No code is the start of another, so the first
                // match is the right one: 0000011 fails at lengths 1 to 6 and gives mode 7 at
                // length 7.
                bufLen -= len;
                return c.mode;
            }
        }
    }
    error(catSyntaxError, str->getPos(), "Bad two dim code in JBIG2 MMR stream");
    // The buffered bits stay where they are, so a repeated call would fail on the same ones. The
    // caller has to act on -1.
    return -1;
}

// Returns the run of a single code. In fax coding a run of 64 or more is a make-up code, to which
// further codes are added until one below 64 ends the run. Bits 00110101 match at length 8, index
// 256 + 53 = 309, and give run 0.
int JBIG2MMRDecoder::getWhiteCode() {
    const RunLookup& lookup = runLookup();
    for (int len = 1; len <= 12; ++len) {
        if (bufLen < (unsigned int)len) {
            buf = (buf << 8) | nextByte();
            bufLen += 8;
        }
        unsigned int code = (buf >> (bufLen - len)) & ((1u << len) - 1);
        int run = lookup.white[(1 << len) | code];
        if (run >= 0) {
            bufLen -= len;
            return run;
        }
    }
    error(catSyntaxError, str->getPos(), "Bad white code in JBIG2 MMR stream");
    // Drop one bit so the caller moves on.
    --bufLen;
    // A bad code looks like a run of 1 to the caller; the error message is the one sign of it.
    return 1;
}

// Works as getWhiteCode does, with one more bit of reach. Bits 0000110111 match at length 10,
// index 1024 + 55 = 1079, and give run 0.
int JBIG2MMRDecoder::getBlackCode() {
    const RunLookup& lookup = runLookup();
    for (int len = 1; len <= 13; ++len) {
        if (bufLen < (unsigned int)len) {
            buf = (buf << 8) | nextByte();
            bufLen += 8;
        }
        unsigned int code = (buf >> (bufLen - len)) & ((1u << len) - 1);
        int run = lookup.black[(1 << len) | code];
        if (run >= 0) {
            bufLen -= len;
            return run;
        }
    }
    error(catSyntaxError, str->getPos(), "Bad black code in JBIG2 MMR stream");
    --bufLen;
    return 1;
}

unsigned int JBIG2MMRDecoder::get24Bits() {
    // Whole bytes are added, so at most 31 bits are held and buf does not overflow. The bits stay
    // buffered for the next reader.
    while (bufLen < 24) {
        buf = (buf << 8) | nextByte();
        bufLen += 8;
    }
    return (buf >> (bufLen - 24)) & 0xffffff;
}

// Brings the source to length bytes after the last reset. If the decoder has already read that
// far, nothing is skipped. Bytes still in the buffer are dropped, since they were counted when
// read. Unlike nextByte, this stops at the end of the source without counting it.
void JBIG2MMRDecoder::skipTo(unsigned int length) {
    while (nBytesRead < length) {
        if (str->getChar() == EOF) {
            break;
        }
        ++nBytesRead;
        ++byteCounter;
    }
    buf = 0;
    bufLen = 0;
}
