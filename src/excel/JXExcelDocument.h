// The output of one spreadsheet conversion: an xlsx package, or a folder of CSV files, built
// in a private work folder beside the output and put in place only when complete.
#pragma once

#include "foundation/JXArray.h"
#include "foundation/JXDictionary.h"
#include "foundation/JXObject.h"
#include "scan/JXPDFExporter.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class JXString;
class JXExcelPage;
struct JXZipArchive;
typedef JXZipArchive* HZIP;
class JXExcelRunText;
class JXExcelNumber;
class JXExcelStringItem;
class JXExcelSharedStrings;
class JXExcelStyle;
enum JXExcel_Xf_Alignment_Horizontal : int32_t;

class JXExcelRelationships : public JXObject {
public:
    JXExcelRelationships(const char* type, JXString* target);
    ~JXExcelRelationships() override;
    const char* idClassName() override { return "JXExcelRelationships"; }
    const char* className() override { return "JXExcelRelationships"; }
    JXString* type;
    JXString* target;
};

// All pages in one sheet, below or beside each other, in page order.
class JXExcelAIOSWriter : public JXObject {
public:
    explicit JXExcelAIOSWriter(JXString* filePath);
    ~JXExcelAIOSWriter() override;
    const char* idClassName() override { return "JXExcelAIOSWriter"; }
    const char* className() override { return "JXExcelAIOSWriter"; }
    void collectPageXMLToRow(JXExcelPage* page);
    void collectPageXMLToColumn(JXExcelPage* page);
    bool writePageSheet();
    // True also when there is nothing to write (no file is made then).
    bool writePageCSV();

    JXString* filePath;
    JXArray sheetColumns;
    JXArray sheetRows;
    JXArray sheetMergeCells;

private:
    // Largest row and column numbers held so far: the offsets of the next page.
    int32_t maxRowIndex = 0;
    int32_t maxColumnIndex = 0;
};

// Names written into the document properties; empty unless set.
void JXExcelSetDocumentOwnerName(const char* name);
void JXExcelSetDocumentLastModifierName(const char* name);

class JXExcelDocument : public JXPDFOutputWriter {
public:
    // Throws std::runtime_error when the work folder cannot be made.
    JXExcelDocument(JXString* format, JXString* outputPath, int pageCount);
    ~JXExcelDocument() override;

    void writeDocumentBegin();
    void writeDocumentPage(JXExcelPage* page);
    bool mergeDocumentPageTempFileInOrderIfReady();
    int getWritePagesCount();
    int getMergePagesCount();
    void writeDocumentEnd() {}
    int collectCellStyleIndexForNumberFormat_Text(JXExcelStringItem* item,
                                                  JXExcel_Xf_Alignment_Horizontal alignment,
                                                  bool rightToLeft = false);
    int collectCellStyleIndexForNumberFormat_Number(JXExcelRunText* run, JXExcelNumber* number,
                                                    int fillId,
                                                    JXExcel_Xf_Alignment_Horizontal alignment);
    // Writes the package or the CSV folder and puts it at the output path; false on any
    // failure, the output path then left as it was.
    bool packetZipFileIfNeed(JXPDFInfo* info);
    void setPresentationRelationships();
    bool isXLSX() const { return xlsx; }

    JXString* outputPath;
    JXString* workFolder = nullptr;
    // The source document's title (UTF-8) for docProps/core.xml; set before the package is
    // written.
    std::string title;
    JXExcelSharedStrings* sharedStrings = nullptr;
    JXExcelStyle* style = nullptr;
    JXDictionary pages;
    JXArray relationships;
    JXArray sheetRelationshipIds;
    int32_t sheetCount = 0;
    int32_t pageCount = 0;
    JXExcelAIOSWriter* aiosWriter = nullptr;
    int32_t writtenPagesCount = 0;
    int32_t mergedPagesCount = 0;
    std::mutex lock;

private:
    // The parts around the sheets, written into the package.
    bool xlsxWrite_Rels(HZIP zip);
    bool xlsxWrite_ContentTypes(HZIP zip);
    bool xlsxWrite_DocProps_app(HZIP zip);
    bool xlsxWrite_DocProps_core(HZIP zip);
    bool xlsxWrite_XL_Rels(HZIP zip);
    bool xlsxWrite_XL_WorkBook(HZIP zip);
    bool xlsxWrite_XL_Theme(HZIP zip);
    // The folder of CSV sheets in place of the output.
    bool putOutputInPlace();
    JXExcelPage* takePage(int position);
    void mergePage(JXExcelPage* page);
    // Held by the one thread merging pages; taken before lock.
    std::mutex mergeLock_;
    bool xlsx = true;
    bool sharedStringsOpened = false;
    bool pageWriteFailed = false;
    // Sheet numbers written (without all-in-one), for the package's sheet list.
    std::vector<int> writtenSheets;
};
