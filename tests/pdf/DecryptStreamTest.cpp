// DecryptStream: the AES framing (initial vector, padding, incomplete blocks), RC4 look-ahead,
// restarting, per-object keys and the limits on key lengths taken from a file. Ciphertext with
// a chosen plaintext is built from the decryption primitive alone: for a block C and the wanted
// plaintext P, the initial vector D(C) XOR P decrypts C to P.

#include "pdf/Decrypt.h"
#include "pdf/Object.h"
#include "pdf/internal/Ciphers.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Holds the raw bytes for as long as the stream reads them.
struct Fixture {
    std::string raw;
    DecryptStream* str = nullptr;

    Fixture(const Bytes& data, const unsigned char* key, CryptAlgorithm algo, int keyLength,
            int num = 7, int gen = 0)
        : raw(data.begin(), data.end()) {
        Object dict;
        dict.initNull();
        Stream* mem = new MemStream(raw.data(), 0, (unsigned int)raw.size(), &dict);
        str = new DecryptStream(mem, const_cast<unsigned char*>(key), algo, keyLength, num, gen);
    }
    ~Fixture() { delete str; }

    std::string readAll() {
        str->reset();
        std::string out;
        for (int c; (c = str->getChar()) != -1;) {
            out += (char)c;
        }
        str->close();
        return out;
    }
};

const unsigned char fileKey32[32] = {
    0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87, 0x98, 0xa9, 0xba, 0xcb, 0xdc, 0xed, 0xfe, 0x0f,
    0x01, 0x12, 0x23, 0x34, 0x45, 0x56, 0x67, 0x78, 0x89, 0x9a, 0xab, 0xbc, 0xcd, 0xde, 0xef, 0xf0};

// The AES-128 object key of object num/gen for a 16-byte file key (ISO 32000-1, Algorithm 1).
Bytes aes128ObjectKey(int num, int gen) {
    unsigned char buf[25];
    std::copy(fileKey32, fileKey32 + 16, buf);
    buf[16] = (unsigned char)num;
    buf[17] = (unsigned char)(num >> 8);
    buf[18] = (unsigned char)(num >> 16);
    buf[19] = (unsigned char)gen;
    buf[20] = (unsigned char)(gen >> 8);
    buf[21] = 's';
    buf[22] = 'A';
    buf[23] = 'l';
    buf[24] = 'T';
    unsigned char digest[16];
    md5(buf, 25, digest);
    return Bytes(digest, digest + 16);
}

// Initial vector and one block that decrypt to plain under the given AES-128 key, plus tail.
Bytes chosenAES128(const Bytes& key, const Bytes& plain, const Bytes& tail = {}) {
    Bytes block(16);
    for (int i = 0; i < 16; ++i) {
        block[i] = (unsigned char)(0xa5 ^ (i * 13));
    }
    DecryptAESState s = {};
    aesKeyExpansion(&s, const_cast<unsigned char*>(key.data()));
    aesDecryptBlock(&s, block.data(), false);
    Bytes out(16);
    for (int i = 0; i < 16; ++i) {
        out[i] = s.buf[i] ^ plain[i];
    }
    out.insert(out.end(), block.begin(), block.end());
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

Bytes chosenAES256(const Bytes& plain) {
    Bytes block(16, 0x3c);
    DecryptAES256State s = {};
    aes256KeyExpansion(&s, const_cast<unsigned char*>(fileKey32), 32);
    aes256DecryptBlock(&s, block.data(), false);
    Bytes out(16);
    for (int i = 0; i < 16; ++i) {
        out[i] = s.buf[i] ^ plain[i];
    }
    out.insert(out.end(), block.begin(), block.end());
    return out;
}

Bytes blockEndingWith(int lastByte) {
    Bytes plain = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 0};
    plain[15] = (unsigned char)lastByte;
    return plain;
}

} // namespace

TEST(DecryptStreamTest, AesPaddingOfTheLastBlock) {
    struct Case {
        int lastByte;
        std::string expected;
    } cases[] = {
        {1, "abcdefghijklmno"}, // one padding byte
        {5, "abcdefghijk"},     // eleven bytes remain
        {16, ""},               // a whole block of padding
        {0, ""},                // impossible padding values drop the block
        {17, ""},
        {255, ""},
    };
    Bytes key = aes128ObjectKey(7, 0);
    for (const Case& c : cases) {
        Fixture f(chosenAES128(key, blockEndingWith(c.lastByte)), fileKey32, cryptAES, 16);
        EXPECT_EQ(f.readAll(), c.expected) << "last byte " << c.lastByte;
    }
}

TEST(DecryptStreamTest, AesIncompleteData) {
    Bytes key = aes128ObjectKey(7, 0);
    Bytes full = chosenAES128(key, blockEndingWith(5));
    struct Case {
        Bytes data;
        std::string expected;
        const char* what;
    } cases[] = {
        {{}, "", "nothing at all"},
        {Bytes(full.begin(), full.begin() + 10), "", "part of a vector"},
        {Bytes(full.begin(), full.begin() + 16), "", "only the vector"},
        {Bytes(full.begin(), full.begin() + 31), "", "vector and part of a block"},
        // Not the last block, so no padding is removed; the 8 bytes after it are dropped.
        {chosenAES128(key, blockEndingWith(5), Bytes(8, 0x77)),
         std::string("abcdefghijklmno\x05", 16), "a block and 8 more bytes"},
    };
    for (const Case& c : cases) {
        Fixture f(c.data, fileKey32, cryptAES, 16);
        EXPECT_EQ(f.readAll(), c.expected) << c.what;
    }
}

TEST(DecryptStreamTest, LookCharMatchesGetCharAndResetRestarts) {
    Bytes aesKey = aes128ObjectKey(7, 0);
    Bytes rc4Data = {0x11, 0x22, 0x33, 0x44, 0x55};
    struct Case {
        Bytes data;
        const unsigned char* key;
        CryptAlgorithm algo;
        int keyLength;
    } cases[] = {
        {rc4Data, fileKey32, cryptRC4, 5},
        {chosenAES128(aesKey, blockEndingWith(3)), fileKey32, cryptAES, 16},
        {chosenAES256(blockEndingWith(2)), fileKey32, cryptAES256, 32},
    };
    for (const Case& c : cases) {
        Fixture f(c.data, c.key, c.algo, c.keyLength);
        std::string plain = f.readAll();
        ASSERT_FALSE(plain.empty()) << c.algo;

        f.str->reset();
        std::string viaLook;
        for (;;) {
            int peek = f.str->lookChar();
            EXPECT_EQ(f.str->lookChar(), peek);
            int c2 = f.str->getChar();
            EXPECT_EQ(c2, peek) << c.algo;
            if (c2 == -1) {
                break;
            }
            viaLook += (char)c2;
        }
        EXPECT_EQ(viaLook, plain) << c.algo;
        EXPECT_EQ(f.str->getChar(), -1);

        // Reading half and resetting starts again from the first byte.
        f.str->reset();
        f.str->getChar();
        f.str->getChar();
        EXPECT_EQ(f.readAll(), plain) << c.algo;
    }
    Fixture aes256(chosenAES256(blockEndingWith(2)), fileKey32, cryptAES256, 32);
    EXPECT_EQ(aes256.readAll(), "abcdefghijklmn");
}

TEST(DecryptStreamTest, ObjectKeysDependOnNumberAndGenerationExceptForAes256) {
    Bytes data(48);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = (unsigned char)(i * 31 + 5);
    }
    struct Case {
        CryptAlgorithm algo;
        int keyLength;
        bool sameAcrossGenerations;
    } cases[] = {
        {cryptRC4, 5, false},
        {cryptRC4, 16, false},
        {cryptAES, 16, false},
        {cryptAES256, 32, true},
    };
    for (const Case& c : cases) {
        // 48 bytes: for AES a vector and two blocks, the first of which comes out whole.
        Fixture gen0(data, fileKey32, c.algo, c.keyLength, 12, 0);
        Fixture gen1(data, fileKey32, c.algo, c.keyLength, 12, 1);
        Fixture other(data, fileKey32, c.algo, c.keyLength, 13, 0);
        gen0.str->reset();
        gen1.str->reset();
        other.str->reset();
        std::string a, b, d;
        for (int i = 0; i < 16; ++i) {
            a += (char)gen0.str->getChar();
            b += (char)gen1.str->getChar();
            d += (char)other.str->getChar();
        }
        EXPECT_EQ(a == b, c.sameAcrossGenerations) << c.algo << "/" << c.keyLength;
        EXPECT_EQ(a == d, c.sameAcrossGenerations) << c.algo << "/" << c.keyLength;
    }
}

TEST(DecryptStreamTest, KeyLengthsFromAFileAreBounded) {
    // RC4 and AES-128 never use more than 16 file-key bytes, AES-256 always 32; out-of-range
    // lengths must neither read past the key nor change the result.
    Bytes data(48, 0x5a);
    Bytes aesKey = aes128ObjectKey(7, 0);
    Bytes aesData = chosenAES128(aesKey, blockEndingWith(4));
    struct Case {
        CryptAlgorithm algo;
        int tooLong;
        int fit;
        const Bytes* bytes;
    } cases[] = {
        {cryptRC4, 32, 16, &data},
        {cryptRC4, 1000, 16, &data},
        {cryptAES, 32, 16, &aesData},
    };
    for (const Case& c : cases) {
        Fixture big(*c.bytes, fileKey32, c.algo, c.tooLong);
        Fixture fit(*c.bytes, fileKey32, c.algo, c.fit);
        EXPECT_EQ(big.readAll(), fit.readAll()) << c.algo << "/" << c.tooLong;
    }
    Fixture aes(aesData, fileKey32, cryptAES, 16);
    EXPECT_EQ(aes.readAll(), "abcdefghijkl");

    // A zero or negative length still yields a usable RC4 key (number and generation only).
    for (int len : {0, -5}) {
        Fixture f(data, fileKey32, cryptRC4, len);
        EXPECT_EQ(f.readAll().size(), data.size());
    }
    // AES-256 with a short length: the missing key bytes count as zero, never as memory.
    unsigned char shortKey[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    unsigned char zeroFilled[32] = {1, 2, 3, 4, 5, 6, 7, 8};
    Bytes aes256Data(data.begin(), data.begin() + 32);
    Fixture shortLen(aes256Data, shortKey, cryptAES256, 8);
    Fixture fullLen(aes256Data, zeroFilled, cryptAES256, 32);
    EXPECT_EQ(shortLen.readAll(), fullLen.readAll());
}

TEST(DecryptStreamTest, ReportsItselfAsUndecodedStream) {
    Fixture f({1, 2, 3}, fileKey32, cryptRC4, 5);
    EXPECT_EQ(f.str->getUndecodedStream(), f.str);
    EXPECT_EQ(f.str->getKind(), strWeird);
}
