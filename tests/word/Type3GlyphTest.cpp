// Type 3 glyphs drawn from inline image masks, through the program: glyphs that map to text
// come out as text; glyphs that map to none are drawn into the page's pictures, so what the
// page shows is not lost.
#include "../pdf/support/PdfBuilder.h"
#include "../testsupport/RunCommand.h"
#include "support/ExportTestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

using namespace exporttest;
using jx_test::quote;
using jx_test::run;

namespace {

// One page: "ABAB BABA" in a Type 3 font whose glyphs A and B are 8 x 8 image masks drawn by
// BI ... ID ... EI, named glyphA and glyphB in /Differences, and a line of Helvetica below.
// tounicode maps the codes to text when given.
std::string type3Page(const std::string& glyphA, const std::string& glyphB,
                      const std::string& toUnicode,
                      const std::string& content = "BT /T3 24 Tf 72 700 Td (ABAB BABA) Tj ET "
                                                   "BT /F1 12 Tf 72 600 Td (Plain Helvetica "
                                                   "words) Tj ET") {
    auto proc = [](const std::string& bits) {
        return PdfBuilder::streamText("", "1000 0 0 0 800 800 d1\nq 800 0 0 800 0 0 cm\n"
                                          "BI /W 8 /H 8 /IM true /BPC 1 /D [1 0] ID\n" +
                                              bits + "\nEI Q");
    };
    // Widths from 32 to 66: the space, zeros, then A and B.
    std::string font =
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 800 800] /FontMatrix "
        "[0.001 0 0 0.001 0 0] /CharProcs << /" +
        glyphA + " 6 0 R /" + glyphB +
        " 7 0 R /space 8 0 R >> /Encoding << /Type /Encoding /Differences [32 /space 65 /" +
        glyphA + " /" + glyphB + "] >> /FirstChar 32 /LastChar 66 /Widths [500";
    for (int i = 33; i < 65; ++i)
        font += " 0";
    font += " 1000 1000] /Resources << >>";
    if (!toUnicode.empty())
        font += " /ToUnicode 9 0 R";
    font += " >>";
    PdfBuilder b;
    b.addObject("<< /Type /Catalog /Pages 2 0 R >>");
    b.addObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.addObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                "/Resources << /Font << /T3 5 0 R /F1 10 0 R >> >> >>");
    b.addStream("", content);
    b.addObject(font);
    b.addObject(proc(std::string("\x18\x24\x42\x7e\x42\x42\x42\x81", 8)));
    b.addObject(proc(std::string("\x7c\x42\x7c\x42\x42\x7c\x81\x81", 8)));
    b.addStream("", "500 0 d0");
    b.addStream("", toUnicode);
    b.addObject("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    return b.finish("/Root 1 0 R");
}

const char* const kToUnicode =
    "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T3U def "
    "1 begincodespacerange <00> <FF> endcodespacerange 3 beginbfchar <20> <0020> <41> <0041> "
    "<42> <0042> endbfchar endcmap CMapName currentdict /CMap defineresource pop end end";

// The glyphs A and B map to the private-use characters U+F0041 and U+F0042 only, as emoji
// fonts of office exports do.
const char* const kToPrivateUse =
    "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T3U def "
    "1 begincodespacerange <00> <FF> endcodespacerange 3 beginbfchar <20> <0020> "
    "<41> <DB80DC41> <42> <DB80DC42> endbfchar endcmap CMapName currentdict /CMap "
    "defineresource pop end end";

} // namespace

TEST(Type3Glyphs, TextWhereTheyMapToUnicodePicturesWhereNot) {
    const std::string exe = std::string(JX_BIN_DIR) + "/VIVIZOzovavari";
    if (access(exe.c_str(), X_OK) != 0)
        GTEST_SKIP() << "program not built";
    if (run("unzip -v >/dev/null 2>&1").status != 0)
        GTEST_SKIP() << "unzip missing";
    struct Case {
        const char* name;
        std::string glyphA, glyphB, toUnicode;
        bool text; // the glyphs read as "ABAB BABA"; otherwise they are pictures
    } cases[] = {
        {"standard glyph names", "A", "B", "", true},
        {"ToUnicode over private names", "gA", "gB", kToUnicode, true},
        {"private names alone", "gA", "gB", "", false},
        // Numeric names give control codes, which no one reads.
        {"numeric names", "g01", "g02", "", false},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string pdf = folder.file("t3.pdf");
        writeFile(pdf, type3Page(c.glyphA, c.glyphB, c.toUnicode));
        std::string txt = folder.file("t3.txt"), docx = folder.file("t3.docx");
        ASSERT_EQ(run(quote(exe) + " -a VAD2Ivivi -i " + quote(pdf) + " -o " + quote(txt) +
                      " >/dev/null 2>&1")
                      .status,
                  0);
        ASSERT_EQ(run(quote(exe) + " -a VAD2Ivivi -i " + quote(pdf) + " -o " + quote(docx) +
                      " >/dev/null 2>&1")
                      .status,
                  0);
        std::string text = readFile(txt);
        std::string body = run("unzip -p " + quote(docx) + " word/document.xml").out;
        std::string media = run("unzip -Z1 " + quote(docx) + " 'word/media/*' 2>/dev/null").out;
        // The Helvetica line is there either way.
        EXPECT_NE(text.find("Plain Helvetica words"), std::string::npos) << text;
        if (c.text) {
            EXPECT_NE(text.find("ABAB BABA"), std::string::npos) << text;
            EXPECT_NE(body.find("ABAB BABA"), std::string::npos);
            EXPECT_TRUE(media.empty()) << media;
        } else {
            EXPECT_EQ(text.find("ABAB"), std::string::npos) << text;
            EXPECT_FALSE(media.empty()) << "no picture of the glyphs";
            // The picture is placed on the page, not only packed.
            std::string rels = run("unzip -p " + quote(docx) + " word/_rels/document.xml.rels").out;
            EXPECT_NE(rels.find("media/"), std::string::npos) << rels;
        }
    }
}

// A glyph whose only character is of private use has no character a reader knows: every
// format leaves it out of its text the same way, and those that hold pictures draw it in its
// place. A span's ActualText over such a glyph is left out with it: the picture stands for it.
TEST(Type3Glyphs, PrivateUseGlyphsArePicturesInEveryFormat) {
    const std::string exe = std::string(JX_BIN_DIR) + "/VIVIZOzovavari";
    if (access(exe.c_str(), X_OK) != 0)
        GTEST_SKIP() << "program not built";
    if (run("unzip -v >/dev/null 2>&1").status != 0)
        GTEST_SKIP() << "unzip missing";
    TempFolder folder;
    std::string pdf = folder.file("flags.pdf");
    writeFile(pdf, type3Page("gA", "gB", kToPrivateUse,
                             "BT /F1 12 Tf 72 720 Td (Flags:) Tj ET "
                             "BT /Span << /ActualText <FEFFD83CDDE9D83CDDEA> >> BDC /T3 24 Tf "
                             "72 700 Td (AB) Tj EMC ET "
                             "BT /F1 12 Tf 72 600 Td (Plain Helvetica words) Tj ET"));
    struct Format {
        const char* suffix;
        const char* pictures; // the command listing the output's pictures, or null
        const char* text;     // the command printing the output's text
    } formats[] = {
        {"txt", nullptr, "cat OUT"},
        {"docx", "unzip -Z1 OUT 'word/media/*' 2>/dev/null", "unzip -p OUT word/document.xml"},
        {"pptx", "unzip -Z1 OUT 'ppt/media/*' 2>/dev/null", "unzip -p OUT ppt/slides/slide1.xml"},
        {"html", "ls OUT/images 2>/dev/null", "cat OUT/index.html"},
        {"xlsx", nullptr, "unzip -p OUT 'xl/*.xml'"},
        {"csv", nullptr, "iconv -f UTF-16 -t UTF-8 OUT/*.csv"},
    };
    for (const Format& f : formats) {
        SCOPED_TRACE(f.suffix);
        std::string out = folder.file(std::string("flags.") + f.suffix);
        ASSERT_EQ(run(quote(exe) + " -a VAD2Ivivi -i " + quote(pdf) + " -o " + quote(out) +
                      " >/dev/null 2>&1")
                      .status,
                  0);
        auto command = [&](std::string c) {
            for (size_t at; (at = c.find("OUT")) != std::string::npos;)
                c.replace(at, 3, quote(out));
            return run(c).out;
        };
        std::string text = command(f.text);
        EXPECT_NE(text.find("Plain Helvetica words"), std::string::npos) << text;
        // No private-use character (U+F0041 is F3 B0 81 81 in UTF-8) and no regional
        // indicator of the ActualText (U+1F1E9 is F0 9F 87 A9).
        EXPECT_EQ(text.find("\xF3\xB0"), std::string::npos) << text;
        EXPECT_EQ(text.find("\xF0\x9F\x87"), std::string::npos) << text;
        if (f.pictures != nullptr) {
            EXPECT_FALSE(command(f.pictures).empty()) << "no picture of the glyphs";
        }
    }
}
