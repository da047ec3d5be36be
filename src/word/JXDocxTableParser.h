// Finds the tables of one page from its ruling lines: collects the path runs that may be grid
// strokes, cuts them into straight lines, takes a frame around everything out (or makes it the
// page borders), groups touching lines, merges parallel pieces and builds one candidate area
// per group. It also gives an area its grid points.
//
// The path run's isTableLine mark is the contract with the page: set for every candidate, it is
// cleared for paths that give no line and, by clearTableLineInvalidRunPaths, for paths that
// belong only to rejected lines. Paths still marked belong to tables.
//
// One parser per page, on the page's thread. Class operations return new arrays owned by the
// caller.
#pragma once

#include "foundation/JXGeometry.h"
#include "foundation/JXObject.h"
#include "ooxml/JXDocxValueTypes.h"

#include <atomic>
#include <cstdint>

class JXArray;
class JXDocxPage;
class JXDocxRunPath;
class JXDocxTablePoint;
class JXPath;

class JXDocxTableParser : public JXObject {
public:
    JXDocxTableParser();
    ~JXDocxTableParser() override;

    const char* idClassName() override { return "P17JXDocxTableParser"; }
    const char* className() override { return "JXDocxTableParser"; }

    // Both forget the previous page: no borders, no candidates, no lines.
    void begainPage();
    void endPage();
    // False for a path with curves or a line width over 6.25; true otherwise, also when the
    // path is no ruling line or was offered before.
    bool addRunPathIfNeed(JXDocxRunPath* path);
    // Clears the mark unless the path is made of horizontal and vertical pieces; never sets it.
    static void DetectPathIsTableLine(JXDocxRunPath* path);
    // The straight pieces longer than 1 of the path, in drawing direction; null for null.
    static JXArray* JXPathToJXDocxTableLines(JXPath* path);
    // The lines of every candidate, each knowing its source path.
    JXArray* creatTableLines();
    // Candidate areas by increasing size, outer areas holding the ones inside them; never null,
    // empty when nothing was found or the stop flag (may be null) was set.
    JXArray* createAllTableAreas(std::atomic<bool>* stop);
    void clearTableLineInvalidRunPaths();

    // The lines passing through the point (within 1, or prolonged by at most 15.1).
    static JXArray* FindInterTableLines(JXArray* lines, JXPoint point);
    // Sets each JXDocxTablePoint's interTableLines to FindInterTableLines of its point: the
    // same lines in the same order, tested only among those that reach near the point.
    static void SetInterTableLinesOfPoints(JXArray* lines, JXArray* points);
    // The lines covering the stretch from a to b by more than max(minimum, 2), the shortest
    // cover first; empty for null or empty.
    static JXArray* FindTableLinesOverlap(JXArray* lines, JXDocxTablePoint* a, JXDocxTablePoint* b,
                                          float minimum);
    // Shared length of the two parallel segments p1-p2 and q1-q2.
    static float LineStartPoint(JXPoint p1, JXPoint p2, JXPoint q1, JXPoint q2);
    // Grid points of the lines; null for null or empty.
    static JXArray* KDFindIntersectionPoints(JXArray* lines);
    // Path boxes are never merged through the table geometry: always false.
    static bool KDIsCanMergeRects(JXArray* paths);

    // Not retained; set by the page before begainPage.
    JXDocxPage* page;
    JXSize pageSize;
    // Retained JXDocxRunPath array, each once, in the order offered.
    JXArray* allSampleRunPaths;
    // Retained JXDocxTableLine array of the last createAllTableAreas.
    JXArray* allTableLines;
    // 0 none, 2 a frame of ruling lines became the page borders.
    int32_t pageBordersType;
    JXDocx_Borders pageBorders;
};

int Comparator_SortJXDocxTableAreasByArea(const void* a, const void* b);
