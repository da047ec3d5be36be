#include "fonts/internal/GlyphNames.h"

#include "fonts/GlobalParams.h"

#include <cstring>
#include <strings.h>

namespace glyphnames {

namespace {

// Far longer than any real part of a glyph name; a longer one is read as no letter.
const size_t kMaxPartLength = 63;

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) {
        return (c | 0x20) - 'a' + 10;
    }
    return -1;
}

// The value of n hexadecimal digits at s; -1 when one is not a digit.
long hexValue(const char* s, size_t n) {
    long v = 0;
    for (size_t i = 0; i < n; ++i) {
        int d = hexDigit(s[i]);
        if (d < 0) {
            return -1;
        }
        v = (v << 4) | d;
    }
    return v;
}

// A code point that text can hold: no surrogate, nothing past the last plane.
bool isScalar(long v) {
    return v >= 0 && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF);
}

bool isUName(const char* s, size_t n) {
    return n >= 5 && n <= 7 && s[0] == 'u' && isScalar(hexValue(s + 1, n - 1));
}

// "uni" and one or more groups of four hexadecimal digits, each a code point.
bool isUniName(const char* s, size_t n) {
    if (n < 7 || (n - 3) % 4 != 0 || strncmp(s, "uni", 3) != 0) {
        return false;
    }
    for (size_t i = 3; i < n; i += 4) {
        if (!isScalar(hexValue(s + i, 4))) {
            return false;
        }
    }
    return true;
}

// Appends the letters of one part of a composed name; false when it spells none.
bool appendPart(const char* s, size_t n, bool* afterUni, Unicode* out, int max, int* count) {
    auto put = [&](long v) {
        if (*count < max) {
            out[(*count)++] = (Unicode)v;
        }
    };
    if (n == 0 || n > kMaxPartLength) {
        return false;
    }
    char part[kMaxPartLength + 1];
    memcpy(part, s, n);
    part[n] = '\0';
    Unicode u = globalParams ? globalParams->mapNameToUnicode(part) : 0;
    if (u) {
        put(u);
        *afterUni = false;
        return true;
    }
    if (isUniName(part, n)) {
        for (size_t i = 3; i < n; i += 4) {
            put(hexValue(part + i, 4));
        }
        *afterUni = true;
        return true;
    }
    if (isUName(part, n)) {
        put(hexValue(part + 1, n - 1));
        *afterUni = false;
        return true;
    }
    if (*afterUni && n == 4 && isScalar(hexValue(part, 4))) {
        put(hexValue(part, 4));
        return true;
    }
    return false;
}

} // namespace

int composedNameValues(const char* name, Unicode* out, int max) {
    const char* dot = strchr(name, '.');
    size_t baseLength = dot ? (size_t)(dot - name) : strlen(name);
    bool joined = memchr(name, '_', baseLength) != nullptr;
    if (baseLength == 0 ||
        (!dot && !joined && !isUName(name, baseLength) && !isUniName(name, baseLength))) {
        return 0;
    }
    int count = 0;
    bool afterUni = false;
    const char* part = name;
    const char* end = name + baseLength;
    while (part <= end) {
        const char* joint = static_cast<const char*>(memchr(part, '_', end - part));
        const char* partEnd = joint ? joint : end;
        if (!appendPart(part, partEnd - part, &afterUni, out, max, &count)) {
            return 0;
        }
        part = partEnd + 1;
    }
    return count;
}

namespace {

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The number of letters a numbered name starts with ("g" of "g65"); 0 for a name that is
// not letters followed by decimal digits up to its end.
size_t numberedNameLetters(const char* name) {
    size_t letters = 0;
    while (isLetter(name[letters])) {
        ++letters;
    }
    if (letters == 0 || name[letters] == '\0') {
        return 0;
    }
    for (const char* d = name + letters; *d; ++d) {
        if (*d < '0' || *d > '9') {
            return 0;
        }
    }
    return letters;
}

// A name that gives Unicode values ("uniA749", "uni00660069", "u1F600"): its hexadecimal
// digits may read as letters and a decimal number ("uniA" and 749), which they are not.
bool isUnicodeName(const char* name) {
    size_t n = strlen(name);
    return isUniName(name, n) || isUName(name, n);
}

} // namespace

bool isNumberedName(const char* name) {
    return numberedNameLetters(name) > 0 && !isUnicodeName(name);
}

bool namesGlyphNumber(const char* name) {
    size_t letters = numberedNameLetters(name);
    if (letters == 0 || isUnicodeName(name)) {
        return false;
    }
    // Names of "uni" or "u" and digits that are no Unicode value ("uni12"): hexadecimal all
    // the same, and read by the numeric-name rules.
    if ((letters == 3 && !strncmp(name, "uni", 3)) || (letters == 1 && name[0] == 'u')) {
        return false;
    }
    static const char* const numberWords[] = {"glyph", "index", "cid", "gid"};
    for (const char* word : numberWords) {
        if (letters == strlen(word) && !strncasecmp(name, word, letters)) {
            return true;
        }
    }
    long number = 0;
    for (const char* d = name + letters; *d; ++d) {
        number = number * 10 + (*d - '0');
        if (number > 255) {
            return true;
        }
    }
    return false;
}

} // namespace glyphnames
