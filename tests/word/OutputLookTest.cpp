// What a user sees when opening the converted document: runs name font families readers have
// (with the font table telling how to substitute them), and vector shapes are drawn as their
// paths by the office suite, when it is installed.
#include "../pdf/support/PdfBuilder.h"
#include "../testsupport/RunCommand.h"
#include "support/ExportTestSupport.h"
#include "word/JXDocxUtilities.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace exporttest;
using jx_test::quote;

namespace {

bool haveProgram() {
    return access(converterPath().c_str(), X_OK) == 0;
}

int convert(const std::string& pdf, const char* format, const std::string& out) {
    return jx_test::run(quote(converterPath()) + " -a VAD2Ivivi -i " + quote(pdf) + " -f " +
                        format + " -o " + quote(out) + " >/dev/null 2>&1")
        .status;
}

std::string zipPart(const std::string& zip, const char* part) {
    return jx_test::run("unzip -p " + quote(zip) + " " + part).out;
}

// A non-embedded font with a descriptor carrying the flags the output family depends on.
std::string fontObject(const char* subtype, const char* name, int descriptor) {
    // Widths that differ: equal ones would make the font fixed-pitch.
    std::string widths;
    for (int i = 32; i <= 126; i++)
        widths += std::to_string(300 + (i % 5) * 100) + " ";
    return std::string("<< /Type /Font /Subtype /") + subtype + " /BaseFont /" + name +
           " /FirstChar 32 /LastChar 126 /Widths [" + widths +
           "] /Encoding /WinAnsiEncoding /FontDescriptor " + std::to_string(descriptor) + " 0 R >>";
}

std::string descriptorObject(const char* name, int flags) {
    return std::string("<< /Type /FontDescriptor /FontName /") + name + " /Flags " +
           std::to_string(flags) +
           " /FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 900 /Descent -200 "
           "/CapHeight 700 /StemV 80 >>";
}

// One page with a line of text in each font, the fonts named as PDF producers name them.
std::string fontsPdf() {
    struct Font {
        const char* subtype;
        const char* name;
        int flags; // 1 fixed pitch, 2 serif, 32 non-symbolic
    } fonts[] = {
        {"TrueType", "ArialMT", 32},        {"TrueType", "TimesNewRomanPSMT", 34},
        {"TrueType", "CourierNewPSMT", 33}, {"Type1", "QXZBKL+CMR10", 34},
        {"Type1", "MinionPro-Regular", 34},
    };
    const int n = sizeof(fonts) / sizeof(fonts[0]);
    std::vector<std::string> objects;
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    std::string resources, content;
    for (int i = 0; i < n; i++) {
        int font = 5 + 2 * i;
        resources += "/F" + std::to_string(i + 1) + " " + std::to_string(font) + " 0 R ";
        content += "BT /F" + std::to_string(i + 1) + " 12 Tf 72 " + std::to_string(700 - 40 * i) +
                   " Td (Words set in font number " + std::to_string(i + 1) +
                   " of the page) Tj ET\n";
    }
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << "
                      "/Font << " +
                      resources + ">> >> /Contents 4 0 R >>");
    objects.push_back(PdfBuilder::streamText("", content));
    for (int i = 0; i < n; i++) {
        objects.push_back(fontObject(fonts[i].subtype, fonts[i].name, 6 + 2 * i));
        objects.push_back(descriptorObject(fonts[i].name, fonts[i].flags));
    }
    return PdfBuilder::fromObjects(objects, "%PDF-1.4\n");
}

// The text of every file below a folder, concatenated.
std::string folderText(const std::string& folder) {
    return jx_test::run("find " + quote(folder) + " -type f -exec cat {} +").out;
}

TEST(OutputLook, RunsNameFamiliesAndTheFontTableDescribesThem) {
    if (!haveProgram() || !haveCommand("unzip"))
        GTEST_SKIP() << "program or unzip missing";
    TempFolder folder;
    std::string pdf = folder.file("fonts.pdf");
    writeFile(pdf, fontsPdf());
    std::string docx = folder.file("fonts.docx");
    ASSERT_EQ(convert(pdf, "docx", docx), 0);
    std::string document = zipPart(docx, "word/document.xml");
    std::string styles;
    for (char c : zipPart(docx, "word/styles.xml"))
        if (c != '\n' && c != '\t')
            styles += c;
    // The first page's main font is the run defaults'; the others are named through styles.
    const std::string defaults = "<w:rPrDefault><w:rPr><w:rFonts w:ascii=\"";
    // Minion Pro, a face readers lack, is written as the serif family closest to its widths.
    for (const char* family : {"Arial", "Times New Roman", "Courier New", "Cambria"}) {
        if (styles.find(defaults + family + "\"") != std::string::npos)
            continue;
        std::string id = JXDocxUtilities::FontStyleId(family);
        EXPECT_NE(document.find("<w:rStyle w:val=\"" + id + "\"/>"), std::string::npos)
            << family << "\n"
            << document;
        EXPECT_NE(styles.find("w:styleId=\"" + id + "\""), std::string::npos) << styles;
        EXPECT_NE(styles.find(std::string("w:ascii=\"") + family + "\""), std::string::npos)
            << family << "\n"
            << styles;
    }
    // No internal name, style part or subset prefix reaches a run.
    // Nor the font table, which lists the faces the runs name.
    std::string table = zipPart(docx, "word/fontTable.xml");
    for (const char* internal : {"ArialMT", "PSMT", "CMR10", "QXZBKL", "Regular", "MinionPro"}) {
        EXPECT_EQ(document.find(internal), std::string::npos) << internal;
        EXPECT_EQ(styles.find(internal), std::string::npos) << internal;
        EXPECT_EQ(table.find(internal), std::string::npos) << internal << "\n" << table;
    }

    // The families without a default entry are listed with their class and pitch, in schema
    // order, once each.
    auto entry = [&](const char* name) {
        size_t at = table.find(std::string("<w:font w:name=\"") + name + "\">");
        return at == std::string::npos ? std::string()
                                       : table.substr(at, table.find("</w:font>", at) - at);
    };
    EXPECT_NE(entry("Courier New").find("<w:family w:val=\"modern\"/>"), std::string::npos)
        << table;
    EXPECT_NE(entry("Courier New").find("<w:pitch w:val=\"fixed\"/>"), std::string::npos);
    EXPECT_NE(entry("Cambria").find("<w:family w:val=\"roman\"/>"), std::string::npos) << table;
    EXPECT_NE(entry("Cambria").find("<w:pitch w:val=\"variable\"/>"), std::string::npos);
    EXPECT_NE(entry("Times New Roman").find("<w:family w:val=\"roman\"/>"), std::string::npos);
    EXPECT_NE(entry("Arial").find("<w:family w:val=\"swiss\"/>"), std::string::npos);
    size_t first = table.find("w:name=\"Times New Roman\"");
    EXPECT_EQ(table.find("w:name=\"Times New Roman\"", first + 1), std::string::npos) << table;

    // HTML names the family, then the generic family of its kind.
    std::string html = folder.file("fonts.html");
    ASSERT_EQ(convert(pdf, "html", html), 0);
    std::string site = folderText(html);
    for (const char* family : {"'Arial', sans-serif", "'Times New Roman', serif",
                               "'Courier New', monospace", "'Cambria', serif"})
        EXPECT_NE(site.find(family), std::string::npos) << family;
    EXPECT_EQ(site.find("ArialMT"), std::string::npos);
}

// A face only the PDF knows names the runs by the one face chosen for it, in the body and in
// a text box alike, and the font table lists every face a run names.
TEST(OutputLook, EveryRunOfAFontNamesOneFaceTheFontTableLists) {
    if (!haveProgram() || !haveCommand("unzip"))
        GTEST_SKIP() << "program or unzip missing";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 "
        "R >> >> /Contents 4 0 R >>",
        // Two lines of body text, and a line turned up the margin, which a text box holds.
        PdfBuilder::streamText("", "BT /F1 12 Tf 72 700 Td (Words of the body in the face) Tj "
                                   "ET\nBT /F1 12 Tf 72 680 Td (and a second line of the body) "
                                   "Tj ET\nBT /F1 10 Tf 0 1 -1 0 560 200 Tm (Words turned up "
                                   "the margin) Tj ET\n"),
        fontObject("Type1", "BeraSans-Roman", 6),
        descriptorObject("BeraSans-Roman", 32),
    };
    TempFolder folder;
    std::string pdf = folder.file("bera.pdf");
    writeFile(pdf, PdfBuilder::fromObjects(objects, "%PDF-1.4\n"));
    std::string docx = folder.file("bera.docx");
    ASSERT_EQ(convert(pdf, "docx", docx), 0);
    std::string document = zipPart(docx, "word/document.xml");
    std::string styles = zipPart(docx, "word/styles.xml");
    std::string table = zipPart(docx, "word/fontTable.xml");
    ASSERT_NE(document.find("<w:txbxContent>"), std::string::npos) << document;
    EXPECT_EQ(document.find("Bera"), std::string::npos) << document;
    EXPECT_EQ(styles.find("Bera"), std::string::npos) << styles;
    size_t faces = 0;
    for (size_t at = styles.find("w:ascii=\""); at != std::string::npos;
         at = styles.find("w:ascii=\"", at + 1), faces++) {
        size_t from = at + strlen("w:ascii=\"");
        std::string face = styles.substr(from, styles.find('"', from) - from);
        EXPECT_NE(table.find("<w:font w:name=\"" + face + "\">"), std::string::npos)
            << face << "\n"
            << table;
    }
    EXPECT_GT(faces, 0u) << styles;
}

// Korean text in a gothic and a myeongjo face the PDF does not embed, measured in the Noto
// CJK faces: the gothic's characters named Malgun Gothic, which Word's platforms install and
// readers lacking it set in a sans face of the script; the myeongjo's in the Noto serif face,
// as readers lacking Batang would set it in sans; the Latin slots in the face measured. The
// styles say their script, and the font table lists every face with the Hangul character
// set, by which Word lacking a face takes one of the script.
TEST(OutputLook, KoreanFacesKeepTheirKindForEveryReader) {
    if (!haveProgram() || !haveCommand("unzip"))
        GTEST_SKIP() << "program or unzip missing";
    auto cidFont = [](const std::string& name, int descendant) {
        return std::vector<std::string>{
            "<< /Type /Font /Subtype /Type0 /BaseFont /" + name +
                "-UniKS-UTF16-H /Encoding /UniKS-UTF16-H /DescendantFonts [" +
                std::to_string(descendant) + " 0 R] >>",
            "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /" + name +
                " /CIDSystemInfo << /Registry (Adobe) /Ordering (Korea1) /Supplement 2 >> "
                "/FontDescriptor " +
                std::to_string(descendant + 1) + " 0 R /DW 1000 >>",
            "<< /Type /FontDescriptor /FontName /" + name +
                " /Flags 4 /FontBBox [-100 -200 1100 900] /ItalicAngle 0 /Ascent 880 /Descent "
                "-120 /CapHeight 700 /StemV 80 >>"};
    };
    // "한글 본문" in each face, a line each.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 "
        "R /F2 8 0 R >> >> /Contents 4 0 R >>",
        PdfBuilder::streamText("", "BT /F1 14 Tf 72 700 Td <D55CAE000020BCF8BB38> Tj ET\n"
                                   "BT /F2 14 Tf 72 670 Td <D55CAE000020BCF8BB38> Tj ET\n"),
    };
    for (const std::string& o : cidFont("HYGoThic-Medium", 6))
        objects.push_back(o);
    for (const std::string& o : cidFont("HYSMyeongJo-Medium", 9))
        objects.push_back(o);
    TempFolder folder;
    std::string pdf = folder.file("korean.pdf");
    writeFile(pdf, PdfBuilder::fromObjects(objects, "%PDF-1.4\n"));
    std::string docx = folder.file("korean.docx");
    ASSERT_EQ(convert(pdf, "docx", docx), 0);
    std::string styles;
    for (char c : zipPart(docx, "word/styles.xml"))
        if (c != '\n' && c != '\t')
            styles += c;
    std::string table = zipPart(docx, "word/fontTable.xml");
    struct Face {
        const char* measured;
        const char* eastAsian;
    } faces[] = {{"Noto Sans CJK KR", "Malgun Gothic"},
                 {"Noto Serif CJK KR", "Noto Serif CJK KR"}};
    for (const Face& f : faces) {
        SCOPED_TRACE(f.measured);
        std::string slots = std::string("<w:rFonts w:ascii=\"") + f.measured + "\" w:hAnsi=\"" +
                            f.measured + "\" w:cs=\"" + f.measured + "\" w:eastAsia=\"" +
                            f.eastAsian + "\"/>";
        size_t at = styles.find(slots);
        ASSERT_NE(at, std::string::npos) << styles;
        // In the style of the face, the language follows its fonts.
        if (styles.rfind("<w:rPrDefault>", at) == std::string::npos ||
            styles.find("</w:rPrDefault>", at) == std::string::npos) {
            size_t lang = styles.find("<w:lang w:eastAsia=\"ko-KR\"/>", at + slots.size());
            EXPECT_LT(lang, styles.find("</w:rPr>", at)) << styles;
        }
        for (const char* face : {f.measured, f.eastAsian}) {
            size_t entry = table.find(std::string("<w:font w:name=\"") + face + "\">");
            ASSERT_NE(entry, std::string::npos) << face << "\n" << table;
            EXPECT_NE(table.substr(entry, table.find("</w:font>", entry) - entry)
                          .find("<w:charset w:val=\"81\"/>"),
                      std::string::npos)
                << table;
        }
    }
    EXPECT_EQ(styles.find("Batang"), std::string::npos) << styles;
}

// Lines of plain Helvetica prose, one text object a line with real spaces, far enough apart
// that each is its own paragraph. The narrow letters (i, l) are the narrowest glyphs seen,
// narrower than the font's space.
std::string proseLinesPdf() {
    const char* words[] = {"the",   "quick", "brown", "fox",  "jumps", "over", "a",   "lazy", "dog",
                           "while", "seven", "wise",  "owls", "watch", "from", "old", "oak"};
    std::string content;
    for (int l = 0; l < 12; l++) {
        std::string text;
        for (int w = l; text.size() < 70; w++)
            text += std::string(words[w % 17]) + " ";
        text.pop_back();
        content += "BT /F1 11 Tf 72 " + std::to_string(740 - 50 * l) + " Td (" + text + ") Tj ET\n";
    }
    return makePdf({content});
}

TEST(OutputLook, WordGapsAddNoSpacingToALineOfTheFontsOwnWidth) {
    if (!haveProgram() || !haveCommand("unzip"))
        GTEST_SKIP() << "program or unzip missing";
    TempFolder folder;
    std::string pdf = folder.file("prose.pdf");
    writeFile(pdf, proseLinesPdf());
    std::string docx = folder.file("prose.docx");
    ASSERT_EQ(convert(pdf, "docx", docx), 0);
    std::string document = zipPart(docx, "word/document.xml");
    // The gaps are exactly the font's spaces, so the blanks that stand for them carry the line:
    // any spacing (twentieths of a point a character) beyond rounding widens every line by
    // a point for each twelve characters.
    int lines = 0;
    for (size_t at = document.find("<w:r>"); at != std::string::npos;
         at = document.find("<w:r>", at + 1)) {
        std::string run = document.substr(at, document.find("</w:r>", at) - at);
        size_t t = run.find("<w:t");
        if (t == std::string::npos || run.size() - run.find('>', t) < 40)
            continue;
        lines++;
        size_t sp = run.find("<w:spacing w:val=\"");
        int spacing = sp == std::string::npos ? 0 : atoi(run.c_str() + sp + 18);
        EXPECT_LE(std::abs(spacing), 1) << run;
    }
    EXPECT_GE(lines, 10) << document;
}

// The PANOSE digits of a TrueType file: the 10 bytes 32 bytes into its OS/2 table.
std::string panoseOf(const std::string& ttf) {
    auto u16 = [&](size_t at) {
        return ((unsigned char)ttf[at] << 8) | (unsigned char)ttf[at + 1];
    };
    auto u32 = [&](size_t at) { return ((size_t)u16(at) << 16) | u16(at + 2); };
    for (size_t i = 0, n = u16(4); i < n; i++) {
        size_t record = 12 + 16 * i;
        if (ttf.compare(record, 4, "OS/2") != 0)
            continue;
        std::string digits;
        for (size_t b = 0; b < 10; b++) {
            char hex[3];
            snprintf(hex, sizeof hex, "%02X", (unsigned char)ttf[u32(record + 8) + 32 + b]);
            digits += hex;
        }
        return digits;
    }
    return "";
}

TEST(OutputLook, TheFontTableCarriesTheEmbeddedProgramsPanose) {
    const std::string file = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
    if (!haveProgram() || !haveCommand("unzip") || access(file.c_str(), R_OK) != 0)
        GTEST_SKIP() << "program, unzip or " << file << " missing";
    const std::string ttf = readFile(file);
    const std::string panose = panoseOf(ttf);
    ASSERT_EQ(panose.size(), 20u);
    // The same program with its OS/2 table copied to the end, after the glyphs, and its table
    // record pointing there: the classification is read wherever the table lies.
    std::string moved = ttf;
    for (size_t i = 0, n = ((unsigned char)ttf[4] << 8) | (unsigned char)ttf[5]; i < n; i++) {
        const size_t record = 12 + 16 * i;
        if (ttf.compare(record, 4, "OS/2") != 0)
            continue;
        auto u32 = [&](size_t at) {
            return (size_t)(unsigned char)ttf[at] << 24 | (size_t)(unsigned char)ttf[at + 1] << 16 |
                   (size_t)(unsigned char)ttf[at + 2] << 8 | (unsigned char)ttf[at + 3];
        };
        moved.resize((moved.size() + 3) / 4 * 4, '\0');
        const size_t at = moved.size();
        moved += ttf.substr(u32(record + 8), u32(record + 12));
        for (int b = 0; b < 4; b++)
            moved[record + 8 + b] = (char)(at >> (24 - 8 * b));
    }
    ASSERT_GT(moved.size(), ttf.size() + 42);
    ASSERT_EQ(panoseOf(moved), panose);
    for (const std::string& program : {ttf, moved}) {
        SCOPED_TRACE(program.size());
        std::vector<std::string> objects = {
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 "
            "R >> >> /Contents 4 0 R >>",
            PdfBuilder::streamText("", "BT /F1 12 Tf 72 700 Td (Serif words) Tj ET"),
            fontObject("TrueType", "ABCDEF+ComicSansMS", 6),
            "<< /Type /FontDescriptor /FontName /ABCDEF+ComicSansMS /Flags 34 /FontBBox [0 -200 "
            "1000 900] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 "
            "/FontFile2 7 0 R >>",
            PdfBuilder::streamText("/Length1 " + std::to_string(program.size()), program),
        };
        TempFolder folder;
        std::string pdf = folder.file("embedded.pdf");
        writeFile(pdf, PdfBuilder::fromObjects(objects, "%PDF-1.4\n"));
        std::string docx = folder.file("embedded.docx");
        ASSERT_EQ(convert(pdf, "docx", docx), 0);
        // The runs name a face Word's readers have as itself (no family with a twin is of its
        // kind), and the table describes it by the program the PDF embeds for it.
        EXPECT_NE(zipPart(docx, "word/styles.xml").find("w:ascii=\"Comic Sans MS\""),
                  std::string::npos);
        std::string table = zipPart(docx, "word/fontTable.xml");
        EXPECT_NE(table.find("<w:font w:name=\"Comic Sans MS\">\n\t\t<w:altName w:val=\"Comic "
                             "Sans MS\"/>\n\t\t<w:panose1 w:val=\"" +
                             panose + "\"/>\n\t\t<w:charset"),
                  std::string::npos)
            << table;
    }
}

// ---- shapes in the office suite ----

struct Gray {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
    bool ink(int x, int y) const { return pixels[(size_t)y * width + x] < 128; }
};

// A binary PGM as mutool writes it.
Gray readPgm(const std::string& path) {
    Gray g;
    std::string data = readFile(path);
    size_t at = 0;
    auto token = [&]() {
        while (at < data.size() && (isspace((unsigned char)data[at]) || data[at] == '#')) {
            if (data[at] == '#')
                at = data.find('\n', at);
            else
                at++;
        }
        size_t start = at;
        while (at < data.size() && !isspace((unsigned char)data[at]))
            at++;
        return data.substr(start, at - start);
    };
    if (token() != "P5")
        return g;
    int w = atoi(token().c_str()), h = atoi(token().c_str());
    token(); // maximum value
    at++;
    if (w <= 0 || h <= 0 || data.size() < at + (size_t)w * h)
        return g;
    g.width = w;
    g.height = h;
    g.pixels.assign(data.begin() + at, data.begin() + at + (size_t)w * h);
    return g;
}

// The share of a's ink that has ink of b within the radius: 1 when b draws everything a
// draws, small when b misses a's marks.
double coverage(const Gray& a, const Gray& b, int radius) {
    long inked = 0, found = 0;
    for (int y = 0; y < a.height; y++) {
        for (int x = 0; x < a.width; x++) {
            if (!a.ink(x, y))
                continue;
            inked++;
            bool near = false;
            for (int dy = -radius; dy <= radius && !near; dy++)
                for (int dx = -radius; dx <= radius && !near; dx++) {
                    int u = x + dx, v = y + dy;
                    near = u >= 0 && v >= 0 && u < b.width && v < b.height && b.ink(u, v);
                }
            found += near ? 1 : 0;
        }
    }
    return inked == 0 ? 1.0 : (double)found / inked;
}

Gray drawPage(const std::string& pdf, const std::string& pgm) {
    jx_test::run("mutool draw -q -r 36 -c gray -o " + quote(pgm) + " " + quote(pdf) + " 1");
    return readPgm(pgm);
}

struct ShapeCase {
    const char* name;
    const char* content;
};

void PrintTo(const ShapeCase& c, std::ostream* out) {
    *out << c.name;
}

// A case to each shape: each starts the office suite, which takes minutes on a busy machine,
// and the executable's shards run the cases side by side.
class OfficeShapes : public testing::TestWithParam<ShapeCase> {};

TEST_P(OfficeShapes, AreDrawnAsTheirPathsInTheOfficeSuite) {
    if (!haveProgram() || !haveCommand("mutool"))
        GTEST_SKIP() << "program or mutool missing";
    if (!haveCommand("soffice"))
        GTEST_SKIP() << "the office suite (soffice) is not installed: shapes not rendered";
    TempFolder folder;
    const ShapeCase& c = GetParam();
    std::string pdf = folder.file(std::string(c.name) + ".pdf");
    writeFile(pdf, makePdf({c.content}));
    std::string docx = folder.file(std::string(c.name) + ".docx");
    ASSERT_EQ(convert(pdf, "docx", docx), 0);
    std::string rendered =
        renderWithOfficeSuite(docx, folder.file(std::string(c.name) + "-office"));
    ASSERT_FALSE(rendered.empty()) << "the office suite wrote no PDF";
    Gray original = drawPage(pdf, folder.file(std::string(c.name) + "-pdf.pgm"));
    Gray office = drawPage(rendered, folder.file(std::string(c.name) + "-office.pgm"));
    ASSERT_GT(original.width, 0);
    ASSERT_EQ(office.width, original.width);
    ASSERT_EQ(office.height, original.height);
    // Every mark of the PDF is there, and nothing else is: a star or any other preset would put
    // ink where the page has none.
    EXPECT_GT(coverage(original, office, 2), 0.95);
    EXPECT_GT(coverage(office, original, 2), 0.95);
}

INSTANTIATE_TEST_SUITE_P(
    OutputLook, OfficeShapes,
    testing::Values(ShapeCase{"rectangle", "2 w 0 G 100 450 250 180 re S"},
                    ShapeCase{"filled", "0 0 1 rg 100 450 250 180 re f"},
                    ShapeCase{"line", "2 w 0 G 100 400 m 450 400 l S"},
                    ShapeCase{"curve", "2 w 0 G 100 250 m 150 400 300 100 450 300 c S"}),
    [](const testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

} // namespace
