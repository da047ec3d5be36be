// A floating box of text (text in a shape, an annotation, rotated text, a table written as a
// box): paragraphs, or page sections after a re-layout, placed by a JXDocxTextBoxInfo. Written
// to docx as a VML text box (turned text: in a group that holds it turned) and to plain text
// between braces.
#pragma once

#include "word/JXDocxObject.h"

#include <string>
#include <vector>

class JXColor;
class JXDocxTextBoxInfo;

class JXDocxRunTextBox : public JXDocxRunPict {
public:
    JXDocxRunTextBox();
    ~JXDocxRunTextBox() override;

    // Properties, a copy of the info, and the same paragraph and section arrays (shared).
    JXObject* copy() override;
    const char* idClassName() override { return "P16JXDocxRunTextBox"; }
    const char* className() override { return "JXDocxRunTextBox"; }
    const char* descriptionN(int) override { return idClassName(); }

    void writeWithXMLWriter(JXXMLFileWriter* writer) override;
    void writeWithWriter_TXT(JXTextFileWriter* writer, bool inlineText) override;
    void writeWithWriter_HTML(JXHTMLFileWriter* writer, bool lastSection) override;
    void _writeParagraphs_HTML(JXHTMLFileWriter* writer);
    // The info's box; zero without an info.
    JXRect displayRect() override;
    JXDocxRunPictInfo* getPictInfo() override;

    // Takes a reference to the info (releasing the previous one).
    void setTextBoxInfo(JXDocxTextBoxInfo* info);
    // Replace the arrays, taking a reference to the new one (null gives an empty array).
    void setParagraphs(JXArray* paragraphs);
    void setPageSections(JXArray* sections);
    // A new array of every text run of the box, through the layout's hooks.
    JXArray* allRunTextArray();
    // The box's text as plain lines: one per line paragraph, or one per laid-out section.
    std::vector<std::string> textLines();
    // The box's text runs that are not blank.
    long wordRunCount();
    // The dominant rotation of the turned boxes, vertical writing left out: 0, 90, 180 or 270
    // (0 for null or empty).
    static int RotationOfRunTextBoxArray(JXArray* boxes);
    // Columns of vertical writing read from right to left: each stretch of boxes of vertical
    // writing, one after the other in the array and beside one another on the page, is put in
    // that order, the stretch keeping its places in the array and its drawing indexes.
    static void SortVerticalColumnsRightToLeft(JXArray* boxes);

    // The content of w:txbxContent.
    void _writeParagraphs(JXXMLFileWriter* writer);
    void _writeTextBox(JXXMLFileWriter* writer);
    void _writeTurnedTextBox(JXXMLFileWriter* writer, JXDocxTextBoxInfo* info);
    // The fill, the outline and v:textbox of the open v:shape; flow is the v:textbox style
    // (null for none).
    void _writeShapeContent(JXXMLFileWriter* writer, JXDocxTextBoxInfo* info, const char* flow);

    JXDocxTextBoxInfo* textBoxInfo;
    // Owned, never null; sections replace paragraphs when there are any.
    JXArray* paragraphs;
    JXArray* pageSections;
};

class JXDocxTextBoxInfo : public JXDocxRunPictInfo {
public:
    JXDocxTextBoxInfo();
    ~JXDocxTextBoxInfo() override;

    // Every field; colours and dash pattern shared.
    JXObject* copy() override;
    const char* idClassName() override { return "P17JXDocxTextBoxInfo"; }
    const char* className() override { return "JXDocxTextBoxInfo"; }
    const char* descriptionN(int) override { return idClassName(); }

    JXRect textBoxRect();
    // "#RRGGBB" of the colour when filled (stroked) and set, of opaque white otherwise.
    std::string fillcolorString();
    std::string strokecolorString();
    std::string strokeDashPhaseString();

    // Take a reference to the colour (releasing the previous one).
    void setFillColor(JXColor* color);
    void setStrokeColor(JXColor* color);
    // Takes a reference to the array of JXNumber lengths.
    void setStrokeDash(JXArray* lengths, int64_t phase);

    bool filled;
    bool stroked;
    JXColor* fillColor;
    JXColor* strokeColor;
    float strokeWeight;
    JXArray* strokeDash;
    int64_t strokeDashPhase;
    float distanceTop, distanceLeft, distanceBottom, distanceRight;
    float rotation; // degrees; 90, 180 and 270 are written specially
    // Upright glyphs set in columns down the page (vertical writing), not text turned: the
    // rotation is the direction of the lines alone.
    bool isVerticalWriting;
};
