/*
 * Collects converted pages and turns them into one xlsx package or CSV output. Pages may arrive in
 * any order; the merge takes them by ascending page number, assigns their cell values, and writes
 * a sheet per page or joins them into the one sheet of JXExcelAIOSWriter. packetZipFileIfNeed
 * comes last: it merges the pages still waiting, then writes the parts around the sheets, several
 * of which read the relationship list and so need it rebuilt first. mergeLock_ covers a whole
 * merge, while lock guards the waiting pages and counters for short moments; where both are held,
 * mergeLock_ is taken first.
 */
#include "excel/JXExcelDocument.h"

#include "excel/JXExcelManager.h"
#include "excel/JXExcelNumber.h"
#include "excel/JXExcelPage.h"
#include "excel/JXExcelRunText.h"
#include "excel/JXExcelSheet.h"
#include "excel/JXExcelStyle.h"
#include "foundation/JXColor.h"
#include "foundation/JXFileManager.h"
#include "foundation/JXOutputPath.h"
#include "foundation/JXString.h"
#include "foundation/JXSystem.h"
#include "foundation/JXWorkFiles.h"
#include "foundation/JXXMLFileWriter.h"
#include "ooxml/JXDocxPackage.h"
#include "ooxml/JXPDFOpenXMLNameSpace.h"
#include "ooxml/JXZipUtils.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#define S(x) (char*)(x)

namespace {
// Lower limit for font sizes taken from a page: a run of 4.5 is stored as 6. The default font size
// does not pass through it.
constexpr double kMinFontSize = 6.0;
constexpr float kDarkenFraction = 0.3f;
// Longest font name that fontFor copies, without the terminating zero, so the name buffer of
// JXExcel_Font must hold at least 256 bytes.
constexpr size_t kMaxFontNameBytes = 255;

// Guards the two names below, which all documents in the process share. Readers take a copy under
// the lock, so a setter on another thread cannot change a string while it is being written out.
std::mutex gNamesLock;
std::string gOwnerName;
std::string gLastModifierName;

std::string ownerName() {
    std::lock_guard<std::mutex> g(gNamesLock);
    return gOwnerName;
}
std::string lastModifierName() {
    std::lock_guard<std::mutex> g(gNamesLock);
    return gLastModifierName;
}

void textElement(JXXMLFileWriter* w, const char* name, const char* text) {
    w->writeStartElement(S(name));
    w->writeCharacters(S(text));
    w->writeEndElement(S(name));
}

// Starts from the default Excel font, so a field not set here keeps its default. The caller passes
// the size because it has already applied the default size or the lower limit. The special version
// drops bold and italic whatever the run says.
JXExcel_Font fontFor(JXExcelRunTextProperty* p, double size) {
    JXExcelManager* m = JXExcelManager::SharedInstance();
    JXExcel_Font f = JXExcelUtilities::defaultExcelFont();
    const char* name = m->isNeedDefaultFontName()                     ? "Arial"
                       : (p->fontName && p->fontName->byteLength > 0) ? p->fontName->UTF8String()
                                                                      : "";
    // A run without a font name leaves the default font's name in place.
    if (name[0]) {
        size_t n = strnlen(name, kMaxFontNameBytes);
        memcpy(f.name, name, n);
        f.name[n] = 0;
    }
    f.size = size;
    f.bold = m->isSpecialVersion() ? false : p->bold;
    f.italic = m->isSpecialVersion() ? false : p->italic;
    return f;
}
} // namespace

// Null clears the name, just as an empty string does. The name applies to documents packed after
// the call, since it is read only while the property parts are written.
void JXExcelSetDocumentOwnerName(const char* name) {
    std::lock_guard<std::mutex> g(gNamesLock);
    gOwnerName = name ? name : "";
}
void JXExcelSetDocumentLastModifierName(const char* name) {
    std::lock_guard<std::mutex> g(gNamesLock);
    gLastModifierName = name ? name : "";
}

JXExcelRelationships::JXExcelRelationships(const char* t, JXString* tg)
    : type(new JXString(-1L, t)), target(tg->retain()) {}
JXExcelRelationships::~JXExcelRelationships() {
    type->release();
    target->release();
}

// ---------------------------------------------------------------------------------------------
// all-in-one sheet

JXExcelAIOSWriter::JXExcelAIOSWriter(JXString* path) : filePath(path->retain()) {}
JXExcelAIOSWriter::~JXExcelAIOSWriter() {
    filePath->release();
}

// The cast is unchecked: the array must hold only columns, and the caller keeps the index below
// its count. rowAt has the same rule for rows.
static JXExcelColumn* columnAt(JXArray& a, int i) {
    return static_cast<JXExcelColumn*>(a.objectAtIndex(i));
}
static JXExcelRow* rowAt(JXArray& a, int i) {
    return static_cast<JXExcelRow*>(a.objectAtIndex(i));
}

// Places the page below everything collected so far. Columns are shared between pages by index,
// while rows and merged cells move down. The page's own objects are changed in place and kept, so
// a page may be collected only once; a second time would shift it again.
void JXExcelAIOSWriter::collectPageXMLToRow(JXExcelPage* page) {
    if (!page)
        return;
    for (int i = 0; i < (int)page->sheetColumns.count; ++i) {
        JXExcelColumn* pc = columnAt(page->sheetColumns, i);
        JXExcelColumn* match = nullptr;
        for (int j = 0; j < (int)sheetColumns.count && !match; ++j)
            if (columnAt(sheetColumns, j)->columnIndex == pc->columnIndex)
                match = columnAt(sheetColumns, j);
        // A column already known takes the larger width, so 50 and 72 give 72; a new one is
        // adopted from the page as it is.
        if (match)
            match->setWidth(std::max(match->frame.size.width, pc->frame.size.width));
        else
            sheetColumns.addObject(pc);
        maxColumnIndex = std::max(maxColumnIndex, pc->columnIndex);
    }
    // Offsets by the largest row used so far, so pages never share a row.
    int n = maxRowIndex;
    for (int i = 0; i < (int)page->sheetRows.count; ++i) {
        JXExcelRow* row = rowAt(page->sheetRows, i);
        // n stays fixed while maxRowIndex grows. With 40 rows used, page rows 1 and 2 become 41
        // and 42; adding the live maximum would give 41 and 43.
        row->setAllRowIndex(n + row->rowIndex);
        sheetRows.addObject(row);
        maxRowIndex = std::max(maxRowIndex, row->rowIndex);
    }
    for (int i = 0; i < (int)page->sheetMergeCells.count; ++i) {
        auto* m = static_cast<JXExcelMergedCell*>(page->sheetMergeCells.objectAtIndex(i));
        m->startPoint->row += (uint32_t)n;
        m->endPoint->row += (uint32_t)n;
        // A merged cell can reach below the last row object, so its end counts too; otherwise the
        // next page would start inside it.
        maxRowIndex = std::max(maxRowIndex, (int32_t)m->endPoint->row);
        sheetMergeCells.addObject(m);
    }
}

// The counterpart of collectPageXMLToRow that places the page to the right. Rows are shared by
// index, while columns and merged cells move by the largest column used so far: with m = 5, page
// column 2 becomes 7. It also changes the page's objects in place, so the same limit of one call
// per page holds.
void JXExcelAIOSWriter::collectPageXMLToColumn(JXExcelPage* page) {
    if (!page)
        return;
    int m = maxColumnIndex;
    for (int i = 0; i < (int)page->sheetColumns.count; ++i) {
        JXExcelColumn* pc = columnAt(page->sheetColumns, i);
        pc->setAllColumnIndex(m + pc->columnIndex);
        sheetColumns.addObject(pc);
        maxColumnIndex = std::max(maxColumnIndex, pc->columnIndex);
    }
    for (int i = 0; i < (int)page->sheetRows.count; ++i) {
        JXExcelRow* pr = rowAt(page->sheetRows, i);
        JXExcelRow* match = nullptr;
        for (int j = 0; j < (int)sheetRows.count && !match; ++j)
            if (rowAt(sheetRows, j)->rowIndex == pr->rowIndex)
                match = rowAt(sheetRows, j);
        if (match) {
            // Pages side by side share this row, so it takes the larger height and the page's
            // cells are appended to it. The cells need not be in column order afterwards;
            // writePageSheet sorts them.
            match->setHeight(std::max(match->frame.size.height, pr->frame.size.height));
            match->cells.addObjectsFromArray(&pr->cells);
        } else {
            sheetRows.addObject(pr);
        }
        maxRowIndex = std::max(maxRowIndex, pr->rowIndex);
    }
    for (int i = 0; i < (int)page->sheetMergeCells.count; ++i) {
        auto* mc = static_cast<JXExcelMergedCell*>(page->sheetMergeCells.objectAtIndex(i));
        mc->startPoint->column += (uint32_t)m;
        mc->endPoint->column += (uint32_t)m;
        // As with rows, the end of a merged cell may lie beyond the last column object and must
        // push the next page further right.
        maxColumnIndex = std::max(maxColumnIndex, (int32_t)mc->endPoint->column);
        sheetMergeCells.addObject(mc);
    }
}

// The array stores pointers, so the sort passes pointers to pointers. Comparing instead of
// subtracting avoids integer overflow for indexes far apart.
static int compareRows(const void* a, const void* b) {
    int x = (*static_cast<JXExcelRow* const*>(a))->rowIndex;
    int y = (*static_cast<JXExcelRow* const*>(b))->rowIndex;
    return x > y ? 1 : (x < y ? -1 : 0);
}
static int compareColumns(const void* a, const void* b) {
    int x = (*static_cast<JXExcelColumn* const*>(a))->columnIndex;
    int y = (*static_cast<JXExcelColumn* const*>(b))->columnIndex;
    return x > y ? 1 : (x < y ? -1 : 0);
}

bool JXExcelAIOSWriter::writePageSheet() {
    // Joining pages appends rows, columns and cells in the order the pages came, but a worksheet
    // lists them by ascending index. All three levels are therefore sorted before anything is
    // written.
    sheetRows.sortUsingComparator(compareRows);
    sheetColumns.sortUsingComparator(compareColumns);
    for (int i = 0; i < (int)sheetRows.count; ++i)
        rowAt(sheetRows, i)->sortCellsByColumnIndex();
    return JXExcelWriteWorksheet(filePath, &sheetColumns, &sheetRows, &sheetMergeCells, true, true,
                                 true);
}

// Gathers the string items of all collected rows and leaves their layout to the CSV text builder.
// Cells without a string item are passed over, and nothing is sorted here.
bool JXExcelAIOSWriter::writePageCSV() {
    JXArray items;
    int maxRow = 0;
    for (int i = 0; i < (int)sheetRows.count; ++i) {
        JXExcelRow* row = rowAt(sheetRows, i);
        for (int k = 0; k < (int)row->cells.count; ++k) {
            auto* cell = static_cast<JXExcelCell*>(row->cells.objectAtIndex(k));
            if (cell->stringItem) {
                items.addObject(cell->stringItem);
                maxRow = std::max(maxRow, cell->stringItem->row);
            }
        }
    }
    // No text, or none beyond row 0, counts as success and writes no file.
    if (items.count == 0 || maxRow == 0)
        return true;
    return JXExcelWriteCSVFile(JXExcelCSVTextFromStringItems(&items), filePath);
}

// ---------------------------------------------------------------------------------------------
// document

JXExcelDocument::JXExcelDocument(JXString* format, JXString* path, int count) {
    // Checked before anything is retained or created, so this throw leaves nothing to undo.
    if (!path || path->byteLength == 0)
        throw std::runtime_error("no output path");
    outputPath = path->retain();
    // The requested format decides; the path's extension only when no known format is given.
    if (format && format->isEqualToChars("csv"))
        xlsx = false;
    else if (format && format->isEqualToChars("xlsx"))
        xlsx = true;
    else
        xlsx = path->hasSuffix("xlsx");
    // A private, uniquely named work folder beside the output: nothing there is replaced.
    std::string folder = JXWorkFolderForOutput(path->UTF8String());
    // The destructor does not run when a constructor throws, so the path retained above is
    // released by hand.
    if (folder.empty()) {
        outputPath->release();
        throw std::runtime_error("cannot create the work folder");
    }
    workFolder = new JXString(-1L, folder.c_str());
    // Both counts start equal, but the all-in-one mode below lowers only sheetCount to 1.
    // pageCount keeps the number of pages, since the merge still has to go through every one of
    // them.
    sheetCount = pageCount = count;
    sharedStrings = new JXExcelSharedStrings(workFolder);
    JXString* target;
    if (xlsx) {
        // The name has to match the target worksheets/sheet1.xml that setPresentationRelationships
        // lists for the all-in-one sheet. The path is used only by that writer; separate pages
        // write their own sheets.
        target = _JXString("%s/xl/worksheets/sheet1.xml", workFolder->UTF8String());
        // The shared strings are begun before the first page is merged. A failure here does not
        // stop construction; the result is kept and makes the packing fail.
        sharedStringsOpened = sharedStrings->writeStringItemsBegin();
    } else {
        target = _JXString("%s/Sheet 1.csv", workFolder->UTF8String());
    }
    if (JXExcelManager::SharedInstance()->isAllInOneSheetEnabled()) {
        sheetCount = 1;
        aiosWriter = new JXExcelAIOSWriter(target);
    }
    style = new JXExcelStyle();
}

JXExcelDocument::~JXExcelDocument() {
    if (aiosWriter)
        aiosWriter->release();
    if (style)
        style->release();
    if (sharedStrings)
        sharedStrings->release();
    // The folder goes with whatever is left in it, which also clears up after a failed or
    // abandoned conversion. putOutputInPlace sets workFolder to null, so a finished CSV output
    // does not pass through here.
    if (workFolder) {
        JXFileManagerDeleteItemS(workFolder);
        workFolder->release();
    }
    outputPath->release();
}

// Belongs before the first page. Resetting the counts later would make the merge wait for page 1
// again although it has already been taken out.
void JXExcelDocument::writeDocumentBegin() {
    std::lock_guard<std::mutex> g(lock);
    writtenPagesCount = mergedPagesCount = 0;
    setPresentationRelationships();
}

void JXExcelDocument::writeDocumentPage(JXExcelPage* page) {
    if (!page)
        return;
    // The page waits for its turn in the merge, which numbers its strings and styles.
    std::lock_guard<std::mutex> g(lock);
    // The key carries the page number, which lets takePage find a page by position whatever order
    // they come in. The number must lie between 1 and pageCount, or the merge never asks for it. A
    // null page is not counted and leaves a gap at its number.
    pages.setObjectForKey(page, _JXString("Page_%d", page->pageIndex));
    writtenPagesCount += 1;
}

// Under mergeLock_: the page's values, then its sheet written or joined to the one sheet.
void JXExcelDocument::mergePage(JXExcelPage* page) {
    // Values come before either way of output, because merging in page order is what makes the
    // numbering independent of arrival. In the all-in-one mode no sheet is written here; the
    // joined sheet follows at packing.
    page->assignCellValues();
    if (aiosWriter) {
        if (JXExcelManager::SharedInstance()->isAllInOneSheetAddToRow())
            aiosWriter->collectPageXMLToRow(page);
        else
            aiosWriter->collectPageXMLToColumn(page);
        return;
    }
    bool ok = xlsx ? page->writePageSheet() : page->writePageCSV();
    // Taken only after the sheet has been written, so threads delivering pages do not wait for
    // file output. A failed page is still listed below, but pageWriteFailed then stops the
    // packing.
    std::lock_guard<std::mutex> g(lock);
    if (!ok)
        pageWriteFailed = true;
    // The page number is stored, not the position in the list: with page 2 absent the list holds 1
    // and 3, and the relationships name sheet1.xml and sheet3.xml.
    writtenSheets.push_back(page->pageIndex);
}

// Takes the page at the position out of the waiting pages (one reference, for the caller), or
// null when it has not come.
JXExcelPage* JXExcelDocument::takePage(int position) {
    std::lock_guard<std::mutex> g(lock);
    JXString* key = _JXString("Page_%d", position);
    auto* page = static_cast<JXExcelPage*>(pages.objectForKey(key));
    if (!page)
        return nullptr;
    // Retained before the removal, because the table may hold the last reference and removing the
    // entry would then destroy the page.
    page->retain();
    pages.removeObjectForKey(key);
    return page;
}

// Merges for as long as the next page number is waiting and stops at the first gap: with pages 1,
// 2 and 4 delivered, 1 and 2 are merged and 4 waits for 3. Several threads may call it; mergeLock_
// lets one merge at a time, and the next caller carries on from the updated count.
bool JXExcelDocument::mergeDocumentPageTempFileInOrderIfReady() {
    {
        std::lock_guard<std::mutex> merging(mergeLock_);
        for (;;) {
            int next;
            {
                // This scope ends before takePage and mergePage, which take the same lock
                // themselves; a std::mutex must not be locked twice by one thread.
                std::lock_guard<std::mutex> g(lock);
                next = mergedPagesCount + 1;
                if (next > pageCount)
                    break;
            }
            JXExcelPage* page = takePage(next);
            if (!page)
                break;
            mergePage(page);
            page->release();
            std::lock_guard<std::mutex> g(lock);
            mergedPagesCount += 1;
        }
    }
    // Runs after mergeLock_ has been released. The result concerns the shared strings alone; a
    // sheet that could not be written shows only in pageWriteFailed.
    return sharedStrings->writeInOrderIfReady();
}

int JXExcelDocument::getWritePagesCount() {
    std::lock_guard<std::mutex> g(lock);
    return writtenPagesCount;
}
int JXExcelDocument::getMergePagesCount() {
    std::lock_guard<std::mutex> g(lock);
    return mergedPagesCount;
}

// Registers font and alignment for a text cell and returns the index of the resulting cell format.
// Without an item, or without the run property a plain item needs, the result is -1 and nothing is
// registered.
int JXExcelDocument::collectCellStyleIndexForNumberFormat_Text(
    JXExcelStringItem* item, JXExcel_Xf_Alignment_Horizontal alignment, bool rightToLeft) {
    if (!item)
        return -1;
    JXExcelManager* m = JXExcelManager::SharedInstance();
    int fontId = 0;
    // Only a plain item has its font collected here; an item with attributed run text keeps font
    // id 0 for the cell.
    if (!item->isAttributeRunText()) {
        JXExcelRunTextProperty* p = item->runProperty();
        if (!p)
            return -1;
        // Going through float first makes sizes that differ only beyond float precision equal, so
        // they do not ask for separate fonts.
        double size = m->isNeedDefaultFontSize()
                          ? JXExcelUtilities::defaultFontSize()
                          : std::max((double)(float)p->fontSize, kMinFontSize);
        // Without collected fills the cell loses the background its text was drawn on, so the text
        // colour goes through the darkening helper. This changes the run's own colour object.
        if (p->color && !m->isNeedCollectFills())
            JXDarkenColorByPercentageIfNeed(p->color, kDarkenFraction);
        auto* font = new JXExcelStyleFont(fontFor(p, size), p->color);
        fontId = style->collectStyleFonts(font);
        font->release();
    }
    return style->collectCellXfs(fontId, JXExcel_Xf_Alignment_HorizontalString(alignment), "center",
                                 rightToLeft ? 2 : 0);
}

// Does for a number what the function above does for text, adding a number format and a fill.
// Unlike that one, it writes the chosen name, size and colour back into the run property, so later
// users of the run see the adjusted values: a size of 4.5 reads as 6 afterwards.
int JXExcelDocument::collectCellStyleIndexForNumberFormat_Number(
    JXExcelRunText* run, JXExcelNumber* number, int fillId,
    JXExcel_Xf_Alignment_Horizontal alignment) {
    if (!run || !number || !run->rProperty)
        return -1;
    JXExcelManager* m = JXExcelManager::SharedInstance();
    // -1 marks a format not registered yet. The id is kept in the number, so a second call with
    // the same object skips the registration.
    if (number->numberFormatId == -1)
        number->numberFormatId = style->collectNumberFormat(number->formatCode);
    JXExcelRunTextProperty* p = run->rProperty;
    if (m->isNeedDefaultFontName())
        p->setFontName(_JXString("%s", "Arial"));
    p->fontSize = m->isNeedDefaultFontSize() ? JXExcelUtilities::defaultFontSize()
                                             : std::max(p->fontSize, kMinFontSize);
    // Works on a new colour object, so darkening does not touch one that other runs may hold. A
    // run without a colour gets opaque black.
    auto* color = p->color ? new JXColor(p->color) : new JXColor(0, 0, 0, 255);
    if (!m->isNeedCollectFills())
        JXDarkenColorByPercentageIfNeed(color, kDarkenFraction);
    p->setColor(color);
    color->release();
    auto* font = new JXExcelStyleFont(fontFor(p, p->fontSize), p->color);
    int fontId = style->collectStyleFonts(font);
    font->release();
    JXExcel_Xf_Alignment align = JXExcel_CreateExcelXFAlignment(
        JXExcel_Xf_Alignment_HorizontalString(alignment), "center", m->isNeedWrapText());
    return style->collectCellXfs(number->numberFormatId, fontId, fillId, align);
}

// Rebuilds the list from nothing, so it can run at the start and again at packing. Sheets come
// first and the three fixed parts last, and the position decides the id: for pages 1 and 3, rId1
// and rId2 are the sheets and rId3 to rId5 are theme, styles and shared strings.
void JXExcelDocument::setPresentationRelationships() {
    relationships.removeAllObjects();
    // The sheets actually written, in sheet order.
    std::vector<int> numbers;
    // The all-in-one mode lists its one sheet even when no page has been merged.
    if (aiosWriter)
        numbers.push_back(1);
    else
        numbers = writtenSheets;
    std::sort(numbers.begin(), numbers.end());
    for (int n : numbers) {
        auto* r = new JXExcelRelationships(JXPDFOpenXMLNameSpace::nameSpace_Rels_WorkSheet(),
                                           _JXString("worksheets/sheet%d.xml", n));
        relationships.addObject(r);
        r->release();
    }
    // The number of entries here is also the 3 in xlsxWrite_DocProps_app and packetZipFileIfNeed;
    // adding or removing a part means changing both.
    const std::pair<const char*, const char*> parts[] = {
        {"http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme",
         "theme/theme1.xml"},
        {"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles",
         "styles.xml"},
        {"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings",
         "sharedStrings.xml"}};
    for (const auto& p : parts) {
        auto* r = new JXExcelRelationships(p.first, _JXString("%s", p.second));
        relationships.addObject(r);
        r->release();
    }
}

// Writes the root relationships, through which a reader finds the workbook and the two property
// parts. The ids count only within this part and have nothing to do with the rId values of the
// workbook.
bool JXExcelDocument::xlsxWrite_Rels(HZIP zip) {
    return JXDocxZipPart(zip, "_rels/.rels", [&](JXXMLFileWriter* w) {
        w->writeStartElement(S("Relationships"));
        w->writeAttribute(S("xmlns"), S(JXPDFOpenXMLNameSpace::nameSpace_Rels()));
        const char* const rels[3][3] = {
            {"rId1",
             "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument",
             "xl/workbook.xml"},
            {"rId2",
             "http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
             "core-properties",
             "docProps/core.xml"},
            {"rId3",
             "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
             "extended-properties",
             "docProps/app.xml"}};
        for (const auto& r : rels) {
            w->writeStartElement(S("Relationship"));
            w->writeAttribute(S("Id"), S(r[0]));
            w->writeAttribute(S("Type"), S(r[1]));
            w->writeAttribute(S("Target"), S(r[2]));
            w->writeEndElement();
        }
    });
}

// Declares the type of every part. Defaults go by file extension, and an override for an exact
// part name takes precedence, which the XML parts need because the default for xml is generic. The
// relationship list must be complete, since each sheet gets its override from it.
bool JXExcelDocument::xlsxWrite_ContentTypes(HZIP zip) {
    return JXDocxZipPart(zip, "[Content_Types].xml", [&](JXXMLFileWriter* w) {
        w->writeStartElement(S("Types"));
        w->writeAttribute(S("xmlns"),
                          S("http://schemas.openxmlformats.org/package/2006/content-types"));
        const char* const defaults[4][2] = {
            {"xml", "application/xml"},
            {"jpeg", "image/jpeg"},
            {"png", "image/png"},
            {"rels", "application/vnd.openxmlformats-package.relationships+xml"}};
        for (const auto& d : defaults)
            JXDocxWriteTypeEntry(w, "Default", "Extension", d[0], d[1]);
        const char* const overrides[6][2] = {
            {"/xl/sharedStrings.xml",
             "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"},
            {"/xl/styles.xml",
             "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"},
            {"/xl/theme/theme1.xml", "application/vnd.openxmlformats-officedocument.theme+xml"},
            {"/xl/workbook.xml",
             "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"},
            {"/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml"},
            {"/docProps/app.xml",
             "application/vnd.openxmlformats-officedocument.extended-properties+xml"}};
        for (const auto& o : overrides)
            JXDocxWriteTypeEntry(w, "Override", "PartName", o[0], o[1]);
        for (int i = 0; i < (int)relationships.count; ++i) {
            auto* r = static_cast<JXExcelRelationships*>(relationships.objectAtIndex(i));
            if (!r->type->isEqualToChars(JXPDFOpenXMLNameSpace::nameSpace_Rels_WorkSheet()))
                continue;
            // Targets are relative to the xl folder, while part names here are absolute:
            // worksheets/sheet3.xml becomes /xl/worksheets/sheet3.xml.
            std::string part = std::string("/xl/") + r->target->UTF8String();
            JXDocxWriteTypeEntry(w, "Override", "PartName", part.c_str(),
                                 "application/vnd.openxmlformats-officedocument.spreadsheetml."
                                 "worksheet+xml");
        }
    });
}

bool JXExcelDocument::xlsxWrite_DocProps_app(HZIP zip) {
    return JXDocxZipPart(zip, "docProps/app.xml", [&](JXXMLFileWriter* w) {
        // Subtracts the theme, styles and shared strings entries: a list of five relationships
        // means two sheets.
        int sheets = (int)relationships.count - 3;
        w->setPrefix(S("vt"), S(JXPDFOpenXMLNameSpace::nameSpace_vt()));
        w->writeStartElement(S("Properties"));
        w->writeAttribute(
            S("xmlns"),
            S("http://schemas.openxmlformats.org/officeDocument/2006/extended-properties"));
        textElement(w, "Application", "VIVIZOzovavari");
        textElement(w, "DocSecurity", "0");
        textElement(w, "ScaleCrop", "false");
        w->writeStartElement(S("HeadingPairs"));
        w->writeStartElement(S("vt:vector"));
        // The vector holds a pair of variants, the heading text and the number of titles that
        // belong to it.
        w->writeAttribute(S("size"), S("2"));
        w->writeAttribute(S("baseType"), S("variant"));
        w->writeStartElement(S("vt:variant"));
        textElement(w, "vt:lpstr", "worksheet");
        w->writeEndElement(S("vt:variant"));
        w->writeStartElement(S("vt:variant"));
        w->writeStartElement(S("vt:i4"));
        w->writeCharactersFormat("%d", sheets);
        w->writeEndElement(S("vt:i4"));
        w->writeEndElement(S("vt:variant"));
        w->writeEndElement(S("vt:vector"));
        w->writeEndElement(S("HeadingPairs"));
        w->writeStartElement(S("TitlesOfParts"));
        w->writeStartElement(S("vt:vector"));
        // The declared size has to equal the number of entries, so it and the loop below use the
        // same count.
        w->writeAttribute(S("size"), "%d", sheets);
        w->writeAttribute(S("baseType"), S("lpstr"));
        for (int i = 1; i <= sheets; ++i) {
            w->writeStartElement(S("vt:lpstr"));
            w->writeCharactersFormat("Sheet%d", i);
            w->writeEndElement(S("vt:lpstr"));
        }
        w->writeEndElement(S("vt:vector"));
        w->writeEndElement(S("TitlesOfParts"));
        std::string company = ownerName() + ", Powered by Tarnwick PDF SDK";
        textElement(w, "Company", company.c_str());
        textElement(w, "LinksUpToDate", "false");
        textElement(w, "SharedDoc", "false");
        textElement(w, "HyperlinksChanged", "false");
        textElement(w, "AppVersion", "02.0020");
        w->writeEndElement(S("Properties"));
    });
}

bool JXExcelDocument::xlsxWrite_DocProps_core(HZIP zip) {
    return JXDocxZipPart(zip, "docProps/core.xml", [&](JXXMLFileWriter* w) {
        // Local copies keep the character pointers valid for the whole call, even if a setter runs
        // meanwhile. An empty name is passed on as null.
        std::string owner = ownerName(), modifier = lastModifierName();
        JXDocxWriteCoreProperties(w, owner.empty() ? nullptr : owner.c_str(),
                                  modifier.empty() ? nullptr : modifier.c_str(), title.c_str());
    });
}

// Besides writing the part, this fills sheetRelationshipIds, which xlsxWrite_XL_WorkBook reads, so
// it has to run first. Clearing the list beforehand keeps ids of an earlier run out of the
// workbook.
bool JXExcelDocument::xlsxWrite_XL_Rels(HZIP zip) {
    sheetRelationshipIds.removeAllObjects();
    return JXDocxZipPart(zip, "xl/_rels/workbook.xml.rels", [&](JXXMLFileWriter* w) {
        w->writeStartElement(S("Relationships"));
        w->writeAttribute(S("xmlns"), S(JXPDFOpenXMLNameSpace::nameSpace_Rels()));
        for (int i = 0; i < (int)relationships.count; ++i) {
            auto* r = static_cast<JXExcelRelationships*>(relationships.objectAtIndex(i));
            JXString* id = _JXString("rId%d", i + 1);
            w->writeStartElement(S("Relationship"));
            w->writeAttribute(S("Id"), S(id->UTF8String()));
            w->writeAttribute(S("Type"), S(r->type->UTF8String()));
            w->writeAttribute(S("Target"), S(r->target->UTF8String()));
            w->writeEndElement();
            if (r->type->isEqualToChars(JXPDFOpenXMLNameSpace::nameSpace_Rels_WorkSheet()))
                sheetRelationshipIds.addObject(id);
        }
    });
}

// Lists the sheets from the ids gathered by xlsxWrite_XL_Rels; if that has not run, the workbook
// names no sheet.
bool JXExcelDocument::xlsxWrite_XL_WorkBook(HZIP zip) {
    return JXDocxZipPart(zip, "xl/workbook.xml", [&](JXXMLFileWriter* w) {
        w->setPrefix(S("r"), S(JXPDFOpenXMLNameSpace::nameSpace_r()));
        w->writeStartElement(S("workbook"));
        w->writeAttribute(S("xmlns"), S(JXPDFOpenXMLNameSpace::nameSpace_SpreadSheetml2006Main()));
        w->writeStartElement(S("fileVersion"));
        w->writeAttribute(S("appName"), S("xl"));
        w->writeAttribute(S("lastEdited"), S("4"));
        w->writeAttribute(S("lowestEdited"), S("4"));
        w->writeAttribute(S("rupBuild"), S("4506"));
        w->writeEndElement();
        w->writeStartElement(S("workbookPr"));
        w->writeAttribute(S("defaultThemeVersion"), S("124226"));
        w->writeEndElement();
        w->writeStartElement(S("bookViews"));
        w->writeStartElement(S("workbookView"));
        w->writeAttribute(S("xWindow"), S("240"));
        w->writeAttribute(S("yWindow"), S("15"));
        w->writeAttribute(S("windowWidth"), S("11670"));
        w->writeAttribute(S("windowHeight"), S("9480"));
        w->writeAttribute(S("activeTab"), S("0"));
        w->writeEndElement();
        w->writeEndElement();
        w->writeStartElement(S("sheets"));
        // Names and sheet ids follow the position, not the page number: if only pages 1 and 3
        // exist, they appear as Sheet 1 and Sheet 2. The relationship id is what leads the second
        // entry to sheet3.xml.
        for (int i = 0; i < (int)sheetRelationshipIds.count; ++i) {
            auto* id = static_cast<JXString*>(sheetRelationshipIds.objectAtIndex(i));
            w->writeStartElement(S("sheet"));
            w->writeAttribute(S("name"), "Sheet %d", i + 1);
            w->writeAttribute(S("sheetId"), "%d", i + 1);
            w->writeAttributeWithNamespace(S(JXPDFOpenXMLNameSpace::nameSpace_r()), S("id"),
                                           S(id->UTF8String()));
            w->writeEndElement();
        }
        w->writeEndElement();
        w->writeStartElement(S("calcPr"));
        w->writeAttribute(S("calcId"), S("125725"));
        w->writeEndElement();
        w->writeEndElement(S("workbook"));
    });
}

// The theme does not depend on the document, so it is copied from the resource bundle instead of
// being generated.
bool JXExcelDocument::xlsxWrite_XL_Theme(HZIP zip) {
    return JXZipAddResource(zip, "/Resources.bundle/JXPDF2Excel.bundle/theme1.xml",
                            "xl/theme/theme1.xml");
}

// Used for CSV output only, where the work folder itself becomes the result. On failure the reason
// is noted and workFolder stays set, so the destructor still removes it.
bool JXExcelDocument::putOutputInPlace() {
    // A folder of sheets replaces only an output this program wrote, once it is complete.
    std::string reason;
    if (!JXOutputFolderPutInPlace(workFolder->UTF8String(), outputPath->UTF8String(), &reason)) {
        JXFileNoteFailure(reason);
        return false;
    }
    // The destructor deletes the folder workFolder names, so the reference is given up once the
    // output is in place. A further packing call then returns false at its first check.
    workFolder->release();
    workFolder = nullptr;
    return true;
}

// The last step, called when no more pages will come; true means the output is complete. It gives
// up at once if the work folder has already been handed over or a sheet could not be written.
bool JXExcelDocument::packetZipFileIfNeed(JXPDFInfo*) {
    if (!workFolder || pageWriteFailed)
        return false;
    JXString* W = workFolder;
    {
        // Pages still waiting (one before them never arrived) join in page order.
        std::lock_guard<std::mutex> merging(mergeLock_);
        // Unlike the merge during conversion, this passes over gaps: with 1 and 2 merged and 4
        // waiting, 3 yields nothing and 4 is still merged. mergedPagesCount then ends at 3, the
        // number of pages merged and not the last page number.
        for (int n = mergedPagesCount + 1; n <= pageCount; ++n) {
            if (JXExcelPage* page = takePage(n)) {
                mergePage(page);
                page->release();
                std::lock_guard<std::mutex> g(lock);
                mergedPagesCount += 1;
            }
        }
    }
    // Asked again because the pages merged just above may have failed to write.
    if (pageWriteFailed)
        return false;
    if (!xlsx) {
        // Separate CSV sheets were written as their pages were merged, so only the joined sheet
        // remains to be written here.
        bool ok = !aiosWriter || aiosWriter->writePageCSV();
        // Has to go before the folder is put in place, or it would become part of the output.
        JXFileManagerDeleteItemS(_JXString("%s/tempMedia", W->UTF8String()));
        return ok && putOutputInPlace();
    }
    // The list made at the start knew no separate sheets; only now is writtenSheets final.
    setPresentationRelationships();
    // Just the three fixed parts means that no sheet was written, and a workbook needs at least
    // one.
    if (relationships.count <= 3)
        return false;
    // The archive is built beside the output and renamed over it only when complete. The parts
    // around the sheets go straight into it, from memory and the bundle: no file nor folder of
    // the work folder is made for them and removed again.
    HZIP zip = CreateZip(outputPath->UTF8String(), nullptr);
    JXZipAbortGuard unfinished(zip);
    // From here the first failure makes ok false and the remaining parts are skipped. The clean-up
    // and the completing call at the end still run and receive that result.
    bool ok = zip != nullptr;
    ok = ok && xlsxWrite_Rels(zip);
    ok = ok && xlsxWrite_ContentTypes(zip);
    ok = ok && xlsxWrite_DocProps_app(zip);
    ok = ok && xlsxWrite_DocProps_core(zip);
    ok = ok && xlsxWrite_XL_Rels(zip);
    // Ends what the constructor began, and fails if it could not be opened then. No page may be
    // merged after this point, as its strings would come too late.
    ok = ok && sharedStringsOpened && sharedStrings->writeStringItemsEnd();
    // The styles are written this late because merging pages adds fonts, number formats and cell
    // formats; by now the tables are final.
    ok = ok &&
         JXDocxZipPart(zip, "xl/styles.xml", [&](JXXMLFileWriter* w) { style->writeAllStyles(w); });
    ok = ok && xlsxWrite_XL_Theme(zip);
    ok = ok && xlsxWrite_XL_WorkBook(zip);
    // Separate sheets have been in the work folder since their merge; the joined one is written
    // there now, in time for the completing call to pick it up.
    ok = ok && (!aiosWriter || aiosWriter->writePageSheet());
    // Removed before the folder's contents are added to the archive, so that temporary media does
    // not end up in the package.
    JXFileManagerDeleteItemS(_JXString("%s/tempMedia", W->UTF8String()));
    // The sheets and shared strings the pages wrote complete the package.
    return jx_zip_complete_with_folder(unfinished.release(), W->UTF8String(), ok);
}
