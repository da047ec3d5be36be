#pragma once

// Constant tables of the decryption primitives; see CipherTables.cpp for their sources.

extern const unsigned char aesSbox[256];
extern const unsigned char aesInvSbox[256];
extern const unsigned char aesRoundConstants[10];
extern const unsigned int md5SineTable[64];
extern const unsigned int sha256RoundConstants[64];
extern const unsigned int sha256Init[8];

// The 32 bytes that pad a password to its full length.
extern const unsigned char passwordPad[32];
