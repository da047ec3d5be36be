// Generated appearance streams of form fields, compared as content-stream text.
#include "gfx/Annot.h"
#include "pdf/GString.h"
#include "pdf/gmem.h"
#include "support/AnnotTestDoc.h"

#include <gtest/gtest.h>
#include <string>

namespace {

const char* const helvDR = "/DR << /Font << /Helv << /Type /Font /Subtype /Type1 "
                           "/BaseFont /Helvetica >> >> >>";
const std::string winAnsiDR = "/DR << /Font << /Helv << /Type /Font /Subtype /Type1 "
                              "/BaseFont /Helvetica /Encoding /WinAnsiEncoding >> >> >>";

class FieldAppearance : public ::testing::Test {
protected:
    // The generated text for a widget that is its own field; acroForm is a dictionary text or
    // empty for none.
    std::string generate(const std::string& widget, const std::string& acroForm = "") {
        Object dict, form;
        doc.parse("<< " + widget + " >>", &dict);
        EXPECT_TRUE(dict.isDict());
        if (!acroForm.empty()) {
            doc.parse(acroForm, &form);
        }
        Ref ref = {-1, -1};
        annot.reset(new Annot(doc.doc(), dict.getDict(), &ref));
        annot->generateFieldAppearance(dict.getDict(), dict.getDict(),
                                       form.isDict() ? form.getDict() : nullptr);
        dict.free();
        form.free();
        GString* buf = annot->getAppearBuf();
        return buf ? std::string(buf->getCString(), (size_t)buf->getLength()) : "<none>";
    }

    // The fonts' characters come from the process-wide glyph-name table.
    ScopedGlobalParams config;
    AnnotTestDoc doc{{"<< /Subtype /Widget /Rect [0 0 10 10] /Parent 3 0 R >>",
                      gfxAnnotStream("BT (******) Tj ET")}};
    std::unique_ptr<Annot> annot;
};

TEST_F(FieldAppearance, TextFieldLayouts) {
    struct Case {
        const char* name;
        std::string widget;
        std::string expected;
    };
    const std::string box = "/Subtype /Widget /FT /Tx /Rect [0 0 100 20] ";
    const Case cases[] = {
        {"automatic size from a simple font", box + "/DA (/Helv 0 Tf 0 g) /V (A) " + helvDR,
         "/Tx BMC\nq\nBT\n/Helv 18.00 Tf 0 g 1 0 0 1 3.00 2.80 Tm\n(A) Tj\nET\nQ\nEMC\n"},
        {"text matrix in DA gets the position", box + "/DA (/Helv 12 Tf 1 0 0 1 0 0 Tm) /V (a)",
         "/Tx BMC\nq\nBT\n/Helv 12 Tf 1 0 0 1 3.00 5.20 Tm (a) Tj\nET\nQ\nEMC\n"},
        {"centred without a font counts half a unit per byte",
         box + "/DA (/Helv 10 Tf) /Q 1 /V (abcd)",
         "/Tx BMC\nq\nBT\n/Helv 10 Tf 1 0 0 1 40.00 6.00 Tm\n(abcd) Tj\nET\nQ\nEMC\n"},
        {"right quadding", box + "/DA (/Helv 10 Tf) /Q 2 /V (abcd)",
         "/Tx BMC\nq\nBT\n/Helv 10 Tf 1 0 0 1 77.00 6.00 Tm\n(abcd) Tj\nET\nQ\nEMC\n"},
        {"default value when V is missing", box + "/DA (/Helv 10 Tf) /DV (d)",
         "/Tx BMC\nq\nBT\n/Helv 10 Tf 1 0 0 1 3.00 6.00 Tm\n(d) Tj\nET\nQ\nEMC\n"},
        {"a name value writes no text", box + "/DA (/Helv 10 Tf) /V /Name", ""},
        {"escapes keep field text inside its string",
         box + "/DA (/Helv 10 Tf) /V (\\n\\351\\(a\\)\\\\ Tj)",
         "/Tx BMC\nq\nBT\n/Helv 10 Tf 1 0 0 1 3.00 6.00 Tm\n(\\012\\351\\(a\\)\\\\ Tj) Tj\n"
         "ET\nQ\nEMC\n"},
        {"UTF-16 text without a font: Latin-1, a marked ? for the rest",
         box + "/DA (/Helv 10 Tf) /V <FEFF00410410>",
         "/Tx BMC\nq\nBT\n/Helv 10 Tf 1 0 0 1 3.00 6.00 Tm\n(A) Tj\n"
         "/Span <</ActualText <FEFF0410>>> BDC\n(?) Tj\nEMC\nET\nQ\nEMC\n"},
        {"comb field centred", box + "/DA (/Helv 10 Tf) /Ff 16777216 /MaxLen 5 /Q 1 /V (1\\()",
         "/Tx BMC\nq\nBT\n/Helv 10 Tf 1 0 0 1 32.40 6.00 Tm\n(1) Tj\n19.60 0 Td\n(\\() Tj\n"
         "ET\nQ\nEMC\n"},
        {"rotated by 180", box + "/DA (/Helv 10 Tf) /MK << /R 180 >> /V (x)",
         "/Tx BMC\nq\n-1 0 0 -1 100.00 20.00 cm\nBT\n/Helv 10 Tf 1 0 0 1 3.00 6.00 Tm\n(x) Tj\n"
         "ET\nQ\nEMC\n"},
        {"rotated by 90 swaps the box", box + "/DA (/Helv 10 Tf) /MK << /R 90 >> /V (x)",
         "/Tx BMC\nq\n0 1 -1 0 100.00 0 cm\nBT\n/Helv 10 Tf 1 0 0 1 3.00 46.00 Tm\n(x) Tj\n"
         "ET\nQ\nEMC\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(generate(c.widget), c.expected) << c.name;
    }
}

// Values and options are text strings: UTF-16BE or UTF-8 after their marks, else
// PDFDocEncoding. They are shown in the DA font's own codes; a character the font has no code
// for is shown as "?" marked with the character as its ActualText.
TEST_F(FieldAppearance, TextStringsInTheFontsCodes) {
    struct Case {
        const char* name;
        std::string value;
        std::string shown;
    };
    const Case cases[] = {
        {"UTF-16", "<FEFF00660069007600650020007300690078>", "(five six) Tj\n"},
        {"UTF-8 after its mark", "<EFBBBF6162636465>", "(abcde) Tj\n"},
        {"UTF-8 of two bytes", "<EFBBBFC3A9>", "(\\351) Tj\n"},
        {"PDFDocEncoding em dash is WinAnsi's", "<84>", "(\\227) Tj\n"},
        {"a letter the font lacks", "<FEFF007300F703C0>",
         "(s\\367) Tj\n/Span <</ActualText <FEFF03c0>>> BDC\n(?) Tj\nEMC\n"},
        {"outside the basic plane", "<FEFFD83DDE00>",
         "/Span <</ActualText <FEFFd83dde00>>> BDC\n(?) Tj\nEMC\n"},
        {"broken UTF-8", "<EFBBBF61C3>",
         "(a) Tj\n/Span <</ActualText <FEFFfffd>>> BDC\n(?) Tj\nEMC\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(generate("/Subtype /Widget /FT /Tx /Rect [0 0 200 20] /DA (/Helv 10 Tf) " +
                           winAnsiDR + " /V " + c.value),
                  "/Tx BMC\nq\nBT\n/Helv 10 Tf 1 0 0 1 3.00 6.00 Tm\n" + c.shown + "ET\nQ\nEMC\n")
            << c.name;
    }
    // A comb keeps one cell per character, however many bytes the character takes.
    EXPECT_EQ(generate("/Subtype /Widget /FT /Tx /Rect [0 0 100 20] /DA (/Helv 10 Tf) /Ff 16777216 "
                       "/MaxLen 4 /Q 2 /V <EFBBBFC3A9C3A9> " +
                       winAnsiDR),
              "/Tx BMC\nq\nBT\n/Helv 10 Tf 1 0 0 1 52.00 6.00 Tm\n(\\351) Tj\n24.50 0 Td\n"
              "(\\351) Tj\nET\nQ\nEMC\n");
    // List options in UTF-16 are shown and chosen as text, whatever the value's encoding.
    const std::string row = "BT\n/Helv 10 Tf 0 g 1 0 0 1 3.00 ";
    EXPECT_EQ(generate("/Subtype /Widget /FT /Ch /Rect [0 0 100 30] /DA (/Helv 10 Tf 0 g) " +
                       winAnsiDR + " /Opt [<FEFF0066006900760065> <FEFF007300690078>] /V (six)"),
              "q\n" + row + "19.00 Tm\n(five) Tj\nET\nQ\n" +
                  "q\n0 g f\n1.00 6.00 98.00 11.00 re f\n" + row +
                  "8.00 Tm\n1 g\n(six) Tj\nET\nQ\n");
}

// A password field never shows its value: the appearance it has is kept, and without one only
// its background and border are drawn.
TEST_F(FieldAppearance, PasswordFieldsShowNoValue) {
    const std::string field = "/Subtype /Widget /FT /Tx /Ff 8192 /Rect [0 0 100 20] "
                              "/DA (/Helv 10 Tf) /V (secret) ";
    // Flags written as a real of whole value are the same flags.
    for (const char* flags : {"/Ff 8192 ", "/Ff 8192.0 "}) {
        EXPECT_EQ(generate(std::string("/Subtype /Widget /FT /Tx ") + flags +
                           "/Rect [0 0 100 20] /DA (/Helv 10 Tf) /V (secret) /MK << /BG [1] >>"),
                  "1.00 g\n0 0 100.00 20.00 re f\n1.00 w\n1.00 G\n0.50 0.50 99.00 19.00 re s\n"
                  "1.00 1.00 98.00 18.00 re W n\n")
            << flags;
    }
    EXPECT_EQ(generate(field + "/AP << /N 4 0 R >>"), "<none>");
    Object stream;
    ASSERT_TRUE(annot->getAppearance(&stream)->isStream());
    std::string content;
    stream.streamReset();
    for (int c; (c = stream.streamGetChar()) != EOF;) {
        content += (char)c;
    }
    stream.free();
    EXPECT_EQ(content, "BT (******) Tj ET");
    // The flag is inherited like any other.
    Object parent, widget, ref;
    doc.parse("<< /FT /Tx /Ff 8192 /V (secret) >>", &parent);
    doc.parse("<< /Subtype /Widget /Rect [0 0 100 20] /DA (/Helv 10 Tf) >>", &widget);
    widget.dictAdd(copyString("Parent"), parent.copy(&ref));
    Ref none = {-1, -1};
    Annot a(doc.doc(), widget.getDict(), &none);
    a.generateFieldAppearance(widget.getDict(), widget.getDict(), nullptr);
    EXPECT_STREQ(a.getAppearBuf()->getCString(), "");
    parent.free();
    widget.free();
}

TEST_F(FieldAppearance, MultilineBreaks) {
    struct Case {
        const char* name;
        std::string value;
        std::string lines;
    };
    // No font: 5 units per byte at size 10; lines may be 96 wide (19 bytes).
    const Case cases[] = {
        {"break before the blank", "aaaaaaaaaaaaaaa bbbbbbbbbb",
         "2.00 -10.00 Td\n(aaaaaaaaaaaaaaa) Tj\n0.00 -10.00 Td\n(bbbbbbbbbb) Tj\n"},
        {"a long word ends after the overflowing byte", "aaaaaaaaaaaaaaaaaaaaaa",
         "2.00 -10.00 Td\n(aaaaaaaaaaaaaaaaaaaa) Tj\n0.00 -10.00 Td\n(aa) Tj\n"},
        {"CR LF ends a line once", "ab\\r\\ncd",
         "2.00 -10.00 Td\n(ab) Tj\n0.00 -10.00 Td\n(cd) Tj\n"},
        {"blank run after a break is skipped", "aaaaaaaaaaaaaaa      bbb",
         "2.00 -10.00 Td\n(aaaaaaaaaaaaaaa) Tj\n0.00 -10.00 Td\n(bbb) Tj\n"},
        {"empty text writes no line", "", ""},
    };
    for (const Case& c : cases) {
        std::string widget = "/Subtype /Widget /FT /Tx /Rect [0 0 100 50] /Border [0 0 0] "
                             "/Ff 4096 /DA (/Helv 10 Tf) /V (" +
                             c.value + ")";
        EXPECT_EQ(generate(widget),
                  "/Tx BMC\nq\nBT\n/Helv 10 Tf 1 0 0 1 0 47.00 Tm\n" + c.lines + "ET\nQ\nEMC\n")
            << c.name;
    }
    // Centred lines move by the difference of their starts.
    EXPECT_EQ(generate("/Subtype /Widget /FT /Tx /Rect [0 0 100 50] /Border [0 0 0] /Ff 4096 "
                       "/Q 1 /DA (/Helv 10 Tf) /V (aaaa\\rbb)"),
              "/Tx BMC\nq\nBT\n/Helv 10 Tf 1 0 0 1 0 47.00 Tm\n40.00 -10.00 Td\n(aaaa) Tj\n"
              "5.00 -10.00 Td\n(bb) Tj\nET\nQ\nEMC\n");
    // Automatic size: the largest size from 20 down whose lines leave room.
    EXPECT_EQ(generate("/Subtype /Widget /FT /Tx /Rect [0 0 100 50] /Border [0 0 0] /Ff 4096 "
                       "/DA (/Helv 0 Tf) /V (a\\rb\\rc)"),
              "/Tx BMC\nq\nBT\n/Helv 14.00 Tf 1 0 0 1 0 47.00 Tm\n2.00 -14.00 Td\n(a) Tj\n"
              "0.00 -14.00 Td\n(b) Tj\n0.00 -14.00 Td\n(c) Tj\nET\nQ\nEMC\n");
}

TEST_F(FieldAppearance, Buttons) {
    struct Case {
        const char* name;
        std::string widget;
        std::string expected;
    };
    const std::string box = "/Subtype /Widget /FT /Btn /Rect [0 0 100 20] /DA (/Helv 0 Tf 0 g) ";
    // Marks are centred by the widths of ZapfDingbats, which their face's resources hold.
    const std::string checkMark =
        "q\nBT\n/ZaDb 18.00 Tf 0 g 1 0 0 1 43.21 2.80 Tm\n(3) Tj\nET\nQ\n";
    const std::string whiteFrame = "1.00 g\n0 0 100.00 20.00 re f\n1.00 w\n1.00 G\n"
                                   "0.50 0.50 99.00 19.00 re s\n1.00 1.00 98.00 18.00 re W n\n";
    const Case cases[] = {
        {"check box on draws the ZapfDingbats check", box + "/V /Yes " + helvDR, checkMark},
        {"check box off draws nothing", box + "/V /Off", ""},
        {"background only colours the border too", box + "/V /Off /MK << /BG [1] >>", whiteFrame},
        {"caption replaces the check", box + "/V /Yes /MK << /CA (4) >>",
         "q\nBT\n/ZaDb 18.00 Tf 0 g 1 0 0 1 42.39 2.80 Tm\n(4) Tj\nET\nQ\n"},
        {"pushbutton caption keeps its font", box + "/Ff 65536 /MK << /CA (Go) >>",
         "q\nBT\n/Helv 18.00 Tf 0 g 1 0 0 1 41.00 2.80 Tm\n(Go) Tj\nET\nQ\n"},
        {"pushbutton without caption", box + "/Ff 65536", ""},
        {"radio not in the field's state", box + "/Ff 32768 /V /A /AS /B", ""},
        {"radio on with caption", box + "/Ff 32768 /V /A /AS /A /MK << /CA (l) >>",
         "q\nBT\n/ZaDb 18.00 Tf 0 g 1 0 0 1 42.88 2.80 Tm\n(l) Tj\nET\nQ\n"},
        // A field without a value shows the state its widget is in.
        {"check box without a value, on", box + "/AS /Yes", checkMark},
        {"check box without a value, off", box + "/AS /Off", ""},
        {"radio without a value, on", box + "/Ff 32768 /AS /A /MK << /CA (l) >>",
         "q\nBT\n/ZaDb 18.00 Tf 0 g 1 0 0 1 42.88 2.80 Tm\n(l) Tj\nET\nQ\n"},
        {"radio whose value and state are Off", box + "/Ff 32768 /V /Off /AS /Off", ""},
        // The dot is the ZapfDingbats character, which text output reads as well.
        {"chosen radio without caption or border colour: a black dot",
         box + "/Ff 32768 /V /A /AS /A",
         "q\n0 g\nq\nBT\n/ZaDb 10.00 Tf 1 0 0 1 46.05 6.00 Tm\n(l) Tj\nET\nQ\nQ\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(generate(c.widget), c.expected) << c.name;
    }
}

// A check box or radio button that stores a normal face for the state it is in keeps that face:
// it is what the page shows. Without AS the field's value names the state, where the widget
// has a face by that name. One stream for every state serves each of them; a down face is no
// face of a state.
TEST_F(FieldAppearance, StoredFaceOfTheStateStays) {
    struct Case {
        const char* name;
        std::string widget;
        bool kept;
        const char* state;
    };
    const std::string box = "/Subtype /Widget /FT /Btn /Rect [0 0 10 10] /DA (/ZaDb 0 Tf 0 g) ";
    const Case cases[] = {
        {"on", box + "/V /Yes /AS /Yes /AP << /N << /Yes 4 0 R >> >>", true, "Yes"},
        {"off", box + "/V /Off /AS /Off /AP << /N << /Off 4 0 R >> >>", true, "Off"},
        {"state from the value", box + "/V /Yes /AP << /N << /Yes 4 0 R /Off 4 0 R >> >>", true,
         "Yes"},
        {"radio kid named by its parent's value",
         box + "/Ff 32768 /V /b /AP << /N << /b 4 0 R /Off 4 0 R >> >>", true, "b"},
        {"AS wins over the value", box + "/V /Yes /AS /Off /AP << /N << /Off 4 0 R >> >>", true,
         "Off"},
        {"no face for the state", box + "/V /Yes /AS /Yes /AP << /N << /Off 4 0 R >> >>", false,
         "Yes"},
        {"a down face only", box + "/V /Yes /AS /Yes /AP << /D << /Yes 4 0 R >> >>", false, "Yes"},
        {"one stream for every state, on", box + "/V /Yes /AS /Yes /AP << /N 4 0 R >>", true,
         "Yes"},
        {"one stream for every state, off", box + "/V /Off /AP << /N 4 0 R >>", true, "Off"},
        {"a direct face", box + "/V /Yes /AS /Yes /AP << /N << /Yes << /Length 0 >> >> >>", false,
         "Yes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = generate(c.widget);
        EXPECT_EQ(text == "<none>", c.kept) << text;
        EXPECT_STREQ(annot->getAppearanceState()->getCString(), c.state);
        Object stream;
        ASSERT_TRUE(annot->getAppearance(&stream)->isStream());
        Object length;
        // The stored face is the form over [0 0 1 1]; a made one has the widget's box.
        stream.streamGetDict()->lookup("Length", &length);
        EXPECT_EQ(length.isInt() && length.getInt() == 17, c.kept);
        length.free();
        stream.free();
    }
}

// A made check box or radio face draws its mark in "/ZaDb": its resources hold a ZapfDingbats
// font by that name when the form's DR has none, and keep the DR's own fonts. The DR itself is
// the document's and stays as it was.
TEST_F(FieldAppearance, MarksHaveTheirFont) {
    const std::string ownZaDb = "/DR << /Font << /ZaDb << /Type /Font /Subtype /Type1 "
                                "/BaseFont /Symbol >> >> >>";
    struct Case {
        std::string dr;
        const char* zadb; // the BaseFont of the resources' ZaDb
        bool helv;        // the DR's Helv is kept
        bool procSet;     // the DR's other entries are kept
    } cases[] = {
        {helvDR, "ZapfDingbats", true, false},
        {"/DR << /ProcSet [/PDF] >>", "ZapfDingbats", false, true},
        {"", "ZapfDingbats", false, false},
        {ownZaDb, "Symbol", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dr);
        Object widget, stream, res, fonts, font, base, drFonts;
        doc.parse("<< /Subtype /Widget /FT /Btn /Rect [0 0 10 10] /V /Yes /DA (/Helv 0 Tf) " +
                      c.dr + " >>",
                  &widget);
        Ref none = {-1, -1};
        Annot a(doc.doc(), widget.getDict(), &none);
        a.generateFieldAppearance(widget.getDict(), widget.getDict(), nullptr);
        ASSERT_TRUE(a.getAppearance(&stream)->isStream());
        ASSERT_TRUE(stream.streamGetDict()->lookup("Resources", &res)->isDict());
        ASSERT_TRUE(res.dictLookup("Font", &fonts)->isDict());
        ASSERT_TRUE(fonts.dictLookup("ZaDb", &font)->isDict());
        EXPECT_TRUE(font.dictLookup("BaseFont", &base)->isName(c.zadb));
        base.free();
        font.free();
        EXPECT_EQ(fonts.dictLookup("Helv", &font)->isDict(), c.helv);
        font.free();
        EXPECT_EQ(res.dictLookup("ProcSet", &font)->isArray(), c.procSet);
        font.free();
        fonts.free();
        res.free();
        // The document's DR is not the one that got the font.
        if (c.helv) {
            widget.dictLookup("DR", &res)->dictLookup("Font", &drFonts);
            EXPECT_EQ(drFonts.dictGetLength(), 1);
            drFonts.free();
            res.free();
        }
        stream.free();
        widget.free();
    }
}

// A radio button without caption has a round border, and its dot, the ZapfDingbats dot
// character, takes the border's colour.
TEST_F(FieldAppearance, RadioWithoutCaptionDrawsCircles) {
    std::string text = generate("/Subtype /Widget /FT /Btn /Ff 32768 /Rect [0 0 20 20] /V /On "
                                "/AS /On /MK << /BC [0 0 1] >>");
    const std::string border = "1.00 w\n0.00 0.00 1.00 RG\n19.50 10.00 m\n"
                               "19.50 15.25 15.25 19.50 10.00 19.50 c\n"
                               "4.75 19.50 0.50 15.25 0.50 10.00 c\n"
                               "0.50 4.75 4.75 0.50 10.00 0.50 c\n"
                               "15.25 0.50 19.50 4.75 19.50 10.00 c\ns\n";
    const std::string mark = "q\n0.00 0.00 1.00 rg\nq\nBT\n/ZaDb 10.00 Tf 1 0 0 1 6.05 6.00 Tm\n"
                             "(l) Tj\nET\nQ\nQ\n";
    EXPECT_EQ(text, border + mark);
    // A caption makes the border rectangular.
    text = generate("/Subtype /Widget /FT /Btn /Ff 32768 /Rect [0 0 20 20] /V /X "
                    "/MK << /BC [0 0 1] /CA (l) >>");
    EXPECT_EQ(text, "1.00 w\n0.00 0.00 1.00 RG\n0.50 0.50 19.00 19.00 re s\n"
                    "1.00 1.00 18.00 18.00 re W n\n");
}

TEST_F(FieldAppearance, BorderStyles) {
    struct Case {
        const char* name;
        std::string entries;
        std::string expected;
    };
    const std::string clip = "2.00 2.00 96.00 16.00 re W n\n";
    const Case cases[] = {
        {"width 0 writes neither border nor clip", "/Border [0 0 0] /MK << /BC [0 0 0] >>", ""},
        {"dashed", "/BS << /S /D /W 2 /D [3 1] >> /MK << /BC [1 0 0] >>",
         "[ 3.00 1.00] 0 d\n2.00 w\n1.00 0.00 0.00 RG\n1.00 1.00 98.00 18.00 re s\n" + clip},
        {"underlined", "/BS << /S /U /W 2 >> /MK << /BC [0.5] >>",
         "2.00 w\n0.50 G\n0 0 m 100.00 0 l s\n" + clip},
        {"beveled in CMYK darkens the light side", "/BS << /S /B /W 2 >> /MK << /BC [0 0 0 1] >>",
         "0.00 0.00 0.00 0.50 k\n0 0 m\n0 20.00 l\n100.00 20.00 l\n98.00 18.00 l\n"
         "2.00 18.00 l\n2.00 2.00 l\nf\n0.50 0.50 0.50 1.00 k\n0 0 m\n100.00 0 l\n"
         "100.00 20.00 l\n98.00 18.00 l\n98.00 2.00 l\n2.00 2.00 l\nf\n" +
             clip},
        {"inset in RGB", "/BS << /S /I /W 2 >> /MK << /BC [0 1 0] >>",
         "0.00 0.50 0.00 rg\n0 0 m\n0 20.00 l\n100.00 20.00 l\n98.00 18.00 l\n"
         "2.00 18.00 l\n2.00 2.00 l\nf\n0.50 1.00 0.50 rg\n0 0 m\n100.00 0 l\n"
         "100.00 20.00 l\n98.00 18.00 l\n98.00 2.00 l\n2.00 2.00 l\nf\n" +
             clip},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(generate("/Subtype /Widget /FT /Tx /Rect [0 0 100 20] " + c.entries), c.expected)
            << c.name;
    }
}

TEST_F(FieldAppearance, ListBox) {
    const std::string row = "BT\n/Helv 10 Tf 0 g 1 0 0 1 3.00 ";
    EXPECT_EQ(generate("/Subtype /Widget /FT /Ch /Rect [0 0 100 40] /DA (/Helv 10 Tf 0 g) "
                       "/Opt [(a) [(x) (b)] 5] /V (b)"),
              "q\n" + row + "29.00 Tm\n(a) Tj\nET\nQ\n" +
                  "q\n0 g f\n1.00 16.00 98.00 11.00 re f\n" + row +
                  "18.00 Tm\n1 g\n(b) Tj\nET\nQ\n" + "q\n" + row + "7.00 Tm\n() Tj\nET\nQ\n");
    // A selection array, a top index and an index below zero.
    std::string text = generate("/Subtype /Widget /FT /Ch /Rect [0 0 100 40] "
                                "/DA (/Helv 10 Tf 0 g) /Opt [(a) (b) (c)] /V [(c) (a)] /TI 1");
    EXPECT_EQ(text, "q\n" + row +
                        "29.00 Tm\n(b) Tj\nET\nQ\nq\n0 g f\n1.00 16.00 98.00 11.00 re f\n" + row +
                        "18.00 Tm\n1 g\n(c) Tj\nET\nQ\n");
    // An option with an export value is chosen by it, as a filled form's V holds it.
    EXPECT_EQ(generate("/Subtype /Widget /FT /Ch /Rect [0 0 100 40] /DA (/Helv 10 Tf 0 g) "
                       "/Opt [[(e1) (a)] [(e2) (b)]] /V (e2)"),
              "q\n" + row + "29.00 Tm\n(a) Tj\nET\nQ\n" +
                  "q\n0 g f\n1.00 16.00 98.00 11.00 re f\n" + row +
                  "18.00 Tm\n1 g\n(b) Tj\nET\nQ\n");
    text = generate("/Subtype /Widget /FT /Ch /Rect [0 0 100 40] /DA (/Helv 10 Tf 0 g) "
                    "/Opt [(a)] /TI -5");
    EXPECT_EQ(text, "q\n" + row + "29.00 Tm\n(a) Tj\nET\nQ\n");
    // A combo box shows its value like a text field.
    EXPECT_EQ(generate("/Subtype /Widget /FT /Ch /Ff 131072 /Rect [0 0 100 20] "
                       "/DA (/Helv 10 Tf) /V (v)"),
              "/Tx BMC\nq\nBT\n/Helv 10 Tf 1 0 0 1 3.00 6.00 Tm\n(v) Tj\nET\nQ\nEMC\n");
}

TEST_F(FieldAppearance, ListBoxRowsChosenByIndex) {
    // Which rows are drawn chosen (white on the highlight), in order, as a string of 0 and 1.
    auto chosenRows = [&](const std::string& entries) {
        std::string text = generate("/Subtype /Widget /FT /Ch /Rect [0 0 100 60] "
                                    "/DA (/Helv 10 Tf 0 g) " +
                                    entries);
        std::string rows;
        for (size_t at = text.find("Tm\n"); at != std::string::npos;
             at = text.find("Tm\n", at + 1)) {
            rows += text.compare(at + 3, 4, "1 g\n") == 0 ? '1' : '0';
        }
        return rows;
    };
    struct {
        const char* name;
        const char* entries;
        const char* rows;
    } cases[] = {
        {"I alone", "/Opt [(a) (b) (c)] /I [1]", "010"},
        {"I picks one of two alike", "/Opt [(a) (b) (a)] /V (a) /I [2]", "001"},
        {"I with a V array", "/Opt [(a) (b) (c)] /V [(a) (c)] /I [0 2]", "101"},
        {"I that disagrees with V", "/Opt [(a) (b) (c)] /V (c) /I [0]", "001"},
        {"I out of range", "/Opt [(a) (b) (c)] /V (b) /I [7 -1]", "010"},
        {"I naming export values", "/Opt [[(e) (a)] [(e) (b)]] /V (e) /I [1]", "01"},
        {"I unsorted", "/Opt [(a) (b) (c)] /V [(a) (c)] /I [2 0] /Ff 2097152", "101"},
        {"I not an array", "/Opt [(a) (b) (c)] /V (b) /I 0", "010"},
        // Without I, one value in a list of one choice shows the first of options alike;
        // a multiple-choice list shows every option it names.
        {"one value, options alike", "/Opt [(a) (b) (b)] /V (b)", "010"},
        {"one value, options alike, multiple choice", "/Opt [(a) (b) (b)] /V (b) /Ff 2097152",
         "011"},
        {"V a name", "/Opt [(a) (b) (c)] /V /c", "001"},
        {"V a name with export values", "/Opt [[(x) (a)] [(y) (b)]] /V /y", "01"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(chosenRows(c.entries), c.rows) << c.name;
    }
}

TEST_F(FieldAppearance, StreamAndInheritance) {
    ErrorCapture errors;
    // FT, DA and DR inherited: DA from the AcroForm, the rest from the parent.
    Object parent, widget, form;
    doc.parse(std::string("<< /FT /Tx /V (p) ") + helvDR + " >>", &parent);
    doc.parse("<< /Subtype /Widget /Rect [10 10 110 30] >>", &widget);
    doc.parse("<< /DA (/Helv 10 Tf) >>", &form);
    Object parentRef;
    widget.dictAdd(copyString("Parent"), parent.copy(&parentRef));
    Ref ref = {-1, -1};
    Annot a(doc.doc(), widget.getDict(), &ref);
    a.generateFieldAppearance(widget.getDict(), widget.getDict(), form.getDict());
    EXPECT_STREQ(a.getAppearBuf()->getCString(),
                 "/Tx BMC\nq\nBT\n/Helv 10 Tf 1 0 0 1 3.00 6.00 Tm\n(p) Tj\nET\nQ\nEMC\n");
    Object str, obj;
    ASSERT_TRUE(a.getAppearance(&str)->isStream());
    EXPECT_EQ(str.streamGetDict()->lookup("Length", &obj)->getInt(), a.getAppearBuf()->getLength());
    obj.free();
    EXPECT_TRUE(str.streamGetDict()->lookup("Subtype", &obj)->isName("Form"));
    obj.free();
    ASSERT_TRUE(str.streamGetDict()->lookup("BBox", &obj)->isArray());
    const double bbox[4] = {0, 0, 100, 20};
    for (int i = 0; i < 4; ++i) {
        Object v;
        EXPECT_DOUBLE_EQ(obj.arrayGet(i, &v)->getNum(), bbox[i]);
        v.free();
    }
    obj.free();
    EXPECT_TRUE(str.streamGetDict()->lookup("Resources", &obj)->isDict());
    obj.free();
    std::string content;
    str.streamReset();
    for (int c; (c = str.streamGetChar()) != EOF;) {
        content += (char)c;
    }
    EXPECT_EQ(content, a.getAppearBuf()->getCString());
    str.free();
    EXPECT_TRUE(errors.errors.empty());

    // An unknown type still ends with a stream; a non-widget is left alone.
    EXPECT_EQ(generate("/Subtype /Widget /FT /Zz /Rect [0 0 10 10]"), "");
    EXPECT_EQ(errors.count("Unknown field type"), 1);
    EXPECT_TRUE(annot->getAppearance(&str)->isStream());
    str.free();
    EXPECT_EQ(generate("/Subtype /Text /FT /Tx /V (x) /Rect [0 0 10 10]"), "<none>");
    EXPECT_TRUE(annot->getAppearance(&str)->isNull());
    str.free();
    // A loop of Parent entries ends.
    Object loop;
    doc.xref()->fetch(3, 0, &loop);
    a.generateFieldAppearance(loop.getDict(), loop.getDict(), nullptr);
    loop.free();
    parent.free();
    widget.free();
    form.free();
}

TEST_F(FieldAppearance, DAMessages) {
    struct Case {
        const char* da;
        const char* message;
    };
    const Case cases[] = {
        {"0 g", "Missing 'Tf' operator in field's DA string"},
        {"Helv 10 Tf", "Invalid font name in 'Tf' operator in field's DA string"},
        {"/Nope 10 Tf", "Unknown font in field's DA string"},
    };
    for (const Case& c : cases) {
        ErrorCapture errors;
        generate(std::string("/Subtype /Widget /FT /Tx /Rect [0 0 100 20] /V (x) /DA (") + c.da +
                 ")");
        EXPECT_EQ(errors.count(c.message), 1) << c.da;
    }
}

} // namespace
