// How glyphs become runs, seen through whole conversions of generated pages: which glyphs
// join, with or without a blank, and which stay apart.
#include "support/ExcelTestSupport.h"

#include <fstream>

using namespace jx_test;

namespace {
using Fields = std::vector<std::string>;

// The non-empty fields of each line with text.
std::vector<Fields> fieldsOf(const std::string& csv) {
    std::vector<Fields> out;
    for (const auto& row : ReadCSV(csv)) {
        Fields f;
        for (const auto& field : row)
            if (!field.empty())
                f.push_back(field);
        if (!f.empty())
            out.push_back(f);
    }
    return out;
}

// Helvetica advances at 10 points: digits and "a", "b", "_" 5.56, a blank 2.78.
constexpr double kDigit = 5.56, kBlank = 2.78;
} // namespace

TEST(ExcelParser, GlyphsJoinIntoRuns) {
    ExcelFolder folder;
    // Page 1 holds runs that join; pages 2 and 3 runs that stay apart, each alone so that no
    // other text of the page draws them into one column.
    PageSpec joined, underscore, sizes;
    double y = 700;
    auto line = [&](PageSpec& p, double x, const std::string& text, double size = 10) {
        p.texts.push_back(PageSpec::Text{x, y, size, text});
    };
    line(joined, 72, "12 34"); // a digit never joins a run ending in a blank; the grid does
    y -= 30;
    line(joined, 72, "12");
    line(joined, 72 + 2 * kDigit + kBlank, "34"); // a gap of one blank becomes a blank
    y -= 30;
    line(joined, 72, "ab_");
    line(joined, 72 + 3 * kDigit + kBlank, "_"); // an underscore joins a run ending in one
    y -= 30;
    line(joined, 72, "Big");
    line(joined, 72 + 14.45, "ger", 10.8); // sizes within a point join
    line(underscore, 72, "ab");
    line(underscore, 72 + 2 * kDigit + kBlank, "_"); // but not letters across a gap
    line(sizes, 72, "Big");
    line(sizes, 72 + 14.95, "ger", 11.2);
    std::string pdf = folder.file("in.pdf");
    std::ofstream(pdf, std::ios::binary) << MakePdf({joined, underscore, sizes});
    ASSERT_EQ(Convert(pdf, folder.file("out.csv"), "csv").status, 0);
    EXPECT_EQ(fieldsOf(folder.file("out.csv/Sheet 1.csv")),
              (std::vector<Fields>{{"12 34"}, {"12 34"}, {"ab_ _"}, {"Bigger"}}));
    EXPECT_EQ(fieldsOf(folder.file("out.csv/Sheet 2.csv")), (std::vector<Fields>{{"ab", "_"}}));
    EXPECT_EQ(fieldsOf(folder.file("out.csv/Sheet 3.csv")), (std::vector<Fields>{{"Big", "ger"}}));
}

TEST(ExcelParser, NearlyWhiteTextIsDarkenedInTheCell) {
    ExcelFolder folder;
    PageSpec p;
    p.texts.push_back(PageSpec::Text{72, 700, 10, "ghost", 1.0});
    // Drawn after a rule: white text before any paint lies on the bare paper and is not seen.
    p.rules.push_back(PageSpec::Rule{72, 650, 300, 650});
    std::string pdf = folder.file("in.pdf");
    std::ofstream(pdf, std::ios::binary) << MakePdf({p});
    ASSERT_EQ(Convert(pdf, folder.file("out.xlsx"), "xlsx").status, 0);
    // 70% of white, so that the text stays readable on the sheet's white cells.
    EXPECT_NE(ZipPart(folder.file("out.xlsx"), "xl/sharedStrings.xml").find("rgb=\"FFb2b2b2\""),
              std::string::npos);
    EXPECT_NE(ZipPart(folder.file("out.xlsx"), "xl/styles.xml").find("rgb=\"FFB2B2B2\""),
              std::string::npos);
}

// A page kept upright by /Rotate draws its text turned on the displayed page; the sheet still
// reads it as a normal page, with its rows and columns.
TEST(ExcelParser, TurnedPageIsReadWithItsTextUpright) {
    ExcelFolder folder;
    std::vector<PageSpec> pages;
    for (int rotate : {0, 90, 180, 270, 360, -90}) {
        PageSpec p;
        p.rotate = rotate;
        p.width = 792;
        p.height = 612;
        const char* cells[3][2] = {{"Item", "Qty"}, {"apples", "12"}, {"pears", "7"}};
        for (int row = 0; row < 3; ++row) {
            p.texts.push_back(PageSpec::Text{72, 500.0 - 20 * row, 10, cells[row][0]});
            p.texts.push_back(PageSpec::Text{300, 500.0 - 20 * row, 10, cells[row][1]});
        }
        pages.push_back(p);
    }
    // Text turned against the rest of its page is kept where it stands, in a cell of its own:
    // one upright word among turned ones.
    PageSpec mixed = pages[1];
    mixed.texts.resize(4);
    mixed.texts[0].turned = true;
    pages.push_back(mixed);
    std::string pdf = folder.file("in.pdf");
    std::ofstream(pdf, std::ios::binary) << MakePdf(pages);
    ASSERT_EQ(Convert(pdf, folder.file("out.csv"), "csv").status, 0);
    std::vector<Fields> table{{"Item", "Qty"}, {"apples", "12"}, {"pears", "7"}};
    for (int sheet = 1; sheet <= 6; ++sheet)
        EXPECT_EQ(fieldsOf(folder.file("out.csv/Sheet " + std::to_string(sheet) + ".csv")), table)
            << "sheet " << sheet;
    EXPECT_EQ(fieldsOf(folder.file("out.csv/Sheet 7.csv")),
              (std::vector<Fields>{{"Item", "Qty"}, {"apples", "12"}}));
}

// A page whose box lies away from the origin (a part of a larger sheet) shows what lies in its
// box, not the sheet's first points; turned, too.
TEST(ExcelParser, PageBoxAwayFromTheOriginShowsItsOwnText) {
    ExcelFolder folder;
    std::vector<PageSpec> pages;
    for (int rotate : {0, 90}) {
        PageSpec p;
        p.left = 357;
        p.bottom = 482;
        p.width = 255;
        p.height = 310;
        p.rotate = rotate;
        p.texts.push_back(PageSpec::Text{380, 700, 10, "Inside"});
        p.texts.push_back(PageSpec::Text{380, 650, 10, "Below"});
        p.texts.push_back(PageSpec::Text{20, 100, 10, "Elsewhere"});
        pages.push_back(p);
    }
    std::string pdf = folder.file("in.pdf");
    std::ofstream(pdf, std::ios::binary) << MakePdf(pages);
    ASSERT_EQ(Convert(pdf, folder.file("out.csv"), "csv").status, 0);
    for (int sheet = 1; sheet <= 2; ++sheet)
        EXPECT_EQ(fieldsOf(folder.file("out.csv/Sheet " + std::to_string(sheet) + ".csv")),
                  (std::vector<Fields>{{"Inside"}, {"Below"}}))
            << "sheet " << sheet;
}

// Vertical writing: each vertical line becomes one cell where the line stands, beside the
// horizontal text of the page.
TEST(ExcelParser, VerticalLinesBecomeCellsByPosition) {
    ExcelFolder folder;
    PdfBuilder b;
    b.addObject(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.addObject(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.addObject(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 800] /Resources << /Font "
                   "<< /F1 5 0 R /F2 6 0 R >> >> /Contents 4 0 R >>");
    b.addStream(4, "",
                "BT /F1 12 Tf 72 750 Td (Title) Tj ET\n"
                "BT /F2 12 Tf 1 0 0 1 200 700 Tm <004100420043> Tj ET\n"
                "BT /F2 12 Tf 1 0 0 1 100 700 Tm <00440045> Tj ET\n"
                "BT /F2 12 Tf 1 0 0 1 300 700 Tm <0046> Tj 0 -30 Td <0047> Tj ET\n");
    b.addObject(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.addObject(6, "<< /Type /Font /Subtype /Type0 /BaseFont /Mincho /Encoding /Identity-V "
                   "/DescendantFonts [7 0 R] /ToUnicode 8 0 R >>");
    b.addObject(7, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Mincho /CIDSystemInfo "
                   "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 1000 >>");
    b.addStream(8, "",
                "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
                "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                "1 beginbfrange <0041> <005A> <0041> endbfrange\n"
                "endcmap CMapName currentdict /CMap defineresource pop end end\n");
    std::string pdf = folder.file("in.pdf");
    std::ofstream(pdf, std::ios::binary) << b.finish();
    ASSERT_EQ(Convert(pdf, folder.file("out.csv"), "csv").status, 0);
    // The lines stand left to right as on the page; a glyph set apart below its line starts a
    // cell of its own.
    EXPECT_EQ(fieldsOf(folder.file("out.csv/Sheet 1.csv")),
              (std::vector<Fields>{{"Title"}, {"DE", "ABC", "F"}, {"G"}}));
}
