// A page section: a band of a page laid out with one column structure. It keeps its write
// list, the ordered objects its writers walk: paragraphs (one per text line for now), the
// section property that ends the section, and markers where a section begins and ends.
#pragma once

#include "foundation/JXGeometry.h"
#include "ooxml/JXDocxValueTypes.h"
#include "word/JXDocxObject.h"

#include <string>
#include <vector>

class JXArray;
class JXDocxPage;
class JXDocxTable;
class JXDocxRunTextLine;
class JXDocxParagraph;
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

// Space between Word columns, points: the least, the most, and the margin kept from the text.
constexpr float kJXDocxColumnSpaceMin = 0.2836f;
constexpr float kJXDocxColumnSpaceMax = 35.45f;
constexpr double kJXDocxColumnSpaceMargin = 2.836;
// Steps by which a fitting space is narrowed.
constexpr float kJXDocxColumnSpaceStep1 = 4.0f;
constexpr float kJXDocxColumnSpaceStep2 = 6.0f;

// Lines to paragraphs: a space below a line beyond twice its height plus this becomes blank
// paragraphs; head space above the group beyond its first line plus this too.
constexpr float kJXDocxBlankAfterSlack = 8.0f;
constexpr float kJXDocxHeadMinLine = 5.0f;
// An empty column is filled with blank paragraphs of this height.
constexpr float kJXDocxEmptyColumnHeight = 24.0f;
// The last line's gap may extend the group when the lines' heights differ by less than this.
constexpr float kJXDocxFootHeightTolerance = 2.0f;

// Merging one-line paragraphs: a blank after a line keeps this much more than the line; wide
// gaps, pitch and edge tolerances of lines that read as one paragraph.
constexpr float kJXDocxBlankKeepSlack = 8.0f;
constexpr double kJXDocxMergeMaxGapHeights = 3.7;
constexpr float kJXDocxMergeMaxGap = 120.0f;
constexpr float kJXDocxMergeHeightShareDiff = 0.2f;
constexpr float kJXDocxMergePitchTolerance = 2.0f;
constexpr float kJXDocxMergePitchSlack = 0.3f;
constexpr float kJXDocxMergeMinChars = 3.0f;
constexpr float kJXDocxMergeMinWidth = 15.0f;
constexpr float kJXDocxMergeFirstIndentHeights = 4.1f;
constexpr float kJXDocxMergeContentRightSlack = 3.0f;
constexpr float kJXDocxMergeTwipRounding = 0.1f;
constexpr float kJXDocxMergeIndentStep = 1.0f;

// Plain text writes no more blank lines in a row than this.
constexpr int kJXDocxTextBlankLinesMax = 2;

// Space below the columns under this is no foot blank: the bottom paragraph keeps it.
constexpr float kJXDocxFootBlankMin = 8.0f;

// Edges and centres of lines agree within this.
constexpr float kJXDocxAlignTolerance = 3.0f;
// A line this narrow or narrower follows its column.
constexpr float kJXDocxAlignMinWidth = 2.0f;
// Left edges this close to the previous line's keep its alignment.
constexpr float kJXDocxAlignSameLeft = 1.0f;
// A line leaving less than this (and less than its height) of its column uncovered spans it.
constexpr float kJXDocxAlignSpanSlack = 10.0f;
// Growing tolerances of the line alignment: a second step, then steps of kJXDocxAlignStep up
// to kJXDocxAlignLast.
constexpr float kJXDocxAlignSecond = 8.0f;
constexpr float kJXDocxAlignStep = 5.0f;
constexpr float kJXDocxAlignLast = 1023.0f;
// Shares of the trend: at least this share of lines justified on both edges makes "both".
constexpr float kJXDocxAlignBothShare = 0.5f;
// Paragraphs to merge: edges agree within a tenth of the first line's height, at least 1.
constexpr float kJXDocxMergeAlignShare = 10.0f;

// The section type of a frame's sections (text boxes, table cells): no closing section
// property is written for them.
constexpr int32_t kJXDocxFrameSectionType = 6;
// Where a section lives.
constexpr int32_t kJXDocxSectionAreaPage = 0;
constexpr int32_t kJXDocxSectionAreaTextBox = 1;
constexpr int32_t kJXDocxSectionAreaTableCell = 2;

class JXDocxPageSection : public JXDocxObject {
public:
    JXDocxPageSection(JXDocxPage* page, JXDocx_SectPr sectProperty);
    ~JXDocxPageSection() override;
    JXDocxPageSection(const JXDocxPageSection&) = delete;
    JXDocxPageSection& operator=(const JXDocxPageSection&) = delete;

    // A new section with the same page, property, area, flags and frames, its columns laid out
    // again, copies of its paragraph arrays, and the same tables and write list (shared).
    JXObject* copy() override;
    JXDocxPageSection* retain() override {
        JXObject::retain();
        return this;
    }
    const char* idClassName() override { return "P17JXDocxPageSection"; }
    const char* className() override { return "JXDocxPageSection"; }
    const char* descriptionN(int) override { return idClassName(); }
    using JXDocxObject::writeWithXMLWriter;

    // The section of a page without content: one empty paragraph at the top margin, the rest
    // of the text area its foot blank height. The caller owns it.
    static JXDocxPageSection* BlankPageSectionWithSectProperty(JXDocx_SectPr sectProperty,
                                                               int32_t area);
    // The frame form of the column layout: the text runs of a text box or a table cell, whose
    // box is given as the margins of sectPr, laid out in sections; the vertical alignment of the
    // text in its frame goes into every section's property. A new array (count 1) of new
    // sections whose page is not set; page only receives the large initials as text boxes.
    static JXArray* CreatePageSection(JXArray* runs, JXDocx_SectPr sectPr, int32_t area,
                                      bool isColumnMode, JXDocxPage* page);
    // Searching from the end, the last paragraph of the objects; one with a section break
    // counts only when asked. Borrowed; null when none.
    static JXDocxParagraph* LastParagraph(JXArray* objects, bool withSectionBreak);
    int32_t verticalAlignment() const { return (int32_t)sectProperty.vAlign; }
    // A new array (count 1) of the section's text runs, column by column, line by line.
    JXArray* collectAllRunTextArray();
    // Takes the height out of the first paragraph's spacing before and then the last
    // paragraph's spacing after, in every column; returns what the last column could not give.
    float moveUpParagraphIfNeed(float height);

    void addLine(int lineIndex) { lines.push_back(lineIndex); }
    // Builds the write list: section start, the lines in order, the section property where
    // the page ends, section end.
    void createXMLObjects();
    void writeWithXMLWriter(JXXMLFileWriter* writer, bool flag);
    void writeWithWriter_TXT(JXTextFileWriter* writer, bool inlineText);
    void writeWithWriter_HTML(JXHTMLFileWriter* writer, bool isLastSection);

    // ---- the write list of a laid-out section ----
    // Head blanks, the columns' paragraphs between column markers, foot blanks and the
    // section breaks Word needs around a multi-column part.
    void createXMLObjectsOfColumns();
    // Blank paragraphs for the space below the column group.
    JXArray* createFootBlankParagraphArray();
    bool isPageBreakRule(bool conditions);

    // ---- anchors of floating objects ----
    // The first paragraph of the layout without a section break: from the write list when
    // asked, else column by column; null when there is none. Borrowed.
    JXDocxParagraph* firstParagraph(bool fromWriteList);
    // The paragraph that holds a floating object whose top-left corner is the point, from the
    // write list or from the columns; null when none. Borrowed.
    JXDocxParagraph* getParagraphForInsertPoint(JXPoint point, bool fromWriteList);

    // ---- lines to paragraphs ----
    // Takes the columns (arrays of lines, left to right), fits them into the band and makes
    // one paragraph per line, blank paragraphs where the vertical gaps are large.
    void setColumnGroupArray(JXArray* columns);
    // Groups of lines that overlap vertically, lines forming one visual line merged; a new
    // array of arrays.
    static JXArray* CreateLineArrayMerged(JXArray* lines);
    // The same from the lines' bands as JXDocxRunTextLine::GroupIntersectRunTextLineArrayY
    // makes them; takes the bands over.
    static JXArray* CreateLineArrayMergedFromBands(JXArray* bands);
    // New columns whose lines that form one visual line are merged.
    static JXArray* MergeRunTextLineWithColumGroupArray(JXArray* columns);
    // Lets the column group reach down into free space below it.
    void updateColumnGroupFrame();
    // The frame of column j: its Word column's x and width, the column group's height.
    JXRect columnFrameAt(long j);

    // ---- paragraph merging and spacing ----
    // Evens out twip rounding, hands spacing between paragraphs over and, when the options
    // ask for it (or mergeLines is true), merges one-line paragraphs into real paragraphs.
    void optimizeParagraphs();
    void optimizeParagraphs(bool mergeLines);
    // New column arrays with the space between paragraphs moved into the second's spacing.
    JXArray* autoFitParagraphSpacing(int mode);
    JXArray* mergeParagraphsIfNeed(JXArray* paragraphs);
    // The leading paragraphs that read as one (at least the first); sets *jc when two or more.
    static JXArray* findMergeParagraphs(JXArray* paragraphs, JXDocx_PPr_JC* jc);
    // The same for the paragraphs from index start on.
    static JXArray* findMergeParagraphs(JXArray* paragraphs, long start, JXDocx_PPr_JC* jc);
    // One paragraph of them (retained: the caller releases it).
    static JXDocxParagraph* mergeParagraphs(JXArray* paragraphs, JXDocx_PPr_JC jc);

    // ---- the Word column property from the columns' lines ----
    // The narrowest gap between neighbouring columns less a margin, within the space limits.
    float minSeparatedColumSpace();
    // Whether even columns with the space fit between the columns' text; narrows the space.
    bool isPageSectionEquallySeparatedColums(float* space);
    // Fills sectProperty's columns from columnGroupArray; one column leaves it alone.
    void createSectProperty_Cols();
    // The rightmost x of the lines, each with its trailing space.
    static float _maxRightXOfLineArrayA_SpaceBehind(JXArray* lines);

    // ---- alignment from the geometry of lines ----
    // The largest number of lines sharing the edge or centre of the kind, within
    // kJXDocxAlignTolerance.
    static long NumberOf(JXArray* lines, JXDocx_PPr_JC kind);
    // NumberOf the lines from index `from` on, for left, right, centre and both edges in that
    // order, each edge sorted once for all four.
    static void AlignCounts(JXArray* lines, long from, long counts[4]);
    // The dominant alignment of a column's lines.
    static JXDocx_PPr_JC RecognizeTextAlignTrend(JXArray* lines, JXRect contentFrame,
                                                 JXRect columnFrame);
    static JXDocx_PPr_JC RecognizeTextAlign(JXDocxRunTextLine* line, JXDocxRunTextLine* previous,
                                            JXDocx_PPr_JC previousJc, JXDocx_PPr_JC trend,
                                            JXRect contentFrame, JXRect columnFrame);
    // The alignment paragraphs would have merged into one, judged by their first lines.
    static JXDocx_PPr_JC Recognize2LineTextAlignForMerger(JXArray* paragraphs);
    static JXDocx_PPr_JC Recognize3LineTextAlignForMerger(JXArray* paragraphs);
    static JXDocx_PPr_JC Recognize4LineTextAlignForMerger(JXArray* paragraphs);

    // ---- tables in the flow ----
    // Places the tables that lie over blank paragraphs of a column into that column, in the
    // paragraphs' place; removes the placed tables from the array.
    void placeTablesInColumns(JXArray* tables);
    // Places what tables it can in the columns, then appends every column object to the write
    // list; a later page's head section gives a first paragraph's tall space before its own
    // blank paragraphs.
    void writeContentWithTableArray(JXArray* tables);
    // Takes out of the tables those the written objects hold.
    static void removePlacedTables(JXArray* tables, JXArray* written);
    void ensurePictureParagraph();
    // Appends an object, retained, to the write list, which it then reads the section's
    // property through.
    void addToWriteList(JXDocxObject* object);
    // The objects that replace the paragraphs of the tables' area (JXDocxTable, JXDocxParagraph).
    static JXArray* InsertTables(JXArray* tables, JXArray* paragraphs, JXArray* above,
                                 JXArray* below);
    // The tables it places with the blank paragraphs around them; the tables it does not place
    // leave the array. above and below are arrays of columns (paragraph arrays).
    static JXArray* CreateParagraphsAndTables(JXArray* tableArrayA, bool isTableAreaBlankA,
                                              JXRect blankFrame, JXDocxParagraph* reference,
                                              JXArray* above, JXArray* below);
    // Whether the paragraph can give up the overlap (negative) plus 0.1 of its spacing, from
    // after or from before first; gives it when apply is true.
    static bool BorrowParagraph(JXDocxParagraph* p, float overlap, bool fromAfter, bool apply);
    static bool BorrowParagraphColumn(JXArray* column, float overlap, bool fromAfter, bool apply);
    // Adds the height to the spacing before of the column's first paragraph, or after its last.
    static bool GiveYSpaceByColumn(float height, bool toBefore, JXArray* column);
    static JXRect FrameOfParagraphArray(JXArray* paragraphs, bool unused);
    // The tables that, shrunk by up to 20 on every side, lie in the frame; a new array.
    static JXArray* FindTablesInBlankFrame(JXRect frame, JXArray* tables);
    static int Comparator_SortTableArraysByXY(const void* a, const void* b);

    JXDocxPage* page;
    JXDocx_SectPr sectProperty;
    JXRect sectionFrame{};
    bool isDocumentFirstPage = false;
    bool isDocumentLastPage = false;
    bool isPageHeadSection = false;
    bool isPageFootSection = false;
    std::vector<int> lines;
    JXArray* writeObjectArray = nullptr; // of JXDocxObject; null until built
    // Columns left to right, each a JXArray of JXDocxRunTextLine; null until laid out.
    JXArray* columnGroupArray = nullptr;
    // The column table sectProperty's columns point into: held here by value, so copies of
    // the section property never own or free it.
    std::vector<JXDocx_Col> columnTable;
    JXRect columnGroupFrame{};
    // Per column, its paragraphs in order; null until laid out.
    JXArray* columnParagraphArray = nullptr;
    // Blank paragraphs between the band top and the column group; null until laid out.
    JXArray* headBlankParagraphArray = nullptr;
    float footBlankHeight = 0;
    // 0 page body, 1 text box, 2 table cell.
    int32_t sectionArea = 0;
    // The section above in the same page; not retained: the page owns both.
    JXDocxPageSection* previousSection = nullptr;
    // Blank paragraphs below the column group; the foot blanks go straight into the write
    // list, so this stays empty.
    JXArray* footBlankParagraphArray = nullptr;
    // The tables the page gave this section (JXDocxTable); null until given.
    JXArray* tableArray = nullptr;
    // Tables of the section that could not join the text flow; each floats in a text box.
    JXArray* floatTableArray = nullptr;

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
std::string JXDocxTextLineText(JXDocxRunTextLine* line);
// The runs of a line as w:r elements of one style each, wide gaps as w:tab.
void JXDocxWriteLineRuns(JXXMLFileWriter* writer, JXDocxRunTextLine* line);
// The same runs as HTML spans, each styled against the paragraph that holds them.
void JXDocxWriteLineRunsHTML(JXHTMLFileWriter* writer, JXDocxRunTextLine* line,
                             const JXDocx_PPr& paragraph);
// Where a line is placed: its frame, or the first glyph's box for turned text.
JXRect JXDocxLineWrittenBox(JXDocxRunTextLine* line);
