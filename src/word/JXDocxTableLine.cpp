/*
 * Turns loose straight strokes into groups of connected lines that may form tables, and judges
 * frames and border styles on them. The main path is FindIntersectLinesGroups: it sorts the lines,
 * lets touchingGroups connect them through a grid, merges close parallel strokes, flags small
 * groups as invalid and joins areas that meet. A merged line has no initRunPath of its own; it
 * keeps its sources in tableLines and their paths in runPaths, and much of the code branches on
 * that difference. isHorizontalLine, lineLength and lineRect are derived by updateTableLineInfo,
 * so it must run after the end points change and before lines are sorted, merged or measured.
 * Arrays and merged lines returned here are owned by the caller.
 */
#include "word/JXDocxTableLine.h"

#include "foundation/JXArray.h"
#include "internal/JXDocxTableHelpers.h"
#include "word/JXDocxPathInfo.h"
#include "word/JXDocxRunPath.h"
#include "word/JXDocxTableArea.h"
#include "word/JXDocxUtilities.h"

#include <algorithm>
#include <cmath>
#include <vector>

using jxtable::at;
using jxtable::countOf;

namespace {

// Ends within this of each other touch; spans overlapping within it too.
constexpr float kTouchTolerance = 3.1f;
// Parallel strokes closer than this merge; shorter pieces never join a group.
constexpr float kMergeGap = 7.1f;
constexpr float kMergeMinLength = 7.1f;
// Band limits of a merge group, from the font size.
constexpr float kBandMin = 3.1f;
constexpr float kBandMax = 15.1f;
// Frame lines end within this of the bounds' corners; nearby lines lie within it.
constexpr float kFrameTolerance = 7.1f;
// Largest difference in stroke weight, exclusive, between the two frame sides that are compared
// with each other.
constexpr float kFrameWeightTolerance = 0.25f;
// How far the gaps of two compared sides may differ while a double frame still counts as evenly
// spaced.
constexpr float kFrameGapSpread = 2.0f;
// Start value when searching for the smallest gap. It lies far above kFrameTolerance, so if no
// real gap replaces it, it cannot pass for the spacing of a double frame.
constexpr float kNoGap = 99999.0f;
// Equal within this counts as the same coordinate (isMinEqual).
constexpr float kMinEqual = 0.25f;
// Stroke box of a filled, unstroked piece.
constexpr float kFilledLineWidth = 0.1f;

// The comparison is strict: 10 and 10.2 are equal, while 10 and 10.25 are not.
bool isMinEqual(float a, float b) {
    return std::fabs(a - b) < kMinEqual;
}

JXDocxTableLine* line(JXArray* a, long i) {
    return at<JXDocxTableLine>(a, i);
}

JXDocxPathInfo* infoOf(JXDocxRunPath* path) {
    return path != nullptr ? path->pathInfo : nullptr;
}

bool pathStroked(JXDocxRunPath* path) {
    JXDocxPathInfo* info = infoOf(path);
    return info != nullptr && info->stroked;
}

bool pathFilled(JXDocxRunPath* path) {
    JXDocxPathInfo* info = infoOf(path);
    return info != nullptr && info->filled;
}

// End points are tried first, in all four pairings since lines may be drawn in either direction.
// Lines that cross or meet mid-way have no ends near each other, so the extents are compared next;
// for slanted lines that compares bounding boxes, not the strokes themselves.
bool touches(JXDocxTableLine* l, JXDocxTableLine* g) {
    const float t = kTouchTolerance;
    if (isAlmostEqualPoint(l->startPoint, g->startPoint, t) ||
        isAlmostEqualPoint(l->endPoint, g->endPoint, t) ||
        isAlmostEqualPoint(l->endPoint, g->startPoint, t) ||
        isAlmostEqualPoint(l->startPoint, g->endPoint, t)) {
        return true;
    }
    return !isAlmostSmaller(l->max_x(), g->min_x(), t) &&
           !isAlmostSmaller(g->max_x(), l->min_x(), t) &&
           !isAlmostSmaller(l->max_y(), g->min_y(), t) &&
           !isAlmostSmaller(g->max_y(), l->min_y(), t);
}

// Where a line may touch others: its box grown by more than the touch tolerance, so that every
// line that touches it (ends near its ends, or spans overlapping within the tolerance) has a
// box that meets this one.
struct ReachBox {
    float x0, y0, x1, y1;
};

// With a margin of 4.1 on each side, two ends 3 apart give boxes that overlap by 5.2. The extra 1
// keeps pairs at the very edge of the tolerance from being lost to rounding.
ReachBox reachOf(JXDocxTableLine* l) {
    const float m = kTouchTolerance + 1.0f;
    return {l->min_x() - m, l->min_y() - m, l->max_x() + m, l->max_y() + m};
}

// Only a finite box may be turned into cell indexes, because converting a NaN or infinite value to
// int is undefined.
bool finite(const ReachBox& b) {
    return std::isfinite(b.x0) && std::isfinite(b.y0) && std::isfinite(b.x1) &&
           std::isfinite(b.y1);
}

float midX(JXRect r) {
    return r.origin.x + r.size.width * 0.5f;
}

float midY(JXRect r) {
    return r.origin.y + r.size.height * 0.5f;
}

} // namespace

// Each member looks only at the lines whose boxes share a cell of a grid with its own, not at
// every line left: a page of thousands of short segments made each of them scan all the others.
JXArray* jxtable::touchingGroups(JXArray* lines, std::atomic<bool>* stop) {
    // Groups come out in the order of their first line, and a line belongs to one group only.
    // After a stop, the group being grown is still added, so the result can be incomplete and the
    // lines not yet reached are in no group.
    auto* groups = new JXArray();
    const long n = countOf(lines);
    if (n == 0) {
        return groups;
    }
    std::vector<ReachBox> boxes(size_t(n), ReachBox{});
    // Lines with a coordinate that is not a number or infinite may touch any other: they are
    // looked at by every member.
    std::vector<long> anywhere;
    // The extent of the grid comes from finite boxes alone; one infinite coordinate would
    // otherwise stretch the cells without limit. The flag any makes the first finite box set the
    // extent instead of being joined with 0.
    float gx0 = 0, gy0 = 0, gx1 = 0, gy1 = 0;
    bool any = false;
    for (long i = 0; i < n; ++i) {
        boxes[size_t(i)] = reachOf(line(lines, i));
        const ReachBox& b = boxes[size_t(i)];
        if (!finite(b)) {
            anywhere.push_back(i);
            continue;
        }
        gx0 = any ? std::min(gx0, b.x0) : b.x0;
        gy0 = any ? std::min(gy0, b.y0) : b.y0;
        gx1 = any ? std::max(gx1, b.x1) : b.x1;
        gy1 = any ? std::max(gy1, b.y1) : b.y1;
        any = true;
    }
    // About as many cells as lines, at most 256 a side.
    const int side = std::max(1, std::min(256, int(std::sqrt(double(n)))));
    // 100 lines give 10 cells a side, and 100000 lines give the cap of 256. The lower bound on the
    // cell size avoids dividing by zero when there is no finite box to give the grid an extent.
    const double cw = std::max(1e-3, (double(gx1) - gx0) / side);
    const double ch = std::max(1e-3, (double(gy1) - gy0) / side);
    // The clamp is needed at the far edge: with 10 cells over 0 to 100, x = 100 computes index 10
    // and is brought back to 9.
    auto cellX = [&](float x) {
        return std::max(0, std::min(side - 1, int((double(x) - gx0) / cw)));
    };
    auto cellY = [&](float y) {
        return std::max(0, std::min(side - 1, int((double(y) - gy0) / ch)));
    };
    // Cells are stored row by row, so cell (cx, cy) is at cy * side + cx.
    std::vector<std::vector<long>> cells(size_t(side) * size_t(side));
    // A line over many cells is looked at by every member instead, so that the grid holds a
    // few entries a line whatever the lines.
    const long kMaxCells = 64;
    for (long i = 0; i < n; ++i) {
        const ReachBox& b = boxes[size_t(i)];
        if (!finite(b)) {
            continue;
        }
        // A box covering 8 by 8 cells still goes into the grid; one covering 1 by 65 goes to the
        // list that is looked at by every member.
        if (long(cellX(b.x1) - cellX(b.x0) + 1) * long(cellY(b.y1) - cellY(b.y0) + 1) >
            kMaxCells) {
            anywhere.push_back(i);
            continue;
        }
        // A line is entered in each cell its box covers. Two boxes that meet have a point in
        // common, and the cell of that point lies in both ranges, so looking through a member's
        // own cells cannot miss a line that touches it.
        for (int cy = cellY(b.y0); cy <= cellY(b.y1); ++cy) {
            for (int cx = cellX(b.x0); cx <= cellX(b.x1); ++cx) {
                cells[size_t(cy) * side + cx].push_back(i);
            }
        }
    }
    std::vector<bool> taken(size_t(n), false);
    // Holds the last member that considered each line. A line found through several cells is thus
    // listed once per member, and nothing has to be reset between members because a line becomes a
    // member only once.
    std::vector<long> seen(size_t(n), -1);
    std::vector<long> near;
    for (long first = 0; first < n && !jxtable::stopped(stop); ++first) {
        if (taken[size_t(first)]) {
            continue;
        }
        auto* group = new JXArray();
        group->addObject(lines->slots[first]);
        taken[size_t(first)] = true;
        std::vector<long> members{first};
        // The list grows while it is walked: lines added for one member are later examined as
        // members themselves, which spreads the group through chains of touching lines. It is read
        // by index because push_back may move the storage.
        for (size_t g = 0; g < members.size() && !jxtable::stopped(stop); ++g) {
            const long m = members[g];
            JXDocxTableLine* member = line(lines, m);
            // The lines left near the member, in the order of the lines, as the whole scan
            // would meet them.
            near.clear();
            auto consider = [&](long i) {
                if (!taken[size_t(i)] && seen[size_t(i)] != m) {
                    seen[size_t(i)] = m;
                    near.push_back(i);
                }
            };
            const ReachBox& b = boxes[size_t(m)];
            if (finite(b)) {
                for (int cy = cellY(b.y0); cy <= cellY(b.y1); ++cy) {
                    for (int cx = cellX(b.x0); cx <= cellX(b.x1); ++cx) {
                        for (long i : cells[size_t(cy) * side + cx]) {
                            consider(i);
                        }
                    }
                }
                for (long i : anywhere) {
                    consider(i);
                }
            } else {
                // A member without a finite box has no cells to look in, so it is compared with
                // all the lines.
                for (long i = 0; i < n; ++i) {
                    consider(i);
                }
            }
            // Cells and the anywhere list deliver indexes in mixed order. Sorting them makes the
            // order inside a group depend on the input alone and not on the layout of the grid.
            std::sort(near.begin(), near.end());
            for (long i : near) {
                // Sharing a cell only makes a line a candidate; the exact test decides.
                if (touches(line(lines, i), member)) {
                    group->addObject(lines->slots[i]);
                    taken[size_t(i)] = true;
                    members.push_back(i);
                }
            }
        }
        groups->addObject(group);
        group->release();
    }
    return groups;
}

// Both arrays exist from the start, which lets the methods below read tableLines->count without a
// null check.
JXDocxTableLine::JXDocxTableLine()
    : startPoint{0, 0}, endPoint{0, 0}, isHorizontalLine(false), isInvalid(false), lineLength(0),
      lineRect(JXRectZero), initRunPath(nullptr), runPaths(new JXArray()),
      tableLines(new JXArray()) {}

JXDocxTableLine::~JXDocxTableLine() {
    if (initRunPath != nullptr) {
        initRunPath->release();
    }
    runPaths->release();
    tableLines->release();
}

// The copy is shallow: it shares runPaths and tableLines with the original, so a path or piece
// added through one of them shows up in both. The end points and derived values are independent.
JXObject* JXDocxTableLine::copy() {
    auto* c = new JXDocxTableLine();
    c->startPoint = startPoint;
    c->endPoint = endPoint;
    c->isHorizontalLine = isHorizontalLine;
    c->isInvalid = isInvalid;
    c->lineLength = lineLength;
    c->lineRect = lineRect;
    if (initRunPath != nullptr) {
        c->initRunPath = static_cast<JXDocxRunPath*>(initRunPath->retain());
    }
    // The empty array made by the constructor must be given up before the pointer is overwritten,
    // or it would leak.
    c->runPaths->release();
    c->runPaths = runPaths->retain();
    c->tableLines->release();
    c->tableLines = tableLines->retain();
    return c;
}

// Recomputes direction, length and stroke box from the end points. A line from (10, 20) to (110,
// 20) with weight 2 becomes horizontal, 100 long, with a box at (10, 19) of 100 by 2.
void JXDocxTableLine::updateTableLineInfo() {
    float dx = std::fabs(startPoint.x - endPoint.x);
    float dy = std::fabs(startPoint.y - endPoint.y);
    // A tie counts as horizontal, and so does a NaN difference, since the comparison is then
    // false.
    isHorizontalLine = !(dx < dy);
    // The length is the extent along the main axis, not the true distance: (0, 0) to (30, 4) gives
    // 30.
    lineLength = isHorizontalLine ? dx : dy;
    if (initRunPath != nullptr) {
        JXDocxPathInfo* info = initRunPath->pathInfo;
        float w = info != nullptr ? info->strokeweight : 0;
        float h = w / 2;
        // A path that is filled but not stroked paints no outline, so its stroke weight says
        // nothing about the thickness; a thin fixed box stands in for it.
        if (info != nullptr && !info->stroked && info->filled) {
            w = kFilledLineWidth;
            h = kFilledLineWidth / 2;
        }
        // The box is centred on the line: half the thickness lies on either side of it, and the
        // ends are not extended.
        if (isHorizontalLine) {
            lineRect = JXRect{{min_x(), min_y() - h}, {lineLength, w}};
        } else {
            lineRect = JXRect{{min_x() - h, min_y()}, {w, lineLength}};
        }
        return;
    }
    // Without a path of its own the line takes the union of its pieces' boxes, so the pieces must
    // already be up to date.
    lineRect = JXRectZero;
    for (long i = 0; i < tableLines->count; ++i) {
        JXRect r = line(tableLines, i)->lineRect;
        // The first piece replaces the zero rectangle. Joining with it instead would pull the box
        // towards the origin.
        lineRect = lineRect.size.width > 0 ? JXRectUnion(lineRect, r) : r;
    }
}

// Pieces can come from the same path, and addOnce keeps such a path from being listed twice.
void JXDocxTableLine::addRunPathsFromArray(JXArray* paths) {
    if (runPaths == nullptr) {
        runPaths = new JXArray();
    }
    for (long i = 0; i < countOf(paths); ++i) {
        jxtable::addOnce(runPaths, paths->slots[i]);
    }
}

// A length under 0.1 may mean the derived values were not computed yet, so they are refreshed
// before judging. The limit is at least 2: a call with 0.5 still reports a line of 1.5 as short.
bool JXDocxTableLine::isShortLine(float limit) {
    if (lineLength < 0.1f) {
        updateTableLineInfo();
    }
    return lineLength < std::max(limit, 2.0f);
}

// The flag is passed down through the pieces recursively, so marking a merged line also marks its
// source lines. The check against this prevents endless recursion when a line lists itself.
void JXDocxTableLine::setIsInvalid(bool invalid) {
    isInvalid = invalid;
    for (long i = 0; i < tableLines->count; ++i) {
        JXDocxTableLine* piece = line(tableLines, i);
        if (piece != this) {
            piece->setIsInvalid(invalid);
        }
    }
}

// A merged line has no path of its own, so the answer then rests on its direct pieces; pieces of
// pieces are not searched.
bool JXDocxTableLine::isStroked() {
    if (pathStroked(initRunPath)) {
        return true;
    }
    for (long i = 0; i < tableLines->count; ++i) {
        if (pathStroked(line(tableLines, i)->initRunPath)) {
            return true;
        }
    }
    return false;
}

// Works like isStroked, with the same depth. A path may be both stroked and filled, so the two
// answers do not exclude each other.
bool JXDocxTableLine::isFilled() {
    if (pathFilled(initRunPath)) {
        return true;
    }
    for (long i = 0; i < tableLines->count; ++i) {
        if (pathFilled(line(tableLines, i)->initRunPath)) {
            return true;
        }
    }
    return false;
}

// The first stroked path in runPaths decides, in the order the paths were added; paths that are
// only filled are passed over. The colour is not retained here, and null means that no stroked
// path was found.
JXColor* JXDocxTableLine::tableLineColor() {
    for (long i = 0; i < countOf(runPaths); ++i) {
        JXDocxPathInfo* info = infoOf(at<JXDocxRunPath>(runPaths, i));
        if (info != nullptr && info->stroked) {
            return info->strokeJXColor;
        }
    }
    return nullptr;
}

// The four extent methods read the end points, so they hold whichever way the line was drawn. They
// describe the centre line and leave out the stroke thickness that lineRect includes.
float JXDocxTableLine::min_x() {
    return std::min(startPoint.x, endPoint.x);
}

float JXDocxTableLine::min_y() {
    return std::min(startPoint.y, endPoint.y);
}

float JXDocxTableLine::max_x() {
    return std::max(startPoint.x, endPoint.x);
}

float JXDocxTableLine::max_y() {
    return std::max(startPoint.y, endPoint.y);
}

// A merged line yields 0, because it has no initRunPath; its pieces' weights are not consulted.
float JXDocxTableLine::initStrokeWeight() {
    JXDocxPathInfo* info = infoOf(initRunPath);
    return info != nullptr ? info->strokeweight : 0;
}

// Lines with pieces are measured by those pieces, since a merged line is drawn at one position
// while its pieces spread around it. Strokes at y = 100 and y = 112 from x = 50 to 250 give a box
// at (50, 100) of 200 by 12, without stroke thickness. The first line's own ends also count, as
// they seed the box.
JXRect JXDocxTableLine::BoundsOfTableLines(JXArray* lines) {
    if (countOf(lines) == 0) {
        return JXRectZero;
    }
    JXDocxTableLine* first = line(lines, 0);
    float x0 = first->min_x(), y0 = first->min_y(), x1 = first->max_x(), y1 = first->max_y();
    auto grow = [&](JXDocxTableLine* l) {
        x0 = std::min(x0, l->min_x());
        y0 = std::min(y0, l->min_y());
        x1 = std::max(x1, l->max_x());
        y1 = std::max(y1, l->max_y());
    };
    for (long i = 0; i < lines->count; ++i) {
        JXDocxTableLine* l = line(lines, i);
        if (l->tableLines->count > 0) {
            for (long j = 0; j < l->tableLines->count; ++j) {
                grow(line(l->tableLines, j));
            }
        } else {
            grow(l);
        }
    }
    return JXRect{{x0, y0}, {x1 - x0, y1 - y0}};
}

// Returns only the group of the first line and leaves the input array as it is. It applies the
// same touch test as touchingGroups but scans every remaining line for each member, and a stop
// returns the members found so far.
JXArray* JXDocxTableLine::FindIntersectLines(JXArray* lines, std::atomic<bool>* stop) {
    auto* group = new JXArray();
    if (countOf(lines) == 0) {
        return group;
    }
    group->addObject(lines->slots[0]);
    // Each member, in the order it joined, pulls in the lines of the rest that touch it, so
    // the group is the set of lines connected to the first one.
    std::vector<JXDocxTableLine*> rest;
    for (long i = 1; i < lines->count; ++i) {
        rest.push_back(line(lines, i));
    }
    for (long g = 0; g < group->count && !rest.empty(); ++g) {
        JXDocxTableLine* member = line(group, g);
        for (auto it = rest.begin(); it != rest.end();) {
            if (jxtable::stopped(stop)) {
                return group;
            }
            if (touches(*it, member)) {
                group->addObject(*it);
                // Erasing keeps the order of the rest, and taking the returned iterator avoids
                // stepping over the line that moves into the gap.
                it = rest.erase(it);
            } else {
                ++it;
            }
        }
    }
    return group;
}

// Works in three stages: connected lines are merged and filtered, the survivors are wrapped in
// areas and grouped where areas intersect, and each area group becomes one array of lines in the
// result. A stop ends the current stage early, so the result may then be partial or empty.
JXArray* JXDocxTableLine::FindIntersectLinesGroups(JXArray* lines, float size,
                                                   std::atomic<bool>* stop) {
    auto* result = new JXArray();
    auto* work = new JXArray(lines);
    // Sorting is done on a copy, which leaves the caller's order alone. The order decides which
    // line starts each group.
    work->sortUsingComparator(Comparator_SortTableLinesByMin_y);
    auto* firstGroups = jxtable::touchingGroups(work, stop);
    work->release();

    auto* kept = new JXArray();
    for (long g = 0; g < firstGroups->count && !jxtable::stopped(stop); ++g) {
        JXArray* merged = MergeParallelLinesIfNeed(at<JXArray>(firstGroups, g), size);
        // At least three lines must remain after merging. Two long strokes 3 apart, such as a
        // double underline, merge into one line and are therefore flagged, not kept.
        if (merged->count > 2) {
            auto* area = new JXDocxTableArea(merged);
            kept->addObject(area);
            area->release();
        } else {
            for (long i = 0; i < merged->count; ++i) {
                // The merged array is released right after this and may hold the only reference to
                // a merged line, but the flag reaches the source lines through their parent and
                // stays there.
                line(merged, i)->setIsInvalid(true);
            }
        }
        merged->release();
    }
    firstGroups->release();

    auto* areaGroups = new JXArray();
    // Each pass removes one group of areas from kept. The loop depends on every group holding at
    // least one area of kept; an empty group would repeat forever.
    while (kept->count > 0 && !jxtable::stopped(stop)) {
        JXArray* group = JXDocxTableArea::FindIntersectTableAreas(kept);
        areaGroups->addObject(group);
        for (long i = 0; i < group->count; ++i) {
            kept->removeObject(group->slots[i]);
        }
        group->release();
    }
    kept->release();

    for (long g = 0; g < areaGroups->count && !jxtable::stopped(stop); ++g) {
        JXArray* group = at<JXArray>(areaGroups, g);
        auto* collected = new JXArray();
        for (long i = 0; i < group->count; ++i) {
            collected->addObjectsFromArray(at<JXDocxTableArea>(group, i)->tableLines);
        }
        // The lines of a single area were already merged above. Lines from different areas have
        // not been compared with each other yet and may run close together, so they go through the
        // merge again.
        if (group->count == 1) {
            result->addObject(collected);
        } else {
            JXArray* merged = MergeParallelLinesIfNeed(collected, size);
            result->addObject(merged);
            merged->release();
        }
        collected->release();
    }
    areaGroups->release();
    return result;
}

namespace {

// The pointers are borrowed: the array must keep the lines alive for as long as the vector is
// used.
std::vector<JXDocxTableLine*> linesOf(JXArray* a) {
    std::vector<JXDocxTableLine*> v;
    v.reserve(static_cast<size_t>(countOf(a)));
    for (long i = 0; i < countOf(a); ++i) {
        v.push_back(line(a, i));
    }
    return v;
}

// Compares identity, not geometry: two different lines with the same ends are different members.
bool inGroup(JXArray* group, JXDocxTableLine* l) {
    for (long j = 0; j < group->count; ++j) {
        if (group->slots[j] == l) {
            return true;
        }
    }
    return false;
}

// The first of lines, in order, that lies within the merge gap of a line of group; null when
// none does. With skipMembers the group's own lines are passed over where they match, rather
// than copied out of the list first: a page of thousands of short strokes makes a group of
// nearly every stroke, and copying the rest for each made the merge quadratic in copies.
JXDocxTableLine* nextParallel(JXDocxTableLine* const* lines, JXDocxTableLine* const* end,
                              JXArray* group, bool skipMembers) {
    if (countOf(group) == 0) {
        return nullptr;
    }
    // The first line sets the direction for the whole group, so callers must not mix directions
    // within one.
    bool horizontal = line(group, 0)->isHorizontalLine;
    for (; lines != end; ++lines) {
        JXDocxTableLine* l = *lines;
        if (l->isHorizontalLine != horizontal || l->lineLength < kMergeMinLength) {
            continue;
        }
        for (long j = 0; j < group->count; ++j) {
            JXDocxTableLine* p = line(group, j);
            // The gap is the free space between the facing edges of the two strokes, negative when
            // they overlap. With heights of 1 and centres at y = 100 and 108 it is 8 - 1 = 7,
            // which is still under 7.1. Positions along the lines are not compared, so collinear
            // pieces far apart also match.
            float gap = horizontal ? std::fabs(midY(l->lineRect) - midY(p->lineRect)) -
                                         (l->lineRect.size.height + p->lineRect.size.height) * 0.5f
                                   : std::fabs(midX(l->lineRect) - midX(p->lineRect)) -
                                         (l->lineRect.size.width + p->lineRect.size.width) * 0.5f;
            if (gap < kMergeGap) {
                // Membership is checked only after a match, since it walks the group once more.
                // The break leaves the inner loop and moves on to the next candidate.
                if (skipMembers && inGroup(group, l)) {
                    break;
                }
                return l;
            }
        }
    }
    return nullptr;
}

// The merge group grown from the first of [lines, end) (FindMergeParallelLines).
JXArray* parallelGroup(JXDocxTableLine* const* lines, JXDocxTableLine* const* end, float size) {
    auto* group = new JXArray();
    if (lines == end) {
        return group;
    }
    JXDocxTableLine* first = *lines;
    group->addObject(first);
    // A line without a path of its own, such as a merged one, stays alone in its group.
    if (first->initRunPath == nullptr) {
        return group;
    }
    // The band follows the font size plus 1 within its limits: size 8 gives 9 and size 1 gives
    // 3.1. A size under 0.01 or above 10 gets the full 15.1.
    float band = kBandMax;
    if (!(size < 0.01f || size > 10)) {
        band = std::min(std::max(size + 1, kBandMin), kBandMax);
    }
    // The search restarts from the beginning after each addition, because the new member may bring
    // lines within reach that were too far from the earlier ones.
    while (JXDocxTableLine* c = nextParallel(lines, end, group, true)) {
        group->addObject(c);
        JXRect bounds = JXDocxTableLine::BoundsOfTableLines(group);
        // Measured across the strokes. With size 8 the band is 9: of horizontal lines at y = 100,
        // 106 and 112, the second joins with a height of 6, and the third is taken out again
        // because it would make 12.
        bool tooWide = c->isHorizontalLine ? bounds.size.height > band : bounds.size.width > band;
        if (tooWide) {
            group->removeObject(c);
            // Growth has to end here, since the next search would return the same rejected line
            // again.
            break;
        }
    }
    return group;
}

} // namespace

// Returns a mix of untouched input lines and newly merged ones, horizontal before vertical. The
// input array is not changed.
JXArray* JXDocxTableLine::MergeParallelLinesIfNeed(JXArray* lines, float size) {
    auto* horizontal = new JXArray();
    auto* vertical = new JXArray();
    for (long i = 0; i < countOf(lines); ++i) {
        JXDocxTableLine* l = line(lines, i);
        JXArray* target = l->isHorizontalLine ? horizontal : vertical;
        // Lines merged earlier are taken apart into their pieces, so a repeated merge starts from
        // the source strokes and does not nest merged lines.
        if (l->tableLines->count > 0) {
            target->addObjectsFromArray(l->tableLines);
        } else {
            target->addObject(l);
        }
    }
    // Longest first, so each group is started by the longest line left. This must come before
    // grouping, as short lines can never join a group and would otherwise only start their own.
    horizontal->sortUsingComparator(Comparator_SortTableLinesByLineLengthY);
    vertical->sortUsingComparator(Comparator_SortTableLinesByLineLengthX);

    auto* result = new JXArray();
    for (JXArray* list : {horizontal, vertical}) {
        // The list keeps its lines alive; rest from head on holds those not yet grouped, in
        // order. A line met alone, the usual case, is the one at head: it leaves by moving
        // head on, unless some line is listed twice and its other entries must leave too.
        std::vector<JXDocxTableLine*> rest = linesOf(list);
        // Sorting the pointers puts repeated entries side by side, so one pass tells whether the
        // quick way of moving head on can be used for this list.
        std::vector<JXDocxTableLine*> sorted = rest;
        std::sort(sorted.begin(), sorted.end());
        bool listedTwice = std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
        size_t head = 0;
        // Each pass ends because the group always contains the line at head, so at least that
        // entry leaves.
        while (head < rest.size()) {
            JXArray* group = parallelGroup(rest.data() + head, rest.data() + rest.size(), size);
            if (group->count == 1) {
                result->addObject(group->slots[0]);
            } else {
                JXDocxTableLine* merged = MergeParallelLines(group);
                merged->updateTableLineInfo();
                result->addObject(merged);
                merged->release();
            }
            // Every entry of a grouped line leaves, as a line listed twice is grouped once.
            if (group->count == 1 && !listedTwice) {
                ++head;
            } else {
                rest.erase(std::remove_if(rest.begin() + static_cast<long>(head), rest.end(),
                                          [&](JXDocxTableLine* l) { return inGroup(group, l); }),
                           rest.end());
            }
            group->release();
        }
        // The result holds its own references by now, so the working list can go.
        list->release();
    }
    return result;
}

// Takes an array and returns the group started by its first line, which for a non-empty array
// holds at least that line.
JXArray* JXDocxTableLine::FindMergeParallelLines(JXArray* lines, float size) {
    std::vector<JXDocxTableLine*> v = linesOf(lines);
    return parallelGroup(v.data(), v.data() + v.size(), size);
}

// Members are not passed over here, so rest must not contain lines of group: a line compared with
// itself has a gap of zero or less and would be returned. The result is borrowed from rest.
JXDocxTableLine* JXDocxTableLine::ContinuFindMergeParallelLines(JXArray* rest, JXArray* group) {
    if (countOf(rest) == 0 || countOf(group) == 0) {
        return nullptr;
    }
    std::vector<JXDocxTableLine*> v = linesOf(rest);
    return nextParallel(v.data(), v.data() + v.size(), group, false);
}

// Builds a new line from the longest piece and stretches it over the others. Its initRunPath stays
// null, which marks it as merged for the rest of the code.
JXDocxTableLine* JXDocxTableLine::MergeParallelLines(JXArray* lines) {
    if (countOf(lines) == 0) {
        return nullptr;
    }
    JXDocxTableLine* longest = line(lines, 0);
    for (long i = 1; i < lines->count; ++i) {
        // On equal lengths the earlier line stays.
        if (line(lines, i)->lineLength > longest->lineLength) {
            longest = line(lines, i);
        }
    }
    auto* m = new JXDocxTableLine();
    m->startPoint = longest->startPoint;
    m->endPoint = longest->endPoint;
    for (long i = 0; i < lines->count; ++i) {
        jxtable::addOnce(m->tableLines, lines->slots[i]);
    }
    if (lines->count >= 2) {
        // Only lines that are level or upright within the tolerance are stretched. sameX is tested
        // second, so a very short line that meets both conditions is treated as level.
        bool sameY = isMinEqual(m->startPoint.y, m->endPoint.y);
        bool sameX = !sameY && isMinEqual(m->startPoint.x, m->endPoint.x);
        if (sameY || sameX) {
            // Pieces (10, 100) to (110, 100) and (50, 96) to (200, 96): the second is longer and
            // gives the starting ends, then the first moves the left end to 10. The result runs
            // from (10, 96) to (200, 96).
            for (long i = 0; i < lines->count; ++i) {
                JXDocxTableLine* q = line(lines, i);
                if (sameY) {
                    // The merged line lies at the highest of the longer pieces and spans all.
                    float y = m->min_y();
                    // Pieces of 7.1 or less extend the merged line but do not shift it sideways.
                    if (q->lineLength > kMergeMinLength) {
                        y = std::min(y, q->min_y());
                    }
                    // For a line drawn from right to left this is the left end. The right end is
                    // not lost, as the longest piece is also in the list and adds its own max_x.
                    float oldEnd = m->endPoint.x;
                    float start = std::min(m->min_x(), q->min_x());
                    m->startPoint = {start, y};
                    m->endPoint = {std::max({start, oldEnd, q->max_x()}), y};
                } else {
                    float x = m->min_x();
                    if (q->lineLength > kMergeMinLength) {
                        x = std::min(x, q->min_x());
                    }
                    float oldEnd = m->endPoint.y;
                    float start = std::min(m->min_y(), q->min_y());
                    m->startPoint = {x, start};
                    m->endPoint = {x, std::max({start, oldEnd, q->max_y()})};
                }
                m->addRunPathsFromArray(q->runPaths);
            }
        }
    }
    // Runs last, because the box is the union of the pieces collected above.
    m->updateTableLineInfo();
    return m;
}

// Returns the four lines that frame all the others, or null when a side is missing, the weights
// differ, a side is not closed or the frame belongs to an even double one. Sides are numbered 1
// for smallest y, 2 for smallest x, 3 for largest x and 4 for largest y.
JXArray* JXDocxTableLine::FindRemoveFrameLinesIfNeed(JXArray* lines) {
    if (countOf(lines) == 0) {
        return nullptr;
    }
    JXRect b = BoundsOfTableLines(lines);
    float x0 = b.origin.x, y0 = b.origin.y;
    float x1 = x0 + b.size.width, y1 = y0 + b.size.height;
    JXDocxTableLine* frame[4] = {
        FindTableLines(lines, {x0, y0}, {x1, y0}, 1),
        FindTableLines(lines, {x0, y0}, {x0, y1}, 2),
        FindTableLines(lines, {x1, y0}, {x1, y1}, 3),
        FindTableLines(lines, {x0, y1}, {x1, y1}, 4),
    };
    for (JXDocxTableLine* f : frame) {
        if (f == nullptr) {
            return nullptr;
        }
    }
    // Weights are compared in pairs, side 1 with side 2 and side 3 with side 4.
    if (std::fabs(frame[0]->initStrokeWeight() - frame[1]->initStrokeWeight()) >=
            kFrameWeightTolerance ||
        std::fabs(frame[2]->initStrokeWeight() - frame[3]->initStrokeWeight()) >=
            kFrameWeightTolerance) {
        return nullptr;
    }
    // The frame lines are removed from a copy, so that none of them is found as its own neighbour.
    auto* rest = new JXArray(lines);
    for (JXDocxTableLine* f : frame) {
        rest->removeObject(f);
    }
    float gaps[4] = {0, 0, 0, 0};
    bool closed = true;
    // The loop ends at the first side that is not closed. A side with no neighbours at all counts
    // as closed and leaves its gap at 0.
    for (int s = 0; s < 4 && closed; ++s) {
        JXArray* near = FindNearbyTableLines(rest, frame[s], s + 1);
        closed = IsClosedNearbyTableLines(near, frame[s], s + 1, &gaps[s]);
        if (near != nullptr) {
            near->release();
        }
    }
    rest->release();
    if (!closed) {
        return nullptr;
    }
    // Every side needs a parallel neighbour at a distance above 0 and below 7.1. Gaps of 3, 3.5, 3
    // and 4 qualify and also pass the spread test, giving null; a single gap of 0 is enough to
    // have the frame returned.
    bool evenDouble = true;
    for (float g : gaps) {
        evenDouble = evenDouble && g > 0 && g < kFrameTolerance;
    }
    if (evenDouble && std::fabs(gaps[0] - gaps[1]) < kFrameGapSpread &&
        std::fabs(gaps[2] - gaps[3]) < kFrameGapSpread) {
        return nullptr; // the outer stroke of an evenly spaced double frame
    }
    auto* result = new JXArray();
    for (JXDocxTableLine* f : frame) {
        result->addObject(f);
    }
    return result;
}

// Finds the outermost line running between two corners, within 7.1 at both ends and in either
// direction. Merged lines are passed over because they have no initRunPath.
JXDocxTableLine* JXDocxTableLine::FindTableLines(JXArray* lines, JXPoint a, JXPoint b, int side) {
    JXDocxTableLine* best = nullptr;
    for (long i = 0; i < countOf(lines); ++i) {
        JXDocxTableLine* l = line(lines, i);
        if (l->initRunPath == nullptr) {
            continue;
        }
        bool matches = (isAlmostEqualPoint(l->startPoint, a, kFrameTolerance) &&
                        isAlmostEqualPoint(l->endPoint, b, kFrameTolerance)) ||
                       (isAlmostEqualPoint(l->startPoint, b, kFrameTolerance) &&
                        isAlmostEqualPoint(l->endPoint, a, kFrameTolerance));
        if (!matches) {
            continue;
        }
        bool better = best == nullptr;
        if (!better) {
            // Better means further outward for that side, judged by the start point alone. On a
            // tie the line found first stays.
            switch (side) {
            case 1:
                better = l->startPoint.y < best->startPoint.y;
                break;
            case 2:
                better = l->startPoint.x < best->startPoint.x;
                break;
            case 3:
                better = l->startPoint.x > best->startPoint.x;
                break;
            case 4:
                better = l->startPoint.y > best->startPoint.y;
                break;
            default:
                break;
            }
        }
        if (better) {
            best = l;
        }
    }
    return best;
}

// Collects stroked lines with at least one end in the strip along the frame line. The strip
// reaches 7.1 inward and is open outward: for side 1 at y = 100, an end at y = 106 counts and one
// at 108 does not. Null means there was nothing to search.
JXArray* JXDocxTableLine::FindNearbyTableLines(JXArray* lines, JXDocxTableLine* frame, int side) {
    if (countOf(lines) == 0 || frame == nullptr) {
        return nullptr;
    }
    const float t = kFrameTolerance;
    const JXPoint f = frame->startPoint;
    auto* result = new JXArray();
    for (long i = 0; i < lines->count; ++i) {
        JXDocxTableLine* l = line(lines, i);
        if (!pathStroked(l->initRunPath)) {
            continue;
        }
        JXPoint p = l->startPoint, q = l->endPoint;
        bool near = false;
        switch (side) {
        case 1:
            near = p.y < f.y + t || q.y < f.y + t;
            break;
        case 2:
            near = p.x < f.x + t || q.x < f.x + t;
            break;
        case 3:
            near = p.x > f.x - t || q.x > f.x - t;
            break;
        case 4:
            near = p.y > f.y - t || q.y > f.y - t;
            break;
        default:
            break;
        }
        if (near) {
            result->addObject(l);
        }
    }
    return result;
}

// A side is closed when each nearby line perpendicular to it lies within the span of some nearby
// parallel line. A perpendicular line that reaches the frame with no such parallel line makes the
// answer false, and gap is then left unwritten, as it is for an empty list.
bool JXDocxTableLine::IsClosedNearbyTableLines(JXArray* lines, JXDocxTableLine* frame, int side,
                                               float* gap) {
    if (countOf(lines) == 0) {
        return true;
    }
    std::vector<JXDocxTableLine*> h, v;
    for (long i = 0; i < lines->count; ++i) {
        (line(lines, i)->isHorizontalLine ? h : v).push_back(line(lines, i));
    }
    float g = 0;
    const float t = kFrameTolerance;
    if (side == 1 || side == 4) {
        for (JXDocxTableLine* vl : v) {
            // For a neighbour from x = 20 to 300, a vertical at x = 305 is covered, since the
            // limit is 307.1, while one at 310 is not.
            bool across = std::any_of(h.begin(), h.end(), [&](JXDocxTableLine* hl) {
                return hl->min_x() - t <= vl->min_x() && vl->max_x() <= hl->max_x() + t;
            });
            if (!across) {
                return false;
            }
        }
        g = kNoGap;
        for (JXDocxTableLine* hl : h) {
            g = std::min(g, std::fabs(hl->min_y() - frame->min_y()));
        }
    } else if (side == 2 || side == 3) {
        // The same test with the axes exchanged: horizontal lines must lie within the height of a
        // nearby vertical one.
        for (JXDocxTableLine* hl : h) {
            bool along = std::any_of(v.begin(), v.end(), [&](JXDocxTableLine* vl) {
                return vl->min_y() - t <= hl->min_y() && hl->max_y() <= vl->max_y() + t;
            });
            if (!along) {
                return false;
            }
        }
        g = kNoGap;
        for (JXDocxTableLine* vl : v) {
            g = std::min(g, std::fabs(vl->min_x() - frame->min_x()));
        }
    } else {
        g = kNoGap;
    }
    if (gap != nullptr) {
        *gap = g;
    }
    return true;
}

// Tells whether the filled pieces all have an end on one common coordinate. One filled piece alone
// gives false, because there is nothing left to compare it with.
bool JXDocxTableLine::IsHaveSameStartLines(JXArray* lines) {
    if (countOf(lines) == 0) {
        return false;
    }
    auto* filled = new JXArray();
    for (long i = 0; i < lines->count; ++i) {
        JXDocxTableLine* l = line(lines, i);
        if (l->tableLines->count == 0) {
            if (l->isFilled()) {
                filled->addObject(l);
            }
            continue;
        }
        // For merged lines the pieces are judged and collected one by one; a piece also counts as
        // filled when one of its own pieces is.
        for (long j = 0; j < l->tableLines->count; ++j) {
            JXDocxTableLine* piece = line(l->tableLines, j);
            bool take = pathFilled(piece->initRunPath);
            for (long k = 0; !take && k < piece->tableLines->count; ++k) {
                take = pathFilled(line(piece->tableLines, k)->initRunPath);
            }
            if (take) {
                filled->addObject(piece);
            }
        }
    }
    bool same = false;
    if (filled->count > 0) {
        JXDocxTableLine* f = line(filled, 0);
        // The reference taken here keeps the line valid after it leaves the array, while its
        // coordinates are still being read.
        f->retain();
        filled->removeObject(f);
        // A coordinate common to all pieces must also be one of the first piece's four, so trying
        // those is enough.
        for (float v : {f->startPoint.x, f->startPoint.y, f->endPoint.x, f->endPoint.y}) {
            if (IsHaveSameStartLines(filled, v)) {
                same = true;
                break;
            }
        }
        f->release();
    }
    filled->release();
    return same;
}

// All lines must match on the same axis; some matching in x and the others in y is not enough. For
// value 50, ends at x = 50.2 and 49.9 match, and one more line with its ends at 50.3 and 90 breaks
// the x test.
bool JXDocxTableLine::IsHaveSameStartLines(JXArray* lines, float value) {
    if (countOf(lines) == 0) {
        return false;
    }
    bool allX = true, allY = true;
    for (long i = 0; i < lines->count; ++i) {
        JXDocxTableLine* l = line(lines, i);
        allX = allX && (isMinEqual(l->startPoint.x, value) || isMinEqual(l->endPoint.x, value));
        allY = allY && (isMinEqual(l->startPoint.y, value) || isMinEqual(l->endPoint.y, value));
    }
    return allX || allY;
}

// Looks for a line at the same y as a level line, or the same x as an upright one. Only the
// candidate's start point is compared, and the result may be the given line itself.
JXDocxTableLine* JXDocxTableLine::FindSameParallelStyleLine(JXDocxTableLine* l, JXArray* lines) {
    if (countOf(lines) == 0 || l == nullptr) {
        return nullptr;
    }
    bool sameY = isMinEqual(l->startPoint.y, l->endPoint.y);
    bool sameX = !sameY && isMinEqual(l->startPoint.x, l->endPoint.x);
    if (!sameY && !sameX) {
        return nullptr;
    }
    for (long i = 0; i < lines->count; ++i) {
        JXDocxTableLine* c = line(lines, i);
        if (sameY ? isMinEqual(c->startPoint.y, l->startPoint.y)
                  : isMinEqual(c->startPoint.x, l->startPoint.x)) {
            return c;
        }
    }
    return nullptr;
}

// Reduces lines that share a coordinate to the one with the heaviest stroke. Of two level lines at
// y = 100 and 100.1 with weights 0.5 and 1.5, the second remains. Lines without an initRunPath
// neither replace others nor are replaced.
JXArray* JXDocxTableLine::FilterParalleStylelLines(JXArray* lines) {
    if (countOf(lines) == 0) {
        return nullptr;
    }
    auto* result = new JXArray();
    result->addObject(lines->slots[0]);
    if (lines->count == 1) {
        return result;
    }
    for (long i = 0; i < lines->count; ++i) {
        JXDocxTableLine* l = line(lines, i);
        JXDocxTableLine* s = FindSameParallelStyleLine(l, result);
        if (s == nullptr) {
            result->addObject(l);
        } else if (s != l && l->initRunPath != nullptr && s->initRunPath != nullptr &&
                   l->initStrokeWeight() > s->initStrokeWeight()) {
            // The heavier line goes to the end of the array, so the result need not follow the
            // input order.
            result->removeObject(s);
            result->addObject(l);
        }
    }
    return result;
}

// Keeps the lines whose paths give a border style above 1 between the two points, then reduces
// them to one per coordinate. Null is returned both for empty input and when no line qualifies.
JXArray* JXDocxTableLine::CreateStyleLineArray(JXArray* lines, JXPoint a, JXPoint b,
                                               JXDocx_Color color) {
    if (countOf(lines) == 0) {
        return nullptr;
    }
    auto* styled = new JXArray();
    for (long i = 0; i < lines->count; ++i) {
        JXDocxTableLine* l = line(lines, i);
        float width = 0;
        if (JXDocxRunPath::BorderStyleForRunPaths(l->runPaths, a, b, color, &width) > 1) {
            styled->addObject(l);
        }
    }
    JXArray* result = styled->count > 0 ? FilterParalleStylelLines(styled) : nullptr;
    styled->release();
    return result;
}

// Measures from centre to centre without subtracting the thickness: centres at y = 100 and 103
// give 3 for strokes of any weight. The first line's direction decides the axis, so both should
// run the same way.
float JXDocxTableLine::GetTableLineDistance(JXDocxTableLine* a, JXDocxTableLine* b) {
    if (a->isHorizontalLine) {
        return std::fabs(midY(a->lineRect) - midY(b->lineRect));
    }
    return std::fabs(midX(a->lineRect) - midX(b->lineRect));
}

// Decides by the number of lines and by how many of them have a style above 1. The width is never
// written here directly; it is only passed on to the two- and three-path decisions, so callers
// should set it beforehand.
int JXDocxTableLine::BorderStyleForTableLines(JXArray* lines, JXPoint a, JXPoint b,
                                              JXDocx_Color color, float* width) {
    const long n = countOf(lines);
    if (n == 0) {
        return JXDocx_Border_Style_Nil;
    }
    if (n >= 4) {
        return JXDocx_Border_Style_Triple;
    }
    // Three slots suffice because four or more lines have already returned.
    int styles[3] = {0, 0, 0};
    for (long i = 0; i < n; ++i) {
        JXArray* drawn =
            JXDocxRunPath::FindBorderRunPathArray(line(lines, i)->runPaths, a, b, color);
        // The width of a single line is dropped; only the style matters at this point.
        float ignored = 0;
        styles[i] = JXDocxRunPath::BorderStyleForRunPaths(drawn, a, b, color, &ignored);
        if (drawn != nullptr) {
            drawn->release();
        }
    }
    if (n == 1) {
        return styles[0];
    }
    // The two-stroke decision over the source paths of lines i and j.
    auto twoStrokes = [&](long i, long j) {
        JXDocxTableLine* p = line(lines, i);
        JXDocxTableLine* q = line(lines, j);
        // Merged lines have no single source path to compare, so the pair is taken as double.
        if (p->initRunPath == nullptr || q->initRunPath == nullptr) {
            return static_cast<int>(JXDocx_Border_Style_Double);
        }
        JXArray* pair = JXArray::NewArrayWithObjects(p->initRunPath, q->initRunPath);
        int style = JXDocxRunPath::BorderStyleFor2RunPaths(pair, a, b, color, width,
                                                           GetTableLineDistance(p, q));
        pair->release();
        return style;
    };
    if (n == 2) {
        // When one of the two has no style above 1, the other decides: styles 3 and 1 give 3, and
        // styles 1 and 0 give 1.
        if (styles[0] <= 1 || styles[1] <= 1) {
            return styles[0] > 1 ? styles[0] : (styles[1] > 1 ? styles[1] : 1);
        }
        JXDocxTableLine* p = line(lines, 0);
        JXDocxTableLine* q = line(lines, 1);
        if (p->initRunPath == nullptr || q->initRunPath == nullptr) {
            return JXDocx_Border_Style_Double;
        }
        // Lines at right angles cannot be the two strokes of one border.
        if (p->isHorizontalLine != q->isHorizontalLine) {
            return JXDocx_Border_Style_Single;
        }
        return twoStrokes(0, 1);
    }
    // All three drawn lines go to the three-path decision; with exactly two, the undrawn one is
    // ignored and the pair is judged as if it stood alone.
    bool s0 = styles[0] > 1, s1 = styles[1] > 1, s2 = styles[2] > 1;
    if (s0 && s1 && s2) {
        JXDocxTableLine* p = line(lines, 0);
        JXDocxTableLine* q = line(lines, 1);
        JXDocxTableLine* r = line(lines, 2);
        if (p->initRunPath == nullptr || q->initRunPath == nullptr || r->initRunPath == nullptr) {
            return JXDocx_Border_Style_Triple;
        }
        JXArray* three =
            JXArray::NewArrayWithObjects(p->initRunPath, q->initRunPath, r->initRunPath);
        int style = JXDocxRunPath::BorderStyleFor3RunPaths(three, a, b, color, width);
        three->release();
        return style;
    }
    if (s0 && s1) {
        return twoStrokes(0, 1);
    }
    if (s0 && s2) {
        return twoStrokes(0, 2);
    }
    if (s1 && s2) {
        return twoStrokes(1, 2);
    }
    // At most one style above 1 can be left here, as the pairs were handled above.
    for (int s : styles) {
        if (s > 1) {
            return s;
        }
    }
    return JXDocx_Border_Style_Nil;
}

namespace {

// The sort passes pointers to array slots, not the lines themselves, hence the extra dereference.
JXDocxTableLine* slotLine(const void* p) {
    return *static_cast<JXDocxTableLine* const*>(p);
}

} // namespace

int Comparator_SortTableLinesByMin_y(const void* a, const void* b) {
    return jxtable::compareFloat(slotLine(a)->min_y(), slotLine(b)->min_y());
}

// Longer lines come first through the negated comparison; equal lengths are ordered by the y of
// the start point, smallest first.
int Comparator_SortTableLinesByLineLengthY(const void* a, const void* b) {
    JXDocxTableLine* p = slotLine(a);
    JXDocxTableLine* q = slotLine(b);
    int byLength = -jxtable::compareFloat(p->lineLength, q->lineLength);
    return byLength != 0 ? byLength : jxtable::compareFloat(p->startPoint.y, q->startPoint.y);
}

// The counterpart for vertical lines: the same order by length, with ties settled by the x of the
// start point.
int Comparator_SortTableLinesByLineLengthX(const void* a, const void* b) {
    JXDocxTableLine* p = slotLine(a);
    JXDocxTableLine* q = slotLine(b);
    int byLength = -jxtable::compareFloat(p->lineLength, q->lineLength);
    return byLength != 0 ? byLength : jxtable::compareFloat(p->startPoint.x, q->startPoint.x);
}
