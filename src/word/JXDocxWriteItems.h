// Small objects that travel in a section's write list next to the paragraphs: a bare section
// property or one empty paragraph with its properties, markers where sections and column
// groups begin and end, and tab runs inside a paragraph.
#pragma once

#include "word/JXDocxObject.h"
#include <string>

enum JXDocxSeparatorType : int32_t {
    JXDocxSeparatorType_None = 0,
    JXDocxSeparatorType_SectionStart = 1,
    JXDocxSeparatorType_SectionEnd = 2,
    JXDocxSeparatorType_ColumnsStart = 3,
    JXDocxSeparatorType_ColumnsEnd = 4
};

class JXDocxProperty : public JXDocxObject {
public:
    JXDocxProperty();
    ~JXDocxProperty() override = default;

    static JXDocxProperty* NewWriteSectProperty(JXDocx_SectPr sectPr);
    static JXDocxProperty* NewWrite1BlankParagraphWithProperty(JXDocx_PPr pPr, JXDocx_RPr rPr,
                                                               JXDocx_SectPr sectPr);

    JXObject* copy() override;
    JXDocxProperty* retain() override;
    const char* idClassName() override { return "P14JXDocxProperty"; }
    const char* className() override { return "JXDocxProperty"; }
    const char* descriptionN(int) override { return idClassName(); }

    // 1: a w:sectPr; 2: one empty w:p carrying the three properties; else nothing.
    void writeWithXMLWriter(JXXMLFileWriter* writer) override;
    // 1: one line break; 2: two.
    void writeWithWriter_TXT(JXTextFileWriter* writer, bool inlineText) override;
    void writeWithWriter_HTML(JXHTMLFileWriter*, bool) override {}

    int32_t propertyType = 0;
    JXDocx_PPr pProperty;
    JXDocx_RPr rProperty;
    JXDocx_SectPr sectProperty;
};

// A marker; writes nothing in any format.
class JXDocxSeparator : public JXDocxObject {
public:
    JXDocxSeparator() = default;
    ~JXDocxSeparator() override = default;

    static JXDocxSeparator* NewDocxSeparator(JXDocxSeparatorType type);

    JXObject* copy() override;
    JXDocxSeparator* retain() override;
    const char* idClassName() override { return "P15JXDocxSeparator"; }
    const char* className() override { return "JXDocxSeparator"; }
    const char* descriptionN(int) override { return idClassName(); }

    JXDocxSeparatorType separatorType = JXDocxSeparatorType_None;
};

// A jump to a tab stop between two pieces of text of a line.
class JXDocxRunTab : public JXDocxRun {
public:
    JXDocxRunTab();
    explicit JXDocxRunTab(const JXDocx_RPr& rPr);
    ~JXDocxRunTab() override = default;

    static JXDocxRunTab* RunTapWithTabPostion(float position, float width);
    // With rPr for its run property from the start, not the default one overwritten.
    static JXDocxRunTab* RunTapWithTabPostion(float position, float width, const JXDocx_RPr& rPr);

    JXObject* copy() override;
    JXDocxRunTab* retain() override;
    const char* idClassName() override { return "P12JXDocxRunTab"; }
    const char* className() override { return "JXDocxRunTab"; }
    const char* descriptionN(int) override { return idClassName(); }

    // A w:r with the run property and an empty w:tab.
    void writeWithXMLWriter(JXXMLFileWriter* writer) override;
    // Two spaces.
    void writeWithWriter_TXT(JXTextFileWriter* writer, bool inlineText) override;
    // An inline span as wide as the jump: a margin in the exact layout, a blank in text flow.
    void writeWithWriter_HTML(JXHTMLFileWriter* writer, bool lastSection) override;
    // A contents entry's leader in the page layout: its dots in a span of its width.
    void writeLeader_HTML(JXHTMLFileWriter* writer);
    // The tab stop: w:tab with w:val "left" and w:pos at the position.
    virtual void writeTabPropertyWithXMLWriter(JXXMLFileWriter* writer);

    float tabPosition = 0;
    float tabWidth = 0;
    // The tab of a contents entry: its stop is a right stop at tabPosition, the jump filled
    // with dots.
    bool dotLeader = false;
    // The stop of a right-to-left contents entry, its title first and its page number last in
    // reading order: the paragraph reads from the right, where the stop's place is measured
    // from, and the number ends at tabPosition, its left end on the page.
    bool fromRight = false;
    // The dots an HTML page shows in a leader tab (dotLeader), spread over tabWidth.
    std::string leaderText;
};
