#include "word/internal/JXDocxContentsLeader.h"

#include "foundation/JXTextDirection.h"
#include "foundation/jx_utf8.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// How many leader dots a character stands for: a full stop, a middle dot or a one-dot leader
// one, a two-dot leader two, an ellipsis three; 0 for any other.
int dotsOf(uint32_t c) {
    switch (c) {
    case '.':
    case 0x00B7: // middle dot
    case 0x2024: // one dot leader
    case 0x2219: // bullet operator
    case 0x22C5: // dot operator
        return 1;
    case 0x2025: // two dot leader
        return 2;
    case 0x2026: // horizontal ellipsis
    case 0x22EF: // midline horizontal ellipsis
        return 3;
    default:
        return 0;
    }
}

bool isBlank(uint32_t c) {
    return c == ' ' || c == '\t' || c == 0x00A0 || c == 0x2009 || c == 0x202F;
}

bool isRomanNumeral(uint32_t c) {
    return c < 0x80 && c != 0 && strchr("ivxlcdmIVXLCDM", (int)c) != nullptr;
}

struct Char {
    uint32_t c;
    size_t at;
};

std::vector<Char> decoded(const char* text, size_t length) {
    std::vector<Char> out;
    const char* p = text;
    const char* end = text + length;
    while (p < end && *p != '\0') {
        size_t at = (size_t)(p - text);
        out.push_back({jx_decode_utf8(&p), at});
    }
    return out;
}

} // namespace

bool JXDocxHasDotLeader(const char* text, size_t length) {
    if (text == nullptr)
        return false;
    int dots = 0;
    bool blankAfterDot = false;
    const char* p = text;
    const char* end = text + length;
    while (p < end && *p != '\0') {
        uint32_t c = jx_decode_utf8(&p);
        if (int d = dotsOf(c)) {
            dots += d;
            blankAfterDot = false;
            if (dots >= kJXDocxLeaderDotsMin)
                return true;
        } else if (isBlank(c) && dots > 0 && !blankAfterDot) {
            blankAfterDot = true;
        } else {
            dots = 0;
            blankAfterDot = false;
        }
    }
    return false;
}

bool JXDocxFindContentsLeader(const char* text, size_t length, JXDocxContentsLeader* found) {
    if (text == nullptr)
        return false;
    std::vector<Char> chars = decoded(text, length);
    long i = (long)chars.size() - 1;
    while (i >= 0 && isBlank(chars[i].c))
        i--;
    // The page number: digits, with a hyphen or dash between them (3-12), or a Roman numeral.
    long numberEnd = i;
    bool digits = false, romanOnly = true;
    for (; i >= 0; i--) {
        uint32_t c = chars[i].c;
        if (JXIsDigit(c)) {
            digits = true;
            romanOnly = false;
        } else if (isRomanNumeral(c)) {
            continue;
        } else if ((c == '-' || c == 0x2013) && i < numberEnd && i > 0 &&
                   JXIsDigit(chars[i + 1].c) && JXIsDigit(chars[i - 1].c)) {
            romanOnly = false;
        } else {
            break;
        }
    }
    long numberLength = numberEnd - i;
    if (numberLength <= 0 || numberLength > 12 || !(digits || (romanOnly && numberLength <= 7)))
        return false;
    // Digits with letters among them are no page number.
    for (long k = i + 1; digits && k <= numberEnd; k++)
        if (isRomanNumeral(chars[k].c))
            return false;
    size_t numberStart = chars[i + 1].at;
    // The leader: dots back from the number, a blank between each allowed, blanks around.
    while (i >= 0 && isBlank(chars[i].c))
        i--;
    int dots = 0;
    bool spaced = false;
    while (i >= 0) {
        if (int d = dotsOf(chars[i].c)) {
            dots += d;
            i--;
        } else if (isBlank(chars[i].c) && i > 0 && dotsOf(chars[i - 1].c) != 0) {
            spaced = true;
            i--;
        } else {
            break;
        }
    }
    if (dots < (spaced ? kJXDocxSpacedLeaderDotsMin : kJXDocxLeaderDotsMin))
        return false;
    while (i >= 0 && isBlank(chars[i].c))
        i--;
    if (i < 0)
        return false;
    if (found != nullptr) {
        found->leaderStart = chars[i + 1].at;
        found->numberStart = numberStart;
    }
    return true;
}
