// The page box and the column grid of the HTML output: what a page writes around its sections,
// and what a multi-column section writes around its columns. Lengths are page points,
// written in rem in the exact page layout and in percent of the text width in text flow.
#pragma once

#include "foundation/JXGeometry.h"
#include "ooxml/JXDocxValueTypes.h"

#include <functional>
#include <string>

class JXArray;
class JXDED2IdirOptions;
class JXDocxObject;
class JXHTMLFileWriter;

// What the section writer needs of a section: its frames, its section property (handed to
// every child) and how many column arrays it laid out.
struct JXHTMLSectionInfo {
    JXDocx_SectPr* sectProperty = nullptr;
    JXRect sectionFrame{};
    JXRect columnGroupFrame{};
    long columnArrayCount = 0;
};

// How the section writer tells paragraphs apart in the write list; the paragraph model
// answers these. An unset test answers false.
struct JXHTMLParagraphTests {
    std::function<bool(JXDocxObject*)> isParagraph;
    std::function<bool(JXDocxObject*)> canIgnore;
    std::function<bool(JXDocxObject*)> startsNewColumn;
    std::function<bool(JXDocxObject*)> hasOwnSectProperty;
};

class JXHTMLPageWriter {
public:
    // The comment "Page n", then in the exact and text flow layouts the page div and its
    // content div, left open for the sections. Other layouts write only the comment.
    static void WritePageStart(const JXDED2IdirOptions* options, JXHTMLFileWriter* writer,
                               long position, const JXDocx_SectPr& page);
    // Closes what WritePageStart opened.
    static void WritePageEnd(const JXDED2IdirOptions* options, JXHTMLFileWriter* writer);

    // The style of a section's column grid. The column group is padded by a point when it
    // starts right of the section.
    static std::string ColumnGridStyle(const JXDED2IdirOptions* options,
                                       const JXDocx_SectPr& section, JXRect sectionFrame,
                                       JXRect columnGroupFrame);
    // Opens the grid div (closed by the caller with two end tags, column and grid).
    static void WriteColumnGridStart(const JXDED2IdirOptions* options, JXHTMLFileWriter* writer,
                                     const JXDocx_SectPr& section, JXRect sectionFrame,
                                     JXRect columnGroupFrame);
    // The comment "Column i / n" and the column div, left open.
    static void WriteColumnStart(JXHTMLFileWriter* writer, long index, long count);
    // Writes a section's write list: every object gets its container frame (the section,
    // or its column inside a grid) and the section property before it is written; ignorable
    // paragraphs are skipped. Only the last paragraph without a section property of its own
    // of the page's last section is written as the last. A grid opened by a columns-start
    // marker is always closed, and columns open and close only inside a grid.
    static void WriteSection(const JXDED2IdirOptions* options, JXHTMLFileWriter* writer,
                             JXArray* writeList, const JXHTMLSectionInfo& section,
                             bool isLastSection, const JXHTMLParagraphTests& tests);
    // The box of column index inside the column group: equal columns step by width plus
    // space, others by the widths and spaces of the columns before.
    static JXRect ColumnFrame(const JXDocx_SectPr& section, JXRect columnGroupFrame, long index);
};
