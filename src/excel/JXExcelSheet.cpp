/*
 * Turns runs placed in a grid into the cells, rows, columns, merged ranges and shared strings of a
 * worksheet. A cell's address lives in its string item: rows set the row number, columns set the
 * column number, and the cell reads both when it is written. Texts go separately into the shared
 * strings, where an item's position is the index that refers to it. There, items may be collected
 * at any time, but they reach the file only between writeStringItemsBegin and writeStringItemsEnd,
 * and a mutex guards the list, the count and the writer.
 */
#include "excel/JXExcelSheet.h"

#include "excel/JXExcelManager.h"
#include "excel/JXExcelRunText.h"
#include "foundation/JXCharacterSet.h"
#include "foundation/JXColor.h"
#include "foundation/JXFileManager.h"
#include "foundation/JXString.h"
#include "foundation/JXTextDirection.h"
#include "foundation/JXXMLFileWriter.h"
#include "ooxml/JXPDFOpenXMLNameSpace.h"

#include <cmath>

// The XML writer takes non-const char pointers, so literals and UTF8String results are cast.
#define S(x) (char*)(x)

namespace {
// Box edges are moved inward by this much on each side.
constexpr float kBoxInset = 0.2f;
// Start value for the minimum searches, meant to lie beyond any coordinate so that the first run
// replaces it.
constexpr float kBoxStart = 99000.0f;
constexpr float kRunGapForSpace = 1.0f;
constexpr float kRowHeightScale = 1.2f;
constexpr float kPointsPerWidthUnit = 5.5f;
// The largest row height and column width a spreadsheet accepts.
constexpr float kMaxRowHeight = 409.0f;
constexpr float kMaxColumnWidth = 255.0f;

JXExcelRunText* runAt(JXArray& a, int i) {
    return static_cast<JXExcelRunText*>(a.objectAtIndex(i));
}
JXExcelCell* cellAt(JXArray& a, int i) {
    return static_cast<JXExcelCell*>(a.objectAtIndex(i));
}

// Whether the page leaves a word gap between two runs of a cell, drawn left to right: a gap
// of a point, unless it is the kerning gap inside an Arabic word (asked both ways, as
// right-to-left text comes in drawn order).
bool gapPartsWords(JXExcelRunText* left, JXExcelRunText* right) {
    // The distance is taken without its sign, so runs that overlap by a point or more pass this
    // first test too.
    float gap = std::fabs(right->ctmInfo.xLeft - left->ctmInfo.xRight);
    if (gap < kRunGapForSpace)
        return false;
    // Only the two characters at the seam matter: the last of the left run and the first of the
    // right.
    uint32_t a = JXLastCodePoint(left->text ? left->text->UTF8String() : nullptr);
    uint32_t b = JXFirstCodePoint(right->text ? right->text->UTF8String() : nullptr);
    float em = right->ctmInfo.fontSize.width;
    return JXGapBetweenLetters(a, b, gap, em) >= 0 && JXGapBetweenLetters(b, a, gap, em) >= 0;
}
} // namespace

// The point is autoreleased, so a caller that keeps it must retain it, as JXExcelMergedCell does.
JXExcelPoint* JXExcelPointMake(uint32_t row, uint32_t column) {
    auto* p = new JXExcelPoint(row, column);
    p->autorelease();
    return p;
}

// Both points must be present, as they are retained unchecked. The start is the top left corner
// and the end the bottom right; isCross relies on that order.
JXExcelMergedCell::JXExcelMergedCell(JXExcelPoint* start, JXExcelPoint* end)
    : startPoint(start), endPoint(end) {
    startPoint->retain();
    endPoint->retain();
}
JXExcelMergedCell::~JXExcelMergedCell() {
    startPoint->release();
    endPoint->release();
}

// Gives the range as its two corner cells, such as A1:C2 for row 1, column 1 to row 2, column 3.
JXString* JXExcelMergedCell::mergerCellInfo() {
    return _JXString(
        "%s:%s",
        JXExcelUtilities::getColumnRowName((int)startPoint->row, (int)startPoint->column)
            ->UTF8String(),
        JXExcelUtilities::getColumnRowName((int)endPoint->row, (int)endPoint->column)
            ->UTF8String());
}

bool JXExcelMergedCell::isEqual(JXExcelMergedCell* other) {
    return other && startPoint->isEqual(other->startPoint) && endPoint->isEqual(other->endPoint);
}

// With a row in common, columns 1 to 3 and 3 to 5 cross because both hold column 3, while 1 to 2
// and 3 to 5 only touch and do not.
bool JXExcelMergedCell::isCross(JXExcelMergedCell* other) {
    if (!other)
        return false;
    // In cell units the ranges are closed integer intervals: they share a cell exactly when
    // both intervals overlap.
    return startPoint->column <= other->endPoint->column &&
           other->startPoint->column <= endPoint->column &&
           startPoint->row <= other->endPoint->row && other->startPoint->row <= endPoint->row;
}

// The range itself is skipped by pointer, so the list may contain it; another object with the same
// corners still counts as crossing. A null list gives 0.
int JXExcelMergedCell::numbOfCrossCells(JXArray* list) {
    int n = 0;
    for (int i = 0; list && i < (int)list->count; ++i) {
        auto* other = static_cast<JXExcelMergedCell*>(list->objectAtIndex(i));
        if (other != this && isCross(other))
            ++n;
    }
    return n;
}

bool JXExcelMergedCell::isCrossCells(JXArray* list) {
    return numbOfCrossCells(list) > 0;
}

JXExcelStringItemInfo::JXExcelStringItemInfo()
    : fillColor(new JXColor(255, 255, 255, 255)), strokeColor(new JXColor(255, 255, 255, 255)) {}
JXExcelStringItemInfo::~JXExcelStringItemInfo() {
    fillColor->release();
    strokeColor->release();
}
// Only the position is rounded: x 10.6 becomes 11, but a width of 20.4 stays 20.4.
JXRect JXExcelStringItemInfo::textBoxRect() {
    return JXRect{{std::round(textBoxX), std::round(textBoxY)}, {textBoxWidth, textBoxHeight}};
}

JXExcelStringItem::JXExcelStringItem()
    : phoneticProperty(JXExcelUtilities::defaultPhoneticProperty()),
      itemInfo(new JXExcelStringItemInfo()) {}
JXExcelStringItem::~JXExcelStringItem() {
    itemInfo->release();
}

// Compares grid positions and does not search the runs array, so it can be asked before the run is
// added.
bool JXExcelStringItem::containRunText(JXExcelRunText* run) {
    return run && run->columnIndex == column && run->rowIndex == row;
}

// Takes the union of the runs' boxes, less the inset. Runs from x 10 to 30 and from 32 to 50 give
// left 10.2, right 49.8 and width 39.6. The spans become the largest merge lengths found and never
// shrink when this is called again. With no runs, the width and height come out negative.
void JXExcelStringItem::calculatStringItemInfo() {
    float top = kBoxStart, left = kBoxStart, right = 0, bottom = 0, height = -kBoxStart;
    for (int i = 0; i < (int)runs.count; ++i) {
        JXExcelRunText* r = runAt(runs, i);
        rowSpan = std::max(rowSpan, r->rowMergeLength);
        columnSpan = std::max(columnSpan, r->columnMergeLength);
        top = std::fmin(top, r->ctmInfo.yTop + kBoxInset);
        left = std::fmin(left, r->ctmInfo.xLeft + kBoxInset);
        right = std::fmax(right, r->ctmInfo.xRight - kBoxInset);
        bottom = std::fmax(bottom, r->ctmInfo.yBottom - kBoxInset);
        height = bottom - top;
    }
    itemInfo->textBoxX = left;
    itemInfo->textBoxY = top;
    itemInfo->textBoxWidth = right - left;
    itemInfo->textBoxHeight = height;
}

// Plain concatenation: no blanks are added and none trimmed, unlike displayText.
JXString* JXExcelStringItem::content() {
    JXString* s = _JXString(0L, "");
    for (int i = 0; i < (int)runs.count; ++i)
        if (runAt(runs, i)->text)
            s->appendString(runAt(runs, i)->text);
    return s;
}

// Blanks for word gaps go only into the returned string; the runs keep their texts.
JXString* JXExcelStringItem::displayText() {
    JXString* s = _JXString(0L, "");
    JXExcelRunText* previous = nullptr;
    for (int i = 0; i < (int)runs.count; ++i) {
        JXExcelRunText* r = runAt(runs, i);
        // A run without text does not become previous, so the next gap is measured from the last
        // run that gave text. The same object twice in a row is taken once.
        if (r == previous || !r->text)
            continue;
        if (previous && s->byteLength > 0 && !s->isEndsWithWhitespace() &&
            !r->text->isStartsWithWhitespace() && gapPartsWords(previous, r))
            s->appendChars(" ");
        s->appendString(r->text);
        previous = r;
    }
    return s->stringByTrimmingCharactersInSet(
        JXCharacterSet::whitespaceAndNewlineCharacterSet(true), true, true);
}

// Tells whether the runs differ in style. Each is compared with the first, not with its neighbour,
// so sizes 10, 11 and 12 count as mixed although each step is within tolerance.
bool JXExcelStringItem::isAttributeRunText() {
    if (runs.count < 2)
        return false;
    JXExcelRunTextProperty* first = runAt(runs, 0)->rProperty;
    for (int i = 1; i < (int)runs.count; ++i)
        if (!first || !first->isEqualToRPr(runAt(runs, i)->rProperty))
            return true;
    return false;
}

// The first run's style stands for the whole cell; null without runs. The item does not hand over
// a reference.
JXExcelRunTextProperty* JXExcelStringItem::runProperty() {
    return runs.count ? runAt(runs, 0)->rProperty : nullptr;
}

// One si element is written even when there are no runs, because cells refer to items by position
// and a skipped one would shift all later indexes. Outer blanks are trimmed at the first and last
// run only. The blank for a word gap is inserted into the run's own text, so a second write finds
// it there and adds no other.
void JXExcelStringItem::writeWithXMLWriter(JXXMLFileWriter* w) {
    w->writeStartElement(S("si"));
    int n = (int)runs.count;
    if (n == 1) {
        runAt(runs, 0)->writeWithXMLWriter(w, true, true);
    } else {
        JXExcelRunText* previous = nullptr;
        for (int i = 0; i < n; ++i) {
            JXExcelRunText* r = runAt(runs, i);
            if (r == previous)
                continue;
            if (!previous) {
                r->writeWithXMLWriter(w, true, i == n - 1);
            } else {
                // One blank between runs apart on the page, never two.
                if (gapPartsWords(previous, r) && r->text && !r->text->isStartsWithWhitespace() &&
                    previous->text && !previous->text->isEndsWithWhitespace())
                    r->text->insertCharAtIndex(' ', 0);
                r->writeWithXMLWriter(w, false, i == n - 1);
            }
            previous = r;
        }
    }
    w->writeEndElement();
}

// Type s marks the value as an index into the shared strings. The value -1 means that no index has
// been given yet.
JXExcelCell::JXExcelCell(JXExcelStringItem* item)
    : stringItem(item), dataType(new JXString(-1L, "s")), cellValue(new JXString(-1L, "-1")) {
    if (stringItem)
        stringItem->retain();
}
JXExcelCell::~JXExcelCell() {
    if (stringItem)
        stringItem->release();
    dataType->release();
    cellValue->release();
}
// Null is ignored, so a cell always has a value string to write and release. Retaining first
// allows the string already held to be passed again.
void JXExcelCell::setCellValue(JXString* value) {
    if (!value)
        return;
    value->retain();
    cellValue->release();
    cellValue = value;
}
void JXExcelCell::setDataType(JXString* type) {
    if (!type)
        return;
    type->retain();
    dataType->release();
    dataType = type;
}

// A cell without a string item is addressed as row 1, column 1.
void JXExcelCell::writeWithXMLWriter(JXXMLFileWriter* w) {
    int row = stringItem ? stringItem->row : 1, column = stringItem ? stringItem->column : 1;
    w->writeStartElement(S("c"));
    w->writeAttribute(S("r"), S(JXExcelUtilities::getColumnRowName(row, column)->UTF8String()));
    // Style index -1 stands for no style of its own, and the attribute is left out.
    if (styleIndex != -1)
        w->writeAttribute(S("s"), "%d", styleIndex);
    w->writeAttribute(S("t"), S(dataType->UTF8String()));
    // While the value is still the placeholder, no v element is written and the cell shows up
    // empty.
    if (!cellValue->isEqualToChars("-1")) {
        w->writeStartElement(S("v"));
        w->writeCharacters(S(cellValue->UTF8String()));
        w->writeEndElement(S("v"));
    }
    w->writeEndElement();
}

JXExcelRow::JXExcelRow() : spans(new JXString(-1L, "1:1")) {}
JXExcelRow::~JXExcelRow() {
    spans->release();
}

// Renumbering has to reach the string items too, since cells take their written address from there
// and not from the row.
void JXExcelRow::setAllRowIndex(int index) {
    rowIndex = index;
    updateAllCellsIndex();
}
void JXExcelRow::updateAllCellsIndex() {
    for (int i = 0; i < (int)cells.count; ++i)
        if (cellAt(cells, i)->stringItem)
            cellAt(cells, i)->stringItem->row = rowIndex;
}

// The arguments point to array elements, which are themselves cell pointers. Cells without a
// string item count as column 0 and come first.
int comparator_sortCellsByColumnIndex(const void* a, const void* b) {
    auto* ca = *static_cast<JXExcelCell* const*>(a);
    auto* cb = *static_cast<JXExcelCell* const*>(b);
    int x = ca && ca->stringItem ? ca->stringItem->column : 0;
    int y = cb && cb->stringItem ? cb->stringItem->column : 0;
    return x > y ? 1 : (x < y ? -1 : 0);
}

// Spreadsheets expect a row's cells in ascending column order, and writeWithXMLWriter writes them
// in array order, so sort before writing.
void JXExcelRow::sortCellsByColumnIndex() {
    cells.sortUsingComparator(comparator_sortCellsByColumnIndex);
}

void JXExcelRow::writeWithXMLWriter(JXXMLFileWriter* w) {
    w->writeStartElement(S("row"));
    w->writeAttribute(S("r"), "%d", rowIndex);
    w->writeAttribute(S("spans"), S(spans->UTF8String()));
    // Otherwise the height is the row's frame scaled by 1.2 and capped: 20 points give 24.00,
    // while 400 would give 480 and is written as 409.00.
    if (JXExcelManager::SharedInstance()->isNeedDefaultRowHeight())
        w->writeAttribute(S("ht"), S("13.5"));
    else
        w->writeAttribute(S("ht"), "%0.2f",
                          std::fmin(kMaxRowHeight, frame.size.height * kRowHeightScale));
    w->writeAttribute(S("customHeight"), "%d", customHeight ? 1 : 0);
    for (int i = 0; i < (int)cells.count; ++i)
        cellAt(cells, i)->writeWithXMLWriter(w);
    w->writeEndElement();
}

// The counterpart of setAllRowIndex: it sets the column half of each cell's address.
void JXExcelColumn::setAllColumnIndex(int index) {
    columnIndex = index;
    updateAllCellsIndex();
}
void JXExcelColumn::updateAllCellsIndex() {
    for (int i = 0; i < (int)cells.count; ++i)
        if (cellAt(cells, i)->stringItem)
            cellAt(cells, i)->stringItem->column = columnIndex;
}
// Each column gets its own element, with min and max equal. A frame 110 points wide gives 110 /
// 5.5 + 1 = 21.00 width units, and the cap of 255 is reached at 1397 points.
void JXExcelColumn::writeWithXMLWriter(JXXMLFileWriter* w) {
    w->writeStartElement(S("col"));
    w->writeAttribute(S("min"), "%d", columnIndex);
    w->writeAttribute(S("max"), "%d", columnIndex);
    w->writeAttribute(S("bestFit"), S("1"));
    w->writeAttribute(S("customWidth"), "%d", customWidth ? 1 : 0);
    w->writeAttribute(S("width"), "%0.2f",
                      std::fmin(kMaxColumnWidth, frame.size.width / kPointsPerWidthUnit + 1));
    w->writeEndElement();
}

JXExcelSharedStrings::JXExcelSharedStrings(JXString* folder) : workFolder(folder) {
    if (workFolder)
        workFolder->retain();
}
JXExcelSharedStrings::~JXExcelSharedStrings() {
    if (writer)
        writer->release();
    if (workFolder)
        workFolder->release();
}

// Calling it again while the file is open changes nothing and returns true. It fails without a
// work folder or when the file cannot be opened; the writer is then null again, so a later call
// can retry.
bool JXExcelSharedStrings::writeStringItemsBegin() {
    std::lock_guard<std::mutex> guard(lock);
    if (writer)
        return true;
    if (!workFolder)
        return false;
    JXFileManagerCreateDirectoryIfNeedS(_JXString("%s/xl", workFolder->UTF8String()));
    writer =
        new JXXMLFileWriter(_JXString("%s/xl/sharedStrings.xml", workFolder->UTF8String()), true);
    if (!writer->isOk()) {
        writer->release();
        writer = nullptr;
        return false;
    }
    writer->writeStartDocumentWithEncodingAndVersion(S("UTF-8"), S("1.0"), S("yes"));
    // This element stays open on purpose: the items are written inside it, and writeStringItemsEnd
    // finishes the document.
    writer->writeStartElement(S("sst"));
    writer->writeAttribute(S("xmlns"), S(JXPDFOpenXMLNameSpace::nameSpace_SpreadSheetml2006Main()));
    return true;
}

// Returns the index of the first item added. With 40 items so far, adding 3 returns 40, gives them
// indexes 40 to 42 and leaves the count at 43. Count and list change under one lock, so that
// concurrent callers get separate index ranges in the same order as the file. An empty or null
// array returns the current count.
int JXExcelSharedStrings::collectStringItemsFromArray(JXArray* items) {
    std::lock_guard<std::mutex> guard(lock);
    int first = stringItemCount;
    if (items && items->count > 0) {
        pendingItems.addObjectsFromArray(items);
        stringItemCount += (int)items->count;
    }
    return first;
}

int JXExcelSharedStrings::getStringItemCount() {
    std::lock_guard<std::mutex> guard(lock);
    return stringItemCount;
}

// Writes the waiting items in the order they were collected, which keeps their indexes valid.
// Without an open writer they stay in the list for a later call.
bool JXExcelSharedStrings::writeInOrderIfReady() {
    std::lock_guard<std::mutex> guard(lock);
    if (!writer || pendingItems.count == 0)
        return false;
    for (int i = 0; i < (int)pendingItems.count; ++i)
        static_cast<JXExcelStringItem*>(pendingItems.objectAtIndex(i))->writeWithXMLWriter(writer);
    // The list is emptied so that no item is written twice, but stringItemCount stays, as later
    // items continue the numbering.
    pendingItems.removeAllObjects();
    return true;
}

bool JXExcelSharedStrings::writeStringItemsEnd() {
    // This has to run before the lock below is taken: it locks the same mutex, which is not
    // recursive, and would otherwise block forever.
    writeInOrderIfReady();
    std::lock_guard<std::mutex> guard(lock);
    if (!writer)
        return false;
    writer->writeEndDocument();
    // The error state is read after the document is ended, so a failure while finishing counts
    // too, and before the writer is released.
    bool ok = !writer->hasError();
    writer->release();
    writer = nullptr;
    return ok;
}
