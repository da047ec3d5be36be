// A text line: the runs of a page that share a baseline, ordered left to right, with the gaps
// between them. Columns intersect the gaps across lines; sections and paragraphs read the
// line's frame, baseline and widths. Lengths are page points, y growing downwards.
#pragma once

#include "foundation/JXGeometry.h"
#include "foundation/JXObject.h"

#include <cstdint>

class JXArray;
class JXString;
class JXDocxRunText;
class JXDocxFontAnswers;

// The gap between two neighbouring runs of a line, or before the first or after the last run.
class JXDocxRunTextLineSpace : public JXObject {
public:
    JXDocxRunTextLineSpace();
    ~JXDocxRunTextLineSpace() override;
    JXDocxRunTextLineSpace* retain() override;
    const char* idClassName() override { return "P22JXDocxRunTextLineSpace"; }
    const char* className() override { return "JXDocxRunTextLineSpace"; }
    const char* descriptionN(int) override { return idClassName(); }

    // A new gap retaining the runs; null when both are null.
    static JXDocxRunTextLineSpace* NewRunTextLineSpaceWithLeftRunText(JXDocxRunText* left,
                                                                      JXDocxRunText* right);

    JXRect spaceRect{};
    JXDocxRunText* leftRunText = nullptr;  // null before the first run
    JXDocxRunText* rightRunText = nullptr; // null after the last run
};

// Width given to the gap after a line's last run: it reaches past any page.
constexpr float kJXDocxLineSpaceOpenWidth = 99999.9f;
// Width of the gap recorded between two runs that overlap, centred on the right run's edge.
constexpr float kJXDocxLineSpaceOverlapWidth = 0.2f;

class JXDocxRunTextLine : public JXObject {
public:
    JXDocxRunTextLine();
    // The line of the runs, processed.
    explicit JXDocxRunTextLine(JXArray* runs);
    // The line of an array nobody else changes, processed: the line takes the caller's
    // reference, and the information, text and gaps come once, from the processed runs,
    // without the empty ones a new line starts with.
    JXDocxRunTextLine(JXArray* runs, JXDocxFontAnswers* answers);
    ~JXDocxRunTextLine() override;
    JXDocxRunTextLine(const JXDocxRunTextLine&) = delete;
    JXDocxRunTextLine& operator=(const JXDocxRunTextLine&) = delete;

    JXObject* copy() override;
    JXDocxRunTextLine* retain() override;
    const char* idClassName() override { return "P17JXDocxRunTextLine"; }
    const char* className() override { return "JXDocxRunTextLine"; }
    const char* descriptionN(int) override { return idClassName(); }

    // A new array of the same runs (empty for null), then the line information from them.
    void setRunTextArray(JXArray* runs);
    // The same for an array nobody else changes: the line keeps it, taking the caller's
    // reference, instead of holding every run a second time.
    void takeRunTextArray(JXArray* runs);
    void addRunTextArray(JXArray* runs);
    // Null or empty keeps every field as it is.
    void updateLineInfo(JXArray* runs);
    // Merges runs that continue one another, orders the rest by left edge and builds the gaps
    // and lineText. The page's font answers (may be null) serve the joined runs' fitting.
    void processRunTextArray(JXDocxFontAnswers* answers = nullptr);
    // The gaps of the runs (a new array); replaces lineText.
    JXArray* _findRowSpace(JXArray* runs);

    float getMaxSpaceWidth();
    float getTextWidth(JXString* text);
    // Appends a blank to the run the line's reading ends with (readingLastRun).
    void addBlankSpaceTextBehind();
    // The run the line reads last: its last, or, for a line that reads mainly from the right,
    // the last of its leftmost stretch of one direction (a number or a Latin word there reads
    // after the right-to-left words, as the paragraph orders them). Null without runs.
    JXDocxRunText* readingLastRun();
    float behindTextSpaceWidth();
    void removeScript();
    static bool IsScriptLine(JXDocxRunTextLine* line);

    float yBottomMax() const { return lineFrame.origin.y + lineFrame.size.height; }

    // ---- analyses of arrays of lines or runs ----
    // They keep no state and leave their inputs alone unless noted; arrays they return are
    // new (the caller releases them), lines and runs they return are borrowed.
    static JXRect FrameOfLineArray(JXArray* lines);
    static JXRect GetRunTextLineUnionFrame(JXArray* lines);
    static float WidthOfLineArray(JXArray* lines);
    static JXDocxRunTextLine* FindBottomRunTextLine(JXArray* lines);
    static JXDocxRunText* FindNewScanRunText(JXArray* runs);
    static bool IsBlankSpaceRunTextArray(JXArray* runs);
    static JXArray* FindBlankSpaceRunTextArray(JXArray* runs);
    static JXArray* FindDuplicateRunTexts(JXArray* runs);
    static float WordWidthForRunTextArray(JXArray* runs, bool useOutsideSpacing);
    // Null for none, the run itself for one; else the runs merged into the first (changed).
    static JXDocxRunText* MergeLeft2RightRunTextArray(JXArray* runs);

    static JXArray* SortRunTextArrayByIndex(JXArray* runs);
    static JXArray* SortRunTextLineArrayByIndex(JXArray* lines);
    static JXArray* SortRunTextLineArrayByTopY(JXArray* lines);
    static JXArray* SortRunTextLineArrayByBaseY(JXArray* lines);

    static JXArray* FindIntersectRunTextLineArrayY(JXArray* lines);
    // The bands FindIntersectRunTextLineArrayY takes one after another from what remains of
    // the lines, top to bottom: an array of new arrays.
    static JXArray* GroupIntersectRunTextLineArrayY(JXArray* lines);
    static JXArray* FindOverlapRunTextLineY(JXArray* lines);
    // The same for the lines from start on, without a copy of them.
    static JXArray* FindOverlapRunTextLineY(JXArray* lines, long start);
    static JXArray* FindIntersectRunTextLineArray(JXArray* lines);
    static bool IsRunTextLineSameDistanceY(JXArray* lines);

    static bool IsRunLineArrayMergeWidthEnough(JXArray* lines);
    static bool IsRunLineArrayMergeHeightEnough(JXArray* lines);
    static bool HaveXOverlapRunTextArray(JXArray* runs);
    static JXArray* FindRunTextLineArrayAs1Line(JXArray* lines, bool seedTallest);
    // The same for lines already in the order SortRunTextLineArrayByBaseY gives.
    static JXArray* FindRunTextLineArrayAs1LineSorted(JXArray* byBase, bool seedTallest);
    // Null for none; the line retained for one; else a new line of all runs.
    static JXDocxRunTextLine* MergeRunTextLineArray(JXArray* lines);

    // Sorts the given array by drawing order in place.
    static bool IsRunTextArrayPDFTextIndexContinuous(JXArray* runs);
    static bool IsRunLineArrayPDFTextIndexContinuous(JXArray* lines);
    static JXArray* FindRunTextLineArrayIndexContinuous(JXArray* lines);
    static JXArray* SplitRunTextLineForContinuous(JXDocxRunTextLine* line);
    static JXArray* SplitRunTextLineArrayContinuous(JXArray* lines);

    static bool IsScriptRunTextLineArray(JXArray* lines);
    // Marks the smaller lines beside the tallest as sub- or superscripts (changes the runs).
    static void SetupScriptRunTextLineArray(JXArray* lines);

    // A new array of the runs of a large initial, or null.
    static JXArray* FindFirstBigFontRunTextLine(JXArray* lines);

    static JXDocxRunTextLine* FindSpecialHeightRunTextLine(JXArray* lines);
    static JXDocxRunTextLine* FindSpecialOriginXRunTextLine(JXArray* lines);
    static JXDocxRunTextLine* FindSpecialPropertyRunTextLine(JXArray* lines);
    static JXArray* FindSpecialRunTextLineArrayAsTextBox(JXArray* lines);

    JXArray* runTextArray = nullptr;
    JXString* lineText = nullptr;
    JXRect lineFrame{};
    float wordSingleLineHeight = 0;
    float wordLineHeight = 0;
    float maxRunHeight = 5;
    JXArray* lineSpaceArray = nullptr;
    float yBase = 0;
    int32_t pdfScanIndexStart = 0;
    int32_t pdfScanIndexEnd = 0;
};

// Runs closer in baseline than this may merge (a larger offset may be a script).
constexpr float kJXDocxLineMergeBaseline = 1.0f;
// Runs merge when the next starts less than this after the previous one ends.
constexpr float kJXDocxLineMergeGap = 1.0f;
// ... and less than this share of the font's word space, which in text under about 7 points
// is narrower than two merge gaps: the words of a title block set at 2 to 3.5 points stand a
// space of 0.55 to 1 point apart, their letters less than 0.1 point.
constexpr float kJXDocxMergeGapSpaceShare = 0.5f;
// A gap stands clearly wider than a narrower one, as a word gap among letter gaps, when it is
// at least this many times as wide: kerning varies a tracked word's gaps by steps of at most
// 1.3 (0.11 to 0.21 em over a type specimen's heading), while the word gaps of tracked lines
// stand 2 to 6 times their letter gaps.
constexpr float kJXDocxWordGapStep = 1.6f;
// In lineText, continuing runs of one drawing operation this far apart get a tab.
constexpr float kJXDocxLineTextTabGap = 5.0f;
// A run whose word line height is under this makes a multi-run line's single height unknown.
constexpr float kJXDocxLineMinWordHeight = 1.0f;

// Vertical relations: a midline may miss the taller line by this much.
constexpr float kJXDocxLineMidlineSlack = 1.5f;
// Lines overlap when one starts more than this above the previous one's bottom.
constexpr float kJXDocxLineOverlapY = 1.0f;
// Steps between line tops count as equal within this.
constexpr float kJXDocxLineSameStep = 1.5f;
// Merging lines into one visual line.
constexpr float kJXDocxMergeSideWiden = 1000.0f;
constexpr float kJXDocxMergeMinFactor = 0.5f;
constexpr float kJXDocxMergeFactorSlack = 0.1f;
constexpr float kJXDocxMergeOverlapTotal = 5.0f;
constexpr float kJXDocxMergeRiseMin = 5.0f;
constexpr float kJXDocxMergeRiseShare = 0.5f;
constexpr float kJXDocxMergeHeightSlack = 1.5f;
constexpr float kJXDocxMergeHeightShare = 0.5f;
// Scripts: heights and widths.
constexpr float kJXDocxScriptHeightShare = 0.3f;
constexpr float kJXDocxScriptMaxGaps = 35.0f;
constexpr float kJXDocxScriptMinTolerance = 1.5f;
constexpr float kJXDocxScriptToleranceShare = 0.12f;
constexpr float kJXDocxScriptHeightRatio = 1.35f;
constexpr float kJXDocxScriptShorterBy = 2.0f;
constexpr float kJXDocxScriptBaselineOffset = 0.99f;
constexpr float kJXDocxScriptSmallRatio = 1.9f;
// Large initials.
constexpr float kJXDocxInitialSizeStep = 1.0f;
constexpr float kJXDocxInitialRestShare = 0.6f;
constexpr float kJXDocxInitialSmallerBy = 5.0f;
constexpr float kJXDocxInitialMinTextWidth = 30.0f;
// Text-box candidates: a line stands out by height or by x.
constexpr float kJXDocxSpecialHeight = 1.0f;
constexpr float kJXDocxSpecialOriginX = 5.0f;
