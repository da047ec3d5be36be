/*
 * Pins down the behaviour of the string class: construction, editing in place, comparison and its
 * own format language. Most checks aim at the edges, such as ranges outside the string, embedded
 * NUL bytes, sources that lie inside the string being changed, and sizes where the storage moves.
 * Heap results pass through a helper that turns them into std::string and frees them, so an
 * expectation can be written on one line without leaking.
 */
#include "pdf/GString.h"

#include <cstdarg>
#include <gtest/gtest.h>
#include <string>

// Takes ownership of s and deletes it. Copying by length rather than up to the first NUL keeps
// embedded NUL bytes in the comparison.
static std::string str(GString* s) {
    std::string r(s->getCString(), s->getLength());
    delete s;
    return r;
}

TEST(GString, ConstructionAndRanges) {
    GString five("abcde");
    // A range is cut to what exists: from offset 3 only two of the ten bytes asked for remain. An
    // offset outside the string or a negative length gives an empty string.
    EXPECT_EQ(str(new GString(&five, 3, 10)), "de");
    EXPECT_EQ(str(new GString(&five, 6, 1)), "");
    EXPECT_EQ(str(new GString(&five, -1, 2)), "");
    EXPECT_EQ(str(new GString(&five, 1, -2)), "");
    EXPECT_EQ(str(new GString((const char*)nullptr)), "");
    EXPECT_EQ(str(new GString("a\0b", 3)), std::string("a\0b", 3));
    EXPECT_EQ(str(new GString("abc", -4)), "");
    // Every length below and past the inline bytes, copied whole and nothing beyond it.
    const char source[] = "0123\0"
                          "56789abcdefghij";
    // The source holds 5 + 15 = 20 bytes before its terminator, so n may go up to 20. It is
    // written as two literals because "\0" directly followed by 5 would be read as the single
    // octal escape \05.
    for (int n = 0; n <= 20; ++n) {
        EXPECT_EQ(str(new GString(source, n)), std::string(source, (size_t)n)) << n;
    }
    EXPECT_EQ(str(new GString(&five, (GString*)nullptr)), "abcde");
    // The smallest int has no positive counterpart in int, so a conversion that simply negated it
    // would overflow.
    EXPECT_EQ(str(GString::fromInt(-2147483647 - 1)), "-2147483648");
    // Out-of-range access is harmless.
    EXPECT_EQ(five.getChar(5), 0);
    EXPECT_EQ(five.getChar(-1), 0);
    five.setChar(99, 'x');
    EXPECT_STREQ(five.getCString(), "abcde");
}

TEST(GString, EditingAcrossBufferSteps) {
    GString s;
    std::string expected;
    // Crosses the 8-byte, doubling and 1 MiB steps; contents must survive every regrowth.
    for (int i = 0; i < 1100000; i += 997) {
        // 1104 pieces of 997 bytes make 1100688, just past 1 MiB (1048576). Neighbouring pieces
        // use different letters, so a lost or misplaced piece shows up.
        std::string piece(997, (char)('a' + i % 26));
        s.append(piece.c_str(), (int)piece.size());
        expected += piece;
    }
    ASSERT_EQ(s.getLength(), (int)expected.size());
    EXPECT_EQ(std::string(s.getCString(), s.getLength()), expected);
    EXPECT_EQ(s.getCString()[s.getLength()], '\0');
    s.del(10, s.getLength());
    EXPECT_EQ(std::string(s.getCString()), expected.substr(0, 10));

    GString t("abcde");
    t.del(2, 100);
    EXPECT_STREQ(t.getCString(), "ab");
    // A start outside the string makes del do nothing, while insert moves such a position to the
    // nearest end.
    t.del(-1, 2);
    t.del(5, 1);
    EXPECT_STREQ(t.getCString(), "ab");
    t.insert(1, "XY");
    t.insert(-5, '<');
    t.insert(99, '>');
    EXPECT_STREQ(t.getCString(), "<aXYb>");
    // Inserting a string into itself reads it before the buffer moves.
    t.insert(0, &t);
    EXPECT_STREQ(t.getCString(), "<aXYb><aXYb>");
    // So does appending a string to itself across a buffer regrowth.
    t.append(&t);
    // The source pointer points into the string's own buffer. The 24 bytes so far plus these 6
    // give the five copies expected.
    t.append(t.getCString() + 6, 6);
    EXPECT_STREQ(t.getCString(), "<aXYb><aXYb><aXYb><aXYb><aXYb>");
    t.del(12, 100);
    t.upperCase();
    EXPECT_STREQ(t.getCString(), "<AXYB><AXYB>");
    t.clear();
    EXPECT_EQ(t.getLength(), 0);
    EXPECT_STREQ(t.getCString(), "");

    // Up to 7 bytes a string keeps them in itself: they survive moving out to a buffer (read
    // from the string itself), back in and out again.
    GString u("1234567");
    u.append(&u);
    EXPECT_STREQ(u.getCString(), "12345671234567");
    u.del(3, 100);
    EXPECT_STREQ(u.getCString(), "123");
    // The first append reads from the inline bytes and still fits in them (3 + 3 = 6); the second
    // makes 14 bytes and moves the string out to a buffer.
    u.append(u.getCString(), 3)->append("abcdefgh");
    EXPECT_STREQ(u.getCString(), "123123abcdefgh");
    u.clear()->append("xyz");
    EXPECT_STREQ(u.getCString(), "xyz");
}

TEST(GString, Comparisons) {
    GString abc("abc"), empty, abcdx("abcdx"), abcd("abcd");
    EXPECT_EQ(abc.cmp("abd"), -1);
    EXPECT_EQ(abc.cmp("ab"), 1);
    EXPECT_EQ(abc.cmp("abc"), 0);
    EXPECT_EQ(abc.cmp("abcd"), -1);
    // The casts choose the overload, and the two differ: a null C string compares like an empty
    // one, a null GString gives 0.
    EXPECT_EQ(abc.cmp((const char*)nullptr), 1);
    EXPECT_EQ(abc.cmp((GString*)nullptr), 0);
    EXPECT_GT(GString("\xff").cmp("a"), 0); // bytes compare unsigned

    // Matching first n bytes do not settle the result alone: abcdx against abcd gives 0, but abcd,
    // exactly 4 bytes long, gives 1 against abcdx.
    EXPECT_EQ(abcdx.cmpN("abcd", 4), 0);
    EXPECT_EQ(abc.cmpN("abcd", 4), -1);
    EXPECT_EQ(abcd.cmpN("abcdx", 4), 1);
    EXPECT_EQ(empty.cmpN("x", 4), -1);
    EXPECT_EQ(abc.cmpN((const char*)nullptr, 4), 0);
    EXPECT_EQ(abc.cmpN("zzz", 0), 0);

    GString hay(std::string("a\0bcb", 5).c_str(), 5);
    EXPECT_EQ(hay.strstr("cb"), hay.getCString() + 3); // found past an embedded NUL
    EXPECT_EQ(hay.strstr("zz"), nullptr);
    // Unlike the C function of the same name, an empty needle is not found.
    EXPECT_EQ(hay.strstr(""), nullptr);
}

static std::string fmt(const char* f, ...) {
    va_list args;
    va_start(args, f);
    GString* s = GString::formatv(f, args);
    va_end(args);
    return str(s);
}

// A field is {index:format}, and an index may be used again. Numbers pad on the left and strings
// on the right, with a minus sign swapping the side. A malformed field, or index 1 used before
// index 0, ends the output there and keeps the text before it. Halves round away from zero in
// {0:.0f}, so 2.5 gives 3 where printf would normally give 2.
TEST(GString, FormatLanguage) {
    GString t("x\0y", 3);
    struct Case {
        std::string got;
        std::string expected;
    } cases[] = {
        {fmt("{0:d}", -42), "-42"},
        {fmt("{0:05d}", -42), "-0042"},
        {fmt("{0:5d}", -42), "  -42"},
        {fmt("{0:-5d}", -42), "-42  "},
        {fmt("{0:x}", 255), "ff"},
        {fmt("{0:02x}", 10), "0a"},
        {fmt("{0:o}/{0:b}", 9), "11/1001"},
        {fmt("{0:ud}", 4294967295u), "4294967295"},
        {fmt("{0:lld}", -9223372036854775807LL - 1), "-9223372036854775808"},
        {fmt("{0:ullx}", 0xdeadbeefcafeULL), "deadbeefcafe"},
        {fmt("{0:.2f}", 3.14159), "3.14"},
        {fmt("{0:.3g}", 2.5), "2.5"},
        {fmt("{0:.2g}", 3.0), "3"},
        {fmt("{0:.0f}", 2.5), "3"},
        {fmt("{0:.2f}", -0.5), "-0.50"},
        {fmt("{0:.1f}", 1e300 * 1e300), "0.0"}, // not finite: no endless digits
        {fmt("{0:s}-{0:s}", "a"), "a-a"},
        {fmt("{0:d} {1:s} {0:d}", 7, "z"), "7 z 7"},
        {fmt("[{0:4s}][{0:-4s}]", "ab"), "[ab  ][  ab]"},
        {fmt("{0:c}{1:c}", 'o', 'k'), "ok"},
        {fmt("<{0:t}>", &t), std::string("<x\0y>", 5)},
        {fmt("[{0:w}]", 3), "[   ]"},
        {fmt("ab{1:d}cd", 1, 2), "ab"},
        {fmt("ab{0:q}cd", 1), "ab"},
        {fmt("ab{0:d", 1), "ab"},
        {fmt("ab{x:d}", 1), "ab"},
        {fmt("a{{b}}c"), "a{b}c"},
        {fmt("{0:s}", (const char*)nullptr), ""},
        {fmt("{0:70d}", 1).size() == 70 ? "ok" : "bad", "ok"},
        // Beyond 2^53 a digit is no longer exact: it must not leave the digit range (or an int).
        {fmt("{0:.2f}", -1e300).substr(0, 1), "-"},
        {fmt("{0:.6f}", 3e18).substr(0, 4), "3000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got, c.expected);
    }
    EXPECT_EQ(str(GString::format(nullptr)), "");
    EXPECT_EQ(str(GString::format("")), "");
    GString a("n=");
    a.appendf("{0:d}", 5);
    EXPECT_STREQ(a.getCString(), "n=5");
}
