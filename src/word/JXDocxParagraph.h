// One paragraph of the Word page model: its text lines, the write-run groups made from them
// (one per line: text runs, tabs, pictures), and the paragraph properties derived from the
// measured space before it, its height and the space after it. Lengths are page points.
#pragma once

#include "foundation/JXGeometry.h"
#include "ooxml/JXDocxValueTypes.h"
#include "word/JXDocxObject.h"

#include <algorithm>
#include <cmath>

class JXArray;
class JXString;
class JXDocxRunPict;
class JXDocxRunText;
class JXDocxRunTextLine;

class JXDocxParagraph : public JXDocxObject {
public:
    JXDocxParagraph();
    // The paragraph of a column: its lines converted to groups, the properties resolved. The
    // first word is measured when getFirstWordWidth first asks.
    JXDocxParagraph(JXArray* lines, float yBefore, float yHeight, float yAfter, JXRect columnFrame,
                    JXDocx_PPr_JC jc, JXDocx_SectPr sectPr);
    ~JXDocxParagraph() override;
    JXDocxParagraph(const JXDocxParagraph&) = delete;
    JXDocxParagraph& operator=(const JXDocxParagraph&) = delete;

    // Copies of the properties, text and measurements; the same lines and groups.
    JXObject* copy() override;
    JXDocxParagraph* retain() override;
    const char* idClassName() override { return "P15JXDocxParagraph"; }
    const char* className() override { return "JXDocxParagraph"; }
    const char* descriptionN(int) override { return idClassName(); }

    void writeWithXMLWriter(JXXMLFileWriter* writer) override;
    void writeWithWriter_TXT(JXTextFileWriter* writer, bool inlineText) override;
    // One p element with its text runs, the pictures in a div before or after it. isLast
    // marks the last paragraph of a page, which ends without the line-break class.
    void writeWithWriter_HTML(JXHTMLFileWriter* writer, bool isLast) override;

    // Blank paragraphs that together fill the height; a new array.
    static JXArray* BlankParagraphs(float height, float lineHeight, float leftIndent,
                                    float rightIndent, JXDocx_PPr_JC jc, JXDocx_RPr rPr,
                                    JXDocx_SectPr sectPr, float y, JXRect frame);
    // The first paragraph of the array, or null. Borrowed.
    static JXDocxParagraph* FirstParagraph(JXArray* objects);

    void addRunTextArray(JXArray* runs);
    // Gap decisions between the runs of each line: spacing, spaces, tabs or merges. Also
    // points the runs at this paragraph's properties and sets contentFrame, the union of the
    // text runs' frames as the conversion leaves them.
    void convertToWriteRunArray();
    // One group of every object of every line, unchanged.
    void convertToWriteRunArrayFloatRunPict();
    void resolvePProperty();
    // Measures the first line's first word and its width.
    void updateFirstWord();
    // The first word (borrowed; null for none), measured at the first call as the width is.
    JXString* getFirstWord();
    // The first word's width, measured at the first call. Only the merge search asks, for the
    // paragraphs of a column before any merge of theirs; nothing changes a paragraph's first
    // line from its making until then (a merge changes the lines of the paragraphs it took,
    // whose words were asked for before or are asked for no more), so the answer is the one
    // measured at the making, and the many paragraphs never asked are not measured.
    float getFirstWordWidth();
    // Anchors the floating object here: before the paragraph's own runs, after the objects
    // anchored here before it.
    void insertFloatRunPict(JXDocxRunPict* pict);
    // Anchors the floating object here after the paragraph's own runs: it reads after them.
    void appendFloatRunPict(JXDocxRunPict* pict);
    // Leader runs under typed-in text become spaces and underline that text.
    void fixOutsideSpacingError();

    void setSpaceLineBefore(float v) { pProperty.spacing.before = v; }
    void setSpaceLineAfter(float v) { pProperty.spacing.after = v; }
    void setSpaceLine(float v) { pProperty.spacing.line = v; }
    void setYBefore(float before, float height, float after);
    void setBlankParagraphSpaceLine(float line);

    bool isCanIgnore();
    bool isHaveSameFontSizeParagraph(JXDocxParagraph* other);
    // Autoreleased.
    JXArray* collectAllRunTextArray();
    JXRect getParagraphFrame();
    JXDocxRunTextLine* firstRunTextLine();
    float allTextWidth_FirstLine();
    bool isParagraphBlankText();
    JXDocxRunText* lastRunText();
    bool haveRunTab();
    // One stop per tab run; the caller frees the array with delete[].
    JXDocx_Tabs createTabsPropertyInParagraph();

    JXArray* writeRunGroupArray = nullptr;
    // The floating objects at the head of the first group of writeRunGroupArray.
    long floatRunPictCount = 0;
    JXDocx_PPr pProperty;
    JXDocx_RPr rProperty;
    JXDocx_SectPr sectProperty;
    JXArray* runTextLineArray = nullptr;
    bool columnBreak = false;
    JXRect columnFrame{};
    JXRect contentFrame{};
    JXString* paragraphText = nullptr;
    float yBefore = 0, yHeight = 0, yAfter = 0;

private:
    // The first line's first word and its width, once getFirstWordWidth has asked.
    float firstWordWidth = 0;
    JXString* firstWord = nullptr;
    bool firstWordPending = false;
    // Drops tabs and spreads each line's width difference over its runs: into the spacing
    // Word writes, or into the letter spacing of the HTML spans.
    void adjustJustifiedLines(bool forHTML = false);
};

// Gap rules of the run conversion.
constexpr double kJXDocxGapTightSlack = 0.1;
constexpr float kJXDocxGapTabMin = 3.1f;
constexpr double kJXDocxGapTallerRatio = 1.3;
constexpr float kJXDocxGapOverlapShare = 0.75f;
// Overlapping runs of two strings whose baselines lie this share of an em apart are stacked.
constexpr float kJXDocxGapStackedEmShare = 0.5f;
constexpr float kJXDocxGapHalf = 0.5f;
constexpr float kJXDocxGapTabSpaces = 1.5f;
constexpr float kJXDocxGapSmallShare = 1.0f / 3.0f;
// A kerning gap inside an Arabic word, after a letter that does not join the next, is under
// this share of the line's unspaced word gaps: 0.35 of them and less where seen.
constexpr float kJXDocxJoinedGapWordGapShare = 0.5f;
constexpr float kJXDocxGapOverlapHeights = 2.0f;
constexpr float kJXDocxGapMinFrame = 2.0f;
constexpr float kJXDocxGapWideSpaces = 3.0f;
// Leaders: typed-in text whose spacing stays under this share of its width may lie on one.
constexpr float kJXDocxLeaderCandidateShare = 0.6f;
constexpr float kJXDocxLeaderMaxOverlap = 5.0f;
// Line spacing of the paragraph: tolerance is a twelfth of the first line, at least 1.
constexpr float kJXDocxParagraphLineTolerance = 12.0f;
// Blank paragraphs: a line needs this much more than its height to be repeated.
constexpr float kJXDocxBlankLineSlack = 8.0f;
constexpr float kJXDocxBlankDefaultLine = 12.0f;
// Writers.
constexpr float kJXDocxMinLineSpacing = 5.0f;
constexpr float kJXDocxMinSpaceBefore = 0.5f;
constexpr float kJXDocxJustifyMaxShift = 4.0f;
constexpr float kJXDocxJustifyMinRuns = 5.0f;
constexpr int kJXDocxIndentNarrowMax = 6;
// Height of Latin capitals in ems, for lining up a large initial with its paragraph: Helvetica's
// are 0.72 em high, Times's 0.66 em.
constexpr float kJXDocxCapHeightEm = 0.7f;
// A large initial lines up with its paragraph when its capitals' top or its baseline lies
// within this many ems of the paragraph's text of the first line's top or of a line's baseline:
// drop caps set by hand stood up to 0.18 em off, a grade letter set beside a paragraph 0.8 em.
constexpr float kJXDocxInitialAlignEm = 0.35f;
// The points the writers take off a paragraph's side indents, for text of the given size, so
// that a face a little wider than the PDF's does not wrap a line the PDF kept whole.
inline int JXDocxParagraphSideRoom(float size) {
    return std::clamp((int)std::round(size / 5), 1, kJXDocxIndentNarrowMax);
}
// HTML: a page narrower than this has no usable width; an A4 text width is assumed then.
constexpr float kJXDocxHTMLMinPageWidth = 10.0f;
constexpr float kJXDocxHTMLDefaultTextWidth = 524.0f;
