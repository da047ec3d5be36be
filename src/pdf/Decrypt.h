#pragma once

#include "pdf/Stream.h"
#include "pdf/CryptAlgorithm.h"
#include "pdf/internal/Ciphers.h"

class GString;

// The password and file-key algorithms of the standard security handler. Stateless.
class Decrypt {
public:
    // Tries the supplied passwords and fills fileKey (32 bytes of room) on success. Each supplied
    // password is tried as owner password first, then as user password; a missing user password
    // counts as the empty one. Returns whether a password matched; *ownerPasswordOk tells whether
    // it matched as owner password (cleared first). Never reads outside the given strings:
    // inconsistent lengths just fail.
    static int makeFileKey(int encVersion, int encRevision, int keyLength, GString* ownerKey,
                           GString* userKey, GString* ownerEncKey, GString* userEncKey,
                           int permissions, GString* fileID, GString* ownerPassword,
                           GString* userPassword, unsigned char* fileKey, int encryptMetadata,
                           int* ownerPasswordOk);

    // Computes the revision 2/3 file key from one user password (null: the empty password) and
    // checks it against U. keyLength must be 1..16; anything else fails. encVersion is unused.
    static int makeFileKey2(int encVersion, int encRevision, int keyLength, GString* ownerKey,
                            GString* userKey, int permissions, GString* fileID,
                            GString* userPassword, unsigned char* fileKey, int encryptMetadata);
};

// Decrypts the raw bytes of one string or stream of an encrypted document. Sits directly on the
// raw data and below the decoding filters; owns its input.
class DecryptStream : public FilterStream {
public:
    // keyLength is the number of file-key bytes in use. RC4 and AES-128 use at most 16 of them;
    // AES-256 always uses 32, missing bytes counting as zero.
    DecryptStream(Stream* str, unsigned char* fileKey, CryptAlgorithm algo, int keyLength,
                  int objNum, int objGen);
    ~DecryptStream() override;

    StreamFilterKind getKind() override { return strWeird; }
    void reset() override;
    int getChar() override;
    int lookChar() override;
    bool isBinary(bool last = true) override;
    Stream* getUndecodedStream() override { return this; }

private:
    // The next AES byte (either key size), or -1; consumed when consume is set.
    int nextAESByte(bool consume);
    int nextRC4Byte();

    CryptAlgorithm algo;
    int objKeyLength;
    unsigned char objKey[32];
    union {
        struct {
            unsigned char state[256];
            unsigned char x, y;
            int pending; // byte already decrypted by lookChar, or -1
        } rc4;
        DecryptAESState aes;
        DecryptAES256State aes256;
    } state;
};
