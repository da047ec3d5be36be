/*
 * Exercises the UTF-8 checks and conversions, the in-place string edits, the random names and the
 * allocation wrappers, mostly through tables of inputs with expected results. The tests share no
 * fixture and can run in any order. Much of the weight is on edges: cut sequences, buffers with no
 * room left, empty patterns, zero counts. Strings made by the conversions are released with free,
 * while blocks from the allocation wrappers go through jxfree or a reallocation to zero.
 */
#include "foundation/jx_utf8.h"

#include "foundation/JXLog.h"
#include "foundation/jx_alloc.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// The check looks only at whether each lead byte is followed by enough continuation bytes, so
// five- and six-byte forms pass here although the strict test below refuses them.
TEST(jx_utf8Test, StructureChecks) {
    struct Case {
        char const* text;
        bool valid;
    } const cases[] = {
        {"", true},
        {"\xC3\xA9", true},
        {"\xC3", false},
        {"\xA9", false},
        {"\xC3\x41", false},
        {"\xE4\xB8\xAD", true},
        {"\xE4\xB8", false},
        {"\xF0\x9F\x98\x80", true},
        {"\xFC\x80\x80\x80\x80\x80", true},
        {"\xFE\x80\x80\x80\x80", true}, // structure only: lead FE takes four
        {"a\xF8\x80\x80\x80", false},
    };
    for (auto const& c : cases)
        EXPECT_EQ(JXStringIsUTF8Chars(c.text), c.valid) << testing::PrintToString(c.text);

    // First and last byte of each lead range. A continuation byte such as BF counts as length 1,
    // and so does FE, although the structure check above lets FE take four more bytes.
    struct Lead {
        unsigned char byte;
        int length;
    } const leads[] = {{0x41, 1}, {0xBF, 1}, {0xC0, 2}, {0xDF, 2}, {0xE0, 3}, {0xEF, 3}, {0xF0, 4},
                       {0xF7, 4}, {0xF8, 5}, {0xFB, 5}, {0xFC, 6}, {0xFD, 6}, {0xFE, 1}, {0xFF, 1}};
    for (auto const& l : leads) {
        // Only the lead byte and a terminator are given, so the length must come from the lead
        // alone; a caller cannot take it as proof that the remaining bytes are there.
        char text[2] = {static_cast<char>(l.byte), 0};
        EXPECT_EQ(JXStringUTF8Char1Length(text), l.length) << int(l.byte);
    }
}

// The strict form of RFC 3629: overlong forms, surrogates, values past U+10FFFF and a cut
// sequence end the well-formed part before them.
TEST(jx_utf8Test, WellFormedLength) {
    // The length is in bytes, not characters: the second case is 3 + 2 + 1 + 4 + 1 + 4 + 1 + 4 =
    // 20. The last case builds its string with an explicit size, because a zero byte counts as
    // well-formed text and must not end the scan.
    struct Case {
        std::string text;
        size_t length;
    } const cases[] = {
        {"plain ASCII text", 16},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80 \xF0\xA0\x80\x80 \xF0\x9D\x91\xA5", 20},
        {"\xF4\x8F\xBF\xBF", 4},       // U+10FFFF
        {"\xEF\xBF\xBD", 3},           // U+FFFD
        {"ab\xF4\x90\x80\x80", 2},     // past U+10FFFF
        {"ab\xC0\xAF", 2},             // overlong '/'
        {"ab\xE0\x80\xAF", 2},         // overlong, three bytes
        {"ab\xF0\x80\x80\xAF", 2},     // overlong, four bytes
        {"ab\xED\xA0\x80", 2},         // a surrogate
        {"ab\xF0\x9F\x98", 2},         // cut
        {"ab\x80", 2},                 // a continuation byte alone
        {"ab\xF8\x88\x80\x80\x80", 2}, // five bytes
        {std::string("a\0b", 3), 3},
    };
    for (auto const& c : cases)
        EXPECT_EQ(jx_utf8_well_formed_length(c.text.data(), c.text.size()), c.length)
            << testing::PrintToString(c.text);
    EXPECT_EQ(jx_utf8_well_formed_length(nullptr, 4), 0u);
}

TEST(jx_utf8Test, WideConversions) {
    // U+1F600 becomes a surrogate pair even where wchar_t has 32 bits: less 0x10000 it is 0xF600,
    // whose upper ten bits 0x3D give D83D and lower ten bits 0x200 give DE00.
    wchar_t* w = jx_wchar_from_utf8("\xF0\x9F\x98\x80");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(static_cast<uint32_t>(w[0]), 0xD83Du);
    EXPECT_EQ(static_cast<uint32_t>(w[1]), 0xDE00u);
    EXPECT_EQ(w[2], 0);
    free(w);
    EXPECT_EQ(jx_wchar_from_utf8("\x80"), nullptr);
    EXPECT_EQ(jx_wchar_from_utf8(nullptr), nullptr);
    w = jx_wchar_from_utf8("");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w[0], 0);
    free(w);
    // A sequence cut short by the end must not read past the terminator.
    w = jx_wchar_from_utf8("a\xE4\xB8");
    // The result is left unchecked since only the reading matters here; free accepts null as well.
    free(w);

    // The count of 3 fits a 32-bit wchar_t, where each character is one element; with 16 bits the
    // last one would take two.
    wchar_t const wide[] = L"a\u4E2D\U0001F600";
    char* utf8 = jx_utf8_from_wchar_ICONV(wide, 3);
    ASSERT_NE(utf8, nullptr);
    EXPECT_STREQ(utf8, "a\u4E2D\U0001F600");
    free(utf8);
    // A count of zero gives null, not an empty string, unlike the conversion of "" in the other
    // direction.
    EXPECT_EQ(jx_utf8_from_wchar_ICONV(wide, 0), nullptr);
    utf8 = jx_utf8_from_wchar(wide, 3);
    ASSERT_NE(utf8, nullptr);
    EXPECT_STREQ(utf8, "a\u4E2D\U0001F600");
    free(utf8);
    wchar_t const surrogate[] = {0xD800, 0};
    EXPECT_EQ(jx_utf8_from_wchar(surrogate, 1), nullptr);

    // Both the capacity and the result are in bytes: four units make 8, and the three units
    // written make 6.
    uint16_t units[4] = {};
    EXPECT_EQ(jx_utf8_to_utf16("A\xF0\x9F\x98\x80", 5, units, 8), 6u);
    EXPECT_EQ(units[0], 0x41);
    EXPECT_EQ(units[1], 0xD83D);
    EXPECT_EQ(units[2], 0xDE00);
    // A bad byte becomes U+FFFD and the conversion goes on, where jx_wchar_from_utf8 gives null
    // for a stray byte.
    EXPECT_EQ(jx_utf8_to_utf16("a\xFF", 2, units, 8), 4u);
    EXPECT_EQ(units[1], 0xFFFD);
    EXPECT_EQ(jx_utf8_to_utf16("abc", 3, units, 4), 0u); // does not fit
}

// The size includes the terminator, so 5 leaves four bytes of name: "abcd", or one three-byte
// character, as a second would need seven bytes in all.
TEST(jx_utf8Test, LastFilename) {
    struct Case {
        char const* path;
        unsigned long size;
        std::string expected;
    } const cases[] = {
        {"/x/a/b:c.txt", 64, "b_c.txt"},
        {"dir\\sub\\na me?.pdf", 64, "na_me_.pdf"},
        {"/x/a/", 64, "invalid_name"},
        {"/x/:", 64, "invalid_name"},
        {"", 64, "invalid_name"},
        {"/x/.", 64, "invalid_name"},
        {"/x/..", 64, "invalid_name"},
        {"..", 64, "invalid_name"},
        {"a/abcdefgh", 5, "abcd"},
        {"a/\u65E5\u672C", 5, "\u65E5"},
        {"a/\u65E5", 3, ""}, // the first character does not fit: empty
        {"a/..x", 64, "..x"},
        {"a/...", 2, "invalid_name"}, // cut to "." : still not a usable name
        {"\u65E5\u672C.txt", 64, "\u65E5\u672C.txt"},
        {"a/\x01\x02", 64, "invalid_name"},
        {"a/", 4, "inv"},
    };
    for (auto const& c : cases) {
        // One byte more than the function is told about, filled with '#', so that a write just
        // past the stated size shows.
        std::vector<char> out(c.size + 1, '#');
        jx_utf8_last_filename(c.path, out.data(), c.size);
        // The fallback name is cut to the size too: with size 2, "invalid_name" is expected as
        // "i".
        std::string expected = c.expected.substr(0, c.size - 1);
        EXPECT_EQ(std::string(out.data()), expected) << c.path << " size " << c.size;
        EXPECT_EQ(out[c.size], '#') << "wrote past the buffer for " << c.path;
    }
    // A null path gives an empty string, not the fallback name.
    char small[4] = "xyz";
    jx_utf8_last_filename(nullptr, small, sizeof small);
    EXPECT_STREQ(small, "");
    jx_utf8_last_filename("abc", small, 0); // nothing may be written
}

// Replaced text is not scanned again: "ab" to "abab" ends after one step, and removing "ab" from
// "aabb" leaves the "ab" formed by the join. An empty pattern changes nothing and returns false.
TEST(jx_utf8Test, ReplaceAndRemove) {
    struct Case {
        char const* text;
        char const* pattern;
        char const* replacement;
        bool ignoreCase;
        std::string expected;
        bool changed;
    } const cases[] = {
        {"ab", "ab", "abab", false, "abab", true}, {"abab", "ab", "", false, "", true},
        {"aabb", "ab", "", false, "ab", true},     {"ArialBOLD", "bold", "", true, "Arial", true},
        {"x,y,z", ",", "-", false, "x-y-z", true}, {"abc", "z", "y", false, "abc", false},
        {"", "a", "b", false, "", false},          {"abc", "", "b", false, "abc", false},
    };
    for (auto const& c : cases) {
        char buffer[64];
        strcpy(buffer, c.text);
        EXPECT_EQ(jx_replace_substring(buffer, c.pattern, c.replacement, c.ignoreCase), c.changed)
            << c.text;
        EXPECT_EQ(std::string(buffer), c.expected) << c.text;
    }
    // The bounded form never grows the text past its buffer.
    char tight[7] = "a.b.c";
    // Each replacement adds one byte. The first makes six characters plus the terminator, exactly
    // 7; the second would need 8, so that dot stays, and the result is still true.
    EXPECT_TRUE(jx_replace_substring(tight, sizeof tight, ".", "--", false));
    EXPECT_STREQ(tight, "a--b.c");
    char full[6] = "a.b.c";
    EXPECT_FALSE(jx_replace_substring(full, sizeof full, ".", "--", false));
    EXPECT_STREQ(full, "a.b.c");

    char font[] = "ArialBOLDItalic-MT";
    // The empty entry is passed over and does not end the list, so the patterns after it are still
    // removed.
    char const* patterns[] = {"bold", "", "italic", "-MT"};
    EXPECT_TRUE(jx_remove_substrings(font, patterns, 4, true));
    EXPECT_STREQ(font, "Arial");
    char abab[] = "abab";
    char const* ab[] = {"ab"};
    EXPECT_TRUE(jx_remove_substrings(abab, ab, 1, false));
    EXPECT_STREQ(abab, "");
    EXPECT_FALSE(jx_remove_substrings(abab, ab, 0, false));
}

TEST(jx_utf8Test, CStringHelpers) {
    char const text[] = "Hello";
    // The result points into the searched text, hence the comparison of pointers.
    EXPECT_EQ(jx_strcasestr(text, "LL"), text + 2);
    EXPECT_EQ(jx_strcasestr(text, ""), text);
    EXPECT_EQ(jx_strcasestr(text, "xyz"), nullptr);
    // Only the ASCII letters change here; the two-byte capital É stays as it is.
    char out[16];
    EXPECT_STREQ(jx_utf8_strtolower("AB\u00C9C", out, sizeof out), "ab\u00C9c");
    char trimmed[] = " \t a b \n";
    EXPECT_STREQ(jx_trim(trimmed), "a b");
    char all[] = " a b\tc ";
    EXPECT_STREQ(jx_trim_all(all), "abc");
    char slashes[] = "a\\b\\c";
    EXPECT_STREQ(jx_chars_replace_backslashes_with_slashes(slashes), "a/b/c");
}

TEST(jx_utf8Test, RandomNamesPerThread) {
    std::string const full = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::string const upper = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::vector<std::string> names(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++) {
        // t is captured by value because the loop goes on changing it. Each thread writes only its
        // own element of names, which has its full size beforehand, so no lock is needed.
        threads.emplace_back([&, t] {
            char name[33];
            std::string all;
            for (int i = 0; i < 50; i++) {
                jx_get_rand_str(name, 8);
                EXPECT_EQ(strlen(name), 8u);
                EXPECT_EQ(std::string(name).find_first_not_of(full), std::string::npos);
                jx_path_get_rand_str(name, 32);
                EXPECT_EQ(std::string(name).find_first_not_of(upper), std::string::npos);
                all += name;
            }
            names[t] = all;
        });
    }
    // Joining comes before names is read, and a thread still joinable when destroyed would end the
    // process.
    for (auto& th : threads)
        th.join();
    // Each thread seeds its own generator: no two threads produce the same sequence.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());

    // A length of zero leaves the buffer untouched, without even a terminator, while an empty
    // alphabet gives an empty string.
    char unchanged[4] = "abc";
    jx_get_rand_str(unchanged, 0);
    EXPECT_STREQ(unchanged, "abc");
    jx_generate_random_string(unchanged, 3, "");
    EXPECT_STREQ(unchanged, "");
}

TEST(jx_allocTest, SizesAndFailures) {
    EXPECT_EQ(jxmallocn(0, 0), nullptr);
    // A zero count gives null even with a negative size; a zero size with a count of 10 throws, as
    // the next test shows.
    EXPECT_EQ(jxmallocn(0, -5), nullptr);
    EXPECT_EQ(jxmalloc(0), nullptr);
    void* block = jxrealloc(nullptr, 16);
    ASSERT_NE(block, nullptr);
    // The block is gone after this call and must not be freed again.
    EXPECT_EQ(jxreallocn(block, 0, 4), nullptr); // frees
    jxfree(nullptr);
    char* copy = copyJXString("abc");
    EXPECT_STREQ(copy, "abc");
    jxfree(copy);
    // This must hold before the next call: with logging on, %s would take the number 5 for a
    // pointer.
    EXPECT_FALSE(JXLogIsEnabled());
    JXLog("%s %d", 5); // arguments that do not match: logging is off, nothing happens
    JXLogClose();
}

// A request that is invalid or cannot be met throws, so that the page or document that made it
// fails and the process goes on to clean up.
TEST(jx_alloc, InvalidAndImpossibleRequestsThrow) {
    // The last product is 2147483646, which still fits a signed 32-bit integer, yet the request is
    // refused.
    struct Case {
        int64_t count;
        int32_t size;
    } const bogus[] = {{10, 0}, {-1, 4}, {1073741823, 2}};
    for (auto const& c : bogus)
        EXPECT_THROW(jxmallocn(c.count, c.size), std::bad_alloc) << c.count << " x " << c.size;
    EXPECT_THROW(jxmalloc(-1), std::bad_alloc);
    EXPECT_THROW(jxrealloc(nullptr, -1), std::bad_alloc);
}

} // namespace
