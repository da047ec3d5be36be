/*
 * Implements RC4 and AES-CBC decryption on state that the caller owns. RC4 is keyed once and then
 * turns one byte per call. For AES the caller expands the key into s->w, puts the initialization
 * vector into s->cbc and passes 16-byte blocks in stream order, since each call replaces cbc for
 * the next one. The plain bytes are then found in s->buf from index s->bufIdx up to 15. Both AES
 * sizes run through the same helpers, with 4 key words and 10 rounds or 8 key words and 14 rounds.
 */
#include "pdf/internal/Ciphers.h"

#include "pdf/internal/CipherTables.h"

#include <cstring>

//------------------------------------------------------------------------
// RC4
//------------------------------------------------------------------------

void rc4InitKey(unsigned char* key, int keyLen, unsigned char* state) {
    for (int i = 0; i < 256; ++i) {
        state[i] = (unsigned char)i;
    }
    // Without a key the identity permutation stays in place, and i % keyLen below is kept from
    // dividing by zero.
    if (keyLen < 1) {
        return;
    }
    unsigned char j = 0;
    for (int i = 0; i < 256; ++i) {
        // The key repeats as often as needed: with 5 key bytes, i = 7 uses key[2]. The cast wraps
        // j modulo 256, so it is always a valid index.
        j = (unsigned char)(j + state[i] + key[i % keyLen]);
        unsigned char t = state[i];
        state[i] = state[j];
        state[j] = t;
    }
}

unsigned char rc4DecryptByte(unsigned char* state, unsigned char* x, unsigned char* y,
                             unsigned char c) {
    // state, x and y together are the keystream position, so bytes must be passed in order and the
    // three values kept between calls. Both indices wrap from 255 to 0.
    unsigned char x1 = *x = (unsigned char)(*x + 1);
    unsigned char y1 = *y = (unsigned char)(*y + state[x1]);
    unsigned char t = state[x1];
    state[x1] = state[y1];
    state[y1] = t;
    return c ^ state[(unsigned char)(state[x1] + state[y1])];
}

//------------------------------------------------------------------------
// AES (FIPS 197), decryption through the equivalent inverse cipher
//------------------------------------------------------------------------

namespace {

// Products in GF(2^8) by the four InvMixColumns coefficients, built at compile time so that
// decryption is table lookups only.
struct InvMixTables {
    unsigned char m9[256], m11[256], m13[256], m14[256];
};

constexpr unsigned char gmul(unsigned char a, unsigned char b) {
    // Shift-and-add multiplication: a is doubled for each bit of b and reduced with 0x1b when its
    // top bit falls out. For a = 0x80 and b = 9, a runs through 0x1b, 0x36 and 0x6c, and r = 0x80
    // ^ 0x6c = 0xec.
    unsigned char r = 0;
    while (b) {
        if (b & 1) {
            r ^= a;
        }
        a = (unsigned char)((a << 1) ^ ((a & 0x80) ? 0x1b : 0));
        b >>= 1;
    }
    return r;
}

constexpr InvMixTables makeInvMixTables() {
    InvMixTables t = {};
    for (int i = 0; i < 256; ++i) {
        t.m9[i] = gmul((unsigned char)i, 9);
        t.m11[i] = gmul((unsigned char)i, 11);
        t.m13[i] = gmul((unsigned char)i, 13);
        t.m14[i] = gmul((unsigned char)i, 14);
    }
    return t;
}

constexpr InvMixTables invMix = makeInvMixTables();

inline unsigned int subWord(unsigned int w) {
    return ((unsigned int)aesSbox[(w >> 24) & 0xff] << 24) |
           ((unsigned int)aesSbox[(w >> 16) & 0xff] << 16) |
           ((unsigned int)aesSbox[(w >> 8) & 0xff] << 8) | (unsigned int)aesSbox[w & 0xff];
}

inline unsigned int rotWord(unsigned int w) {
    return (w << 8) | (w >> 24);
}

void invMixColumn(unsigned char* c) {
    // Each output byte depends on all four inputs, so they are saved before c is overwritten.
    unsigned char a0 = c[0], a1 = c[1], a2 = c[2], a3 = c[3];
    c[0] = invMix.m14[a0] ^ invMix.m11[a1] ^ invMix.m13[a2] ^ invMix.m9[a3];
    c[1] = invMix.m9[a0] ^ invMix.m14[a1] ^ invMix.m11[a2] ^ invMix.m13[a3];
    c[2] = invMix.m13[a0] ^ invMix.m9[a1] ^ invMix.m14[a2] ^ invMix.m11[a3];
    c[3] = invMix.m11[a0] ^ invMix.m13[a1] ^ invMix.m9[a2] ^ invMix.m14[a3];
}

unsigned int invMixWord(unsigned int w) {
    unsigned char c[4] = {(unsigned char)(w >> 24), (unsigned char)(w >> 16),
                          (unsigned char)(w >> 8), (unsigned char)w};
    invMixColumn(c);
    return ((unsigned int)c[0] << 24) | ((unsigned int)c[1] << 16) | ((unsigned int)c[2] << 8) |
           (unsigned int)c[3];
}

// Key expansion for nk key words and nr rounds, then the round keys of rounds 1..nr-1 are passed
// through InvMixColumns as the equivalent inverse cipher needs.
void expandKey(unsigned int* w, const unsigned char* key, int nk, int nr) {
    // 44 words for 10 rounds, 60 for 14; w must have room for them.
    int total = 4 * (nr + 1);
    for (int i = 0; i < nk; ++i) {
        w[i] = ((unsigned int)key[4 * i] << 24) | ((unsigned int)key[4 * i + 1] << 16) |
               ((unsigned int)key[4 * i + 2] << 8) | (unsigned int)key[4 * i + 3];
    }
    for (int i = nk; i < total; ++i) {
        unsigned int t = w[i - 1];
        // With nk = 4, i = 40 is the last word to take this branch and uses round constant 9; with
        // nk = 8 it is i = 56, using constant 6.
        if (i % nk == 0) {
            t = subWord(rotWord(t)) ^ ((unsigned int)aesRoundConstants[i / nk - 1] << 24);
        } else if (nk > 6 && i % nk == 4) {
            // Reached only with 8-word keys, halfway through each group, for example at i = 12.
            t = subWord(t);
        }
        w[i] = w[i - nk] ^ t;
    }
    // InvMixColumns is linear, so transforming the round keys here lets decryptBlock mix the
    // columns before it adds the key. The first and last four words stay as they are, because no
    // column mixing goes with them.
    for (int i = 4; i < 4 * nr; ++i) {
        w[i] = invMixWord(w[i]);
    }
}

void addRoundKey(unsigned char* state, const unsigned int* w) {
    for (int c = 0; c < 4; ++c) {
        // The top byte of a word belongs to row 0, matching how expandKey packs the key bytes.
        state[4 * c] ^= (unsigned char)(w[c] >> 24);
        state[4 * c + 1] ^= (unsigned char)(w[c] >> 16);
        state[4 * c + 2] ^= (unsigned char)(w[c] >> 8);
        state[4 * c + 3] ^= (unsigned char)w[c];
    }
}

// InvSubBytes and InvShiftRows together: row r moves r columns to the right.
void invSubShift(unsigned char* state) {
    unsigned char t[16];
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            // For example, state[13] (column 3, row 1) lands in t[1]. The separate buffer keeps
            // bytes that are still to be read from being overwritten.
            t[4 * ((c + r) % 4) + r] = aesInvSbox[state[4 * c + r]];
        }
    }
    std::memcpy(state, t, 16);
}

void decryptBlock(unsigned char* state, const unsigned int* w, int nr) {
    // The schedule is used backwards, from the last four words down to w[0..3].
    addRoundKey(state, w + 4 * nr);
    for (int round = nr - 1; round >= 1; --round) {
        invSubShift(state);
        for (int c = 0; c < 4; ++c) {
            invMixColumn(state + 4 * c);
        }
        addRoundKey(state, w + 4 * round);
    }
    // The final round has no column mixing, which is why w[0..3] was left untransformed.
    invSubShift(state);
    addRoundKey(state, w);
}

// Shared by both key sizes: decrypt, undo the chaining and, for the last block, strip padding.
void cbcDecrypt(unsigned char* state, unsigned char* cbc, unsigned char* buf, int* bufIdx,
                const unsigned int* w, int nr, unsigned char* in, int last) {
    std::memcpy(state, in, 16);
    decryptBlock(state, w, nr);
    for (int i = 0; i < 16; ++i) {
        buf[i] = state[i] ^ cbc[i];
    }
    // The ciphertext, not the plain text, chains into the next block, so this must follow the XOR
    // with the old vector.
    std::memcpy(cbc, in, 16);
    *bufIdx = 0;
    if (last) {
        int n = buf[15];
        if (n < 1 || n > 16) {
            // An impossible padding value: the block is dropped.
            *bufIdx = 16;
            return;
        }
        // The data moves to the end of buf so that readers can always stop at index 16. With n =
        // 5, the 11 data bytes go to buf[5..15] and reading starts at 5; with n = 16 nothing is
        // left to read.
        std::memmove(buf + n, buf, 16 - n);
        *bufIdx = n;
    }
}

} // namespace

void aesKeyExpansion(DecryptAESState* s, unsigned char* key) {
    // Leaves s->cbc alone; the caller has to set it before the first block.
    expandKey(s->w, key, 4, 10);
}

void aesDecryptBlock(DecryptAESState* s, unsigned char* in, int last) {
    cbcDecrypt(s->state, s->cbc, s->buf, &s->bufIdx, s->w, 10, in, last);
}

void aes256KeyExpansion(DecryptAES256State* s, unsigned char* key, int /*keyLen*/) {
    // Reads 32 key bytes whatever length is passed.
    expandKey(s->w, key, 8, 14);
}

void aes256DecryptBlock(DecryptAES256State* s, unsigned char* in, int last) {
    cbcDecrypt(s->state, s->cbc, s->buf, &s->bufIdx, s->w, 14, in, last);
}
