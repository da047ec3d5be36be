/*
 * Checks number recognition with tables of short texts, each listed with its expected verdict. The
 * category predicates take string objects, including the separators, which the tests wrap in a
 * small owner; the format detector and the free helper functions work on plain C strings. One
 * currency list serves the currency predicate, the detector and the trimmer, so its order affects
 * several tables. The fixture compares the live object count before and after each test, so a
 * string left behind by a predicate or a test fails it.
 */
#include "foundation/JXNumberFormat.h"

#include "foundation/JXObject.h"
#include "foundation/JXString.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// The head of the converter's currency list, in its order (the first match wins).
const char* kSymbols[] = {"USD", "EUR", "HK$", "$", "\xE2\x82\xAC", "\xC2\xA3"};
const int kSymbolCount = sizeof(kSymbols) / sizeof(kSymbols[0]);

// Owns the strings one test case needs.
struct Text {
    // Holds the single reference from new and drops it in the destructor, so a Text must not be
    // copied: both copies would release the same string.
    explicit Text(const char* s) : str(new JXString(static_cast<long>(-1), s)) {}
    ~Text() { str->release(true); }
    JXString* str;
};

class JXNumberFormatTest : public ::testing::Test {
protected:
    void SetUp() override { live_ = JXObjectLiveCount(); }
    // Runs after the test body's locals are gone, so the Text strings have already been released
    // when the counts are compared.
    void TearDown() override { EXPECT_EQ(JXObjectLiveCount(), live_); }
    int64_t live_ = 0;
};

// General accepts only the plain form of a number, while Number also allows leading zeros, padded
// fractions, long integers and grouping. "1.50" therefore fails the first and passes the second.
TEST_F(JXNumberFormatTest, GeneralAndNumber) {
    Text point("."), comma(","), blank(" ");
    struct Case {
        const char* text;
        bool general; // decimal "."
        bool number;  // decimal ".", grouping ","
    } cases[] = {
        {"12", true, true},
        {"0.5", true, true},
        {".5", true, true},
        {"0.50", true, true}, // trailing zeros only matter after a non-zero integer part
        {"  -12.25\n", true, true},
        {"012", false, true},  // leading zero
        {"1.50", false, true}, // trailing zero of the fraction
        {"12.", false, false}, // separator at the end
        {"1-2", false, false},
        {"1.2.3", false, false},
        {"123456789012", false, true}, // more than 11 integer digits
        {"1,234.5", false, true},
        {"-12,345", false, true},
        {"12,34", false, false},
        {"1,234.", false, false},
        {"1 234", false, true}, // blanks go before the grouping test
        {"1,2345", false, false},
        {" \t", false, false}, // white space only
        {"", false, false},
        {"-", false, false},
    };
    for (const Case& c : cases) {
        Text t(c.text);
        EXPECT_EQ(JXRegex::IsStringNumberCategory_General(t.str, point.str), c.general)
            << "General: '" << c.text << "'";
        EXPECT_EQ(JXRegex::IsStringNumberCategory_Number(t.str, point.str, comma.str), c.number)
            << "Number: '" << c.text << "'";
    }
    // A blank as grouping separator is kept and validated as one.
    Text spaced("12 345 678");
    // Here the comma is the decimal separator and the blank groups digits. "12 345 678" passes
    // because each group after the first has three digits; "12 34" fails on its last group.
    EXPECT_TRUE(JXRegex::IsStringNumberCategory_Number(spaced.str, comma.str, blank.str));
    Text badSpaced("12 34");
    EXPECT_FALSE(JXRegex::IsStringNumberCategory_Number(badSpaced.str, comma.str, blank.str));
    EXPECT_FALSE(JXRegex::IsStringNumberCategory_General(nullptr, point.str));
}

// Position is 1 for a symbol in front of the amount, 2 for one behind it and 0 for no match;
// grouped tells whether the amount uses the grouping separator. "$1,234" gives 1 and true, "12%"
// gives 2 and false.
TEST_F(JXNumberFormatTest, CurrencyAndPercentage) {
    Text point("."), comma(",");
    struct Case {
        const char* text;
        int currency;
        bool currencyGrouped;
        int percent;
        bool percentGrouped;
    } cases[] = {
        {"$12", 1, false, 0, false},   {"12\xE2\x82\xAC", 2, false, 0, false},
        {"$1,234", 1, true, 0, false}, {"USD 1,234.50", 1, true, 0, false},
        {"HK$5", 1, false, 0, false}, // the longer symbol comes first in the list
        {"$", 0, false, 0, false},    // a symbol alone is no amount
        {" $ ", 0, false, 0, false},   {"$abc", 0, false, 0, false},
        {"12%", 0, false, 2, false},   {"1,234%", 0, false, 2, true},
        {"%", 0, false, 0, false}, // a sign alone is no amount
        {"12%%", 0, false, 0, false},  {"", 0, false, 0, false},
    };
    for (const Case& c : cases) {
        Text t(c.text);
        JXNumberSymbolMatch cur = JXRegex::IsStringNumberCategory_Currency(
            t.str, point.str, comma.str, kSymbols, kSymbolCount);
        EXPECT_EQ(cur.position, c.currency) << "Currency: '" << c.text << "'";
        EXPECT_EQ(cur.grouped, c.currencyGrouped) << "Currency: '" << c.text << "'";
        // Each text goes through both predicates, so the table also shows that a currency amount
        // is not taken for a percentage, nor the reverse.
        JXNumberSymbolMatch pct =
            JXRegex::IsStringNumberCategory_Percentage(t.str, point.str, comma.str);
        EXPECT_EQ(pct.position, c.percent) << "Percentage: '" << c.text << "'";
        EXPECT_EQ(pct.grouped, c.percentGrouped) << "Percentage: '" << c.text << "'";
    }
}

// Category 0 rejects the text, 1 accepts it without settling the role of a separator, and 2 means
// the separators could be told apart. "1,234" gets 1 because the comma could group or mark
// decimals; "1,23" gets 2 because two digits cannot form a group. A separator that repeats, as in
// "123,456,789", must be grouping.
TEST_F(JXNumberFormatTest, DetectNumberFormat) {
    struct Case {
        const char* text;
        bool withSymbols;
        uint32_t category;
        char grouping;
        char decimal;
    } cases[] = {
        {"1234", true, 1, 0, 0},
        {"1,234", true, 1, 0, ','}, // three digits behind: cannot tell
        {"1,23", true, 2, 0, ','},
        {"123,456.78", true, 2, ',', '.'},
        {"1,234.56", true, 0, ',', '.'}, // first group of one digit before ','
        {"1.234,56", true, 2, '.', ','},
        {"123 456 789", true, 2, ' ', 0},
        {"1 234 567", true, 0, 0, 0}, // every group before a separator needs 3 digits
        {"12 345", true, 0, 0, 0},
        {"123,456,789", true, 2, ',', 0},
        {",5", true, 0, 0, 0},      // separator first
        {"0,123", true, 2, 0, ','}, // leading zero: a decimal comma
        {"1.2.3,4", true, 0, 0, 0}, // the rightmost separator twice... and '.' twice
        {"1,2.3'4", true, 0, 0, 0}, // three separators
        {"(12)", true, 1, 0, 0},
        {"(12)", false, 0, 0, 0},
        {"-$123,456.50", true, 2, ',', '.'},
        {"-$1,234.50", true, 0, ',', '.'},
        {"12%", true, 1, 0, 0},
        {"12a%", true, 0, 0, 0},
        {"12)", true, 0, 0, 0},
        {"(12", true, 0, 0, 0},
        {"$", true, 0, 0, 0}, // no digit: not a number
        {"", true, 0, 0, 0},
        {"1234567890123456", true, 0, 0, 0},          // 16 digits
        {"1234567890123456789012345", true, 0, 0, 0}, // 25 bytes
    };
    for (const Case& c : cases) {
        // Without a symbol list the detector also refuses parentheses: "(12)" drops from category
        // 1 to 0.
        uint64_t r = JXRegex::JXDetectNumberFormat(c.text, c.withSymbols ? kSymbols : nullptr,
                                                   c.withSymbols ? kSymbolCount : 0);
        EXPECT_EQ(JXNumberFormatCategory(r), c.category) << "'" << c.text << "'";
        // Separators are compared unless the row expects zero throughout. A rejected text can
        // still report them: "1,234.56" has category 0 but yields ',' and '.'.
        if (c.category != 0 || c.grouping != 0 || c.decimal != 0) {
            EXPECT_EQ(JXNumberFormatGrouping(r), c.grouping) << "'" << c.text << "'";
            EXPECT_EQ(JXNumberFormatDecimal(r), c.decimal) << "'" << c.text << "'";
        }
    }
    // For null the whole packed result is zero, not just its category.
    EXPECT_EQ(JXRegex::JXDetectNumberFormat(nullptr, kSymbols, kSymbolCount), 0u);
}

TEST_F(JXNumberFormatTest, Helpers) {
    struct Trim {
        const char* in;
        const char* out;
    } trims[] = {
        {"  -($1,234.50)  ", "1,234.50"},
        {"12 EUR", "12 "},
        {"50%", "50"},
        {"$", ""},
        {"   ", ""},
        {"-(x)", ""},
    };
    for (const Trim& t : trims) {
        char buf[64];
        // The trimmer edits its argument in place, so the literal is copied into a writable
        // buffer, which must be large enough for the longest input.
        strcpy(buf, t.in);
        trimInvalidChars(buf, kSymbols, kSymbolCount);
        EXPECT_STREQ(buf, t.out) << "'" << t.in << "'";
    }
    struct Thousand {
        const char* text;
        char grouping;
        bool valid;
    } thousands[] = {
        {"123,456", ',', true}, {"1,234", ',', false}, {"-123,4", ',', true},
        {"1.5", ',', true},     {".5", ',', false},    {"1.2,3", ',', false},
        {"12-3", ',', false},   {"", ',', false},      {"\xC3\xA9", ',', false},
    };
    // The group before a separator needs three digits, even the first, so "1,234" fails; the
    // digits after the last separator are not counted, so "-123,4" passes.
    for (const Thousand& t : thousands) {
        EXPECT_EQ(isValidThousandFormat(t.text, t.grouping), t.valid) << "'" << t.text << "'";
    }
    Text sep(","), grouped("-1,234,567"), shortGroup("1,2"), digits("-007");
    // Unlike the check above, this one allows a short first group but wants three digits in each
    // later one: "-1,234,567" passes and "1,2" fails.
    EXPECT_TRUE(JXRegex::ValidateIntegerPart(grouped.str, sep.str));
    EXPECT_FALSE(JXRegex::ValidateIntegerPart(shortGroup.str, sep.str));
    // Without a separator argument, a minus sign and leading zeros are accepted.
    EXPECT_TRUE(JXRegex::ValidateIntegerPart(digits.str));
    EXPECT_FALSE(JXRegex::ValidateDecimalPart(sep.str));
    EXPECT_TRUE(isValidChars("1 234,5'6"));
    // A minus sign is what separates the two character sets here: this one refuses it, the native
    // one accepts it.
    EXPECT_FALSE(isValidChars("-1"));
    EXPECT_TRUE(isValidNativeNumberChars("-1"));
}

} // namespace
