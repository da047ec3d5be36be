#include "pdf/Parser.h"

#include "pdf/Stream.h"
#include "pdf/Array.h"
#include "pdf/Dict.h"
#include "support/ErrorCapture.h"
#include "support/TestStreams.h"

#include <gtest/gtest.h>
#include <string>

// A parser over in-memory bytes; the bytes live as long as the fixture.
class ParserOver {
public:
    explicit ParserOver(const std::string& input, bool streams = true) : mem(input) {
        parser = new Parser(nullptr, new Lexer(nullptr, mem.take()), streams);
    }
    ~ParserOver() { delete parser; }
    Parser* operator->() { return parser; }

private:
    TestMemStream mem;
    Parser* parser;
};

TEST(Parser, ArraysAndReferences) {
    ParserOver p("[1 2 R 3] [1 2 3] 4 0 R 5");
    Object o, e;
    p->getObj(&o);
    ASSERT_TRUE(o.isArray());
    ASSERT_EQ(o.arrayGetLength(), 2);
    o.arrayGetNF(0, &e);
    EXPECT_TRUE(e.isRef());
    EXPECT_EQ(e.getRefNum(), 1);
    EXPECT_EQ(e.getRefGen(), 2);
    e.free();
    EXPECT_EQ(o.arrayGetNF(1, &e)->getInt(), 3);
    o.free();
    EXPECT_EQ(p->getObj(&o)->arrayGetLength(), 3);
    o.free();
    EXPECT_TRUE(p->getObj(&o)->isRef());
    EXPECT_EQ(p->getObj(&o)->getInt(), 5);
    EXPECT_TRUE(p->getObj(&o)->isEOF());
}

TEST(Parser, DamagedDictionaries) {
    {
        ErrorCapture errors;
        ParserOver p("<< /A 1 /B >>");
        Object o, v;
        p->getObj(&o);
        ASSERT_TRUE(o.isDict());
        EXPECT_EQ(o.dictLookup("A", &v)->getInt(), 1);
        // A key takes the next token as its value, whatever it is.
        EXPECT_TRUE(o.dictLookup("B", &v)->isCmd(">>"));
        v.free();
        o.free();
        EXPECT_EQ(errors.count("End of file inside dictionary"), 1);
    }
    {
        ErrorCapture errors;
        ParserOver p("<< 5 /A 1 >>");
        Object o, v;
        p->getObj(&o);
        EXPECT_EQ(o.dictGetLength(), 1);
        EXPECT_EQ(o.dictLookup("A", &v)->getInt(), 1);
        o.free();
        EXPECT_EQ(errors.count("Dictionary key must be a name object"), 1);
    }
    {
        // A key followed by the end of the data is dropped.
        ErrorCapture errors;
        ParserOver p("<< /A 1 /B");
        Object o;
        p->getObj(&o);
        EXPECT_EQ(o.dictGetLength(), 1);
        o.free();
    }
    {
        ErrorCapture errors;
        ParserOver p("[1 [2");
        Object o;
        p->getObj(&o);
        EXPECT_EQ(o.arrayGetLength(), 2);
        o.free();
        EXPECT_EQ(errors.count("End of file inside array"), 2);
    }
}

TEST(Parser, NestingIsBounded) {
    ErrorCapture errors;
    ParserOver p(std::string(501, '['));
    Object o, inner;
    p->getObj(&o);
    int depth = 0;
    Object cur;
    o.copy(&cur);
    while (cur.isArray() && cur.arrayGetLength() == 1) {
        cur.arrayGetNF(0, &inner);
        cur.free();
        cur = inner;
        ++depth;
    }
    EXPECT_EQ(depth, 500);
    EXPECT_TRUE(cur.isCmd("["));
    cur.free();
    o.free();

    // Far deeper hostile input must neither overflow the stack nor hang.
    ParserOver deep(std::string(30000, '[') + std::string(30000, '<'));
    deep->getObj(&o);
    EXPECT_TRUE(o.isArray());
    o.free();
}

TEST(Parser, StreamsWithLength) {
    ErrorCapture errors;
    std::string input = "<< /Length 5 /Type /X >>\nstream\nhello\nendstream\n7 "
                        "<< /Length 10 >>\r\nstream\r\n0123456789abcdefghij\nendstream\n";
    ParserOver p(input);
    Object o;
    p->getObj(&o);
    ASSERT_TRUE(o.isStream());
    EXPECT_TRUE(o.isStream("X"));
    EXPECT_EQ(readStream(o.getStream()), "hello");
    o.free();
    EXPECT_EQ(p->getObj(&o)->getInt(), 7);

    // Data longer than Length: the window grows 5000 bytes, cut at the end of the data.
    p->getObj(&o);
    ASSERT_TRUE(o.isStream());
    EXPECT_EQ(errors.count("Missing 'endstream'"), 1);
    size_t start = input.find("0123");
    EXPECT_EQ(readStream(o.getStream()), input.substr(start));
    o.free();
}

// The decoders sit above the parser and install the chain builder when linked, as here.
// Without one, a stream naming a filter must not hand out its undecoded bytes.
TEST(Parser, FilterChainsComeFromTheInstalledBuilder) {
    std::string input = "<< /Length 7 /Filter /ASCIIHexDecode >>\nstream\n6869 7>\nendstream\n"
                        "<< /Length 2 >>\nstream\nhi\nendstream\n";
    auto readBoth = [&input](std::string* filtered, std::string* plain) {
        ParserOver p(input);
        Object o;
        ASSERT_TRUE(p->getObj(&o)->isStream());
        *filtered = readStream(o.getStream());
        o.free();
        ASSERT_TRUE(p->getObj(&o)->isStream());
        *plain = readStream(o.getStream());
        o.free();
    };
    std::string filtered, plain;
    readBoth(&filtered, &plain);
    EXPECT_EQ(filtered, "hip");
    EXPECT_EQ(plain, "hi");

    setStreamFilterChainBuilder(nullptr);
    ErrorCapture errors;
    readBoth(&filtered, &plain);
    setStreamFilterChainBuilder([](Stream* str, Object* dict) { return str->addFilters(dict); });
    EXPECT_EQ(filtered, "");
    EXPECT_EQ(plain, "hi");
    EXPECT_EQ(errors.count("No stream decoders in this program"), 1);
}

TEST(Parser, BadStreamLengths) {
    struct Case {
        const char* input;
        bool isStream;
        int badLengthReports;
    } cases[] = {
        {"<< /Length /X >>\nstream\nabc\nendstream\n", false, 1},
        {"<< >>\nstream\nabc\nendstream\n", false, 1},
        {"<< /Length -1 >>\nstream\nabc\nendstream\n", true, 0},
        {"<< /Length 2147483647 >>\nstream\nabc", true, 0},
        // The data ends right after the keyword: no stream can be cut.
        {"<< /Length 3 >>\nstream", false, 0},
    };
    for (const Case& c : cases) {
        ErrorCapture errors;
        ParserOver p(c.input);
        Object o;
        p->getObj(&o);
        EXPECT_EQ(o.isStream(), c.isStream) << c.input;
        if (o.isStream()) {
            readStream(o.getStream()); // must stay inside the buffer
        } else {
            EXPECT_TRUE(o.isError());
        }
        EXPECT_EQ(errors.count("Bad 'Length' attribute in stream"), c.badLengthReports);
        o.free();
        // Whatever is left parses to the end without trouble.
        for (int i = 0; i < 20 && !p->getObj(&o)->isEOF(); ++i) {
            o.free();
        }
    }
}

TEST(Parser, ContentStreamsAndInlineImages) {
    // Without streams allowed, "stream" is just a command after the dictionary.
    const char content[] = "BI /W 1 ID \x00\xff EI Q << /A 1 >> stream";
    ParserOver p(std::string(content, sizeof(content) - 1), false);
    Object o;
    EXPECT_TRUE(p->getObj(&o)->isCmd("BI"));
    o.free();
    EXPECT_TRUE(p->getObj(&o)->isName("W"));
    o.free();
    EXPECT_EQ(p->getObj(&o)->getInt(), 1);
    EXPECT_TRUE(p->getObj(&o)->isCmd("ID"));
    o.free();
    // The raw image bytes start right after the separator that follows "ID".
    Stream* s = p->getStream();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getChar(), 0x00);
    EXPECT_EQ(s->getChar(), 0xff);
    for (char expected : std::string(" EI")) {
        EXPECT_EQ(s->getChar(), expected);
    }
    EXPECT_TRUE(p->getObj(&o)->isCmd("Q"));
    o.free();
    EXPECT_TRUE(p->getObj(&o)->isDict());
    o.free();
    EXPECT_TRUE(p->getObj(&o)->isCmd("stream"));
    o.free();
}

TEST(Parser, TokensOnlyAndGarbage) {
    ParserOver p("1 0 obj << /A [ 1 ] >> endobj");
    Object o;
    EXPECT_EQ(p->getObj(&o, 1)->getInt(), 1);
    EXPECT_EQ(p->getObj(&o, 1)->getInt(), 0);
    EXPECT_TRUE(p->getObj(&o, 1)->isCmd("obj"));
    o.free();
    EXPECT_TRUE(p->getObj(&o, 1)->isCmd("<<"));
    o.free();

    const char* garbage[] = {
        ">> ] ) } endstream stream",
        "<< /A << /B [ ( >> ",
        "<<<<<<>>>>>>]]]]",
        "[ /a#",
        "<< /Length 1 0 R >>\nstream\nx\nendstream",
        "1 2 R R R 3 4",
    };
    for (const char* g : garbage) {
        ErrorCapture errors;
        ParserOver q(g);
        int n = 0;
        while (!q->getObj(&o)->isEOF() && n < 100) {
            o.free();
            ++n;
        }
        EXPECT_LT(n, 100) << g;
    }
}

// Every real file reads as a sequence of objects up to its end: numbered objects with their
// streams (whose Length is direct), tables and trailers, without a hang or a crash.
TEST(Parser, CorpusFilesParseToTheEnd) {
    const char* files[] = {"dmca.pdf",       "google-doc-document.pdf",
                           "matplotlib.pdf", "pdflatex-forms.pdf",
                           "scan-bad.pdf",   "vertical.pdf",
                           "aes-128.pdf",    "zen_of_python_corrupted.pdf"};
    int checked = 0;
    for (const char* name : files) {
        std::string path = std::string(JX_CORPUS_DIR) + "/" + name;
        FILE* f = fopen(path.c_str(), "rb");
        if (!f) {
            continue;
        }
        ++checked;
        ErrorCapture errors;
        Object d;
        d.initNull();
        Parser parser(nullptr, new Lexer(nullptr, new FileStream(f, 0, 0, 0, &d)), 1);
        int objs = 0, streams = 0, tokens = 0;
        Object o;
        while (!parser.getObj(&o)->isEOF() && tokens < 2000000) {
            objs += o.isCmd("obj");
            if (o.isStream()) {
                ++streams;
                // A direct Length lands the parser on "endstream".
                o.getStream()->reset();
                while (o.getStream()->getChar() != -1) {
                }
                o.getStream()->close();
            }
            o.free();
            ++tokens;
        }
        EXPECT_LT(tokens, 2000000) << name;
        EXPECT_GT(objs, 0) << name;
        fclose(f);
    }
    if (checked == 0) {
        GTEST_SKIP() << "corpus not available";
    }
}
