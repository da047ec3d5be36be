// Whole conversions of small generated pages through the program: grids rebuilt from ruled,
// unruled and prose pages, numbers as numeric cells, merged ranges, one sheet for all pages,
// and the output put in place only when complete.
#include "../pdf/support/PdfBuilder.h"
#include "support/ExcelTestSupport.h"

#include <fstream>

using namespace jx_test;

namespace {
using Grid = std::vector<std::vector<std::string>>;

// Rows with text, trailing empty fields removed, leading empty columns kept.
Grid nonEmptyRows(const Grid& rows) {
    Grid out;
    // Each row is taken by copy, so trimming it leaves the caller's grid as it was.
    for (auto row : rows) {
        // The fields "", "a", "" become "", "a", so a text in the wrong column still shows up in a
        // comparison. A row of empty fields shrinks to nothing and is dropped.
        while (!row.empty() && row.back().empty())
            row.pop_back();
        if (!row.empty())
            out.push_back(row);
    }
    return out;
}

// The size comes last here so that it can default to 10, while PageSpec::Text takes it before the
// string.
PageSpec::Text T(double x, double y, const std::string& s, double size = 10) {
    return PageSpec::Text{x, y, size, s};
}

// A three-column table; with rules, every cell is boxed.
PageSpec tablePage(bool ruled) {
    PageSpec p;
    const char* cells[3][3] = {
        {"Item", "Qty", "Price"}, {"Apples", "12", "1,234.50"}, {"Pears", "7", "(3.00)"}};
    // Each text starts 4 units or so to the right of its column's left rule: 76 after 72, 204
    // after 200, 334 after 330.
    const double xs[3] = {76, 204, 334};
    // The baselines are 705, 685 and 665. In the ruled page each lies 15 below the rule above it
    // and 5 above the rule below it.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            p.texts.push_back(T(xs[c], 705 - 20.0 * r, cells[r][c]));
    if (ruled) {
        // Three rows need four horizontal rules, at 720, 700, 680 and 660, hence the <= in the
        // loop. The four vertical rules span the same height, so the grid is closed on all sides.
        for (int r = 0; r <= 3; ++r)
            p.rules.push_back({72, 720 - 20.0 * r, 460, 720 - 20.0 * r});
        for (double x : {72.0, 200.0, 330.0, 460.0})
            p.rules.push_back({x, 720, x, 660});
    }
    return p;
}

// The CSV output is expected to keep the texts as printed, so "1,234.50" and "(3.00)" stand here
// unchanged. Only the xlsx checks look for converted numbers.
const Grid kTable = {
    {"Item", "Qty", "Price"}, {"Apples", "12", "1,234.50"}, {"Pears", "7", "(3.00)"}};

// The name is fixed, so a second call with the same folder replaces the first PDF. The stream is a
// temporary that closes at the end of its statement, so the file is complete before the path is
// returned.
std::string writePdf(const ExcelFolder& folder, const std::vector<PageSpec>& pages) {
    std::string path = folder.file("in.pdf");
    std::ofstream(path, std::ios::binary) << MakePdf(pages);
    return path;
}
} // namespace

TEST(ExcelConversion, TablesBecomeCellsWithNumbers) {
    // Both variants must give the same table: with rules the cells can be read from the boxes,
    // without them only from the positions of the texts.
    for (bool ruled : {true, false}) {
        SCOPED_TRACE(ruled ? "ruled" : "unruled");
        ExcelFolder folder;
        std::string pdf = writePdf(folder, {tablePage(ruled)});
        RunResult csv = Convert(pdf, folder.file("out.csv"), "csv");
        ASSERT_EQ(csv.status, 0) << csv.out;
        // The CSV output path names a folder, with one file in it for each sheet.
        EXPECT_EQ(nonEmptyRows(ReadCSV(folder.file("out.csv/Sheet 1.csv"))), kTable);

        RunResult xlsx = Convert(pdf, folder.file("out.xlsx"), "xlsx");
        ASSERT_EQ(xlsx.status, 0) << xlsx.out;
        EXPECT_NE(xlsx.out.find("Successfully converted!"), std::string::npos);
        std::string sheet = ZipPart(folder.file("out.xlsx"), "xl/worksheets/sheet1.xml");
        // The comma is dropped from 1,234.50 and the brackets of (3.00) become a minus sign, while
        // the two decimals are kept in the stored value.
        for (const char* value : {"<v>12</v>", "<v>7</v>", "<v>1234.50</v>", "<v>-3.00</v>"})
            EXPECT_NE(sheet.find(value), std::string::npos) << value;
        std::string styles = ZipPart(folder.file("out.xlsx"), "xl/styles.xml");
        // The look of the printed number is restored by the cell formats: one puts the thousands
        // separator back, the other shows a negative value in brackets through the part after its
        // semicolon.
        EXPECT_NE(styles.find("formatCode=\"#,##0.00_ \""), std::string::npos);
        EXPECT_NE(styles.find("formatCode=\"0.00_);(0.00)\""), std::string::npos);
        // Text cells are kept in the shared strings part. The angle brackets make the search match
        // the whole content of an element, not a part of a longer text.
        EXPECT_NE(ZipPart(folder.file("out.xlsx"), "xl/sharedStrings.xml").find(">Apples<"),
                  std::string::npos);
    }
}

// A sheet opens as text where users open it: the byte-order mark tells the encoding, and a
// reader that trusts it finds the tab-separated cells, accents included.
TEST(ExcelConversion, CsvSheetsAreRecognisedByTheirByteOrderMark) {
    if (run("command -v python3 >/dev/null 2>&1").status != 0)
        GTEST_SKIP() << "python3 missing";
    ExcelFolder folder;
    PageSpec p = tablePage(false);
    // The word stands 20 units below the last table row, in line with the first column, so it
    // should become a fourth row with a single text.
    p.texts.push_back(T(76, 645, "Caf\xe9")); // WinAnsi e acute
    ASSERT_EQ(Convert(writePdf(folder, {p}), folder.file("out.csv"), "csv").status, 0);
    // The script first demands the little-endian mark. Decoding as utf-16 then uses that mark to
    // pick the byte order and removes it from the text, and the delimiter is guessed from the
    // content rather than given. A message passed to sys.exit goes to stderr and makes the exit
    // status 1.
    const char* script =
        "import codecs, csv, io, sys\n"
        "data = open(sys.argv[1], 'rb').read()\n"
        "if not data.startswith(codecs.BOM_UTF16_LE): sys.exit('no byte-order mark')\n"
        "text = data.decode('utf-16')\n"
        "dialect = csv.Sniffer().sniff(text)\n"
        "print('delimiter', repr(dialect.delimiter))\n"
        "for row in csv.reader(io.StringIO(text, newline=''), dialect):\n"
        "    if any(row): print('|'.join(f for f in row if f))\n";
    // The output encoding is set so that the accent is printed as UTF-8 whatever the locale, and
    // stderr is joined in so that a failure shows its message.
    RunResult r = run("PYTHONIOENCODING=utf-8 python3 -c " + quote(script) + " " +
                      quote(folder.file("out.csv/Sheet 1.csv")) + " 2>&1");
    EXPECT_EQ(r.status, 0) << r.out;
    // The script leaves out empty fields, so the last line is the word alone. Its final letter
    // went in as one WinAnsi byte and comes back as the two UTF-8 bytes c3 a9.
    EXPECT_EQ(r.out, "delimiter '\\t'\nItem|Qty|Price\nApples|12|1,234.50\nPears|7|(3.00)\n"
                     "Caf\xc3\xa9\n");
}

TEST(ExcelConversion, ProseKeepsItsLinesInOrder) {
    ExcelFolder folder;
    PageSpec p;
    const char* lines[] = {"The first line of a short paragraph,", "then a second one that runs",
                           "and a third to end it."};
    // The baselines are 700, 684 and 668, all from the same left edge, so nothing in the layout
    // suggests columns.
    for (int i = 0; i < 3; ++i)
        p.texts.push_back(T(72, 700 - 16.0 * i, lines[i]));
    ASSERT_EQ(Convert(writePdf(folder, {p}), folder.file("out.csv"), "csv").status, 0);
    Grid rows = nonEmptyRows(ReadCSV(folder.file("out.csv/Sheet 1.csv")));
    ASSERT_EQ(rows.size(), 3u);
    // Each row must equal a list of one field. A line split at a gap between words or at its comma
    // would give more fields and fail.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(rows[(size_t)i], std::vector<std::string>{lines[i]});
}

TEST(ExcelConversion, TextAtAbsurdPositionsStillGivesAValidSheet) {
    ExcelFolder folder;
    PageSpec p = tablePage(false);
    // The three texts are extreme in different ways: one far to the right on the line of the
    // table, one far off on both axes, and one on the page with an enormous font size.
    p.texts.push_back(T(1e30, 700, "far right"));
    p.texts.push_back(T(-1e30, -1e30, "far away"));
    p.texts.push_back(T(72, 600, "huge", 1e30));
    std::string pdf = writePdf(folder, {p});
    ASSERT_EQ(Convert(pdf, folder.file("out.xlsx"), "xlsx").status, 0);
    std::string sheet = ZipPart(folder.file("out.xlsx"), "xl/worksheets/sheet1.xml");
    // Infinite and undefined numbers are usually printed as inf and nan, which are not valid in a
    // sheet's number attributes. The search covers the whole part, and the texts on this page
    // contain neither sequence.
    EXPECT_EQ(sheet.find("inf"), std::string::npos);
    EXPECT_EQ(sheet.find("nan"), std::string::npos);
    // A pipeline ends with the status of its last command, so the zero means that xmllint found
    // the sheet well formed.
    EXPECT_EQ(run("unzip -p " + quote(folder.file("out.xlsx")) +
                  " xl/worksheets/sheet1.xml | xmllint --noout -")
                  .status,
              0);
}

TEST(ExcelConversion, WideTitleBecomesMergedRange) {
    ExcelFolder folder;
    PageSpec p = tablePage(false);
    // The title starts with the first column at 76. The expected range A1:B1 means that it reaches
    // past the second column's start at 204 but not to the third at 334.
    p.texts.push_back(T(76, 740, "Fruit sold in the first quarter of the year"));
    std::string pdf = writePdf(folder, {p});
    ASSERT_EQ(Convert(pdf, folder.file("out.xlsx"), "xlsx").status, 0);
    std::string sheet = ZipPart(folder.file("out.xlsx"), "xl/worksheets/sheet1.xml");
    EXPECT_NE(sheet.find("<mergeCell ref=\"A1:B1\"/>"), std::string::npos) << sheet;
}

TEST(ExcelConversion, NarrowHeadingsStayOverTheirColumns) {
    // Headings over narrow columns of right-aligned figures, with wide texts that reach over
    // them from rows further off or from a group heading.
    struct Case {
        const char* name;
        const char* headings[3];
        double lefts[3], rights[3];
        const char* figures[2][3];
        std::vector<PageSpec::Text> others;
        // Index of the heading row among the non-empty rows. It is 0 when the extra text stands
        // below the table and 2 when a title and a group heading stand above.
        size_t headingRow;
    };
    const Case cases[] = {
        {"a note under the table starts below the first heading and reaches across all",
         {"Permit", "Handgun", "Long Gun"},
         {120, 151, 183},
         {144, 176, 207},
         {{"18,870", "23,022", "22,650"}, {"209", "3,062", "3,209"}},
         {T(120, 660,
            "*Refers to frames, receivers and other firearms that are not either handguns or "
            "long guns",
            6)},
         0},
        {"a group heading centred over three reaches over the middle heading only, under a "
         "title over all of them",
         {"Handgun", "Long Gun", "*Other"},
         {414, 451, 493},
         {437, 476, 510},
         {{"2,179", "2,307", "11"}, {"100", "100", "0"}},
         {T(447, 708, "Redemption", 6), T(408, 730, "NICS Firearm Background Checks", 16)},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExcelFolder folder;
        PageSpec p;
        // Headings are placed by their left edge at 700, and the figures go under them on
        // baselines 692 and 684.
        for (int col = 0; col < 3; ++col) {
            p.texts.push_back(T(c.lefts[col], 700, c.headings[col], 6));
            for (int r = 0; r < 2; ++r) {
                std::string f = c.figures[r][col];
                // The start is found by taking 3.34 per character off the right edge: "209" with
                // its edge at 144 starts at 133.98, and "18,870" at 123.96. The figures of a
                // column thus start at different places but end together.
                p.texts.push_back(T(c.rights[col] - 3.34 * (double)f.size(), 692 - 8.0 * r, f, 6));
            }
        }
        p.texts.insert(p.texts.end(), c.others.begin(), c.others.end());
        ASSERT_EQ(Convert(writePdf(folder, {p}), folder.file("out.csv"), "csv").status, 0);
        Grid rows = nonEmptyRows(ReadCSV(folder.file("out.csv/Sheet 1.csv")));
        // The heading and its two rows of figures must exist before they are indexed, so the test
        // stops here if there are fewer.
        ASSERT_GE(rows.size(), c.headingRow + 3);
        // The whole row is compared, so a heading pushed into a neighbouring column, joined with
        // another or moved by an extra leading column fails.
        EXPECT_EQ(rows[c.headingRow], (std::vector<std::string>(c.headings, c.headings + 3)));
        for (size_t r = 0; r < 2; ++r)
            EXPECT_EQ(rows[c.headingRow + 1 + r],
                      (std::vector<std::string>(c.figures[r], c.figures[r] + 3)));
    }
}

TEST(ExcelConversion, PagesGetSheetsOrOneSheetTogether) {
    ExcelFolder folder;
    PageSpec one, two;
    one.texts = {T(72, 700, "alpha"), T(72, 680, "beta")};
    two.texts = {T(72, 700, "gamma"), T(72, 680, "delta")};
    std::string pdf = writePdf(folder, {one, two});

    // Without further options each page becomes a sheet of its own.
    ASSERT_EQ(Convert(pdf, folder.file("each.xlsx"), "xlsx").status, 0);
    std::string workbook = ZipPart(folder.file("each.xlsx"), "xl/workbook.xml");
    EXPECT_NE(workbook.find("name=\"Sheet 2\" sheetId=\"2\" r:id=\"rId2\""), std::string::npos);
    std::string app = ZipPart(folder.file("each.xlsx"), "docProps/app.xml");
    EXPECT_NE(app.find("<Application>VIVIZOzovavari</Application>"), std::string::npos);
    // The document properties must count both sheets.
    EXPECT_NE(app.find("<vt:i4>2</vt:i4>"), std::string::npos);
    // One selected tab, or the sheets would open grouped.
    EXPECT_NE(ZipPart(folder.file("each.xlsx"), "xl/worksheets/sheet1.xml").find("tabSelected"),
              std::string::npos);
    EXPECT_EQ(ZipPart(folder.file("each.xlsx"), "xl/worksheets/sheet2.xml").find("tabSelected"),
              std::string::npos);
    std::string core = ZipPart(folder.file("each.xlsx"), "docProps/core.xml");
    // The Z marks the creation time as UTC.
    EXPECT_NE(core.find("Z</dcterms:created>"), std::string::npos);

    // With -x both pages share one sheet, so the second sheet must be gone from the workbook.
    ASSERT_EQ(Convert(pdf, folder.file("all.xlsx"), "xlsx", "-x").status, 0);
    workbook = ZipPart(folder.file("all.xlsx"), "xl/workbook.xml");
    EXPECT_NE(workbook.find("name=\"Sheet 1\""), std::string::npos);
    EXPECT_EQ(workbook.find("name=\"Sheet 2\""), std::string::npos);
    std::string sheet = ZipPart(folder.file("all.xlsx"), "xl/worksheets/sheet1.xml");
    // The first page fills rows 1 and 2, so the second page's two lines continue as rows 3 and 4.
    // Their order in the XML matters too, as a sheet lists its rows by rising number.
    size_t r1 = sheet.find("<row r=\"1\""), r3 = sheet.find("<row r=\"3\""),
           r4 = sheet.find("<row r=\"4\"");
    EXPECT_TRUE(r1 != std::string::npos && r3 != std::string::npos && r4 != std::string::npos &&
                r1 < r3 && r3 < r4)
        << sheet;

    ASSERT_EQ(Convert(pdf, folder.file("all.csv"), "csv", "-x").status, 0);
    EXPECT_EQ(nonEmptyRows(ReadCSV(folder.file("all.csv/Sheet 1.csv"))),
              (Grid{{"alpha"}, {"beta"}, {"gamma"}, {"delta"}}));
    EXPECT_FALSE(std::filesystem::exists(folder.file("all.csv/Sheet 2.csv")));

    // Sheets follow the order of the request, not the page numbers.
    ASSERT_EQ(Convert(pdf, folder.file("back.csv"), "csv", "-p 2,1").status, 0);
    // With pages requested as 2,1 the first sheet holds the second page.
    EXPECT_EQ(nonEmptyRows(ReadCSV(folder.file("back.csv/Sheet 1.csv"))),
              (Grid{{"gamma"}, {"delta"}}));
    EXPECT_EQ(nonEmptyRows(ReadCSV(folder.file("back.csv/Sheet 2.csv"))),
              (Grid{{"alpha"}, {"beta"}}));
}

TEST(ExcelConversion, OutputIsReplacedOnlyWhenComplete) {
    ExcelFolder folder;
    std::string pdf = writePdf(folder, {tablePage(true)});
    std::string out = folder.file("out.xlsx");
    // The target already exists and is no archive. The archive test afterwards shows that the old
    // content was replaced as a whole.
    std::ofstream(out) << "old";
    ASSERT_EQ(Convert(pdf, out, "xlsx").status, 0);
    EXPECT_EQ(run("unzip -tq " + quote(out)).status, 0);

    // A folder this program wrote is replaced whole, but not once the user put a file in it;
    // a folder of the user's is left alone.
    ASSERT_EQ(Convert(pdf, folder.file("out.csv"), "csv").status, 0);
    // The second run finds the folder left by the first one and must accept it as its own.
    ASSERT_EQ(Convert(pdf, folder.file("out.csv"), "csv").status, 0);
    EXPECT_TRUE(std::filesystem::exists(folder.file("out.csv/Sheet 1.csv")));
    std::ofstream(folder.file("out.csv/added.txt")) << "x";
    EXPECT_EQ(Convert(pdf, folder.file("out.csv"), "csv").status, 1);
    EXPECT_TRUE(std::filesystem::exists(folder.file("out.csv/added.txt")));
    // This folder was made by the test and not by a conversion, so the run must refuse it and the
    // file in it must survive.
    std::filesystem::create_directories(folder.file("mine.csv"));
    std::ofstream(folder.file("mine.csv/notes.txt")) << "x";
    EXPECT_EQ(Convert(pdf, folder.file("mine.csv"), "csv").status, 1);
    EXPECT_TRUE(std::filesystem::exists(folder.file("mine.csv/notes.txt")));

    // No work folder is left beside the outputs.
    for (auto& e : std::filesystem::directory_iterator(folder.path))
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path();

    // A name without a folder is written in the current folder.
    RunResult here = run("cd " + quote(folder.path.string()) + " && " + std::string(JX_BIN_DIR) +
                         "/VIVIZOzovavari -a VAD2Ivivi -i in.pdf -o here.xlsx -f xlsx 2>&1");
    EXPECT_EQ(here.status, 0) << here.out;
    // The relative name must have been resolved against the folder that the shell changed to.
    EXPECT_EQ(run("unzip -tq " + quote(folder.file("here.xlsx"))).status, 0);

    // The parent folder does not exist. The run must fail and must not print the success message
    // either.
    RunResult bad = Convert(pdf, folder.file("missing/out.xlsx"), "xlsx");
    EXPECT_NE(bad.status, 0);
    EXPECT_EQ(bad.out.find("Successfully converted!"), std::string::npos);
}

TEST(ExcelConversion, MissingThemeFailsTheRun) {
    ExcelFolder folder;
    // The program beside a resource folder without the spreadsheet theme.
    std::filesystem::path bin = folder.path / "bin";
    // The spreadsheet resource folder exists but is empty, so the missing theme is met while the
    // output is being made.
    std::filesystem::create_directories(bin / "Resources.bundle" / "JXPDF2Excel.bundle");
    std::error_code ec;
    // A symbolic link could be followed back to the real folder with its complete resources; a
    // hard link has no target to follow. Hard links cannot cross file systems, so the test is
    // skipped where the link fails.
    std::filesystem::create_hard_link(std::string(JX_BIN_DIR) + "/VIVIZOzovavari",
                                      bin / "VIVIZOzovavari", ec);
    if (ec)
        GTEST_SKIP() << "cannot link the program: " << ec.message();
    // The other resources are linked in unchanged, so that the failure can be put down to the
    // spreadsheet resources alone.
    for (auto& e :
         std::filesystem::directory_iterator(std::string(JX_BIN_DIR) + "/Resources.bundle"))
        if (e.path().filename() != "JXPDF2Excel.bundle")
            std::filesystem::create_directory_symlink(e.path(), bin / "Resources.bundle" /
                                                                    e.path().filename());
    std::string pdf = writePdf(folder, {tablePage(true)});
    std::string out = folder.file("out.xlsx");
    RunResult r = run((bin / "VIVIZOzovavari").string() + " -a VAD2Ivivi -i " + quote(pdf) +
                      " -o " + quote(out) + " -f xlsx 2>&1");
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.out.find("Successfully converted!"), std::string::npos) << r.out;
    // The failed run must leave neither an output file nor, as the loop below checks, an entry
    // whose name starts with a dot.
    EXPECT_FALSE(std::filesystem::exists(out));
    for (auto& e : std::filesystem::directory_iterator(folder.path))
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

// The document's own title reaches docProps/core.xml, escaped; without one the part keeps its
// stand-in text.
TEST(ExcelConversion, CorePropertiesCarryTheDocumentTitle) {
    ExcelFolder folder;
    struct Case {
        const char* name;
        // The trailer is the only difference between the two PDFs. The title object is written in
        // both, but only the first trailer refers to it.
        std::string trailer;
        const char* expected;
    } cases[] = {
        {"titled", "/Root 1 0 R /Info 5 0 R", "<dc:title>Q&amp;A &lt;sheet&gt;</dc:title>"},
        {"untitled", "/Root 1 0 R", "<dc:title>core.xml</dc:title>"},
    };
    for (const auto& c : cases) {
        // The references count on the order of these calls: catalog 1, page tree 2, page 3,
        // content 4, title 5. An object added in between would shift the numbers and break the
        // links.
        PdfBuilder b;
        b.addObject("<< /Type /Catalog /Pages 2 0 R >>");
        b.addObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        b.addObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R "
                    "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont "
                    "/Helvetica >> >> >> >>");
        b.addStream("", "BT /F1 12 Tf 10 50 Td (cell) Tj ET");
        // The title holds an ampersand and angle brackets, which would break the XML of the core
        // part if they were copied unescaped.
        b.addObject("<< /Title (Q&A <sheet>) >>");
        std::string pdf = folder.file(std::string(c.name) + ".pdf");
        std::ofstream(pdf, std::ios::binary) << b.finish(c.trailer);
        std::string xlsx = folder.file(std::string(c.name) + ".xlsx");
        RunResult r = Convert(pdf, xlsx, "xlsx");
        ASSERT_EQ(r.status, 0) << c.name << r.out;
        std::string core = ZipPart(xlsx, "docProps/core.xml");
        EXPECT_NE(core.find(c.expected), std::string::npos) << c.name << core;
    }
}
