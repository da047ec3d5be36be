// The face documents write for a PDF font: a twin readers have, a symbol font's own name, a
// monospaced family for a monospaced face, or a stand-in of the font's widths, the same on
// every machine whatever fonts it has installed.
#include "../fonts/support/FontDocFixture.h"
#include "fontmatch/JXWrittenFace.h"
#include "foundation/JXAutoReleasePool.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Helvetica's (and Arial's) letters, thousandths of an em: A to Z, then a to z.
const int kCapitals[26] = {667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833,
                           722, 778, 667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611};
const int kSmall[26] = {556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833,
                        556, 556, 556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500};
constexpr int kBlank = 278;
// Times Roman's.
const int kTimesCapitals[26] = {722, 667, 667, 722, 611, 556, 722, 722, 333, 389, 722, 611, 889,
                                722, 722, 556, 722, 667, 556, 611, 722, 722, 944, 722, 722, 611};
const int kTimesSmall[26] = {444, 500, 444, 500, 444, 333, 500, 500, 278, 278, 500, 278, 778,
                             500, 500, 500, 500, 333, 389, 278, 500, 500, 722, 500, 500, 444};

struct Font {
    const char* baseFont;
    int flags;        // the descriptor's
    double scale = 1; // of Helvetica's letters
    double blank = 1; // of its blank
    int firstLetter = 'A';
    int lastLetter = 'z';
    bool monospaced = false; // every width 600
    bool embedded = false;
    bool times = false; // Times Roman's letters in place of Helvetica's
};

// A simple font with WinAnsi codes, widths given for the letters from firstLetter to
// lastLetter (and the blank where they start at it).
std::string fontDict(const Font& f) {
    int first = f.firstLetter == 'A' ? 32 : f.firstLetter;
    std::string widths;
    for (int code = first; code <= f.lastLetter; code++) {
        int w = 500;
        if (code == 32)
            w = (int)(kBlank * f.blank);
        else if (code >= 'A' && code <= 'Z')
            w = (int)((f.times ? kTimesCapitals : kCapitals)[code - 'A'] * f.scale);
        else if (code >= 'a' && code <= 'z')
            w = (int)((f.times ? kTimesSmall : kSmall)[code - 'a'] * f.scale);
        widths += std::to_string(f.monospaced ? 600 : w) + " ";
    }
    std::string descriptor = "<< /Type /FontDescriptor /FontName /" + std::string(f.baseFont) +
                             " /Flags " + std::to_string(f.flags) +
                             " /FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 900 "
                             "/Descent -200 /CapHeight 700 /StemV 80" +
                             (f.embedded ? " /FontFile 11 0 R" : "") + " >>";
    return "<< /Type /Font /Subtype /Type1 /BaseFont /" + std::string(f.baseFont) +
           " /Encoding /WinAnsiEncoding /FirstChar " + std::to_string(first) + " /LastChar " +
           std::to_string(f.lastLetter) + " /Widths [" + widths + "] /FontDescriptor " +
           descriptor + " >>";
}

JXWrittenFace writtenFace(const Font& f) {
    fontdoc::OneFont one(fontDict(f), {{11, fontdoc::stream("", "not a font program")}});
    EXPECT_TRUE(one.font != nullptr);
    return one.font ? JXWrittenFaces::forFont(one.font.get()) : JXWrittenFace{};
}

class WrittenFace : public ::testing::Test {
protected:
    void SetUp() override { JXAutoReleasePoolManager::SharedInstance()->beginPool(); }
    void TearDown() override { JXAutoReleasePoolManager::SharedInstance()->endPool(); }
    fontdoc::ConfigScope config;
};

TEST_F(WrittenFace, EachFontIsWrittenInOneFaceWhateverTheMachineHas) {
    constexpr int kSerif = 34, kSans = 32, kSymbolic = 4, kFixed = 33;
    struct Case {
        Font font;
        const char* written;
        const char* why;
    } cases[] = {
        // Palatino, whatever its name, in its twin: one face, one written family.
        {{"Palatino-Roman", kSerif}, "Palatino Linotype", "twin"},
        {{"TeXGyrePagella-Regular", kSerif}, "Palatino Linotype", "twin"},
        {{"P052-Roman", kSerif}, "Palatino Linotype", "twin"},
        {{"URWPalladioL-Roma", kSerif}, "Palatino Linotype", "twin"},
        {{"BookAntiqua", kSerif}, "Palatino Linotype", "twin"},
        // The other base-35 faces and their clones.
        {{"Helvetica", kSans}, "Arial", "twin"},
        {{"NimbusSans-Regular", kSans}, "Arial", "twin"},
        {{"TeXGyreHeros-Regular", kSans}, "Arial", "twin"},
        {{"LiberationSans", kSans}, "Arial", "twin"},
        {{"Times-Roman", kSerif}, "Times New Roman", "twin"},
        {{"NimbusRoman-Regular", kSerif}, "Times New Roman", "twin"},
        {{"TeXGyreTermes-Regular", kSerif}, "Times New Roman", "twin"},
        {{"Courier", kFixed}, "Courier New", "twin"},
        {{"NimbusMonoPS-Regular", kFixed}, "Courier New", "twin"},
        {{"TeXGyreCursor-Regular", kFixed}, "Courier New", "twin"},
        {{"URWBookman-Light", kSerif}, "Bookman Old Style", "twin"},
        {{"C059-Roman", kSerif}, "Century Schoolbook", "twin"},
        {{"Carlito", kSans}, "Calibri", "twin"},
        {{"Caladea-Bold", kSerif}, "Cambria", "twin"},
        // A twin stays at any widths: the font is that face.
        {{"ArialMT", kSans, 1.5}, "Arial", "twin of other widths"},
        // Symbol fonts keep their names: by the flags of a font the PDF leaves to the system,
        // or by a known symbol family.
        {{"MTExtra", kSymbolic}, "MTExtra", "symbolic"},
        {{"PiFontCorporate", kSymbolic}, "PiFontCorporate", "symbolic"},
        {{"Wingdings-Regular", kSans}, "Wingdings", "symbol family"},
        {{"SymbolMT", kSans}, "Symbol", "symbol family"},
        // An embedded subset is flagged symbolic for its own codes: its widths decide.
        {{"ABCDEF+FrutigerNext", kSymbolic, 1, 1, 'A', 'z', false, true}, "Arial", "embedded"},
        // Monospaced faces, by flag, by equal widths or by name, in a monospaced family.
        {{"LucidaSansTypewriter", kFixed, 1, 1, 'A', 'z', true}, "Courier New", "fixed pitch"},
        {{"CMUTypewriter-Regular", kSans, 1, 1, 'A', 'z', true}, "Courier New", "fixed pitch"},
        {{"DroidSansMono", kSans, 1, 1, 'A', 'z', true}, "Courier New", "fixed pitch"},
        {{"RobotoMono-Regular", kSans, 1, 1, 'A', 'z', true}, "Courier New", "fixed pitch"},
        {{"Consolas", kSans, 1, 1, 'A', 'z', true}, "Courier New", "fixed pitch"},
        {{"SomeTerminalFace", kSans, 1, 1, 'A', 'z', true}, "Courier New", "equal widths"},
        // A flag, a family or a name the font's own letters of several widths contradict.
        {{"ABCDEF+FooEmoji", kFixed}, "Arial", "letters of several widths"},
        {{"Consolas", kSans}, "Arial", "letters of several widths"},
        // Keywords of proportional faces are no monospace.
        {{"SourceSansPro-Regular", kSans}, "Arial", "proportional"},
        {{"MonotypeCorsiva", kSans}, "Arial", "proportional"},
        // Faces without a twin: a family of their kind of about their widths stands in.
        {{"SegoeUI", kSans}, "Arial", "stand-in"},
        {{"FrutigerNext", kSans, 0.83}, "Arial Narrow", "stand-in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.font.baseFont) + ": " + c.why);
        EXPECT_EQ(writtenFace(c.font).standIn.name, c.written);
    }
}

TEST_F(WrittenFace, AStandInTakesTheWidthsItSetsAndKeepsTheFamilyListed) {
    JXWrittenFace face = writtenFace({"SegoeUI-Bold", 32});
    EXPECT_EQ(face.family.name, "Segoe UI"); // the font table still lists it
    EXPECT_EQ(face.standIn.name, "Arial");
    EXPECT_TRUE(face.boldName);
    EXPECT_FALSE(face.italicName);
    // A serif family stands in only for a serif font, whatever the widths say.
    JXWrittenFace serif = writtenFace({"UnknownSerif", 34});
    EXPECT_NE(serif.standIn.name, "UnknownSerif");
    EXPECT_STREQ(serif.standIn.familyClass, "roman");
}

// Each limit of a stand-in on both sides: a sans face whose letters are Arial's, scaled; Arial
// is the widest sans family with a twin, so past the limit no family stands in.
TEST_F(WrittenFace, AStandInSetsTheLettersAndBlankAboutAsWide) {
    struct Case {
        Font font;
        bool stoodIn;
    } cases[] = {
        {{"FooSans", 32, 1.12}, true},            // letters 12% wider than Arial's
        {{"FooSans", 32, 1.2}, false},            // 20% wider: the name stays
        {{"FooSans", 32, 1, 1.5}, true},          // a blank half as wide again
        {{"FooSans", 32, 1, 1.7}, false},         // a filler blank
        {{"FooSans", 32, 1, 1, 'a', 'e'}, true},  // five letters tell the widths
        {{"FooSans", 32, 1, 1, 'a', 'd'}, false}, // four do not
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.font.scale << ", blank " << c.font.blank
                                        << ", letters to " << (char)c.font.lastLetter);
        EXPECT_EQ(writtenFace(c.font).standIn.name, c.stoodIn ? "Arial" : "FooSans");
    }
}

} // namespace

// The standard family of the kind stands in for every style near its widths, though another
// family may set one style closer: the styles of one family stay one family.
TEST_F(WrittenFace, TheStandardFamilyStandsInWhereItSetsTheLettersClose) {
    Font near{"FooSerif", 34, 1.04};
    near.times = true;
    EXPECT_EQ(writtenFace(near).standIn.name, "Times New Roman");
    Font far{"FooSerif", 34, 1.1};
    far.times = true;
    JXWrittenFace face = writtenFace(far);
    EXPECT_NE(face.standIn.name, "Times New Roman");
    EXPECT_NE(face.standIn.name, "FooSerif");
    EXPECT_STREQ(face.standIn.familyClass, "roman");
}
