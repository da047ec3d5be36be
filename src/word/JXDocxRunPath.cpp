// Path runs: construction, classification, bounding box, page filters and rendering of groups
// into pictures.
#include "word/JXDocxRunPath.h"

#include "foundation/JXArray.h"
#include "foundation/JXColor.h"
#include "foundation/JXPath.h"
#include "foundation/JXString.h"
#include "scan/JXPDFLineUtilities.h"
#include "scan/PDXItem.h"
#include "scan/PDXMergeImages.h"
#include "word/JXDocxPathInfo.h"
#include "word/JXDocxRunImage.h"
#include "word/internal/JXDocxPathHelpers.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

using namespace jxpath;

namespace {

// Consecutive points closer than this are one point.
constexpr float kSamePointTolerance = 0.001f;
constexpr float kRectangleTolerance = 0.1f;
// A rectangle whose larger side is under kDegenerateSide is no rectangle; under kSmallSquareSide
// it is a small square.
constexpr double kDegenerateSide = 0.0001;
constexpr double kSmallSquareSide = 7.1;
// Hairline boxes are widened to half the stroke on each side below this extent.
constexpr float kHairline = 0.01f;
// Serves two checks: the lower limit for the size given to FindSmallShapes, and the overlap
// isIntersectRunPaths requires before two boxes count as meeting.
constexpr float kTinyExtent = 0.01f;
// A box with a side below this passes FindSmallShapes however long its other side is.
constexpr float kZeroSide = 0.0001f;
// Icon-sized boxes.
constexpr float kIconSmallSide = 7.1f;
constexpr float kIconSmallMin = 3.55f;
constexpr float kIconLargeSide = 15.1f;
// Page background rectangles cover the page less this margin on every side.
constexpr float kPageBackgroundMargin = 21.0f;
// Frames around the content: content inset, area threshold and tolerances.
constexpr float kFrameInset = 3.0f;
constexpr float kBigAreaMin = 10000.0f;
constexpr float kBigAreaInset = 5.0f;
constexpr float kBigAreaSlack = 5.0f;
// Compared with the number of rectangles collected, not with the number of rounds, since one round
// can add several.
constexpr long kMaxNestedFrames = 2;
// Alone rectangles keep this clearance around their outline.
constexpr float kAloneClearance = 1.1f;
// A group is rendered into a picture when it has more elements than kComplexBase plus one per
// kComplexStep points of its extent.
constexpr double kComplexBase = 6.0;
constexpr double kComplexStep = 7.1;
// Groups of paths are rendered at 300 dots per inch.
constexpr float kRenderScale = 300.0f / 72.0f;
// Overlaps of at most one point in either direction do not hide anything.
constexpr float kHideOverlap = 1.0f;

const JXDocx_Color kWhite = {255, 255, 255, 255};

} // namespace

JXDocxRunPath::JXDocxRunPath()
    : runJXPath(new JXPath()), boundingBox(JXRectZero),
      clipPaths(nullptr), runLineType(JXDocxRunPathLineType_Shape), subCGPaths(nullptr),
      isTableLine(false), borderStyle(0), isHaveCurve(false), pathInfo(nullptr) {}

// Drops the run's own references. A path, clip array or record that another run also retains lives
// on.
JXDocxRunPath::~JXDocxRunPath() {
    for (JXObject* o :
         {static_cast<JXObject*>(runJXPath), static_cast<JXObject*>(clipPaths),
          static_cast<JXObject*>(subCGPaths), static_cast<JXObject*>(pathInfo)}) {
        if (o != nullptr) {
            o->release();
        }
    }
}

// Builds the copy through the setters, then restores what they cannot work out. The classification
// is carried over by hand because the points it came from are not kept. Borrowed sub-paths are not
// copied; the new run builds its own on demand.
JXObject* JXDocxRunPath::copy() {
    JXDocxRunPath* p = new JXDocxRunPath();
    p->rProperty = rProperty;
    p->boundingBox = boundingBox;
    if (clipPaths != nullptr) {
        JXArray* clips = new JXArray();
        for (long i = 0; i < clipPaths->count; i++) {
            JXObject* c = clipPaths->slots[i]->copy();
            clips->addObject(c);
            c->release();
        }
        // The new array's first reference passes straight to the copy. Going through setClipPaths
        // would add a second one that then had to be released.
        p->clipPaths = clips;
    }
    p->setRunJXPath(runJXPath);
    p->setPictInfo(pathInfo);
    p->updateBoundingBox();
    p->runLineType = runLineType;
    p->isTableLine = isTableLine;
    p->isHaveCurve = isHaveCurve;
    p->pdfFormDepth = pdfFormDepth;
    p->shapeIdPage = shapeIdPage;
    return p;
}

// Comes from the style record, while boundingBox comes from the path itself. The filters below use
// one or the other, so a run without a record has a zero display box yet may have a real bounding
// box.
JXRect JXDocxRunPath::displayRect() {
    return pathInfo != nullptr ? pathInfo->displayRect() : JXRectZero;
}

JXDocxRunPictInfo* JXDocxRunPath::getPictInfo() {
    return pathInfo;
}

// ---- construction ----

void JXDocxRunPath::setPictInfo(JXDocxPathInfo* info) {
    // The new record is retained before the old one is released, so passing the record already
    // held does not destroy it.
    if (info != nullptr) {
        info->retain();
    }
    if (pathInfo != nullptr) {
        pathInfo->release();
    }
    pathInfo = info;
    // The box depends on the record's stroke flag and weight, so a new record can change it even
    // when the path stays the same.
    updateBoundingBox();
}

void JXDocxRunPath::setRunJXPath(JXPath* path) {
    JXPath* next = new JXPath(path);
    // adoptRunJXPath takes its own reference, so the one from new is released right after and the
    // run ends up as the copy's sole owner.
    adoptRunJXPath(next);
    next->release();
}

void JXDocxRunPath::adoptRunJXPath(JXPath* path) {
    if (path == nullptr) {
        // Keeps runJXPath non-null. setRunJXPath makes an empty path and calls back here with it,
        // so the recursion ends after one step.
        setRunJXPath(nullptr);
        return;
    }
    path->retain();
    runJXPath->release();
    runJXPath = path;
    // As a copy would: the direction is worked out afresh for this run.
    runJXPath->directionCache = 0;
    updateBoundingBox();
    // The cached sub-paths describe the previous path. They are dropped here and rebuilt by the
    // next subPaths() call, so an array borrowed from subPaths() must not be used across a path
    // change.
    if (subCGPaths != nullptr) {
        subCGPaths->release();
        subCGPaths = nullptr;
    }
    isHaveCurve = runJXPath->isHasCurve();
}

JXArray* JXDocxRunPath::subPaths() {
    // Built on first use: only border and shading checks read them, and a map page of a million
    // paths would otherwise hold every path twice.
    if (subCGPaths == nullptr) {
        subCGPaths = runJXPath->getSubPaths();
    }
    return subCGPaths;
}

void JXDocxRunPath::setClipPaths(JXArray* clips) {
    if (clips != nullptr) {
        clips->retain();
    }
    if (clipPaths != nullptr) {
        clipPaths->release();
    }
    clipPaths = clips;
}

void JXDocxRunPath::setRunLinePointArray(JXArray* points) {
    // Set first so that the early returns below, and points that match no test, leave the run
    // classified as a shape instead of keeping an older result.
    runLineType = JXDocxRunPathLineType_Shape;
    if (points == nullptr || points->count == 0) {
        return;
    }
    std::vector<JXPoint> kept;
    try {
        kept.reserve(static_cast<size_t>(points->count));
    } catch (const std::bad_alloc&) {
        return;
    }
    for (long i = 0; i < points->count; i++) {
        JXPointClass* pc = dynamic_cast<JXPointClass*>(points->slots[i]);
        if (pc == nullptr) {
            continue;
        }
        // Compares with the last point kept, not the last one read, so small steps add up. With x
        // at 0, 0.0006 and 0.0012 the second point is dropped, but the third is measured from 0
        // and stays.
        if (!kept.empty() && IsAlmostEqualPoint(kept.back(), pc->point, kSamePointTolerance)) {
            continue;
        }
        kept.push_back(pc->point);
    }
    int n = static_cast<int>(kept.size());
    if (n == 0) {
        return;
    }
    // The tests run from the narrowest form to the widest and the first match wins, so points
    // accepted as a line are not tried as a rectangle.
    if (JXPDFLineUtilities::IsHorizontalLine(kept.data(), n)) {
        runLineType = JXDocxRunPathLineType_Horizontal;
    } else if (JXPDFLineUtilities::IsVerticalLine(kept.data(), n)) {
        runLineType = JXDocxRunPathLineType_Vertical;
    } else if (JXPDFLineUtilities::IsItaliclLine(kept.data(), n)) {
        runLineType = JXDocxRunPathLineType_Italic;
    } else if (n > 3 &&
               JXPDFLineUtilities::IsHorizontalRectangle(kept.data(), n, kRectangleTolerance)) {
        // Reads the bounding box, which is why the record and the path must be set before the
        // points. Just the larger side counts: 5 by 3 becomes a small square, 20 by 5 a rectangle.
        float larger = std::max(boundingBox.size.width, boundingBox.size.height);
        if (static_cast<double>(larger) < kDegenerateSide) {
            runLineType = JXDocxRunPathLineType_Shape;
        } else if (static_cast<double>(larger) < kSmallSquareSide) {
            runLineType = JXDocxRunPathLineType_SmallSquare;
        } else {
            runLineType = JXDocxRunPathLineType_Rectangle;
        }
    }
}

// Takes the path's own box and gives thickness to a flat one when it is stroked. A line from (10,
// 50) to (110, 50) with weight 2 has height 0, so it grows by 1 up and down to y 49..51, while x
// stays 10..110. A side of normal extent is not widened by the stroke.
void JXDocxRunPath::updateBoundingBox() {
    if (runJXPath == nullptr || runJXPath->elementCount == 0) {
        boundingBox = JXRectZero;
        return;
    }
    JXRect box = runJXPath->boundingBox();
    if (pathInfo != nullptr && pathInfo->stroked) {
        float half = pathInfo->strokeweight * 0.5f;
        if (box.size.width < kHairline) {
            box = JXRectInset(box, -half, 0);
        }
        if (box.size.height < kHairline) {
            box = JXRectInset(box, 0, -half);
        }
    }
    boundingBox = box;
}

// ---- page filters ----

JXArray* JXDocxRunPath::FindSmallShapes(JXArray* paths, JXSize size) {
    JXArray* out = new JXArray();
    if (paths == nullptr) {
        return out;
    }
    // A zero or negative limit would make the size test reject everything, so the limits are held
    // at a small positive value.
    float maxW = std::max(size.width, kTinyExtent);
    float maxH = std::max(size.height, kTinyExtent);
    for (long i = 0; i < paths->count; i++) {
        JXRect r = at(paths, i)->displayRect();
        // Both sides must be under the limit, or one side must be practically zero. With a limit
        // of 5 by 5, a 3 by 4 box is taken, 3 by 8 is not, and a 200 by 0 rule is taken.
        if ((r.size.width < maxW && r.size.height < maxH) || r.size.width < kZeroSide ||
            r.size.height < kZeroSide) {
            out->addObject(at(paths, i));
        }
    }
    return out;
}

JXDocxRunPath* JXDocxRunPath::FindBigRectangleRunPath(JXArray* paths) {
    if (paths == nullptr) {
        return nullptr;
    }
    JXDocxRunPath* best = nullptr;
    for (long i = 0; i < paths->count; i++) {
        JXDocxRunPath* p = at(paths, i);
        if (!filled(p) || p->runLineType != JXDocxRunPathLineType_Rectangle) {
            continue;
        }
        // The strict comparison keeps the earlier path when two areas are equal.
        if (best == nullptr || area(p->boundingBox) > area(best->boundingBox)) {
            best = p;
        }
    }
    return best;
}

// Finds paths painted in the background's colour that cover nothing of another colour, so they
// leave no visible trace. Works in two passes: the first collects the paths of that colour, the
// second drops those lying over an earlier path that was not collected.
JXArray* JXDocxRunPath::FindDuplicateBackgroundRectangle(JXDocxRunPath* background,
                                                         JXArray* paths) {
    if (paths == nullptr || paths->count == 0) {
        return nullptr;
    }
    if (background != nullptr && background->runLineType != JXDocxRunPathLineType_Rectangle) {
        return nullptr;
    }
    // A null background, a white one or one without a record leaves the colour white and frame
    // null, so paths anywhere on the page are considered. With another colour, just the paths
    // inside the background and not drawn before it are.
    JXDocx_Color color = kWhite;
    JXDocxRunPath* frame = nullptr;
    if (background != nullptr && background->pathInfo != nullptr &&
        !IsEqualColor(background->pathInfo->fillDocxColor, kWhite)) {
        color = background->pathInfo->fillDocxColor;
        frame = background;
    }
    std::vector<JXDocxRunPath*> collected;
    std::vector<bool> isCollected(static_cast<size_t>(paths->count), false);
    for (long i = 0; i < paths->count; i++) {
        JXDocxRunPath* p = at(paths, i);
        if (frame != nullptr && (p->pdfScanIndex < frame->pdfScanIndex ||
                                 !contains(frame->boundingBox, p->boundingBox))) {
            continue;
        }
        // Fill and stroke are tested separately, and a path using both must match in both. A
        // rectangle with a matching fill and a black outline is therefore left out.
        if (filled(p) && !IsEqualColor(p->pathInfo->fillDocxColor, color)) {
            continue;
        }
        if (stroked(p) && !IsEqualColor(p->pathInfo->strokeDocxColor, color)) {
            continue;
        }
        collected.push_back(p);
        isCollected[static_cast<size_t>(i)] = true;
    }
    JXArray* out = new JXArray();
    for (JXDocxRunPath* p : collected) {
        // A white box over an earlier red shape matches the page colour but masks part of the red,
        // so removing it would change the page. Such a path is kept out of the result.
        bool hides = false;
        for (long i = 0; i < paths->count && !hides; i++) {
            JXDocxRunPath* q = at(paths, i);
            // The flags are indexed by position in paths, not in collected, so paths must not
            // change between the two passes.
            hides = !isCollected[static_cast<size_t>(i)] && q->pdfScanIndex < p->pdfScanIndex &&
                    overlapsMoreThan(q->boundingBox, p->boundingBox, kHideOverlap);
        }
        if (!hides) {
            out->addObject(p);
        }
    }
    return out;
}

// Tells whether this path overlaps a run drawn before it, and so may be covering it. Runs with an
// equal or later drawing index do not count, and entries that are not runs are skipped.
bool JXDocxRunPath::findHideRunImages(JXArray* images) {
    if (images == nullptr) {
        return false;
    }
    for (long i = 0; i < images->count; i++) {
        JXDocxRun* r = dynamic_cast<JXDocxRun*>(images->slots[i]);
        if (r != nullptr && r->pdfScanIndex < pdfScanIndex &&
            overlapsMoreThan(r->displayRect(), boundingBox, kHideOverlap)) {
            return true;
        }
    }
    return false;
}

JXArray* JXDocxRunPath::FindAnnotationPaths(JXArray* paths) {
    JXArray* out = new JXArray();
    for (long i = 0; paths != nullptr && i < paths->count; i++) {
        if (at(paths, i)->isInAnnotation) {
            out->addObject(at(paths, i));
        }
    }
    return out;
}

JXArray* JXDocxRunPath::FindSmallRects(JXArray* paths) {
    JXArray* out = new JXArray();
    for (long i = 0; paths != nullptr && i < paths->count; i++) {
        JXRect r = at(paths, i)->displayRect();
        float larger = std::max(r.size.width, r.size.height);
        float smaller = std::min(r.size.width, r.size.height);
        // Accepts boxes that are small but not thin, with a stricter short side for the larger
        // ones. 5 by 4 and 12 by 8 pass; 6 by 3 and 12 by 7 fail.
        if ((larger < kIconSmallSide && smaller > kIconSmallMin) ||
            (larger >= kIconSmallSide && larger < kIconLargeSide && smaller > kIconSmallSide)) {
            out->addObject(at(paths, i));
        }
    }
    return out;
}

JXArray* JXDocxRunPath::FindPageBackgroundRects(JXArray* paths, JXDocx_SectPr sectPr) {
    JXArray* out = new JXArray();
    JXRect page{{0, 0}, {sectPr.pgSz.width, sectPr.pgSz.height}};
    JXRect inner = JXRectInset(page, kPageBackgroundMargin, kPageBackgroundMargin);
    // On a 595 by 842 page the inner box is 553 by 800. When a page side is under 63 points, the
    // margins would leave less than 21, so the side is held there and does not shrink to nothing
    // or turn negative.
    inner.size.width = std::max(inner.size.width, kPageBackgroundMargin);
    inner.size.height = std::max(inner.size.height, kPageBackgroundMargin);
    for (long i = 0; paths != nullptr && i < paths->count; i++) {
        JXDocxRunPath* p = at(paths, i);
        if (p->runLineType == JXDocxRunPathLineType_Rectangle &&
            contains(p->displayRect(), inner)) {
            out->addObject(p);
        }
    }
    return out;
}

JXArray* JXDocxRunPath::FindBigAreaRects(JXArray* rects) {
    if (rects == nullptr || rects->count == 0) {
        return nullptr;
    }
    float reference = area(at(rects, 0)->displayRect());
    JXDocxRunPath* chosen = at(rects, 0);
    for (long i = 1; i < rects->count; i++) {
        JXDocxRunPath* p = at(rects, i);
        if (p->runLineType == JXDocxRunPathLineType_Rectangle &&
            area(p->displayRect()) > reference) {
            chosen = p;
        }
    }
    JXArray* out = new JXArray();
    // Frames must be large: a first rectangle of 100 by 100 or less gives an empty array, whereas
    // null is returned just for null or empty input. Callers have to handle both.
    if (reference <= kBigAreaMin) {
        return out;
    }
    // Gathers outlines of nearly the same size, such as the two edges of a double border. If the
    // first rectangle is the largest at 200 by 100, the lower bound is 190 by 90, or 17100, and
    // the upper 20005, so one of 195 by 95 (18525) joins it.
    float lower = area(JXRectInset(chosen->displayRect(), kBigAreaInset, kBigAreaInset));
    for (long i = 0; i < rects->count; i++) {
        JXDocxRunPath* p = at(rects, i);
        float a = area(p->displayRect());
        if (p->runLineType == JXDocxRunPathLineType_Rectangle && a > lower &&
            a < reference + kBigAreaSlack) {
            out->addObject(p);
        }
    }
    return out;
}

// Peels frames off the page from the outside in. Each round takes a group of large, nearly equal
// rectangles, checks that what remains lies inside it, and goes on with the remaining rectangles.
JXArray* JXDocxRunPath::FindContentOutsideRects(JXArray* paths) {
    JXArray* out = new JXArray();
    if (paths == nullptr) {
        return out;
    }
    JXArray* rects = new JXArray();
    for (long i = 0; i < paths->count; i++) {
        if (at(paths, i)->runLineType == JXDocxRunPathLineType_Rectangle) {
            rects->addObject(at(paths, i));
        }
    }
    // A working copy, since members are removed below and the caller's array must stay as it is.
    JXArray* others = new JXArray(paths);
    while (rects->count > 0) {
        JXArray* group = FindBigAreaRects(rects);
        if (group == nullptr || group->count == 0) {
            if (group != nullptr) {
                group->release();
            }
            break;
        }
        // The group leaves both lists before the content is measured, otherwise it would count as
        // its own content and could not enclose it. The removal also shortens rects in each round,
        // which makes the loop end.
        rects->removeObjectsInArray(group);
        others->removeObjectsInArray(group);
        JXRect frame = JXRectInset(at(group, 0)->displayRect(), kFrameInset, kFrameInset);
        JXRect content = JXRectZero;
        for (long i = 0; i < others->count; i++) {
            // The first box starts the union. Joining it with the zero rectangle would stretch the
            // content to the page origin.
            content = i == 0 ? at(others, i)->boundingBox
                             : JXRectUnion(content, at(others, i)->boundingBox);
        }
        bool framed = contains(frame, content);
        if (framed) {
            out->addObjectsFromArray(group);
        }
        group->release();
        // Once a group fails to enclose the rest, the rectangles left are treated as content, so
        // the search stops there.
        if (!framed || out->count > kMaxNestedFrames) {
            break;
        }
    }
    rects->release();
    others->release();
    return out;
}

JXArray* JXDocxRunPath::FindAloneRects(JXArray* paths) {
    JXArray* out = new JXArray();
    for (long i = 0; paths != nullptr && i < paths->count; i++) {
        JXDocxRunPath* p = at(paths, i);
        if (p->runLineType != JXDocxRunPathLineType_Rectangle || !stroked(p)) {
            continue;
        }
        JXRect e = p->boundingBox;
        JXRect grown = JXRectInset(e, -kAloneClearance, -kAloneClearance);
        bool alone = true;
        for (long k = 0; k < paths->count && alone; k++) {
            JXDocxRunPath* q = at(paths, k);
            // Rectangles already accepted are not tested against again, so the result can depend
            // on the order of paths.
            if (q == p || out->containObject(q)) {
                continue;
            }
            JXRect b = q->boundingBox;
            // Every other path must either enclose the rectangle with clearance or stay clear of
            // it. For a rectangle spanning 100..200 in both directions, a neighbour must contain
            // 98.9..201.1 or stay outside that range.
            bool around = contains(b, e) && contains(b, grown);
            bool apart = !JXRectIntersectsRect(b, e) && !JXRectIntersectsRect(b, grown);
            alone = around || apart;
        }
        if (alone) {
            out->addObject(p);
        }
    }
    return out;
}

bool JXDocxRunPath::isContinueRunPaths(JXArray* paths) {
    for (long i = 0; paths != nullptr && i < paths->count; i++) {
        // The difference is taken in 64 bits so that indexes far apart cannot overflow. Equal
        // indexes give 0 and do not count as neighbours.
        int64_t d = static_cast<int64_t>(at(paths, i)->pdfScanIndex) - pdfScanIndex;
        if (d == 1 || d == -1) {
            return true;
        }
    }
    return false;
}

bool JXDocxRunPath::isIntersectRunPaths(JXArray* paths, JXSize inset) {
    // A positive inset shrinks this run's box and a negative one enlarges it, so the caller can
    // demand a deeper overlap or allow a gap.
    JXRect box = JXRectInset(boundingBox, inset.width, inset.height);
    for (long i = 0; paths != nullptr && i < paths->count; i++) {
        JXDocxRunPath* p = at(paths, i);
        if (p != this && overlapsMoreThan(box, p->boundingBox, kTinyExtent)) {
            return true;
        }
    }
    return false;
}

int JXDocxRunPath::CountOfPoints(JXArray* paths) {
    int64_t n = 0;
    for (long i = 0; paths != nullptr && i < paths->count; i++) {
        n += at(paths, i)->runJXPath->elementCount;
    }
    // The sum is kept in 64 bits and capped, so a huge group reports the largest int instead of
    // wrapping to a negative count that would look simple.
    return n > INT32_MAX ? INT32_MAX : static_cast<int>(n);
}

// Weighs the number of path elements against the extent of the group, so a large drawing may hold
// more detail before it becomes a picture. With a larger side of 142 points the limit is 6 + 142 /
// 7.1 = 26: 30 elements make it complex, 20 do not.
bool JXDocxRunPath::IsRunPathsComplex2Image(JXArray* paths) {
    if (paths == nullptr || paths->count == 0) {
        return false;
    }
    JXRect u = at(paths, 0)->boundingBox;
    for (long i = 1; i < paths->count; i++) {
        u = JXRectUnion(u, at(paths, i)->boundingBox);
    }
    double larger = std::max(u.size.width, u.size.height);
    return kComplexBase + larger / kComplexStep < static_cast<double>(CountOfPoints(paths));
}

// ---- rendering into a picture ----

JXArray* JXDocxRunPath::_CreatePDXShapeFromRunPathArray(JXArray* paths) {
    JXArray* items = new JXArray();
    for (long i = 0; paths != nullptr && i < paths->count; i++) {
        JXDocxRunPath* p = at(paths, i);
        PDXShapePath* shape = new PDXShapePath(p->runJXPath);
        // A run without a record still yields a shape, with the style PDXShapePath starts with.
        // This keeps one item per path, in the same order.
        if (JXDocxPathInfo* info = p->pathInfo) {
            shape->transform = info->transform;
            shape->displayOrigin = JXPoint{info->displayX, info->displayY};
            shape->displaySize = JXSize{info->displayWidth, info->displayHeight};
            shape->opacity = info->alpha;
            shape->filled = info->filled;
            shape->stroked = info->stroked;
            shape->strokeWeight = info->strokeweight;
            shape->hairline = info->hairline;
            shape->lineCap = info->lineCap;
            shape->dashPhase = static_cast<double>(info->strokeDashPhase);
            if (info->strokeDash != nullptr) {
                // The dash array is shared, not copied, so the shape needs a reference of its own.
                // The clip paths below are handled the same way.
                shape->dashLengths = info->strokeDash->retain();
            }
            if (info->fillJXColor != nullptr) {
                shape->setFillcolor(info->fillJXColor);
            }
            if (info->strokeJXColor != nullptr) {
                shape->setStrokecolor(info->strokeJXColor);
            }
            shape->fillAlpha = info->fillAlpha;
            shape->strokeAlpha = info->strokeAlpha;
        }
        if (p->clipPaths != nullptr) {
            shape->clipPaths = p->clipPaths->retain();
        }
        items->addObject(shape);
        shape->release();
    }
    return items;
}

// Turns the paths into drawing items, has them rendered to a file, then wraps that file in an
// image run that takes the group's place on the page.
JXDocxRunImage* JXDocxRunPath::MergeRunPathArray2RunImage(JXArray* paths, JXSize pageSize,
                                                          JXTransform pageTransform, int, bool crop,
                                                          JXRect*, char* name, JXString* folder) {
    if (paths == nullptr || paths->count == 0) {
        return nullptr;
    }
    JXArray* items = _CreatePDXShapeFromRunPathArray(paths);
    // Goes in as the whole page and is passed by address. After the call it is read as the area
    // the picture occupies, in page points.
    JXRect rect{{0, 0}, {pageSize.width, pageSize.height}};
    JXSize size = JXSizeZero;
    char empty[] = "";
    JXString* path = PDXMergePathsToImage(
        items, pageSize, JXTransformMakeScale(kRenderScale, kRenderScale), pageTransform, crop,
        &rect, &size, name != nullptr ? name : empty, folder);
    items->release();
    if (path == nullptr || path->length() == 0) {
        return nullptr;
    }
    JXDocxImageInfo* info = new JXDocxImageInfo();
    JXString* file = path->lastPathComponent();
    info->imageID = file != nullptr ? new JXString(file) : new JXString();
    info->fileName = file != nullptr ? new JXString(file) : new JXString();
    info->alpha = 1;
    info->displayX = rect.origin.x;
    info->displayY = rect.origin.y;
    info->displayWidth = rect.size.width;
    info->displayHeight = rect.size.height;
    // The size is recorded from the placed area at 72 dots per inch, where one pixel equals one
    // point, and not from the 300 dpi bitmap. Fractions are cut off: 200.7 becomes 200.
    info->width = static_cast<int32_t>(rect.size.width);
    info->height = static_cast<int32_t>(rect.size.height);
    info->hres = 72;
    info->vres = 72;
    for (long i = 0; i < paths->count; i++) {
        info->takeBlendModeOf(at(paths, i)->pathInfo);
    }

    // The last path in the array lends the picture its drawing order, stacking order and
    // annotation flag. The array should therefore be in drawing order if the picture is to sit
    // where the topmost path was.
    JXDocxRunPath* last = at(paths, paths->count - 1);
    JXDocxRunImage* image = new JXDocxRunImage();
    image->imagePath = new JXString(path);
    image->runImageTitle = new JXString(info->imageID);
    image->isInAnnotation = last->isInAnnotation;
    image->pdfScanIndex_original = last->pdfScanIndex_original;
    image->pdfFormDepth = last->pdfFormDepth;
    image->setPdfScanIndex(last->pdfScanIndex);
    // Assigned after setPdfScanIndex so that the last path's stacking order stands whatever the
    // setter does.
    image->pictZIndex = last->pictZIndex;
    image->rProperty = last->rProperty;
    // Hands over the reference from new. setImageInfo would retain the info once more, and the
    // extra reference would then have to be released here.
    image->imageInfo = info;
    return image;
}

const char* JXDocxRunPath::LineTypeString(int lineType) {
    static const char* const kTexts[] = {"Shape",       "Horizontal Line", "Vertical Line",
                                         "Italic Line", "Small Square",    "Small Circle",
                                         "Rectangle",   "Unknow"};
    // The table is indexed by the enum values, so its order must follow them. Index 7 has a text
    // but no enum constant, and values outside the table read as a shape.
    if (lineType < 0 || lineType > 7) {
        return kTexts[0];
    }
    return kTexts[lineType];
}
