// One page as a sheet: its runs, the grid rebuilt from them, and the sheet's rows, columns
// and merged ranges with the worksheet and CSV writers.
#pragma once

#include "foundation/JXArray.h"
#include "foundation/JXObject.h"

#include <cstdint>
#include <vector>

class JXString;
class JXExcelDocument;
class JXExcelRunText;

class JXExcelPage : public JXObject {
public:
    JXExcelPage(int pageIndex, JXString* workFolder);
    ~JXExcelPage() override;
    const char* idClassName() override { return "JXExcelPage"; }
    const char* className() override { return "JXExcelPage"; }

    // Lays out the runs and builds rows, columns and merged ranges; the cell values too for a
    // page without a document, whose document gives them when it merges the page.
    void createPageSheet();
    // The cells' values and styles, their text in the document's shared strings, and the fonts
    // the page's runs were set in among the document's: in the order of the document's pages
    // when it merges them, so that the workbook is the same whatever thread made which page.
    void assignCellValues();
    // Grid reconstruction: every run gets its row, column and merge lengths.
    void layoutAllRunTexts();
    void calculateRunTextMergeLength();
    // One string item per cell, in creation order; count 1.
    static JXArray* CreateStringItemsFromRuns(JXArray* runs);
    // Ranges without crossings; count 1.
    static JXArray* FixedCrossMergedCells(JXArray* list);

    // False when the file could not be written completely.
    bool writePageSheet();
    bool writePageCSV();

    JXString* workFolder;
    float pageMargins[6] = {0, 0, 0, 0, 0, 0};
    JXArray sheetColumns;
    JXArray sheetRows;
    JXArray sheetMergeCells;
    JXArray allRunTextArray;
    // Fonts of the page's runs (JXExcelStyleFont), in scan order, for the document's styles.
    JXArray scannedFonts;
    // Cells whose values assignCellValues gives.
    JXArray pendingCells;
    bool isScanning = true;
    int32_t pageIndex;
    JXExcelDocument* document = nullptr;

private:
    void mergeColumnArrayLoop();
};

// CSV text of string items (JXExcelStringItem): one line per row up to the largest row, items
// placed in their columns with tabs, fields quoted when they hold a separator, quote or line
// break. Items of a row are ordered by column.
JXString* JXExcelCSVTextFromStringItems(JXArray* items);
// Writes the text as UTF-16 little-endian without byte-order mark through a temporary file.
bool JXExcelWriteCSVFile(JXString* text, JXString* path);
// The worksheet part of a sheet's columns, rows (JXExcelRow) and merged ranges.
bool JXExcelWriteWorksheet(JXString* path, JXArray* columns, JXArray* rows, JXArray* merges,
                           bool writeColumns, bool pageMarginsEndTag, bool selected);
