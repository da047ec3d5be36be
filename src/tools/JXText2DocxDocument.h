// The output document of Text to Word: writes word/document.xml in a private work folder,
// appends the page files in page order, writes the remaining package parts, copies the
// template parts and zips the folder into the docx. One document belongs to one conversion on
// one thread.
#pragma once

#include "foundation/JXObject.h"
#include "ooxml/JXDocxPackage.h"

#include <vector>

class JXArray;
class JXDictionary;
class JXString;
class JXXMLFileWriter;
class JXText2DocxPage;
struct JXPDFInfo;

class JXText2DocxDocument : public JXObject {
public:
    JXText2DocxDocument();
    // The work folder is made inside workRoot (a private temporary folder the caller owns and
    // removes); a null root puts it beside the output as ".<name>".
    JXText2DocxDocument(JXString* outputPath, int pageCount, JXString* workRoot = nullptr);
    ~JXText2DocxDocument() override;
    const char* idClassName() override;
    const char* className() override;

    void writeDocumentBegin();
    void writeDocumentPage2TempFile(JXText2DocxPage* page);
    // A new writer (count 1) for a fragment of the body in the work folder, with the body's
    // prefixes and depth, named after the page number and the suffix; the file is removed
    // before the package is zipped. Null when it cannot be opened.
    JXXMLFileWriter* newBodyFragmentWriter(int pageNumber, const char* suffix);
    // 1 when pages were appended, 0 otherwise.
    int mergeDocumentPageTempFileInOrderIfReady();
    void writeDocumentEnd();
    // Writes the package parts and zips them into the output; info is not read. False when a
    // part could not be written, the zip failed or a stop came first (see stop); the output is
    // then left as it was.
    bool packetZipFileIfNeed(JXPDFInfo* info);
    // False once any write of the document failed.
    bool isOk() const { return ok_; }

    JXString* _pathForTemplatesResources_DOCX(const char* name);

    // Writes the page straight into word/document.xml.
    void writeDocumentPage(JXText2DocxPage* page);
    void writeDocxHeaderWithPageNumber(int) {}
    void writeDocxFooterWithPageNumber(int) {}
    void setDefaultMediaCollection();
    // The relationship id of the image (autoreleased), added to the media list once.
    JXString* collectImageWithPath(JXString* path);
    // Adds a font-table entry unless an equal one is there; nothing without name or family.
    void collectFontWithAltName(const char* altName, const char* family, const char* charset,
                                const char* pitch);
    void collectNumberWithStart(const char* start, const char* numFmt, const char* lvlText,
                                const char* lvlJc);
    // Writes word/numbering.xml into the folder; false when it could not be written.
    bool _docxWrite_Word_Numbering(JXString* folder);

    JXXMLFileWriter* documentWriter = nullptr;
    JXString* outputPath = nullptr;
    JXString* savedWorkFolder = nullptr;
    int pageCount = 0;
    char viewType[16] = "page";
    float zoomPercent = 120;
    int writtenPageCount = 0;
    int mergedPageCount = 0;
    JXDictionary* pageFileDictionary = nullptr;
    JXArray* fontTableArray = nullptr;
    std::vector<JXDocxRelationship> relationships;
    JXArray* mediaArray = nullptr;
    JXArray* numberingArray = nullptr;
    // The run's stop flag (as JXToolsStop.h describes), or null: a stop that comes before the
    // packed document goes in place wins, one that comes later is too late.
    long* stop = nullptr;

private:
    JXArray* fragmentPathArray_ = nullptr; // body fragments beside the page files
    bool ok_ = true;
    bool ownsWorkFolder_ = false; // the work folder was made by this document
    bool workFolderGone_ = false; // and is already removed
};

// The document owner and last-modifier names written into the document properties; empty
// unless set. Set them before a conversion starts.
void JXText2DocxSetDocumentNames(const char* owner, const char* lastModifier);
