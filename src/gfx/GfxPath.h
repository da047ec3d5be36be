// The path the content interpreter builds (m, l, c, v, y, re, h), in user space. Paths are
// reported with the graphics state, converted by the image support code and kept as clip
// paths in the state's ring; every path and subpath carries a clip type and the CTM it was
// saved under, so a consumer can place the user-space points on the page later.
#ifndef JX_GFX_GFXPATH_H
#define JX_GFX_GFXPATH_H

// Whether a path clips and by which rule; on a painted path, its fill rule.
enum GfxClipType { clipNone = 0, clipNonZero = 1, clipEvenOdd = 2 };

// One connected run of points. Point i-1 to point i is a line unless control points are
// involved: two points flagged as curve points and the on-curve point after them form one
// cubic Bezier segment. Closing adds no segment; the closing edge is the consumer's to draw.
class GfxSubpath {
public:
    GfxClipType clipType;
    double clipMatrix[6];

    // One on-curve point; capacity 16; not closed; clipNone and the identity clip matrix.
    GfxSubpath(double x1, double y1);
    // Deep copy: points, flags, closed, clip type and clip matrix.
    explicit GfxSubpath(GfxSubpath* subpath);
    ~GfxSubpath();
    GfxSubpath(const GfxSubpath&) = delete;
    GfxSubpath& operator=(const GfxSubpath&) = delete;

    GfxSubpath* copy() { return new GfxSubpath(this); }

    int getNumPoints() { return n; }
    // No index checks: 0 <= i < getNumPoints().
    double getX(int i) { return x[i]; }
    double getY(int i) { return y[i]; }
    int getCurve(int i) { return curve[i]; }
    double getLastX() { return x[n - 1]; }
    double getLastY() { return y[n - 1]; }
    int isClosed() { return closed; }

    void lineTo(double x1, double y1);
    // lineTo where the subpath is open and has room for the point; false, adding nothing,
    // otherwise. Inline: most segments of a content stream are lines added so.
    bool addLineInPlace(double x1, double y1) {
        if (closed || n >= size) {
            return false;
        }
        x[n] = x1;
        y[n] = y1;
        curve[n] = 0;
        ++n;
        return true;
    }
    void curveTo(double x1, double y1, double x2, double y2, double x3, double y3);
    void close() { closed = 1; }
    void offset(double dx, double dy);
    void setClipCTM(const double* m);

private:
    void allocate();
    void grow(int minSize);

    // x, y and curve lie in one block of size points.
    void place(void* block);
    double* x;
    double* y;
    int* curve;
    int n;
    int size;
    int closed;
};

class GfxPath {
public:
    GfxClipType clipType;
    double clipMatrix[6];

    // Empty: no subpaths, no pending move, capacity 16, clipNone, identity clip matrix.
    GfxPath();
    // Deep copy, pending move included.
    explicit GfxPath(GfxPath* path);
    ~GfxPath();
    GfxPath(const GfxPath&) = delete;
    GfxPath& operator=(const GfxPath&) = delete;

    GfxPath* copy() { return new GfxPath(this); }
    // Back to what a new path is, keeping its room for subpaths: content streams end a path
    // after nearly every paint.
    void clear();

    // A subpath exists or a move is pending.
    bool isCurPt() { return n > 0 || justMoved; }
    bool isPath() { return n > 0; }
    int getNumSubpaths() { return n; }
    // No index check: 0 <= i < getNumSubpaths().
    GfxSubpath* getSubpath(int i) { return subpaths[i]; }
    // Last point of the last subpath; 0 when there is none.
    double getLastX() { return n > 0 ? subpaths[n - 1]->getLastX() : 0; }
    double getLastY() { return n > 0 ? subpaths[n - 1]->getLastY() : 0; }
    int getJustMoved() { return justMoved; }
    double getFirstX() { return firstX; }
    double getFirstY() { return firstY; }

    // Records a pending start point; a lone moveTo leaves no subpath.
    void moveTo(double x, double y);
    // Without a current point these do nothing.
    void lineTo(double x, double y) {
        if (justMoved || n == 0 || !subpaths[n - 1]->addLineInPlace(x, y)) {
            lineToSlow(x, y);
        }
    }
    void curveTo(double x1, double y1, double x2, double y2, double x3, double y3);
    // A pending move first becomes a one-point subpath.
    void close();
    // Deep copies of the other path's subpaths go after ours.
    void append(GfxPath* path);
    void offset(double dx, double dy);
    // Sets the value on the path and on every subpath it holds now.
    void setClipType(GfxClipType type);
    void setClipCTM(const double* m);

private:
    bool startSubpathIfNeeded();
    // lineTo where a subpath is to be started, closed or grown first.
    void lineToSlow(double x, double y);

    int justMoved;
    double firstX, firstY;
    GfxSubpath** subpaths;
    int n;
    int size;
};

#endif
