#pragma once

// The decryption primitives behind DecryptStream and the password checks: RC4, AES-128 and
// AES-256 in CBC mode (decryption only), MD5 and SHA-256. Every function keeps its state in its
// arguments, so none needs a lock.

// AES-128 decryption with CBC chaining.
struct DecryptAESState {
    unsigned int w[44];      // round keys of the equivalent inverse cipher
    unsigned char state[16]; // working state, column by column
    unsigned char cbc[16];   // previous ciphertext block (at first the initial vector)
    unsigned char buf[16];   // plaintext of the last block
    int bufIdx;              // next byte of buf to hand out; 16 when used up
};

// AES-256 decryption with CBC chaining; as above with 14 rounds.
struct DecryptAES256State {
    unsigned int w[60];
    unsigned char state[16];
    unsigned char cbc[16];
    unsigned char buf[16];
    int bufIdx;
};

// Fills the 256-byte permutation from keyLen key bytes. keyLen must be at least 1.
void rc4InitKey(unsigned char* key, int keyLen, unsigned char* state);
// Returns c XORed with the next key byte and advances x and y.
unsigned char rc4DecryptByte(unsigned char* state, unsigned char* x, unsigned char* y,
                             unsigned char c);

// Builds the decryption key schedule from the first 16 bytes of key.
void aesKeyExpansion(DecryptAESState* s, unsigned char* key);
// Decrypts one 16-byte block into s->buf, XORs it with the CBC vector and makes in the next
// vector. With last set, the padding is removed: bufIdx then points at the first kept byte
// (16 when nothing is left). Otherwise bufIdx is 0.
void aesDecryptBlock(DecryptAESState* s, unsigned char* in, int last);

// Builds the AES-256 decryption key schedule; always reads 32 key bytes, keyLen is ignored.
void aes256KeyExpansion(DecryptAES256State* s, unsigned char* key, int keyLen);
void aes256DecryptBlock(DecryptAES256State* s, unsigned char* in, int last);

// 16-byte digest of msgLen bytes; digest may be msg. A negative msgLen leaves digest untouched.
void md5(unsigned char* msg, int msgLen, unsigned char* digest);
// 32-byte digest of msgLen bytes; a negative msgLen leaves hash untouched.
void sha256(unsigned char* msg, int msgLen, unsigned char* hash);
// Compresses one 64-byte block into the eight state words h.
void sha256HashBlock(unsigned char* block, unsigned int* h);
