// The grid rebuilt from runs placed by hand, and the sheets and packages made of such pages.
#include "excel/JXExcelDocument.h"
#include "excel/JXExcelPDFExporter.h"
#include "excel/JXExcelPage.h"
#include "excel/JXExcelRunText.h"
#include "excel/JXExcelSheet.h"
#include "foundation/JXColor.h"
#include "foundation/JXString.h"
#include "support/ExcelTestSupport.h"

#include <chrono>
#include <fstream>

using jx_test::ExcelTest;

namespace {
// Places text runs at chosen coordinates, without a PDF, and checks the rows, columns, merged
// ranges and packages made from them. Runs are added to a page, createPageSheet turns them into
// the sheet's rows, columns and merges, and a one-sheet writer or a document then takes the page.
// The package tests set the page's document before createPageSheet, then write and merge the page,
// and zip the package once the pages are in. Options are set before the objects that depend on
// them are made.
constexpr float kSize = 10;

// A run of 10-point text: its box reaches 7.5 above and 2.5 below the baseline.
void addRun(JXExcelPage* page, const char* text, float x, float base, float width) {
    auto* r = new JXExcelRunText();
    r->setText(_JXString("%s", text));
    r->rProperty->fontSize = kSize;
    r->rProperty->setFamilyName(_JXString("%s", "Arial"));
    r->rProperty->setFontName(_JXString("%s", "Arial"));
    auto* black = new JXColor(0, 0, 0, 255);
    r->rProperty->setColor(black);
    // This gives up the reference that came from new; the run's property has to hold its own. The
    // run is released in the same way once the page's array has it.
    black->release();
    r->ctmInfo.xLeft = x;
    r->ctmInfo.xRight = x + width;
    r->ctmInfo.yBase = base;
    // Coordinates grow downwards, so the top is the smaller value: a baseline of 100 gives a box
    // from 92.5 to 102.5.
    r->ctmInfo.yTop = base - 0.75f * kSize;
    r->ctmInfo.yBottom = base + 0.25f * kSize;
    r->width = width;
    page->allRunTextArray.addObject(r);
    r->release();
}

JXExcelPage* newPage(int index, const char* folder = "/nonexistent") {
    auto* page = new JXExcelPage(index, _JXString("%s", folder));
    // Callers get the page autoreleased and so do not release it themselves.
    page->autorelease();
    return page;
}

// Each page holds one word ("first" on page 1, "third" otherwise), written and merged in the
// order given.
void writePages(JXExcelDocument* document, std::initializer_list<int> indices) {
    for (int index : indices) {
        JXExcelPage* page = newPage(index, document->workFolder->UTF8String());
        page->document = document;
        addRun(page, index == 1 ? "first" : "third", 0, 100, 30);
        page->createPageSheet();
        document->writeDocumentPage(page);
        document->mergeDocumentPageTempFileInOrderIfReady();
    }
}

std::vector<int> rowNumbers(JXArray& rows) {
    std::vector<int> out;
    for (int i = 0; i < (int)rows.count; ++i)
        out.push_back(static_cast<JXExcelRow*>(rows.objectAtIndex(i))->rowIndex);
    return out;
}

std::vector<std::string> mergeRefs(JXArray& merges) {
    std::vector<std::string> out;
    for (int i = 0; i < (int)merges.count; ++i)
        out.push_back(static_cast<JXExcelMergedCell*>(merges.objectAtIndex(i))
                          ->mergerCellInfo()
                          ->UTF8String());
    return out;
}

// Two columns of cells around a line of blanks only and a title wide enough to reach into
// the second column.
JXExcelPage* pageWithBlankLine() {
    // The lines stand 15 apart, at 100, 115, 130 and 145. The title runs from 0 to 200 and so
    // passes 120, where the second column begins.
    JXExcelPage* page = newPage(1);
    addRun(page, "a", 0, 100, 10);
    addRun(page, "b", 120, 100, 10);
    addRun(page, " ", 0, 115, 3);
    addRun(page, "A title reaching right", 0, 130, 200);
    addRun(page, "c", 0, 145, 10);
    addRun(page, "d", 120, 145, 10);
    return page;
}

} // namespace

TEST_F(ExcelTest, GlyphJoiningFollowsTheMode) {
    // The glyphs 1, 2, blank, 3, 4 set close together on one line.
    auto texts = [&](int mode) {
        JXPDF2ExcelOptions o;
        o.versionMode = mode;
        useOptions(o);
        JXExcelPDFPageParser parser(nullptr, nullptr);
        parser.currentPage = new JXExcelPage(1, _JXString("%s", "/nonexistent"));
        // This page only serves to build the runs with addRun. They are then handed to the parser
        // one by one in reading order, as glyphs would come from a page.
        JXExcelPage scratch(1, nullptr);
        float x = 0;
        for (const char* glyph : {"1", "2", " ", "3", "4"}) {
            // Each glyph starts where the one before it ends, so there is no gap between boxes and
            // only the blank itself can cause a break.
            float w = glyph[0] == ' ' ? 2.78f : 5.56f;
            addRun(&scratch, glyph, x, 100, w);
            x += w;
        }
        for (int i = 0; i < (int)scratch.allRunTextArray.count; ++i)
            parser.addToAllRunTextArray(
                static_cast<JXExcelRunText*>(scratch.allRunTextArray.objectAtIndex(i)), 2.78f);
        std::vector<std::string> out;
        JXArray& runs = parser.currentPage->allRunTextArray;
        for (int i = 0; i < (int)runs.count; ++i)
            out.push_back(static_cast<JXExcelRunText*>(runs.objectAtIndex(i))->text->UTF8String());
        return out;
    };
    // Mode 0 ends the run after the blank, which stays with the first part; mode 1 goes on across
    // it.
    EXPECT_EQ(texts(0), (std::vector<std::string>{"12 ", "34"}));
    EXPECT_EQ(texts(1), (std::vector<std::string>{"12 34"}));
}

TEST_F(ExcelTest, DuplicatesLeaveOneRun) {
    JXExcelPage* page = newPage(1);
    addRun(page, "same", 50, 100, 20);
    // The copy is shifted by 1 across and 0.5 down, so the match must allow a small distance and
    // not ask for equal positions.
    addRun(page, "same", 51, 100.5f, 20);
    addRun(page, "other", 50, 130, 20);
    page->layoutAllRunTexts();
    EXPECT_EQ(page->allRunTextArray.count, 2);
}

TEST_F(ExcelTest, TextFarOffThePageIsPlacedQuickly) {
    JXExcelPage* page = newPage(1);
    addRun(page, "near", 10, 100, 20);
    addRun(page, "far", 4.0e8f, 100, 20);
    // The sum 3.0e38 + 3.0e38 is beyond the largest float, about 3.4e38.
    addRun(page, "farther", 3.0e38f, 100, 3.0e38f); // its right edge is infinite
    addRun(page, "below", 10, 130, 20);
    auto start = std::chrono::steady_clock::now();
    page->createPageSheet();
    // The time limit catches a layout whose work grows with the distance between texts and not
    // with their number.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // "near" and "below" share the first column, and the two far texts get one each. The last
    // index is 3, so the empty space between them adds no column numbers.
    ASSERT_EQ(page->sheetColumns.count, 3);
    EXPECT_EQ(static_cast<JXExcelColumn*>(page->sheetColumns.objectAtIndex(2))->columnIndex, 3);
}

TEST_F(ExcelTest, MergedRangesFollowRenumberedRows) {
    JXExcelPage* page = pageWithBlankLine();
    page->createPageSheet();
    // The blank line uses up number 2 without leaving a row, so the title stands in row 3 and its
    // merged range must name that row.
    EXPECT_EQ(rowNumbers(page->sheetRows), (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(mergeRefs(page->sheetMergeCells), std::vector<std::string>{"A3:B3"});

    JXPDF2ExcelOptions o;
    o.versionMode = 1; // rows and columns without gaps
    useOptions(o);
    page = pageWithBlankLine();
    page->createPageSheet();
    // Without gaps the title moves up to row 2. A range computed before the renumbering would
    // still say row 3.
    EXPECT_EQ(rowNumbers(page->sheetRows), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(mergeRefs(page->sheetMergeCells), std::vector<std::string>{"A2:B2"});
}

TEST_F(ExcelTest, MergedRangeNeverHidesText) {
    // The title reaches into the second row and the second column, where "x" stands at B2.
    JXExcelPage* page = newPage(1);
    // The title's box spans 92.5 to 102.5 and that of "x" 100.5 to 110.5, so they overlap by 2 in
    // height.
    addRun(page, "A wide title", 0, 100, 200);
    addRun(page, "x", 120, 108, 10);
    addRun(page, "c", 0, 130, 10);
    addRun(page, "d", 120, 130, 10);
    page->createPageSheet();
    EXPECT_EQ(rowNumbers(page->sheetRows), (std::vector<int>{1, 2, 3}));
    // A merged range shows only its top left cell, so one reaching over B2 would hide the "x". No
    // merge at all is expected.
    EXPECT_EQ(mergeRefs(page->sheetMergeCells), std::vector<std::string>{});
}

TEST_F(ExcelTest, OneSheetOffsetsByTheLargestRowUsed) {
    JXExcelPage* first = pageWithBlankLine(); // rows 1, 3 and 4
    first->createPageSheet();
    JXExcelPage* second = newPage(2);
    addRun(second, "d", 0, 100, 10);
    addRun(second, "e", 0, 115, 10);
    second->createPageSheet();
    // The writer only collects rows in this test and is not asked to write, so the folder in its
    // path need not exist.
    auto* writer = new JXExcelAIOSWriter(_JXString("%s", "/nonexistent/sheet1.xml"));
    writer->collectPageXMLToRow(first);
    writer->collectPageXMLToRow(second);
    // The second page's rows 1 and 2 become 5 and 6, moved by the last row number, 4. Moving them
    // by the number of rows, 3, would use row 4 twice.
    EXPECT_EQ(rowNumbers(writer->sheetRows), (std::vector<int>{1, 3, 4, 5, 6}));
    writer->release();
}

TEST_F(ExcelTest, OneSheetSideBySide) {
    JXExcelPage* first = newPage(1);
    addRun(first, "a", 0, 100, 10);
    addRun(first, "b", 120, 100, 10);
    addRun(first, "c", 0, 115, 10);
    addRun(first, "e", 120, 115, 10);
    first->createPageSheet();
    JXExcelPage* second = newPage(2);
    // This page has one column, which should land in C beside the first page's two, and one row
    // more than the first page.
    addRun(second, "z", 0, 100, 10);
    addRun(second, "y", 0, 115, 10);
    addRun(second, "w", 0, 130, 10);
    second->createPageSheet();
    jx_test::ExcelFolder folder;
    std::string path = folder.file("sheet1.xml");
    auto* writer = new JXExcelAIOSWriter(_JXString("%s", path.c_str()));
    writer->collectPageXMLToColumn(first);
    writer->collectPageXMLToColumn(second);
    ASSERT_TRUE(writer->writePageSheet());
    writer->release();
    std::ifstream in(path);
    std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Rows in order, and in each row the first page's cells before the second page's.
    std::vector<std::string> refs;
    // The searched text is six characters long, so p + 6 is the start of the cell reference, which
    // runs to the next quote.
    for (size_t p = 0; (p = xml.find("<c r=\"", p)) != std::string::npos; p += 6)
        refs.push_back(xml.substr(p + 6, xml.find('"', p + 6) - p - 6));
    // Row 3 exists only on the second page, so it holds C3 alone.
    EXPECT_EQ(refs, (std::vector<std::string>{"A1", "B1", "C1", "A2", "B2", "C2", "C3"}));
    // The column definitions must move along with the cells: the second page's only column is now
    // number 3.
    EXPECT_NE(xml.find("<col min=\"3\" max=\"3\""), std::string::npos);
}

TEST_F(ExcelTest, PackageListsTheSheetsWritten) {
    jx_test::ExcelFolder folder;
    std::string out = folder.file("out.xlsx");
    // Three pages are announced, but only pages 3 and 1 are handed in.
    auto* document = new JXExcelDocument(_JXString("%s", "xlsx"), _JXString("%s", out.c_str()), 3);
    document->writeDocumentBegin();
    writePages(document, {3, 1}); // page 2 never arrives
    ASSERT_TRUE(document->packetZipFileIfNeed(nullptr));
    delete document;
    std::string workbook = jx_test::ZipPart(out, "xl/workbook.xml");
    // Sheet names count the sheets that exist, so page 3 becomes "Sheet 2", while its part keeps
    // the page number in sheet3.xml.
    EXPECT_NE(workbook.find("name=\"Sheet 2\""), std::string::npos);
    EXPECT_EQ(workbook.find("name=\"Sheet 3\""), std::string::npos);
    std::string rels = jx_test::ZipPart(out, "xl/_rels/workbook.xml.rels");
    EXPECT_NE(rels.find("Target=\"worksheets/sheet3.xml\""), std::string::npos);
    EXPECT_EQ(rels.find("worksheets/sheet2.xml"), std::string::npos);
    std::string types = jx_test::ZipPart(out, "[Content_Types].xml");
    EXPECT_EQ(types.find("/xl/worksheets/sheet2.xml"), std::string::npos);
    // The text of page 3 must be in the package although the page before it is missing.
    EXPECT_NE(jx_test::ZipPart(out, "xl/sharedStrings.xml").find(">third<"), std::string::npos);
}

TEST_F(ExcelTest, OneSheetKeepsPagesAfterOneThatNeverArrived) {
    JXPDF2ExcelOptions o;
    o.allInOneSheet = true;
    useOptions(o);
    jx_test::ExcelFolder folder;
    std::string out = folder.file("out.csv");
    auto* document = new JXExcelDocument(_JXString("%s", "csv"), _JXString("%s", out.c_str()), 3);
    document->writeDocumentBegin();
    writePages(document, {1, 3});
    ASSERT_TRUE(document->packetZipFileIfNeed(nullptr));
    delete document;
    auto rows = jx_test::ReadCSV(out + "/Sheet 1.csv");
    // The third page's row follows directly on the first page's; the missing page leaves no empty
    // row.
    EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"first"}, {"third"}}));
}

// The workbook's shared strings and styles are numbered in page order, whatever order the pages
// come in: the package is the same on any number of threads.
TEST_F(ExcelTest, PagesHandedInAnyOrderMakeTheSameWorkbook) {
    auto workbook = [](std::initializer_list<int> order) {
        jx_test::ExcelFolder folder;
        std::string out = folder.file("out.xlsx");
        auto* document =
            new JXExcelDocument(_JXString("%s", "xlsx"), _JXString("%s", out.c_str()), 3);
        document->writeDocumentBegin();
        for (int index : order) {
            JXExcelPage* page = newPage(index, document->workFolder->UTF8String());
            page->document = document;
            // A word of each page's own, in a size of its own, and a number on page 2.
            std::string word = "page" + std::to_string(index);
            addRun(page, word.c_str(), 0, 100, 30);
            // The size is changed on the run just added, giving 9, 10 and 11 for the three pages,
            // so each page brings a style of its own. This has to come before createPageSheet,
            // which reads the runs.
            static_cast<JXExcelRunText*>(page->allRunTextArray.lastObject())->rProperty->fontSize =
                8.0f + index;
            // The number gives page 2 a cell that is not plain text, so the order of its style is
            // compared as well.
            if (index == 2)
                addRun(page, "12.50", 60, 100, 20);
            page->createPageSheet();
            document->writeDocumentPage(page);
            document->mergeDocumentPageTempFileInOrderIfReady();
        }
        // ASSERT_TRUE would return without a value, which a lambda that returns a string does not
        // allow.
        EXPECT_TRUE(document->packetZipFileIfNeed(nullptr));
        delete document;
        std::string parts;
        // The shared strings come first in the joined text, so the search for page words below
        // meets their numbering order before any sheet.
        for (const char* part :
             {"xl/sharedStrings.xml", "xl/styles.xml", "xl/worksheets/sheet1.xml",
              "xl/worksheets/sheet2.xml", "xl/worksheets/sheet3.xml"})
            parts += jx_test::ZipPart(out, part) + "\n";
        return parts;
    };
    const std::string inOrder = workbook({1, 2, 3});
    EXPECT_NE(inOrder.find("page1"), std::string::npos) << inOrder;
    EXPECT_LT(inOrder.find("page1"), inOrder.find("page3"));
    // The parts are compared as whole texts, so a single string or style index that depended on
    // the order of arrival would show.
    EXPECT_EQ(workbook({3, 2, 1}), inOrder);
    EXPECT_EQ(workbook({2, 3, 1}), inOrder);
}
