// The text of a font's name from its bytes: UTF-16 after a byte-order mark or where its NUL
// bytes say so, UTF-8, or an East Asian code page where the bytes or the font's collection say
// so; nothing for other bytes.
#include "fonts/FontNameText.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(FontNameText, TheBytesGiveTheirTextOrNone) {
    struct Case {
        std::string bytes;
        const char* collection;
        const char* text;
    } cases[] = {
        {"Helvetica-Bold", nullptr, "Helvetica-Bold"},
        {"\xe5\xae\x8b\xe4\xbd\x93", nullptr, "宋体"},                 // UTF-8
        {std::string("\xfe\xff\x5b\x8b\x4f\x53", 6), nullptr, "宋体"}, // UTF-16BE
        {std::string("\xff\xfe\x8b\x5b\x53\x4f", 6), nullptr, "宋体"}, // UTF-16LE
        // UTF-16 without a byte-order mark, told by the NUL bytes of its Latin letters.
        {std::string("\0M\0S\0 \x66\x0e", 8), nullptr, "MS 明"},
        {std::string("M\0S\0 \0\x0e\x66", 8), nullptr, "MS 明"},
        {std::string("\0M\0S\0", 5), nullptr, ""},                      // odd: no UTF-16
        {std::string("\0MS\0", 4), nullptr, ""},                        // NULs both ways
        {std::string("Arial\0\0", 7), nullptr, "Arial"},                // a terminator written in
        {"\xba\xda\xcc\xe5", nullptr, "黑体"},                          // GBK
        {"\xb7\x73\xb2\xd3\xa9\xfa\xc5\xe9", nullptr, "新細明體"},      // Big5
        {"\x82\x6c\x82\x72\x20\x96\xbe\x92\xa9", nullptr, "ＭＳ 明朝"}, // Shift-JIS
        {"\xb9\xd9\xc5\xc1", nullptr, "바탕"},                          // UHC
        // A family the code page's words do not name: its CID font's collection tells.
        {"\xba\xba\xd2\xc7\xd6\xd0\xd4\xb2", "Adobe-GB1", "汉仪中圆"},
        {"\xba\xba\xd2\xc7\xd6\xd0\xd4\xb2", nullptr, ""},
        {"\xba\xba\xd2\xc7\xd6\xd0\xd4\xb2", "Adobe-Identity", ""},
        // Bytes of no charset told, or none at all.
        {"Caf\xe9", nullptr, ""},
        {std::string("\xfe\xff\xd8\x00", 4), nullptr, ""}, // a lone surrogate
        {std::string("Fo\x01o", 4), nullptr, ""},          // a control character
        {"", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(JXFontNameText(c.bytes.data(), (int)c.bytes.size(), c.collection), c.text);
    }
    EXPECT_EQ(JXFontNameText(nullptr, 4, nullptr), "");
}

} // namespace
