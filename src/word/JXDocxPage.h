// The model of one PDF page on its way to Word or text: the parser fills its glyph runs, the
// pipeline cleans them and lays them out, and the writers turn the result into the page's
// WordprocessingML or plain text. A page belongs to one worker thread.
#pragma once

#include "ooxml/JXDocxValueTypes.h"
#include "foundation/JXGeometry.h"
#include "foundation/JXObject.h"
#include "foundation/JXTransform.h"

#include <atomic>
#include <string>
#include <vector>

class JXString;
class JXXMLFileWriter;
class JXTextFileWriter;
class JXDocxDocument;
class JXDocxPageSection;

class JXArray;
class JXDocxRunText;
class JXDocxRunTextLine;

// Upright main text, as opposed to text turned on the page or mirrored, which is kept in the
// same array for now and laid out line by line of its own.
bool JXDocxIsSideRunText(JXDocxRunText* run);

class JXDocxPage : public JXObject {
public:
    JXDocxPage(JXSize size, JXTransform pageTransform, int pageNumber, int pageIndex,
               bool isDocumentFirstPage, bool isDocumentLastPage, std::atomic<bool>* stopFlag);
    ~JXDocxPage() override;
    JXDocxPage(const JXDocxPage&) = delete;
    JXDocxPage& operator=(const JXDocxPage&) = delete;

    JXObject* copy() override;
    JXDocxPage* retain() override;
    const char* idClassName() override { return "P10JXDocxPage"; }
    const char* className() override { return "JXDocxPage"; }
    const char* descriptionN(int) override { return idClassName(); }

    JXSize pageSize() const { return JXSize{sectProperty.pgSz.width, sectProperty.pgSz.height}; }

    // Hidden content: removes every run drawn before that lies wholly inside the rectangle.
    void removeAllObjectsHiddenBehindInRect(JXRect rect);
    // Runs of all kinds made so far; the parser's white-text filter compares it with
    // nextPdfScanIndex.
    int textRunCount() const;

    int autoRotationOfPDFPage();
    // The pipeline; each step runs only while no stop is requested.
    void processPDFPage(bool isOnlyText);
    bool isStopped() const { return stopFlag != nullptr && stopFlag->load(); }

    // Pipeline steps. The list in processPDFPage grows as the layout does.
    void updateAllPDFScanIndex();
    void filterAllRunTextArray();
    void createTextLines();
    void createPageWithColumn();
    // The page's upright text in sections of columns and paragraphs; false when the page has
    // no upright text (the simple one-section layout then applies).
    bool createPageWithColumnLayout();
    void createPageXMLObjects();
    void registerImages();

    // Page margins in Word's usual steps, from the largest margins the content allows
    // ({top, right, bottom, left}); header and footer where the margins leave room.
    static float PageMarginStepValue(float margin);
    static JXDocx_PgMar bestPgMarWithMaxPGMar(JXDocx_PgMar max);

    void writePageBegin() {}
    void writePageEnd() {}
    void writePDFPageBookmark(JXXMLFileWriter* writer);
    void writePageWithXMLWriter(JXXMLFileWriter* writer, bool flag);
    void writePageWithWriter_TXT(JXTextFileWriter* writer, bool flag);

    JXDocxDocument* document = nullptr;
    JXDocx_SectPr sectProperty;
    // Runs of the page by kind (retained).
    JXArray* allRunTextArray = nullptr;
    JXArray* allRunTextBoxArray = nullptr;
    JXArray* allRunTextPathArray = nullptr;
    JXArray* allRunImageArray = nullptr;
    JXArray* allRunPathArray = nullptr;
    // JXDocxRunTextLine, in the order the lines were started; never null.
    JXArray* textLines = nullptr;
    JXDocxRunTextLine* textLineAt(int index) const;
    std::vector<JXDocxPageSection*> pageSectionArray; // owned
    int nextPdfScanIndex = 0;
    int nextPictZIndex = -251657498;
    int nextTextBoxZIndex = 1;
    float defaultFontSize = 12.0f;
    JXTransform pageTransform;
    int pageNumber = 0;
    int pageIndex = 0;
    bool isDocumentFirstPage = false;
    bool isDocumentLastPage = false;
    bool sectionStartWritten = false;
    std::atomic<bool>* stopFlag = nullptr;
};
