// Runs of page text: the glyphs of one word or phrase with their style and box in display
// space (points, origin top left, y down). After layout a run carries its sheet row and
// column (from 1) and the rows and columns it reaches into.
#pragma once

#include "foundation/JXObject.h"
#include "foundation/JXTextCTM.h"

#include <cstdint>
#include <vector>

class JXColor;
class JXString;
class JXXMLFileWriter;

class JXExcelRunTextProperty : public JXObject {
public:
    JXExcelRunTextProperty();
    JXExcelRunTextProperty(const JXExcelRunTextProperty& other); // deep copy
    ~JXExcelRunTextProperty() override;
    const char* idClassName() override { return "JXExcelRunTextProperty"; }
    const char* className() override { return "JXExcelRunTextProperty"; }

    // Sizes within 1 point, equal colours and byte-equal family names.
    bool isEqualToRPr(JXExcelRunTextProperty* other);
    // Sizes within 1 point and equal colours.
    bool isSameToRPr(JXExcelRunTextProperty* other);
    static bool isEqualToFontSize(double a, double b);
    // Replaces the colour (retained).
    void setColor(JXColor* c);
    void setFontName(JXString* name);
    void setFamilyName(JXString* name);
    void setFontNameReplace(JXString* name);

    double fontSize = 12;
    int32_t charset = 134;
    JXString* fontName = nullptr;
    JXString* fontNameReplace = nullptr;
    JXString* familyName = nullptr;
    JXString* embeddedFontName = nullptr;
    bool italic = false;
    bool bold = false;
    bool reservedFlag = false;
    JXColor* color = nullptr;
};

class JXExcelRun : public JXObject {
public:
    const char* idClassName() override { return "JXExcelRun"; }
    const char* className() override { return "JXExcelRun"; }
    virtual JXRect displayRect();
    virtual void writeWithXMLWriter(JXXMLFileWriter* writer, bool trimStart, bool trimEnd);

    JXPDFCTMInfo ctmInfo{};
    int32_t pdfScanIndex = 0;
};

class JXExcelRunText : public JXExcelRun {
public:
    JXExcelRunText();
    ~JXExcelRunText() override;
    const char* idClassName() override { return "JXExcelRunText"; }
    const char* className() override { return "JXExcelRunText"; }
    // Every field; text, property and colour copied deeply. Count 1.
    JXObject* copy() override;

    JXRect frame();
    // Same left edge within 1.5, baseline within 1, equal properties and texts.
    bool isDuplicateRunText(JXExcelRunText* other);
    void setText(JXString* newText);
    void setRProperty(JXExcelRunTextProperty* property);
    // One rich-text run ("r") of a shared-string entry; nothing when the trimmed text is empty.
    void writeWithXMLWriter(JXXMLFileWriter* writer, bool trimStart, bool trimEnd) override;

    JXString* text = nullptr;
    // Byte offsets in text after each joined glyph (and joining space), drawing order; empty
    // while the run is one glyph. Lets right-to-left text be put in reading order.
    std::vector<long> glyphEnds;
    JXExcelRunTextProperty* rProperty = nullptr;
    float width = 0;
    int32_t columnKey = 0;
    int32_t columnIndex = 0;
    int32_t rowIndex = 0;
    int32_t columnMergeLength = 0;
    int32_t rowMergeLength = 0;
};
