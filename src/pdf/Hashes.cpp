/*
 * Computes MD5 and SHA-256 digests of a message held whole in memory. Both entry points set up a
 * local chaining state and pass it, captured in a lambda, to a shared template that cuts the
 * message into 64-byte blocks and adds the padding. Each block function folds one block into that
 * state, so blocks must arrive in message order. The finished state words are then written out as
 * bytes, low byte first for MD5 and high byte first for SHA-256.
 */
#include "pdf/internal/CipherTables.h"
#include "pdf/internal/Ciphers.h"

#include <cstring>

namespace {

// n must stay within 1 to 31: with 0 the right shift would be by 32, which is undefined for a
// 32-bit value.
inline unsigned int rotl(unsigned int x, int n) {
    return (x << n) | (x >> (32 - n));
}

inline unsigned int rotr(unsigned int x, int n) {
    return (x >> n) | (x << (32 - n));
}

// Per-round left rotations of RFC 1321, 3.4.
const int md5Shifts[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                           5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                           4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                           6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

void md5Block(const unsigned char* block, unsigned int* h) {
    unsigned int x[16];
    for (int i = 0; i < 16; ++i) {
        // Assembled byte by byte, so neither the host's byte order nor the block's alignment
        // matters.
        x[i] = (unsigned int)block[4 * i] | ((unsigned int)block[4 * i + 1] << 8) |
               ((unsigned int)block[4 * i + 2] << 16) | ((unsigned int)block[4 * i + 3] << 24);
    }
    unsigned int a = h[0], b = h[1], c = h[2], d = h[3];
    for (int i = 0; i < 64; ++i) {
        unsigned int f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (b & d) | (c & ~d);
            // The multiplier is odd, so each group of 16 rounds uses every word once: here i = 16,
            // 17, 18 picks words 1, 6, 11.
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        unsigned int t = d;
        d = c;
        c = b;
        b = b + rotl(a + f + md5SineTable[i] + x[g], md5Shifts[i]);
        a = t;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
}

// Runs the message and its padding through a block function; the length is appended as a 64-bit
// bit count, little-endian for MD5 and big-endian for SHA-256.
template <typename BlockFn>
void hashMessage(const unsigned char* msg, int msgLen, bool bigEndian, BlockFn block) {
    int full = msgLen / 64;
    for (int i = 0; i < full; ++i) {
        block(msg + 64 * i);
    }
    // Two blocks are enough: rest is at most 63, and the marker and length add 9 bytes.
    unsigned char tail[128];
    int rest = msgLen - 64 * full;
    if (rest > 0) {
        std::memcpy(tail, msg + 64 * full, rest);
    }
    tail[rest] = 0x80;
    // With 55 bytes left, 55 + 1 + 8 = 64 fits one block; with 56 the length spills into a second.
    int tailLen = rest + 1 + 8 <= 64 ? 64 : 128;
    std::memset(tail + rest + 1, 0, tailLen - rest - 1);
    // Widened before multiplying, as the bit count of a large message exceeds 32 bits.
    unsigned long long bits = (unsigned long long)(unsigned int)msgLen * 8;
    for (int i = 0; i < 8; ++i) {
        int pos = bigEndian ? tailLen - 1 - i : tailLen - 8 + i;
        tail[pos] = (unsigned char)(bits >> (8 * i));
    }
    for (int off = 0; off < tailLen; off += 64) {
        block(tail + off);
    }
}

} // namespace

void md5(unsigned char* msg, int msgLen, unsigned char* digest) {
    // A negative length leaves digest unwritten.
    if (msgLen < 0) {
        return;
    }
    unsigned int h[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    hashMessage(msg, msgLen, false, [&h](const unsigned char* b) { md5Block(b, h); });
    // digest may overlap msg: written only after the whole message was read.
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            digest[4 * i + j] = (unsigned char)(h[i] >> (8 * j));
        }
    }
}

// Adds one 64-byte block to the eight state words in h; block is only read.
void sha256HashBlock(unsigned char* block, unsigned int* h) {
    unsigned int w[64];
    for (int i = 0; i < 16; ++i) {
        w[i] = ((unsigned int)block[4 * i] << 24) | ((unsigned int)block[4 * i + 1] << 16) |
               ((unsigned int)block[4 * i + 2] << 8) | (unsigned int)block[4 * i + 3];
    }
    // Each word depends only on earlier ones, w[16] on w[0], w[1], w[9] and w[14], so ascending
    // order is required.
    for (int i = 16; i < 64; ++i) {
        unsigned int s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        unsigned int s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    unsigned int a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
    for (int i = 0; i < 64; ++i) {
        unsigned int t1 = k + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) +
                          sha256RoundConstants[i] + w[i];
        unsigned int t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        // Shifted from the last variable back, so each is read before it is overwritten; t1 and t2
        // already hold what the old values gave.
        k = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    h[5] += f;
    h[6] += g;
    h[7] += k;
}

void sha256(unsigned char* msg, int msgLen, unsigned char* hash) {
    if (msgLen < 0) {
        return;
    }
    unsigned int h[8];
    std::memcpy(h, sha256Init, sizeof(h));
    hashMessage(msg, msgLen, true, [&h](const unsigned char* b) {
        // The cast is sound because the block function never writes through the pointer.
        sha256HashBlock(const_cast<unsigned char*>(b), h);
    });
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 4; ++j) {
            // Shifts of 24, 16, 8 and 0 put the high byte first.
            hash[4 * i + j] = (unsigned char)(h[i] >> (24 - 8 * j));
        }
    }
}
