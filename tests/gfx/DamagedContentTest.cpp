// Hostile content that once stopped the sanitizer build or freed memory twice: the page
// either fails with an allocation error or goes on without the bad part.
#include "pdf/gmem.h"
#include "support/PageRunner.h"

#include <gtest/gtest.h>

using Events = std::vector<std::string>;

namespace {

// A JBIG2 embedded stream holding one page-information segment of w x h pixels.
std::string jbig2PageInfo(unsigned int w, unsigned int h) {
    auto be32 = [](unsigned int v) {
        return std::string{(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v};
    };
    std::string data = be32(w) + be32(h) + be32(0) + be32(0) + std::string(3, '\0');
    // Segment 0, type 48 (page information), no referred segments, page 1.
    return be32(0) + std::string{'\x30', '\0', '\x01'} + be32((unsigned int)data.size()) + data;
}

} // namespace

TEST(DamagedContent, AllocationFailureInTheSecondContentsStream) {
    // The first stream ends on an operator that sits in the parser's look-ahead when the
    // lexer opens the JBIG2 stream, whose page bitmap cannot be allocated.
    PageDesc desc;
    desc.objects = {PdfBuilder::streamText("", "0 0 10 10 re f 1 0 0 1 5 5 cm"),
                    PdfBuilder::streamText("/Filter /JBIG2Decode", jbig2PageInfo(100000, 100000))};
    desc.contents = "[5 0 R 6 0 R]";
    PageRunner r(desc);
    EXPECT_THROW(r.run(), GMemException);
    EXPECT_EQ(r.scanner.events, (Events{"path F"}));
}

TEST(DamagedContent, ImageSizesAtTheLimitsOfInt) {
    // Colour images whose byte count passes 63 bits are skipped with an error; a stencil mask
    // of the same size still fits and goes on to the scanner, which decides what to keep.
    const std::string huge = "/Width 2147483647 /Height 2147483647 ";
    const std::string tooLarge = "Image is too large (2147483647 x 2147483647)";
    struct Case {
        std::string content;
        std::string image;
        Events events;
        int errors;
    } cases[] = {
        {"/Im0 Do 0 0 1 1 re f",
         huge + "/ColorSpace /DeviceRGB /BitsPerComponent 16",
         {"path F"},
         1},
        {"BI /W 2147483647 /H 2147483647 /BPC 8 /CS /RGB ID \x01\x02\x03 EI 0 0 1 1 re f",
         "",
         {"path F"},
         1},
        {"/Im0 Do 0 0 1 1 re f",
         huge + "/ImageMask true",
         {"stencil 2147483647x2147483647 invert=0 key=Im0_5_0", "path F"},
         0},
        {"BI /W 2147483647 /H 2147483647 /IM true ID \x01 EI 0 0 1 1 re f",
         "",
         {"stencil 2147483647x2147483647 invert=0 inline key=Inline1", "path F"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        PageDesc desc;
        desc.objects = {PdfBuilder::streamText("/Type /XObject /Subtype /Image " + c.image, "x")};
        desc.resources = "<< /XObject << /Im0 5 0 R >> >>";
        desc.content = c.content;
        PageRunner r(desc);
        EXPECT_EQ(r.run(), c.events);
        EXPECT_EQ(r.errors.count(tooLarge), c.errors);
    }
}

TEST(DamagedContent, FlatnessBeyondIntRange) {
    // Reals this large reach the int flatness of the state through the operator and through
    // an ExtGState; both saturate.
    const std::string huge = "100000000000000000000000000000000000.0";
    PageDesc desc;
    desc.objects = {"<< /Type /ExtGState /FL -" + huge + " >>"};
    desc.resources = "<< /ExtGState << /G0 5 0 R >> >>";
    desc.content = "/G0 gs 0 0 1 1 re S " + huge + " i 0 0 1 1 re f";
    PageRunner r(desc);
    EXPECT_EQ(r.run(), (Events{"path S", "path F"}));
}

TEST(DamagedContent, AllocationFailureInNestedContent) {
    // The failure comes while the page's own parser (and a form's) still hold tokens.
    struct Case {
        const char* name;
        std::vector<std::string> objects;
        std::string resources;
        std::string content;
    } cases[] = {
        {"form",
         {PdfBuilder::streamText("/Type /XObject /Subtype /Form /BBox [0 0 9 9] "
                                 "/Filter /JBIG2Decode",
                                 jbig2PageInfo(100000, 100000))},
         "<< /XObject << /X 5 0 R >> >>",
         "q /X Do Q"},
        {"form calling a form",
         {PdfBuilder::streamText("/Type /XObject /Subtype /Form /BBox [0 0 9 9] "
                                 "/Resources << /XObject << /Y 6 0 R >> >>",
                                 "0 0 1 1 re f /Y Do"),
          PdfBuilder::streamText("/Type /XObject /Subtype /Form /BBox [0 0 9 9] "
                                 "/Filter /JBIG2Decode",
                                 jbig2PageInfo(100000, 100000))},
         "<< /XObject << /X 5 0 R >> >>",
         "q /X Do Q"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageDesc desc;
        desc.objects = c.objects;
        desc.resources = c.resources;
        desc.content = c.content;
        PageRunner r(desc);
        EXPECT_THROW(r.run(), GMemException);
    }
}

namespace {

// A zlib stream of one stored block that promises `promised` bytes and holds only `data`: the
// decoder delivers data and then finds the rest missing.
std::string storedFlateCutShort(const std::string& data, unsigned promised) {
    std::string s = "\x78\x01";
    s += '\0'; // not final, stored
    s += (char)(promised & 0xff);
    s += (char)(promised >> 8);
    s += (char)(~promised & 0xff);
    s += (char)((~promised >> 8) & 0xff);
    return s + data;
}

} // namespace

// How the page's own content ended reaches the page: a content stream whose data could not be
// decoded to its end, or content in which more operators failed than ran, five at the least
// (garbage). The interpreter reads on through either: a later stream may hold what the page
// shows. A stray operator, or a form full of garbage, is no damage to the page.
TEST(DamagedContent, ThePageSaysHowItsContentEnded) {
    auto bad = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += " zz";
        return s;
    };
    const std::string box = " 0 0 1 1 re f";
    const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 9 9]";
    struct Case {
        const char* name;
        std::vector<std::string> objects;
        std::string contents; // the page's /Contents; empty for `content`
        std::string content;
        Events events;
        Page::ContentDamage damage;
    } cases[] = {
        {"sound", {}, "", box, {"path F"}, Page::ContentDamage::None},
        {"a stray operator is stepped over",
         {},
         "",
         "0 0 1 1 re f zz 1 2 3 0 0 2 2 re f 9 Q",
         {"path F", "path F"},
         Page::ContentDamage::None},
        {"four failures and nothing else", {}, "", bad(4), {}, Page::ContentDamage::None},
        {"five failures, more than ran",
         {},
         "",
         box + bad(5),
         {"path F"},
         Page::ContentDamage::Unreadable},
        {"five failures, as many ran",
         {},
         "",
         box + box + box + box + box + bad(5),
         {"path F", "path F", "path F", "path F", "path F"},
         Page::ContentDamage::None},
        {"garbage, then what the page shows",
         {PdfBuilder::streamText("", bad(30)), PdfBuilder::streamText("", box)},
         "[5 0 R 6 0 R]",
         "",
         {"path F"},
         Page::ContentDamage::Unreadable},
        {"a second stream cut short",
         {PdfBuilder::streamText("", "0 0 1 1 re f"),
          PdfBuilder::streamText("/Filter /FlateDecode",
                                 storedFlateCutShort("0 0 2 2 re f 0 0 3 3 re f", 200))},
         "[5 0 R 6 0 R]",
         "",
         {"path F", "path F", "path F"},
         Page::ContentDamage::DecodeDamaged},
        {"garbage in a form",
         {PdfBuilder::streamText(form, box + bad(40))},
         "",
         "/X Do 0 0 2 2 re f",
         {"path F", "path F"},
         Page::ContentDamage::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageDesc desc;
        desc.objects = c.objects;
        desc.contents = c.contents;
        desc.content = c.content;
        desc.resources = "<< /XObject << /X 5 0 R >> >>";
        PageRunner r(desc);
        EXPECT_EQ(r.run(), c.events);
        EXPECT_EQ(r.doc->getCatalog()->getPage(1)->contentDamage(), c.damage);
    }
}

// Content that breaks off inside a string, array or dictionary keeps what came before and
// names what was left open. An operator cannot stand inside an array or dictionary: there the
// collection ends and reading goes on from that operator (the operator itself fails, as its
// operands are incomplete). A string or hex string runs to the end of the data.
TEST(DamagedContent, UnclosedTokensAndCollections) {
    const std::string box = "0 0 1 1 re f ";
    const std::string more = " 0 0 3 3 re f";
    struct Case {
        std::string content;
        Events events;
        const char* unclosed; // null: no damage
    } cases[] = {
        {box + "(abc", {"path F"}, "string"},
        {box + "(abc" + more, {"path F"}, "string"},
        {box + "(a\\", {"path F"}, "string"},
        {box + "<4142" + more, {"path F"}, "hex string"},
        {box + "<41 z2> Tj" + more, {"path F", "path F"}, "hex string"},
        {box + "[3 0 d" + more, {"path F", "path F"}, "array"},
        {box + "[[1] [3 0 d" + more, {"path F", "path F"}, "array"},
        {box + "[1 2", {"path F"}, "array"},
        {box + "/Span << /ActualText (x) BDC" + more + " EMC", {"path F", "path F"}, "dictionary"},
        {box + "/P << /MCID BDC" + more + " EMC", {"path F", "path F"}, "dictionary"},
        {box + "/P << /MCID 0", {"path F"}, "dictionary"},
        // Inline image data without its EI runs to the end, taking what follows.
        {box + "BI /W 2 /H 2 /BPC 8 /CS /G ID \x01\x02\x03\x04" + more,
         {"path F", "image 2x2 inline key=Inline1"},
         "inline image"},
        {box + "BI /W 2 /H 2 /BPC 8 /CS /G ID \x01\x02\x03\x04 EI" + more,
         {"path F", "image 2x2 inline key=Inline1", "path F"},
         nullptr},
        // Sound collections and strings are no damage.
        {"[3 1] 0 d /P << /MCID 0 /A [1 <<>>] >> BDC (a(b)c) <41 42> " + box + "EMC",
         {"path F"},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        PageDesc desc;
        desc.content = c.content;
        PageRunner r(desc);
        EXPECT_EQ(r.run(), c.events);
        Page* page = r.doc->getCatalog()->getPage(1);
        if (c.unclosed) {
            EXPECT_EQ(page->contentDamage(), Page::ContentDamage::Unclosed);
            EXPECT_STREQ(page->unclosedContent(), c.unclosed);
        } else {
            EXPECT_EQ(page->contentDamage(), Page::ContentDamage::None);
        }
    }
}
