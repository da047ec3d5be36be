/*
 * Derives the file key of a password-protected PDF and decrypts its strings and streams.
 * makeFileKey tries the candidate passwords in turn: revision 5 goes through tryRev5, while older
 * revisions go through makeFileKey2, which builds a key and proves it against the U entry.
 * DecryptStream then takes the file key, mixes in the object and generation numbers for RC4 and
 * AES-128, and decrypts on demand as bytes are read. Its reset must run before the first read,
 * because that is where the cipher is keyed and the AES initialization vector is taken from the
 * input.
 */
#include "pdf/Decrypt.h"

#include "pdf/GString.h"
#include "pdf/internal/CipherTables.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The first 32 bytes of a password, padded with the standard padding string.
void padPassword(GString* password, unsigned char* out) {
    // A 5-byte password is followed by 27 padding bytes, a null one gives the padding string
    // alone, and from 32 bytes on no padding is added.
    int n = 0;
    if (password) {
        n = std::min(password->getLength(), 32);
        std::memcpy(out, password->getCString(), n);
    }
    std::memcpy(out + n, passwordPad, 32 - n);
}

void rc4Apply(const unsigned char* key, int keyLen, unsigned char* data, int len) {
    // The state is built anew on each call, so every call starts at the beginning of the
    // keystream. RC4 is an XOR, so the same call encrypts and decrypts.
    unsigned char state[256];
    unsigned char x = 0, y = 0;
    rc4InitKey(const_cast<unsigned char*>(key), keyLen, state);
    for (int i = 0; i < len; ++i) {
        data[i] = rc4DecryptByte(state, &x, &y, data[i]);
    }
}

// The revision 3/4 loop of RC4 passes, key byte j XORed with i for i from 19 down to 0.
void rc4Passes(const unsigned char* key, int keyLen, unsigned char* data, int len) {
    // Holds at most 16 bytes, so callers must have checked keyLen first. The last pass, i = 0,
    // uses the key unchanged.
    unsigned char k[16];
    for (int i = 19; i >= 0; --i) {
        for (int j = 0; j < keyLen; ++j) {
            k[j] = key[j] ^ (unsigned char)i;
        }
        rc4Apply(k, keyLen, data, len);
    }
}

const unsigned char* bytesOf(GString* s) {
    return reinterpret_cast<const unsigned char*>(s->getCString());
}

// Revision 5 (AES-256 with SHA-256): hashes password + salt + extra and compares with hash.
void sha256Of(GString* password, const unsigned char* salt, const unsigned char* extra,
              int extraLen, unsigned char* out) {
    // Sized for the largest input: 127 password bytes, 8 salt bytes and the 48 bytes of U that are
    // added for owner checks. Longer passwords are cut to 127 bytes.
    unsigned char buf[127 + 8 + 48];
    int n = password ? std::min(password->getLength(), 127) : 0;
    if (n > 0) {
        std::memcpy(buf, password->getCString(), n);
    }
    std::memcpy(buf + n, salt, 8);
    if (extraLen > 0) {
        std::memcpy(buf + n + 8, extra, extraLen);
    }
    sha256(buf, n + 8 + extraLen, out);
}

// Tries one password against O (owner) or U (user) of a revision 5 dictionary and unwraps the
// file key from OE or UE on a match.
bool tryRev5(GString* password, bool asOwner, GString* ownerKey, GString* userKey,
             GString* ownerEncKey, GString* userEncKey, unsigned char* fileKey) {
    // O and U share one layout: a 32-byte hash, 8 bytes of salt for checking the password at
    // offset 32, and 8 bytes of salt for the unwrapping key at offset 40. The caller must have
    // made sure that both hold at least 48 bytes.
    const unsigned char* o = bytesOf(ownerKey);
    const unsigned char* u = bytesOf(userKey);
    const unsigned char* check = asOwner ? o : u;
    // An owner hash also covers the first 48 bytes of U, which ties it to this user entry.
    const unsigned char* extra = asOwner ? u : nullptr;
    int extraLen = asOwner ? 48 : 0;
    unsigned char hash[32];
    sha256Of(password, check + 32, extra, extraLen, hash);
    if (std::memcmp(hash, check, 32) != 0) {
        return false;
    }
    // The second hash, made with the other salt, is not compared with anything; it is the AES key
    // that unwraps the file key.
    sha256Of(password, check + 40, extra, extraLen, hash);
    DecryptAES256State s;
    aes256KeyExpansion(&s, hash, 32);
    // The wrapped key is stored without a vector of its own, so chaining starts from zeros. The
    // second block then chains on the first through s.cbc.
    std::memset(s.cbc, 0, 16);
    const unsigned char* wrapped = bytesOf(asOwner ? ownerEncKey : userEncKey);
    unsigned char block[16];
    for (int i = 0; i < 2; ++i) {
        std::memcpy(block, wrapped + 16 * i, 16);
        // last is false because the 32 bytes are all key material; stripping padding would damage
        // them.
        aes256DecryptBlock(&s, block, false);
        std::memcpy(fileKey + 16 * i, s.buf, 16);
    }
    return true;
}

// The password variants worth trying: each supplied one as owner password, then the user
// password (the empty one when none was supplied) and the owner password as user password.
struct Candidates {
    // The pointers are borrowed from the caller, and a null slot means there is nothing to try,
    // except for users[0] when emptyUser is set.
    GString* owners[2] = {nullptr, nullptr};
    GString* users[2] = {nullptr, nullptr};
    bool emptyUser = false; // the user list starts with the empty password
};

bool sameBytes(GString* a, GString* b) {
    // A null on either side counts as different, so a missing password never suppresses the other
    // one.
    return a && b && a->getLength() == b->getLength() &&
           std::memcmp(a->getCString(), b->getCString(), a->getLength()) == 0;
}

// Equal passwords are tried once per role. With only an owner password "a", owners holds "a" and
// users holds null, standing for the empty password, followed by "a".
Candidates passwordCandidates(GString* ownerPassword, GString* userPassword) {
    Candidates c;
    int n = 0;
    if (ownerPassword) {
        c.owners[n++] = ownerPassword;
    }
    if (userPassword && !sameBytes(userPassword, ownerPassword)) {
        c.owners[n++] = userPassword;
    }
    c.emptyUser = !userPassword;
    c.users[0] = userPassword;
    if (ownerPassword && !sameBytes(ownerPassword, userPassword)) {
        c.users[1] = ownerPassword;
    }
    return c;
}

} // namespace

int Decrypt::makeFileKey(int encVersion, int encRevision, int keyLength, GString* ownerKey,
                         GString* userKey, GString* ownerEncKey, GString* userEncKey,
                         int permissions, GString* fileID, GString* ownerPassword,
                         GString* userPassword, unsigned char* fileKey, int encryptMetadata,
                         int* ownerPasswordOk) {
    *ownerPasswordOk = false;
    if (!ownerKey || !userKey) {
        return false;
    }
    Candidates cand = passwordCandidates(ownerPassword, userPassword);

    if (encRevision == 5) {
        // Checked before any hashing, because tryRev5 reads 48 bytes of O and U and 32 bytes of
        // the wrapped key without looking at their lengths.
        if (ownerKey->getLength() < 48 || userKey->getLength() < 48 || !ownerEncKey ||
            !userEncKey || ownerEncKey->getLength() != 32 || userEncKey->getLength() != 32) {
            return false;
        }
        for (GString* pw : cand.owners) {
            if (pw && tryRev5(pw, true, ownerKey, userKey, ownerEncKey, userEncKey, fileKey)) {
                *ownerPasswordOk = true;
                return true;
            }
        }
        // A missing user password is tried as the empty one, as for the older revisions.
        for (int i = 0; i < 2; ++i) {
            // Only slot 0 can stand for the empty password; a null in slot 1 is skipped.
            GString* pw = cand.users[i];
            if ((pw || (i == 0 && cand.emptyUser)) &&
                tryRev5(pw, false, ownerKey, userKey, ownerEncKey, userEncKey, fileKey)) {
                return true;
            }
        }
        return false;
    }

    // rc4Passes and the 16-byte digests below cannot handle longer keys, and 32 bytes of O are
    // copied.
    if (ownerKey->getLength() < 32 || keyLength < 1 || keyLength > 16) {
        return false;
    }
    // For these revisions O is the padded user password encrypted under a key made from the owner
    // password. Decrypting it gives a user password to test; a wrong owner password gives bytes
    // that makeFileKey2 rejects.
    for (GString* pw : cand.owners) {
        if (!pw) {
            continue;
        }
        unsigned char key[16];
        unsigned char padded[32];
        padPassword(pw, padded);
        md5(padded, 32, key);
        if (encRevision == 3) {
            for (int i = 0; i < 50; ++i) {
                // Only the first keyLength bytes of each digest feed the next round.
                md5(key, keyLength, key);
            }
        }
        unsigned char candidate[32];
        std::memcpy(candidate, bytesOf(ownerKey), 32);
        if (encRevision == 2) {
            rc4Apply(key, keyLength, candidate, 32);
        } else {
            rc4Passes(key, keyLength, candidate, 32);
        }
        // Already 32 bytes long with its padding included, so padPassword takes it over unchanged.
        GString recovered(reinterpret_cast<const char*>(candidate), 32);
        if (makeFileKey2(encVersion, encRevision, keyLength, ownerKey, userKey, permissions, fileID,
                         &recovered, fileKey, encryptMetadata)) {
            *ownerPasswordOk = true;
            return true;
        }
    }
    // Reached only when no candidate worked as owner password, so *ownerPasswordOk is still false
    // if one of these matches.
    for (int i = 0; i < 2; ++i) {
        GString* pw = cand.users[i];
        if ((pw || (i == 0 && cand.emptyUser)) &&
            makeFileKey2(encVersion, encRevision, keyLength, ownerKey, userKey, permissions, fileID,
                         pw, fileKey, encryptMetadata)) {
            return true;
        }
    }
    return false;
}

int Decrypt::makeFileKey2(int /*encVersion*/, int encRevision, int keyLength, GString* ownerKey,
                          GString* userKey, int permissions, GString* fileID, GString* userPassword,
                          unsigned char* fileKey, int encryptMetadata) {
    if (keyLength < 1 || keyLength > 16 || !ownerKey || !userKey || ownerKey->getLength() < 32 ||
        userKey->getLength() < 32 || (encRevision != 2 && encRevision != 3)) {
        return false;
    }
    int idLen = fileID ? fileID->getLength() : 0;
    // Keeps the sizes computed from idLen below from overflowing an int.
    if (idLen < 0 || idLen > INT_MAX - 128) {
        return false;
    }
    // Laid out as 32 bytes of padded password, 32 of O, 4 of permissions, the file ID and, if
    // needed, 4 bytes of 0xff. The order is part of the key derivation, so any change to it yields
    // a different key.
    std::vector<unsigned char> buf(72 + idLen + 4);
    padPassword(userPassword, buf.data());
    std::memcpy(buf.data() + 32, bytesOf(ownerKey), 32);
    for (int i = 0; i < 4; ++i) {
        // Lowest byte first: permissions of -4 are stored as fc ff ff ff.
        buf[64 + i] = (unsigned char)((unsigned int)permissions >> (8 * i));
    }
    if (idLen > 0) {
        std::memcpy(buf.data() + 68, bytesOf(fileID), idLen);
    }
    int len = 68 + idLen;
    // Unencrypted metadata changes the key itself, so a wrong flag makes even the right password
    // fail.
    if (!encryptMetadata) {
        std::memset(buf.data() + len, 0xff, 4);
        len += 4;
    }
    unsigned char key[16];
    md5(buf.data(), len, key);
    if (encRevision == 3) {
        for (int i = 0; i < 50; ++i) {
            md5(key, keyLength, key);
        }
    }

    // U serves as the proof of the key. For revision 2 it decrypts to the padding string itself.
    unsigned char test[32];
    std::memcpy(test, bytesOf(userKey), 32);
    bool ok;
    if (encRevision == 2) {
        rc4Apply(key, keyLength, test, 32);
        ok = std::memcmp(test, passwordPad, 32) == 0;
    } else {
        rc4Passes(key, keyLength, test, 32);
        // The old content of buf has already gone into the key, so the buffer is reused. For
        // revision 3, U decrypts to the MD5 of the padding string and the file ID; only those 16
        // bytes are compared, and the rest of U is ignored.
        std::memcpy(buf.data(), passwordPad, 32);
        if (idLen > 0) {
            std::memcpy(buf.data() + 32, bytesOf(fileID), idLen);
        }
        unsigned char expect[16];
        md5(buf.data(), 32 + idLen, expect);
        ok = std::memcmp(test, expect, 16) == 0;
    }
    // fileKey is written only on a match, so a failed attempt leaves the caller's buffer
    // untouched.
    if (ok) {
        std::memcpy(fileKey, key, keyLength);
    }
    return ok;
}

//------------------------------------------------------------------------
// DecryptStream
//------------------------------------------------------------------------

DecryptStream::DecryptStream(Stream* str, unsigned char* fileKey, CryptAlgorithm algoA,
                             int keyLength, int objNum, int objGen)
    : FilterStream(str), algo(algoA) {
    // The zeros matter for AES-256: when keyLength is below 32, they supply the missing key bytes.
    std::memset(objKey, 0, sizeof(objKey));
    std::memset(&state, 0, sizeof(state));
    if (algo == cryptAES256) {
        // The revision 5 key is always 32 bytes; a shorter length in force cannot shorten it.
        std::memcpy(objKey, fileKey, std::clamp(keyLength, 0, 32));
        objKeyLength = 32;
        // AES-256 uses the file key directly, so the object and generation numbers play no part.
        return;
    }
    // RC4 and AES-128 object keys come from at most 16 file-key bytes, so that the appended
    // number, generation and salt always fit.
    int n = std::clamp(keyLength, 0, 16);
    // Room for 16 key bytes, 3 of object number, 2 of generation and 4 of salt. Both numbers go in
    // lowest byte first: object 258, generation 0 adds 02 01 00 00 00.
    unsigned char buf[16 + 9];
    std::memcpy(buf, fileKey, n);
    buf[n] = (unsigned char)(objNum & 0xff);
    buf[n + 1] = (unsigned char)((objNum >> 8) & 0xff);
    buf[n + 2] = (unsigned char)((objNum >> 16) & 0xff);
    buf[n + 3] = (unsigned char)(objGen & 0xff);
    buf[n + 4] = (unsigned char)((objGen >> 8) & 0xff);
    int len = n + 5;
    if (algo == cryptAES) {
        static const unsigned char salt[4] = {0x73, 0x41, 0x6c, 0x54}; // "sAlT"
        std::memcpy(buf + len, salt, 4);
        len += 4;
    }
    md5(buf, len, objKey);
    // A 5-byte file key gives a 10-byte RC4 key, and from 11 bytes on the length is capped at 16.
    // AES-128 uses all 16 digest bytes regardless of this length.
    objKeyLength = std::min(n + 5, 16);
}

DecryptStream::~DecryptStream() {
    delete input;
}

void DecryptStream::reset() {
    input->reset();
    switch (algo) {
    case cryptRC4:
        // Decrypting alters the permutation, so going back to the start of the data needs a fresh
        // key setup as well as cleared indices.
        state.rc4.x = state.rc4.y = 0;
        rc4InitKey(objKey, objKeyLength, state.rc4.state);
        state.rc4.pending = -1;
        break;
    case cryptAES:
    case cryptAES256: {
        // The first 16 bytes of the data are the initialization vector, not content. They are read
        // here so that the next input byte begins the first cipher block.
        unsigned char* cbc = algo == cryptAES ? state.aes.cbc : state.aes256.cbc;
        if (algo == cryptAES) {
            aesKeyExpansion(&state.aes, objKey);
        } else {
            aes256KeyExpansion(&state.aes256, objKey, 32);
        }
        // A short vector leaves the input at its end, so the stream is empty.
        for (int i = 0; i < 16; ++i) {
            int c = input->getChar();
            if (c == EOF) {
                break;
            }
            cbc[i] = (unsigned char)c;
        }
        // An index of 16 marks the buffer as used up, so the first read fetches a block.
        if (algo == cryptAES) {
            state.aes.bufIdx = 16;
        } else {
            state.aes256.bufIdx = 16;
        }
        break;
    }
    }
}

int DecryptStream::nextRC4Byte() {
    // Each call advances the keystream, so a byte obtained for a peek has to be kept; lookChar
    // does that through pending.
    int c = input->getChar();
    if (c == EOF) {
        return EOF;
    }
    return rc4DecryptByte(state.rc4.state, &state.rc4.x, &state.rc4.y, (unsigned char)c);
}

int DecryptStream::nextAESByte(bool consume) {
    bool is128 = algo == cryptAES;
    int* bufIdx = is128 ? &state.aes.bufIdx : &state.aes256.bufIdx;
    unsigned char* buf = is128 ? state.aes.buf : state.aes256.buf;
    if (*bufIdx == 16) {
        unsigned char in[16];
        for (int i = 0; i < 16; ++i) {
            int c = input->getChar();
            if (c == EOF) {
                // An incomplete block is dropped.
                return EOF;
            }
            in[i] = (unsigned char)c;
        }
        // Only the final block carries padding, so the input is peeked to find out whether
        // anything follows. With 20 bytes after the vector, the first block is not the last one:
        // its 16 bytes are delivered whole and the 4 left over are dropped.
        int last = input->lookChar() == EOF;
        if (is128) {
            aesDecryptBlock(&state.aes, in, last);
        } else {
            aes256DecryptBlock(&state.aes256, in, last);
        }
        // The last block held nothing but padding or was rejected, so there is no byte to hand
        // out.
        if (*bufIdx == 16) {
            return EOF;
        }
    }
    int c = buf[*bufIdx];
    // A peek leaves the index alone, so the next call returns the same byte without decrypting
    // again.
    if (consume) {
        ++*bufIdx;
    }
    return c;
}

int DecryptStream::getChar() {
    if (algo == cryptRC4) {
        int c = state.rc4.pending;
        // A byte that lookChar has already decrypted must come out first, or it would be lost and
        // the order broken.
        if (c != -1) {
            state.rc4.pending = -1;
            return c;
        }
        return nextRC4Byte();
    }
    return nextAESByte(true);
}

int DecryptStream::lookChar() {
    if (algo == cryptRC4) {
        // Decrypts only when nothing is held, so repeated peeks return the same byte.
        if (state.rc4.pending == -1) {
            state.rc4.pending = nextRC4Byte();
        }
        return state.rc4.pending;
    }
    return nextAESByte(false);
}

bool DecryptStream::isBinary(bool last) {
    return input->isBinary(last);
}
