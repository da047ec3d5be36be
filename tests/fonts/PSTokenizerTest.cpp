/*
 * Checks how PSTokenizer splits PostScript-like text. A callback feeds it a string one byte at a
 * time, a helper drains it into a vector until it reports the end, and the tests compare that
 * vector with the expected tokens. The cases cover delimiters, comments, white space, strings and
 * a token longer than the buffer.
 */
#include "fonts/PSTokenizer.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct Source {
    std::string text;
    size_t pos = 0;
    static int get(void* data) {
        Source* s = static_cast<Source*>(data);
        // The unsigned cast keeps a 0xFF byte at 255, so it cannot be mistaken for the -1 that
        // marks the end.
        return s->pos < s->text.size() ? static_cast<unsigned char>(s->text[s->pos++]) : -1;
    }
};

std::vector<std::string> tokens(const std::string& text, int size = 256) {
    Source src{text};
    PSTokenizer t(&Source::get, &src);
    std::vector<std::string> out;
    std::vector<char> buf(static_cast<size_t>(size));
    int n;
    while (t.getToken(buf.data(), size, &n)) {
        // Equal lengths show that the token is NUL-terminated at n and holds no earlier NUL.
        EXPECT_EQ(static_cast<size_t>(n), std::string(buf.data()).size());
        out.push_back(std::string(buf.data(), static_cast<size_t>(n)));
    }
    EXPECT_EQ(buf[0], '\0') << "an exhausted source leaves an empty buffer";
    return out;
}

using V = std::vector<std::string>;

TEST(PSTokenizerTest, Tokens) {
    struct {
        const char* what;
        std::string in;
        V out;
    } cases[] = {
        {"names, numbers and delimiters", "/CMapName /Foo def 12[3]{x}",
         V{"/CMapName", "/Foo", "def", "12", "[", "3", "]", "{x", "}"}},
        {"comments run to the end of line", "a % c d\rb %x\nc", V{"a", "b", "c"}},
        {"hex strings drop white space", "<81 40> <<abc>", V{"<8140>", "<<abc>"}},
        {"escaped parenthesis stays inside", "(a\\)b) x", V{"(a\\)b)", "x"}},
        {"parentheses do not nest", "(a(b)c)", V{"(a(b)", "c", ")"}},
        {"double backslash still escapes", "(a\\\\)b)", V{"(a\\\\)b)"}},
        {"NUL is white space", std::string("a\0b", 3), V{"a", "b"}},
        {"high bytes are regular", "\xe9\xff/x", V{"\xe9\xff", "/x"}},
        {"source ends inside a token", "(abc", V{"(abc"}},
        {"only white space", " \t\n ", V{}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tokens(c.in), c.out) << c.what;
    }
}

TEST(PSTokenizerTest, LongTokenIsCutAndTheNextStartsAfterIt) {
    std::string longTok(300, 'x');
    V out = tokens(longTok + " next");
    ASSERT_EQ(out.size(), 2u);
    // 255 characters and the terminating NUL fill the 256-byte buffer; the other 45 are dropped,
    // not returned as a second token.
    EXPECT_EQ(out[0], std::string(255, 'x'));
    EXPECT_EQ(out[1], "next");
}

} // namespace
