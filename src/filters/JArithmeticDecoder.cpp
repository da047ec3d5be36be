/*
 * Recovers binary decisions from MQ-coded bytes and builds whole bytes, signed integers and symbol
 * IDs out of them. setStream picks the source, start loads the registers, and then the inline
 * decodeBit takes one context byte from a JArithmeticDecoderStats, adapts it and calls byteIn when
 * bitCount runs out. Code bytes enter codeReg as complements, so an 0xff byte adds nothing; the
 * padding past a segment's end and its later correction in restart both rest on that.
 */
#include "filters/JArithmeticDecoder.h"

#include "pdf/Stream.h"
#include "pdf/gmem.h"

#include <cstring>

//------------------------------------------------------------------------
// JArithmeticDecoderStats
//------------------------------------------------------------------------

JArithmeticDecoderStats::JArithmeticDecoderStats(int contextSizeA) {
    contextSize = contextSizeA;
    contextTable = (unsigned char*)gmallocn(contextSize, 1);
    reset();
}

JArithmeticDecoderStats::~JArithmeticDecoderStats() {
    gfree(contextTable);
}

JArithmeticDecoderStats* JArithmeticDecoderStats::copy() {
    JArithmeticDecoderStats* stats = new JArithmeticDecoderStats(contextSize);
    if (contextSize > 0) {
        memcpy(stats->contextTable, contextTable, contextSize);
    }
    return stats;
}

void JArithmeticDecoderStats::reset() {
    // A zero byte is state 0 with an MPS of 0.
    if (contextSize > 0) {
        memset(contextTable, 0, contextSize);
    }
}

void JArithmeticDecoderStats::copyFrom(JArithmeticDecoderStats* stats) {
    if (contextSize > 0) {
        memcpy(contextTable, stats->contextTable, contextSize);
    }
}

// State 46 with mps 0 is stored as 92. Nothing is checked: i must be below 47, the length of the
// state tables, and cx below contextSize.
void JArithmeticDecoderStats::setEntry(unsigned int cx, int i, int mps) {
    contextTable[cx] = (unsigned char)((i << 1) + mps);
}

//------------------------------------------------------------------------
// JArithmeticDecoder
//------------------------------------------------------------------------

// Probability estimation table (Qe scaled by 2^16, next states and the MPS switch).
const unsigned int JArithmeticDecoder::qeTab[47] = {
    0x56010000, 0x34010000, 0x18010000, 0x0AC10000, 0x05210000, 0x02210000, 0x56010000, 0x54010000,
    0x48010000, 0x38010000, 0x30010000, 0x24010000, 0x1C010000, 0x16010000, 0x56010000, 0x54010000,
    0x51010000, 0x48010000, 0x38010000, 0x34010000, 0x30010000, 0x28010000, 0x24010000, 0x22010000,
    0x1C010000, 0x18010000, 0x16010000, 0x14010000, 0x12010000, 0x11010000, 0x0AC10000, 0x09C10000,
    0x08A10000, 0x05210000, 0x04410000, 0x02A10000, 0x02210000, 0x01410000, 0x01110000, 0x00850000,
    0x00490000, 0x00250000, 0x00150000, 0x00090000, 0x00050000, 0x00010000, 0x56010000};

// State 45 stays where it is, and 46 leads to itself here and in nlpsTab, so a context set to 46
// never adapts.
const int JArithmeticDecoder::nmpsTab[47] = {
    1,  2,  3,  4,  5,  38, 7,  8,  9,  10, 11, 12, 13, 29, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
    25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 45, 46};

const int JArithmeticDecoder::nlpsTab[47] = {
    1,  6,  9,  12, 29, 33, 6,  14, 14, 14, 17, 18, 20, 21, 14, 14, 15, 16, 17, 18, 19, 19, 20, 21,
    22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 46};

// Only states 0, 6 and 14 swap the MPS; their Qe of 0x5601 makes both symbols about equally
// likely.
const int JArithmeticDecoder::switchTab[47] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0,
                                               0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                               0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

JArithmeticDecoder::JArithmeticDecoder()
    : curByte(0), nextByte(0), codeReg(0), intervalReg(0), bitCount(0), intContext(0),
      source(nullptr), bytesRead(0), bytesLeft(0), limited(false) {}

JArithmeticDecoder::~JArithmeticDecoder() {
    cleanup();
}

void JArithmeticDecoder::setStream(Stream* str) {
    source = str;
    bytesLeft = 0;
    limited = false;
}

void JArithmeticDecoder::setStream(Stream* str, int dataLenA) {
    source = str;
    bytesLeft = dataLenA;
    limited = true;
}

// Past the end of a limited segment the data continues as 0xFF without touching the
// source; an open-ended source at its end also reads as 0xFF.
unsigned int JArithmeticDecoder::readByte() {
    // bytesLeft goes on falling below zero: -3 means three 0xff bytes were supplied, the count
    // restart works from. bytesRead leaves those out.
    if (limited) {
        --bytesLeft;
        if (bytesLeft < 0) {
            return 0xff;
        }
    }
    ++bytesRead;
    return (unsigned int)source->getChar() & 0xff;
}

void JArithmeticDecoder::start() {
    curByte = readByte();
    nextByte = readByte();
    codeReg = (curByte ^ 0xff) << 16;
    byteIn();
    // Moves the first byte's complement to bits 23 to 30, below the starting interval's bit 31.
    // bitCount becomes 8 - 7 = 1, or 0 when byteIn took only 7 bits.
    codeReg <<= 7;
    bitCount -= 7;
    intervalReg = 0x80000000;
}

void JArithmeticDecoder::restart(int dataLenA) {
    if (bytesLeft >= 0) {
        bytesLeft = dataLenA;
    } else if (bytesLeft == -1) {
        // Only the look-ahead byte was made up; it has not entered codeReg, so reading it again is
        // enough.
        bytesLeft = dataLenA;
        nextByte = readByte();
    } else {
        // The supplied 0xFF bytes added nothing to C: add the real bytes' complements at
        // the bit positions they would have taken.
        int k = (-bytesLeft - 1) * 8 - bitCount;
        // k counts the supplied bits already shifted through codeReg. With bytesLeft = -3 and
        // bitCount = 3 it is 16 - 3 = 13: the first real byte moves up 8 places, then both move up
        // 5, and bitCount returns to 8 - 5 = 3.
        bytesLeft = dataLenA;
        unsigned int add = 0;
        bool afterFF = false;
        while (k > 0) {
            curByte = readByte();
            int w;
            if (afterFF) {
                add += 0xfe00 - (curByte << 9);
                w = 7;
            } else {
                add += 0xff00 - (curByte << 8);
                w = 8;
            }
            afterFF = curByte == 0xff;
            if (k > w) {
                add <<= w;
                k -= w;
            } else {
                add <<= k;
                bitCount = w - k;
                k = 0;
            }
        }
        codeReg += add;
        nextByte = readByte();
    }
}

// Leaves the source just after the segment. The destructor comes here too, so the source must
// outlive a limited decoder with bytes left.
void JArithmeticDecoder::cleanup() {
    if (limited) {
        while (bytesLeft > 0) {
            curByte = nextByte;
            nextByte = readByte();
        }
    }
}

int JArithmeticDecoder::decodeByte(unsigned int cx, JArithmeticDecoderStats* stats) {
    int byte = 0;
    for (int i = 0; i < 8; ++i) {
        byte = (byte << 1) | decodeBit(cx, stats);
    }
    return byte;
}

void JArithmeticDecoder::byteIn() {
    if (curByte == 0xff) {
        if (nextByte > 0x8f) {
            // A marker: an open-ended decoder stops reading and shifts in 1-bits; a limited
            // one takes the pair as data, since its length already bounds the segment.
            if (limited) {
                curByte = nextByte;
                nextByte = readByte();
                codeReg += 0xff00 - (curByte << 8);
            }
            bitCount = 8;
        } else {
            // The byte after 0xff carries only 7 bits, hence the shift by 9: 0x7f gives 0xfe00 -
            // 0xfe00 = 0, as 0xff does in the 8-bit case.
            curByte = nextByte;
            nextByte = readByte();
            codeReg += 0xfe00 - (curByte << 9);
            bitCount = 7;
        }
    } else {
        curByte = nextByte;
        nextByte = readByte();
        codeReg += 0xff00 - (curByte << 8);
        bitCount = 8;
    }
}

int JArithmeticDecoder::decodeIntBit(JArithmeticDecoderStats* stats) {
    int bit = decodeBit(intContext, stats);
    // intContext is a leading 1 followed by the decisions so far; from 0x100 on it keeps the last
    // eight under a fixed bit 8. It stays below 0x200, so the table needs 512 entries.
    if (intContext < 0x100) {
        intContext = (intContext << 1) | bit;
    } else {
        intContext = (((intContext << 1) | bit) & 0x1ff) | 0x100;
    }
    return bit;
}

// Reads a sign, then up to five prefix decisions that choose a width and an offset, so that the
// ranges join up: 0 to 3, 4 to 19, 20 to 83, 84 to 339, 340 to 4435, then 4436 and up. Prefix 1, 0
// and value bits 0101 give 5 + 4 = 9, or -9 with the sign set.
bool JArithmeticDecoder::decodeInt(int* x, JArithmeticDecoderStats* stats) {
    intContext = 1;
    int s = decodeIntBit(stats);
    int nBits;
    unsigned int offset;
    if (decodeIntBit(stats)) {
        if (decodeIntBit(stats)) {
            if (decodeIntBit(stats)) {
                if (decodeIntBit(stats)) {
                    if (decodeIntBit(stats)) {
                        nBits = 32;
                        offset = 4436;
                    } else {
                        nBits = 12;
                        offset = 340;
                    }
                } else {
                    nBits = 8;
                    offset = 84;
                }
            } else {
                nBits = 6;
                offset = 20;
            }
        } else {
            nBits = 4;
            offset = 4;
        }
    } else {
        nBits = 2;
        offset = 0;
    }
    unsigned int v = 0;
    for (int i = 0; i < nBits; ++i) {
        v = (v << 1) | (unsigned int)decodeIntBit(stats);
    }
    // Unsigned arithmetic: a 32-bit value plus the offset wraps instead of overflowing.
    v += offset;
    if (s) {
        // Minus zero is no number, so it serves as the out-of-band mark.
        if (v == 0) {
            return false;
        }
        *x = (int)(0u - v);
    } else {
        *x = (int)v;
    }
    return true;
}

// prev doubles as the context: a leading 1, then the bits read so far. For codeLen 3 and bits 1,
// 0, 1 it goes 1, 3, 6, 13, and 13 - 8 = 5 is returned. The table needs 1 << codeLen entries, and
// codeLen must stay below 32.
unsigned int JArithmeticDecoder::decodeIAID(unsigned int codeLen, JArithmeticDecoderStats* stats) {
    unsigned int prev = 1;
    for (unsigned int i = 0; i < codeLen; ++i) {
        prev = (prev << 1) | (unsigned int)decodeBit(prev, stats);
    }
    return prev - (1u << codeLen);
}
