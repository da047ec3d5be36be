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
    const char* p = text;
    const char* end = text + length;
    while (p < end && *p != '\0') {
        uint32_t c = jx_decode_utf8(&p);
        if (int d = dotsOf(c)) {
            dots += d;
            if (dots >= kJXDocxLeaderDotsMin)
                return true;
        } else if (!(isBlank(c) && dots > 0)) {
            dots = 0;
        }
    }
    return false;
}

namespace {

// The entry read along the characters: the page number at their end, the dots before it, a
// title before those. number is where the number starts and titleEnd where the title ends
// (the index of its last character), both indices of chars.
bool findEntry(const std::vector<Char>& chars, long* number, long* numberEnd, long* titleEnd) {
    long i = (long)chars.size() - 1;
    while (i >= 0 && isBlank(chars[i].c))
        i--;
    // The page number: digits, with a hyphen or dash between them (3-12), or a Roman numeral.
    long last = i;
    bool digits = false, romanOnly = true;
    for (; i >= 0; i--) {
        uint32_t c = chars[i].c;
        if (JXIsDigit(c)) {
            digits = true;
            romanOnly = false;
        } else if (isRomanNumeral(c)) {
            continue;
        } else if ((c == '-' || c == 0x2013) && i < last && i > 0 && JXIsDigit(chars[i + 1].c) &&
                   JXIsDigit(chars[i - 1].c)) {
            romanOnly = false;
        } else {
            break;
        }
    }
    long numberLength = last - i;
    if (numberLength <= 0 || numberLength > 12 || !(digits || (romanOnly && numberLength <= 7)))
        return false;
    // Digits with letters among them are no page number.
    for (long k = i + 1; digits && k <= last; k++)
        if (isRomanNumeral(chars[k].c))
            return false;
    *number = i + 1;
    *numberEnd = last;
    // The leader: dots back from the number, blanks between them allowed, blanks around.
    while (i >= 0 && isBlank(chars[i].c))
        i--;
    int dots = 0;
    bool spaced = false;
    while (i >= 0) {
        if (int d = dotsOf(chars[i].c)) {
            dots += d;
            i--;
            continue;
        }
        long k = i;
        while (k >= 0 && isBlank(chars[k].c))
            k--;
        if (k == i || k < 0 || dotsOf(chars[k].c) == 0)
            break;
        spaced = true;
        i = k;
    }
    if (dots < (spaced ? kJXDocxSpacedLeaderDotsMin : kJXDocxLeaderDotsMin))
        return false;
    while (i >= 0 && isBlank(chars[i].c))
        i--;
    if (i < 0)
        return false;
    *titleEnd = i;
    return true;
}

} // namespace

bool JXDocxFindContentsLeader(const char* text, size_t length, JXDocxContentsLeader* found) {
    if (text == nullptr)
        return false;
    std::vector<Char> chars = decoded(text, length);
    long number = 0, numberEnd = 0, titleEnd = 0;
    if (!findEntry(chars, &number, &numberEnd, &titleEnd))
        return false;
    if (found != nullptr) {
        found->leaderStart = chars[titleEnd + 1].at;
        found->numberStart = chars[number].at;
        found->titleStart = 0;
    }
    return true;
}

bool JXDocxFindLeadingContentsLeader(const char* text, size_t length, JXDocxContentsLeader* found) {
    if (text == nullptr)
        return false;
    std::vector<Char> chars = decoded(text, length);
    std::vector<Char> reversed(chars.rbegin(), chars.rend());
    long number = 0, numberEnd = 0, titleEnd = 0;
    if (!findEntry(reversed, &number, &numberEnd, &titleEnd))
        return false;
    // Back to the text's own order: the number runs from the first character of the
    // reversed one's end to its start, the title starts where the reversed one ended.
    long n = (long)chars.size();
    if (found != nullptr) {
        found->numberStart = chars[n - 1 - numberEnd].at;
        found->leaderStart = n - number < n ? chars[n - number].at : length;
        found->titleStart = chars[n - 1 - titleEnd].at;
    }
    return true;
}
