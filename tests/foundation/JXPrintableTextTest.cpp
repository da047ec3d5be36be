// Names printed in messages keep to their line: control characters and bytes that are no UTF-8
// come out as escapes, everything else as it is.
#include "foundation/JXPrintableText.h"

#include <gtest/gtest.h>
#include <string>

TEST(JXPrintableText, ControlCharactersAndStrayBytesAreEscaped) {
    const struct {
        std::string text, shown;
    } cases[] = {
        {"report.pdf", "report.pdf"},
        {"", ""},
        // Letters of every script, a no-break space and an emoji stay.
        {"caf\xC3\xA9 \xE4\xB8\xAD\xC2\xA0\xF0\x9F\x98\x80.png",
         "caf\xC3\xA9 \xE4\xB8\xAD\xC2\xA0\xF0\x9F\x98\x80.png"},
        {"a\\nb", "a\\nb"}, // a backslash is no control character
        {"x\nError, cannot convert everything.png", "x\\nError, cannot convert everything.png"},
        {"tab\there\rcr", "tab\\there\\rcr"},
        {"\x1B[2Jclear", "\\x1B[2Jclear"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"del\x7F", "del\\x7F"},
        {"next line \xC2\x85 csi \xC2\x9B", "next line \\xC2\\x85 csi \\xC2\\x9B"},
        // Bytes of a legacy code page, a lone continuation byte, a character cut short.
        {"caf\xE9.png", "caf\\xE9.png"},
        {"\x9B"
         "1m",
         "\\x9B1m"},
        {"cut \xE4\xB8", "cut \\xE4\\xB8"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JXPrintableText(c.text), c.shown) << c.shown;
        // Printing a printed name again changes nothing.
        EXPECT_EQ(JXPrintableText(c.shown), c.shown) << c.shown;
    }
}
