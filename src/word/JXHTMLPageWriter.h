// The page box and the column grid of the HTML output: what a page writes around its sections,
// and what a multi-column section writes around its columns. Lengths are page points,
// written in rem in the exact page layout and in percent of the text width in text flow.
#pragma once

#include "foundation/JXGeometry.h"
#include "ooxml/JXDocxValueTypes.h"

#include <string>

class JXDED2IdirOptions;
class JXHTMLFileWriter;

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
    // The box of column index inside the column group: equal columns step by width plus
    // space, others by the widths and spaces of the columns before.
    static JXRect ColumnFrame(const JXDocx_SectPr& section, JXRect columnGroupFrame, long index);
};
