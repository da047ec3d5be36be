// The stream interface defaults, the small filters and the filter chain.
#include "pdf/Stream.h"

#include "pdf/Array.h"
#include "pdf/Dict.h"
#include "pdf/Lexer.h"
#include "pdf/Parser.h"
#include "support/ErrorCapture.h"
#include "support/TestStreams.h"

#include <gtest/gtest.h>
#include <string>

// Exercises the stream interface on in-memory data: line and block reading, the filter chain built
// from a stream dictionary, and the end-of-file and look-ahead filters. The chain tests write a
// stream object as PDF text, parse it and drain the resulting stream, which means a reset, reading
// up to -1 and a close. They then compare the data with the reports captured during parsing and
// reading. The capture object is therefore created before the parse, and the memory behind a
// parsed stream is released after the object.
static std::string drain(Stream* s) {
    std::string out;
    s->reset();
    int c;
    while ((c = s->getChar()) != -1) {
        out += (char)c;
    }
    s->close();
    return out;
}

TEST(Stream, GetLineAndBlocks) {
    struct Case {
        std::string input;
        std::vector<std::string> lines;
    } cases[] = {
        {"ab\r\ncd", {"ab", "cd"}},
        {"ab\rcd", {"ab", "cd"}},
        {"ab\n\ncd\n", {"ab", "", "cd"}},
        {"", {}},
    };
    // CR, LF and CR LF each end one line. A line end at the very end of the data adds no empty
    // line, and empty input has no lines at all.
    for (const Case& c : cases) {
        TestMemStream mem(c.input);
        Stream* s = mem.take();
        s->reset();
        std::vector<std::string> got;
        char buf[16];
        while (s->getLine(buf, sizeof(buf))) {
            got.push_back(buf);
        }
        EXPECT_EQ(got, c.lines) << c.input;
        // Asking again after the end still gives null.
        EXPECT_EQ(s->getLine(buf, sizeof(buf)), nullptr);
        delete s;
    }
    TestMemStream mem("abcdef");
    Stream* s = mem.take();
    s->reset();
    char buf[4];
    EXPECT_EQ(s->getLine(buf, 0), nullptr);  // no room even for the NUL
    // A size of 4 leaves room for three characters and the closing NUL.
    EXPECT_STREQ(s->getLine(buf, 4), "abc"); // long lines come in pieces
    delete s;
}

// A parsed stream object whose dictionary holds the given entries and data.
static Object parseStream(const std::string& entries, const std::string& data,
                          TestMemStream** holder) {
    // The length is taken from the data, so it stays right for any content. It is written after
    // the caller's entries, which should not bring a Length of their own.
    std::string text = "<< " + entries + " /Length " + std::to_string(data.size()) +
                       " >>\nstream\n" + data + "\nendstream\n";
    *holder = new TestMemStream(text);
    // With no cross-reference table to look things up in, the entries have to be direct values,
    // not references.
    Parser parser(nullptr, new Lexer(nullptr, (*holder)->take()), 1);
    Object obj;
    parser.getObj(&obj);
    return obj;
}

TEST(StreamFilterChain, UnknownAndBadFiltersGiveEmptyData) {
    struct Case {
        const char* entries;
        const char* expected;
        const char* report;
    } cases[] = {
        {"", "raw data", nullptr},
        {"/Filter null", "raw data", nullptr},
        {"/Filter /Crypt", "", "Unknown filter 'Crypt'"},
        {"/Filter /flatedecode", "", "Unknown filter 'flatedecode'"},
        {"/F /Bogus", "", "Unknown filter 'Bogus'"},
        {"/Filter [/Bogus1 /Bogus2]", "", "Unknown filter 'Bogus2'"},
        {"/Filter [3]", "", "Bad filter name"},
        {"/Filter [/X /Y] /DecodeParms [null]", "", "Unknown filter 'Y'"},
        {"/Filter 5", "raw data", "Bad 'Filter' attribute in stream"},
        // A name with a format directive must come through as plain text.
        {"/Filter /#7b0:s#7d#25s#25n", "", "Unknown filter '{0:s}%s%n'"},
    };
    // An unusable filter name hides the data, whereas a Filter entry that is neither a name nor an
    // array is reported and ignored, so the raw bytes still come through.
    for (const Case& c : cases) {
        ErrorCapture errors;
        TestMemStream* holder;
        Object obj = parseStream(c.entries, "raw data", &holder);
        ASSERT_TRUE(obj.isStream()) << c.entries;
        EXPECT_EQ(drain(obj.getStream()), c.expected) << c.entries;
        if (c.report) {
            // The report must appear exactly once, so neither the reset in drain nor the reading
            // may repeat it.
            EXPECT_EQ(errors.count(c.report), 1) << c.entries;
        } else {
            EXPECT_TRUE(errors.errors.empty()) << c.entries;
        }
        // The chain still reaches the base stream and its dictionary.
        EXPECT_NE(obj.getStream()->getBaseStream(), nullptr);
        EXPECT_NE(obj.streamGetDict(), nullptr);
        // The object goes first and the holder last, as the parsed stream reads from what the
        // holder supplied.
        obj.free();
        delete holder;
    }
}

TEST(FilterStreams, EOFAndBufStreams) {
    ErrorCapture errors;
    TestMemStream mem("xyz");
    EOFStream eof(mem.take());
    eof.reset();
    EXPECT_EQ(eof.getChar(), -1);
    EXPECT_EQ(eof.lookChar(), -1);
    char buf[4];
    EXPECT_EQ(eof.getBlock(buf, 4), 0);
    EXPECT_EQ(eof.getPSFilter(2, ""), nullptr);
    EXPECT_FALSE(eof.isBinary());
    // A filter cannot be positioned; the call has no effect beyond the report counted below.
    eof.setPos(0);
    EXPECT_EQ(eof.getRawChar(), -1);
    EXPECT_EQ(errors.count("Called setPos() on FilterStream"), 1);
    EXPECT_EQ(errors.count("Called getRawChar() on non-predictor stream"), 1);

    TestMemStream mem2("abcde");
    BufStream bs(mem2.take(), 3);
    bs.reset();
    // With a window of 3 the valid offsets are 0 to 2. Looking ahead consumes nothing, which the
    // full "abcde" read afterwards confirms.
    EXPECT_EQ(bs.lookChar(2), 'c');
    EXPECT_EQ(bs.lookChar(3), -1); // outside the window
    EXPECT_EQ(bs.lookChar(-1), -1);
    std::string got;
    int c;
    while ((c = bs.getChar()) != -1) {
        got += (char)c;
    }
    EXPECT_EQ(got, "abcde");
    // The window is used up at this point; the reset has to rewind the input and fill it again.
    bs.reset();
    EXPECT_EQ(bs.lookChar(), 'a');
    EXPECT_EQ(bs.getNextStream()->getKind(), strWeird);
}

TEST(StreamFilterChain, HostileChainLengthIsBounded) {
    ErrorCapture errors;
    std::string names = "/Filter [";
    // A chain that wrapped the data once for each name would be 100000 streams deep, and calls
    // passed down it would nest just as deep.
    for (int i = 0; i < 100000; ++i) {
        names += "/Bogus ";
    }
    names += "]";
    TestMemStream* holder;
    Object obj = parseStream(names, "raw data", &holder);
    ASSERT_TRUE(obj.isStream());
    EXPECT_EQ(drain(obj.getStream()), "");
    // Asks for the position through whatever chain was built, showing that it still answers after
    // the limit was hit.
    EXPECT_GE(obj.getStream()->getPos(), 0);
    // One report stands for the whole list, not one for each name beyond the limit.
    EXPECT_EQ(errors.count("Too many filters in stream"), 1);
    obj.free();
    delete holder;
}
