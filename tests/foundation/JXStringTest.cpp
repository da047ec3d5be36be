/*
 * Pins down how JXString builds, edits, searches, splits, converts and stores UTF-8 text, mostly
 * through tables of inputs and exact expected bytes. The fixtures wrap each test in a pool, so
 * strings from factories and string-returning methods are left to it, while those from new, copy,
 * NewWithByte and InitWithFile are released by hand. Two units run through the whole suite, bytes
 * and characters, and CJK samples at 3 bytes a character tell them apart. A string without a
 * buffer and one with an empty buffer are also different states, and several results depend on
 * which one is given.
 */
#include "foundation/JXString.h"

#include "foundation/JXArray.h"
#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXCharacterSet.h"
#include "foundation/jx_utf8.h"
#include "support/FoundationTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Each test runs inside its own pool and must leave no object alive.
class JXStringTest : public jx_test::PooledTest {
protected:
    // Runs once per suite, and again for JXStringFileTest, which inherits it. The local pool takes
    // the temporaries made here, so they are gone before a test starts its own count.
    static void SetUpTestSuite() {
        // The currency table lives for the whole process; build it before counting.
        JXAutoReleasePoolManager::SharedInstance()->beginPool();
        JXString probe("%s", "$5");
        probe.hasPrefixCurrencySymbol();
        JXString::AllCurrencySymbolsArray();
        JXAutoReleasePoolManager::SharedInstance()->endPool();
    }
    static std::string str(JXString* s) {
        if (!s)
            return "<null>";
        return s->buffer ? std::string(s->buffer, static_cast<size_t>(s->byteLength)) : "<none>";
    }
};

// Four CJK characters, 3 bytes each.
char const kCJK4[] = "\u4E2D\u6587\u6D4B\u8BD5";

TEST_F(JXStringTest, ConstructionForms) {
    // A length of -1 reads up to the NUL, 2 cuts the text, and 10 still stops at the NUL after
    // three bytes. With the constructor, length 0 gives an empty buffer, while a null text gives
    // none.
    struct Case {
        long n;
        char const* text;
        std::string expected;
    } const cases[] = {
        {-1, "abc", "abc"}, {2, "abc", "ab"},        {0, "abc", ""},
        {10, "abc", "abc"}, {-1, nullptr, "<none>"},
    };
    for (auto const& c : cases) {
        JXString s(c.n, c.text);
        EXPECT_EQ(str(&s), c.expected) << c.n;
    }
    EXPECT_EQ(str(_JXString(0L, "abc")), "<none>"); // factory: no buffer for n = 0
    EXPECT_EQ(str(_JXString(2L, "abc")), "ab");
    char const unterminated[3] = {'x', 'y', 'z'}; // n bounds the read
    JXString bounded(3L, unterminated);
    EXPECT_EQ(str(&bounded), "xyz");

    // A plain text holding '%' stays intact when passed as an argument.
    JXString percent("%s", "100%d %s");
    EXPECT_EQ(str(&percent), "100%d %s");
    char const* emptyFormat = "";
    JXString empty(emptyFormat);
    // An empty format leaves the object without a buffer, unlike length 0 with a text in the table
    // above.
    EXPECT_EQ(empty.buffer, nullptr);
    EXPECT_EQ(str(_JXString("%d-%s", 7, "x")), "7-x");

    // Long results go through an exactly sized second buffer.
    std::string big(5000, 'q');
    JXString* formatted = _JXString("%s", big.c_str());
    EXPECT_EQ(formatted->byteLength, 5000);
    EXPECT_EQ(str(formatted), big);

    // Wide input is turned into UTF-8: the two characters take 3 and 4 bytes, and "-5" brings the
    // result to 9.
    JXString* wide = _JXString(L"%ls-%d", L"\u4E2D\U0001F600", 5);
    EXPECT_EQ(str(wide), "\u4E2D\U0001F600-5");

    JXString copySource("%s", "abc");
    // The copy belongs to the caller with a count of 1, so it is released here; left alone, it
    // would still be alive when the fixture checks.
    JXString* copied = static_cast<JXString*>(copySource.copy());
    EXPECT_EQ(str(copied), "abc");
    EXPECT_EQ(copied->retainCount(), 1);
    copied->release(true);
}

// The inline one-byte form must leave what the general form leaves, the bytes past the text
// and the counts included: later appends and comparisons read them.
TEST_F(JXStringTest, OneByteFormMatchesTheGeneralOne) {
    // Besides plain ASCII, the samples hold a NUL, the last ASCII code and 0xE9, which is not a
    // complete UTF-8 sequence by itself, so the character counts are compared for odd bytes as
    // well.
    for (char byte : {'a', ' ', '\0', '\x7f', '\xe9'}) {
        JXString general(1L, &byte);
        JXString* quick = JXString::NewWithByte(byte);
        EXPECT_EQ(quick->byteLength, general.byteLength) << int(byte);
        EXPECT_EQ(quick->characterCount, general.characterCount) << int(byte);
        EXPECT_EQ(memcmp(quick->buffer, general.buffer, 16), 0) << int(byte);
        EXPECT_EQ(quick->retainCount(), 1);
        quick->appendChars("bc");
        general.appendChars("bc");
        EXPECT_EQ(str(quick), str(&general)) << int(byte);
        quick->release(true);
    }
}

TEST_F(JXStringTest, CapacityAndCounting) {
    // The capacity is above the length, which leaves room for a terminator: 7 fits in 8, but 8
    // already needs 16. Small capacities are powers of two; 3000000 gives 3145728, three times
    // 1048576, and not the next power, 4194304.
    EXPECT_EQ(JXStringCapacityForLength(0), 8);
    EXPECT_EQ(JXStringCapacityForLength(7), 8);
    EXPECT_EQ(JXStringCapacityForLength(8), 16);
    EXPECT_EQ(JXStringCapacityForLength(16), 32);
    EXPECT_EQ(JXStringCapacityForLength(1048576), 2097152);
    EXPECT_EQ(JXStringCapacityForLength(3000000), 3145728);

    // Appending byte by byte keeps the text intact across every capacity step.
    JXString grow;
    std::string expected;
    for (int i = 0; i < 3000; i++) {
        grow.appendChar(static_cast<char>('a' + i % 26));
        expected += static_cast<char>('a' + i % 26);
    }
    EXPECT_EQ(str(&grow), expected);

    // Two characters of 3 bytes each. length() is asked before and after the append, so a
    // character count remembered from the first call must not survive the change.
    JXString cjk("%s", "\u4F60\u597D");
    EXPECT_EQ(cjk.length(), 2);
    EXPECT_EQ(cjk.byteLength, 6);
    cjk.appendChars("ab");
    EXPECT_EQ(cjk.length(), 4);

    // The two measures part at an embedded NUL: byteLength counts all 5 bytes, while length()
    // stops at the NUL and reports 2.
    JXString withNul("%s", "ab");
    withNul.appendChar('\0');
    withNul.appendChars("cd");
    EXPECT_EQ(withNul.byteLength, 5);
    EXPECT_EQ(withNul.length(), 2);

    // 0xFF cannot begin a sequence, and 0xC3 announces a second byte that is not there. Each
    // counts as one character, so 3 bytes give 3.
    JXString invalid("%s", "a\xFF\xC3");
    EXPECT_EQ(invalid.length(), 3); // never above the byte length
}

// The writers' formats (literal text around one %s) append what vsnprintf would.
TEST_F(JXStringTest, AppendFormatMatchesPrintf) {
    std::string longText(3000, 'w');
    struct Case {
        char const* format;
        char const* text;
    } const cases[] = {
        {" %s", "word"},    {"\t%s", "\u4E2D"},
        {" | %s", ""},      {"text-align: left;", nullptr},
        {"%s", nullptr},    {"[%s]", longText.c_str()},
        {"100%%", nullptr}, {"%5s|", "ab"},
        {"%s %s", "a"}, // the last: vsnprintf
    };
    for (auto const& c : cases) {
        JXString s("%s", "start");
        // Large enough for the longest case: "start" and the brackets around 3000 letters make
        // 3007 bytes.
        char expected[4096];
        // This format takes two arguments and needs its own call; the others share the one below,
        // where a format without a %s just ignores the extra argument.
        if (strcmp(c.format, "%s %s") == 0) {
            s.appendFormat(c.format, c.text, "b");
            snprintf(expected, sizeof expected, "start%s %s", c.text, "b");
        } else {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
#pragma GCC diagnostic ignored "-Wformat-overflow"
            s.appendFormat(c.format, c.text);
            std::string f = std::string("start") + c.format;
            snprintf(expected, sizeof expected, f.c_str(), c.text);
#pragma GCC diagnostic pop
        }
        EXPECT_EQ(str(&s), expected) << c.format;
    }
    // Its own text as the argument, through a growth of the buffer.
    JXString self("%s", "0123456789");
    // The argument points into the buffer that has to grow from 10 to 21 bytes, so the old bytes
    // must be read before that storage is given up.
    self.appendFormat(" %s", self.buffer);
    EXPECT_EQ(str(&self), "0123456789 0123456789");
}

// Texts move between the inline buffer and the heap as they grow and shrink, and may die on
// another thread than the one that made them.
TEST_F(JXStringTest, BuffersAcrossStoresAndThreads) {
    std::vector<JXString*> made;
    // The lengths sit on both sides of 16 and 1024. For n = 15, the append gives 17 bytes, the
    // deletion removes 7, and the insertion brings the remaining 10 to 610. For n = 1 the deleted
    // range is empty and must change nothing.
    for (int n : {1, 15, 16, 31, 500, 1023, 1024, 1025, 5000}) {
        JXString* s = new JXString(-1L, std::string(static_cast<size_t>(n), 'x').c_str());
        s->appendChars("yz");
        s->deleteCharactersInRange(_JXRange{0, n / 2});
        s->insertCharsAtIndex(std::string(600, 'i').c_str(), 0);
        made.push_back(s);
    }
    // The vector is captured by reference, which holds because join waits for the thread. It also
    // means that every string is released before the test ends and live objects are counted.
    std::thread([&made] {
        // Repeats the lengths of the loop above in the same order, since each string is matched
        // with its length by index. Change both lists together.
        int n[] = {1, 15, 16, 31, 500, 1023, 1024, 1025, 5000};
        for (size_t i = 0; i < made.size(); i++) {
            std::string expected = std::string(600, 'i') +
                                   std::string(static_cast<size_t>(n[i] - n[i] / 2), 'x') + "yz";
            EXPECT_EQ(str(made[i]), expected) << n[i];
            made[i]->release();
        }
    }).join();
}

// A heap text cut short keeps its larger buffer; growing it again, or ending it, must hand
// back the buffer it really holds, not one sized for its present length.
TEST_F(JXStringTest, ShortenedHeapTextsGrowAgain) {
    for (int n : {40, 1000, 1500, 5000}) {
        JXString s(-1L, std::string(static_cast<size_t>(n), 'x').c_str());
        // Leaves three bytes whatever the starting length. The steps then take the text to 4, 9,
        // 19, 59, 559 and 2559 bytes: the string that began with 40 outgrows its old buffer on the
        // way, while the one that began with 5000 has already held more than that.
        s.deleteCharactersInRange(_JXRange{0, n - 3});
        EXPECT_EQ(str(&s), "xxx") << n;
        std::string expected = "xxx";
        for (int step : {1, 5, 10, 40, 500, 2000}) {
            std::string more(static_cast<size_t>(step), 'y');
            s.appendChars(more.c_str());
            expected += more;
            EXPECT_EQ(str(&s), expected) << n << " + " << step;
        }
        // The text is already lower case, so the new string must equal the old one byte for byte,
        // which checks the recorded length once more after all the growth.
        JXString* lower = s.lowercaseString();
        EXPECT_EQ(str(lower), expected) << n;
    }
}

TEST_F(JXStringTest, AppendInsertAssign) {
    JXString s("%s", "\u4E2D\u6587");
    s.insertCharsAtIndex("ab", 3); // byte index: between the two characters
    EXPECT_EQ(str(&s), "\u4E2Dab\u6587");
    s.insertCharsAtIndex("<", 100); // clamped to the end
    EXPECT_EQ(str(&s), "\u4E2Dab\u6587<");
    JXString other("%s", "!");
    s.insertStringAtIndex(&other, 0);
    EXPECT_EQ(str(&s), "!\u4E2Dab\u6587<");
    // Inserting at 0 shifts the very bytes that are being read, and growth may move them too. The
    // source has to be secured first for the 10 bytes to become an exact double of 20.
    s.insertCharsAtIndex(s.buffer, 0); // own text as the source
    EXPECT_EQ(str(&s), "!\u4E2Dab\u6587<!\u4E2Dab\u6587<");

    JXString a;
    a = "xyz";
    EXPECT_EQ(str(&a), "xyz");
    a = a.buffer; // own text
    EXPECT_EQ(str(&a), "xyz");
    a.appendFormat("%d", 5);
    // Format adds to the present text instead of replacing it: "xyz5" becomes "xyz5!".
    a.Format("%s", "!");
    EXPECT_EQ(str(&a), "xyz5!");
    // Null arguments are accepted and add nothing, as the next expectation shows by still starting
    // with "xyz5!".
    a.appendString(nullptr);
    a.appendChars(nullptr);
    // Only the format is expanded. The %s inside the argument is plain text and must come out
    // unchanged.
    EXPECT_EQ(str(a.stringByAppendingFormat("/%s", "f%s.txt")), "xyz5!/f%s.txt");
    // Clearing keeps a buffer with an empty text in it, so a cleared string is not in the same
    // state as a new one, whose buffer is null.
    a.clearString();
    EXPECT_EQ(a.byteLength, 0);
    ASSERT_NE(a.buffer, nullptr);
    EXPECT_EQ(a.length(), 0);
}

// Short texts live inside the object and longer ones on the heap: a text that grows from its
// own bytes across that limit, or is emptied and filled again, keeps every byte.
TEST_F(JXStringTest, ShortTextsCrossingTheInlineLimit) {
    // Starts of 1, 7, 8, 15 and 16 bytes, each doubled three times, so they end at 8, 56, 64, 120
    // and 128 bytes and pass the limit at different steps.
    for (const char* start : {"a", "abcdefg", "abcdefgh", "abcdefghijklmno", "abcdefghijklmnop"}) {
        JXString s(-1L, start);
        std::string expected = start;
        for (int i = 0; i < 3; i++) {
            s.appendChars(s.buffer); // own text as the source
            expected += expected;
            EXPECT_EQ(str(&s), expected) << start;
            EXPECT_EQ(s.byteLength, (int64_t)expected.size());
        }
        // Taken before the original is cleared and refilled. If the two shared storage, the last
        // check of the loop would see the new bytes.
        JXString copy(&s);
        s.clearString();
        EXPECT_EQ(str(&s), "");
        s.appendChars(start);
        s.insertCharsAtIndex(s.buffer, 0);
        EXPECT_EQ(str(&s), std::string(start) + start);
        EXPECT_EQ(str(&copy), expected) << "a copy keeps its own bytes";
    }
}

TEST_F(JXStringTest, NumberAndBoolValues) {
    // Only an empty text, "0" and "false" in exactly this spelling are false; " 0" and "FALSE" are
    // true. longLongValue does not accept a leading plus, whereas intValue does, so "+5" gives 0
    // and 5. The wrapped value follows from 10^23 - 1 being 5421 times 2^64 plus
    // 200376420520689663.
    struct Case {
        char const* text;
        bool boolValue;
        long long longLong;
        int intValue;
        double doubleValue;
    } const cases[] = {
        {"", false, 0, 0, 0},
        {"0", false, 0, 0, 0},
        {"false", false, 0, 0, 0},
        {"FALSE", true, 0, 0, 0},
        {" 0", true, 0, 0, 0},
        {"-42abc", true, -42, -42, -42},
        {"+5", true, 0, 5, 5},
        {"12.9", true, 12, 12, 12.9},
        {"1e3", true, 1, 1, 1000},
        // Far beyond 64 bits: wraps without undefined behaviour.
        {"99999999999999999999999", true, 200376420520689663LL, static_cast<int>(-1), 1e23},
    };
    for (auto const& c : cases) {
        JXString s("%s", c.text);
        EXPECT_EQ(s.boolValue(), c.boolValue) << c.text;
        EXPECT_EQ(s.longLongValue(), c.longLong) << c.text;
        // Leaves the 23-digit text out of the intValue check, which is made only for texts shorter
        // than 20 bytes.
        if (strlen(c.text) < 20) {
            EXPECT_EQ(s.intValue(), c.intValue) << c.text;
        }
        EXPECT_DOUBLE_EQ(s.doubleValue(), c.doubleValue) << c.text;
    }
}

TEST_F(JXStringTest, Comparisons) {
    JXString ab("%s", "ab");
    JXString abc("%s", "abc");
    JXString none;
    EXPECT_LT(ab.compareString(&abc), 0);
    EXPECT_GT(abc.compareString(&ab), 0);
    // The first byte is 0xC3, or 195, against 122 for 'z'. Read as signed chars it would be -61,
    // and the order would turn round.
    JXString high("%s", "\xC3\xA9");
    JXString low("%s", "z");
    EXPECT_GT(high.compareString(&low), 0); // bytes compare unsigned
    EXPECT_TRUE(abc.isEqualToChars("abc"));
    EXPECT_FALSE(abc.isEqualToChars("ab"));
    EXPECT_FALSE(abc.isEqualToChars("abcd"));
    // A string without a buffer counts as equal to an empty text.
    EXPECT_TRUE(none.isEqualToChars(""));
    EXPECT_FALSE(abc.isEqualToString(&ab));
    EXPECT_TRUE(abc == "abc");
    JXString abc2("%s", "abc");
    EXPECT_TRUE(abc == abc2);
}

TEST_F(JXStringTest, CharacterSubstringsOnCJK) {
    JXString s("%s", kCJK4);
    // Locations and lengths count characters. A negative location becomes 0 without shortening the
    // length, so {-1, 2} still gives two characters. A negative length means up to the end, a
    // length that is too large is cut there, and a start at the end gives an empty text.
    struct Case {
        int64_t location;
        int64_t length;
        std::string expected;
    } const cases[] = {
        {1, 2, "\u6587\u6D4B"},  {2, -1, "\u6D4B\u8BD5"}, {4, 1, ""}, {3, 5, "\u8BD5"},
        {-1, 2, "\u4E2D\u6587"}, {-3, 9, kCJK4},          {0, 0, ""},
    };
    for (auto const& c : cases)
        EXPECT_EQ(str(s.substringWithRange(JXRangeMake(c.location, c.length))), c.expected)
            << c.location << "," << c.length;

    EXPECT_EQ(str(s.substringToIndex(-1)), kCJK4);
    EXPECT_EQ(str(s.substringToIndex(0)), "");
    EXPECT_EQ(str(s.substringToIndex(2)), "\u4E2D\u6587");
    EXPECT_EQ(str(s.substringFromIndex(3)), "\u8BD5");
    EXPECT_EQ(str(s.firstChars()), "\u4E2D");
    EXPECT_EQ(str(s.lastChars()), "\u8BD5");
    // The result is a plain C string that the caller must free. An index outside 0 to 3 gives null
    // instead, so there is nothing to free in the two checks that follow.
    char* third = s.charsAtIndex(2);
    EXPECT_STREQ(third, "\u6D4B");
    free(third);
    EXPECT_EQ(s.charsAtIndex(4), nullptr);
    EXPECT_EQ(s.charsAtIndex(-1), nullptr);
    JXString empty;
    // Even without a buffer to read from, these return a string that has one, with an empty text
    // in it.
    EXPECT_EQ(str(empty.firstChars()), "");
    EXPECT_EQ(str(empty.lastChars()), "");
}

// The byte ranges read in place hold what the string-making forms copy, for broken and
// NUL-holding texts too.
TEST_F(JXStringTest, CharacterRangesMatchTheirStrings) {
    // Covers a continuation byte with no lead, sequences cut short by the end or by a NUL, and
    // NULs at the start and in the middle. The NUL entries give their length, as std::string would
    // otherwise stop at the first one.
    std::string const texts[] = {
        "",
        "a",
        "ab",
        "\u00E9",
        "x\u4E2D",
        kCJK4,
        "\x80z",
        "z\x80",
        "\xE4\xB8",
        "a\xE4\xB8",
        std::string("a\0bc", 4),
        std::string("\0ab", 3),
        std::string("\xE4\0x", 3),
        "word, more",
        "\u201Cq",
    };
    auto bytes = [](JXString& s, _JXRange r) {
        return s.buffer ? std::string(s.buffer + r.location, static_cast<size_t>(r.length)) : "";
    };
    // The string-making forms are expected to end at the first NUL while a range may reach past
    // it, so the range's bytes are cut the same way before the two are compared.
    auto upToNul = [](std::string const& t) { return std::string(t.c_str()); };
    // Bytes set as the run joiner sets them, NUL bytes included.
    auto fill = [](JXString& s, std::string const& t) {
        if (t.empty())
            return;
        // Resizing comes first, because a new string has no buffer to copy into. The terminator
        // goes one byte past the text, so this relies on _resizeData leaving room for it.
        s._resizeData(static_cast<int64_t>(t.size()));
        memcpy(s.buffer, t.data(), t.size());
        s.byteLength = static_cast<int64_t>(t.size());
        s.buffer[t.size()] = '\0';
    };
    for (std::string const& t : texts) {
        // Two objects with the same bytes, so nothing that the string-making calls do to one can
        // influence the ranges read from the other.
        JXString s, probe;
        fill(s, t);
        fill(probe, t);
        EXPECT_EQ(upToNul(bytes(s, s.firstCharsRange())), str(probe.firstChars())) << t;
        EXPECT_EQ(upToNul(bytes(s, s.lastCharsRange())), str(probe.lastChars())) << t;
        // A length in bytes, as its use on the std::string below requires. A negative value means
        // that there is no word and must go together with a null from getFirstWord.
        int64_t n = s.firstWordLength();
        JXString* word = probe.getFirstWord();
        EXPECT_EQ(n < 0 ? "<null>" : upToNul(t.substr(0, static_cast<size_t>(n))), str(word)) << t;
    }
}

TEST_F(JXStringTest, ByteSubstringsAndSearchOnCJK) {
    JXString s("%s", kCJK4);
    // This family counts bytes, so the four characters start at 0, 3, 6 and 9, and Left(3) is one
    // whole character. rangeOfChars reports bytes too: the third character is found at 6 with
    // length 3.
    EXPECT_EQ(str(s.Left(3)), "\u4E2D");
    EXPECT_EQ(str(s.Right(3)), "\u8BD5");
    EXPECT_EQ(str(s.Mid(9)), "\u8BD5");
    EXPECT_EQ(str(s.Mid(3, 3)), "\u6587");
    EXPECT_EQ(str(s.subString(6, 100)), "\u6D4B\u8BD5");
    _JXRange r = s.rangeOfChars("\u6D4B", 0);
    EXPECT_EQ(r.location, 6);
    EXPECT_EQ(r.length, 3);
    EXPECT_EQ(s.rangeOfChars("\u4E2D", 1).location, -1);
    EXPECT_TRUE(s.containsChars("\u6587\u6D4B"));
    EXPECT_FALSE(s.containsChars("\u6587\u8BD5"));
    EXPECT_TRUE(s.hasPrefix("\u4E2D"));
    EXPECT_TRUE(s.hasSuffix("\u8BD5"));

    JXString abc("%s", "abc");
    // Arguments out of range are settled by each method in its own way. Right gives nothing when
    // asked for more than there is, Left and Mid return the whole text for a negative first
    // argument, and subString returns nothing. substringWithRangeChars moves a start of -1 to 0
    // and keeps the length of 2.
    struct Case {
        char const* what;
        std::string got;
        std::string expected;
    } const cases[] = {
        {"Right(5)", str(abc.Right(5)), ""},
        {"Right(0)", str(abc.Right(0)), ""},
        {"Left(-1)", str(abc.Left(-1)), "abc"},
        {"subString(-1,2)", str(abc.subString(-1, 2)), ""},
        {"subString(1,0)", str(abc.subString(1, 0)), ""},
        {"Mid(-2)", str(abc.Mid(-2)), "abc"},
        {"Mid(1,-1)", str(abc.Mid(1, -1)), ""},
        {"rangeChars(-1,2)", str(abc.substringWithRangeChars(JXRangeMake(-1, 2))), "ab"},
        {"rangeChars(3,1)", str(abc.substringWithRangeChars(JXRangeMake(3, 1))), ""},
    };
    for (auto const& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;

    // An empty needle matches where the search starts, with length 0. A null needle, one that runs
    // past the end, or a start at the end all give location -1.
    _JXRange empty = abc.rangeOfChars("", 2);
    EXPECT_EQ(empty.location, 2);
    EXPECT_EQ(empty.length, 0);
    EXPECT_EQ(abc.rangeOfChars(nullptr, 0).location, -1);
    EXPECT_EQ(abc.rangeOfChars("bcd", 0).location, -1);
    EXPECT_EQ(abc.rangeOfChars("c", 3).location, -1);
    EXPECT_EQ(abc.Find('c'), 2);
    // The terminator can be found as well, so searching for NUL gives the byte length.
    EXPECT_EQ(abc.Find('\0'), 3);
    EXPECT_EQ(abc.ReverseFind('a'), 0);
    EXPECT_EQ(abc.findChar('z'), -1);
    JXString none;
    EXPECT_EQ(none.Find('a'), -1);
    // A needle with an empty buffer is contained even in a string that has no buffer. A needle
    // without a buffer is not contained in "abc", and an empty prefix does not count as a prefix.
    JXString emptyWithBuffer(0L, "x");
    EXPECT_TRUE(none.containsString(&emptyWithBuffer));
    EXPECT_FALSE(abc.containsString(&none));
    EXPECT_FALSE(abc.hasPrefix(""));
}

TEST_F(JXStringTest, Replacing) {
    // Matches are taken from the left and do not overlap, so "aaa" becomes "ba". Inserted text is
    // not searched again, or "ab" to "abab" would never finish. An empty target changes nothing, a
    // null replacement deletes, and percent signs are plain text on both sides.
    struct Case {
        char const* text;
        char const* target;
        char const* replacement;
        std::string expected;
    } const cases[] = {
        {"aaa", "aa", "b", "ba"},
        {"a-b-c", "-", "", "abc"},
        {"a-b-c", "-", nullptr, "abc"},
        {"a%sb", "%s", "%d", "a%db"},
        {"\u4E2D-\u6587", "-", "\u6D4B", "\u4E2D\u6D4B\u6587"},
        {"abc", "", "x", "abc"},
        {"abc", "b", "b", "abc"},
        {"abab", "ab", "abab", "abababab"},
    };
    for (auto const& c : cases) {
        JXString s("%s", c.text);
        s.replacingOccurrencesOfChars(c.target, c.replacement);
        EXPECT_EQ(str(&s), c.expected) << c.text << " / " << c.target;
        JXString t("%s", c.text);
        EXPECT_EQ(str(t.stringByReplacingOccurrencesOfChars(c.target, c.replacement)), c.expected);
        // The string-returning form must leave its receiver as it was, unlike the in-place form
        // above.
        EXPECT_EQ(str(&t), c.text);
    }

    JXString three("%s", "x.x.x");
    char dot[] = ".";
    char dash[] = "-";
    // The receiver stays "x.x.x" throughout, which is why the last call still finds both dots to
    // delete. A count of 0 replaces one match, just as 1 does, and a negative count replaces them
    // all.
    EXPECT_EQ(str(three.replace(dot, dash, 1)), "x-x.x");
    EXPECT_EQ(str(three.replace(dot, dash, 0)), "x-x.x");
    EXPECT_EQ(str(three.replace(dot, dash, -1)), "x-x-x");
    EXPECT_EQ(str(three.replace(dot, nullptr, -1)), "xxx");

    JXString cjk("%s", kCJK4);
    JXString bang("%s", "!");
    // The range counts characters: {1, 2} takes out the two in the middle, 6 bytes, and puts one
    // byte in their place.
    cjk.replacingCharactersInRange(JXRangeMake(1, 2), &bang);
    EXPECT_EQ(str(&cjk), "\u4E2D!\u8BD5");
    JXString bytes("%s", "abcdef");
    bytes.deleteCharactersInRange(JXRangeMake(2, 100));
    EXPECT_EQ(str(&bytes), "ab");
}

TEST_F(JXStringTest, CaseAndPadding) {
    JXString mixed("%s", "Ab\u00E9\u4E2Dz");
    // Only ASCII letters change case. The bytes of the accented letter and the CJK character pass
    // through untouched.
    EXPECT_EQ(str(mixed.uppercaseString()), "AB\u00E9\u4E2DZ");
    EXPECT_EQ(str(mixed.lowercaseString()), "ab\u00E9\u4E2Dz");
    JXString cut("%s", "a\xE4\xB8"); // sequence cut short by the end
    // 0xE4 announces three bytes and only two are present, so the conversion has to stop at the
    // end of the text and still keep both.
    EXPECT_EQ(str(cut.uppercaseString()), "A\xE4\xB8");
    JXString none;
    // Without a buffer this still returns an object, whereas capitalizedString below returns null,
    // so callers of the latter must check.
    ASSERT_NE(none.uppercaseString(), nullptr);

    JXString title("%s", "hello wORLD");
    EXPECT_EQ(str(title.capitalizedString()), "Hello World");
    EXPECT_EQ(none.capitalizedString(), nullptr);

    char pad[] = ".";
    char cycle[] = "xyz";
    JXString ab("%s", "ab");
    JXString seven("%s", "abcdefg");
    EXPECT_EQ(str(ab.stringByPaddingToLength(5, pad, 0)), "ab...");
    EXPECT_EQ(str(seven.stringByPaddingToLength(5, pad, 0)), "abcde");
    // The last argument picks where in the pad text to begin, and -1 means its last character.
    // Four characters are needed here: z, then the cycle starts over with x, y and z.
    EXPECT_EQ(str(ab.stringByPaddingToLength(6, cycle, -1)), "abzxyz");
    EXPECT_EQ(str(ab.stringByPaddingToLength(-1, pad, 0)), "");
}

TEST_F(JXStringTest, Paths) {
    JXString folder("%s", "C:\\out\\");
    JXString empty(0L, "");
    JXString name("%s", "file.txt");
    JXString slashName("%s", "/x");
    // Backslashes come out as forward slashes. A folder that already ends in a separator gets no
    // second one, but a slash at the start of the appended name is kept, hence "file.txt//x".
    // Without a dot, pathExtension returns the whole text.
    struct Case {
        char const* what;
        JXString* got;
        std::string expected;
    } const cases[] = {
        {"append to folder", folder.stringByAppendingPathComponent(&name), "C:/out/file.txt"},
        {"append to empty", empty.stringByAppendingPathComponent(&name), "file.txt"},
        {"append leading slash", name.stringByAppendingPathComponent(&slashName), "file.txt//x"},
        {"last of folder", folder.lastPathComponent(), ""},
        {"last", _JXString("%s", "a\\b/c.d")->lastPathComponent(), "c.d"},
        {"extension", _JXString("%s", "a.b/c")->pathExtension(), "b/c"},
        {"no extension", _JXString("%s", "name")->pathExtension(), "name"},
        {"delete last", _JXString("%s", "a\\b\\c")->stringByDeletingLastPathComponent(), "a/b"},
        {"delete root", _JXString("%s", "/a")->stringByDeletingLastPathComponent(), ""},
        {"delete ext", _JXString("%s", "a.b/c")->stringByDeletingPathExtension(), "a"},
        {"delete none", _JXString("%s", "abc")->stringByDeletingPathExtension(), "abc"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(str(c.got), c.expected) << c.what;
}

TEST_F(JXStringTest, Classification) {
    // A symbol alone is not a prefix; something has to follow it. "HK$12" must give the longer
    // "HK$", and a suffix is found after "100" but not after the single digit 5.
    struct Case {
        char const* text;
        char const* prefixCurrency; // null: none
        char const* suffixCurrency;
    } const currency[] = {
        {"$5", "$", nullptr},
        {"$", nullptr, nullptr},
        {"HKD 5", "HKD", nullptr},
        {"HK$12", "HK$", nullptr},
        {"100\u20AC", nullptr, "\u20AC"},
        {"5\u20AC", nullptr, nullptr},
        {"\uFFE5100", "\uFFE5", nullptr},
    };
    for (auto const& c : currency) {
        JXString s("%s", c.text);
        JXString* p = s.hasPrefixCurrencySymbol();
        JXString* q = s.hasSuffixCurrencySymbol();
        EXPECT_EQ(p ? std::string(p->buffer) : "<null>",
                  c.prefixCurrency ? c.prefixCurrency : "<null>")
            << c.text;
        EXPECT_EQ(q ? std::string(q->buffer) : "<null>",
                  c.suffixCurrency ? c.suffixCurrency : "<null>")
            << c.text;
    }
    int count = 0;
    // Fixes both the order and the size of the table: an entry added ahead of "$" fails this check
    // and the count.
    EXPECT_STREQ(JXString::AllCurrencySymbols(&count)[26], "$");
    EXPECT_EQ(count, 54);

    // An empty text passes none of these. The two full-width tests differ in degree: ten letters
    // and one CJK character pass the first but not the second, as does one accented letter. Kana
    // is full width without being Chinese, and U+20001, a 4-byte character, counts as Chinese.
    struct Tests {
        char const* text;
        bool onlyNumber, onlyWhitespace, endsNumberSpace, fullWidth, fullWidthMore, chinese;
    } const tests[] = {
        {"123", true, false, false, false, false, false},
        {"", false, false, false, false, false, false},
        {" \t\n", false, true, false, false, false, false},
        {"12 ", false, false, true, false, false, false},
        {"1 ", false, false, false, false, false, false},
        {"\u4E2D\u6587\u5B57", false, false, false, true, true, true},
        {"abcdefghij\u4E2D", false, false, false, true, false, true},
        {"caf\u00E9", false, false, false, true, false, false},
        {"\u3042", false, false, false, true, true, false}, // kana
        {"\U00020001", false, false, false, true, true, true},
    };
    for (auto const& t : tests) {
        JXString s("%s", t.text);
        EXPECT_EQ(s.isOnlyNumber(), t.onlyNumber) << t.text;
        EXPECT_EQ(s.isOnlyWhitespace(), t.onlyWhitespace) << t.text;
        EXPECT_EQ(s.isEndsWithNumberAndWhitespace(), t.endsNumberSpace) << t.text;
        EXPECT_EQ(s.isHaveChar_FullWidth(), t.fullWidth) << t.text;
        EXPECT_EQ(s.isHaveChar_FullWidthMore(), t.fullWidthMore) << t.text;
        EXPECT_EQ(s.isHaveChar_ChineseSimplified(), t.chinese) << t.text;
    }
    JXString twoSpaces("%s", "a  ");
    // The argument is the least number of trailing spaces, two here. A minimum of 0 is refused
    // instead of being met by any text.
    EXPECT_TRUE(twoSpaces.isEndsWithWhitespaceMin(2));
    EXPECT_FALSE(twoSpaces.isEndsWithWhitespaceMin(3));
    EXPECT_FALSE(twoSpaces.isEndsWithWhitespaceMin(0));
    JXString none;
    // No buffer gives false, while an empty buffer gives true because it holds no byte that is not
    // a digit.
    EXPECT_FALSE(none.isDigit_ASCII());
    JXString emptyText(0L, "");
    EXPECT_TRUE(emptyText.isDigit_ASCII());
    EXPECT_TRUE(JXString::isUTF8StringStartWithPresetChineseNumber("\u4E09)x"));
    EXPECT_FALSE(JXString::isUTF8StringStartWithPresetChineseNumber("\u5341)"));
    JXString listNumber("%s", "12)");
    EXPECT_TRUE(listNumber.isStartsWithListNumber());
    JXString dashes("%s", "---");
    EXPECT_TRUE(dashes.isAllThisChar('-'));
}

TEST_F(JXStringTest, FirstWord) {
    // Punctuation at the start is a word by itself, and a CJK character is one too, while accented
    // letters join their neighbours. Apostrophe, hyphen, tab and closing marks end a word;
    // underscore, slash and asterisk do not.
    struct Case {
        char const* text;
        char const* expected; // null: no word
    } const cases[] = {
        {"hello world", "hello"},
        {",abc", ","},
        {"\u4F60\u597D", "\u4F60"},
        {"ab\u4F60", "ab"},
        {"\u00E9t\u00E9, x", "\u00E9t\u00E9"},
        {"\u201Cquoted", "\u201C"},
        {"word\u3002", "word"},
        {"x\ty", "x"},
        {"it's", "it"},
        {"a-b}", "a"},
        {"a_b/c*d e", "a_b/c*d"},
        {"\u00ABx", "\u00AB"},
        {"ab\u00BBc", "ab"},
        {"", nullptr},
    };
    for (auto const& c : cases) {
        JXString s("%s", c.text);
        JXString* word = s.getFirstWord();
        EXPECT_EQ(word ? str(word) : "<null>", c.expected ? c.expected : "<null>") << c.text;
    }
    // A first word far longer than any fixed buffer comes back whole.
    std::string longWord(5000, 'w');
    JXString s("%s", (longWord + " tail").c_str());
    EXPECT_EQ(str(s.getFirstWord()), longWord);
}

TEST_F(JXStringTest, WideAndUTF16) {
    JXString emoji("%s", "A\U0001F600");
    // Each wchar_t holds one UTF-16 unit, even where the type is wider. For U+1F600, subtracting
    // 0x10000 leaves 0xF600; its upper ten bits, 0x3D, give D83D and its lower ten, 0x200, give
    // DE00. The array ends with a zero and is freed by the caller.
    wchar_t* wide = emoji.wideString();
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide[0], L'A');
    EXPECT_EQ(static_cast<uint32_t>(wide[1]), 0xD83Du);
    EXPECT_EQ(static_cast<uint32_t>(wide[2]), 0xDE00u);
    EXPECT_EQ(wide[3], 0);
    free(wide);
    JXString bad("%s", "\x80x");
    // 0x80 cannot start a character, and one bad byte makes the whole conversion return null; the
    // valid "x" after it is not returned alone.
    EXPECT_EQ(bad.wideString(), nullptr);
    JXString none;
    EXPECT_EQ(none.wideString(), nullptr);
}

// Copies the pieces out so that a whole split can be compared at once. The cast is unchecked, so
// the array must hold only JXString objects.
std::vector<std::string> pieces(JXArray* array) {
    std::vector<std::string> out;
    for (long i = 0; i < array->count; i++) {
        auto* s = static_cast<JXString*>(array->objectAtIndex(static_cast<int>(i)));
        out.push_back(s->buffer ? std::string(s->buffer, static_cast<size_t>(s->byteLength))
                                : "<none>");
    }
    return out;
}

TEST_F(JXStringTest, Splitting) {
    using V = std::vector<std::string>;
    JXString commas("%s", ",a,");
    // Separators at the ends produce empty pieces, so two commas always make three.
    EXPECT_EQ(pieces(commas.componentsSeparatedByChars(",")), (V{"", "a", ""}));
    JXString cjk("%s", "\u4E2D\u3001\u6587\u3001");
    EXPECT_EQ(pieces(cjk.componentsSeparatedByChars("\u3001")), (V{"\u4E2D", "\u6587", ""}));
    JXString percent("%s", "a%sb%sc");
    EXPECT_EQ(pieces(percent.componentsSeparatedByChars("%s")), (V{"a", "b", "c"}));
    // A null separator puts the receiver itself into the array, not a copy, as the pointer
    // comparison shows. A factory string is used because a local one would end with the test's
    // scope while the array may still refer to it.
    JXString* heap = _JXString("%s", "x");
    JXArray* self = heap->componentsSeparatedByString(nullptr);
    ASSERT_EQ(self->count, 1);
    EXPECT_EQ(self->objectAtIndex(0), heap);

    JXCharacterSet* set = JXCharacterSet::characterSetWithChars(" \u3000");
    JXString words("%s", "  ab\u3000\u4E2D  c ");
    // Splitting by a set drops empty pieces, so runs of separators and those at the ends leave no
    // trace. A null set gives an empty array, not a null pointer.
    EXPECT_EQ(pieces(words.componentsSeparatedByCharactersInSet(set)), (V{"ab", "\u4E2D", "c"}));
    EXPECT_EQ(words.componentsSeparatedByCharactersInSet(nullptr)->count, 0);
}

TEST_F(JXStringTest, TrimmingAndSetSearch) {
    JXCharacterSet* white = JXCharacterSet::whitespaceAndNewlineCharacterSet(false);
    JXString spaces("%s", "   ");
    // The flags select the front and the end. Trimming an all-blank text on both sides leaves no
    // buffer at all; trimming only the end stops at the first character and keeps one space.
    EXPECT_EQ(str(spaces.stringByTrimmingCharactersInSet(white, true, true)), "<none>");
    EXPECT_EQ(str(spaces.stringByTrimmingCharactersInSet(white, false, true)), " ");
    JXString padded("%s", " \n\u4E2D x \t");
    EXPECT_EQ(str(padded.stringByTrimmingCharactersInSet(white, true, true)), "\u4E2D x");
    EXPECT_EQ(str(padded.stringByTrimmingCharactersInSet(white, true, false)), "\u4E2D x \t");
    EXPECT_EQ(str(padded.stringByTrimmingCharactersInSet(nullptr, true, true)), " \n\u4E2D x \t");

    // Removing the minus also removes the space after it. A lone "-" and an empty pair of brackets
    // stay as they are, since nothing would be left.
    struct Case {
        char const* text;
        std::string negative;
        std::string brackets;
    } const cases[] = {
        {"- 12", "12", "- 12"},
        {"-", "-", "-"},
        {"( 12 )", "( 12 )", "12"},
        {"()", "()", "()"},
    };
    for (auto const& c : cases) {
        JXString s("%s", c.text);
        EXPECT_EQ(str(s.stringByRemovingPrefixNegative()), c.negative) << c.text;
        EXPECT_EQ(str(s.stringByRemovingPrefixBrackets()), c.brackets) << c.text;
    }

    JXCharacterSet* han = JXCharacterSet::characterSetWithChars("\u6587");
    JXString cjk("%s", "a\u4E2D\u6587b\u6587");
    _JXRange r = cjk.rangeOfCharacterFromSet(han, 0, 0);
    EXPECT_EQ(r.location, 2); // character index, not byte index
    EXPECT_EQ(r.length, 1);
    // The characters are numbered 0 to 4, so a search from 3 passes the match at 2 and finds the
    // one at 4. Starting at 5, the end, finds nothing.
    EXPECT_EQ(cjk.rangeOfCharacterFromSet(han, 0, 3).location, 4);
    EXPECT_EQ(cjk.rangeOfCharacterFromSet(han, 0, 5).location, -1);
    EXPECT_EQ(cjk.rangeOfCharacterFromSet(han->invertedSet(), 0, 1).location, 1);
    JXCharacterSet* letters = JXCharacterSet::characterSetWithChars("AB");
    EXPECT_EQ(cjk.rangeOfCharacterFromSet(letters, JXCaseInsensitiveSearch, 0).location, 0);
    // The backwards option moves the start past a one-byte first character.
    JXCharacterSet* a = JXCharacterSet::characterSetWithChars("ab");
    EXPECT_EQ(cjk.rangeOfCharacterFromSet(a, JXBackwardsSearch, 0).location, 3);
    EXPECT_EQ(cjk.rangeOfCharacterFromSet(nullptr, 0, 0).location, -1);

    ASSERT_EQ(JXString::AllCurrencySymbolsArray()->count, 54);
    // Both calls must return the same object. The array is shared for the whole process, which is
    // why the suite's setup builds it ahead of the tests.
    EXPECT_EQ(JXString::AllCurrencySymbolsArray(), JXString::AllCurrencySymbolsArray());
}

// Adds a temporary directory for each test. Every file made in it has to be listed in files_, or
// the directory cannot be removed.
class JXStringFileTest : public JXStringTest {
protected:
    void SetUp() override {
        JXStringTest::SetUp();
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/jxstringXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    // Files go first because rmdir removes only an empty directory. The base class is closed last,
    // mirroring SetUp.
    void TearDown() override {
        for (auto const& f : files_)
            unlink(f.c_str());
        rmdir(dir_.c_str());
        JXStringTest::TearDown();
    }
    // Writes content by its size in binary mode, so NUL bytes and line ends reach the disk
    // unchanged, and registers the path for removal.
    std::string file(char const* name, std::string const& content) {
        std::string path = dir_ + "/" + name;
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(content.data(), 1, content.size(), f);
        fclose(f);
        files_.push_back(path);
        return path;
    }
    std::string dir_;
    std::vector<std::string> files_;
};

TEST_F(JXStringFileTest, ReadWholeFileAndLines) {
    JXString* path = _JXString("%s", file("nul.bin", std::string("ab\0cd", 5)).c_str());
    JXString* s = JXString::InitWithFile(path, "rb");
    ASSERT_NE(s, nullptr);
    // Five bytes are on disk, but the text ends at the first NUL.
    EXPECT_EQ(str(s), "ab");
    EXPECT_EQ(s->retainCount(), 1);
    s->release(true);
    JXString* emptyPath = _JXString("%s", file("empty", "").c_str());
    // A null mode is accepted, and an empty file gives an object of length 0. Null is returned for
    // a file that is missing or a path that is null, so callers can tell the cases apart.
    s = JXString::InitWithFile(emptyPath, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->byteLength, 0);
    s->release(true);
    JXString* missing = _JXString("%s/missing", dir_.c_str());
    EXPECT_EQ(JXString::InitWithFile(missing, "r"), nullptr);
    EXPECT_EQ(JXString::InitWithFile(nullptr, "r"), nullptr);

    std::string lines = file("lines.txt", "\xEF\xBB\xBFone\r\ntwo\n" + std::string(5000, 'x'));
    std::vector<std::string> got;
    // The handler is a plain function pointer, so the lambda captures nothing and reaches the
    // vector through the context argument. push_back stores a copy of each line.
    JXString::ReadFileWithLineHandler(lines.c_str(), &got, [](void* ctx, char const* line) {
        static_cast<std::vector<std::string>*>(ctx)->push_back(line);
    });
    // Three lines arrive in four calls, because the one with 5000 characters is delivered in two
    // parts. The byte order mark is dropped and the newline removed, but a carriage return stays.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], "one\r");
    EXPECT_EQ(got[1], "two");
    EXPECT_EQ(got[2].size() + got[3].size(), 5000u);
}

TEST_F(JXStringFileTest, WriteWithEncoding) {
    std::string path = dir_ + "/out.txt";
    // Registered by hand, since the string under test creates this file and not the helper.
    files_.push_back(path);
    JXString* target = _JXString("%s", path.c_str());
    // Encoding 10 writes the low byte of each unit first, without a byte order mark, and 0 writes
    // the UTF-8 bytes as they are. An empty text reports false.
    struct Case {
        char const* text;
        JXStringEncoding encoding;
        std::string bytes;
        bool ok;
    } const cases[] = {
        {"A", 10, std::string("A\0", 2), true},
        {"\U0001F600", 10, std::string("\x3D\xD8\x00\xDE", 4), true},
        {"A\u00E9", 0, "A\xC3\xA9", true},
        {"", 10, "", false},
    };
    for (auto const& c : cases) {
        JXString s("%s", c.text);
        EXPECT_EQ(s.writeToFileWithEncoding(target, true, true, c.encoding), c.ok) << c.text;
        FILE* f = fopen(path.c_str(), "rb");
        // The file has to exist after the failed write too, and be empty: the three bytes of the
        // case before must be gone.
        ASSERT_NE(f, nullptr);
        char buf[64];
        size_t n = fread(buf, 1, sizeof buf, f);
        fclose(f);
        EXPECT_EQ(std::string(buf, n), c.bytes) << c.text;
    }
}

} // namespace
