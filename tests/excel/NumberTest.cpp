// Number recognition of cell texts: value text, category, negative form and format code.
#include "excel/JXExcelNumber.h"
#include "excel/JXExcelRunText.h"
#include "foundation/JXColor.h"
#include "foundation/JXString.h"
#include "support/ExcelTestSupport.h"

using jx_test::ExcelTest;

namespace {
// One row pairs a cell text and its settings with the number and format it must give. In rows with
// a null value the code is never read, so it may be null as well.
struct Case {
    const char* text;
    int separatorKind; // 1 ",", 2 ".", 0 automatic
    bool red;
    const char* value; // null: not a number
    const char* code;  // "" with id 0 for General
};

// Neighbouring rows differ in one respect to pin one rule each. "42" in black stays 42 in General
// format, while the same text in red becomes -42 with the code 0;[Red]0. Under kind 0 the digits
// decide: "1,234" reads as 1234, but "1,5" as 1.5.
const Case kCases[] = {
    {"42", 1, false, "42", ""},
    {"-42", 1, false, "-42", ""},
    {"(42)", 1, false, "-42", "0_);(0)"},
    {"42", 1, true, "-42", "0;[Red]0"},
    {"(1,234.50)", 1, true, "-1234.50", "#,##0.00_);[Red](#,##0.00)"},
    {"1.50", 1, false, "1.50", "0.00_ "},
    {"0.50", 1, false, "0.50", "0.00_ "},
    {"007", 1, false, "007", "000_ "},
    {"12.5%", 1, false, "0.125", "0.0%"},
    {"50%", 1, false, "0.5", "0%"},
    {"100%", 1, false, "1", "0%"},
    {"1,234", 1, false, "1234", "#,##0_ "},
    {"1.234,56", 2, false, "1234.56", "#,##0.00_ "},
    {"1,234", 0, false, "1234", "#,##0_ "},
    {"1,5", 0, false, "1.5", ""},
    {"$1,234.50", 1, false, "1234.50", "\"$\"#,##0.00_);(\"$\"#,##0.00)"},
    {"(12.00 \xE2\x82\xAC)", 1, false, "-12.00",
     "#,##0.00\"\xE2\x82\xAC\"_);(#,##0.00)\"\xE2\x82\xAC\""},
    {"-1,000", 1, false, "-1000", "#,##0_ "},
    {"123456789012345", 1, false, "123456789012345", "0_ "},
    {"1234567890123456", 1, false, nullptr, nullptr}, // beyond a spreadsheet's precision
    {"", 1, false, nullptr, nullptr},
    {"abc", 1, false, nullptr, nullptr},
    {"12 apples", 1, false, nullptr, nullptr},
    {"1234567890123456789012345678901234567890123456789", 1, false, nullptr, nullptr},
};
} // namespace

TEST_F(ExcelTest, NumberRecognitionTable) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        JXPDF2ExcelOptions o;
        o.separatorKind = c.separatorKind;
        // The options must be in place before the number is built, because its results are read
        // straight after the constructor.
        useOptions(o);
        auto* run = new JXExcelRunText();
        run->setText(_JXString("%s", c.text));
        auto* color = c.red ? new JXColor(255, 0, 0, 255) : new JXColor(0, 0, 0, 255);
        run->rProperty->setColor(color);
        color->release();
        auto* n = new JXExcelNumber(run);
        EXPECT_EQ(n->isValidNumber, c.value != nullptr);
        // A text wrongly rejected has already failed the check above; the second condition keeps
        // the result strings from being read in that case.
        if (c.value && n->isValidNumber) {
            EXPECT_STREQ(n->realNumber->UTF8String(), c.value);
            EXPECT_STREQ(n->formatCode->UTF8String(), c.code);
            // Id 0 and an empty code must go together: "1,5" expects id 0, while "50%" with its
            // code 0% expects another id.
            EXPECT_EQ(n->numberFormatId == 0, c.code[0] == 0);
        }
        n->release();
        run->release();
    }
}

TEST_F(ExcelTest, SettingsFollowTheMode) {
    JXPDF2ExcelOptions o;
    o.versionMode = 2;
    o.separatorKind = 7;
    o.collectFills = true;
    useOptions(o);
    JXExcelManager* m = JXExcelManager::SharedInstance();
    EXPECT_FALSE(m->isNeedValidNumbers()); // mode 2 never recognises numbers
    EXPECT_FALSE(m->isNeedCollectFills()); // fills need vector paths as well
    // Kind 7 is none of the listed kinds 0, 1 and 2, and still yields a comma, as kind 1 does.
    EXPECT_STREQ(m->thousandsSeparator->UTF8String(), ",");
    o.separatorKind = 0;
    useOptions(o);
    // Automatic mode must leave an empty string here, not null, since its length is read without a
    // check.
    EXPECT_EQ(JXExcelManager::SharedInstance()->thousandsSeparator->byteLength, 0);
}
