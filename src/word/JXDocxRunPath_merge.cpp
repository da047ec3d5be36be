// Merging of line pieces and abutting rectangles into single runs.
#include "foundation/JXArray.h"
#include "foundation/JXPath.h"
#include "foundation/JXWorkStop.h"
#include "word/JXDocxPathInfo.h"
#include "word/JXDocxRunPath.h"
#include "word/internal/JXDocxCellGrid.h"
#include "word/internal/JXDocxPathHelpers.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <queue>
#include <set>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <vector>

using namespace jxpath;

namespace {

// Thin filled boxes become lines: one side under kThinSide, the other over kLongSide.
constexpr float kThinSide = 5.01f;
constexpr float kLongSide = 10.02f;
constexpr float kMinLineWeight = 0.1f;
// Line pieces join when their weights differ by less than kWeightTolerance, they lie on one
// line within kAcrossTolerance and their ends come within kAlongReach.
constexpr float kWeightTolerance = 1.0f;
constexpr float kSameBoxTolerance = 0.1f;
constexpr float kAcrossTolerance = 0.25f;
constexpr float kAlongReach = 3.1f;
constexpr float kOffsetTolerance = 0.2f;
// Rectangles that together fill their union up to less than this area form one rectangle.
constexpr float kFormsRectangleSlack = 7.1f;
constexpr float kHideOverlap = 1.0f;
// Rectangles side by side share their top and bottom within this (points).
constexpr float kSameRowTolerance = 0.25f;

bool isLinePiece(int t) {
    return t == JXDocxRunPathLineType_Horizontal || t == JXDocxRunPathLineType_Vertical ||
           t == JXDocxRunPathLineType_SmallSquare;
}

JXRect unionOfBoxes(JXArray* group) {
    JXRect u = at(group, 0)->boundingBox;
    for (long i = 1; i < group->count; i++) {
        u = JXRectUnion(u, at(group, i)->boundingBox);
    }
    return u;
}

void setFrame(JXDocxPathInfo* info, JXRect r) {
    info->displayX = r.origin.x;
    info->displayY = r.origin.y;
    info->displayWidth = r.size.width;
    info->displayHeight = r.size.height;
}

// Whether K admits R into its group of line pieces.
bool touchesLine(JXDocxRunPath* k, JXDocxRunPath* r) {
    if (k->runJXPath->elementCount == 0 || r->runJXPath->elementCount == 0) {
        return false;
    }
    int kt = k->runLineType, rt = r->runLineType;
    bool pair;
    if (kt == JXDocxRunPathLineType_SmallSquare) {
        pair = rt == JXDocxRunPathLineType_SmallSquare || rt == JXDocxRunPathLineType_Horizontal ||
               rt == JXDocxRunPathLineType_Vertical;
    } else if (rt == JXDocxRunPathLineType_SmallSquare) {
        pair = kt == JXDocxRunPathLineType_Horizontal || kt == JXDocxRunPathLineType_Vertical;
    } else {
        pair = kt == rt;
    }
    if (!pair) {
        return false;
    }
    if (isEmptyBox(k->boundingBox)) {
        k->updateBoundingBox();
        if (isEmptyBox(k->boundingBox)) {
            return false;
        }
    }
    if (isEmptyBox(r->boundingBox)) {
        return false;
    }
    if (!IsEqualColor(lineColor(k), lineColor(r))) {
        return false;
    }
    JXRect kb = k->boundingBox, rb = r->boundingBox;
    JXRect u = JXRectUnion(kb, rb);
    if (IsAlmostEqualRect(u, rb, kSameBoxTolerance) ||
        IsAlmostEqualRect(u, kb, kSameBoxTolerance)) {
        return true;
    }
    JXRect kg, rg;
    if (kt == JXDocxRunPathLineType_Horizontal || rt == JXDocxRunPathLineType_Horizontal) {
        if (std::fabs(u.size.height - kb.size.height) > kAcrossTolerance) {
            return false;
        }
        kg = JXRectInset(kb, -kAlongReach, 0);
        rg = JXRectInset(rb, -kAlongReach, 0);
    } else if (kt == JXDocxRunPathLineType_Vertical || rt == JXDocxRunPathLineType_Vertical) {
        if (std::fabs(u.size.width - kb.size.width) > kAcrossTolerance) {
            return false;
        }
        kg = JXRectInset(kb, 0, -kAlongReach);
        rg = JXRectInset(rb, 0, -kAlongReach);
    } else {
        return false;
    }
    if (!JXRectIntersectsRect(rg, kb) && !JXRectIntersectsRect(kg, rb)) {
        return false;
    }
    if (u.size.width > std::max(kb.size.width, rb.size.width) + kOffsetTolerance &&
        u.size.height > std::max(kb.size.height, rb.size.height) + kOffsetTolerance) {
        return false;
    }
    return true;
}

// Some run of others drawn before p overlaps it by more than a point.
bool coveredEarlier(JXDocxRunPath* p, JXArray* others, bool useDisplayRect) {
    for (long i = 0; others != nullptr && i < others->count; i++) {
        // Nearly all are paths: their exact class answers without a search of the class tree.
        JXObject* slot = others->slots[i];
        JXDocxRun* o = slot != nullptr && &typeid(*slot) == &typeid(JXDocxRunPath)
                           ? static_cast<JXDocxRunPath*>(slot)
                           : dynamic_cast<JXDocxRun*>(slot);
        if (o == nullptr || o->pdfScanIndex >= p->pdfScanIndex) {
            continue;
        }
        JXRect box =
            useDisplayRect ? o->displayRect() : static_cast<JXDocxRunPath*>(o)->boundingBox;
        if (overlapsMoreThan(box, p->boundingBox, kHideOverlap)) {
            return true;
        }
    }
    return false;
}

// Fill colour of a filled rectangle, else stroke colour, else the fallback.
JXDocx_Color lineColorForRect(JXDocxRunPath* p, JXDocx_Color fallback) {
    if (filled(p)) {
        return p->pathInfo->fillDocxColor;
    }
    if (stroked(p)) {
        return p->pathInfo->strokeDocxColor;
    }
    return fallback;
}

// Some text run has its centre inside the box.
bool holdsText(JXRect box, JXArray* texts) {
    for (long i = 0; texts != nullptr && i < texts->count; i++) {
        JXDocxRun* t = dynamic_cast<JXDocxRun*>(texts->slots[i]);
        if (t == nullptr) {
            continue;
        }
        JXRect r = t->displayRect();
        JXPoint c = {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
        if (c.x >= box.origin.x && c.x <= box.origin.x + box.size.width &&
            c.y >= box.origin.y && c.y <= box.origin.y + box.size.height) {
            return true;
        }
    }
    return false;
}

// Shaded cells of a row: two boxes side by side with the same top and bottom, each with its
// own text. Joined, the row would lose the column edges the table step finds its cells by.
bool areSeparateCells(JXRect a, JXRect b, JXArray* texts) {
    if (std::fabs(a.origin.y - b.origin.y) > kSameRowTolerance ||
        std::fabs(a.size.height - b.size.height) > kSameRowTolerance) {
        return false;
    }
    return holdsText(a, texts) && holdsText(b, texts);
}

// The kind of line a group of pieces draws: the type and thickness its pieces must share. A
// group started by a small square takes both from the first line that joins it.
class LineKind {
public:
    explicit LineKind(JXDocxRunPath* seed) : t(seed->runLineType), c(thickness(seed)) {}

    // Whether r is of the group's kind; touchesLine decides whether it joins.
    bool admits(JXDocxRunPath* r) const {
        int d = r->runLineType;
        if (d != JXDocxRunPathLineType_SmallSquare && t != JXDocxRunPathLineType_SmallSquare) {
            if (d != t) {
                return false;
            }
            float diff = stroked(r) ? std::fabs(c - weight(r)) : std::fabs(c);
            return diff < kWeightTolerance;
        }
        return d == JXDocxRunPathLineType_SmallSquare || d == JXDocxRunPathLineType_Horizontal ||
               d == JXDocxRunPathLineType_Vertical;
    }
    void joined(JXDocxRunPath* r) {
        int d = r->runLineType;
        if (t == JXDocxRunPathLineType_SmallSquare && d != JXDocxRunPathLineType_SmallSquare) {
            t = d;
            c = thickness(r);
        }
    }

private:
    int t;
    float c;
};

} // namespace

JXDocxRunPath* JXDocxRunPath::CreateWithOverlapLines(JXArray* group) {
    if (group == nullptr || group->count == 0) {
        return nullptr;
    }
    JXRect u = unionOfBoxes(group);
    float g = kMinLineWeight;
    JXDocxRunPath* m = nullptr;
    for (long i = 0; i < group->count; i++) {
        JXDocxRunPath* p = at(group, i);
        if (stroked(p)) {
            g = std::max(g, weight(p));
        }
        if (p->runLineType == JXDocxRunPathLineType_SmallSquare) {
            continue;
        }
        m = p;
        break;
    }
    if (m == nullptr) {
        m = at(group, 0);
    }
    m->retain();
    m->boundingBox = u;
    if (JXDocxPathInfo* info = m->pathInfo) {
        setFrame(info, u);
        if (!info->stroked) {
            info->stroked = true;
            if (info->filled) {
                info->setStrokecolor(info->fillJXColor);
            }
        }
        info->filled = false;
    }
    JXPath* line = new JXPath();
    float w;
    if (u.size.height < u.size.width) {
        float y = u.origin.y + u.size.height / 2;
        line->moveTo(u.origin.x, y);
        line->lineTo(u.origin.x + u.size.width, y);
        w = std::max(u.size.height, g);
        m->runLineType = JXDocxRunPathLineType_Horizontal;
    } else {
        float x = u.origin.x + u.size.width / 2;
        line->moveTo(x, u.origin.y);
        line->lineTo(x, u.origin.y + u.size.height);
        w = std::max(u.size.width, g);
        m->runLineType = JXDocxRunPathLineType_Vertical;
    }
    if (m->pathInfo != nullptr) {
        m->pathInfo->strokeweight = w;
    }
    m->setRunJXPath(line);
    line->release();
    return m;
}

JXArray* JXDocxRunPath::ConvertRect2LineIfNeed(JXArray* paths) {
    JXArray* out = new JXArray();
    for (long i = 0; paths != nullptr && i < paths->count; i++) {
        JXDocxRunPath* p = at(paths, i);
        int t = p->runLineType;
        JXRect b = p->boundingBox;
        bool thinLong = (b.size.width < kThinSide && b.size.height > kLongSide) ||
                        (b.size.height < kThinSide && b.size.width > kLongSide);
        bool paint = stroked(p) ? filled(p) && IsEqualColor(p->pathInfo->strokeDocxColor,
                                                            p->pathInfo->fillDocxColor)
                                : filled(p);
        if (!p->isHaveCurve &&
            (t == JXDocxRunPathLineType_Shape || t == JXDocxRunPathLineType_SmallSquare ||
             t == JXDocxRunPathLineType_Rectangle) &&
            thinLong && paint) {
            JXArray* one = new JXArray();
            one->addObject(p);
            JXDocxRunPath* m = CreateWithOverlapLines(one);
            if (m != nullptr) {
                m->release();
            }
            one->release();
        }
        out->addObject(p);
    }
    return out;
}

JXArray* JXDocxRunPath::FindOverlapLineRunPaths(JXArray* candidates) {
    if (candidates == nullptr || candidates->count == 0) {
        return new JXArray();
    }
    JXArray* rest = new JXArray(candidates);
    JXDocxRunPath* seed = nullptr;
    for (long i = 0; i < rest->count && seed == nullptr; i++) {
        int t = at(rest, i)->runLineType;
        if (t == JXDocxRunPathLineType_Horizontal || t == JXDocxRunPathLineType_Vertical) {
            seed = at(rest, i);
        }
    }
    if (seed == nullptr) {
        seed = at(rest, 0);
    }
    JXArray* group = new JXArray();
    group->addObject(seed);
    rest->removeObject(seed);
    LineKind kind(seed);
    for (long i = 0; i < rest->count; i++) {
        JXDocxRunPath* r = at(rest, i);
        if (!kind.admits(r)) {
            continue;
        }
        bool joins = false;
        for (long k = 0; k < group->count && !joins; k++) {
            joins = touchesLine(at(group, k), r);
        }
        if (!joins) {
            continue;
        }
        group->addObject(r);
        kind.joined(r);
    }
    rest->release();
    return group;
}

namespace {

// MergeOverlapLinesIfNeed over pieces kept by cells of the page: each group is grown from the
// pieces near its members, in the order the pieces have, instead of by a pass over every piece
// left, so that a page of thousands of short strokes costs what its groups hold and not the
// square of its pieces. The groups, their order and the merged runs are those of the passes.
class LinePieceMerger {
public:
    explicit LinePieceMerger(JXArray* candidates) : candidates(candidates) {
        long n = candidates->count;
        alive.assign(size_t(n), 1);
        queued.assign(size_t(n), 0);
        member.assign(size_t(n), 0);
        for (long i = 0; i < n; i++) {
            all.insert(int(i));
            if (isLine(at(candidates, i))) {
                lines.insert(int(i));
            }
            place(int(i));
        }
    }

    // Moves every piece left alone to out, in the order of the passes.
    void run(JXArray* out) {
        while (!all.empty()) {
            if (JXWorkStopRequested()) { // the rest as they are
                for (int i : all) {
                    out->addObject(piece(i));
                }
                return;
            }
            int seed = lines.empty() ? *all.begin() : *lines.begin();
            JXArray* group = groupOf(seed);
            if (group->count <= 1) {
                out->addObject(at(group, 0));
                drop(seed);
            } else {
                JXDocxRunPath* merged = JXDocxRunPath::CreateWithOverlapLines(group);
                for (long i = 0; i < group->count; i++) {
                    if (at(group, i) != merged) {
                        drop(indexOf.at(at(group, i)));
                    }
                }
                int m = indexOf.at(merged);
                if (isLine(merged)) {
                    lines.insert(m);
                }
                place(m); // its box is the group's now
                merged->release();
            }
            group->release();
        }
    }

    // False when a piece is there twice: the passes then drop both copies at once. Once only.
    bool indexable() {
        for (long i = 0; i < candidates->count; i++) {
            if (!indexOf.emplace(at(candidates, i), int(i)).second) {
                return false;
            }
        }
        return true;
    }

private:
    // touchesLine never joins boxes further apart than its reach along a line (3.1).
    static constexpr float kNear = 4.0f;
    // A piece covering more cells than this (a huge or far box) is looked at for every group.
    static constexpr int64_t kMostCells = 4096;
    // Up to this many members a group is asked directly whether one touches a candidate.
    static constexpr size_t kFewMembers = 32;

    static bool isLine(JXDocxRunPath* p) {
        return p->runLineType == JXDocxRunPathLineType_Horizontal ||
               p->runLineType == JXDocxRunPathLineType_Vertical;
    }

    JXDocxRunPath* piece(int i) const { return at(candidates, i); }

    // The cells of box, grown by grow; false when they cannot be listed.
    static bool cellsOf(const jxtable::CellGrid& grid, JXRect box, float grow,
                        jxtable::CellGrid::Cell* lo, jxtable::CellGrid::Cell* hi) {
        if (!(box.size.width >= 0) || !(box.size.height >= 0)) {
            return false;
        }
        double x = box.origin.x, y = box.origin.y;
        return grid.cellOf(x - grow, y - grow, lo) &&
               grid.cellOf(x + box.size.width + grow, y + box.size.height + grow, hi) &&
               (hi->x - lo->x + 1) * (hi->y - lo->y + 1) <= kMostCells;
    }

    // An empty box joins nothing until it is a group's first piece, which touchesLine gives
    // its box: such a group is made by a pass.
    void place(int i) {
        JXRect box = piece(i)->boundingBox;
        if (isEmptyBox(box)) {
            return;
        }
        jxtable::CellGrid::Cell lo, hi;
        if (!cellsOf(grid, box, kNear, &lo, &hi)) {
            everywhere.push_back(i);
            return;
        }
        for (int64_t x = lo.x; x <= hi.x; ++x) {
            for (int64_t y = lo.y; y <= hi.y; ++y) {
                grid.add({x, y}, i);
            }
        }
    }

    void drop(int i) {
        alive[size_t(i)] = 0;
        all.erase(i);
        lines.erase(i);
    }

    // Calls fn with each live piece of the list and drops the dead ones from it: where
    // hundreds of markers pile up in a few cells, every group looked at every piece ever
    // placed there, and the page cost the square of its pieces. Order within a list does not
    // matter to the callers.
    template <class Fn> void visitLive(std::vector<int>& list, Fn& fn) {
        size_t kept = 0;
        for (size_t k = 0; k < list.size(); ++k) {
            int i = list[k];
            if (alive[size_t(i)]) {
                list[kept++] = i;
                fn(i);
            }
        }
        list.resize(kept);
    }

    // Calls fn with every live piece that may touch box (some more than once), leaving out the
    // cells and lists already looked at under the same stamp.
    template <class Fn> void forEachNear(JXRect box, unsigned visit, Fn fn) {
        if (everywhereVisit != visit) {
            everywhereVisit = visit;
            visitLive(everywhere, fn);
        }
        jxtable::CellGrid::Cell lo, hi;
        if (!cellsOf(grid, box, 0, &lo, &hi)) {
            if (allVisit != visit) {
                allVisit = visit;
                for (int i : all) {
                    fn(i);
                }
            }
            return;
        }
        for (int64_t x = lo.x; x <= hi.x; ++x) {
            for (int64_t y = lo.y; y <= hi.y; ++y) {
                jxtable::CellGrid::Cell c{x, y};
                std::vector<int>* cell = grid.find(c);
                if (cell == nullptr) {
                    continue;
                }
                unsigned& last = visits[c];
                if (last != visit) {
                    last = visit;
                    visitLive(*cell, fn);
                }
            }
        }
    }

    // The members of a group, each kind of member once: touchesLine(k, r) reads of k only its
    // type, box, line colour and whether it has a path, so members alike in those answer
    // alike, and a pile of copies of one stroke is asked once.
    class MemberIndex {
    public:
        explicit MemberIndex(size_t pieces) : askedFor(pieces, 0) {}

        void add(JXDocxRunPath* p, int i) {
            if (!kinds.insert(kindOf(p)).second) {
                return;
            }
            distinct.push_back(i);
            jxtable::CellGrid::Cell lo, hi;
            if (!cellsOf(cells, p->boundingBox, kNear, &lo, &hi)) {
                far.push_back(i);
                return;
            }
            for (int64_t x = lo.x; x <= hi.x; ++x) {
                for (int64_t y = lo.y; y <= hi.y; ++y) {
                    cells.add({x, y}, i);
                }
            }
        }

        // Whether touches(k) holds for a member k that may touch r.
        template <class Touches> bool anyTouches(JXDocxRunPath* r, Touches touches) {
            ++question;
            auto ask = [&](int k) {
                if (askedFor[size_t(k)] == question) {
                    return false;
                }
                askedFor[size_t(k)] = question;
                return touches(k);
            };
            for (int k : far) {
                if (ask(k)) {
                    return true;
                }
            }
            jxtable::CellGrid::Cell lo, hi;
            if (!cellsOf(cells, r->boundingBox, 0, &lo, &hi)) {
                return std::any_of(distinct.begin(), distinct.end(), ask);
            }
            for (int64_t x = lo.x; x <= hi.x; ++x) {
                for (int64_t y = lo.y; y <= hi.y; ++y) {
                    const std::vector<int>* cell = cells.find({x, y});
                    if (cell != nullptr && std::any_of(cell->begin(), cell->end(), ask)) {
                        return true;
                    }
                }
            }
            return false;
        }

    private:
        static std::string kindOf(JXDocxRunPath* p) {
            const int type = p->runLineType, drawn = p->runJXPath->elementCount != 0;
            const JXRect box = p->boundingBox;
            const JXDocx_Color colour = lineColor(p);
            std::string kind;
            auto put = [&kind](const void* v, size_t n) {
                kind.append(static_cast<const char*>(v), n);
            };
            put(&type, sizeof type);
            put(&drawn, sizeof drawn);
            for (float f : {box.origin.x, box.origin.y, box.size.width, box.size.height}) {
                put(&f, sizeof f);
            }
            put(&colour, sizeof colour);
            return kind;
        }

        jxtable::CellGrid cells{8.0};
        std::vector<int> far;
        std::vector<int> distinct;
        std::unordered_set<std::string> kinds;
        std::vector<unsigned> askedFor; // the question each piece was last asked for
        unsigned question = 0;
    };

    // FindOverlapLineRunPaths of the live pieces, whose first line (or first piece) is seed.
    JXArray* groupOf(int seed) {
        JXDocxRunPath* first = piece(seed);
        if (isEmptyBox(first->boundingBox)) {
            auto* live = new JXArray();
            for (int i : all) {
                live->addObject(piece(i));
            }
            JXArray* group = JXDocxRunPath::FindOverlapLineRunPaths(live);
            live->release();
            return group;
        }
        auto* group = new JXArray();
        group->addObject(first);
        // Cleared again through the group's indexes: a fresh vector per group cost the page
        // the square of its pieces.
        std::vector<int> members{seed};
        member[size_t(seed)] = 1;
        // The pieces near a member, taken in their order as the pass takes them; one before
        // the last piece taken was passed over when no member touched it.
        std::priority_queue<int, std::vector<int>, std::greater<int>> next;
        // The members of a large group by where they lie, each look of them once.
        std::unique_ptr<MemberIndex> near;
        seen.clear();
        int taken = -1;
        // A cell looked at once for a group is never looked at again for it: the pieces taken
        // only move on, and nothing is placed while a group grows, so a second look would find
        // nothing to queue. Members piled on one spot (thousands of copies of one stroke) then
        // cost their number, not its square.
        ++stamp;
        auto queueNear = [&](JXRect box) {
            forEachNear(box, stamp, [&](int i) {
                if (i > taken && !member[size_t(i)] && !queued[size_t(i)]) {
                    queued[size_t(i)] = 1;
                    seen.push_back(i);
                    next.push(i);
                }
            });
        };
        queueNear(first->boundingBox);
        LineKind kind(first);
        while (!next.empty()) {
            taken = next.top();
            next.pop();
            JXDocxRunPath* r = piece(taken);
            if (!kind.admits(r)) {
                continue;
            }
            // A small group is asked member by member, as the pass asks it: among hundreds of
            // piled up markers, looking at every piece near each candidate for the few members
            // cost the cube of the pile.
            bool joins = false;
            if (members.size() <= kFewMembers) {
                for (size_t m = 0; m < members.size() && !joins; ++m) {
                    joins = touchesLine(piece(members[m]), r);
                }
            } else {
                if (!near) {
                    near = std::make_unique<MemberIndex>(size_t(candidates->count));
                    for (int m : members) {
                        near->add(piece(m), m);
                    }
                }
                joins = near->anyTouches(r, [&](int k) { return touchesLine(piece(k), r); });
            }
            if (!joins) {
                continue;
            }
            group->addObject(r);
            member[size_t(taken)] = 1;
            members.push_back(taken);
            if (near) {
                near->add(r, taken);
            }
            kind.joined(r);
            queueNear(r->boundingBox);
        }
        for (int i : seen) {
            queued[size_t(i)] = 0;
        }
        for (int i : members) {
            member[size_t(i)] = 0;
        }
        return group;
    }

    JXArray* candidates;
    std::vector<char> alive;
    std::vector<char> queued;
    std::vector<char> member; // of the group being grown
    std::vector<int> seen;    // queued for the group being grown, kept for its capacity
    std::set<int> all;   // live pieces
    std::set<int> lines; // live horizontal and vertical pieces
    std::unordered_map<JXDocxRunPath*, int> indexOf;
    jxtable::CellGrid grid{8.0};
    std::vector<int> everywhere;
    // The group each cell, the far pieces and all pieces were last looked at for.
    unsigned stamp = 0;
    std::unordered_map<jxtable::CellGrid::Cell, unsigned, jxtable::CellGrid::CellHash> visits;
    unsigned everywhereVisit = 0;
    unsigned allVisit = 0;
};

} // namespace

JXArray* JXDocxRunPath::MergeOverlapLinesIfNeed(JXArray* paths) {
    JXArray* out = new JXArray();
    if (paths == nullptr) {
        return out;
    }
    paths->sortUsingComparator(Comparator_SortRunByPDFScanIndex);
    JXArray* candidates = new JXArray();
    for (long i = 0; i < paths->count; i++) {
        JXDocxRunPath* p = at(paths, i);
        if (isLinePiece(p->runLineType)) {
            candidates->addObject(p);
        } else {
            out->addObject(p);
        }
    }
    LinePieceMerger merger(candidates);
    const bool indexed = merger.indexable();
    if (indexed) {
        merger.run(out);
    }
    while (!indexed && candidates->count > 0) {
        if (JXWorkStopRequested()) {
            out->addObjectsFromArray(candidates);
            break;
        }
        JXArray* group = FindOverlapLineRunPaths(candidates);
        if (group->count <= 1) {
            JXDocxRunPath* alone = group->count == 1 ? at(group, 0) : at(candidates, 0);
            out->addObject(alone);
            candidates->removeObject(alone);
        } else {
            JXDocxRunPath* merged = CreateWithOverlapLines(group);
            for (long i = 0; i < group->count; i++) {
                if (at(group, i) != merged) {
                    candidates->removeObject(at(group, i));
                }
            }
            merged->release();
        }
        group->release();
    }
    candidates->release();
    out->sortUsingComparator(Comparator_SortRunByPDFScanIndex);
    return out;
}

bool JXDocxRunPath::isRectOverlapRunPath(JXDocxRunPath* other, bool* formsRectangle) {
    if (other == nullptr || runJXPath->elementCount == 0 || other->runJXPath->elementCount == 0) {
        return false;
    }
    if (isEmptyBox(boundingBox)) {
        updateBoundingBox();
        if (isEmptyBox(boundingBox)) {
            return false;
        }
    }
    if (isEmptyBox(other->boundingBox)) {
        return false;
    }
    JXDocx_Color mine = lineColorForRect(this, JXDocx_Color{0, 0, 0, 1});
    JXDocx_Color theirs = lineColorForRect(other, mine);
    if (!IsEqualColor(mine, theirs)) {
        return false;
    }
    float m;
    if (filled(this) && filled(other)) {
        m = 1.0f;
    } else {
        float a = weight(this), b = weight(other);
        m = a < 0.5f && b < 0.5f ? 0.375f : (a < 1 && b < 1 ? 0.5f : 0.75f);
    }
    JXRect kb = boundingBox, pb = other->boundingBox;
    if (contains(JXRectInset(pb, -m, -m), kb) || contains(JXRectInset(kb, -m, -m), pb)) {
        return true;
    }
    if (formsRectangle != nullptr) {
        *formsRectangle = false;
    }
    JXRect u = JXRectUnion(kb, pb);
    float shared = intersectionArea(kb, pb);
    if (std::fabs((area(kb) + area(pb)) - (area(u) + shared)) < kFormsRectangleSlack) {
        if (formsRectangle != nullptr) {
            *formsRectangle = true;
        }
        return true;
    }
    return false;
}

bool JXDocxRunPath::IsHiddenRunPaths(JXArray* group, int minIndex, JXArray* others) {
    if (group == nullptr || group->count == 0 || others == nullptr || others->count == 0) {
        return false;
    }
    JXArray* late = new JXArray();
    for (long i = 0; i < others->count; i++) {
        if (at(others, i)->pdfScanIndex >= minIndex) {
            late->addObject(at(others, i));
        }
    }
    bool hidden = false;
    for (long i = 0; i < group->count && !hidden && late->count > 0; i++) {
        JXDocxRunPath* q = at(group, i);
        if (q->pdfScanIndex >= minIndex) {
            hidden = coveredEarlier(q, late, false);
        }
    }
    late->release();
    return hidden;
}

JXDocxRunPath* JXDocxRunPath::CreateRunPathWithOverlapRectangles(JXArray* group) {
    if (group == nullptr || group->count == 0) {
        return nullptr;
    }
    JXRect u = unionOfBoxes(group);
    JXDocxRunPath* m = at(group, 0);
    m->retain();
    m->boundingBox = u;
    if (JXDocxPathInfo* info = m->pathInfo) {
        setFrame(info, u);
        if (info->stroked && !info->filled) {
            info->setFillcolor(info->strokeJXColor);
        }
        info->strokeweight = 0;
        info->stroked = false;
        info->filled = true;
    }
    JXPath* rect = new JXPath();
    rect->addRect(u);
    m->setRunJXPath(rect);
    rect->release();
    m->runLineType = JXDocxRunPathLineType_Rectangle;
    m->setClipPaths(nullptr);
    return m;
}

JXArray* JXDocxRunPath::MergeOverlapRectanglesIfNeed(JXArray* paths, JXArray* images,
                                                     JXArray* texts) {
    JXArray* result = new JXArray();
    if (paths == nullptr) {
        return result;
    }
    JXArray* candidates = new JXArray();
    for (long i = 0; i < paths->count; i++) {
        JXDocxRunPath* p = at(paths, i);
        bool plainFill = filled(p) && (!stroked(p) || IsEqualColor(p->pathInfo->strokeDocxColor,
                                                                   p->pathInfo->fillDocxColor));
        if (p->runLineType == JXDocxRunPathLineType_Rectangle && plainFill) {
            candidates->addObject(p);
        } else {
            result->addObject(p);
        }
    }
    JXArray* blockers = new JXArray(result);
    // Blockers and images stay put, so a candidate's answer holds until its own box changes
    // (only a merged rectangle's does); asking once keeps large pages from going cubic.
    std::unordered_map<JXDocxRunPath*, bool> blockedCache;
    auto isBlocked = [&](JXDocxRunPath* p) {
        auto found = blockedCache.find(p);
        if (found != blockedCache.end()) {
            return found->second;
        }
        bool blocked = coveredEarlier(p, blockers, false) || coveredEarlier(p, images, true);
        blockedCache[p] = blocked;
        return blocked;
    };

    if (candidates->count < 2) {
        result->addObjectsFromArray(candidates);
        candidates->removeAllObjects();
    }
    while (candidates->count > 0) {
        // Each group looks at every candidate left: a page of tens of thousands takes seconds,
        // and a stop request keeps the rest as they are.
        if (JXWorkStopRequested()) {
            result->addObjectsFromArray(candidates);
            break;
        }
        JXArray* group = new JXArray();
        group->addObject(at(candidates, 0));
        JXDocxRunPath* seed = at(candidates, 0);
        for (long ci = 0; ci < candidates->count; ci++) {
            JXDocxRunPath* p = at(candidates, ci);
            if (p == seed || group->containObject(p)) {
                continue;
            }
            // Something drawn between would end up under the merged rectangle.
            if (isBlocked(p)) {
                continue;
            }
            JXArray* members = new JXArray(group);
            bool complete = false;
            for (long k = 0; k < members->count; k++) {
                bool forms = false;
                if (!at(members, k)->isRectOverlapRunPath(p, &forms)) {
                    continue;
                }
                if (forms && areSeparateCells(at(members, k)->boundingBox, p->boundingBox, texts)) {
                    continue;
                }
                group->addObject(p);
                if (!JXDocxRun::IsPDFScanIndexContinue(group)) {
                    JXDocxRunPath* largest = at(group, 0);
                    for (long g = 1; g < group->count; g++) {
                        if (area(at(group, g)->boundingBox) > area(at(group, 0)->boundingBox)) {
                            largest = at(group, g);
                        }
                    }
                    JXDocxRun* latest = JXDocxRun::FindMaxPDFScanIndex(group);
                    if (largest->pdfScanIndex >= latest->pdfScanIndex) {
                        break; // stays; next candidate
                    }
                    JXArray* outside = new JXArray(candidates);
                    outside->removeObjectsInArray(group);
                    bool hidden = IsHiddenRunPaths(group, largest->pdfScanIndex, outside);
                    outside->release();
                    if (hidden) {
                        group->removeObject(p);
                        continue;
                    }
                }
                complete = forms;
                break;
            }
            members->release();
            if (complete) {
                break;
            }
        }
        if (group->count == 1) {
            result->addObject(at(group, 0));
            candidates->removeObject(at(group, 0));
        } else {
            JXDocxRunPath* merged = CreateRunPathWithOverlapRectangles(group);
            blockedCache.erase(merged);
            for (long g = 0; g < group->count; g++) {
                if (at(group, g) != merged) {
                    candidates->removeObject(at(group, g));
                }
            }
            merged->release();
        }
        group->release();
    }
    candidates->release();
    blockers->release();
    result->sortUsingComparator(Comparator_SortRunByPDFScanIndex);
    return result;
}
