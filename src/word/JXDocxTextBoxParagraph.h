// One line of text inside a text box that the page parser builds from turned text: its runs
// in reading order, its indentation and line height. The simplest paragraph a box can hold
// until the paragraph model lays boxes out with its own line and spacing rules.
#pragma once

#include "ooxml/JXDocxValueTypes.h"
#include "word/JXDocxObject.h"

class JXArray;
class JXDocxRunText;

class JXDocxTextBoxParagraph : public JXDocxObject {
public:
    // Spacing before and after 0, the line height exact, the indent, left aligned.
    JXDocxTextBoxParagraph(float lineHeight, float leftIndent);
    ~JXDocxTextBoxParagraph() override;
    JXDocxTextBoxParagraph(const JXDocxTextBoxParagraph&) = delete;
    JXDocxTextBoxParagraph& operator=(const JXDocxTextBoxParagraph&) = delete;

    const char* idClassName() override { return "P22JXDocxTextBoxParagraph"; }
    const char* className() override { return "JXDocxTextBoxParagraph"; }
    const char* descriptionN(int) override { return idClassName(); }
    void writeWithXMLWriter(JXXMLFileWriter* writer) override;
    // The runs' text and a line break.
    void writeWithWriter_TXT(JXTextFileWriter* writer, bool inlineText) override;
    void writeWithWriter_HTML(JXHTMLFileWriter* writer, bool lastSection) override;

    // Borrowed; null without runs.
    JXDocxRunText* lastRunText();
    void addRunText(JXDocxRunText* run);
    // The indent and the runs' widths.
    float width();
    // The indent and the runs' widths as a reader sets them: each run no narrower than its
    // text in the installed face nearest its font (or its replacement), which may be wider
    // than the page's glyphs when the reader substitutes a face.
    float readerWidth();
    float lineHeight() const { return pProperty.spacing.line; }
    void setLineHeight(float height) { pProperty.spacing.line = height; }

    JXDocx_PPr pProperty;
    // Retained JXDocxRunText objects; never null.
    JXArray* runs;
};
