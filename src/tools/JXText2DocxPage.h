// The one page of a Text to Word document: its geometry as a section property, the reading of
// the text file into paragraphs of a single section, and the writing of its bookmark and
// sections. Used on one thread.
#pragma once

#include "foundation/JXGeometry.h"
#include "foundation/JXObject.h"
#include "foundation/JXTransform.h"
#include "ooxml/JXDocxValueTypes.h"

class JXArray;
class JXDictionary;
class JXString;
class JXXMLFileWriter;
class JXText2DocxDocument;

class JXText2DocxPage : public JXObject {
public:
    JXText2DocxPage();
    JXText2DocxPage(JXSize size, JXDocx_PgMar margins, JXTransform transform, int pageIndex,
                    int pageNumber, bool firstPage, bool lastPage);
    ~JXText2DocxPage() override;
    // Same geometry, numbers and flags; no document link, sections or runs.
    JXObject* copy() override;
    JXText2DocxPage* retain() override;
    const char* idClassName() override;
    const char* className() override;

    // Reads the UTF-8 text at the path into one section of columnCount columns, one paragraph
    // per line; a line longer than the read buffer is split on a character boundary. A file
    // that cannot be opened leaves the section empty. False when reading failed midway, or
    // when stop (read before each line, as JXToolsStopRequested does) asked to stop.
    bool processTextFile(char* path, JXDocx_RPr runProperties, JXDocx_PPr paragraphProperties,
                         int columnCount, const long* stop = nullptr);
    JXText2DocxPage* writePageBegin() { return this; }
    JXText2DocxPage* writePageEnd() { return this; }
    void writePageWithXMLWriter(JXXMLFileWriter* writer);
    void writePDFPageBookmark(JXXMLFileWriter* writer);
    void createXMLObjects();
    static float PageMarginStepValue(float value);
    // Margins stepped to 36-point grades, balanced side to side and never above the given.
    JXDocx_PgMar bestPgMarWithMaxPGMar(JXDocx_PgMar margins);
    void updateAllPDFScanIndex();
    void optimizeAllRunTextPropertyIfNeed(bool replaceFonts);
    // Decides the page language from its first and last texts; 0 without runs.
    int _localizedFontNameReplaceIfNeed();
    void _localizedFontNameReplace(JXDictionary* fonts);

    JXString* language = nullptr;
    JXText2DocxDocument* document = nullptr;
    int32_t pageBordersCount = 0;
    JXDocx_Borders pageBorders;
    JXDocx_SectPr sectProperty;
    JXArray* allRunTextArray = nullptr;
    JXArray* pageSectionArray = nullptr;
    JXTransform pageTransform;
    int32_t pageIndex = 0;
    int32_t pageNumber = 0;
    bool isDocumentFirstPage = false;
    bool isDocumentLastPage = false;
    bool sectionTypeClaimed = false;
};
