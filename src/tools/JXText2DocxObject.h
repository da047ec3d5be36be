// The object model Text to Word writes its document body from: the base of every writable
// object, the paragraph (one text line) and the property object (a section property or one
// blank paragraph carrying properties). Objects are reference counted and used on one thread.
#pragma once

#include "ooxml/JXDocxValueTypes.h"
#include "foundation/JXGeometry.h"
#include "foundation/JXObject.h"

class JXArray;
class JXString;
class JXTextFileWriter;
class JXXMLFileWriter;
class JXText2DocxRunText;

class JXText2DocxObject : public JXObject {
public:
    JXText2DocxObject() = default;
    ~JXText2DocxObject() override = default;
    // A new bare object.
    JXObject* copy() override;
    JXText2DocxObject* retain() override;
    const char* idClassName() override;
    const char* className() override;

    // WordprocessingML of the object; the base writes nothing.
    virtual void writeWithXMLWriter(JXXMLFileWriter* writer);
    // Plain text of the object; the base writes nothing.
    virtual void writeWithWriter_TXT(JXTextFileWriter* writer, bool flag);
};

class JXText2DocxParagraph : public JXText2DocxObject {
public:
    // One run holding " ", default records, zero frames.
    JXText2DocxParagraph();
    // The records are copied with enabled cleared in the section record.
    JXText2DocxParagraph(JXString* text, JXDocx_RPr rPr, JXDocx_PPr pPr, JXDocx_SectPr sectPr,
                         JXRect frame);
    explicit JXText2DocxParagraph(JXString* text);
    ~JXText2DocxParagraph() override;
    // Shares the run groups with the source.
    JXObject* copy() override;
    JXText2DocxParagraph* retain() override;
    const char* idClassName() override;
    const char* className() override;
    const char* descriptionN(int level) override;

    void writeWithXMLWriter(JXXMLFileWriter* writer) override;

    // One group with one run text of the text (" " for a null or empty text).
    void addTextToWriteRunArray(JXString* text);
    bool isCanIgnore();
    void setSpaceLineBefore(float value);
    void setSpaceLine(float value);
    void setSpaceLineAfter(float value);
    void setTextAlign(JXDocx_PPr_JC jc);
    void setBlankParagraphSpaceLine(float line);
    void setYBefore(float before, float height, float after);
    // The paragraph's run text, not retained, or null.
    JXText2DocxRunText* lastRunText();

    // The first paragraph of the array, not retained, or null.
    static JXText2DocxParagraph* FirstParagraph(JXArray* array);
    // Blank paragraphs filling a vertical gap of height points; a new array the caller
    // releases.
    static JXArray* BlankParagraphs(float height, float line, float left, float right,
                                    JXDocx_PPr_JC jc, JXDocx_RPr rPr, JXDocx_SectPr sectPr, float y,
                                    JXRect frame);

    JXArray* writeRunGroupArray = nullptr;
    JXDocx_PPr pProperty;
    JXDocx_RPr rProperty;
    JXDocx_SectPr sectProperty;
    bool columnBreakBefore = false;
    JXRect columnFrame = JXRectZero;
    JXRect contentFrame = JXRectZero;
    JXString* paragraphText = nullptr;
    float yBefore = 0;
    float yHeight = 0;
    float yAfter = 0;
};

class JXText2DocxProperty : public JXText2DocxObject {
public:
    // Default records; the kind is left 0, which writes nothing.
    JXText2DocxProperty();
    JXObject* copy() override;
    JXText2DocxProperty* retain() override;
    const char* idClassName() override;
    const char* className() override;

    void writeWithXMLWriter(JXXMLFileWriter* writer) override;
    void writeWithWriter_TXT(JXTextFileWriter* writer, bool flag) override;

    // Kind 1: writes the section property (count 1, the caller releases it).
    static JXText2DocxProperty* NewWriteSectProperty(JXDocx_SectPr sectPr);
    // Kind 2: writes one blank paragraph with the three records.
    static JXText2DocxProperty* NewWrite1BlankParagraphWithProperty(JXDocx_PPr pPr, JXDocx_RPr rPr,
                                                                    JXDocx_SectPr sectPr);

    int32_t propertyKind = 0;
    JXDocx_PPr pProperty;
    JXDocx_RPr rProperty;
    JXDocx_SectPr sectProperty;
};
