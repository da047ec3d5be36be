// Runs of the Text to Word model: the base run with its drawing-order indexes and run
// properties, and the text run that writes one w:r.
#pragma once

#include "foundation/JXTextCTM.h"
#include "tools/JXText2DocxObject.h"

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
