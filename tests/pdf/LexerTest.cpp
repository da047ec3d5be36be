/*
 * Feeds short pieces of PDF syntax to the lexer and compares the tokens that come out, written as
 * text, with expected lists. The same input is read byte by byte and with read-ahead in several
 * block sizes, and the results must agree, so a change to the buffered paths is checked against
 * the plain one. Errors reported on the way are captured and counted, since recovering from bad
 * input is part of the expected behaviour. Further tests cover content split over several streams
 * and skipping by line.
 */
#include "pdf/Lexer.h"

#include "pdf/Array.h"
#include "pdf/Stream.h"
#include "support/ErrorCapture.h"
#include "support/TestStreams.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// One token as text: "i:5", "r:1.5", "s:<bytes>", "n:Name", "c:cmd", "b:1", "null", "err",
// "eof".
static std::string describe(Object* obj) {
    char buf[64];
    switch (obj->getType()) {
    case kindInt:
        return "i:" + std::to_string(obj->getInt());
    case kindReal:
        // %g keeps six significant digits, so 2147483648.0 reads as 2.14748e+09; exact values are
        // compared as bits in NumbersAlikeInEveryReadMode.
        snprintf(buf, sizeof(buf), "r:%g", obj->getReal());
        return buf;
    case kindString:
        // Strings and names are built from their length, as both may hold NUL bytes.
        return "s:" + std::string(obj->getString()->getCString(), obj->getString()->getLength());
    case kindName:
        return "n:" + std::string(obj->getName(), obj->getNameLength());
    case kindCmd:
        return std::string("c:") + obj->getCmd();
    case kindBool:
        return obj->getBool() ? "b:1" : "b:0";
    case kindNull:
        return "null";
    case kindError:
        return "err";
    case kindEOF:
        return "eof";
    default:
        return "?";
    }
}

// Reads until the end of input and includes the final "eof" in the list, so each expected list has
// to end with it.
static std::vector<std::string> tokens(Lexer* lexer) {
    std::vector<std::string> out;
    for (;;) {
        Object obj;
        lexer->getObj(&obj);
        out.push_back(describe(&obj));
        bool eof = obj.isEOF();
        obj.free();
        // The cap makes a lexer that never reaches the end fail the comparison instead of hanging
        // the test.
        if (eof || out.size() > 1000) {
            break;
        }
    }
    return out;
}

// firstBlock > 0 reads ahead, starting with blocks that small: tokens then end at the edges
// of the read buffer, where the buffered fast paths hand over to the byte-by-byte reading.
static std::vector<std::string> lex(const std::string& input, int firstBlock = 0) {
    // Declared before the lexer, the memory stream is destroyed after it.
    TestMemStream mem(input);
    Lexer lexer(nullptr, mem.take());
    if (firstBlock > 0) {
        lexer.setReadAhead(firstBlock);
    }
    return tokens(&lexer);
}

// Read byte by byte, and read ahead in blocks from one byte up and in whole buffers.
static const int readModes[] = {0, 1, 2, 3, 4096};

using V = std::vector<std::string>;

// Some rows show rules that are easy to break. Integers wrap to 32 bits: 99999999999 - 23 *
// 4294967296 = 1215752191. A minus inside an integer starts a new number (12-3), but after a
// decimal point it is skipped and reported (1.2-3 gives 1.23). An odd last hex digit is padded
// with 0, so <41 4> ends in 0x40, which is @. In a name, #5 with one digit becomes 0x50, which is
// P, and #zz stays as written.
TEST(Lexer, TokenTable) {
    struct Case {
        std::string input;
        V expected;
        int reports;
    } cases[] = {
        {"+5", {"c:+5", "eof"}, 0},
        {"-.5", {"r:-0.5", "eof"}, 0},
        {"1.5.2", {"r:1.5", "r:0.2", "eof"}, 0},
        {"5- ", {"i:5", "i:0", "eof"}, 0},
        {"12-3", {"i:12", "i:-3", "eof"}, 0},
        {"- .", {"i:0", "r:0", "eof"}, 0},
        {"2147483648", {"i:-2147483648", "eof"}, 0},
        {"-2147483648 99999999999", {"i:-2147483648", "i:1215752191", "eof"}, 0},
        {"2147483648.0", {"r:2.14748e+09", "eof"}, 0},
        {"1.2-3", {"r:1.23", "eof"}, 1},
        {"(a(b)c)", {"s:a(b)c", "eof"}, 0},
        {"(a\\053b)", {"s:a+b", "eof"}, 0},
        {"(a\\\nb)(c\\\r\nd)", {"s:ab", "s:cd", "eof"}, 0},
        {"(\\9\\)\\\\\\n\\777)", {"s:9)\\\n\xff", "eof"}, 0},
        {"(line\r\nend)", {"s:line\r\nend", "eof"}, 0},
        {"(open", {"s:open", "eof"}, 1},
        {"<41 4>", {"s:A@", "eof"}, 0},
        {"<>", {"s:", "eof"}, 0},
        {"<4g>", {"s:@", "eof"}, 1},
        {"<414", {"s:A@", "eof"}, 1},
        {"<< >> [ ]", {"c:<<", "c:>>", "c:[", "c:]", "eof"}, 0},
        {"> ) { }", {"err", "err", "err", "err", "eof"}, 4},
        {"/A#42", {"n:AB", "eof"}, 0},
        {"/A#5 /B", {"n:AP", "n:B", "eof"}, 1},
        {"/A#zz", {"n:A#zz", "eof"}, 0},
        {"/ /x", {"n:", "n:x", "eof"}, 0},
        // A NUL byte does not end a name, short or long (a font's name in UTF-16).
        {"/a#00b", {std::string("n:a\0b", 5), "eof"}, 0},
        {"/#00B#00a#00t#00a#00n#00g", {std::string("n:\0B\0a\0t\0a\0n\0g", 14), "eof"}, 0},
        {"true false null truex", {"b:1", "b:0", "null", "c:truex", "eof"}, 0},
        {"1 % comment\r2%x\n3 %end", {"i:1", "i:2", "i:3", "eof"}, 0},
        {"%only a comment", {"eof"}, 0},
        {"", {"eof"}, 0},
    };
    for (int mode : readModes) {
        for (const Case& c : cases) {
            // A fresh capture for each input keeps the report count to that input alone.
            ErrorCapture errors;
            EXPECT_EQ(lex(c.input, mode), c.expected) << "input: " << c.input << " mode " << mode;
            EXPECT_EQ((int)errors.errors.size(), c.reports)
                << "input: " << c.input << " mode " << mode;
        }
    }
}

// The buffered reading of numbers keeps the byte-by-byte arithmetic to the last bit: long
// digit runs, which wrap as ints and round as reals, included.
TEST(Lexer, NumbersAlikeInEveryReadMode) {
    const std::string input =
        "0 7 -0 .5 -.25 007.50 491.167 -0.000123 4294967296 -4294967297 18446744073709551617 "
        "123456789012345 1234567890123456 123456789012345.6 1234567890123456.7 "
        "12345678901234567890123.456 -98765432109876543210.123456789 3.14159265358979323846 "
        "0.1000000000000000055511151231257827 0.98765432109 0.987654321098 0.9876543210987 "
        "1.5-2 9-";
    // Filled by mode 0, which therefore has to stay first in readModes; the other modes are
    // compared with it.
    std::vector<std::pair<ObjectKind, unsigned long long>> expected;
    for (int mode : readModes) {
        TestMemStream mem(input);
        Lexer lexer(nullptr, mem.take());
        if (mode > 0) {
            lexer.setReadAhead(mode);
        }
        std::vector<std::pair<ObjectKind, unsigned long long>> got;
        ErrorCapture errors;
        for (Object obj; !lexer.getObj(&obj)->isEOF(); obj.free()) {
            unsigned long long bits = 0;
            if (obj.isReal()) {
                double x = obj.getReal();
                // Reals are compared by their bit pattern, so a difference in the last place
                // counts, which printed text would hide.
                memcpy(&bits, &x, sizeof(bits));
            } else if (obj.isInt()) {
                // Going through unsigned int keeps a negative value from being sign-extended into
                // the upper 32 bits.
                bits = (unsigned int)obj.getInt();
            }
            got.push_back({obj.getType(), bits});
        }
        if (mode == 0) {
            expected = got;
            // The input has 24 words, but "9-" gives two tokens, 9 and 0. The end of input is not
            // counted here.
            ASSERT_EQ(expected.size(), 25u);
            EXPECT_EQ(expected[10].second, 1u); // 2^64 + 1 wraps to 1
        } else {
            EXPECT_EQ(got, expected) << "mode " << mode;
        }
        // The one report comes from 1.5-2, where the minus follows a decimal point.
        EXPECT_EQ(errors.count("Badly formatted number"), 1) << "mode " << mode;
    }
}

TEST(Lexer, LongTokens) {
    // Commands are cut at 127 bytes, while names and strings may be longer. The 200 bytes split as
    // 127 kept, 1 dropped and 72 read as a second command. The last two names lie around the same
    // length, one of them with an escape right after byte 127.
    std::string word(200, 'w');
    std::string input = word + " /" + std::string(300, 'n') + " (" + std::string(1000, 's') +
                        ") /" + std::string(126, 'm') + " /" + std::string(127, 'k') + "#41";
    for (int mode : readModes) {
        ErrorCapture errors;
        V got = lex(input, mode);
        ASSERT_EQ(got.size(), 7u) << "mode " << mode;
        EXPECT_EQ(got[0], "c:" + std::string(127, 'w'));
        EXPECT_EQ(got[1], "c:" + std::string(72, 'w')); // the 128th byte is dropped
        EXPECT_EQ(got[2], "n:" + std::string(300, 'n'));
        EXPECT_EQ(got[3], "s:" + std::string(1000, 's'));
        EXPECT_EQ(got[4], "n:" + std::string(126, 'm'));
        EXPECT_EQ(got[5], "n:" + std::string(127, 'k') + "A");
        EXPECT_EQ(errors.count("Command token too long"), 1);
    }
}

TEST(Lexer, MessagesCarryArgumentsSafely) {
    ErrorCapture errors;
    // A percent sign in the input must come through as data, here as its hex code 25, and not act
    // as formatting in the message. Inside a hex string it does not start a comment either.
    lex("<4%> }");
    ASSERT_EQ(errors.errors.size(), 2u);
    EXPECT_EQ(errors.errors[0].message, "Illegal character <25> in hex string");
    EXPECT_EQ(errors.errors[1].message, "Illegal character '}'");
    EXPECT_EQ(errors.errors[1].category, catSyntaxError);
}

// Content split over two streams: simple tokens end with their stream, open strings and
// comments continue into the next one.
TEST(Lexer, StreamArrayBoundaries) {
    struct Case {
        std::string first, second;
        V expected;
    } cases[] = {
        {"12", "34", {"i:12", "i:34", "eof"}}, {"/Na", "me", {"n:Na", "c:me", "eof"}},
        {"B", "T", {"c:B", "c:T", "eof"}},     {"(ab", "cd)", {"s:abcd", "eof"}},
        {"<41", "42>", {"s:AB", "eof"}},       {"1 %comm", "ent\n2", {"i:1", "i:2", "eof"}},
    };
    for (const Case& c : cases) {
        TestMemStream m1(c.first), m2(c.second);
        // The one Object s carries each stream in turn into the array.
        Object arr, s;
        arr.initArray(nullptr);
        arr.arrayAdd(s.initStream(m1.take()));
        arr.arrayAdd(s.initStream(m2.take()));
        {
            // The inner scope ends the lexer before the array it reads from is freed.
            Lexer lexer(nullptr, &arr);
            EXPECT_EQ(tokens(&lexer), c.expected) << c.first << "|" << c.second;
            // Once the last stream is used up, the lexer has no current stream and so no position.
            EXPECT_EQ(lexer.getStream(), nullptr);
            EXPECT_EQ(lexer.getPos(), -1);
        }
        arr.free();
    }
}

TEST(Lexer, SkipToNextLineAndSpaces) {
    TestMemStream mem("junk\r\nA junk\rB junk\nC");
    Lexer lexer(nullptr, mem.take());
    V got;
    for (int i = 0; i < 3; ++i) {
        // The three line ends are CR LF, a lone CR and a lone LF. Each skip drops the rest of the
        // current line, so the next token is the first of the following one.
        lexer.skipToNextLine();
        Object obj;
        got.push_back(describe(lexer.getObj(&obj)));
        obj.free();
    }
    EXPECT_EQ(got, (V{"c:A", "c:B", "c:C"}));
    for (int c : {0, 9, 10, 12, 13, 32}) {
        EXPECT_TRUE(Lexer::isSpace(c)) << c;
    }
    // 11, the vertical tab, is no PDF white space, although C's isspace accepts it. -1, 256 and
    // 1000 lie outside the byte range and must give false rather than index past a table.
    for (int c : {-1, 11, 97, 256, 1000}) {
        EXPECT_FALSE(Lexer::isSpace(c)) << c;
    }
}
