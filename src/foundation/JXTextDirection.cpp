#include "foundation/JXTextDirection.h"

#include "foundation/jx_utf8.h"

#include <algorithm>

bool JXIsRightToLeftLetter(uint32_t cp) {
    return (cp >= 0x0590 && cp <= 0x08FF) || (cp >= 0xFB1D && cp <= 0xFDFF) ||
           (cp >= 0xFE70 && cp <= 0xFEFF) || (cp >= 0x10800 && cp <= 0x10FFF) ||
           (cp >= 0x1E800 && cp <= 0x1EFFF);
}

bool JXIsLeftToRightLetter(uint32_t cp) {
    if (cp < 0x80)
        return (cp >= '0' && cp <= '9') || (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z');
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
    bool rtl = false;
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
        if (JXIsLeftToRightLetter(cp))
            return -1;
        rtl = rtl || JXIsRightToLeftLetter(cp);
    }
    return rtl ? 1 : 0;
}

bool JXTextIsMainlyRightToLeft(const char* utf8) {
    if (utf8 == nullptr)
        return false;
    long rtl = 0, ltr = 0;
    const char* p = utf8;
    while (*p != '\0') {
        uint32_t cp = jx_decode_utf8(&p);
        if (JXIsRightToLeftLetter(cp))
            rtl++;
        else if (JXIsLeftToRightLetter(cp))
            ltr++;
    }
    return rtl > ltr;
}

std::vector<size_t> JXReadingOrder(const std::vector<std::string>& glyphs, bool rightToLeft) {
    std::vector<int> direction;
    direction.reserve(glyphs.size());
    for (const std::string& g : glyphs)
        direction.push_back(JXTextDirection(g.c_str()));
    std::vector<std::vector<size_t>> stretches;
    size_t i = 0;
    while (i < glyphs.size()) {
        const int d = direction[i];
        size_t end = i + 1;
        if (d == 0) {
            while (end < glyphs.size() && direction[end] == 0)
                end++;
        } else {
            size_t last = i;
            for (; end < glyphs.size() && direction[end] != -d; end++)
                if (direction[end] == d)
                    last = end;
            end = last + 1;
        }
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
    for (size_t k : JXReadingOrder(glyphs, JXTextIsMainlyRightToLeft(text.c_str())))
        out += glyphs[k];
    return out;
}
