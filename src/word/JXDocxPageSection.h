// A page section: a band of a page laid out with one column structure. It keeps its write
// list, the ordered objects its writers walk: paragraphs (one per text line for now), the
// section property that ends the section, and markers where a section begins and ends.
#pragma once

#include "driver/JXDocxValueTypes.h"
#include "foundation/JXGeometry.h"

#include <string>
#include <vector>

class JXDocxPage;
class JXXMLFileWriter;
class JXTextFileWriter;

enum JXDocxSeparatorType {
    JXDocxSeparatorType_None = 0,
    JXDocxSeparatorType_SectionStart = 1,
    JXDocxSeparatorType_SectionEnd = 2,
    JXDocxSeparatorType_ColumnsStart = 3,
    JXDocxSeparatorType_ColumnsEnd = 4
};

enum JXDocxWriteItemKind {
    JXDocxWriteItem_Paragraph = 0,   // one text line of the page
    JXDocxWriteItem_Separator = 1,   // writes nothing
    JXDocxWriteItem_SectProperty = 2 // the section property of a section's last paragraph
};

struct JXDocxWriteItem {
    JXDocxWriteItemKind kind;
    int value; // the line index, or the separator type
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

class JXDocxPageSection {
public:
    JXDocxPageSection(JXDocxPage* page, JXDocx_SectPr sectProperty);

    void addLine(int lineIndex) { lines.push_back(lineIndex); }
    // Builds the write list: section start, the lines in order, section end.
    void createXMLObjects();
    void writeWithXMLWriter(JXXMLFileWriter* writer, bool flag);
    void writeWithWriter_TXT(JXTextFileWriter* writer, bool inlineText);

    JXDocxPage* page;
    JXDocx_SectPr sectProperty;
    JXRect sectionFrame{};
    bool isDocumentFirstPage = false;
    bool isDocumentLastPage = false;
    bool isPageHeadSection = false;
    bool isPageFootSection = false;
    std::vector<int> lines;
    std::vector<JXDocxWriteItem> writeObjectArray;

private:
    void computeMargins();
    void writeParagraph(JXXMLFileWriter* w, int lineIndex, bool withSectPr);
    void writeSectProperty(JXXMLFileWriter* w);
    float writtenBottom_ = 0;
};

// The text of a line as plain text: glyphs joined, word gaps as spaces, wide gaps as two
// spaces.
std::string JXDocxLineText(JXDocxPage* page, int lineIndex);
