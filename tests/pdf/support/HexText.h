// Hex text of bytes for test expectations. Header-only.
#ifndef JX_TESTS_HEXTEXT_H
#define JX_TESTS_HEXTEXT_H

#include <string>

// Lower-case hex digits of the n bytes at p.
inline std::string toHex(const unsigned char* p, int n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

#endif
