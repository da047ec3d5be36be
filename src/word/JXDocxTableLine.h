// One ruling line of a table grid: a straight piece cut from a path run, or a line merged from
// parallel pieces. The class operations work on whole sets of lines: grouping lines that touch,
// merging close parallel pieces, finding a frame drawn around everything, telling bar charts
// from tables, and choosing the border style of a cell edge.
//
// Page points, y growing downwards. Class operations return new arrays owned by the caller
// (null where noted) and never change the lines they are given unless stated. The stop flags
// may be null; a set flag ends the work early with what was gathered.
#pragma once

#include "foundation/JXGeometry.h"
#include "foundation/JXObject.h"
#include "ooxml/JXDocxValueTypes.h"

#include <atomic>

class JXArray;
class JXColor;
class JXDocxRunPath;

class JXDocxTableLine : public JXObject {
public:
    JXDocxTableLine();
    ~JXDocxTableLine() override;

    // Same points, flags, length and box; shares the path run and both arrays.
    JXObject* copy() override;
    const char* idClassName() override { return "P15JXDocxTableLine"; }
    const char* className() override { return "JXDocxTableLine"; }
    const char* descriptionN(int) override { return idClassName(); }

    // Orientation (ties are horizontal), length and the box the stroke covers.
    void updateTableLineInfo();
    // Appends each path run not yet held.
    void addRunPathsFromArray(JXArray* paths);
    // Shorter than the larger of limit and 2.
    bool isShortLine(float limit);
    // Also on every piece the line was merged from.
    void setIsInvalid(bool invalid);
    bool isStroked();
    bool isFilled();
    // Stroke colour of the first stroked path run; borrowed, null when none is stroked.
    JXColor* tableLineColor();
    float min_x();
    float min_y();
    float max_x();
    float max_y();
    // Line width of the source path run; 0 without one.
    float initStrokeWeight();

    // (0, 0, 0, 0) for null or empty.
    static JXRect BoundsOfTableLines(JXArray* lines);
    // One group of touching lines grown from the first; empty for null or empty.
    static JXArray* FindIntersectLines(JXArray* lines, std::atomic<bool>* stop);
    // Groups of touching lines, merged; an array of line arrays.
    static JXArray* FindIntersectLinesGroups(JXArray* lines, float size, std::atomic<bool>* stop);
    // Horizontal results first, then vertical; merging always starts from the cut pieces.
    static JXArray* MergeParallelLinesIfNeed(JXArray* lines, float size);
    static JXArray* FindMergeParallelLines(JXArray* lines, float size);
    // Borrowed; null when no line of the rest joins the group.
    static JXDocxTableLine* ContinuFindMergeParallelLines(JXArray* rest, JXArray* group);
    // A new line owned by the caller; null for null or empty.
    static JXDocxTableLine* MergeParallelLines(JXArray* lines);
    // Top, left, right and bottom frame lines, or null.
    static JXArray* FindRemoveFrameLinesIfNeed(JXArray* lines);
    // Borrowed; null when none. side: 1 top, 2 left, 3 right, 4 bottom.
    static JXDocxTableLine* FindTableLines(JXArray* lines, JXPoint a, JXPoint b, int side);
    // Null for null or empty.
    static JXArray* FindNearbyTableLines(JXArray* lines, JXDocxTableLine* frame, int side);
    // gap is left alone for a null or empty array.
    static bool IsClosedNearbyTableLines(JXArray* lines, JXDocxTableLine* frame, int side,
                                         float* gap);
    // The filled pieces share a start coordinate (a bar chart).
    static bool IsHaveSameStartLines(JXArray* lines);
    static bool IsHaveSameStartLines(JXArray* lines, float value);
    // Borrowed; null when none.
    static JXDocxTableLine* FindSameParallelStyleLine(JXDocxTableLine* line, JXArray* lines);
    // One line per position, the widest stroke; null for null or empty.
    static JXArray* FilterParalleStylelLines(JXArray* lines);
    // Null for null or empty, or when no line draws a border on the edge.
    static JXArray* CreateStyleLineArray(JXArray* lines, JXPoint a, JXPoint b, JXDocx_Color color);
    // A border style code of the edge from a to b; width is written only by the two- and
    // three-stroke decisions.
    static int BorderStyleForTableLines(JXArray* lines, JXPoint a, JXPoint b, JXDocx_Color color,
                                        float* width);
    // Distance between the centre lines of the two strokes.
    static float GetTableLineDistance(JXDocxTableLine* a, JXDocxTableLine* b);

    JXPoint startPoint;
    JXPoint endPoint;
    bool isHorizontalLine;
    bool isInvalid;
    float lineLength;
    JXRect lineRect;
    // Retained; null for a merged line.
    JXDocxRunPath* initRunPath;
    // Retained JXDocxRunPath array, each once.
    JXArray* runPaths;
    // Retained JXDocxTableLine array of the merged pieces; empty for a cut piece.
    JXArray* tableLines;
};

int Comparator_SortTableLinesByMin_y(const void* a, const void* b);
int Comparator_SortTableLinesByLineLengthY(const void* a, const void* b);
int Comparator_SortTableLinesByLineLengthX(const void* a, const void* b);
