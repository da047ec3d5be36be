#include "scan/PDXUnicode.h"

#include "foundation/jx_utf8.h"

#include <cstddef>

namespace {

bool isCompatibilityForm(unsigned int cell) {
    unsigned int u = cell & 0xFFFF;
    return (u >= 0x2E80 && u <= 0x2FDF) || (u >= 0xFE30 && u <= 0xFE4F) ||
           (u >= 0xF900 && u <= 0xFAFF);
}

// Appends cp as UTF-8 when it fits; false otherwise.
bool put(uint32_t cp, char* out, int capacity, int& pos) {
    unsigned char b[4];
    int n = jx_utf8_encode(cp, b);
    if (n > capacity - pos) {
        return false;
    }
    for (int i = 0; i < n; ++i) {
        out[pos++] = static_cast<char>(b[i]);
    }
    return true;
}

// Length of the well-formed UTF-8 sequence at p (RFC 3629), or 0.
int sequenceLength(const unsigned char* p) {
    unsigned char c = p[0];
    int n;
    unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) {
            lo = 0xA0; // no overlong form
        } else if (c == 0xED) {
            hi = 0x9F; // no surrogate
        }
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) {
            lo = 0x90;
        } else if (c == 0xF4) {
            hi = 0x8F; // nothing above U+10FFFF
        }
    } else {
        return 0;
    }
    if (p[1] < lo || p[1] > hi) {
        return 0;
    }
    for (int i = 2; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            return 0;
        }
    }
    return n;
}

// Vertical writing draws its punctuation with glyphs of their own, and some files map them to
// the vertical presentation forms (U+FE10-FE19, U+FE30-FE48); the text holds the marks they
// stand for, in their full-width forms as Japanese and Chinese text sets them.
uint32_t presentedCharacter(uint32_t cp) {
    static const uint16_t kVerticalForms[] = {
        0xFF0C, 0x3001, 0x3002, 0xFF1A, 0xFF1B, 0xFF01, 0xFF1F, 0x3016, 0x3017, 0x2026, // FE10
    };
    static const uint16_t kCompatibilityForms[] = {
        0x2025, 0x2014, 0x2013, 0xFF3F, 0xFF3F, 0xFF08, 0xFF09, 0xFF5B, 0xFF5D, // FE30-FE38
        0x3014, 0x3015, 0x3010, 0x3011, 0x300A, 0x300B, 0x3008, 0x3009,         // FE39-FE40
        0x300C, 0x300D, 0x300E, 0x300F, 0xFE45, 0xFE46, 0xFF3B, 0xFF3D,         // FE41-FE48
    };
    if (cp >= 0xFE10 && cp <= 0xFE19)
        return kVerticalForms[cp - 0xFE10];
    if (cp >= 0xFE30 && cp <= 0xFE48)
        return kCompatibilityForms[cp - 0xFE30];
    return cp;
}

// The most letters an Arabic presentation form stands for (U+FDFA, a phrase).
constexpr int kArabicFormLettersMax = 18;

// The letters of the Latin ligatures U+FB00-FB06, or null.
const char* ligatureLetters(unsigned int cell) {
    static const char* const kLetters[] = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};
    return cell >= 0xFB00 && cell <= 0xFB06 ? kLetters[cell - 0xFB00] : nullptr;
}

} // namespace

int PDXNormalizeGlyphCells(unsigned int* cells, int count, int capacity) {
    if (cells == nullptr || count <= 0 || capacity <= 0) {
        return count < 0 ? 0 : count;
    }
    if (count > capacity) {
        count = capacity;
    }
    int first = cells[0] == 0xFEFF ? 1 : 0;
    int chars = count - first;
    // One character alone, or one as a surrogate pair.
    if (chars == 1 || (chars == 2 && cells[first] >= 0xD800 && cells[first] <= 0xDBFF &&
                       cells[first + 1] >= 0xDC00 && cells[first + 1] <= 0xDFFF)) {
        uint32_t cp = cells[first];
        if (chars == 2) {
            cp = (cells[first] - 0xD800) * 0x400 + (cells[first + 1] - 0xDC00) + 0x10000;
        }
        uint32_t unified = PDXUnifiedIdeograph(presentedCharacter(cp));
        if (unified != cp) {
            cells[0] = unified;
            return 1;
        }
    }
    unsigned int out[64];
    int n = 0;
    bool changed = false;
    for (int i = 0; i < count; ++i) {
        const char* letters = ligatureLetters(cells[i]);
        uint32_t arabic[kArabicFormLettersMax];
        int arabicCount = 0;
        if (letters == nullptr &&
            (arabicCount = PDXArabicFormLetters(cells[i], arabic, kArabicFormLettersMax)) == 0) {
            if (n < 64) {
                out[n++] = cells[i];
            }
            continue;
        }
        changed = true;
        for (const char* c = letters; c != nullptr && *c && n < 64; ++c) {
            out[n++] = static_cast<unsigned char>(*c);
        }
        for (int k = 0; k < arabicCount && n < 64; ++k) {
            out[n++] = arabic[k];
        }
    }
    if (!changed) {
        return count;
    }
    int bytes = 0;
    for (int i = 0; i < n; ++i) {
        bytes += out[i] < 0x80 ? 1 : out[i] < 0x800 ? 2 : out[i] < 0x10000 ? 3 : 4;
    }
    if (n > capacity || bytes > capacity) {
        // Letters that do not fit would cut a character in two: keep the glyph as it was.
        return count;
    }
    for (int i = 0; i < n; ++i) {
        cells[i] = out[i];
    }
    return n;
}

bool IsUnusualUnicodeMap(const unsigned int* cells, int count) {
    return cells != nullptr && count == 4 && cells[0] == 9 && cells[1] == 13 && cells[2] == 32 &&
           cells[3] == 160;
}

bool FixUnusualUnicodeMap(unsigned int* cells, int* count) {
    if (cells == nullptr || count == nullptr) {
        return false;
    }
    if (IsUnusualUnicodeMap(cells, *count)) {
        cells[0] = 32;
        *count = 1;
        return true;
    }
    if (*count == 3 && cells[0] == 45 && cells[1] == 173 && cells[2] == 8208) {
        cells[0] = 8208;
        *count = 1;
        return true;
    }
    return false;
}

int PDXUTF162UTF8(const unsigned int* cells, int count, char* out, int capacity) {
    if (cells == nullptr || out == nullptr || capacity <= 0 || count <= 0) {
        return 0;
    }
    int pos = 0;
    int i = cells[0] == 0xFEFF ? 1 : 0;
    for (; i < count; ++i) {
        unsigned int cell = cells[i];
        if (count != 1 && isCompatibilityForm(cell)) {
            // A glyph mapped to several codes keeps its unified characters only.
            continue;
        }
        uint32_t cp = cell;
        if (cell >= 0xD800 && cell <= 0xDBFF) {
            if (count == 1 || i + 1 >= count) {
                return 0;
            }
            unsigned int low = cells[i + 1];
            if (low < 0xDC00 || low > 0xDFFF) {
                return 0;
            }
            cp = (cell - 0xD800) * 0x400 + (low - 0xDC00) + 0x10000;
            ++i;
        } else if (cell >= 0xDC00 && cell <= 0xDFFF) {
            cp = 0xFFFD; // a low surrogate alone is no character
        } else if (cell >= 0xFFF0 && cell <= 0xFFFF && cell != 0xFFFD) {
            continue;
        } else if (cell > 0x10FFFF) {
            return 0;
        }
        if (!put(cp, out, capacity, pos)) {
            return 0; // text that does not fit is dropped whole
        }
    }
    return pos;
}

void PDXReplaceAndCleanControlChars_UTF8(char* text) {
    if (text == nullptr) {
        return;
    }
    unsigned char* s = reinterpret_cast<unsigned char*>(text);
    size_t i = 0, j = 0;
    while (s[i] != 0) {
        unsigned char c = s[i];
        if (c == 0x09 || c == 0x0A || c == 0x0D) {
            s[j++] = ' ';
            ++i;
        } else if (c < 0x20) {
            ++i;
        } else if (c < 0x80) {
            s[j++] = c;
            ++i;
        } else {
            // The zero terminator fails the continuation test, so this never reads past it.
            int n = sequenceLength(s + i);
            if (n == 0) {
                ++i;
                continue;
            }
            for (int k = 0; k < n; ++k) {
                s[j++] = s[i++];
            }
        }
    }
    s[j] = 0;
}

bool IsWhiteSpace(uint16_t c) {
    return (c >= 0x0009 && c <= 0x000D) || c == 0x0020 || c == 0x0085 || c == 0x00A0 ||
           c == 0x1680 || c == 0x180E || (c >= 0x2000 && c <= 0x2004) || c == 0x2009 ||
           c == 0x200A || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

void EnCode(uint32_t codePoint, uint16_t* high, uint16_t* low) {
    if (high) {
        *high = static_cast<uint16_t>(0xD800 | (((codePoint >> 10) - 64) & 0x3FF));
    }
    if (low) {
        *low = static_cast<uint16_t>(0xDC00 | (codePoint & 0x3FF));
    }
}

void DeCode(uint32_t* codePoint, uint16_t* high, uint16_t* low) {
    if (codePoint == nullptr || high == nullptr || low == nullptr) {
        return;
    }
    *high &= 0x3FF;
    *low &= 0x3FF;
    *codePoint = ((static_cast<uint32_t>(*high) << 10) | *low) + 0x10000;
}

int PDXUnicode2UCS2(uint32_t codePoint, char* out, int capacity) {
    if (out == nullptr || codePoint > 0xFFFF || capacity < 2) {
        return 0;
    }
    out[0] = static_cast<char>(codePoint >> 8);
    out[1] = static_cast<char>(codePoint & 0xFF);
    return 2;
}
