// Golden event lists of small generated pages run through the interpreter.
#include "gfx/Annot.h"
#include "pdf/gmem.h"
#include "support/PageRunner.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using Events = std::vector<std::string>;

// An empty 10 by 10 cell as the body of an indirect object, stream included. It is enough where
// only the event for the painted path matters and not what the cell shows.
const char* kTiling = "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 "
                      "/YStep 10 /Resources << >> /Length 0 >>\nstream\n\nendstream";

TEST(GfxInterpTest, PaintingOperatorsGiveTheirEvents) {
    struct Case {
        const char* content;
        Events events;
        // 2 where the path is filled by the even-odd rule, 1 for the nonzero rule and for plain
        // strokes. The 0 belongs to the row without events and is not compared.
        int clipType;
    };
    // B* fills and strokes in one event instead of two. In "1 2 3 m" the surplus leading operand
    // is passed over, so the move goes to 2 3 and the line after it has a current point.
    const Case cases[] = {
        {"0 0 10 10 re f", {"path F"}, 1},
        {"0 0 10 10 re f*", {"path F EO"}, 2},
        {"0 0 10 10 re S", {"path S"}, 1},
        {"0 0 10 10 re B*", {"path S F EO"}, 2},
        {"0 0 m 5 5 l s", {"path S"}, 1},
        // a lone move paints nothing; a line without a current point is refused
        {"5 5 m f 3 3 l S", {}, 0},
        {"1 2 3 m 4 5 l S", {"path S"}, 1},
        {"0 0 10 10 re W n 0 0 1 1 re f", {"path F"}, 1},
    };
    for (const Case& c : cases) {
        PageDesc desc;
        desc.content = c.content;
        PageRunner r(desc);
        EXPECT_EQ(r.run(), c.events) << c.content;
        // Without an event the scanner has recorded no path, so its clip type says nothing about
        // this row.
        if (!c.events.empty()) {
            EXPECT_EQ(r.scanner.lastClipType, c.clipType) << c.content;
        }
    }
}

TEST(GfxInterpTest, PatternFillGivesPathThenPatternPath) {
    PageDesc desc;
    // The entries of desc.objects are numbered from 5 in their order, so 5 0 R is the first of
    // them. The same numbering holds for the references in the later tests.
    desc.resources = "<< /Pattern << /P1 5 0 R >> >>";
    desc.objects = {kTiling};
    // B strokes in red and fills with the pattern. These cannot share an event, so the stroke
    // arrives as a plain path and the fill as a pattern path after it. The second fill shows that
    // the pattern stays set.
    desc.content = "/Pattern cs /P1 scn 1 0 0 RG 0 0 10 10 re B 0 0 5 5 re f";
    PageRunner r(desc);
    EXPECT_EQ(r.run(),
              (Events{"path S", "pattern-path F key=Pattern", "pattern-path F key=Pattern"}));
}

TEST(GfxInterpTest, ClipWithEndPathStoresOneClipPath) {
    PageDesc desc;
    // The first clip covers x from 20 to 60 and y from 30 to 80. The second one is set between q
    // and Q, so the last fill sees the first clip alone again.
    desc.content = "20 30 40 50 re W n 0 0 200 200 re f q 0 0 1 1 re W f Q 0 0 1 1 re f";
    PageRunner r(desc);
    Events ev = r.run();
    // The scanner keeps the values of the last event only, so the count has to be right before
    // they can be taken as those of the third fill.
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(r.scanner.lastClipPathCount, 1) << "W f narrows the box but stores no path";
    EXPECT_DOUBLE_EQ(r.scanner.lastClipBox[0], 20);
    // The top edge is 30 + 50.
    EXPECT_DOUBLE_EQ(r.scanner.lastClipBox[3], 80);
}

// W n stores its clip whatever the path holds: with none at all (after another path's end,
// or with W left pending over q and Q and over a paint that had no path) or a lone move, the
// stored clip shows nothing until the level that holds it is restored.
TEST(GfxInterpTest, AClipWithoutAPathIsStoredAndEmpty) {
    // Clips add up within a level: a real clip followed by W* n without a path makes two, and the
    // empty one decides what shows. In "q W n Q" the stored clip goes away with its level, which
    // leaves none.
    struct Case {
        const char* content;
        int clipPaths;
        bool empty;
    } cases[] = {
        {"W n 0 0 1 1 re f", 1, true},
        {"5 5 m W n 0 0 1 1 re f", 1, true},
        {"0 0 9 9 re n W n 0 0 1 1 re f", 1, true},
        {"W q Q f n 0 0 1 1 re f", 1, true},
        {"0 0 9 9 re W n W* n 0 0 1 1 re f", 2, true},
        {"q W n Q 0 0 1 1 re f", 0, false},
        {"0 0 9 9 re W n 0 0 1 1 re f", 1, false},
    };
    for (const Case& c : cases) {
        PageDesc desc;
        desc.content = c.content;
        PageRunner r(desc);
        // The event is sent even when the clip lets nothing through; the scanner has to look at
        // the clip to know that the path is invisible.
        EXPECT_EQ(r.run(), (Events{"path F"})) << c.content;
        EXPECT_EQ(r.scanner.lastClipPathCount, c.clipPaths) << c.content;
        EXPECT_EQ(r.scanner.lastClipEmpty, c.empty) << c.content;
    }
}

TEST(GfxInterpTest, TextShowingAdvancesAndReportsGlyphs) {
    PageDesc desc;
    // Helvetica: A 667, B 667, space 278
    desc.content = "BT /F1 10 Tf 0 0 Td [(A) 120 (B)] TJ ET";
    PageRunner r(desc);
    // Glyph codes are printed in hexadecimal. A is 0.667 * 10 = 6.67 wide, and the 120 between the
    // strings moves the pen back by 120 / 1000 * 10 = 1.2, so B starts at 5.47. The adjustment
    // changes the start of B, not the width reported for A.
    EXPECT_EQ(r.run(),
              (Events{"font F1 10", "text 41 x=0 dx=6.67 dy=0", "text 42 x=5.47 dx=6.67 dy=0"}));
}

TEST(GfxInterpTest, TextSpacingAndScaling) {
    struct Case {
        const char* content;
        Events events;
    };
    // Character spacing is added to every glyph and word spacing to the space only: A takes 6.67 +
    // 1 = 7.67, the space 2.78 + 1 + 2 = 5.78. A scaling of 50 percent halves each advance to
    // 3.335. Text shown before any font was set gives no event at all.
    const Case cases[] = {
        {"BT /F1 10 Tf 2 Tw 1 Tc (A ) Tj ET",
         {"font F1 10", "text 41 x=0 dx=7.67 dy=0", "text 20 x=7.67 dx=5.78 dy=0"}},
        {"BT /F1 10 Tf 50 Tz (AA) Tj ET",
         {"font F1 10", "text 41 x=0 dx=3.335 dy=0", "text 41 x=3.335 dx=3.335 dy=0"}},
        // an empty string shows nothing
        {"BT /F1 10 Tf () Tj ET", {"font F1 10"}},
        // an unknown font keeps the previous one and sends no font event
        {"BT /F1 10 Tf /F9 12 Tf (A) Tj ET", {"font F1 10", "text 41 x=0 dx=6.67 dy=0"}},
        {"BT (A) Tj ET", {}},
    };
    for (const Case& c : cases) {
        PageDesc desc;
        desc.content = c.content;
        EXPECT_EQ(runPage(desc), c.events) << c.content;
    }
}

TEST(GfxInterpTest, ActualTextStandsForTheGlyphsOfItsSpan) {
    struct Case {
        const char* content;
        Events events;
    };
    // FEFF marks the text as big-endian UTF-16, so the units 66 and 69 follow, while (x) is read
    // as a byte string and gives 78. In the array row the -100 widens the gap, so the replaced
    // text is 6.67 + 1 + 6.67 = 14.34 wide. A "text -" event carries no characters but still moves
    // the pen, which keeps later positions right.
    const Case cases[] = {
        // the span's text stands at the first glyph, as wide as all the operator shows of it
        {"BT /F1 10 Tf 0 0 Td /Span << /ActualText <FEFF00660069> >> BDC (AB) Tj EMC (A) Tj ET",
         {"font F1 10", "text 66,69 x=0 dx=13.34 dy=0", "text 41 x=13.34 dx=6.67 dy=0"}},
        // the strings of an array share it, kerning included; a later operator moves the pen
        {"BT /F1 10 Tf /Span << /ActualText (x) >> BDC [(A) -100 (B)] TJ (A) Tj EMC ET",
         {"font F1 10", "text 78 x=0 dx=14.34 dy=0", "text - x=14.34 dx=6.67 dy=0"}},
        // a span left open covers the rest of its glyph's text object only
        {"BT /F1 10 Tf /Span << /ActualText (x) >> BDC (AB) Tj ET BT /F1 10 Tf (A) Tj ET",
         {"font F1 10", "text 78 x=0 dx=13.34 dy=0", "font F1 10", "text 41 x=0 dx=6.67 dy=0"}},
        // a span set before its text's font and matrix waits for its glyph
        {"BT /Span << /ActualText (x) >> BDC /F1 10 Tf 5 0 Td (A) Tj EMC ET",
         {"font F1 10", "text 78 x=0 dx=6.67 dy=0"}},
        // an enclosing span's text covers an inner one's
        {"BT /F1 10 Tf /Span << /ActualText (x) >> BDC /Span << /ActualText (y) >> BDC (A) Tj "
         "EMC (B) Tj EMC ET",
         {"font F1 10", "text 78 x=0 dx=6.67 dy=0", "text - x=6.67 dx=6.67 dy=0"}},
        // a span without glyphs gives its text at its end; an empty text gives no units
        {"BT /F1 10 Tf /Span << /ActualText (x) >> BDC 0 0 1 1 re f EMC "
         "/Span << /ActualText <FEFF> >> BDC EMC ET",
         {"font F1 10", "path F", "text 78 x=0 dx=1 dy=0", "text - x=0 dx=1 dy=0"}},
    };
    for (const Case& c : cases) {
        PageDesc desc;
        desc.content = c.content;
        EXPECT_EQ(runPage(desc), c.events) << c.content;
    }
}

// A page showing the content with Helvetica as F2, its codes mapped by these bfchar entries.
PageDesc pageWithToUnicode(int entries, const char* bfchars, const char* content) {
    PageDesc desc;
    desc.resources = "<< /Font << /F2 5 0 R >> >>";
    // The order matters: the font becomes object 5 and the character map object 6, which is the
    // number its /ToUnicode entry names.
    desc.objects = {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 6 0 R >>",
                    PdfBuilder::streamText(
                        "", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
                            "1 begincodespacerange <00> <FF> endcodespacerange " +
                                std::to_string(entries) + " beginbfchar " + bfchars +
                                " endbfchar endcmap CMapName currentdict /CMap defineresource "
                                "pop end end")};
    desc.content = content;
    return desc;
}

TEST(GfxInterpTest, PrivateUseCharactersAreNotGlyphText) {
    // Codes 41 to 44 map to U+E000, U+F03D9 (as a surrogate pair), "A" with U+E001, and the
    // symbol-font bullet U+F0B7, which readers set in the font the output names.
    PageDesc desc = pageWithToUnicode(4, "<41> <E000> <42> <DB80DFD9> <43> <0041E001> <44> <F0B7>",
                                      "BT /F2 10 Tf (ABCD) Tj ET");
    // A and B have only private characters and lose their text but not their advance. C keeps the
    // 41 of its two characters. The widths 6.67, 6.67 and 7.22 add up to the start of D at 20.56.
    EXPECT_EQ(runPage(desc),
              (Events{"font F2 10", "text - x=0 dx=6.67 dy=0", "text - x=6.67 dx=6.67 dy=0",
                      "text 41 x=13.34 dx=7.22 dy=0", "text F0B7 x=20.56 dx=7.22 dy=0"}));
}

TEST(GfxInterpTest, GlyphsWithoutTextMoveByTheirOwnWidth) {
    // I (278) maps to no text, B (667) to itself: the pen moves by each glyph's own width, not
    // by the glyph before it or half an em.
    PageDesc desc = pageWithToUnicode(2, "<49> <> <42> <0042>", "BT /F2 10 Tf (IBI) Tj ET");
    EXPECT_EQ(runPage(desc), (Events{"font F2 10", "text - x=0 dx=2.78 dy=0",
                                     "text 42 x=2.78 dx=6.67 dy=0", "text - x=9.45 dx=2.78 dy=0"}));
}

TEST(GfxInterpTest, HiddenOptionalContentEmitsNothing) {
    PageDesc desc;
    // Object 5 is switched off and object 6 stays on; the property names in the resources lead the
    // content to them.
    desc.catalogExtra = "/OCProperties << /OCGs [5 0 R 6 0 R] /D << /OFF [5 0 R] >> >>";
    desc.resources = "<< /Properties << /off 5 0 R /on 6 0 R >> >>";
    desc.objects = {"<< /Type /OCG /Name (off) >>", "<< /Type /OCG /Name (on) >>"};
    // The three paths of the first half all lie inside the hidden group, including the stroke in
    // the shown group nested in it. The B and the last f come after the hidden group was closed
    // and are painted.
    desc.content = "/OC /off BDC 0 0 1 1 re f /OC /on BDC 0 0 2 2 re S EMC 0 0 3 3 re f EMC "
                   "/OC /on BDC 0 0 4 4 re B EMC 0 0 5 5 re f EMC";
    PageRunner r(desc);
    EXPECT_EQ(r.run(), (Events{"path S F", "path F"}))
        << "a shown group inside a hidden one stays hidden";
    // The last EMC has no open group to close. It is reported, and the fill before it is not
    // affected.
    EXPECT_EQ(r.errors.count("Mismatched EMC operator"), 1);
}

TEST(GfxInterpTest, AbortStopsEverything) {
    PageDesc desc;
    desc.content = "0 0 1 1 re f BT /F1 10 Tf (AB) Tj ET";
    PageRunner r(desc);
    // The abort callback says yes from the first question on, so not even the first path gets
    // through.
    r.scanner.abortAnswer = 1;
    EXPECT_TRUE(r.run().empty());

    // A fresh runner, since the first one's scanner is set to abort.
    PageRunner r2(desc);
    // Two events pass and then the answer changes: the path and the font arrive, the glyphs of the
    // string do not.
    r2.scanner.abortAfter = 2;
    EXPECT_EQ(r2.run(), (Events{"path F", "font F1 10"}));
}

TEST(GfxInterpTest, InlineImagesAreSkippedToEIAndKeyedApart) {
    PageDesc desc;
    // The raw data must be as long as the image parameters say: four bytes for 2 by 2 samples of 8
    // bits, one byte for a single mask bit, two bytes for 14 bits. The space before each EI also
    // ends the hexadecimal escape in front of it.
    desc.content = std::string("BI /W 2 /H 2 /BPC 8 /CS /G ID \x01\x02\x03\x04 EI 0 0 1 1 re f "
                               "BI /W 1 /H 1 /IM true ID \x80 EI "
                               "BI /W 2 /H 1 /BPC 7 /CS /G ID \x01\x02 EI 0 0 2 2 re S");
    PageRunner r(desc);
    // Inline images have no object number, so a running number tells them apart. The third image
    // is refused but its data is still skipped; otherwise the stroke after it would not be read as
    // an operator.
    EXPECT_EQ(r.run(), (Events{"image 2x2 inline key=Inline1", "path F",
                               "stencil 1x1 invert=0 inline key=Inline2", "path S"}));
    EXPECT_EQ(r.errors.count("Bad image parameters"), 1) << "7 bits per component";
}

TEST(GfxInterpTest, ImageKeysCarryFormAndObject) {
    PageDesc desc;
    desc.resources = "<< /XObject << /Im0 5 0 R /Fm1 6 0 R /Fm2 8 0 R >> >>";
    std::string img = PdfBuilder::streamText(
        "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
        "/BitsPerComponent 8",
        "\x7f");
    // Draws the image, then a form that draws the same image under another name, then the image
    // again. The third drawing shows that the form name and depth are set back once the inner form
    // ends.
    std::string fm1 =
        PdfBuilder::streamText("/Type /XObject /Subtype /Form /BBox [0 0 10 10] "
                               "/Resources << /XObject << /Im0 5 0 R /Fm3 7 0 R >> >>",
                               "/Im0 Do /Fm3 Do /Im0 Do");
    std::string fm3 = PdfBuilder::streamText(
        "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /ImX 5 0 R "
        ">> >>",
        "/ImX Do");
    // Has no resources of its own, so Im0 is found in those of the page that draws it.
    std::string fm2 = PdfBuilder::streamText(
        "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency >>", "/Im0 Do");
    // The order gives the numbers used above: the image is 5, Fm1 is 6, Fm3 is 7 and Fm2 is 8.
    desc.objects = {img, fm1, fm3, fm2};
    desc.content = "/Im0 Do /Fm1 Do /GS gs /Fm2 Do";
    desc.resources = "<< /XObject << /Im0 5 0 R /Fm1 6 0 R /Fm2 8 0 R >> "
                     "/ExtGState << /GS << /ca 0.5 >> >> >>";
    PageRunner r(desc);
    // On the page a key is the resource name with object and generation number. Inside a form it
    // is led by the depth and the name of the innermost form, so the same object 5 gets a
    // different key in each place it is drawn from. Fm3 is reached through Fm1 and stands at depth
    // 2, under its own name only.
    EXPECT_EQ(r.run(), (Events{"image 1x1 ref key=Im0_5_0", "image 1x1 ref key=Depth1_Fm1_Im0_5_0",
                               "image 1x1 ref key=Depth2_Fm3_ImX_5_0",
                               "image 1x1 ref key=Depth1_Fm1_Im0_5_0",
                               "image 1x1 ref key=Depth1_Fm2_Im0_5_0"}));
    EXPECT_FLOAT_EQ(r.scanner.lastFormAlpha, 0.4f) << "transparency group at fill opacity 0.5";
}

// Each knockout group a page opens is numbered; what it draws, in forms and groups within it
// included, lies in it, and it knocks out only where it is the innermost group. A form that is
// no group changes nothing.
TEST(GfxInterpTest, KnockoutGroupsAreNumberedAndNest) {
    PageDesc desc;
    desc.resources = "<< /XObject << /Ko 5 0 R /Plain 6 0 R /Bare 7 0 R >> >>";
    const std::string box = "0 0 1 1 re f";
    // Object 5 is the knockout group, object 6 a group that does not knock out, and object 7 a
    // form without a group. The first draws both others between two paths of its own.
    desc.objects = {
        PdfBuilder::streamText("/Type /XObject /Subtype /Form /BBox [0 0 9 9] /Group << /S "
                               "/Transparency /K true >> /Resources << /XObject << /Plain 6 0 R "
                               "/Bare 7 0 R >> >>",
                               box + " /Plain Do /Bare Do " + box),
        PdfBuilder::streamText("/Type /XObject /Subtype /Form /BBox [0 0 9 9] /Group << /S "
                               "/Transparency /K false >>",
                               box),
        PdfBuilder::streamText("/Type /XObject /Subtype /Form /BBox [0 0 9 9]", box),
    };
    desc.content = box + " /Ko Do /Plain Do /Bare Do /Ko Do " + box;
    PageRunner r(desc);
    // Three paths are drawn by the page directly, one each by Plain and Bare, and four by each of
    // the two Ko drawings: 3 + 2 + 8 = 13 would count a path twice, as the page's own ones are
    // only the first and the last, so it is 2 + 2 + 8 = 12.
    EXPECT_EQ(r.run().size(), 12u);
    // The number names the enclosing knockout group and the star says that it is the innermost
    // group. In each Ko drawing the second entry lacks the star because Plain opens a group in
    // between, while Bare keeps it. Plain and Bare drawn from the page give 0, and the second Ko
    // counts as group 2 although it is the same object.
    EXPECT_EQ(r.scanner.knockouts, (std::vector<std::string>{"0", "1*", "1", "1*", "1*", "0", "0",
                                                             "2*", "2", "2*", "2*", "0"}));
}

TEST(GfxInterpTest, SelfDrawingFormIsRefused) {
    PageDesc desc;
    desc.resources = "<< /XObject << /Fm1 5 0 R >> >>";
    // The form lists itself in its resources, so each inner Do would start it again. Both are
    // refused, and the path painted before them stays the only event.
    desc.objects = {PdfBuilder::streamText(
        "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /Fm1 5 0 R "
        ">> >>",
        "0 0 1 1 re f /Fm1 Do /Fm1 Do")};
    desc.content = "/Fm1 Do";
    PageRunner r(desc);
    EXPECT_EQ(r.run(), (Events{"path F"}));
}

TEST(GfxInterpTest, OperandChecks) {
    struct Case {
        const char* content;
        const char* message;
        Events events;
    };
    // Operators that take a fixed number of operands use the last ones and pass over surplus in
    // front, which is why "1 0 0 m" is silent, whereas sc has an upper limit and reports five. J
    // wants an integer, so 1.0 is a wrong type. Between BX and EX an unknown operator is ignored,
    // and a second EX does no harm. The bad sc between re and f is reported but leaves the path in
    // place to be filled.
    const Case cases[] = {
        {"1 0 0 m 5 5 l S", nullptr, {"path S"}},
        {"1 m 5 5 l S", "Too few (1) args to 'm' operator", {}},
        {"1.0 J", "Arg #0 to 'J' operator is wrong type (Real)", {}},
        {"1 2 3 4 5 sc", "Too many (5) args to 'sc' operator", {}},
        {"foo", "Unknown operator 'foo'", {}},
        {"BX foo EX EX 0 0 1 1 re f", nullptr, {"path F"}},
        {"0 0 1 1 re f 1 2", "Leftover args in content stream", {"path F"}},
        {"0 0 1 1 re 1 1 1 sc f", "Incorrect number of arguments in 'sc' command", {"path F"}},
        {"/Nope cs", "Bad color space (fill)", {}},
        {"ID", "Got 'ID' operator", {}},
        {"3 3 l", "No current point in lineto", {}},
    };
    for (const Case& c : cases) {
        PageDesc desc;
        desc.content = c.content;
        PageRunner r(desc);
        EXPECT_EQ(r.run(), c.events) << c.content;
        if (c.message) {
            // One report of the expected text is asked for, but others may stand beside it: after
            // the failed "1 m" the line that follows has no current point either.
            EXPECT_EQ(r.errors.count(c.message), 1) << c.content;
        } else {
            // The message after the stream operator is evaluated only when the check fails, and
            // then the list has at least one element to read.
            EXPECT_TRUE(r.errors.errors.empty()) << c.content << ": " << r.errors.errors[0].message;
        }
    }
    PageDesc desc;
    // More operands than the interpreter takes before one operator. The trailing space keeps the
    // numbers apart as separate tokens.
    for (int i = 0; i < 34; ++i) {
        desc.content += "0.5 ";
    }
    desc.content += "scn";
    PageRunner r(desc);
    r.run();
    EXPECT_EQ(r.errors.count("Too many args in content stream"), 1);
}

TEST(GfxInterpTest, WeirdContentsRunNothing) {
    PageDesc desc;
    desc.content = "0 0 1 1 re f";
    desc.pageExtra = "";
    PageRunner r(desc);
    Object contents;
    // An array that holds a number where a content stream is expected. It is built by hand because
    // the page description only writes proper streams.
    contents.initArray(r.doc->getXRef());
    Object elem;
    elem.initInt(5);
    contents.arrayAdd(&elem);
    // The function is given with the scanner as its data, so the interpreter asks this runner's
    // scanner whether to stop.
    Gfx gfx(r.doc.get(), 1, nullptr, 72, 72, nullptr, nullptr, 0, &RecordingScanner::abortCheck,
            &r.scanner);
    gfx.display(&contents);
    // The array still belongs to the test after display() and is released here.
    contents.free();
    EXPECT_EQ(r.errors.count("Weird page contents"), 1);
}

} // namespace

namespace {

// A gradient along x from 0 to 10 with a bounding box that ends at 5, so its clip is narrower than
// the gradient and can be told apart in the recorded clip box.
const char* kAxial =
    "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 10 0] /BBox [0 0 5 5] "
    "/Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >> >>";

TEST(GfxInterpTest, ShadingsAreKeyedAndLeaveTheStateAlone) {
    PageDesc desc;
    // Has no resources of its own, so both the shading and the pattern are found through the page.
    std::string fm1 = PdfBuilder::streamText("/Type /XObject /Subtype /Form /BBox [0 0 100 100]",
                                             "/Sh0 sh /Pattern cs /SP scn 0 0 4 4 re f");
    desc.objects = {kAxial, "<< /PatternType 2 /Shading 5 0 R >>", fm1};
    desc.resources = "<< /Shading << /Sh0 5 0 R >> /Pattern << /SP 6 0 R >> "
                     "/XObject << /Fm1 7 0 R >> >>";
    // Shading and pattern are each used on the page and again inside the form, so the same objects
    // have to get different keys. The fill after the form still paints with the page's pattern,
    // and the unknown shading at the end adds a message but no event.
    desc.content = "/Sh0 sh /Pattern cs /SP scn 0 0 4 4 re f /Fm1 Do 0 0 1 1 re f /Nope sh";
    PageRunner r(desc);
    // Painting with a shading pattern reports the pattern path; the scanner reads the pattern.
    EXPECT_EQ(r.run(), (Events{"shading key=Sh0", "pattern-path F key=Pattern",
                               "shading key=Depth1_Fm1_ShadingFill_Sh0",
                               "pattern-path F key=Depth1_Fm1_PathPattern_Pattern",
                               "pattern-path F key=Pattern"}));
    EXPECT_EQ(r.scanner.lastClipPathCount, 0) << "the shading's clip stays in its state copy";
    EXPECT_EQ(r.errors.count("Unknown shading 'Nope'"), 1);
}

TEST(GfxInterpTest, ShadingWithBoundingBoxClipsItsEvent) {
    PageDesc desc;
    desc.objects = {kAxial};
    desc.resources = "<< /Shading << /Sh0 5 0 R >> >>";
    desc.content = "/Sh0 sh";
    PageRunner r(desc);
    EXPECT_EQ(r.run(), (Events{"shading key=Sh0"}));
    // Here the shading is the last event, so the clip of its bounding box is still the one
    // recorded. In the test before, a path follows and sees none.
    EXPECT_EQ(r.scanner.lastClipPathCount, 1);
    EXPECT_DOUBLE_EQ(r.scanner.lastClipBox[2], 5);
}

TEST(GfxInterpTest, ExtGStateOpacityAndSoftMask) {
    struct Case {
        const char* gs;
        double fillOpacity;
        const char* message;
    };
    // An opacity of 1.5 is clamped to 1. The soft mask row comes out at 0.4, half of the 0.8 that
    // was set, and /None leaves the 0.8 as it is. A bad mask, transfer function or blend mode is
    // reported, and the opacity stays at 1.
    const Case cases[] = {
        {"<< /ca 1.5 >>", 1, nullptr},
        {"<< /ca 0.8 /SMask << /S /Luminosity /G 5 0 R >> >>", 0.4, nullptr},
        {"<< /ca 0.8 /SMask /None >>", 0.8, nullptr},
        {"<< /SMask 5 >>", 1, "Invalid soft mask in ExtGState"},
        {"<< /TR [/Identity /Identity /Identity] >>", 1, "Invalid transfer function in ExtGState"},
        {"<< /BM /Nonsense >>", 1, "Invalid blend mode in ExtGState"},
    };
    for (const Case& c : cases) {
        PageDesc desc;
        // Object 5 is the empty transparency group that the soft mask row refers to; the other
        // rows do not use it.
        desc.objects = {PdfBuilder::streamText(
            "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Group << /S /Transparency >>", "")};
        desc.resources = std::string("<< /ExtGState << /G1 ") + c.gs + " >> >>";
        // G2 is not defined in any row. It comes after the path, so its message cannot disturb the
        // opacity recorded for the fill.
        desc.content = "/G1 gs 0 0 1 1 re f /G2 gs";
        PageRunner r(desc);
        EXPECT_EQ(r.run(), (Events{"path F"})) << c.gs;
        EXPECT_DOUBLE_EQ(r.scanner.lastFillOpacity, c.fillOpacity) << c.gs;
        if (c.message) {
            EXPECT_EQ(r.errors.count(c.message), 1) << c.gs;
        }
        EXPECT_EQ(r.errors.count("ExtGState 'G2' is unknown"), 1);
    }
}

TEST(GfxInterpTest, ImageMasksAndColorKeys) {
    struct Case {
        std::string imageDict;
        // An empty string stands for an image that is refused: no event and one error.
        std::string event;
    };
    const std::string base = "/Type /XObject /Subtype /Image /Width 2 /Height 2 ";
    // A colour key needs two numbers for each component, so [10 5] for RGB and [3] for gray are
    // ignored and the image is drawn plain. When /SMask and /Mask are both there, the soft mask is
    // used. A soft mask in RGB, a stencil with 8 bits and a decode entry that is no array each
    // make the whole image bad.
    const Case cases[] = {
        {base + "/ImageMask true /Decode [1 0]", "stencil 2x2 invert=1 key=Im0_5_0"},
        {base + "/ImageMask true", "stencil 2x2 invert=0 key=Im0_5_0"},
        {base + "/ImageMask true /BitsPerComponent 8", ""},
        {base + "/ImageMask true /Decode /Foo", ""},
        {base + "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Mask [0 0 255 255 0 0]",
         "image 2x2 ref key=Im0_5_0 colorkey=0-0"},
        {base + "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Mask [10 5]",
         "image 2x2 ref key=Im0_5_0"},
        {base + "/ColorSpace /DeviceGray /BitsPerComponent 8 /Mask [3]",
         "image 2x2 ref key=Im0_5_0"},
        {base + "/ColorSpace /DeviceGray /BitsPerComponent 8 /SMask 6 0 R /Mask 7 0 R",
         "image-smask 2x2 mask 1x1 matte key=Im0_5_0"},
        {base + "/ColorSpace /DeviceGray /BitsPerComponent 8 /Mask 7 0 R",
         "image-masked 2x2 mask 1x1 invert=1 key=Im0_5_0"},
        {base + "/ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 8 0 R", ""},
        {base + "/ColorSpace /DeviceGray /BitsPerComponent 3", ""},
    };
    for (const Case& c : cases) {
        PageDesc desc;
        // Object 5 is the image under test, 6 a soft mask with a matte colour, 7 a stencil with
        // inverted decoding and 8 an RGB image that cannot serve as a soft mask. The 12 zero bytes
        // are enough for the largest case, 2 * 2 pixels of three bytes; the smaller ones leave
        // some unread.
        desc.objects = {
            PdfBuilder::streamText(c.imageDict, std::string(12, '\0')),
            PdfBuilder::streamText("/Type /XObject /Subtype /Image /Width 1 /Height 1 "
                                   "/ColorSpace /DeviceGray /BitsPerComponent 8 /Matte [0]",
                                   "x"),
            PdfBuilder::streamText("/Type /XObject /Subtype /Image /Width 1 /Height 1 "
                                   "/ImageMask true /BitsPerComponent 1 /Decode [1 0]",
                                   "x"),
            PdfBuilder::streamText("/Type /XObject /Subtype /Image /Width 1 /Height 1 "
                                   "/ColorSpace /DeviceRGB /BitsPerComponent 8",
                                   "xxx")};
        desc.resources = "<< /XObject << /Im0 5 0 R >> >>";
        desc.content = "/Im0 Do";
        PageRunner r(desc);
        Events expected;
        if (!c.event.empty()) {
            expected.push_back(c.event);
        }
        EXPECT_EQ(r.run(), expected) << c.imageDict;
        // The count is exact in both directions: a drawn image must not report, and a refused one
        // reports once.
        EXPECT_EQ(r.errors.count("Bad image parameters"), c.event.empty() ? 1 : 0) << c.imageDict;
    }
}

TEST(GfxInterpTest, FormNamesAndVisibility) {
    PageDesc desc;
    std::string img = PdfBuilder::streamText(
        "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
        "/BitsPerComponent 8",
        "x");
    std::string fm10 = PdfBuilder::streamText(
        "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /F 7 0 R >> >>",
        "/Im0 Do /F Do /Im0 Do");
    std::string f =
        PdfBuilder::streamText("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "/Im0 Do");
    // Its optional content entry points to object 9, which the catalog switches off, so neither
    // its image nor its path may appear.
    std::string hidden = PdfBuilder::streamText(
        "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /OC 9 0 R", "/Im0 Do 0 0 1 1 re f");
    std::string noBox = PdfBuilder::streamText("/Type /XObject /Subtype /Form", "/Im0 Do");
    // The order fixes the numbers: image 5, Fm10 6, F 7, the hidden form 8, its group 9 and the
    // form without a bounding box 10.
    desc.objects = {img, fm10, f, hidden, "<< /Type /OCG /Name (h) >>", noBox};
    desc.catalogExtra = "/OCProperties << /OCGs [9 0 R] /D << /OFF [9 0 R] >> >>";
    desc.resources = "<< /XObject << /Im0 5 0 R /Fm10 6 0 R /F 7 0 R /H 8 0 R /NB 10 0 R >> >>";
    desc.content = "/Fm10 Do /F Do /H Do /NB Do /Im0 Do";
    PageRunner r(desc);
    // F gets depth 2 when Fm10 draws it and depth 1 when the page does, always under its own name.
    // The last key has no prefix, which shows that neither the skipped form nor the refused one
    // left its name or depth behind.
    EXPECT_EQ(r.run(),
              (Events{"image 1x1 ref key=Depth1_Fm10_Im0_5_0", "image 1x1 ref key=Depth2_F_Im0_5_0",
                      "image 1x1 ref key=Depth1_Fm10_Im0_5_0", "image 1x1 ref key=Depth1_F_Im0_5_0",
                      "image 1x1 ref key=Im0_5_0"}));
    EXPECT_EQ(r.errors.count("Bad form bounding box"), 1);
}

TEST(GfxInterpTest, AnnotationAppearanceIsFittedIntoItsRectangle) {
    PageDesc desc;
    // The matrix moves the box from 0 0 10 20 to 5 5 15 25, and it is this moved box that has to
    // be fitted into the annotation's rectangle.
    desc.objects = {
        PdfBuilder::streamText("/BBox [0 0 10 20] /Matrix [1 0 0 1 5 5]", "0 0 10 20 re f")};
    desc.content = "";
    PageRunner r(desc);
    Object ap;
    r.doc->getXRef()->fetch(5, 0, &ap);
    Page* page = r.doc->getCatalog()->getPage(1);
    // The page has to point at the scanner while the interpreter runs, and is set back to null as
    // soon as the drawing is done.
    page->scanner = &r.scanner;
    {
        Gfx gfx(r.doc.get(), 1, nullptr, 72, 72, page->getMediaBox(), nullptr, 0,
                &RecordingScanner::abortCheck, &r.scanner);
        char name[] = "Annot0";
        // Both x values are 100, so the rectangle has no width and no scale could be worked out
        // from it. Nothing may be drawn.
        gfx.drawAnnot(&ap, nullptr, 100, 100, 100, 150, name);
        EXPECT_TRUE(r.scanner.events.empty()) << "empty rectangle";
        gfx.drawAnnot(&ap, nullptr, 100, 100, 120, 120, name);
    }
    page->scanner = nullptr;
    ap.free();
    EXPECT_EQ(r.scanner.events, (Events{"path F"}));
    // The target is 20 by 20, so the moved box is scaled by 20 / 10 = 2 across and 20 / 20 = 1
    // upwards. Its corner at 5 5 goes to 100 100, which takes shifts of 100 - 2 * 5 = 90 and 95.
    // Together with the appearance's own matrix the origin lands at 5 * 2 + 90 = 100 and 5 + 95 =
    // 100.
    const double expected[6] = {2, 0, 0, 1, 100, 100};
    for (int i = 0; i < 6; ++i) {
        EXPECT_DOUBLE_EQ(r.scanner.lastCTM[i], expected[i]) << i;
    }
}

} // namespace

namespace {

TEST(GfxInterpTest, ShadingPatternFillsOfMasksAndText) {
    struct Case {
        const char* content;
        Events events;
    };
    // A stencil or text filled with a shading pattern gives a shading event whose name part is
    // empty, because the shading comes from the pattern and not from a named resource. For text it
    // follows the glyphs. In render mode 1 the glyphs are only stroked, so the fill pattern is not
    // used and no shading event comes.
    const Case cases[] = {
        {"/Pattern cs /SP scn /Im0 Do", {"shading key="}},
        // a singular CTM is not inverted; the fill is still reported
        {"/Pattern cs /SP scn 0 0 0 0 0 0 cm /Im0 Do", {"shading key="}},
        {"BT /F1 10 Tf /Pattern cs /SP scn (A) Tj ET",
         {"font F1 10", "text 41 x=0 dx=6.67 dy=0", "shading key="}},
        {"BT /F1 10 Tf /Pattern cs /SP scn 1 Tr (A) Tj ET",
         {"font F1 10", "text 41 x=0 dx=6.67 dy=0"}},
        {"/Fm1 Do", {"shading key=Depth1_Fm1_ShadingFill_"}},
    };
    for (const Case& c : cases) {
        PageDesc desc;
        // Objects 5 to 8 are the shading, the pattern over it, a one-pixel stencil and a form that
        // fills the stencil with the pattern. Object 4, which F1 names below, is the font that
        // stands before them.
        desc.objects = {kAxial, "<< /PatternType 2 /Shading 5 0 R >>",
                        PdfBuilder::streamText("/Type /XObject /Subtype /Image /Width 1 /Height 1 "
                                               "/ImageMask true",
                                               "x"),
                        PdfBuilder::streamText("/Type /XObject /Subtype /Form /BBox [0 0 9 9]",
                                               "/Pattern cs /SP scn /Im0 Do")};
        desc.resources = "<< /Font << /F1 4 0 R >> /Pattern << /SP 6 0 R >> "
                         "/XObject << /Im0 7 0 R /Fm1 8 0 R >> >>";
        desc.content = c.content;
        EXPECT_EQ(runPage(desc), c.events) << c.content;
    }
}

// Runs the page's content through an interpreter of its own and hands check the state it
// ends in.
template <class Check> void withStateAfter(const PageDesc& desc, Check check) {
    PageRunner r(desc);
    r.run();
    Page* page = r.doc->getCatalog()->getPage(1);
    page->scanner = &r.scanner;
    Gfx gfx(r.doc.get(), 1, nullptr, 72, 72, page->getMediaBox(), nullptr, 0,
            &RecordingScanner::abortCheck, &r.scanner);
    Object contents;
    r.doc->getXRef()->fetch(5, 0, &contents);
    gfx.display(&contents);
    contents.free();
    // The state belongs to the interpreter and is gone when this function returns, so check must
    // not keep the pointer.
    check(gfx.getState());
    page->scanner = nullptr;
}

// A colour of the kind already set keeps the space in place: the mode and components must
// still be those of the last colour, after changes of kind too.
TEST(GfxInterpTest, ColorOperators) {
    // The rows repeat one kind, switch between kinds and mix stroke with fill. In the row "1 0 0
    // RG 0.5 G 0.5 g 0 0.5 0 RG" the gray fill in between must not touch the stroke colour. A
    // component of 0.5 is stored as 32768 and 0.25 as 16384.
    struct Case {
        const char* content;
        bool stroke;
        GfxColorSpaceMode mode;
        std::vector<int> comps;
    } cases[] = {
        {"0.5 g 0 0 1 1 re f", false, csDeviceGray, {32768}},
        {"0.5 g 0.25 g", false, csDeviceGray, {16384}},
        {"0.5 g 1 0 0.5 rg 0 1 0 rg", false, csDeviceRGB, {0, 65536, 0}},
        {"1 0 0 rg 0 0 0 0.5 k 0.25 g", false, csDeviceGray, {16384}},
        {"0 0 0 1 k 0.5 0 0 0.25 k", false, csDeviceCMYK, {32768, 0, 0, 16384}},
        {"0.5 G 1 0 0 RG 0 0 1 RG", true, csDeviceRGB, {0, 0, 65536}},
        {"1 0 0 RG 0.5 G 0.5 g 0 0.5 0 RG", true, csDeviceRGB, {0, 32768, 0}},
        {"/Pattern cs 0.5 g 0.25 g", false, csDeviceGray, {16384}},
    };
    for (const Case& c : cases) {
        PageDesc desc;
        desc.content = c.content;
        withStateAfter(desc, [&](GfxState* state) {
            GfxColorSpace* space =
                c.stroke ? state->getStrokeColorSpace() : state->getFillColorSpace();
            GfxColor* color = c.stroke ? state->getStrokeColor() : state->getFillColor();
            EXPECT_EQ(space->getMode(), c.mode) << c.content;
            // Catches a space left over from an earlier kind: after "k" and then "g" there must be
            // one component again, not four.
            EXPECT_EQ(space->getNComps(), (int)c.comps.size()) << c.content;
            for (size_t i = 0; i < c.comps.size(); ++i) {
                EXPECT_EQ(color->c[i], c.comps[i]) << c.content << " component " << i;
            }
            // No pattern may remain set once a device colour has been chosen, even when a pattern
            // space was current before.
            EXPECT_EQ(c.stroke ? state->getStrokePattern() : state->getFillPattern(), nullptr)
                << c.content;
        });
    }
}

// A space sets the components it has (a pattern space none): every other component of the
// new colour is zero, not what the colour of a space before left, which readers of the first
// components whatever the space would take for the new colour.
TEST(GfxInterpTest, ANewSpaceKeepsNoComponentOfTheColourBefore) {
    for (const char* content : {"/N4 cs /Pattern cs", "/N4 cs /DeviceGray cs"}) {
        PageDesc desc;
        desc.resources = "<< /ColorSpace << /N4 [/DeviceN [/A /B /C /D] /DeviceCMYK "
                         "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 1 1 1] /N 1 >>] "
                         ">> >>";
        desc.content = content;
        withStateAfter(desc, [&](GfxState* state) {
            const GfxColor* color = state->getFillColor();
            // Runs over every slot of the colour and not just those the space has, since a
            // leftover would sit in the slots beyond them.
            for (int i = 0; i < gfxColorMaxComps; ++i)
                EXPECT_EQ(color->c[i], 0) << content << " component " << i;
        });
    }
}

} // namespace

namespace {

TEST(GfxInterpTest, AnnotationBorders) {
    struct Case {
        AnnotBorderType type;
        double width;
        int points;
        int dashLength;
        Events events;
    };
    // A solid or dashed border is one subpath of four points around the rectangle, an underline a
    // single line of two. The dash array is given to all styles but takes effect for the dashed
    // one only, so the others end with a dash length of 0. A width of 0 draws nothing.
    const Case cases[] = {
        {annotBorderSolid, 2, 4, 0, {"path S"}},
        {annotBorderDashed, 1, 4, 2, {"path S"}},
        {annotBorderUnderlined, 1, 2, 0, {"path S"}},
        {annotBorderSolid, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        PageDesc desc;
        desc.content = "";
        PageRunner r(desc);
        Page* page = r.doc->getCatalog()->getPage(1);
        page->scanner = &r.scanner;
        Gfx gfx(r.doc.get(), 1, nullptr, 72, 72, page->getMediaBox(), nullptr, 0,
                &RecordingScanner::abortCheck, &r.scanner);
        // The array comes from gmallocn and is handed to the style; nothing in this test frees it.
        double* dash = (double*)gmallocn(2, (int)sizeof(double));
        dash[0] = 3;
        dash[1] = 1;
        AnnotBorderStyle style(c.type, c.width, dash, 2, 1, 0, 0);
        // A null object stands for an annotation without an appearance, which leaves the border as
        // the only thing to draw.
        Object none;
        none.initNull();
        char name[] = "Annot0";
        gfx.drawAnnot(&none, &style, 10, 10, 50, 30, name);
        page->scanner = nullptr;
        EXPECT_EQ(r.scanner.events, c.events) << c.type;
        if (c.events.empty()) {
            // No border was drawn, so the state has no path to look at.
            continue;
        }
        // Path, line width, colour and dash are still in the state after drawAnnot() returns. The
        // width and the full red of the style, given as 1, 0, 0, can therefore be read back here.
        GfxState* st = gfx.getState();
        // Stops the test unless there is a subpath, as the next line asks for number 0.
        ASSERT_EQ(st->getPath()->getNumSubpaths(), 1);
        EXPECT_EQ(st->getPath()->getSubpath(0)->getNumPoints(), c.points) << c.type;
        EXPECT_DOUBLE_EQ(st->getLineWidth(), c.width);
        EXPECT_EQ(st->getStrokeColor()->c[0], 65536);
        EXPECT_EQ(st->lineDashLength, c.dashLength) << c.type;
    }
}

} // namespace

namespace {

TEST(GfxInterpTest, AllocationFailureInsideFormsUnwindsCleanly) {
    PageDesc desc;
    // Leaves two q open when the failure comes. With the one in Fm1 and the one on the page, four
    // saved levels and two forms have to be unwound.
    std::string fm2 = PdfBuilder::streamText("/Type /XObject /Subtype /Form /BBox [0 0 9 9]",
                                             "q q 0 0 1 1 re f 0 0 2 2 re f");
    std::string fm1 = PdfBuilder::streamText(
        "/Type /XObject /Subtype /Form /BBox [0 0 9 9] /Resources << /XObject << /Fm2 5 0 R >> >>",
        "q /Fm2 Do");
    desc.objects = {fm2, fm1};
    desc.resources = "<< /XObject << /Fm1 6 0 R >> >>";
    desc.content = "q 1 0 0 1 5 5 cm /Fm1 Do Q 0 0 3 3 re f";
    PageRunner r(desc);
    // The scanner takes one event and then fails, so the first fill in Fm2 is recorded and the
    // second one throws.
    r.scanner.failAt = 1;
    Page* page = r.doc->getCatalog()->getPage(1);
    page->scanner = &r.scanner;
    {
        Gfx gfx(r.doc.get(), 1, page->getResourceDict(), 72, 72, page->getMediaBox(), nullptr, 0,
                &RecordingScanner::abortCheck, &r.scanner);
        // Kept for comparing addresses: the page's q makes a new state whose saved state is this
        // one.
        GfxState* before = gfx.getState();
        Object contents;
        // The two forms are objects 5 and 6, so the content stream follows as object 7.
        r.doc->getXRef()->fetch(7, 0, &contents);
        EXPECT_THROW(gfx.display(&contents), GMemException);
        contents.free();
        // Back in the page's own state chain, outside every form.
        GfxState* st = gfx.getState();
        // The exception left from depth 2, so both forms must have given back their depth and name
        // on the way out.
        EXPECT_EQ(st->formDepth, 0);
        EXPECT_STREQ(st->formName, "");
        EXPECT_EQ(st->getSaved(), before) << "only the page's own q is still open";
    }
    page->scanner = nullptr;
    // The fill at the end of the page content must not have run: the exception ends the whole
    // display, not just the form it came from.
    EXPECT_EQ(r.scanner.events, (Events{"path F"}));
}

// A tiling pattern's cell is read once it paints: its paths in pattern space with their colours
// (an uncoloured cell in the colour the pattern was set with), and the pattern's space for the
// path being painted. A cell that shows anything but paths, or is itself made of patterns, is
// not drawable; nothing in a cell reaches the page's events.
TEST(GfxInterpTest, TilingCellsAreReadAsTheirPaths) {
    // Writes a 4 by 4 tiling pattern around the given cell content. The length is taken from the
    // text, so a case can change its cell freely, and extra goes into the cell's own resources.
    auto tiling = [](int paintType, const std::string& cell, const std::string& extra = "") {
        return "<< /PatternType 1 /PaintType " + std::to_string(paintType) +
               " /TilingType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4 /Resources << " + extra +
               " >> /Length " + std::to_string(cell.size()) + " >>\nstream\n" + cell +
               "\nendstream";
    };
    struct Case {
        const char* what;
        std::string pattern;
        const char* content;
        // Each painted path is written as F or S with its colour in 0 to 255, and a stroke also
        // with its line width. "undrawable" stands for a cell that cannot be given as paths.
        const char* cell;
    };
    // In the uncoloured row the cell's own red is ignored and the 0 0.6 0 given with the pattern
    // is used: 0.6 * 255 = 153 for both fill and stroke, the latter at the default width 1. The
    // pattern that paints with itself has to end as undrawable and not in endless reading. A cell
    // with a lone move has nothing to paint and is undrawable too.
    const Case cases[] = {
        {"hatching", tiling(1, "0.2 w 0 0 m 4 4 l S"), "/Pattern cs /P scn 0 0 50 50 re f",
         "S 0,0,0 0.2"},
        {"its own colours", tiling(1, "1 0 0 rg 0 0 2 2 re f 0 0 1 RG 1 1 m 3 3 l S"),
         "/Pattern cs /P scn 0 0 50 50 re f", "F 255,0,0 S 0,0,255 1"},
        {"uncoloured", tiling(2, "1 0 0 rg 1 0 0 RG 0 0 2 2 re B"),
         "/CS0 cs 0 0.6 0 /P scn 0 0 50 50 re f", "F 0,153,0 S 0,153,0 1"},
        {"stroked with", tiling(1, "0 0 2 2 re f"), "/Pattern CS /P SCN 0 0 50 50 re S", "F 0,0,0"},
        {"text", tiling(1, "BT /F1 2 Tf 0 0 Td (x) Tj ET 0 0 1 1 re f", "/Font << /F1 4 0 R >>"),
         "/Pattern cs /P scn 0 0 50 50 re f", "undrawable"},
        {"shading",
         tiling(1, "/Sh sh",
                "/Shading << /Sh << /ShadingType 2 /ColorSpace "
                "/DeviceGray /Coords [0 0 4 0] /Function << "
                "/FunctionType 2 /Domain [0 1] /N 1 >> >> >>"),
         "/Pattern cs /P scn 0 0 50 50 re f", "undrawable"},
        {"itself", tiling(1, "/Pattern cs /P scn 0 0 2 2 re f", "/Pattern << /P 5 0 R >>"),
         "/Pattern cs /P scn 0 0 50 50 re f", "undrawable"},
        {"nothing", tiling(1, "0 0 m"), "/Pattern cs /P scn 0 0 50 50 re f", "undrawable"},
    };
    for (const Case& c : cases) {
        PageDesc desc;
        // CS0 is a pattern space over DeviceRGB; the uncoloured row needs it, because it gives
        // three colour components along with the pattern name.
        desc.resources = "<< /Pattern << /P 5 0 R >> /ColorSpace << /CS0 [/Pattern /DeviceRGB] "
                         ">> /Font << /F1 4 0 R >> >>";
        desc.objects = {c.pattern};
        desc.content = c.content;
        PageRunner r(desc);
        Events ev = r.run();
        // One event only: the paths, glyphs or shadings of the cell must not show up among those
        // of the page.
        ASSERT_EQ(ev.size(), 1u) << c.what;
        // Searching backwards from position 0 can match only at the very start, so this tests for
        // the prefix and leaves the rest of the event open.
        EXPECT_EQ(ev[0].rfind("pattern-path", 0), 0u) << c.what;
        EXPECT_EQ(r.scanner.lastCell, c.cell) << c.what;
    }
}

// The pattern matrix lies on the page's space: under a scaled CTM, the pattern's space for the
// path undoes the scale.
TEST(GfxInterpTest, TilingPatternSpaceIsThePagesNotTheCurrentTransform) {
    PageDesc desc;
    desc.resources = "<< /Pattern << /P 5 0 R >> >>";
    desc.objects = {"<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] /XStep 4 "
                    "/YStep 4 /Matrix [1 0 0 1 3 0] /Resources << >> /Length 11 >>\nstream\n"
                    "0 0 1 1 re f\nendstream"};
    desc.content = "0.5 0 0 0.25 10 20 cm /Pattern cs /P scn 0 0 50 50 re f";
    PageRunner r(desc);
    r.run();
    // A pattern point is first moved by 3 0 onto the page and then taken back through the current
    // transform: x becomes (x + 3 - 10) / 0.5 and y becomes (y - 20) / 0.25. That gives the scales
    // 2 and 4 and the shifts -14 and -80.
    const double want[6] = {2, 0, 0, 4, (3 - 10) * 2.0, -20 * 4.0};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(r.scanner.lastPatternSpace[i], want[i], 1e-9) << i;
}

} // namespace
