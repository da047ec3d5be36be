// Known-answer tests of the decryption primitives against the published vectors (FIPS 197
// appendix C, RFC 1321 appendix A.5, FIPS 180 "abc") and digests made with an independent tool
// at the lengths where the padding of the hashes changes shape.

#include "pdf/internal/CipherTables.h"
#include "pdf/internal/Ciphers.h"
#include "support/HexText.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Feeds fixed messages and ciphertexts to the MD5, SHA-256, RC4 and AES functions and compares the
// results as hex or text. The helpers turn hex, strings or a generated pattern into byte vectors,
// and md5Hex and sha256Hex turn those into hex digests. The cipher tests follow the order that the
// functions need: expand the key into a state, set the initial vector or the RC4 indices, then
// decrypt with that same state. No state is shared between tests.
std::vector<unsigned char> fromHex(const std::string& hex) {
    std::vector<unsigned char> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back((unsigned char)std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return out;
}

// Byte i is i * 7 + 3 modulo 256: 3, 10, 17 and so on, wrapping at i = 37, where 262 becomes 6.
// The digests in HashesAtPaddingBoundaries depend on this formula.
std::vector<unsigned char> patterned(int n) {
    std::vector<unsigned char> m(n);
    for (int i = 0; i < n; ++i) {
        m[i] = (unsigned char)(i * 7 + 3);
    }
    return m;
}

std::string md5Hex(std::vector<unsigned char> m) {
    unsigned char d[16];
    md5(m.data(), (int)m.size(), d);
    return toHex(d, 16);
}

std::string sha256Hex(std::vector<unsigned char> m) {
    unsigned char d[32];
    sha256(m.data(), (int)m.size(), d);
    return toHex(d, 32);
}

std::vector<unsigned char> bytesOf(const std::string& s) {
    return std::vector<unsigned char>(s.begin(), s.end());
}

} // namespace

TEST(CipherTest, Md5MatchesReferenceSuite) {
    struct Case {
        std::string msg;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"1234567890123456789012345678901234567890"
         "1234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(md5Hex(bytesOf(c.msg)), c.digest) << '"' << c.msg << '"';
    }
}

// Both hashes append one marker byte and an 8-byte length, then fill up to a multiple of 64. With
// 55 bytes, 55 + 9 = 64 fits one block; with 56 the sum is 65 and a second block is needed.
// Likewise 119 gives exactly 128, 120 needs a third block, and 183 fills three.
TEST(CipherTest, HashesAtPaddingBoundaries) {
    // 55/56 and 119/120 bytes are where the length field stops fitting the last block.
    struct Case {
        int len;
        const char* md5;
        const char* sha256;
    } cases[] = {
        {55, "52c0e574e1198de5fe3f8f11440dcb1b",
         "e7313d333c272e639f790978283f9eb392e843d0f29b7016828bb1daa4aac70b"},
        {56, "46c9907fc908ee68b1e7b8e71286a518",
         "4324d65f3c103567f5589c710bc08f8523f929a9272e3af36fc968e52abc6c27"},
        {63, "a62f6d59e837867693f042f5b8f5a236",
         "81c80242132f230c3bd41b3e63bbcff16107339549214a99614ff26664625055"},
        {64, "7160b8fb5e9e4023d549c3971fbaeead",
         "39e3d7b6b5d075d37d053ad89b24b41bef4f3c29760c84447cab3f3be1882241"},
        {65, "70bd662e7aefbda85a0f7244167b7897",
         "aacca6ff74fdbb296d165a45cecfa04e5127bc008770fbbdd48006f2d2fae95e"},
        {119, "e84905d4214f4d1ca56c2cdcc152b143",
         "9ce7368e4daf32341631b492e80359dc9f594b48453cd0dd5bf0b19279cc177e"},
        {120, "e3eb5a6c8669ea01a8c185b8abc8a5dc",
         "7836b787757e95e58b3ca5aec90b1b004e8deba1e50e9675af9cabf1a13a04b5"},
        {183, "790cd20cda6fb6439d0acdd937a6d7a4",
         "80e7b84a99c797730865825b4614ead40b157674e54de7f6b07361f10317b866"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(md5Hex(patterned(c.len)), c.md5) << c.len;
        EXPECT_EQ(sha256Hex(patterned(c.len)), c.sha256) << c.len;
    }
}

TEST(CipherTest, Sha256MatchesReferenceVectors) {
    EXPECT_EQ(sha256Hex(bytesOf("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256Hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // This message is 56 bytes long, so its padding spills into a second block.
    EXPECT_EQ(sha256Hex(bytesOf("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(CipherTest, Md5InPlaceAndNegativeLength) {
    std::vector<unsigned char> buf = bytesOf("abc");
    // Input and output are the same buffer, so md5 has to finish reading the message before it
    // writes the digest. The vector grows to 16 bytes to hold the digest, while the length passed
    // stays 3.
    buf.resize(16);
    md5(buf.data(), 3, buf.data());
    EXPECT_EQ(toHex(buf.data(), 16), "900150983cd24fb0d6963f7d28e17f72");

    // A negative length must leave the output alone: a written digest would almost surely replace
    // the markers 1 and 3.
    unsigned char digest[16] = {1, 2, 3};
    md5(buf.data(), -1, digest);
    EXPECT_EQ(digest[0], 1);
    EXPECT_EQ(digest[2], 3);
}

TEST(CipherTest, Rc4MatchesKnownStreams) {
    struct Case {
        std::string key, plain;
        const char* cipher;
    } cases[] = {
        {"Key", "Plaintext", "bbf316e8d940af0ad3"},
        {"Wiki", "pedia", "1021bf0420"},
        {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
    };
    for (const Case& c : cases) {
        unsigned char state[256];
        std::vector<unsigned char> key = bytesOf(c.key);
        rc4InitKey(key.data(), (int)key.size(), state);
        // The state array and both indices carry the position in the key stream from byte to byte,
        // so they are set up once per case and must not be reset inside the loop.
        unsigned char x = 0, y = 0;
        std::string plain;
        for (unsigned char b : fromHex(c.cipher)) {
            plain += (char)rc4DecryptByte(state, &x, &y, b);
        }
        EXPECT_EQ(plain, c.plain);
    }
}

TEST(CipherTest, AesSingleBlockMatchesFips197) {
    // Appendix C.1 and C.3 with an all-zero vector, so CBC leaves the block alone.
    std::vector<unsigned char> cipher128 = fromHex("69c4e0d86a7b0430d8cdb78070b4c55a");
    std::vector<unsigned char> key128 = fromHex("000102030405060708090a0b0c0d0e0f");
    DecryptAESState s128 = {};
    aesKeyExpansion(&s128, key128.data());
    // False says that this is not the last block, so no padding is removed and bufIdx stays 0. The
    // plaintext ends in ff, which would be an invalid padding length.
    aesDecryptBlock(&s128, cipher128.data(), false);
    EXPECT_EQ(s128.bufIdx, 0);
    EXPECT_EQ(toHex(s128.buf, 16), "00112233445566778899aabbccddeeff");
    // The ciphertext block has replaced the zero vector in cbc, because CBC combines it with the
    // next block.
    EXPECT_EQ(toHex(s128.cbc, 16), "69c4e0d86a7b0430d8cdb78070b4c55a");

    std::vector<unsigned char> cipher256 = fromHex("8ea2b7ca516745bfeafc49904b496089");
    std::vector<unsigned char> key256 =
        fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    DecryptAES256State s256 = {};
    aes256KeyExpansion(&s256, key256.data(), 32);
    aes256DecryptBlock(&s256, cipher256.data(), false);
    EXPECT_EQ(toHex(s256.buf, 16), "00112233445566778899aabbccddeeff");
}

TEST(CipherTest, AesCbcChainAndPadding) {
    // Made with an independent tool: 39 bytes of text, PKCS#7 padded to 48, CBC.
    const std::string plain = "Encrypted by AES, two blocks and a bit.";
    std::vector<unsigned char> iv = fromHex("f0e0d0c0b0a090807060504030201000");
    struct Case {
        int keyBytes;
        const char* cipher;
    } cases[] = {
        {16, "bb5e8616295848c1e38092809cc5551571540ca5a272698768ae9766d992e78323dfe044952da6e75"
             "3cf79e717e4309f"},
        {32, "e96a2023c916c256dbe2e792f499359f19fa4bc48ee700cce8c2ab1b9f82d000c3b9ea794afcbff70"
             "92d0e85c7fd2797"},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> key(32);
        for (int i = 0; i < 32; ++i) {
            key[i] = (unsigned char)i;
        }
        std::vector<unsigned char> data = fromHex(c.cipher);
        std::string out;
        DecryptAESState s128 = {};
        DecryptAES256State s256 = {};
        if (c.keyBytes == 16) {
            aesKeyExpansion(&s128, key.data());
            // The vector must be in cbc before the first block is decrypted; later blocks find the
            // previous ciphertext there.
            std::copy(iv.begin(), iv.end(), s128.cbc);
        } else {
            aes256KeyExpansion(&s256, key.data(), 32);
            std::copy(iv.begin(), iv.end(), s256.cbc);
        }
        for (size_t off = 0; off < data.size(); off += 16) {
            // Padding may be removed only from the final block, here at offset 32 of 48. The
            // equality relies on a data length that is a multiple of 16.
            int last = off + 16 == data.size();
            unsigned char* buf = c.keyBytes == 16 ? s128.buf : s256.buf;
            int* idx = c.keyBytes == 16 ? &s128.bufIdx : &s256.bufIdx;
            if (c.keyBytes == 16) {
                aesDecryptBlock(&s128, data.data() + off, last);
            } else {
                aes256DecryptBlock(&s256, data.data() + off, last);
            }
            // Valid output starts at bufIdx. The last block has 7 text bytes and 9 of padding, so
            // the index is 9 and 16 - 9 = 7 bytes are taken, giving 16 + 16 + 7 = 39.
            out.append((const char*)buf + *idx, 16 - *idx);
        }
        EXPECT_EQ(out, plain) << c.keyBytes;
    }
}

TEST(CipherTest, PasswordPadHashesToPublishedValue) {
    // The padding string is the 32 bytes that begin "(\xbfN^Nu\x8aAd"; a typo anywhere changes
    // its digest.
    std::vector<unsigned char> pad(passwordPad, passwordPad + 32);
    EXPECT_EQ(pad[0], 0x28);
    EXPECT_EQ(pad[31], 0x7a);
    // Both sides go through md5Hex, so this compares passwordPad with the 32 bytes spelled out
    // here, not with a stored digest.
    EXPECT_EQ(md5Hex(pad), md5Hex(fromHex("28bf4e5e4e758a4164004e56fffa01082e2e00b6d0683e802f0ca9fe"
                                          "6453697a")));
}
