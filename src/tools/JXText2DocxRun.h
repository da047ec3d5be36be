// Runs of the Text to Word model: the base run with its drawing-order indexes and run
// properties, and the text run that writes one w:r.
#pragma once

#include "foundation/JXTextCTM.h"
#include "tools/JXText2DocxObject.h"

class JXArray;

class JXText2DocxRun : public JXText2DocxObject {
public:
    JXText2DocxRun();
    JXObject* copy() override;
    JXText2DocxRun* retain() override;
    const char* idClassName() override;
    const char* className() override;

    void writeWithXMLWriter(JXXMLFileWriter* writer) override;
    void writeWithWriter_TXT(JXTextFileWriter* writer, bool flag) override;
    // The run's box; the base has none.
    virtual JXRect displayRect();

    // Sets the index, and the mirror index unless that is -1.
    void setPdfScanIndex(int index);
    bool isPDFScanIndexContinue(JXText2DocxRun* other);
    static float PointToEmus(float x);
    // Sorts by pdfScanIndex and renumbers from 0 with a count of 1 each.
    static void UpdateRunArrayPDFScanIndex(JXArray* runs);
    // Sorts by pdfScanIndex; true when the run at each position i has index i.
    static bool IsPDFScanIndexContinue(JXArray* runs);
    // The run with the greatest pdfScanIndex of a sorted array, not retained; null when empty.
    static JXText2DocxRun* FindMaxPDFScanIndex(JXArray* runs);

    int32_t pdfScanIndex = 0;
    JXDocx_RPr rProperty;
    JXPDFCTMInfo ctmInfo;
    int32_t mirrorScanIndex = -1;
    int32_t pdfScanCount = 1;
    bool isAnnotation = false;
    int32_t pdfAnnotationIndex = 0;
};

class JXText2DocxRunText : public JXText2DocxRun {
public:
    JXText2DocxRunText();
    ~JXText2DocxRunText() override;
    JXObject* copy() override;
    JXText2DocxRunText* retain() override;
    const char* idClassName() override;
    const char* className() override;
    const char* descriptionN(int level) override;

    void writeWithXMLWriter(JXXMLFileWriter* writer) override;
    void writeWithWriter_TXT(JXTextFileWriter* writer, bool flag) override;
    JXRect displayRect() override;

    // Copies the text (null gives an empty text) and updates the two space flags.
    void setRunText(JXString* text);

    // Geometry of runs taken from page content; Text to Word itself never fills it.
    bool isDuplicateRunText(JXText2DocxRunText* other);
    bool isBankSpaceRunText();
    JXRect trimBehindTextRect();
    void updateToNewFontWidth(float width);
    // Each returns the width added.
    float addBlankSpaceTextFront();
    float addBlankSpaceTextBehind();
    float addBlankSpaceTextBehindMuti(float width);
    float bottomLine();
    float doubleBottomLine();
    // A new one-space run split off the end (count 1, the caller releases it), or null.
    JXText2DocxRunText* splitBankSpaceRunTextBehind();
    // 0, 90, 180 or 270: the rotation most runs of the array have.
    int RotationOfRunTextArray(JXArray* runs);
    void optimizePropertyAtStart(bool replaceFont);

    static void UpdateRunTextArrayPDFScanIndex(JXArray* runs);
    static JXRect FrameOfRunTextArray(JXArray* runs);
    // Results not retained; null for a null or empty array.
    static JXText2DocxRunText* FindBottomAfterRunText(JXArray* runs);
    static JXText2DocxRunText* FindMinBaseLineRunText(JXArray* runs);
    // New arrays (count 1, the caller releases them); null for a null or empty array.
    static JXArray* CollectSameBaseLineRunTexts(JXArray* runs);
    static JXArray* FindSameAnnotionRunText(JXArray* runs);
    static JXArray* FindGroupSameAnnotionRunText(JXArray* runs);
    static JXArray* CollectTextBoxRunTexts(JXArray* runs);

    JXString* Text = nullptr;
    float spaceWidth = 0;
    float pdfSpaceWidth = 0;
    float textWidth = 0;
    float insideSpacing = 0;
    float outsideSpacing = 0;
    JXString* language = nullptr;
    int32_t ShowTextIndex = 0;
    bool hasSpaceFront = false;
    bool hasSpaceBehind = false;
    float lineHeight = 0;
    int32_t textScanIndex = 0;
    int32_t textScanCount = 1;
};

// Comparators for JXArray::sortUsingComparator: slots holding runs by pdfScanIndex, slots
// holding arrays by count; both ascending.
int JXText2DocxRun_Comparator_SortRunByPDFScanIndex(const void* a, const void* b);
int JXText2DocxRun_Comparator_SortByJXArrayCount(const void* a, const void* b);
