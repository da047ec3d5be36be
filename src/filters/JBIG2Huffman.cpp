/*
 * Reads Huffman-coded integers and raw bits from a byte stream, most significant bit first.
 * decodeInt walks a table whose rows ascend by code length, as buildTable leaves them, and fetches
 * a row's extra bits through readBits. readBit and readBits share one buffer of at most eight
 * unread bits, so their calls can be mixed. reset drops those bits but leaves byteCounter running.
 */
#include "filters/internal/JBIG2Huffman.h"

#include "pdf/Stream.h"

#include <algorithm>

JBIG2HuffmanDecoder::JBIG2HuffmanDecoder() : str(nullptr), buf(0), bufLen(0), byteCounter(0) {}

void JBIG2HuffmanDecoder::reset() {
    buf = 0;
    bufLen = 0;
}

bool JBIG2HuffmanDecoder::decodeInt(int* x, const JBIG2HuffmanTable* table) {
    unsigned int i = 0, len = 0, prefix = 0;
    while (table[i].rangeLen != jbig2HuffmanEOT) {
        // The code grows bit by bit and never shrinks, so a row shorter than one before it could
        // not match. With huffTableB, bits 1110 101 match the fourth row and give 3 + 5 = 8.
        while (len < table[i].prefixLen) {
            prefix = (prefix << 1) | readBit();
            ++len;
        }
        if (prefix == table[i].prefix && len == table[i].prefixLen) {
            if (table[i].rangeLen == jbig2HuffmanOOB) {
                return false;
            }
            if (table[i].rangeLen == jbig2HuffmanLOW) {
                *x = (int)((unsigned int)table[i].val - readBits(32));
            } else if (table[i].rangeLen > 0) {
                *x = (int)((unsigned int)table[i].val + readBits(table[i].rangeLen));
            } else {
                *x = table[i].val;
            }
            return true;
        }
        ++i;
    }
    return false;
}

unsigned int JBIG2HuffmanDecoder::readBits(unsigned int n) {
    if (n == 0) {
        return 0;
    }
    unsigned int mask = n >= 32 ? 0xffffffffu : (1u << n) - 1;
    if (bufLen >= n) {
        unsigned int x = (buf >> (bufLen - n)) & mask;
        bufLen -= n;
        return x;
    }
    unsigned long long x = buf & ((1u << bufLen) - 1);
    unsigned int nLeft = n - bufLen;
    bufLen = 0;
    while (nLeft >= 8) {
        x = (x << 8) | ((unsigned int)str->getChar() & 0xff);
        ++byteCounter;
        nLeft -= 8;
    }
    if (nLeft > 0) {
        // The unused low bits stay for the next call: with 3 bits buffered, n = 13 takes those 3,
        // one whole byte and the top 2 bits of another, leaving bufLen at 6.
        buf = (unsigned int)str->getChar() & 0xff;
        ++byteCounter;
        bufLen = 8 - nLeft;
        x = (x << nLeft) | ((buf >> bufLen) & ((1u << nLeft) - 1));
    }
    return (unsigned int)(x & mask);
}

unsigned int JBIG2HuffmanDecoder::readBit() {
    if (bufLen == 0) {
        // The end of the data reads as all 1-bits.
        buf = (unsigned int)str->getChar();
        ++byteCounter;
        bufLen = 8;
    }
    --bufLen;
    return (buf >> bufLen) & 1;
}

void JBIG2HuffmanDecoder::buildTable(JBIG2HuffmanTable* table, unsigned int len) {
    // Lines with a code, ascending by prefix length, equal lengths keeping their order; lines
    // of length 0 fall behind the end line.
    JBIG2HuffmanTable* end = std::stable_partition(
        table, table + len, [](const JBIG2HuffmanTable& t) { return t.prefixLen > 0; });
    std::stable_sort(table, end, [](const JBIG2HuffmanTable& a, const JBIG2HuffmanTable& b) {
        return a.prefixLen < b.prefixLen;
    });
    unsigned int i = (unsigned int)(end - table);
    JBIG2HuffmanTable eot = {0, 0, jbig2HuffmanEOT, 0};
    // The array needs room for len + 1 rows: when no length is zero, this lands on table[len].
    table[i] = eot;
    if (table[0].rangeLen != jbig2HuffmanEOT) {
        unsigned int prefix = 0;
        table[0].prefix = prefix++;
        for (i = 1; table[i].rangeLen != jbig2HuffmanEOT; ++i) {
            unsigned int shift = table[i].prefixLen - table[i - 1].prefixLen;
            // Lengths 1, 2, 3, 3 give codes 0, 10, 110, 111. A shift of 32 or more is undefined in
            // C++, hence the test.
            prefix = shift >= 32 ? 0 : prefix << shift;
            table[i].prefix = prefix++;
        }
    }
}
