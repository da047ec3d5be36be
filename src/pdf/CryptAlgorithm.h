#pragma once

// The cipher of an encrypted document, chosen by the security handler, kept by the
// cross-reference table and handed to every decrypting stream.
enum CryptAlgorithm {
    cryptRC4 = 0,    // RC4, keys of 40 to 128 bits
    cryptAES = 1,    // AES with a 128-bit key (AESV2)
    cryptAES256 = 2, // AES with a 256-bit key (AESV3)
};
