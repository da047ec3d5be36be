/*
 * Converts outlines between JXPath, GfxPath and AGG path storage, and works out what a set of clip
 * paths does to page content or to a placed image. The conversions walk elements or subpaths in
 * order and hand the caller a new object. The clip questions first bring each path to display
 * space, through its own transform and then the page's, and compare either bounding boxes (quick,
 * may be too large) or the mapped outline itself. PDXClipBoxes keeps the boxes of one clip array
 * and page transform, so repeated visibility questions do not map the paths again. Image crops are
 * expressed as a rectangle within the image's unit square.
 */
#include "image/PDXPathConversions.h"

#include "foundation/JXArray.h"
#include "foundation/JXPath.h"
#include "gfx/GfxPath.h"

#include <algorithm>
#include <cmath>

namespace {

// AGG's is_vertex accepts move, line and curve commands but not the end-of-polygon one, so this
// turns false right after a close.
bool lastIsVertex(agg::path_storage& p) {
    double x = 0;
    double y = 0;
    return p.total_vertices() > 0 && agg::is_vertex(p.last_vertex(&x, &y));
}

void closeAGG(agg::path_storage& p) {
    // Never two closes in a row, and no close on an empty path.
    if (lastIsVertex(p)) {
        p.close_polygon();
    }
}

// The limit is 1 point when single points are skipped and 0 otherwise, so an empty subpath is
// dropped in both cases. The callers rely on that, since they read point 0 unconditionally.
bool keepSubpath(GfxSubpath* sub, int skipSinglePoints) {
    return sub->getNumPoints() > (skipSinglePoints ? 1 : 0);
}

// Needs at least one point. The curve flag on point i means that i and i + 1 are control points
// and i + 2 is the end: four points with the flag on point 1 give one moveTo and one curveTo.
void appendSubpath(JXPath* out, GfxSubpath* sub) {
    int n = sub->getNumPoints();
    out->moveTo((float)sub->getX(0), (float)sub->getY(0));
    int i = 1;
    while (i < n) {
        // A flagged point with fewer than two points after it cannot form a curve; it becomes a
        // line instead of reading past the end.
        if (sub->getCurve(i) && i + 2 < n) {
            out->curveTo((float)sub->getX(i), (float)sub->getY(i), (float)sub->getX(i + 1),
                         (float)sub->getY(i + 1), (float)sub->getX(i + 2), (float)sub->getY(i + 2));
            i += 3;
        } else {
            out->lineTo((float)sub->getX(i), (float)sub->getY(i));
            i += 1;
        }
    }
    if (sub->isClosed()) {
        out->close(false);
    }
}

// A JXPath has one fill mode and one transform, so when several subpaths go into the same path the
// last one stamped decides both.
void stampSubpath(JXPath* out, GfxSubpath* sub) {
    out->fillMode = sub->clipType == clipEvenOdd ? 1 : 0;
    out->transform = JXTransformFromCTM(sub->clipMatrix);
}

// The bounding box of the path mapped by its own transform and the page's, as the box of a
// mapped copy would be: asked for every glyph and path under a clip, so no copy is made.
JXRect mappedBox(JXPath* path, JXTransform pageTransform) {
    const JXTransform t = JXTransformConcat(path->transform, pageTransform);
    auto map = [&t](JXPoint p) {
        return JXPoint{t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
    };
    // The zero rectangle has no area, and callers that test hasArea therefore let an empty path
    // restrict nothing.
    if (path->elementCount <= 0 || path->elements == nullptr) {
        return JXRectZero;
    }
    // A first element storing no point keeps its point unmapped in a copy too.
    JXPoint first = path->elements[0].points[0];
    if (JXPathElementStoredPoints(path->elements[0].type) > 0) {
        first = map(first);
    }
    // Control points count as well as end points. A Bezier curve stays within the hull of its
    // control points, so the box may be larger than the drawn shape but does not cut into it.
    float minX = first.x, maxX = first.x, minY = first.y, maxY = first.y;
    for (int32_t i = 1; i < path->elementCount; ++i) {
        const JXPathElement& e = path->elements[i];
        for (int k = 0; k < JXPathElementStoredPoints(e.type); ++k) {
            JXPoint p = map(e.points[k]);
            minX = fminf(minX, p.x);
            maxX = fmaxf(maxX, p.x);
            minY = fminf(minY, p.y);
            maxY = fmaxf(maxY, p.y);
        }
    }
    return JXRect{JXPoint{minX, minY}, JXSize{maxX - minX, maxY - minY}};
}

// False for lines, points and empty boxes, and also when a size is NaN, since the comparison then
// fails.
bool hasArea(JXRect r) {
    return r.size.width > 0 && r.size.height > 0;
}

} // namespace

// The caller owns the result. Points are taken as stored: the path's own transform is not applied.
// With closeSubpaths set, a subpath is closed when the next move begins or the path ends.
GfxPath* GfxPathFromJXPath(JXPath* path, int closeSubpaths) {
    if (!path) {
        return nullptr;
    }
    GfxPath* out = new GfxPath();
    JXPoint start = {0, 0};
    JXPoint last = {0, 0};
    bool building = false;
    // Does nothing until a line or curve has been added, so a lone move is not closed. For (0,0),
    // (10,0), (10,10) it adds a line back to (0,0) and then closes.
    auto finish = [&]() {
        if (!building) {
            return;
        }
        if (last.x != start.x || last.y != start.y) {
            out->lineTo(start.x, start.y);
        }
        out->close();
        building = false;
    };
    for (int i = 0; i < path->elementCount; ++i) {
        const JXPathElement& e = path->elements[i];
        switch (e.type) {
        case kJXPathElementTypeMoveToPoint:
            if (closeSubpaths) {
                finish();
            }
            out->moveTo(e.points[0].x, e.points[0].y);
            start = last = e.points[0];
            break;
        case kJXPathElementTypeAddLineToPoint:
            out->lineTo(e.points[0].x, e.points[0].y);
            last = e.points[0];
            building = true;
            break;
        case kJXPathElementTypeAddQuadCurveToPoint:
            // Control point, end, end: the shape the page models have always drawn.
            out->curveTo(e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[1].x,
                         e.points[1].y);
            last = e.points[1];
            building = true;
            break;
        case kJXPathElementTypeAddCurveToPoint:
            out->curveTo(e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x,
                         e.points[2].y);
            last = e.points[2];
            building = true;
            break;
        case kJXPathElementTypeCloseSubpath:
            out->close();
            break;
        }
    }
    // The last subpath has no later move to trigger its closing.
    if (closeSubpaths) {
        finish();
    }
    return out;
}

// Puts every kept subpath into one path. If all are skipped the result is an empty path, not null;
// null comes back just for a null input.
JXPath* JXPathFromGfxPath(GfxPath* path, int skipSinglePoints) {
    if (!path) {
        return nullptr;
    }
    JXPath* out = new JXPath();
    for (int i = 0; i < path->getNumSubpaths(); ++i) {
        GfxSubpath* sub = path->getSubpath(i);
        if (!keepSubpath(sub, skipSinglePoints)) {
            continue;
        }
        stampSubpath(out, sub);
        appendSubpath(out, sub);
    }
    return out;
}

// Gives one JXPath per GfxPath. Null entries are left out, so positions in the result can differ
// from positions in paths.
JXArray* JXPathsFromGfxPaths(GfxPath** paths, int count, int skipSinglePoints) {
    if (!paths) {
        return nullptr;
    }
    JXArray* out = new JXArray();
    for (int i = 0; i < count; ++i) {
        JXPath* p = JXPathFromGfxPath(paths[i], skipSinglePoints);
        if (p) {
            out->addObject(p);
            // Drops the creating reference; the array's own reference keeps the path alive.
            p->release();
        }
    }
    return out;
}

// One JXPath per kept subpath, so unlike JXPathFromGfxPath each keeps its own fill mode and
// transform.
JXArray* JXPathsFromGfxPath(GfxPath* path, int skipSinglePoints) {
    if (!path) {
        return nullptr;
    }
    JXArray* out = new JXArray();
    for (int i = 0; i < path->getNumSubpaths(); ++i) {
        GfxSubpath* sub = path->getSubpath(i);
        if (!keepSubpath(sub, skipSinglePoints)) {
            continue;
        }
        JXPath* p = new JXPath();
        stampSubpath(p, sub);
        appendSubpath(p, sub);
        out->addObject(p);
        p->release();
    }
    return out;
}

// Curves are stored as AGG curve commands, not flattened, so a rasterizer needs a curve converter
// in between. The path's own transform is not applied here either, and a null path gives empty
// storage.
agg::path_storage AGGPathFromJXPath(JXPath* path, int closeSubpaths) {
    agg::path_storage out;
    if (!path) {
        return out;
    }
    for (int i = 0; i < path->elementCount; ++i) {
        const JXPathElement& e = path->elements[i];
        switch (e.type) {
        case kJXPathElementTypeMoveToPoint:
            if (closeSubpaths) {
                // Ends the previous subpath before the new one starts; on the first move the
                // storage is still empty and nothing is added.
                closeAGG(out);
            }
            out.move_to(e.points[0].x, e.points[0].y);
            break;
        case kJXPathElementTypeAddLineToPoint:
            out.line_to(e.points[0].x, e.points[0].y);
            break;
        case kJXPathElementTypeAddQuadCurveToPoint:
            out.curve3(e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y);
            break;
        case kJXPathElementTypeAddCurveToPoint:
            out.curve4(e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x,
                       e.points[2].y);
            break;
        case kJXPathElementTypeCloseSubpath:
            closeAGG(out);
            break;
        }
    }
    if (closeSubpaths) {
        closeAGG(out);
    }
    return out;
}

// Walks points and curve flags as appendSubpath does, but without its casts to float. The
// subpath's clip matrix and clip type are not carried into the storage.
agg::path_storage AGGPathFromGfxPath(GfxPath* path, int skipSinglePoints) {
    agg::path_storage out;
    if (!path) {
        return out;
    }
    for (int s = 0; s < path->getNumSubpaths(); ++s) {
        GfxSubpath* sub = path->getSubpath(s);
        if (!keepSubpath(sub, skipSinglePoints)) {
            continue;
        }
        int n = sub->getNumPoints();
        out.move_to(sub->getX(0), sub->getY(0));
        int i = 1;
        while (i < n) {
            if (sub->getCurve(i) && i + 2 < n) {
                out.curve4(sub->getX(i), sub->getY(i), sub->getX(i + 1), sub->getY(i + 1),
                           sub->getX(i + 2), sub->getY(i + 2));
                i += 3;
            } else {
                out.line_to(sub->getX(i), sub->getY(i));
                i += 1;
            }
        }
        if (sub->isClosed()) {
            closeAGG(out);
        }
    }
    return out;
}

// AGG's constructor takes the six numbers in the same order: x scale, y shear, x shear, y scale,
// then the translation.
agg::trans_affine AGGMatrixFromJXTransform(JXTransform t) {
    return agg::trans_affine(t.a, t.b, t.c, t.d, t.tx, t.ty);
}

agg::trans_affine AGGMatrixFromMatrix(agg::trans_affine m) {
    return m;
}

// Tells whether contentRect meets the context and, separately, each clip box that has an area. The
// boxes are not intersected with one another: content spanning 0 to 100 with clips at 0 to 10 and
// 50 to 60 passes here, while PDXClipBoxes::isContentVisible rejects it.
bool IsRectClipInContextSize(JXSize contextSize, JXTransform transform, JXArray* clipPaths,
                             JXRect contentRect) {
    JXRect context = {{0, 0}, contextSize};
    if (!JXRectIntersectsRect(contentRect, context)) {
        return false;
    }
    long n = clipPaths ? clipPaths->count : 0;
    for (long i = 0; i < n; ++i) {
        JXPath* clip = dynamic_cast<JXPath*>(clipPaths->objectAtIndex((int)i));
        if (!clip) {
            continue;
        }
        JXRect box = mappedBox(clip, transform);
        if (hasArea(box) && !JXRectIntersectsRect(box, contentRect)) {
            return false;
        }
    }
    return true;
}

// Builds the boxes for a single question; with many questions on the same clips, keeping a
// PDXClipBoxes avoids mapping every path each time.
bool PDXClipIsContentVisibleInClipContext(JXSize contextSize, JXTransform pageTransform,
                                          JXArray* clipPaths, JXRect contentRect, bool* isRectClip,
                                          bool* clipContainsContent) {
    PDXClipBoxes boxes(clipPaths, pageTransform);
    return boxes.isContentVisible(contextSize, contentRect, isRectClip, clipContainsContent);
}

PDXClipBoxes::PDXClipBoxes(JXArray* clipPaths, JXTransform pageTransform)
    : paths(clipPaths), page(pageTransform) {
    long n = clipPaths ? clipPaths->count : 0;
    if (paths) {
        // Holding the array keeps its address from being reused by another one, which the pointer
        // comparison in isFor depends on.
        paths->retain();
    }
    boxes.reserve((size_t)n);
    for (long i = 0; i < n; ++i) {
        JXPath* clip = dynamic_cast<JXPath*>(clipPaths->objectAtIndex((int)i));
        // An entry that is not a path still gets a box, so that index i means the same clip in
        // paths, boxes and rectangles.
        boxes.push_back(clip ? mappedBox(clip, pageTransform) : JXRectZero);
    }
    // -1 means not tested yet; isContentVisible replaces it with 0 or 1 the first time it needs
    // the answer.
    rectangles.assign((size_t)n, -1);
}

PDXClipBoxes::~PDXClipBoxes() {
    if (paths) {
        paths->release();
    }
}

// Compares the array's address and the exact transform values, not the paths. An array changed in
// place would still match, with the boxes out of date.
bool PDXClipBoxes::isFor(JXArray* clipPaths, JXTransform pageTransform) const {
    return clipPaths == paths && pageTransform.a == page.a && pageTransform.b == page.b &&
           pageTransform.c == page.c && pageTransform.d == page.d && pageTransform.tx == page.tx &&
           pageTransform.ty == page.ty;
}

// Both outputs may be null. They start as false, but a false return from within the loop can leave
// isRectClip true, so they describe the clip just when the result is true.
bool PDXClipBoxes::isContentVisible(JXSize contextSize, JXRect contentRect, bool* isRectClip,
                                    bool* clipContainsContent) {
    if (isRectClip) {
        *isRectClip = false;
    }
    if (clipContainsContent) {
        *clipContainsContent = false;
    }
    JXRect context = {{0, 0}, contextSize};
    if (!JXRectIntersectsRect(contentRect, context)) {
        return false;
    }
    if (isRectClip) {
        *isRectClip = true;
    }
    JXRect clipRect = context;
    // Intersection of the clip boxes that have an area: when it is empty nothing can show,
    // although each box alone meets the content.
    JXRect areaClip = context;
    for (size_t i = 0; i < boxes.size(); ++i) {
        JXPath* clip = dynamic_cast<JXPath*>(paths->objectAtIndex((int)i));
        if (!clip) {
            continue;
        }
        // After the first clip that is not a rectangle the answer is settled, and the remaining
        // clips are not tested.
        if (isRectClip && *isRectClip) {
            if (rectangles[i] < 0) {
                rectangles[i] = clip->isRectangle(0.1f) ? 1 : 0;
            }
            *isRectClip = rectangles[i] != 0;
        }
        const JXRect& box = boxes[i];
        // clipRect takes in every box, areaClip just those with an area. A clip without area can
        // thus affect containment but does not hide the content.
        clipRect = JXRectIntersection(clipRect, box);
        if (hasArea(box)) {
            JXRect meet = JXRectIntersection(box, contentRect);
            // Merely touching along an edge gives a width or height of 0 and counts as not
            // visible.
            if (meet.size.width <= 0 || meet.size.height <= 0) {
                return false;
            }
            areaClip = JXRectIntersection(areaClip, box);
            // Content from 0 to 30 meets clips at 0 to 10 and 20 to 30, yet the two share nothing,
            // so nothing can show.
            if (!hasArea(areaClip)) {
                return false;
            }
        }
    }
    // Containment is answered just when isRectClip is also asked for, and for other shapes only if
    // the content is under 5.1 both ways. The clip grows by 2 on each side: with a clip from 0 to
    // 100, content from -1 to 101 is contained, content from -3 is not.
    if (isRectClip && clipContainsContent &&
        (*isRectClip || (contentRect.size.width < 5.1f && contentRect.size.height < 5.1f))) {
        *clipContainsContent = JXRectContainsRect(JXRectInset(clipRect, -2, -2), contentRect);
    }
    return true;
}

namespace {

// The points of a path of one subpath, curves flattened; false for a path of several
// subpaths or of fewer than three points.
bool outlineOf(JXPath* path, std::vector<JXPoint>* points) {
    const int kCurveSteps = 16;
    points->clear();
    int moves = 0;
    JXPoint last{0, 0};
    for (int i = 0; i < path->elementCount; ++i) {
        const JXPathElement& e = path->elements[i];
        switch (e.type) {
        case kJXPathElementTypeMoveToPoint:
            if (++moves > 1) {
                return false;
            }
            last = e.points[0];
            points->push_back(last);
            break;
        case kJXPathElementTypeAddLineToPoint:
            last = e.points[0];
            points->push_back(last);
            break;
        case kJXPathElementTypeAddQuadCurveToPoint:
        case kJXPathElementTypeAddCurveToPoint: {
            bool quad = e.type == kJXPathElementTypeAddQuadCurveToPoint;
            JXPoint c1 = e.points[0];
            JXPoint c2 = quad ? e.points[0] : e.points[1];
            JXPoint end = quad ? e.points[1] : e.points[2];
            // Starts at 1 because the curve's start point is already in the list, and ends at t =
            // 1, the end point itself. Halfway, at k = 8, the four weights are 1/8, 3/8, 3/8 and
            // 1/8.
            for (int k = 1; k <= kCurveSteps; ++k) {
                float t = (float)k / kCurveSteps, u = 1 - t;
                float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
                points->push_back(JXPoint{a * last.x + b * c1.x + c * c2.x + d * end.x,
                                          a * last.y + b * c1.y + c * c2.y + d * end.y});
            }
            last = end;
            break;
        }
        // A close adds no point; convexHolds joins the last point to the first itself.
        default:
            break;
        }
    }
    return points->size() >= 3;
}

// Twice the signed area of the triangle o, a, b; the sign tells which way the path turns at a. For
// (0,0), (1,0), (1,1) it is 1, and in reverse order -1.
double cross(JXPoint o, JXPoint a, JXPoint b) {
    return (double)(a.x - o.x) * (b.y - o.y) - (double)(a.y - o.y) * (b.x - o.x);
}

// Whether the outline is convex and holds each of the points: every point lies on the inner
// side of every edge (within a hair).
bool convexHolds(const std::vector<JXPoint>& outline, const JXPoint* points, int count) {
    const double kHair = 1e-3;
    size_t n = outline.size();
    int turn = 0;
    for (size_t i = 0; i < n; ++i) {
        double c = cross(outline[i], outline[(i + 1) % n], outline[(i + 2) % n]);
        // Points nearly in line give 0 and are ignored, so flattened curves and extra points on an
        // edge do not spoil the test.
        int s = c > kHair ? 1 : c < -kHair ? -1 : 0;
        if (s != 0) {
            if (turn != 0 && s != turn) {
                return false;
            }
            turn = s;
        }
    }
    // No corner turns at all: the outline is a line or a point and can hold nothing.
    if (turn == 0) {
        return false;
    }
    for (int k = 0; k < count; ++k) {
        for (size_t i = 0; i < n; ++i) {
            JXPoint a = outline[i], b = outline[(i + 1) % n];
            if (a.x == b.x && a.y == b.y) {
                continue;
            }
            double len = std::hypot((double)b.x - a.x, (double)b.y - a.y);
            // The cross product divided by the edge length is the distance from the edge, and turn
            // makes inside positive for either winding. On an edge of length 10 the limit is
            // -0.01: a point 0.0005 outside gives -0.005 and passes, one 0.002 outside gives -0.02
            // and fails.
            if (turn * cross(a, b, points[k]) < -kHair * len) {
                return false;
            }
        }
    }
    return true;
}

// Whether a clip path is one rectangle: the rectangle test looks at a path's first four corners
// only, and two rectangles side by side (open, as a clip may leave them) pass it.
bool isOneRectangle(JXPath* path) {
    if (!path->isRectangle(0.1f)) {
        return false;
    }
    // Counts the subpaths that draw something. A move opens one and the first line or curve after
    // it counts it, so a trailing lone move after a rectangle still leaves the count at 1.
    int drawn = 0;
    bool open = false;
    for (int i = 0; i < path->elementCount; ++i) {
        const int type = path->elements[i].type;
        if (type == kJXPathElementTypeMoveToPoint) {
            open = true;
        } else if (type != kJXPathElementTypeCloseSubpath && open) {
            open = false;
            ++drawn;
        }
    }
    return drawn <= 1;
}

// Calls holds with each clip path mapped by its own transform, then pageTransform; true when
// every one holds (a path that cannot be mapped does not).
template <class Fn> bool everyMappedClip(JXArray* clipPaths, JXTransform pageTransform, Fn holds) {
    // A null or empty array gives true, and entries that are not paths are passed over. The loop
    // stops at the first path that fails.
    for (long i = 0; clipPaths && i < clipPaths->count; ++i) {
        JXPath* clip = dynamic_cast<JXPath*>(clipPaths->objectAtIndex((int)i));
        if (!clip) {
            continue;
        }
        JXPath* mapped =
            clip->copyPathByApplyTransform(JXTransformConcat(clip->transform, pageTransform));
        // The answer is taken before the mapped path is released, so holds must not keep the
        // pointer.
        const bool held = mapped && holds(mapped);
        if (mapped) {
            mapped->release();
        }
        if (!held) {
            return false;
        }
    }
    return true;
}

} // namespace

// True without clips, as there is then nothing that is not a rectangle.
bool PDXClipsAreRectangles(JXArray* clipPaths, JXTransform pageTransform) {
    return everyMappedClip(clipPaths, pageTransform, isOneRectangle);
}

// True when some clip's box has no width or no height, or the clip cannot be mapped; false without
// clips. Clips are judged one at a time, so two separate rectangles with no common part do not
// count.
bool PDXClipEnclosesNothing(JXArray* clipPaths, JXTransform pageTransform) {
    return !everyMappedClip(clipPaths, pageTransform, [](JXPath* mapped) {
        JXRect box = mapped->boundingBox();
        return box.size.width > 0 && box.size.height > 0;
    });
}

// A rectangular clip is grown by the slack and must contain the content; for another shape the
// content is shrunk instead and its corners tested. Several subpaths or a hollow outline count as
// cutting, because the corner test proves nothing for them.
bool PDXClipCutsContent(JXArray* clipPaths, JXTransform pageTransform, JXRect content) {
    // Half a point of slack: a frame drawn on its clip's edge is not cut.
    const float kSlack = 0.5f;
    std::vector<JXPoint> outline;
    return !everyMappedClip(clipPaths, pageTransform, [&](JXPath* mapped) {
        if (isOneRectangle(mapped)) {
            return JXRectContainsRect(JXRectInset(mapped->boundingBox(), -kSlack, -kSlack),
                                      content);
        }
        JXRect inner = JXRectInset(content, kSlack, kSlack);
        // Content thinner than 1 shrinks past zero and is folded to its centre line: x = 10 with
        // width 0.4 becomes 10.5 with width -0.6, then 10.2 with width 0.
        if (inner.size.width < 0) {
            inner.origin.x += inner.size.width / 2;
            inner.size.width = 0;
        }
        if (inner.size.height < 0) {
            inner.origin.y += inner.size.height / 2;
            inner.size.height = 0;
        }
        JXPoint corners[4] = {
            inner.origin,
            {inner.origin.x + inner.size.width, inner.origin.y},
            {inner.origin.x + inner.size.width, inner.origin.y + inner.size.height},
            {inner.origin.x, inner.origin.y + inner.size.height}};
        // Four corners are enough because a convex shape holding them holds the whole rectangle
        // between them.
        return outlineOf(mapped, &outline) && convexHolds(outline, corners, 4);
    });
}

// Returns null when no cut is needed, as the painted image lies within the page and its slack, or
// when the page transform has no finite inverse. Otherwise the caller owns a new array: the given
// clips, shared, plus the page's rectangle.
JXArray* PDXClipPathsCutToPage(JXArray* clipPaths, JXTransform pageTransform, JXSize pageSize,
                               JXTransform image) {
    const JXRect page = {{0, 0}, pageSize};
    const JXRect painted = JXRectApplyAffineTransform(JXRect{{0, 0}, {1, 1}}, image);
    if (JXRectContainsRect(JXRectInset(page, -kPDXPageEdgeSlack, -kPDXPageEdgeSlack), painted)) {
        return nullptr;
    }
    // The page's rectangle in the clip paths' space: their transform then pageTransform
    // brings it back to the page.
    const JXTransform back = JXTransformInvert(pageTransform);
    if (!std::isfinite(back.a) || !std::isfinite(back.b) || !std::isfinite(back.c) ||
        !std::isfinite(back.d) || !std::isfinite(back.tx) || !std::isfinite(back.ty)) {
        return nullptr;
    }
    JXArray* out = new JXArray();
    for (long i = 0; clipPaths && i < clipPaths->count; ++i) {
        out->addObject(clipPaths->slots[i]);
    }
    JXPath* edge = new JXPath();
    edge->addRect(page);
    edge->close(false);
    // With a page transform that doubles sizes, back halves them: a page 600 wide is 300 in clip
    // space and 600 again once mapped.
    edge->transform = back;
    out->addObject(edge);
    edge->release();
    return out;
}

// On true, crop is the visible part of the image as fractions of its unit square. On false, crop
// is not written: the image has no usable area, or a clip cannot be mapped or is not a rectangle
// along the image's sides.
bool PDXImageCropOfClips(JXArray* clipPaths, JXTransform pageTransform, JXTransform image,
                         JXRect* crop) {
    // The image's unit square measured in points along its own sides: a clip's sides that
    // run within a tenth of a point of the image's are taken as running along them.
    const double w = std::hypot((double)image.a, (double)image.b);
    const double h = std::hypot((double)image.c, (double)image.d);
    const double det = (double)image.a * image.d - (double)image.b * image.c;
    // The negated tests also catch NaN. det / (w * h) is the sine of the angle between the image's
    // sides, so the last test rejects sides that are almost parallel whatever the image's size.
    if (!(w > 0) || !(h > 0) || !std::isfinite(det) || !(std::fabs(det) > 1e-9 * w * h)) {
        return false;
    }
    // Display space to those points: the image transform undone, then the unit square
    // stretched to the image's size.
    const double ia = image.d / det, ib = -image.b / det, ic = -image.c / det, id = image.a / det;
    const double itx = ((double)image.c * image.ty - (double)image.d * image.tx) / det;
    const double ity = ((double)image.b * image.tx - (double)image.a * image.ty) / det;
    // The x results are scaled by w and the y results by h. An image 200 by 100 placed at (50, 30)
    // gives {1, 0, 0, 1, -50, -30}, so display x = 250 becomes 200.
    const JXTransform toPoints = {(float)(ia * w), (float)(ib * h),  (float)(ic * w),
                                  (float)(id * h), (float)(itx * w), (float)(ity * h)};
    // Starts with the whole image, which is also the answer without clips.
    JXRect shown = {{0, 0}, {1, 1}};
    for (long i = 0; clipPaths && i < clipPaths->count; ++i) {
        JXPath* clip = dynamic_cast<JXPath*>(clipPaths->objectAtIndex((int)i));
        if (!clip) {
            continue;
        }
        JXPath* mapped = clip->copyPathByApplyTransform(
            JXTransformConcat(JXTransformConcat(clip->transform, pageTransform), toPoints));
        if (!mapped) {
            return false;
        }
        bool rectangle = isOneRectangle(mapped);
        JXRect box = mapped->boundingBox();
        mapped->release();
        if (!rectangle) {
            return false;
        }
        // Back to fractions: in the example above a clip from x = 100 to 250 has its box at 50 to
        // 200, giving origin 0.25 and width 0.75.
        JXRect unit = {{(float)(box.origin.x / w), (float)(box.origin.y / h)},
                       {(float)(box.size.width / w), (float)(box.size.height / h)}};
        shown = JXRectIntersection(shown, unit);
        if (!hasArea(shown)) {
            *crop = JXRectZero;
            // Clipped away entirely is still an answer: true with a zero crop, so callers must be
            // ready for an empty rectangle.
            return true;
        }
    }
    *crop = shown;
    return true;
}

// Maps the unit square onto the crop first, then through the image. For {200, 0, 0, 100, 50, 30}
// and a crop from x = 0.25 with width 0.75 and full height the result is {150, 0, 0, 100, 100,
// 30}.
JXTransform PDXCroppedImageTransform(JXTransform image, JXRect crop) {
    const JXTransform part = {crop.size.width, 0, 0, crop.size.height, crop.origin.x,
                              crop.origin.y};
    return JXTransformConcat(part, image);
}

// The order is low x, high y, high x, low y, each the fraction removed on that side. A crop at x =
// 0.25 with width 0.75 and full height gives 0.25, 0, 0, 0.
void PDXCropSides(JXRect crop, double sides[4]) {
    const double cut[4] = {crop.origin.x, 1.0 - crop.origin.y - crop.size.height,
                           1.0 - crop.origin.x - crop.size.width, crop.origin.y};
    for (int i = 0; i < 4; ++i) {
        sides[i] = std::min(1.0, std::max(0.0, cut[i]));
    }
}

bool PDXCropIsWhole(JXRect crop) {
    // A fraction of the image's side, not a length: on a side of 500 points it allows 0.05.
    const float kHair = 1e-4f;
    return crop.origin.x <= kHair && crop.origin.y <= kHair &&
           crop.origin.x + crop.size.width >= 1 - kHair &&
           crop.origin.y + crop.size.height >= 1 - kHair;
}

bool PDXCropCutsOnlyMargins(JXRect crop) {
    double sides[4];
    PDXCropSides(crop, sides);
    for (double cut : sides) {
        if (!(cut <= kPDXKeptCropMargin)) {
            return false;
        }
    }
    return true;
}

// Whether two clip states have the same clip paths: a page that sets its clip again for each
// path (save, clip, draw, restore) gives new paths of the same outline every time.
bool PDXSameClipPaths(JXArray* a, JXArray* b) {
    // Also covers two null arrays. A null array and an empty one are treated as different below.
    if (a == b)
        return true;
    if (!a || !b || a->count != b->count)
        return false;
    for (long i = 0; i < a->count; ++i) {
        auto* p = dynamic_cast<JXPath*>(a->objectAtIndex((int)i));
        auto* q = dynamic_cast<JXPath*>(b->objectAtIndex((int)i));
        // Values are compared exactly and in order, so the same clips listed in another order
        // differ. An entry that is not a path makes the arrays differ too.
        if (!p || !q || p->elementCount != q->elementCount || p->fillMode != q->fillMode ||
            !JXTransformEqualToTransform(p->transform, q->transform))
            return false;
        for (int k = 0; k < p->elementCount; ++k) {
            const JXPathElement& e = p->elements[k];
            const JXPathElement& f = q->elements[k];
            if (e.type != f.type)
                return false;
            // Just the points this element type stores are compared; the other slots carry no
            // meaning and could differ between equal outlines.
            for (int n = 0; n < JXPathElementStoredPoints(e.type); ++n)
                if (e.points[n].x != f.points[n].x || e.points[n].y != f.points[n].y)
                    return false;
        }
    }
    return true;
}
