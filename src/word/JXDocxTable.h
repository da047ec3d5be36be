// A table of the Word page model, built from a validated table area: rows of cells between the
// area's grid points, the ruling lines on each cell edge as that edge's border, the text runs
// and filled paths inside the area handed to the cells they cover. Cells that a PDF merges by
// leaving out ruling lines are put together again as merged cells (gridSpan / vMerge).
//
// The table is a floating run of the page until a page section places it in the text flow.
// Everything here belongs to one page on one worker thread.
#pragma once

#include "foundation/JXGeometry.h"
#include "foundation/JXRange.h"
#include "ooxml/JXDocxValueTypes.h"
#include "word/JXDocxObject.h"
#include "word/JXDocxPage.h"

#include <memory>
#include <vector>

class JXArray;
class JXDocxPageSection;
class JXDocxPage;
class JXDocxRunPath;
class JXDocxRunText;
class JXDocxTableArea;
class JXDocxTableBorder;
class JXDocxTableCell;
class JXDocxTablePoint;
class JXDocxTable;
class JXDocxTextBoxInfo;
class JXDocxParagraph;
class JXString;

// Table widths held by the grid; a wider table is not made (its first row would not fit).
constexpr int kJXDocxTableMaxColumns = 64;

// |a - b| < 0.25.
bool isMinEqual(float a, float b);

// A rectangle spanned by four grid points; the common base of rows and cells.
class JXDocxTableRect : public JXDocxObject {
public:
    JXDocxTableRect();
    JXDocxTableRect(JXDocxTablePoint* topLeft, JXDocxTablePoint* topRight,
                    JXDocxTablePoint* bottomLeft, JXDocxTablePoint* bottomRight);
    ~JXDocxTableRect() override;
    JXObject* copy() override;
    const char* idClassName() override { return "P15JXDocxTableRect"; }
    const char* className() override { return "JXDocxTableRect"; }
    const char* descriptionN(int) override { return idClassName(); }

    JXRect bounds{};
    JXDocxTablePoint* topLeftPoint = nullptr;
    JXDocxTablePoint* topRightPoint = nullptr;
    JXDocxTablePoint* bottomLeftPoint = nullptr;
    JXDocxTablePoint* bottomRightPoint = nullptr;

protected:
    void setPoints(JXDocxTablePoint* tl, JXDocxTablePoint* tr, JXDocxTablePoint* bl,
                   JXDocxTablePoint* br);
};

class JXDocxTableRow : public JXDocxTableRect {
public:
    JXDocxTableRow(JXDocxTablePoint* topLeft, JXDocxTablePoint* topRight,
                   JXDocxTablePoint* bottomLeft, JXDocxTablePoint* bottomRight);
    JXDocxTableRow();
    ~JXDocxTableRow() override;
    JXObject* copy() override;
    const char* idClassName() override { return "P14JXDocxTableRow"; }
    const char* className() override { return "JXDocxTableRow"; }
    const char* descriptionN(int) override { return idClassName(); }
    void writeWithXMLWriter(JXXMLFileWriter* writer) override;
    void writeWithWriter_TXT(JXTextFileWriter* writer, bool inlineText) override;
    void writeWithWriter_HTML(JXHTMLFileWriter* writer, bool unused) override;

    // Height and rule from the cells: atLeast when the row's text fits, exact otherwise.
    int createXMLProperty();
    JXRect allRunTextBounds();
    // The nearest merged cell of the row that has laid-out text; null when none.
    JXDocxTableCell* sampleDisplayTableCell(JXDocxTableCell* cell);
    // The first cell's sample paragraph, cached; null (nothing cached) when no cell has one.
    // Borrowed.
    JXDocxParagraph* getDefaultParagraph();

    JXDocxTable* table = nullptr; // not retained
    JXDocx_TrPr trProperty;
    JXDocx_Borders rowBorders;
    JXArray* tableCellArray; // of JXDocxTableCell, retained
    int rowIndex = 0;
    JXDocxParagraph* defaultParagraph = nullptr; // retained cache
};

class JXDocxTableCell : public JXDocxTableRect {
public:
    JXDocxTableCell(JXDocxTablePoint* topLeft, JXDocxTablePoint* topRight,
                    JXDocxTablePoint* bottomLeft, JXDocxTablePoint* bottomRight);
    // The empty form, for merged cells.
    JXDocxTableCell();
    ~JXDocxTableCell() override;
    JXObject* copy() override;
    const char* idClassName() override { return "P15JXDocxTableCell"; }
    const char* className() override { return "JXDocxTableCell"; }
    const char* descriptionN(int) override { return idClassName(); }
    void writeWithXMLWriter(JXXMLFileWriter* writer) override;
    void writeWithWriter_TXT(JXTextFileWriter* writer, bool inlineText) override;
    void writeWithWriter_HTML(JXHTMLFileWriter* writer, bool unused) override;

    bool addRunTextIfNeed(JXDocxRunText* run);
    bool addTableShadingRunPathIfNeed(JXDocxRunPath* path);
    void initProcessBorders();
    void createXMLProperty();
    JXDocx_Shading cellShading();
    JXArray* allBorderRunPaths(); // new array
    // Lays out the cell's text in page sections over the cell's inner box, as a frame: the
    // sections' alignment becomes the cell's vertical alignment.
    void createParagraphArrayIfNeed();
    // True when the cell has laid-out sections.
    bool hasLaidOutText() const;
    JXDocxTableCell* displayTableCell() const { return displayCell; }
    JXRect allRunTextBounds();
    JXDocxTable* table() const;
    // A paragraph of the cell, or of the merged cell covering it, whose properties serve an
    // empty paragraph; null when none. Borrowed.
    JXDocxParagraph* getSampleParagraph();
    // The texts of the cell's runs joined in order; autoreleased.
    JXString* cellText();

    JXDocxTableRow* tableRow = nullptr;     // not retained
    JXDocxTableCell* displayCell = nullptr; // the covering merged cell; not retained
    JXDocx_TcPr tcProperty;
    JXArray* shadingRunPathArray = nullptr;
    JXArray* runTextArray = nullptr;
    JXDocxTableBorder* topBorder = nullptr;
    JXDocxTableBorder* bottomBorder = nullptr;
    JXDocxTableBorder* leftBorder = nullptr;
    JXDocxTableBorder* rightBorder = nullptr;
    _JXRange columnRange{0, 0};
    _JXRange rowRange{0, 0};
    // The laid-out text (JXDocxPageSection), retained; null until laid out and for a cell
    // without text. Copies share it.
    JXArray* pageSectionArray = nullptr;
    // Cache of getSampleParagraph, retained.
    JXDocxParagraph* sampleParagraph = nullptr;

protected:
    // The paragraph of a cell without text, made from the row's or the table's default
    // paragraph.
    void emptyParagraphProperties(const JXDocx_TcPr& written, JXDocx_PPr* pPr, JXDocx_RPr* rPr);
    void writeEmptyParagraph(JXXMLFileWriter* writer, const JXDocx_TcPr& written);
    void writeEmptyParagraphHTML(JXHTMLFileWriter* writer, const JXDocx_TcPr& written);
};

// A merged cell: the covered cells, row by row.
class JXDocxTableCellGroup : public JXDocxTableCell {
public:
    explicit JXDocxTableCellGroup(JXArray* tableRowArray);
    ~JXDocxTableCellGroup() override;
    JXObject* copy() override;
    const char* idClassName() override { return "P20JXDocxTableCellGroup"; }
    const char* className() override { return "JXDocxTableCellGroup"; }
    const char* descriptionN(int) override { return idClassName(); }

    // The continuation cell written in place of a covered cell of a later row.
    virtual void writeRowMergeEndWithWriter(JXXMLFileWriter* writer);
    virtual void writeRowMergeEndWithWriter_TXT(JXTextFileWriter* writer);
    // HTML spans the merged cell over its rows, so a covered cell writes nothing.
    virtual void writeRowMergeEndWithWriter_HTML(JXHTMLFileWriter*) {}

    // One entry per merged cell: an array of row arrays of the covered cells.
    static JXArray* FindAllRowGroupCells(JXArray* rows);
    static JXDocx_Borders BordersWithRowArray(JXArray* tableRowArray);
    // True when a covered cell holds the run.
    bool coversRunText(JXDocxRunText* run);
    static int Comparator_SortTableCellsByRange(const void* a, const void* b);

    JXArray* tableRowArray; // retained
};

class JXDocxTable : public JXDocxRunPict {
public:
    JXDocxTable();
    ~JXDocxTable() override;
    JXObject* copy() override;
    JXDocxTable* retain() override;
    const char* idClassName() override { return "P11JXDocxTable"; }
    const char* className() override { return "JXDocxTable"; }
    const char* descriptionN(int) override { return idClassName(); }
    void writeWithXMLWriter(JXXMLFileWriter* writer) override;
    void writeWithWriter_TXT(JXTextFileWriter* writer, bool inlineText) override;
    void writeWithWriter_HTML(JXHTMLFileWriter* writer, bool unused) override;
    JXRect displayRect() override { return bounds; }
    JXDocxRunPictInfo* getPictInfo() override;

    // A new table from a validated area; null when the area's grid gives no table (fewer
    // than 2 point rows, a row of fewer than 2 points, or more columns than the grid holds).
    static JXDocxTable* CreateTableWithTableArea(JXDocxTableArea* area, JXDocxPage* page);
    virtual void convertToXMLProperty();
    void optimizeXMLProperty();
    void createMergeCellsGroup();
    void changeXMLPropertyTextWrappingToNone();
    void changeXMLPropertyTextWrappingToNoneInFloatTextBox();
    void writeTextBoxStartWithXMLWriter(JXXMLFileWriter* writer);
    // New array of the text runs that some cell holds: the text the table writes.
    JXArray* allCellRunTexts();
    // The first row's default paragraph, cached; null (nothing cached) when none. Borrowed.
    JXDocxParagraph* getDefaultParagraph();

    JXDocxPage* superPage = nullptr; // not retained
    JXRect bounds{};
    JXDocx_SectPr sectProperty;
    JXDocx_TblPr tblProperty;
    JXDocx_TblGrid tblGridProperty;
    JXArray* tableRowArray;
    JXArray* cellGroupArray;
    JXArray* runTextArray;
    int minPDFScanIndex = 0;
    int maxPDFScanIndex = 0;
    JXDocxTextBoxInfo* pictInfo = nullptr; // owned
    bool isInFloatTextBox = false;
    float spaceBefore = 0;
    float spaceAfter = 0;
    bool isWhiteBackground = true;
    JXRect columnFrame{};
    // 1-based position among the page's tables, for the text box's id.
    int tableNumber = 1;
    JXDocxParagraph* defaultParagraph = nullptr; // retained cache
    // Set for a floating table that a paragraph writes among its runs (its text box is that
    // paragraph's run) rather than the write list by itself.
    bool isWrittenInParagraph = false;

private:
    void writeTableContent(JXXMLFileWriter* writer);
    // The area's point rows with a row of new points added between the text lines of every
    // ruled row that holds one value per line in each of its cells; a new array of new row
    // arrays. The points of the added rows carry kTablePointTextLineCut.
    static JXArray* PointRowsCutAtTextLines(JXArray* pointRows, JXArray* runTexts);
};
