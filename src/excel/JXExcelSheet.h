// The objects of one sheet: cell positions and merged ranges, string items (a cell's runs and
// text box), cells, rows and columns, and the workbook's shared-string table.
#pragma once

#include "excel/JXExcelStyle.h"
#include "excel/JXExcelUtilities.h"
#include "foundation/JXArray.h"
#include "foundation/JXGeometry.h"
#include "foundation/JXObject.h"

#include <cstdint>
#include <mutex>

class JXColor;
class JXString;
class JXXMLFileWriter;
class JXExcelRunText;

class JXExcelPoint : public JXObject {
public:
    JXExcelPoint(uint32_t r, uint32_t c) : row(r), column(c) {}
    const char* idClassName() override { return "JXExcelPoint"; }
    const char* className() override { return "JXExcelPoint"; }
    using JXObject::isEqual;
    bool isEqual(JXExcelPoint* other) {
        return other && row == other->row && column == other->column;
    }
    uint32_t row;
    uint32_t column;
};
JXExcelPoint* JXExcelPointMake(uint32_t row, uint32_t column); // autoreleased

class JXExcelMergedCell : public JXObject {
public:
    JXExcelMergedCell(JXExcelPoint* start, JXExcelPoint* end);
    ~JXExcelMergedCell() override;
    const char* idClassName() override { return "JXExcelMergedCell"; }
    const char* className() override { return "JXExcelMergedCell"; }
    JXString* mergerCellInfo(); // "B3:D4", autoreleased
    using JXObject::isEqual;
    bool isEqual(JXExcelMergedCell* other);
    bool isCross(JXExcelMergedCell* other);
    int numbOfCrossCells(JXArray* list);
    bool isCrossCells(JXArray* list);
    JXExcelPoint* startPoint;
    JXExcelPoint* endPoint;
};

class JXExcelStringItemInfo : public JXObject {
public:
    JXExcelStringItemInfo();
    ~JXExcelStringItemInfo() override;
    const char* idClassName() override { return "JXExcelStringItemInfo"; }
    const char* className() override { return "JXExcelStringItemInfo"; }
    JXRect textBoxRect();
    JXColor* fillColor;
    JXColor* strokeColor;
    float textBoxWidth = 0, textBoxHeight = 0, textBoxX = 0, textBoxY = 0;
};

class JXExcelStringItem : public JXObject {
public:
    JXExcelStringItem();
    ~JXExcelStringItem() override;
    const char* idClassName() override { return "JXExcelStringItem"; }
    const char* className() override { return "JXExcelStringItem"; }
    bool containRunText(JXExcelRunText* run);
    void calculatStringItemInfo();
    JXString* content(); // autoreleased
    // The text as the cell shows it: runs apart on the page are separated by a blank, and the
    // ends are trimmed. Autoreleased.
    JXString* displayText();
    bool isAttributeRunText();
    class JXExcelRunTextProperty* runProperty();
    void writeWithXMLWriter(JXXMLFileWriter* writer);

    int32_t row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    JXExcelPhoneticProperty phoneticProperty;
    JXArray runs;
    JXExcelStringItemInfo* itemInfo;
};

class JXExcelCell : public JXObject {
public:
    explicit JXExcelCell(JXExcelStringItem* item);
    ~JXExcelCell() override;
    const char* idClassName() override { return "JXExcelCell"; }
    const char* className() override { return "JXExcelCell"; }
    void setCellValue(JXString* value);
    void setDataType(JXString* type);
    void writeWithXMLWriter(JXXMLFileWriter* writer);

    bool hasValue = true;
    JXExcelStringItem* stringItem = nullptr;
    JXExcel_Xf_Alignment_Horizontal alignment = JXExcel_Xf_Alignment_Horizontal_Left;
    int32_t styleIndex = -1;
    JXString* dataType;
    JXString* cellValue;
};

class JXExcelRow : public JXObject {
public:
    JXExcelRow();
    ~JXExcelRow() override;
    const char* idClassName() override { return "JXExcelRow"; }
    const char* className() override { return "JXExcelRow"; }
    void setHeight(float h) { frame.size.height = h; }
    void setAllRowIndex(int index);
    void updateAllCellsIndex();
    void sortCellsByColumnIndex();
    void writeWithXMLWriter(JXXMLFileWriter* writer);

    JXArray cells;
    int32_t columnCount = 0;
    int32_t rowIndex = 1;
    JXString* spans;
    JXRect frame{};
    bool customHeight = true;
};

class JXExcelColumn : public JXObject {
public:
    JXExcelColumn() = default;
    const char* idClassName() override { return "JXExcelColumn"; }
    const char* className() override { return "JXExcelColumn"; }
    void setWidth(float w) { frame.size.width = w; }
    void setAllColumnIndex(int index);
    void updateAllCellsIndex();
    void writeWithXMLWriter(JXXMLFileWriter* writer);

    int32_t columnIndex = 0;
    JXArray cells;
    JXRect frame{};
    bool customWidth = true;
};

int comparator_sortCellsByColumnIndex(const void* a, const void* b);

// The workbook's shared strings: every collected item is its own entry, indexed in the order
// of collection; entries are streamed to "/xl/sharedStrings.xml" as pages are merged.
class JXExcelSharedStrings : public JXObject {
public:
    explicit JXExcelSharedStrings(JXString* workFolder);
    ~JXExcelSharedStrings() override;
    const char* idClassName() override { return "JXExcelSharedStrings"; }
    const char* className() override { return "JXExcelSharedStrings"; }
    // False when the part cannot be opened.
    bool writeStringItemsBegin();
    // Index of the first item added, fixed in the same critical section that adds them.
    int collectStringItemsFromArray(JXArray* items);
    int getStringItemCount();
    bool writeInOrderIfReady();
    // False when the part was never opened or a write failed.
    bool writeStringItemsEnd();

    JXString* workFolder;
    JXArray pendingItems;
    JXXMLFileWriter* writer = nullptr;
    int32_t stringItemCount = 0;
    std::mutex lock;
};
