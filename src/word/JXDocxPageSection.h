// A page section: a band of a page laid out with one column structure. It keeps its write
// list, the ordered objects its writers walk: paragraphs (one per text line for now), the
// section property that ends the section, and markers where a section begins and ends.
#pragma once

#include "ooxml/JXDocxValueTypes.h"
#include "foundation/JXGeometry.h"
#include "word/JXDocxObject.h"

#include <string>
#include <vector>

class JXArray;
class JXDocxPage;
class JXDocxTable;
class JXDocxPageSection;
class JXXMLFileWriter;
class JXTextFileWriter;
class JXHTMLFileWriter;

// One text line written as a paragraph: the simplest paragraph, until the paragraph model
// takes over. The last one of a page may carry the page's section property.
class JXDocxLineParagraph : public JXDocxObject {
public:
    JXDocxLineParagraph(JXDocxPageSection* section, int lineIndex);
    const char* idClassName() override { return "P19JXDocxLineParagraph"; }
    const char* className() override { return "JXDocxLineParagraph"; }
    const char* descriptionN(int) override { return idClassName(); }
    void writeWithXMLWriter(JXXMLFileWriter* writer) override;
    void writeWithWriter_TXT(JXTextFileWriter* writer, bool inlineText) override;
    void writeWithWriter_HTML(JXHTMLFileWriter* writer, bool lastSection) override;

    JXDocxPageSection* section; // not retained: the section holds the paragraph
    int lineIndex;
    bool carriesSectProperty = false;
};

// Lengths of the paragraph layout (points).
constexpr float kJXDocxMinTextWidth = 36.0f;
// A gap inside a line wider than this many ems is written as a tab.
constexpr float kJXDocxTabGapEm = 3.0f;
// A gap wider than this share of a space width, and at least kJXDocxSpaceGapEmMin ems, is a
// word space.
constexpr float kJXDocxSpaceGapOfSpaceWidth = 0.5f;
constexpr float kJXDocxSpaceGapEmMin = 0.12f;
constexpr float kJXDocxDefaultSpaceEm = 0.25f;

// The page's pictures, shapes and turned text, placed on the page absolutely, in one paragraph
// of the smallest height at the top of the page; in plain text only the turned text.
class JXDocxPictureParagraph : public JXDocxObject {
public:
    explicit JXDocxPictureParagraph(JXDocxPageSection* section) : section(section) {}
    const char* idClassName() override { return "P22JXDocxPictureParagraph"; }
    const char* className() override { return "JXDocxPictureParagraph"; }
    const char* descriptionN(int) override { return idClassName(); }
    void writeWithXMLWriter(JXXMLFileWriter* writer) override;
    // The page's turned text.
    void writeWithWriter_TXT(JXTextFileWriter* writer, bool inlineText) override;
    // A paragraph-pict div with the page's shapes, pictures and turned text.
    void writeWithWriter_HTML(JXHTMLFileWriter* writer, bool lastSection) override;

    JXDocxPageSection* section; // not retained: the section holds the paragraph
};

// Height of the paragraph that holds a page's pictures (points).
constexpr float kJXDocxPictureParagraphHeight = 1.0f;
// A gap above an in-flow table up to this height is its space before; above it, a blank
// paragraph (points).
constexpr float kJXDocxTableSpaceMax = 3.1f;
// A line that shares more than this share of its height with a table's band stands beside it.
constexpr float kJXDocxBesideShare = 0.5f;

class JXDocxPageSection {
public:
    JXDocxPageSection(JXDocxPage* page, JXDocx_SectPr sectProperty);
    ~JXDocxPageSection();
    JXDocxPageSection(const JXDocxPageSection&) = delete;
    JXDocxPageSection& operator=(const JXDocxPageSection&) = delete;

    void addLine(int lineIndex) { lines.push_back(lineIndex); }
    // Builds the write list: section start, the lines in order, the section property where
    // the page ends, section end.
    void createXMLObjects();
    void writeWithXMLWriter(JXXMLFileWriter* writer, bool flag);
    void writeWithWriter_TXT(JXTextFileWriter* writer, bool inlineText);
    void writeWithWriter_HTML(JXHTMLFileWriter* writer, bool isLastSection);

    JXDocxPage* page;
    JXDocx_SectPr sectProperty;
    JXRect sectionFrame{};
    bool isDocumentFirstPage = false;
    bool isDocumentLastPage = false;
    bool isPageHeadSection = false;
    bool isPageFootSection = false;
    std::vector<int> lines;
    JXArray* writeObjectArray = nullptr; // of JXDocxObject; null until built

    // Writes one line as a paragraph placed below the one written before it.
    void writeParagraph(JXXMLFileWriter* w, int lineIndex, bool withSectPr);
    void writePictureParagraph(JXXMLFileWriter* w);
    void writeTable(JXXMLFileWriter* w, JXDocxTable* table, bool afterTable);
    void writeBlankParagraph(JXXMLFileWriter* w, float height);
    void writeParagraphHTML(JXHTMLFileWriter* w, int lineIndex, bool isLast);
    void writePictureParagraphHTML(JXHTMLFileWriter* w);

private:
    std::vector<JXDocxTable*> tablesOfSection();
    void placeTable(JXDocxTable* table);
    void computeMargins(const std::vector<JXDocxTable*>& tables);
    float writtenBottom_ = 0;
};

// The text of a line as plain text: glyphs joined, word gaps as spaces, wide gaps as two
// spaces.
std::string JXDocxLineText(JXDocxPage* page, int lineIndex);
struct JXDocxTextLine;
std::string JXDocxTextLineText(const JXDocxTextLine& line);
// The runs of a line as w:r elements of one style each, wide gaps as w:tab.
void JXDocxWriteLineRuns(JXXMLFileWriter* writer, const JXDocxTextLine& line);
// The same runs as HTML spans, each styled against the paragraph that holds them.
void JXDocxWriteLineRunsHTML(JXHTMLFileWriter* writer, const JXDocxTextLine& line,
                             const JXDocx_PPr& paragraph);
