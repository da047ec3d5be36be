// A band of a Text to Word page laid out with one column structure: it divides the text area
// into 1 to 10 equal columns, collects one paragraph per text line and turns its columns into
// the ordered write list the page writes. Used on one thread.
#pragma once

#include "ooxml/JXDocxValueTypes.h"
#include "tools/JXText2DocxObject.h"

class JXText2DocxPage;
class JXText2DocxStreamedParagraphs;
class JXXMLFileWriter;

class JXText2DocxPageSection : public JXText2DocxObject {
public:
    // The blank between two columns, in points.
    static constexpr float kColumnGap = 20;
    JXText2DocxPageSection();
    explicit JXText2DocxPageSection(JXDocx_SectPr sectProperty);
    ~JXText2DocxPageSection() override;
    JXObject* copy() override;
    JXText2DocxPageSection* retain() override;
    const char* idClassName() override;
    const char* className() override;
    const char* descriptionN(int level) override;

    // Writes the write list in order, skipping paragraphs that can be ignored.
    void writeWithXMLWriter(JXXMLFileWriter* writer) override;

    // Clamps the count to 1..10, sets the frames, the section's columns and the column arrays.
    void setupPageWithColumNumber(int columnCount);
    void createSectProperty_Cols(int count);
    // Appends a paragraph of the text to the column (clamped to the existing columns); does
    // nothing before the columns are set up.
    void addParagraphToColumWithText(JXString* text, JXDocx_RPr rPr, JXDocx_PPr pPr, JXRect frame,
                                     int column);
    // From now on the paragraphs of the first column that are neither its first nor its newest
    // are written to the writer (a body fragment, which the section takes over) as they come,
    // and released: memory stays flat however many lines a text has. The column keeps one
    // object in their place that pastes the fragment when the section is written. False, and
    // the writer released, when the first column already holds paragraphs.
    bool streamFirstColumnTo(JXXMLFileWriter* writer);
    // Rebuilds the write list from the columns.
    void createXMLObjects();
    void writeBeforeBlankParagraphs(JXText2DocxParagraph* paragraph);
    JXDocx_VerticalAlignment_Type verticalAlignment();

    // Results are not retained; null when nothing is found. With the flag the write list is
    // searched, else the columns in order.
    JXText2DocxParagraph* firstParagraph(bool fromWriteList);
    JXText2DocxParagraph* lastParagraph(bool fromWriteList);
    JXText2DocxParagraph* firstTextParagraph(bool fromWriteList);
    // Autoreleased array of every paragraph of every column, in column order.
    JXArray* collectAllParagraphs();
    // Takes the height out of each column's first space before and last space after; returns
    // what is left over.
    float moveUpParagraphIfNeed(float height);
    void writeContentWithTableArray(JXArray* unused);
    // A new section (count 1) whose one column holds one blank paragraph.
    static JXText2DocxPageSection* BlankPageSectionWithSectProperty(JXDocx_SectPr sectProperty,
                                                                    JXDocx_SectionArea area);

    JXText2DocxPage* page = nullptr;
    JXDocx_SectPr sectProperty;
    int32_t sectionArea = 0;
    bool isDocumentFirstPage = false;
    bool isDocumentLastPage = false;
    bool isPageHeadSection = false;
    bool isPageFootSection = false;
    JXRect sectionFrame = JXRectZero;
    JXRect columnGroupFrame = JXRectZero;
    JXArray* columnArray = nullptr;
    JXText2DocxPageSection* previousSection = nullptr;
    JXArray* headBlankParagraphArray = nullptr;
    JXArray* footBlankParagraphArray = nullptr;
    float footBlankHeight = 0;
    JXArray* writeObjectArray = nullptr;

private:
    // The column widths this section allocated into sectProperty.cols.cols.
    JXDocx_Col* ownedCols_ = nullptr;
    // The object standing for the streamed paragraphs, or null when not streaming.
    JXText2DocxStreamedParagraphs* streamed_ = nullptr;
    void streamMiddleOfFirstColumn();
    JXText2DocxParagraph* lastTextParagraph();
    JXText2DocxProperty* newBreakProperty(JXText2DocxParagraph* from, bool typeClaim);
    void applyTypeClaim(JXDocx_SectPr* sectPr);
};
