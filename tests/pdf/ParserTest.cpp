#include "pdf/Parser.h"

#include "filters/FlateStream.h"
#include "pdf/Array.h"
#include "pdf/Dict.h"
#include "pdf/Stream.h"
#include "pdf/gmem.h"
#include "support/ErrorCapture.h"
#include "support/TestStreams.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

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

// Keys up to the short length sit in the entries, longer ones on the heap; both kinds, past
// the entries' first growth, keep file order, the first of a repeated key and their text.
TEST(Parser, DictionaryKeysOfEveryLength) {
    std::string input = "<<";
    std::vector<std::string> keys;
    for (int len = 1; len <= 20; ++len) {
        keys.push_back(std::string((size_t)len, (char)('a' + len)));
        input += " /" + keys.back() + " " + std::to_string(len);
    }
    keys.push_back("");
    input += " / 21 /cc 22 /#41#42 23 >>";
    keys.push_back("cc");
    keys.push_back("AB");
    ParserOver p(input);
    Object o, v;
    p->getObj(&o);
    ASSERT_TRUE(o.isDict());
    ASSERT_EQ(o.dictGetLength(), 23);
    for (int i = 0; i < 23; ++i) {
        EXPECT_EQ(o.dictGetKey(i), keys[(size_t)i]) << i;
    }
    for (int len = 1; len <= 20; ++len) {
        EXPECT_EQ(o.dictLookup(keys[(size_t)len - 1].c_str(), &v)->getInt(), len) << len;
    }
    EXPECT_EQ(o.dictLookup("", &v)->getInt(), 21);
    EXPECT_EQ(o.dictLookup("cc", &v)->getInt(), 2);
    EXPECT_EQ(o.dictLookup("AB", &v)->getInt(), 23);
    EXPECT_TRUE(o.dictLookup("ccc", &v)->isNull());
    Object copy;
    o.copy(&copy);
    o.free();
    EXPECT_EQ(copy.dictLookup(keys[7].c_str(), &v)->getInt(), 8);
    copy.free();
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

namespace {

// A filter that serves its input's bytes and then fails the way a decoder does when it cannot
// allocate: throwAt is the byte count before the throw (0 throws from reset).
class FailingFilter : public FilterStream {
public:
    FailingFilter(Stream* in, int throwAtA) : FilterStream(in), throwAt(throwAtA) {}
    ~FailingFilter() override { delete input; }
    StreamFilterKind getKind() override { return strWeird; }
    void reset() override {
        served = 0;
        input->reset();
        check();
    }
    int getChar() override {
        check();
        ++served;
        return input->getChar();
    }
    int lookChar() override {
        check();
        return input->lookChar();
    }
    bool isBinary(bool = true) override { return false; }

private:
    void check() {
        if (served >= throwAt) {
            throw GMemException();
        }
    }
    int throwAt;
    int served = 0;
};

} // namespace

// A throw while the lexer reads on (into the next of several contents streams, or inside a
// token) must leave every object owned once: the sanitizers catch a double free or a leak.
TEST(ParserThrow, EveryTokenStateReleasesCleanly) {
    struct Case {
        const char* first;  // the first stream, read whole
        const char* second; // the failing stream's bytes
        int throwAt;
    } cases[] = {
        {"1 0 0 1 5 5 cm", "BT", 0},         // a command waits in the look-ahead
        {"/Name (text) [1 2", "3] Tj", 0},   // inside an array
        {"<< /Key (value) /K2", " 5 >>", 0}, // a dictionary key waits for its value
        {"(an unfinished", " string)", 3},   // inside a literal string
        {"<41 42", "43>", 1},                // inside a hex string
        {"/Na", "me", 1},                    // inside a name
        {"q", "Q", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        TestMemStream a(c.first), b(c.second);
        Object arr, s;
        arr.initArray(nullptr);
        arr.arrayAdd(s.initStream(a.take()));
        arr.arrayAdd(s.initStream(new FailingFilter(b.take(), c.throwAt)));
        bool threw = false;
        Parser* parser = nullptr;
        try {
            parser = new Parser(nullptr, new Lexer(nullptr, &arr), 0);
            Object o;
            for (int i = 0; i < 20 && !o.isEOF(); ++i) {
                o.free();
                parser->getObj(&o);
            }
            o.free();
        } catch (GMemException&) {
            threw = true;
        }
        delete parser;
        arr.free();
        EXPECT_TRUE(threw);
    }
}

namespace {

// The interpreter's way through a content stream: tokens up to "ID", then imageLen bytes of
// data through an embedded stream over the parser's stream (by byte, peeking, or in blocks),
// then on to "EI" and the tokens after it. Returns what was read, in order.
std::string readWithInlineImage(Lexer* lexer, int imageLen, int how) {
    std::string out;
    Parser parser(nullptr, lexer, 0);
    Object o;
    while (!parser.getObj(&o)->isEOF()) {
        if (o.isCmd()) {
            out += std::string("c:") + o.getCmd() + " ";
        } else if (o.isNum()) {
            out += "n ";
        }
        bool imageData = o.isCmd("ID");
        o.free();
        if (!imageData) {
            continue;
        }
        Object dict;
        dict.initNull();
        EmbedStream image(parser.getStream(), &dict, 0, 0);
        std::string data;
        if (how == 2) {
            std::vector<char> block(imageLen + 1);
            data.assign(block.data(), (size_t)image.getBlock(block.data(), imageLen));
        } else {
            for (int i = 0; i < imageLen; ++i) {
                if (how == 1 && image.lookChar() == -1) {
                    break;
                }
                int c = image.getChar();
                if (c == -1) {
                    break;
                }
                data += (char)c;
            }
        }
        out += "data:" + data + " ";
        int c1 = image.getChar(), c2 = image.getChar();
        while (!(c1 == 'E' && c2 == 'I') && c2 != -1) {
            c1 = c2;
            c2 = image.getChar();
        }
    }
    o.free();
    return out;
}

// A zlib stream of stored blocks: decoded by the flate filter without compression.
std::string storedZlib(const std::string& data) {
    std::string z = "\x78\x01";
    unsigned a = 1, b = 0;
    for (size_t pos = 0; pos < data.size() || pos == 0; pos += 65535) {
        size_t n = std::min<size_t>(65535, data.size() - pos);
        z += (char)(pos + n >= data.size() ? 1 : 0);
        z += (char)(n & 0xff);
        z += (char)(n >> 8);
        z += (char)(~n & 0xff);
        z += (char)((~n >> 8) & 0xff);
        z += data.substr(pos, n);
    }
    for (unsigned char c : data) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    unsigned adler = b << 16 | a;
    for (int shift = 24; shift >= 0; shift -= 8) {
        z += (char)((adler >> shift) & 0xff);
    }
    return z;
}

} // namespace

// Reading ahead in blocks must hand an inline image every byte it would have read without,
// wherever the data falls against the block edges, and leave the parser after it.
TEST(Parser, InlineImageDataAfterReadAhead) {
    std::string binary;
    for (int i = 0; i < 5000; ++i) {
        binary += (char)((i * 37) & 0xff);
    }
    std::string padding = "%" + std::string(4087, 'x') + "\n"; // data straddles 4096
    struct Case {
        std::string first, second; // one content stream, or two read as one
        int imageLen;
        std::string data; // the image bytes that must be read
        bool flate;
    } cases[] = {
        {"q BI /W 4 ID \x01\r\n\xff EI Q 1 2 m", "", 4, "\x01\r\n\xff", false},
        {padding + "BI /W 4 ID " + binary.substr(0, 20) + " EI 0 0 m S", "", 20,
         binary.substr(0, 20), false},
        {"BI ID " + binary + "\nEI BT ET", "", 5000, binary, false},
        {padding + "BI ID " + binary + " EI Q", "", 5000, binary, true},
        // The data ends with its stream; the next stream's tokens are not image data.
        {"BI /W 9 ID abc", "Q 3 w", 9, "abc", false},
    };
    for (const Case& c : cases) {
        for (int how = 0; how < 3; ++how) {
            std::string got[2];
            for (int readAhead = 0; readAhead < 2; ++readAhead) {
                TestMemStream m1(c.flate ? storedZlib(c.first) : c.first), m2(c.second);
                Object arr, s;
                arr.initArray(nullptr);
                Stream* first = m1.take();
                if (c.flate) {
                    first = new FlateStream(first, 1, 1, 1, 8);
                }
                arr.arrayAdd(s.initStream(first));
                if (!c.second.empty()) {
                    arr.arrayAdd(s.initStream(m2.take()));
                }
                auto* lexer = new Lexer(nullptr, &arr);
                if (readAhead) {
                    lexer->setReadAhead();
                }
                got[readAhead] = readWithInlineImage(lexer, c.imageLen, how);
                arr.free();
            }
            EXPECT_NE(got[1].find("c:ID data:" + c.data + " "), std::string::npos)
                << c.first.substr(0, 20) << " how=" << how;
            EXPECT_EQ(got[1], got[0]) << c.first.substr(0, 20) << " how=" << how;
        }
    }
}
