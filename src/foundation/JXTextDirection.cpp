#include "foundation/JXTextDirection.h"

#include "foundation/jx_utf8.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utf8proc.h>

namespace {

bool inRightToLeftBlocks(uint32_t cp) {
    return (cp >= 0x0590 && cp <= 0x08FF) || (cp >= 0xFB1D && cp <= 0xFDFF) ||
           (cp >= 0xFE70 && cp <= 0xFEFF) || (cp >= 0x10800 && cp <= 0x10FFF) ||
           (cp >= 0x1E800 && cp <= 0x1EFFF);
}

} // namespace

bool JXIsDigit(uint32_t cp) {
    if (cp < 0x80)
        return cp >= '0' && cp <= '9';
    // No decimal digit lies below the Arabic-Indic ones.
    if (cp < 0x0660 || cp > 0x10FFFF)
        return false;
    return utf8proc_category((utf8proc_int32_t)cp) == UTF8PROC_CATEGORY_ND;
}

bool JXIsLetter(uint32_t cp) {
    if (cp < 0x80)
        return (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z');
    if (cp > 0x10FFFF)
        return false;
    switch (utf8proc_category((utf8proc_int32_t)cp)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
        return true;
    default:
        return false;
    }
}

bool JXIsOpeningMark(uint32_t cp) {
    if (cp < 0x80)
        return cp == '"' || cp == '\'' || cp == '(' || cp == '[' || cp == '{' || cp == '<';
    if (cp > 0x10FFFF)
        return false;
    utf8proc_category_t c = utf8proc_category((utf8proc_int32_t)cp);
    return c == UTF8PROC_CATEGORY_PS || c == UTF8PROC_CATEGORY_PI;
}

bool JXIsRightToLeftLetter(uint32_t cp) {
    // The digits of these blocks (Arabic-Indic, NKo, Adlam, Hanifi Rohingya) are no letters.
    return inRightToLeftBlocks(cp) && !JXIsDigit(cp);
}

bool JXIsRightToLeftMark(uint32_t cp) {
    return (cp >= 0x0591 && cp <= 0x05BD) || cp == 0x05BF || cp == 0x05C1 || cp == 0x05C2 ||
           cp == 0x05C4 || cp == 0x05C5 || cp == 0x05C7 || (cp >= 0x0610 && cp <= 0x061A) ||
           (cp >= 0x064B && cp <= 0x065F) || cp == 0x0670 || (cp >= 0x06D6 && cp <= 0x06DC) ||
           (cp >= 0x06DF && cp <= 0x06E4) || cp == 0x06E7 || cp == 0x06E8 ||
           (cp >= 0x06EA && cp <= 0x06ED) || cp == 0x0711 || (cp >= 0x0730 && cp <= 0x074A) ||
           (cp >= 0x08D3 && cp <= 0x08FF && cp != 0x08E2) || cp == 0xFB1E;
}

bool JXIsCombiningMark(uint32_t cp) {
    // Below the combining diacriticals nothing is a mark: ASCII and Latin-1 are told so at once.
    if (cp < 0x0300 || cp > 0x10FFFF)
        return false;
    utf8proc_category_t c = utf8proc_category((utf8proc_int32_t)cp);
    return c == UTF8PROC_CATEGORY_MN || c == UTF8PROC_CATEGORY_MC || c == UTF8PROC_CATEGORY_ME;
}

bool JXTextIsCombiningMarks(const char* utf8) {
    if (utf8 == nullptr || *utf8 == '\0')
        return false;
    const char* p = utf8;
    while (*p != '\0')
        if (!JXIsCombiningMark(jx_decode_utf8(&p)))
            return false;
    return true;
}

bool JXIsJamoVowelOrFinal(uint32_t cp) {
    return (cp >= 0x1160 && cp <= 0x11FF) || (cp >= 0xD7B0 && cp <= 0xD7FF);
}

bool JXTextJoinsLetterBefore(const char* utf8) {
    if (utf8 == nullptr || *utf8 == '\0')
        return false;
    const char* p = utf8;
    while (*p != '\0') {
        uint32_t cp = jx_decode_utf8(&p);
        if (!JXIsCombiningMark(cp) && !JXIsJamoVowelOrFinal(cp))
            return false;
    }
    return true;
}

namespace {

// The syllable the Hangul `first` and `second` compose into under Unicode's canonical
// composition, or 0: a modern leading consonant and a modern vowel, or a syllable without a
// final and a modern final.
uint32_t composedHangul(uint32_t first, uint32_t second) {
    constexpr uint32_t sBase = 0xAC00, lBase = 0x1100, vBase = 0x1161, tBase = 0x11A7;
    constexpr uint32_t lCount = 19, vCount = 21, tCount = 28, sCount = lCount * vCount * tCount;
    if (first >= lBase && first < lBase + lCount && second >= vBase && second < vBase + vCount)
        return sBase + ((first - lBase) * vCount + (second - vBase)) * tCount;
    if (first >= sBase && first < sBase + sCount && (first - sBase) % tCount == 0 &&
        second > tBase && second < tBase + tCount)
        return first + (second - tBase);
    return 0;
}

} // namespace

std::string JXJoinHangulJamo(const char* before, const char* after) {
    std::string out = before != nullptr ? before : "";
    if (after == nullptr || *after == '\0')
        return out;
    // The last code point of `before` is taken off while jamo compose with it.
    uint32_t last = 0;
    size_t lastAt = out.size();
    if (!out.empty()) {
        lastAt = out.size() - 1;
        while (lastAt > 0 && (static_cast<unsigned char>(out[lastAt]) & 0xC0) == 0x80)
            lastAt--;
        const char* q = out.c_str() + lastAt;
        last = jx_decode_utf8(&q);
    }
    const char* p = after;
    while (*p != '\0') {
        const char* at = p;
        uint32_t cp = jx_decode_utf8(&p);
        uint32_t syllable = last != 0 ? composedHangul(last, cp) : 0;
        if (syllable == 0) {
            out.append(at);
            break;
        }
        out.resize(lastAt);
        jx_utf8_append(out, syllable);
        last = syllable;
    }
    return out;
}

bool JXIsRightJoiningLetter(uint32_t cp) {
    static const uint16_t kRightJoining[] = {
        0x0622, 0x0623, 0x0624, 0x0625, 0x0627, 0x0629, 0x062F, 0x0630, 0x0631,
        0x0632, 0x0648, 0x0671, 0x0672, 0x0673, 0x0675, 0x0676, 0x0677, 0x06C0,
        0x06C3, 0x06C4, 0x06C5, 0x06C6, 0x06C7, 0x06C8, 0x06C9, 0x06CA, 0x06CB,
        0x06CD, 0x06CF, 0x06D2, 0x06D3, 0x06D5, 0x06EE, 0x06EF,
    };
    // Most letters asked about lie outside the table's span: no search for them.
    if (cp < 0x0622 || cp > 0x06EF)
        return false;
    // The dal and reh variants U+0688-0699 make one block.
    if (cp >= 0x0688 && cp <= 0x0699)
        return true;
    return std::binary_search(std::begin(kRightJoining), std::end(kRightJoining), cp);
}

bool JXIsArabicLetter(uint32_t cp) {
    return ((cp >= 0x0620 && cp <= 0x064A) || (cp >= 0x066E && cp <= 0x06D3) ||
            (cp >= 0x06FA && cp <= 0x06FF) || (cp >= 0x0750 && cp <= 0x077F) ||
            (cp >= 0x08A0 && cp <= 0x08C9) || (cp >= 0xFB50 && cp <= 0xFDFF) ||
            (cp >= 0xFE70 && cp <= 0xFEFC)) &&
           cp != 0x0640 && cp != 0x06D4;
}

bool JXIsHangul(uint32_t cp) {
    return (cp >= 0xAC00 && cp <= 0xD7AF) || (cp >= 0x1100 && cp <= 0x11FF) ||
           (cp >= 0x3130 && cp <= 0x318F) || (cp >= 0xA960 && cp <= 0xA97F) ||
           (cp >= 0xD7B0 && cp <= 0xD7FF);
}

namespace {

// A Chinese character, as Korean text writes words of them among its Hangul.
bool isHanCharacter(uint32_t cp) {
    return (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0x3400 && cp <= 0x4DBF) ||
           (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0x20000 && cp <= 0x2FA1F);
}

} // namespace

int JXGapBetweenLetters(uint32_t before, uint32_t after, float gap, float em, bool amongHangul) {
    // A word space is about a quarter of an em; kerning inside a word a tenth at most. Korean
    // parts its words by spaces, those it writes in Chinese characters too (中國 文字).
    const float wordGap = em / 6;
    if ((JXIsHangul(before) && (JXIsHangul(after) || isHanCharacter(after))) ||
        (isHanCharacter(before) && JXIsHangul(after)) ||
        (amongHangul && isHanCharacter(before) && isHanCharacter(after)))
        return gap >= wordGap ? 1 : 0;
    if (JXIsRightJoiningLetter(before) && JXIsArabicLetter(after))
        return gap < wordGap ? -1 : 0;
    return 0;
}

int JXGapBetweenTexts(const char* before, const char* after, float gap, float em,
                      bool amongHangul) {
    // Only letters beyond ASCII speak for a gap: a text ending in ASCII is answered without
    // decoding either side, as most gaps of a page are.
    if (before == nullptr || *before == '\0')
        return 0;
    size_t n = strlen(before);
    if (static_cast<unsigned char>(before[n - 1]) < 0x80)
        return 0;
    return JXGapBetweenLetters(JXLastBaseCodePoint(before), JXFirstCodePoint(after), gap, em,
                               amongHangul);
}

bool JXHoldsHangul(const char* utf8) {
    // Hangul and its jamo lie behind the lead bytes E1, E3 and EA-ED.
    for (const unsigned char* p = (const unsigned char*)utf8; p != nullptr && *p; p++) {
        if ((*p == 0xE1 || *p == 0xE3 || (*p >= 0xEA && *p <= 0xED)) &&
            JXIsHangul(JXFirstCodePoint((const char*)p)))
            return true;
    }
    return false;
}

uint32_t JXFirstCodePoint(const char* utf8) {
    if (utf8 == nullptr || *utf8 == '\0')
        return 0;
    return jx_decode_utf8(&utf8);
}

uint32_t JXLastCodePoint(const char* utf8) {
    if (utf8 == nullptr || *utf8 == '\0')
        return 0;
    const char* p = utf8 + strlen(utf8) - 1;
    while (p > utf8 && (static_cast<unsigned char>(*p) & 0xC0) == 0x80)
        p--;
    return jx_decode_utf8(&p);
}

uint32_t JXLastBaseCodePoint(const char* utf8) {
    if (utf8 == nullptr || *utf8 == '\0')
        return 0;
    const char* end = utf8 + strlen(utf8);
    while (end > utf8) {
        const char* p = end - 1;
        while (p > utf8 && (static_cast<unsigned char>(*p) & 0xC0) == 0x80)
            p--;
        const char* at = p;
        uint32_t cp = jx_decode_utf8(&p);
        if (!JXIsRightToLeftMark(cp))
            return cp;
        end = at;
    }
    return 0;
}

bool JXIsLeftToRightLetter(uint32_t cp) {
    if (cp < 0x80)
        return (cp >= '0' && cp <= '9') || (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z');
    // Digits of every script, those of right-to-left blocks too, come out true below: none lies
    // in the ranges left out.
    if (cp >= 0x0300 && cp <= 0x036F) // combining marks
        return false;
    if (cp >= 0x2000 && cp <= 0x2BFF) // punctuation, symbols, arrows
        return false;
    if (cp >= 0x3000 && cp <= 0x303F) // CJK punctuation
        return false;
    return cp >= 0x00C0 && !JXIsRightToLeftLetter(cp) && cp != 0x00D7 && cp != 0x00F7;
}

int JXTextDirection(const char* utf8) {
    if (utf8 == nullptr)
        return 0;
    bool rtl = false, number = false;
    const char* p = utf8;
    while (*p != '\0') {
        // Every run of a page is asked when it is written, and most text is ASCII: a letter or
        // digit settles it, any other ASCII byte is neutral, without decoding.
        unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x80) {
            if ((c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'))
                return -1;
            p++;
            continue;
        }
        uint32_t cp = jx_decode_utf8(&p);
        if (inRightToLeftBlocks(cp) && JXIsDigit(cp))
            number = true;
        else if (JXIsLeftToRightLetter(cp))
            return -1;
        rtl = rtl || JXIsRightToLeftLetter(cp);
    }
    return rtl ? 1 : number ? -2 : 0;
}

bool JXTextIsMainlyRightToLeft(const char* utf8) {
    if (utf8 == nullptr)
        return false;
    // Letters that read from the right lie beyond ASCII: a text without such bytes has none
    // (mostly a whole line of Latin text), and is not decoded letter by letter.
    const char* p = utf8;
    while (*p != '\0' && (unsigned char)*p < 0x80)
        p++;
    if (*p == '\0')
        return false;
    long rtl = 0, ltr = 0;
    p = utf8;
    while (*p != '\0') {
        uint32_t cp = jx_decode_utf8(&p);
        // Digits of every script read from the left in text of either direction: they count
        // for neither side.
        if (JXIsRightToLeftLetter(cp))
            rtl++;
        else if (JXIsLeftToRightLetter(cp) && !JXIsDigit(cp))
            ltr++;
    }
    return rtl > ltr;
}

std::vector<int> JXResolvedDirections(const std::vector<int>& directions, bool rightToLeft) {
    const int line = rightToLeft ? 1 : -1;
    // A number of right-to-left text counts as right-to-left for the marks around it.
    auto side = [](int d) { return d == -2 ? 1 : d; };
    std::vector<int> resolved(directions);
    size_t i = 0;
    while (i < directions.size()) {
        if (directions[i] != 0) {
            i++;
            continue;
        }
        size_t end = i;
        while (end < directions.size() && directions[end] == 0)
            end++;
        const int before = i > 0 ? directions[i - 1] : line;
        const int after = end < directions.size() ? directions[end] : line;
        // Marks between two numbers stay in the number ("1,442"); between text of one
        // direction they take it; elsewhere, at the line's ends too, the line's.
        int d = line;
        if (before == -2 && after == -2)
            d = -2;
        else if (side(before) == side(after))
            d = side(before);
        for (size_t k = i; k < end; k++)
            resolved[k] = d;
        i = end;
    }
    return resolved;
}

bool JXTextIsNumber(const char* utf8) {
    if (utf8 == nullptr)
        return false;
    bool digit = false;
    for (const char* p = utf8; *p != '\0';) {
        uint32_t cp = jx_decode_utf8(&p);
        const bool mark = (cp > 0 && cp < 0x80 && std::strchr(",./:-+%", (int)cp) != nullptr) ||
                          cp == 0x066B || cp == 0x066C;
        if (JXIsDigit(cp))
            digit = true;
        else if (!mark)
            return false;
    }
    return digit;
}

void JXKeepPercentWithNumbers(const std::vector<std::string>& texts, std::vector<int>& resolved) {
    if (texts.size() != resolved.size())
        return;
    auto only = [](const std::string& text, auto test) {
        const char* p = text.c_str();
        if (*p == '\0')
            return false;
        while (*p != '\0')
            if (!test(jx_decode_utf8(&p)))
                return false;
        return true;
    };
    auto percent = [](uint32_t cp) { return cp == '%' || cp == 0x066A || cp == 0x2030; };
    auto digit = [](uint32_t cp) { return JXIsDigit(cp); };
    for (size_t k = 0; k < texts.size(); k++) {
        if (!only(texts[k], percent))
            continue;
        if (k > 0 && only(texts[k - 1], digit))
            resolved[k] = resolved[k - 1];
        else if (k + 1 < texts.size() && only(texts[k + 1], digit))
            resolved[k] = resolved[k + 1];
    }
}

std::vector<int> JXResolvedDirections(const std::vector<int>& directions, bool rightToLeft,
                                      const std::vector<std::string>& texts) {
    std::vector<int> resolved = JXResolvedDirections(directions, rightToLeft);
    if (!rightToLeft || texts.size() != directions.size())
        return resolved;
    const size_t n = directions.size();
    // Each stretch of glyphs without a right-to-left letter in it, alone.
    for (size_t from = 0; from < n;) {
        if (directions[from] > 0) {
            from++;
            continue;
        }
        size_t to = from;
        bool latin = false;
        for (; to < n && directions[to] <= 0; to++)
            latin = latin || (directions[to] < 0 && !JXTextIsNumber(texts[to].c_str()));
        for (size_t k = from; k < to && !latin;) {
            if (directions[k] != 0) {
                k++;
                continue;
            }
            size_t end = k;
            bool blank = false;
            for (; end < to && directions[end] == 0; end++)
                blank = blank || texts[end].find(' ') != std::string::npos;
            if (blank && k > from && end < to)
                for (size_t g = k; g < end; g++)
                    resolved[g] = 1;
            k = end;
        }
        from = to;
    }
    JXKeepPercentWithNumbers(texts, resolved);
    return resolved;
}

uint32_t JXMirroredCodePoint(uint32_t cp) {
    static const uint32_t kPairs[][2] = {
        {'(', ')'},       {'<', '>'},       {'[', ']'},       {'{', '}'},
        {0x00AB, 0x00BB}, {0x2039, 0x203A}, {0x2045, 0x2046}, {0x207D, 0x207E},
        {0x208D, 0x208E}, {0x3008, 0x3009}, {0x300A, 0x300B}, {0xFD3E, 0xFD3F},
    };
    for (const auto& p : kPairs) {
        if (cp == p[0])
            return p[1];
        if (cp == p[1])
            return p[0];
    }
    return cp;
}

std::string JXMirroredText(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    const char* p = utf8.c_str();
    while (*p != '\0') {
        const char* from = p;
        uint32_t cp = jx_decode_utf8(&p);
        uint32_t m = JXMirroredCodePoint(cp);
        if (m == cp)
            out.append(from, (size_t)(p - from));
        else
            jx_utf8_append(out, m);
    }
    return out;
}

std::vector<size_t> JXReadingOrder(const std::vector<std::string>& glyphs, bool rightToLeft,
                                   std::vector<bool>* mirrored) {
    std::vector<int> direction;
    direction.reserve(glyphs.size());
    for (const std::string& g : glyphs)
        direction.push_back(JXTextDirection(g.c_str()));
    direction = JXResolvedDirections(direction, rightToLeft, glyphs);
    std::vector<std::vector<size_t>> stretches;
    size_t i = 0;
    while (i < glyphs.size()) {
        const int d = direction[i];
        size_t end = i + 1;
        while (end < glyphs.size() && direction[end] == d)
            end++;
        std::vector<size_t> stretch;
        for (size_t k = i; k < end; k++)
            stretch.push_back(k);
        if (d > 0)
            std::reverse(stretch.begin(), stretch.end());
        stretches.push_back(std::move(stretch));
        i = end;
    }
    if (rightToLeft)
        std::reverse(stretches.begin(), stretches.end());
    std::vector<size_t> order;
    for (const auto& s : stretches)
        order.insert(order.end(), s.begin(), s.end());
    if (mirrored != nullptr) {
        mirrored->assign(glyphs.size(), false);
        for (size_t k = 0; k < glyphs.size(); k++)
            (*mirrored)[k] = direction[k] > 0;
    }
    return order;
}

std::string JXTextInReadingOrder(const std::string& text, const std::vector<long>& glyphEnds) {
    std::vector<std::string> glyphs;
    auto add = [&glyphs](const std::string& piece) {
        size_t spaces = piece.find_first_not_of(' ');
        if (spaces == std::string::npos)
            spaces = piece.size();
        if (spaces > 0)
            glyphs.push_back(piece.substr(0, spaces));
        if (spaces < piece.size())
            glyphs.push_back(piece.substr(spaces));
    };
    long from = 0;
    const long size = static_cast<long>(text.size());
    for (long end : glyphEnds) {
        // A continuation byte never starts a glyph's text.
        if (end <= from || end > size ||
            (end < size && (static_cast<unsigned char>(text[(size_t)end]) & 0xC0) == 0x80))
            continue;
        add(text.substr((size_t)from, (size_t)(end - from)));
        from = end;
    }
    if (from < size)
        add(text.substr((size_t)from));
    std::string out;
    out.reserve(text.size());
    std::vector<bool> mirrored;
    for (size_t k : JXReadingOrder(glyphs, JXTextIsMainlyRightToLeft(text.c_str()), &mirrored))
        out += mirrored[k] ? JXMirroredText(glyphs[k]) : glyphs[k];
    return out;
}
