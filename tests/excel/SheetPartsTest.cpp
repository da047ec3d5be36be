// The sheet objects and parts on their own: column letters, merged ranges, CSV text, the
// style table and the shared strings.
#include "excel/JXExcelPage.h"
#include "excel/JXExcelRunText.h"
#include "excel/JXExcelSheet.h"
#include "excel/JXExcelStyle.h"
#include "foundation/JXColor.h"
#include "foundation/JXString.h"
#include "support/ExcelTestSupport.h"

#include <fstream>
#include <set>
#include <thread>

using jx_test::ExcelTest;

namespace {
// Builds an item with a single run at the given cell. The item is autoreleased, so callers pass it
// straight on without releasing it, and the calling thread needs an open pool. Row and column are
// set on the run as well as on the item, so that both name the same cell.
JXExcelStringItem* item(int row, int column, const char* text) {
    auto* run = new JXExcelRunText();
    run->setText(_JXString("%s", text));
    run->rowIndex = row;
    run->columnIndex = column;
    auto* it = new JXExcelStringItem();
    it->row = row;
    it->column = column;
    it->runs.addObject(run);
    run->release();
    it->autorelease();
    return it;
}

// Takes row before column for both corners, counted from 1: range(3, 2, 4, 4) is B3:D4. The result
// is autoreleased like that of item.
JXExcelMergedCell* range(int r1, int c1, int r2, int c2) {
    auto* m = new JXExcelMergedCell(JXExcelPointMake(r1, c1), JXExcelPointMake(r2, c2));
    m->autorelease();
    return m;
}

// Reads in binary mode so that a byte-order mark and line ends arrive unchanged. A file that
// cannot be opened gives an empty string, so the caller's content checks fail instead.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
} // namespace

TEST_F(ExcelTest, ColumnLetters) {
    // Letters have no zero digit, so the cases sit on both sides of each carry: 26 is Z and 27 is
    // AA; 702 is 26 * 26 + 26, the last two-letter name, and 703 starts AAA. XFD is the last
    // column of an xlsx sheet.
    const std::pair<int, const char*> cases[] = {{1, "A"},     {26, "Z"},     {27, "AA"},
                                                 {52, "AZ"},   {53, "BA"},    {702, "ZZ"},
                                                 {703, "AAA"}, {16384, "XFD"}};
    for (auto& c : cases)
        EXPECT_STREQ(JXExcel_ConvertColmun2Letter(c.first)->UTF8String(), c.second) << c.first;
    EXPECT_STREQ(range(3, 2, 4, 4)->mergerCellInfo()->UTF8String(), "B3:D4");
}

// The middle range C3:D4 shares C3 with the first and D4 with the last, while those two do not
// touch. Dropping the middle one alone therefore settles both crossings and two ranges remain.
TEST_F(ExcelTest, CrossingRangesAreThinnedOut) {
    JXArray list;
    list.addObject(range(2, 2, 3, 3));
    list.addObject(range(3, 3, 4, 4));
    list.addObject(range(4, 4, 5, 5));
    JXArray* fixed = JXExcelPage::FixedCrossMergedCells(&list);
    ASSERT_EQ(fixed->count, 2);
    EXPECT_STREQ(
        static_cast<JXExcelMergedCell*>(fixed->objectAtIndex(0))->mergerCellInfo()->UTF8String(),
        "B2:C3");
    EXPECT_STREQ(
        static_cast<JXExcelMergedCell*>(fixed->objectAtIndex(1))->mergerCellInfo()->UTF8String(),
        "D4:E5");
    fixed->release();

    // One range entered twice does not cross itself; two equal ranges do cross.
    JXArray same;
    JXExcelMergedCell* once = range(2, 2, 3, 3);
    same.addObject(once);
    same.addObject(once);
    EXPECT_FALSE(once->isCrossCells(&same));
    same.addObject(range(2, 2, 3, 3));
    EXPECT_TRUE(once->isCrossCells(&same));
}

TEST_F(ExcelTest, CSVPlacesFieldsInColumnsAndQuotes) {
    JXArray items;
    // Out of column order on purpose: fields are placed by column, never glued together.
    items.addObject(item(1, 4, "c"));
    items.addObject(item(1, 1, "a"));
    items.addObject(item(1, 3, "b"));
    // Each text of row 3 holds a character that calls for quotes: a comma, a quote, a tab or a
    // line break. The comma counts too, although fields are parted by tabs, and the inner quote is
    // doubled.
    items.addObject(item(3, 1, "1,5"));
    items.addObject(item(3, 2, "5\" x"));
    items.addObject(item(3, 3, "tab\there"));
    items.addObject(item(3, 4, "two\nlines"));
    JXString* text = JXExcelCSVTextFromStringItems(&items);
    // Row 1 has nothing in column 2, which shows as two tabs between a and b. Row 2 has no items
    // and still yields an empty line, so that row 3 stays on the third row.
    EXPECT_STREQ(text->UTF8String(),
                 "a\t\tb\tc\n\n\"1,5\"\t\"5\"\" x\"\t\"tab\there\"\t\"two\nlines\"\n");
}

TEST_F(ExcelTest, StylesOfAnEmptyWorkbook) {
    jx_test::ExcelFolder folder;
    std::filesystem::create_directories(folder.path / "xl");
    auto* style = new JXExcelStyle();
    ASSERT_TRUE(style->writeAllStylesToFolder(_JXString("%s", folder.path.c_str())));
    std::string xml = readFile(folder.file("xl/styles.xml"));
    // Searching backwards from position 0 can match only at the very start, so the byte-order mark
    // and the declaration must open the file.
    EXPECT_EQ(
        xml.rfind("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"", 0),
        0u);
    // Nothing was collected, yet the tables must hold their default entries: one font, two fills,
    // one border and one cell format. Only dxfs is written with a count of 0.
    for (const char* part :
         {"<fonts count=\"1\">", "<fills count=\"2\">", "patternType=\"gray125\"",
          "<borders count=\"1\">", "<cellStyleXfs count=\"1\">", "<cellXfs count=\"1\">",
          "<dxfs count=\"0\">", "defaultTableStyle=\"TableStyleMedium9\""})
        EXPECT_NE(xml.find(part), std::string::npos) << part;
    // These two elements, unlike dxfs, must be left out altogether when there is nothing to list.
    EXPECT_EQ(xml.find("numFmts"), std::string::npos);
    EXPECT_EQ(xml.find("cellStyles"), std::string::npos);
    // The searches above would miss a broken nesting; xmllint returns 0 only if the part is
    // well-formed.
    EXPECT_EQ(
        jx_test::run("xmllint --noout " + jx_test::quote(folder.file("xl/styles.xml"))).status, 0);
    style->release();
}

TEST_F(ExcelTest, StyleTableKeepsOneEntryPerValue) {
    auto* style = new JXExcelStyle();
    // Ids for new codes count up from 176 in order of first use. The repeated code gets 176 again
    // instead of 178, and null gives -1.
    EXPECT_EQ(style->collectNumberFormat(_JXString("%s", "0.00_ ")), 176);
    EXPECT_EQ(style->collectNumberFormat(_JXString("%s", "0%")), 177);
    EXPECT_EQ(style->collectNumberFormat(_JXString("%s", "0.00_ ")), 176);
    EXPECT_EQ(style->collectNumberFormat(nullptr), -1);

    JXExcel_Font f = JXExcelUtilities::defaultExcelFont();
    // Changes only the size in the shared f, so the fonts compared below differ in nothing else.
    auto fontId = [&](double size) {
        f.size = size;
        auto* font = new JXExcelStyleFont(f, nullptr);
        int id = style->collectStyleFonts(font);
        font->release();
        return id;
    };
    int first = fontId(12);
    // Sizes are matched loosely: 12.05 shares the entry of 12, whereas 12.2 gets its own.
    EXPECT_EQ(fontId(12.05), first);
    EXPECT_NE(fontId(12.2), first);

    int a = style->collectCellXfs(1, "left", "center");
    EXPECT_EQ(style->collectCellXfs(1, "left", "center"), a);
    EXPECT_NE(style->collectCellXfs(1, "right", "center"), a);
    style->release();
}

// Two threads collect 200 strings each while the part is being written. How their calls interleave
// is left open, so the test checks only that each returned index leads to its own text.
TEST_F(ExcelTest, SharedStringIndexesHoldAcrossThreads) {
    jx_test::ExcelFolder folder;
    auto* strings = new JXExcelSharedStrings(_JXString("%s", folder.path.c_str()));
    ASSERT_TRUE(strings->writeStringItemsBegin());
    constexpr int kPerThread = 200;
    std::vector<int> indexA(kPerThread), indexB(kPerThread);
    auto worker = [&](const char* prefix, std::vector<int>* out) {
        // The items and strings made in the loop are autoreleased, so each thread opens a pool of
        // its own and closes it before it ends.
        JXAutoReleasePoolManager::SharedInstance()->beginPool();
        for (int i = 0; i < kPerThread; ++i) {
            JXArray one;
            one.addObject(item(1, 1, _JXString("%s%d", prefix, i)->UTF8String()));
            (*out)[(size_t)i] = strings->collectStringItemsFromArray(&one);
            // Writes at i = 0, 17, 34 and so on up to 187, so that writing can overlap with
            // collecting on the other thread.
            if (i % 17 == 0)
                strings->writeInOrderIfReady();
        }
        JXAutoReleasePoolManager::SharedInstance()->endPool();
    };
    // Each thread fills its own vector, and both are read only after the joins, so they need no
    // lock.
    std::thread t1(worker, "a", &indexA), t2(worker, "b", &indexB);
    t1.join();
    t2.join();
    ASSERT_TRUE(strings->writeStringItemsEnd());
    strings->release();

    // Entry n of the part is the text of the item that was given index n.
    std::string xml = readFile(folder.file("xl/sharedStrings.xml"));
    std::vector<std::string> entries;
    for (size_t p = 0; (p = xml.find("<t xml:space=\"preserve\">", p)) != std::string::npos;) {
        // The opening tag is 24 characters long, so p now stands on the text. The texts are plain
        // letters and digits, so the next "<" ends them and there are no entities to undo.
        p += 24;
        entries.push_back(xml.substr(p, xml.find('<', p) - p));
    }
    // Stops the test on a wrong count, because the lookups below index into entries directly.
    ASSERT_EQ(entries.size(), 2u * kPerThread);
    std::set<int> seen;
    for (int i = 0; i < kPerThread; ++i) {
        EXPECT_EQ(entries[(size_t)indexA[(size_t)i]], "a" + std::to_string(i));
        EXPECT_EQ(entries[(size_t)indexB[(size_t)i]], "b" + std::to_string(i));
        seen.insert(indexA[(size_t)i]);
        seen.insert(indexB[(size_t)i]);
    }
    // 400 different indexes mean that none was given out twice, within a thread or across both.
    EXPECT_EQ(seen.size(), 2u * kPerThread);
}
