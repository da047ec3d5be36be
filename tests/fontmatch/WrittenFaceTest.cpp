// The face documents write for a PDF font: a twin readers have, a symbol font's own name, a
// face of an East Asian font's script, a monospaced family for a monospaced face, or a stand-in
// of the font's widths, the same on every machine whatever fonts it has installed; never a
// name only the PDF knows.
#include "../fonts/support/FontDocFixture.h"
#include "fontmatch/JXWrittenFace.h"
#include "foundation/JXAutoReleasePool.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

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
    bool times = false;    // Times Roman's letters in place of Helvetica's
    double smallScale = 0; // of the small letters, where it differs from scale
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
            w = (int)((f.times ? kTimesSmall : kSmall)[code - 'a'] *
                      (f.smallScale > 0 ? f.smallScale : f.scale));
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

// A CID font, not embedded, of the name and character collection, reading two-byte codes as
// CIDs. With letters, codes 1 to 52 are A to Z and a to z and code 53 the blank, by its
// Unicode map, Helvetica's widths scaled (or Times Roman's).
struct CIDFont {
    const char* name;
    const char* ordering;
    int flags;
    double scale = 0; // 0: no letters
    bool times = false;
    // Letters of another script its codes map to, after the Latin ones.
    std::u32string others = U"";
    // A Unicode map that maps every two-byte code to itself, in ranges of 256 (the first
    // blanketBlocks of them), the codes from heldFirst to heldLast given widths of their own.
    bool blanket = false;
    int blanketBlocks = 256;
    int heldFirst = 0, heldLast = 0;
};

JXWrittenFace writtenFace(const CIDFont& f) {
    std::string widths, map;
    int code = 1;
    std::u32string letters = U"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz " + f.others;
    for (char32_t letter : letters) {
        int w = letter == ' '   ? kBlank
                : letter > 'z'  ? 500
                : letter <= 'Z' ? (f.times ? kTimesCapitals : kCapitals)[letter - 'A']
                                : (f.times ? kTimesSmall : kSmall)[letter - 'a'];
        // Past the first plane as a UTF-16 pair, as makers write it.
        char text[20];
        if (letter > 0xFFFF)
            snprintf(text, sizeof text, "%04X%04X", (unsigned)(0xD800 + ((letter - 0x10000) >> 10)),
                     (unsigned)(0xDC00 + ((letter - 0x10000) & 0x3FF)));
        else
            snprintf(text, sizeof text, "%04X", (unsigned)letter);
        char entry[48];
        snprintf(entry, sizeof entry, "<%04X> <%s>\n", code, text);
        map += entry;
        widths += std::to_string((int)(w * f.scale)) + " ";
        code++;
    }
    std::string toUnicode =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Test def\n"
        "1 begincodespacerange <0000> <FFFF> endcodespacerange\n" +
        std::to_string(letters.size()) + " beginbfchar\n" + map +
        "endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end";
    if (f.blanket) {
        std::string ranges;
        for (int block = 0; block < f.blanketBlocks; block++) {
            if (block % 100 == 0)
                ranges += (block > 0 ? "endbfrange\n" : "") +
                          std::to_string(std::min(100, f.blanketBlocks - block)) +
                          " beginbfrange\n";
            char entry[48];
            snprintf(entry, sizeof entry, "<%02X00> <%02XFF> <%02X00>\n", block, block, block);
            ranges += entry;
        }
        toUnicode = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Test "
                    "def\n1 begincodespacerange <0000> <FFFF> endcodespacerange\n" +
                    ranges + "endbfrange\nendcmap CMapName currentdict /CMap defineresource pop end end";
    }
    std::string name = f.name;
    std::string font = "<< /Type /Font /Subtype /Type0 /BaseFont /" + name +
                       " /Encoding /Identity-H /DescendantFonts [12 0 R]" +
                       (f.scale > 0 ? " /ToUnicode 14 0 R" : "") + " >>";
    std::vector<fontdoc::Obj> more = {
        {12, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name +
                 " /CIDSystemInfo << /Registry (Adobe) /Ordering (" + f.ordering +
                 ") /Supplement 0 >> /FontDescriptor 13 0 R /DW 1000" +
                 (f.heldLast > 0 ? " /W [" + std::to_string(f.heldFirst) + " " +
                                       std::to_string(f.heldLast) + " 1000]"
                  : f.scale > 0 ? " /W [1 [" + widths + "]]"
                                : "") +
                 " >>"},
        {13, "<< /Type /FontDescriptor /FontName /" + name + " /Flags " + std::to_string(f.flags) +
                 " /FontBBox [-100 -200 1100 900] /ItalicAngle 0 /Ascent 880 /Descent -120 "
                 "/CapHeight 700 /StemV 80 >>"},
        {14, fontdoc::stream("", toUnicode)}};
    fontdoc::OneFont one(font, more);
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
        // or by a known symbol or music family, whose glyphs no other face shows.
        {{"MTExtra", kSymbolic}, "MT Extra", "symbolic"},
        {{"PiFontCorporate", kSymbolic}, "PiFontCorporate", "symbolic"},
        {{"Wingdings-Regular", kSans}, "Wingdings", "symbol family"},
        // Read by WinAnsiEncoding, the Symbol face's codes are Latin letters, which a Latin
        // face shows.
        {{"SymbolMT", kSans}, "Arial", "symbol family read as Latin"},
        {{"ABCDEF+TeXMUSIX20-Regular", kSymbolic, 1, 1, 'A', 'z', false, true},
         "TeXMUSIX20",
         "music family"},
        {{"Emmentaler-20", kSymbolic, 1, 1, 'A', 'z', false, true}, "Emmentaler", "music family"},
        // A text face the tables know is no symbol font for a symbolic flag makers give it.
        {{"DejaVuSans", kSymbolic}, "Arial", "known text face"},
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
        {{"MonotypeCorsiva", kSans}, "Monotype Corsiva", "proportional"},
        // Faces without a twin: a family of their kind of about their widths stands in.
        {{"SegoeUI", kSans}, "Arial", "stand-in"},
        {{"FrutigerNext", kSans, 0.83}, "Arial Narrow", "stand-in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.font.baseFont) + ": " + c.why);
        EXPECT_EQ(writtenFace(c.font).standIn.name, c.written);
    }
}

// The Symbol and Dingbats faces keep their names where their codes read as their symbols; read
// as Latin letters by an encoding or a Unicode map of the font's own, they are written in a
// Latin face, which shows those letters.
TEST_F(WrittenFace, SymbolFacesReadAsLatinAreWrittenInALatinFace) {
    const std::string toLatin =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Test def\n"
        "1 begincodespacerange <00> <FF> endcodespacerange\n"
        "1 beginbfrange <20> <7E> <0020> endbfrange\n"
        "endcmap CMapName currentdict /CMap defineresource pop end end";
    // A Type 1 program whose own encoding names letters.
    const std::string latinType1 =
        "%!PS-AdobeFont-1.0: Dingbats\n/FontName /Dingbats def\n/Encoding 256 array\n"
        "0 1 255 {1 index exch /.notdef put} for\ndup 97 /a put\ndup 98 /b put\n"
        "dup 99 /c put\nreadonly def\ncurrentdict end\ncurrentfile eexec\n";
    struct Case {
        const char* font;
        const char* written;
        bool bold;
    } cases[] = {
        {"/Subtype /Type1 /BaseFont /Symbol", "Symbol", false},
        {"/Subtype /Type1 /BaseFont /Symbol /Encoding << /Differences [97 /alpha] >>", "Symbol",
         false},
        {"/Subtype /Type1 /BaseFont /Symbol /Encoding /WinAnsiEncoding", "Times New Roman", false},
        {"/Subtype /TrueType /BaseFont /SymbolMT,Bold /Encoding /MacRomanEncoding",
         "Times New Roman", true},
        {"/Subtype /Type1 /BaseFont /Symbol /ToUnicode 11 0 R", "Times New Roman", false},
        {"/Subtype /Type1 /BaseFont /ZapfDingbats", "ZapfDingbats", false},
        {"/Subtype /Type1 /BaseFont /ZapfDingbats /Encoding /WinAnsiEncoding", "Times New Roman",
         false},
        // An embedded Dingbats program read by its own encoding draws its glyphs under letters'
        // names.
        {"/Subtype /Type1 /BaseFont /ABCDEF+Dingbats /FontDescriptor 12 0 R", "Dingbats", false},
        // Another symbol face keeps its name whatever its codes read as.
        {"/Subtype /TrueType /BaseFont /Wingdings-Regular /Encoding /WinAnsiEncoding", "Wingdings",
         false},
    };
    for (const Case& c : cases) {
        fontdoc::OneFont one(std::string("<< /Type /Font ") + c.font + " >>",
                             {{11, fontdoc::stream("", toLatin)},
                              {12, "<< /Type /FontDescriptor /Flags 4 /FontFile 13 0 R >>"},
                              {13, fontdoc::stream("", latinType1)}});
        ASSERT_TRUE(one.font != nullptr) << c.font;
        JXWrittenFace face = JXWrittenFaces::forFont(one.font.get());
        EXPECT_EQ(face.family.name, c.written) << c.font;
        EXPECT_EQ(face.boldName, c.bold) << c.font;
    }
}

TEST_F(WrittenFace, AStandInTakesTheWidthsItSetsAndKeepsTheFamilyListed) {
    JXWrittenFace face = writtenFace({"SegoeUI-Bold", 32});
    EXPECT_EQ(face.family.name, "Segoe UI");
    // Helvetica's regular letters are narrower than Arial Bold's by more than the limit, and
    // within it of Calibri Bold's.
    EXPECT_EQ(face.standIn.name, "Calibri");
    EXPECT_TRUE(face.boldName);
    EXPECT_FALSE(face.italicName);
    // A serif family stands in only for a serif font, whatever the widths say.
    JXWrittenFace serif = writtenFace({"UnknownSerif", 34});
    EXPECT_NE(serif.standIn.name, "UnknownSerif");
    EXPECT_STREQ(serif.standIn.familyClass, "roman");
}

// Each limit of a stand-in on both sides. A face within the limits of several families takes
// the closest; past them all, still the closest of its kind, never a name readers lack nor a
// family of the other kind that sets its letters nearer (Bookman Old Style for a wide sans).
TEST_F(WrittenFace, AStandInSetsTheLettersAndBlankAboutAsWide) {
    struct Case {
        Font font;
        const char* written;
    } cases[] = {
        {{"FooSans", 32, 1.12}, "Arial"},                      // letters 12% wider than Arial's
        {{"FooSans", 32, 1.2}, "Arial"},                       // 20% wider: the widest sans
        {{"FooSans", 32, 0.83}, "Arial Narrow"},               // Arial Narrow's letters
        {{"FooSans", 32, 0.6}, "Arial Narrow"},                // far narrower: the narrowest
        {{"FooSans", 32, 0.9}, "Calibri"},                     // Calibri's letters, about
        {{"FooSans", 32, 0.9, 1.4}, "Arial"},                  // a blank Calibri's is far from
        {{"FooSans", 32, 0.9, 1, 'a', 'e'}, "Calibri"},        // five letters tell the widths
        {{"FooSans", 32, 0.9, 1, 'a', 'd'}, "Arial"},          // four do not: the standard family
        {{"FooSerif", 34, 1, 1, 'a', 'd'}, "Times New Roman"}, // of the kind
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.font.baseFont << " scale " << c.font.scale << ", blank " << c.font.blank
                     << ", letters to " << (char)c.font.lastLetter);
        EXPECT_EQ(writtenFace(c.font).standIn.name, c.written);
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

// A face Word's platforms install is written as itself, which its readers have, unless a
// family with a twin sets its small letters nearly as wide, or the face is narrower than such
// a family, which then sets it closer than a reader's default face; a face only the PDF names
// takes a family of its kind at any widths.
TEST_F(WrittenFace, AFaceOfWordsPlatformsIsWrittenAsItselfWhereNoTwinSetsLikeIt) {
    constexpr int kSerif = 34, kSans = 32;
    Font garamond{"Garamond", kSerif, 0.98};
    garamond.times = true;
    // Text sets small letters far more than capitals: those tell (DejaVu Sans's capitals are
    // Arial's, its small letters 16% wider).
    Font wideSmall{"Verdana", kSans}, narrowSmall{"Verdana", kSans, 1.25};
    wideSmall.smallScale = 1.16;
    narrowSmall.smallScale = 1.03;
    // Garamond's italic, whose small letters Times New Roman's set 18% wider.
    Font narrowItalic{"Garamond-Italic", kSerif + 64};
    narrowItalic.times = true;
    narrowItalic.smallScale = 0.8;
    struct Case {
        Font font;
        const char* written;
    } cases[] = {
        {{"Verdana", kSans}, "Arial"},                       // Arial's letters
        {{"Tahoma", kSans, 0.94}, "Arial"},                  // 6% narrower
        {{"Tahoma", kSans, 0.7}, "Arial Narrow"},            // far narrower: the least wider
        {{"Verdana", kSans, 1.06}, "Arial"},                 // 6% wider
        {{"Verdana", kSans, 1.08}, "Verdana"},               // 8% wider
        {{"Roboto", kSans, 1.08}, "Arial"},                  // only the PDF's
        {{"CenturyGothic", kSans, 1.11}, "Century Gothic"},  // URW Gothic's widths
        {{"URWGothic-Book", kSans, 1.11}, "Century Gothic"}, // whose face it is
        {garamond, "Times New Roman"},
        {wideSmall, "Verdana"},
        {narrowSmall, "Arial"},
        {narrowItalic, "Times New Roman"},
        {{"Verdana", kSans, 1.3}, "Verdana"},            // wider than any
        {{"Tahoma", kSans, 0.7, 1, 'a', 'd'}, "Tahoma"}, // too few letters to tell
        // A script face has no family of its kind with a twin, whatever its flags say.
        {{"ComicSansMS,Bold", kSerif}, "Comic Sans MS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.font.baseFont << " scale " << c.font.scale);
        JXWrittenFace face = writtenFace(c.font);
        EXPECT_EQ(face.standIn.name, c.written);
    }
    // A CID font whose letters do not tell its widths: itself, or the standard family of its
    // kind for a name only the PDF knows.
    EXPECT_EQ(writtenFace(CIDFont{"KLMNOP+Verdana", "Identity", 32}).standIn.name, "Verdana");
    EXPECT_EQ(writtenFace(CIDFont{"KLMNOP+Vera", "Identity", 32}).standIn.name, "Arial");
}

// A Chinese, Japanese or Korean font in a face of its script readers have: the Windows face
// its name gives, in Latin letters or its own script and code page, else the face Word's
// platforms install for its script and kind (measured here in the Noto CJK face of that
// script and kind, which Source Han's design shares), for its Latin letters too.
TEST_F(WrittenFace, AnEastAsianFontIsWrittenInAFaceOfItsScript) {
    struct Case {
        CIDFont font;
        const char* written; // as text is measured in it
        const char* reader;  // as documents name it
    } cases[] = {
        {{"SimSun", "GB1", 4}, "SimSun", "SimSun"},
        {{"MS-Mincho", "Japan1", 4}, "MS Mincho", "MS Mincho"},
        {{"ABCDEF+MalgunGothic-Bold", "Korea1", 4}, "Malgun Gothic", "Malgun Gothic"},
        // A family's name followed by a style, a code page or a maker's suffix.
        {{"SimSun-ExtB", "GB1", 4}, "SimSun", "SimSun"},
        {{"KaiTi_GB2312", "GB1", 4}, "KaiTi", "KaiTi"},
        {{"MicrosoftYaHeiUI-Bold", "GB1", 4}, "Microsoft YaHei", "Microsoft YaHei"},
        {{"BatangChe", "Korea1", 4}, "BatangChe", "BatangChe"},
        {{"MalgunGothicBold", "Korea1", 4}, "Malgun Gothic", "Malgun Gothic"},
        {{"HiraKakuPro-W6", "Japan1", 4}, "Noto Sans CJK JP", "Yu Gothic"},
        {{"HiraMinPro-W3", "Japan1", 4}, "Noto Serif CJK JP", "ＭＳ 明朝"},
        {{"STSong-Light", "GB1", 4}, "Noto Serif CJK SC", "SimSun"},
        {{"AdobeMingStd-Light", "CNS1", 4}, "Noto Serif CJK TC", "Noto Serif CJK TC"},
        {{"AdobeMyungjoStd-Medium", "Korea1", 4}, "Noto Serif CJK KR", "Noto Serif CJK KR"},
        // The region a Noto CJK or Source Han name ends with tells the script of an
        // Identity collection.
        {{"ABCDEF+NotoSansCJKkr-DemiLight", "Identity", 4}, "Noto Sans CJK KR", "Malgun Gothic"},
        {{"SourceHanSerifSC-Bold", "Identity", 4}, "Noto Serif CJK SC", "SimSun"},
        {{"NotoSansMonoCJKjp-Regular", "Identity", 4}, "Noto Sans Mono CJK JP",
         "Noto Sans Mono CJK JP"},
        {{"mplus-1mn-regular", "Japan1", 4}, "Noto Sans CJK JP", "Yu Gothic"},
        // A native name, in UTF-8 or in its code page's bytes.
        {{"#E5#AE#8B#E4#BD#93", "GB1", 4}, "SimSun", "SimSun"},
        {{"#BA#DA#CC#E5", "Identity", 4}, "SimHei", "SimHei"},
        {{"#82l#82r#96#BE#92#A9", "Japan1", 4}, "MS Mincho", "MS Mincho"},
        {{"#B9#D9#C5#C1", "Korea1", 4}, "Batang", "Batang"},
        // Full-width or half-width, with either blank, in UTF-16 (NUL bytes and all).
        {{"MS#20#E3#82#B4#E3#82#B7#E3#83#83#E3#82#AF", "Japan1", 4}, "MS Gothic", "MS Gothic"},
        {{"#EF#BC#AD#EF#BC#B3#E3#80#80#E6#98#8E#E6#9C#9D", "Japan1", 4}, "MS Mincho", "MS Mincho"},
        {{"#FE#FF#FF#2D#FF#33#00#20#66#0E#67#1D", "Japan1", 4}, "MS Mincho", "MS Mincho"},
        {{"#FF#FE#2D#FF#33#FF#20#00#0E#66#1D#67", "Japan1", 4}, "MS Mincho", "MS Mincho"},
        {{"#00B#00a#00t#00a#00n#00g", "Korea1", 4}, "Batang", "Batang"},
        // A name that is no text leaves the face to the font's script.
        {{"#80#81#FF", "Japan1", 4}, "Noto Sans CJK JP", "Yu Gothic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font.name);
        JXWrittenFace face = writtenFace(c.font);
        EXPECT_EQ(face.standIn.name, c.written);
        EXPECT_EQ(face.family.name, c.written);
        EXPECT_EQ(face.eastAsianFace, c.written);
        EXPECT_STREQ(JXWrittenFaces::readerFaceName(face.standIn.name.c_str()), c.reader);
    }
    // A Latin face whose name starts with a platform face's is another face, whole words
    // telling them apart.
    for (const char* name : {"LisuBosa", "Batangas-Bold", "Gulimar-Sans", "KaitiSerifLatin",
                             "simsunny"}) {
        SCOPED_TRACE(name);
        JXWrittenFace face = writtenFace(Font{name, 32});
        EXPECT_EQ(face.eastAsianFace, "");
        for (const char* cjk : {"LiSu", "Batang", "Gulim", "KaiTi", "SimSun"}) {
            EXPECT_NE(face.family.name, cjk);
            EXPECT_NE(face.standIn.name, cjk);
        }
    }
    // Each script and kind in the face Word's platforms install where a reader without it
    // (Fontconfig's stock tables) still takes a face of the kind, else the Noto CJK face;
    // either way the face tells the reader its script.
    struct ScriptCase {
        JXEastAsianScript script;
        bool serif;
        const char* reader;
        const char* language;
    } scripts[] = {
        {JXEastAsianScript::Japanese, false, "Yu Gothic", "ja-JP"},
        {JXEastAsianScript::Japanese, true, "ＭＳ 明朝", "ja-JP"},
        {JXEastAsianScript::Korean, false, "Malgun Gothic", "ko-KR"},
        {JXEastAsianScript::Korean, true, "Noto Serif CJK KR", "ko-KR"},
        {JXEastAsianScript::SimplifiedChinese, false, "SimHei", "zh-CN"},
        {JXEastAsianScript::SimplifiedChinese, true, "SimSun", "zh-CN"},
        {JXEastAsianScript::TraditionalChinese, false, "Microsoft JhengHei", "zh-TW"},
        {JXEastAsianScript::TraditionalChinese, true, "Noto Serif CJK TC", "zh-TW"},
    };
    for (const ScriptCase& c : scripts) {
        SCOPED_TRACE(c.reader);
        const char* measured = JXWrittenFaces::faceOfScript(c.script, c.serif);
        EXPECT_STREQ(JXWrittenFaces::readerFaceName(measured), c.reader);
        EXPECT_STREQ(JXWrittenFaces::eastAsianLanguageOfFace(measured), c.language);
        EXPECT_STREQ(JXWrittenFaces::eastAsianLanguageOfFace(c.reader), c.language);
    }
    // A platform face named by a PDF tells its script too, in Latin letters or its own.
    EXPECT_STREQ(JXWrittenFaces::eastAsianLanguageOfFace("Batang"), "ko-KR");
    EXPECT_STREQ(JXWrittenFaces::eastAsianLanguageOfFace("PMingLiU"), "zh-TW");
    EXPECT_STREQ(JXWrittenFaces::eastAsianLanguageOfFace("宋体"), "zh-CN");
    EXPECT_EQ(JXWrittenFaces::eastAsianLanguageOfFace("Times New Roman"), nullptr);
    EXPECT_EQ(JXWrittenFaces::eastAsianLanguageOfFace("Batangas"), nullptr);
    EXPECT_EQ(JXWrittenFaces::eastAsianLanguageOfFace(""), nullptr);
    EXPECT_STREQ(JXWrittenFaces::readerFaceName("Noto Sans CJK HK"), "Noto Sans CJK HK");
    EXPECT_STREQ(JXWrittenFaces::readerFaceName("DejaVu Serif"), "DejaVu Serif");
    // A Latin font names no East Asian face, a CID font of no Unicode map (which maps every
    // code to itself, ideographs' too) included.
    EXPECT_EQ(writtenFace(Font{"Helvetica", 32}).eastAsianFace, "");
    JXWrittenFace arial = writtenFace(CIDFont{"ArialMT", "Identity", 32});
    EXPECT_EQ(arial.eastAsianFace, "");
    EXPECT_EQ(arial.standIn.name, "Arial");
    // Nor does a Latin subset whose map names every two-byte code as itself, kana and
    // ideographs among them, as some makers write it.
    CIDFont dejaVu{"AAAAAC+DejaVuSans", "Identity", 32, 1};
    dejaVu.blanket = true;
    JXWrittenFace dejaVuFace = writtenFace(dejaVu);
    EXPECT_EQ(dejaVuFace.eastAsianFace, "");
    // and it makes no face of another script, which would keep a name only the PDF knows.
    EXPECT_NE(dejaVuFace.standIn.name, "DejaVu Sans");
    // There the codes a font gives widths of are the characters it holds: kana make a Japanese
    // font, whatever its name; Latin letters a Latin one, over half the space or all of it.
    CIDFont kana{"droidsansfallback", "Identity", 4, 1};
    kana.blanket = true;
    kana.heldFirst = 0x3041;
    kana.heldLast = 0x3093;
    JXWrittenFace kanaFace = writtenFace(kana);
    EXPECT_EQ(kanaFace.eastAsianFace, "Noto Sans CJK JP");
    EXPECT_EQ(kanaFace.standIn.name, "Noto Sans CJK JP");
    CIDFont latin{"Font9", "Identity", 32, 1};
    latin.blanket = true;
    latin.blanketBlocks = 0x80;
    latin.heldFirst = 'A';
    latin.heldLast = 'z';
    EXPECT_EQ(writtenFace(latin).eastAsianFace, "");
}

// A CID font's letters tell its widths through its Unicode map, as a simple font's names do.
TEST_F(WrittenFace, ACIDFontStandsInByItsLettersWidths) {
    EXPECT_EQ(writtenFace(CIDFont{"ABCDEF+Roboto-Regular", "Identity", 32, 1}).standIn.name,
              "Arial");
    EXPECT_EQ(writtenFace(CIDFont{"ABCDEF+Roboto-Condensed", "Identity", 32, 0.83}).standIn.name,
              "Arial Narrow");
    EXPECT_EQ(writtenFace(CIDFont{"NotoSerif", "Identity", 34, 1, true}).standIn.name,
              "Times New Roman");
    // Without a Unicode map its widths say nothing: the standard family of its kind.
    EXPECT_EQ(writtenFace(CIDFont{"NotoSerif", "Identity", 34}).standIn.name, "Times New Roman");
}

// A face made for another script keeps its name: no Latin family sets its script, and its Latin
// letters, if any, tell nothing of its own widths.
TEST_F(WrittenFace, AFaceOfAnotherScriptKeepsItsName) {
    const std::u32string arabic = U"ابتثجحخدذرزسشصضطظعغفقكلمنهويءآأؤإئةى";
    const std::u32string devanagari = U"कखगघङचछजझञटठडढणतथदधनपफबभमयरलवशषसह";
    struct Case {
        CIDFont font;
        const char* written;
    } cases[] = {
        {{"ABCDEF+Amiri-Regular", "Identity", 4, 1, false, arabic + arabic}, "Amiri"},
        // A letter past the first plane, as its UTF-16 pair (Bhaiksuki).
        {{"Uni11C00Bhaiksuki", "Identity", 4, 1, false, std::u32string(60, U'\U00011C00')},
         "Uni11C00Bhaiksuki"},
        // A face of two scripts: most of its letters Devanagari, 66 beside 52 Latin ones.
        {{"Sharad76", "Identity", 32, 1, false, devanagari + devanagari}, "Sharad76"},
        // Mostly Latin: the 33 Devanagari letters of a face with 52 Latin ones, or the three
        // Arabic ones of Roboto, do not make a face of that script.
        {{"Yashovenu", "Identity", 32, 1, false, devanagari}, "Arial"},
        {{"ABCDEF+Roboto-Regular", "Identity", 32, 1, false, U"ابت"}, "Arial"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font.name);
        EXPECT_EQ(writtenFace(c.font).standIn.name, c.written);
    }
}

// A name that reads as no text, and a font without a name, are written in a family of their
// kind, never under a placeholder.
TEST_F(WrittenFace, ANameThatIsNoTextLeavesTheFaceToTheStandIn) {
    for (const char* name : {"#80#81#FF", "Null"}) {
        SCOPED_TRACE(name);
        JXWrittenFace sans = writtenFace(Font{name, 32});
        EXPECT_EQ(sans.standIn.name, "Arial");
        EXPECT_EQ(sans.family.name, "Arial");
        Font serif{name, 34};
        serif.times = true;
        EXPECT_EQ(writtenFace(serif).standIn.name, "Times New Roman");
    }
}

// The widths of the families a face may be written as are built in: the same on a machine
// that has no face of the family, nor a rule binding one to it.
TEST_F(WrittenFace, TheWrittenFamiliesSetTextAsTheirTwinsDo) {
    auto width = [](const char* family, bool bold, bool italic, const char* text) {
        return JXWrittenFaces::standInTextWidth(family, bold, italic, 10, text, (long)strlen(text));
    };
    // Arial's letters are Helvetica's: "Hello" is 0.722 + 0.556 + 0.222 + 0.222 + 0.556 em.
    EXPECT_FLOAT_EQ(width("Arial", false, false, "Hello"), 22.78f);
    EXPECT_GT(width("Arial", true, false, "Hello"), width("Arial", false, false, "Hello"));
    EXPECT_LT(width("Times New Roman", false, true, "Wim"),
              width("Times New Roman", false, false, "Wim"));
    EXPECT_GT(width("Century Schoolbook", false, false, "Hello"),
              width("Times New Roman", false, false, "Hello"));
    // Neither a family of the table nor printable ASCII.
    EXPECT_LT(width("Garamond", false, false, "Hello"), 0);
    EXPECT_LT(width("Arial", false, false, "Caf\xC3\xA9"), 0);
    EXPECT_LT(width(nullptr, false, false, "Hello"), 0);
}
