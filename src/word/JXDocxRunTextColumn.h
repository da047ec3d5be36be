// A vertical block of text lines that shares one column structure. The column spaces are the
// gaps that run through every line of the block; between them lie the column groups, the
// lines of each column. Lengths are page points, y growing downwards.
#pragma once

#include "foundation/JXGeometry.h"
#include "foundation/JXObject.h"

#include <cstdint>
#include <utility>
#include <vector>

class JXArray;

class JXDocxRunTextColumn : public JXObject {
public:
    JXDocxRunTextColumn();
    ~JXDocxRunTextColumn() override;
    JXDocxRunTextColumn(const JXDocxRunTextColumn&) = delete;
    JXDocxRunTextColumn& operator=(const JXDocxRunTextColumn&) = delete;

    JXObject* copy() override;
    JXDocxRunTextColumn* retain() override;
    const char* idClassName() override { return "P19JXDocxRunTextColumn"; }
    const char* className() override { return "JXDocxRunTextColumn"; }
    const char* descriptionN(int) override { return idClassName(); }

    static JXDocxRunTextColumn* CreateRunTextColumn(JXArray* lines, bool isColumnMode);
    // The block of a's lines followed by b's, its column spaces derived from a's so that
    // growing a block line by line stays linear. It takes over a's sorted drawing-order spans,
    // which a works out again should it be asked for them later.
    static JXDocxRunTextColumn* CreateMergedRunTextColumn(JXDocxRunTextColumn* a,
                                                          JXDocxRunTextColumn* b);

    void setLineArray(JXArray* lines);
    void _updateColumInfo(JXArray* lines);
    // JXRectClass, left to right, each the full height of the block; computed on first use.
    // The array is the column's own and made again on each call.
    JXArray* columnSpaceRectArray();
    long columnSpaceCount();

    void createColumGroup();
    void optimizeColumnSpaces();
    void updateColumGroupArrayWhileSpaceUpdated();
    void optimizeColumnGroups();
    JXArray* findBankSpaceColumns();
    float bottomNeedSpace();
    bool isPDFScanIndexContinuousRunTextInEveryColumn();

    static JXArray* FindMergeRunTextColumnArray(JXArray* columns);
    static JXArray* FindSingleRunTextColumnArray(JXArray* columns);
    // True when one group is a single line that is the same visual line as one of the other's.
    static bool IsSingleColumLineArrayA(JXArray* a, JXArray* b);

    JXArray* lineArray = nullptr;
    int32_t pdfScanIndexStart = 0;
    int32_t pdfScanIndexEnd = 0;
    // Arrays of lines, left to right; empty until createColumGroup.
    JXArray* columnGroupArray = nullptr;
    bool isColumnMode = true;
    JXRect columnGroupFrame{};

private:
    // Narrows the spaces by the gaps of the lines from index `from`, stretched to the frame.
    void intersectSpacesWithLines(long from);
    void removeMarkedSpaces(const std::vector<bool>& marked);
    // Of the runs each band was tested against and holds across: the top and bottom edges
    // they reach, and whether all of them lay inside the band's rows too.
    struct BandRows {
        bool any = false;
        bool allInside = true;
        float top = 0, bottom = 0;
    };
    // The runs inside each band between neighbouring column spaces, as (line, run) indexes in
    // line order, of the lines from index `from` on; false when the spaces make one column.
    // With rows, it also notes each band's BandRows of those lines.
    bool findBandRuns(std::vector<std::vector<std::pair<long, long>>>& inside, long from = 0,
                      std::vector<BandRows>* rows = nullptr);
    // Whether every column's runs continue one another in drawing order, worked out from the
    // bands alone: 1 or 0, or -1 when only the built groups can tell.
    int bandScanContinuity();

    // The column spaces, worked out on first use; kept as plain rects, since a block is grown
    // and narrowed line by line, and made objects only for columnSpaceRectArray.
    const std::vector<JXRect>& spaceRects();
    std::vector<JXRect> spaces_;
    bool spacesValid_ = false;
    JXArray* spacesArray_ = nullptr;

    // A run's place in the drawing order, keyed as the continuity test sorts it.
    struct ScanSpan {
        float key;
        int index, length;
    };
    // The runs of every line, stably sorted by key: a block grown line by line merges the new
    // line's into its own instead of gathering and sorting them all again.
    const std::vector<ScanSpan>& sortedScanSpans();
    // Whether the sorted spans follow one another without a gap or an overlap; kept with them,
    // so that a block grown a line at a time checks only the spans its new line added.
    bool scanSpansContinuous();
    std::vector<ScanSpan> scanSpans_;
    bool scanSpansValid_ = false;
    // 1 or 0 once worked out for the spans as they stand, -1 before.
    int scanSpansContinuous_ = -1;

    // What bandScanContinuity read off the lines it last saw, kept while its answer was 1: a
    // block grown by a line whose spaces stay where they were puts the runs of its first
    // lines in the same bands (the bands' rows only grow, and still hold those runs), so
    // only the new line's runs are read. Taken over by a merged block, as the spans are.
    struct BandMemo {
        bool valid = false;
        // The spaces the bands lie between.
        std::vector<float> spaceX, spaceWidth;
        // Each band's spans, stably sorted by key, and its runs' rows.
        std::vector<std::vector<ScanSpan>> spans;
        std::vector<BandRows> rows;
        // The lines read, with the run array each had and its length then.
        struct LineMark {
            const void* line;
            const void* runs;
            long count;
        };
        std::vector<LineMark> lines;
    };
    BandMemo bandMemo_;
    // The answer from the memo and the lines added since, or false when the memo does not
    // hold for the block as it stands.
    bool bandScanFromMemo(int* answer);
    // Notes the spaces and lines the memo's bands were read from.
    void markBandMemo(long fromLine);
};

// A column band reaches this far beyond its space midlines, so runs on the edge stay in it.
constexpr float kJXDocxColumnBandGrow = 1.0f;
// Rows of neighbouring groups are tested against a band this wide.
constexpr float kJXDocxColumnRowBandWidth = 5000.0f;
// An inner column narrower than this is no column.
constexpr float kJXDocxColumnMinWidth = 36.0f;
// A single line matches a neighbour's line within these (baseline, height) and this widening.
constexpr float kJXDocxColumnSameLineTolerance = 2.0f;
constexpr float kJXDocxColumnSameLineWiden = 1000.0f;
// The last line's gap counts when its height is this close to the line before.
constexpr float kJXDocxColumnBottomHeightTolerance = 2.0f;
// Blocks merge when no further apart than twice the smaller adjacent line, and at least this.
constexpr float kJXDocxColumnMergeMinDistance = 5.0f;
constexpr float kJXDocxColumnMergeLineFactor = 2.0f;
