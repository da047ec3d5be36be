// Crossing points of the ruling lines of one table candidate, completed into a grid.
//
// Every segment is first lengthened at both ends, so that lines stopping just short of each
// other still cross. Crossings are found pair by pair (the ruling lines of one table are few)
// and taken in sweep order: from larger to smaller y, then by x. Crossings and the end points
// of crossing segments are merged when close, and the gaps of the grid they span are filled.
//
// Plain records and standard containers; nothing here is shared between threads.
#pragma once

#include <cstdint>
#include <vector>

// Point codes; a point that absorbs another takes the OR of both codes.
enum : uint8_t {
    KDPointCode_EndPoint = 1,
    KDPointCode_Crossing = 3,
    KDPointCode_GridPoint = 4,
};

struct KDPoint {
    uint8_t code = 0;
    float x = 0;
    float y = 0;
};

// One input segment. k and b (x = k·y + b) are recomputed by KDScanLine.
struct KDLine {
    uint8_t startCode = 1;
    KDPoint start;
    uint8_t endCode = 1;
    KDPoint end;
    float k = 0;
    float b = 0;
};

class KDScanLine {
public:
    // The segments in their table order; extension lengthens each at both ends (points).
    KDScanLine(const std::vector<KDLine>& lines, int extension);

    // Finds the crossings and builds the point list; returns 1.
    int FindIntersection();
    // Crossings (sweep order), then end points of crossing segments, then grid points.
    const std::vector<KDPoint>& GetAllPoint() const { return points; }

private:
    struct KDSLine {
        uint8_t startCode;
        float sx, sy; // lengthened start
        uint8_t endCode;
        float ex, ey;             // lengthened end
        float k, b;               // of the lengthened segment
        float osx, osy, oex, oey; // before lengthening
        // Sweep events: the start is the lengthened end met first.
        float evStartX, evStartY, evEndX, evEndY;
        bool horizontal;
        // kAxisRow or kAxisColumn for a segment lying exactly on one y (one x) at coordinates
        // where the crossing test's rounding is bounded, with axisAt that y (x); else 0.
        uint8_t axis;
        float axisAt;
    };
    struct Crossing {
        int i, j;
        float x, y;
    };

    // True with the crossing point of a and b; (x0, y0) is the sweep position where the two
    // were compared, used for parallel overlaps.
    // Two segments of one axis on different lines never pass intePt (see setAxis).
    static bool apartOnOneAxis(const KDSLine& a, const KDSLine& b);
    static void setAxis(KDSLine& s);
    static bool intePt(const KDSLine& a, const KDSLine& b, float x0, float y0, float* x, float* y);
    float xAt(const KDSLine& s, float y) const;
    class PointCells;
    void InsertPoint(KDPoint p, PointCells& cells);
    void appendPoint(KDPoint p, PointCells& cells);
    void OperateInterPoint();

    std::vector<KDSLine> segments;
    std::vector<Crossing> crossings;
    std::vector<KDPoint> points;
};
