// The family output documents name for a PDF font: readers must have it or substitute it
// well, whatever the converting machine has installed.
#include "fontmatch/JXPDFFontUtilities.h"
#include "foundation/JXAutoReleasePool.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

class OutputFontFamily : public ::testing::Test {
protected:
    void SetUp() override { JXAutoReleasePoolManager::SharedInstance()->beginPool(); }
    void TearDown() override { JXAutoReleasePoolManager::SharedInstance()->endPool(); }
};

TEST_F(OutputFontFamily, PdfNamesBecomeFamiliesWithTheirClass) {
    struct Case {
        const char* pdfName;
        bool serif, fixed; // the font's own flags
        const char* family;
        const char* familyClass;
        bool fixedPitch;
    } cases[] = {
        // Standard fonts by their PostScript names, subset prefixes and full names.
        {"ArialMT", false, false, "Arial", "swiss", false},
        {"Arial-BoldMT", false, false, "Arial", "swiss", false},
        {"ABCDEF+Arial,Bold", false, false, "Arial", "swiss", false},
        {"Arial Bold", false, false, "Arial", "swiss", false},
        {"TimesNewRomanPSMT", true, false, "Times New Roman", "roman", false},
        {"TimesNewRomanPS-BoldItalicMT", true, false, "Times New Roman", "roman", false},
        {"Times-Roman", false, false, "Times New Roman", "roman", false},
        {"Helvetica-Oblique", false, false, "Arial", "swiss", false},
        {"Courier", false, false, "Courier New", "modern", true},
        {"CourierNewPS-BoldMT", false, false, "Courier New", "modern", true},
        {"Arial Narrow", false, false, "Arial Narrow", "swiss", false},
        // Free clones, also as the scanner normalises them (hyphens become blanks).
        {"NimbusRomNo9L-Regu", true, false, "Times New Roman", "roman", false},
        {"NimbusRomNo9L Medi", true, false, "Times New Roman", "roman", false},
        {"NimbusSanL-Bold", false, false, "Arial", "swiss", false},
        {"NimbusMonL-Regu", false, true, "Courier New", "modern", true},
        {"LiberationSerif-Italic", true, false, "Times New Roman", "roman", false},
        {"URWPalladioL-Roma", true, false, "Palatino Linotype", "roman", false},
        // Unlisted URW fonts go by their flags.
        {"URWSomething-Regu", true, false, "Times New Roman", "roman", false},
        {"URWSomething-Regu", false, true, "Courier New", "modern", true},
        // TeX fonts: roman, bold, sans, typewriter and math each to their kind.
        {"QXZBKL+CMR10", false, false, "Times New Roman", "roman", false},
        {"CMBX12", false, false, "Times New Roman", "roman", false},
        {"CMSS10", false, false, "Arial", "swiss", false},
        {"CMTT10", false, false, "Courier New", "modern", true},
        {"CMMI10", false, false, "Cambria Math", "roman", false},
        {"LMRoman10-Regular", false, false, "Times New Roman", "roman", false},
        // Names the tables do not know keep their family part; the class comes from the
        // flags and the name's keywords.
        {"ABCDEF+MinionPro-Regular", true, false, "MinionPro", "roman", false},
        {"FrutigerNext Bold", false, false, "FrutigerNext", "swiss", false},
        {"SomeCode-Light", false, false, "SomeCode", "modern", true},
        {"DejaVu Sans Mono Book", false, false, "DejaVu Sans Mono", "modern", true},
        {"SimplifiedArabic-Bold", false, false, "Simplified Arabic", "roman", false},
        // The faces of Word's platforms as Windows spells them, of their own kind.
        {"Garamond", true, false, "Garamond", "roman", false},
        {"TrebuchetMS-Italic", true, false, "Trebuchet MS", "swiss", false},
        {"ComicSansMS,Bold", true, false, "Comic Sans MS", "script", false},
        {"FranklinGothic-MediumItalic", false, false, "Franklin Gothic Medium", "swiss", false},
        {"GillSansMT-Bold", false, false, "Gill Sans MT", "swiss", false},
        {"verdanab", false, false, "Verdana", "swiss", false},
        {"Wingdings3", false, false, "Wingdings 3", "decorative", false},
        {"Bookshelf Symbol 7", false, false, "Bookshelf Symbol 7", "decorative", false},
        {"MTExtra", false, false, "MT Extra", "decorative", false},
        // A longer word is another family (Symbola is no Symbol).
        {"Symbola", false, false, "Symbola", "decorative", false},
        // No style word, weight code, maker's suffix or encoding stays in a family part.
        {"BeraSans BoldOblique", false, false, "BeraSans", "swiss", false},
        {"ERKurierPSCyr~21", true, false, "ERKurierPSCyr", "roman", false},
        {"ae_AlMohanadBold", false, false, "ae_AlMohanad", "swiss", false},
        {"KurierLight Regular", true, false, "Kurier", "roman", false},
        {"HiraKakuPro W6", false, false, "HiraKakuPro", "swiss", false},
        {"Foo Identity H", false, false, "Foo", "swiss", false},
        {"TeXXSLD20 Regular", false, false, "TeXXSLD20", "swiss", false},
        {"FooSans Extra Light", false, false, "FooSans", "swiss", false},
        {"FooSansExtraBoldItalic", false, false, "FooSans", "swiss", false},
        {"FooSansMT", false, false, "FooSans", "swiss", false},
        {"Bold", false, false, "Bold", "swiss", false},
        // A family's own words and numbers stay: a degree without a weight, a last number, a
        // word MT.
        {"MathDesign CH Regular Symbol 10", false, false, "MathDesign CH Symbol 10", "decorative",
         false},
        {"Euclid Extra", false, false, "Euclid Extra", "decorative", false},
        {"Opus Special Extra", false, false, "Opus Special Extra", "swiss", false},
        {"FooSans Extra", false, false, "FooSans Extra", "swiss", false},
        {"Foo Sans MT", false, false, "Foo Sans MT", "swiss", false},
        // Symbol fonts keep their names.
        {"Wingdings-Regular", false, false, "Wingdings", "decorative", false},
        // Nothing usable.
        {"", false, false, "Arial", "swiss", false},
        {"ABCDEF+", false, false, "Arial", "swiss", false},
    };
    for (const Case& c : cases) {
        JXOutputFontFamily f = JXPDFFontUtilities::OutputFontFamily(c.pdfName, c.serif, c.fixed);
        EXPECT_EQ(f.name, c.family) << c.pdfName;
        EXPECT_STREQ(f.familyClass, c.familyClass) << c.pdfName;
        EXPECT_EQ(f.fixedPitch, c.fixedPitch) << c.pdfName;
    }
    EXPECT_EQ(JXPDFFontUtilities::OutputFontFamily(nullptr, false, false).name, "Arial");
}

// Every reader has the faces Word's platforms install, twins and the others; not the faces
// only a PDF names.
TEST_F(OutputFontFamily, TheFacesOfWordsPlatformsAreKnownAsSuch) {
    for (const char* name : {"ArialMT", "Palatino-Roman", "Verdana-Bold", "CalibriLight",
                             "URWGothic-Book", "Wingdings-Regular", "Rockwell"})
        EXPECT_TRUE(JXPDFFontUtilities::OutputFontFamily(name, false, false).platform) << name;
    for (const char* name : {"MinionPro-Regular", "DejaVuSans", "Roboto", "Symbola"})
        EXPECT_FALSE(JXPDFFontUtilities::OutputFontFamily(name, false, false).platform) << name;
}

TEST_F(OutputFontFamily, GenericFamilies) {
    EXPECT_STREQ(JXPDFFontUtilities::GenericFamilyForClass("roman"), "serif");
    EXPECT_STREQ(JXPDFFontUtilities::GenericFamilyForClass("swiss"), "sans-serif");
    EXPECT_STREQ(JXPDFFontUtilities::GenericFamilyForClass("modern"), "monospace");
    EXPECT_STREQ(JXPDFFontUtilities::GenericFamilyForClass("script"), "cursive");
    EXPECT_EQ(JXPDFFontUtilities::GenericFamilyForClass("decorative"), nullptr);
    EXPECT_STREQ(JXPDFFontUtilities::GenericFamilyForClass(nullptr), "sans-serif");
}

} // namespace
