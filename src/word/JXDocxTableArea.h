// A candidate table: ruling lines that touch each other, the box they span, the path runs that
// draw them, the runs inside it and, once validated, its grid of points sorted into rows.
//
// The page fills in the runs inside and calls isValidTableArea once; it changes the area (short
// lines move out, the points and rows are set). Class operations return new arrays owned by the
// caller.
#pragma once

#include "foundation/JXGeometry.h"
#include "foundation/JXObject.h"

#include <atomic>
#include <cstdint>

class JXArray;
class JXDocxRunImage;
class JXDocxRunText;

class JXDocxTableArea : public JXObject {
public:
    JXDocxTableArea();
    // Bounds, a copy of the array and the path runs of the lines (or of their pieces).
    explicit JXDocxTableArea(JXArray* lines);
    ~JXDocxTableArea() override;

    // Same bounds and ranges; shares every array.
    JXObject* copy() override;
    const char* idClassName() override { return "P15JXDocxTableArea"; }
    const char* className() override { return "JXDocxTableArea"; }
    const char* descriptionN(int) override { return idClassName(); }

    // At least 5 lines over a box at least 6 x 6.
    bool isValidTableLines();
    // Also the lines of the nested areas.
    void setAllTableLinesInvalid();
    // Appends the run unless held already; always true.
    bool addRunText(JXDocxRunText* text);
    bool addRunImage(JXDocxRunImage* image);
    // Replaces tablePoints and each point's lines.
    void calculateIntersectionPoints();
    bool isWaterMark();
    bool isFlowChart();
    bool isGraphChart();
    // False for anything that is not a grid of at least 2 rows of at least 2 points each, and
    // when the stop flag (may be null) is set.
    bool isValidTableArea(std::atomic<bool>* stop);

    // One group of areas whose boxes overlap, grown from the first; empty for null or empty.
    static JXArray* FindIntersectTableAreas(JXArray* areas);
    // The areas whose bounds lie inside the area's bounds.
    static JXArray* FindTable(JXDocxTableArea* area, JXArray* areas);
    // Rows of points (y within 3.1 of the row's first), each sorted by x.
    static JXArray* SortTablePointsGroup(JXArray* points);

    // Every array is retained; tablePoints and tablePointRows stay null until validation.
    JXArray* tableLines;
    JXArray* shortTableLines;
    JXArray* runPaths;
    JXRect bounds;
    int32_t minPathPDFScanIndex;
    int32_t maxPathPDFScanIndex;
    JXArray* nestedTableAreas;
    JXArray* otherRunPaths;
    JXArray* runTexts;
    JXArray* runImages;
    JXArray* tablePoints;
    JXArray* tablePointRows;
};
