#include "word/JXDocxRunTextColumn.h"

#include "foundation/JXArray.h"
#include "word/JXDocxRunText.h"
#include "word/JXDocxRunTextLine.h"
#include "word/internal/JXDocxRunJoin.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace {

JXDocxRunTextLine* lineAt(JXArray* lines, long i) {
    return static_cast<JXDocxRunTextLine*>(lines->objectAtIndex((int)i));
}

JXArray* groupAt(JXArray* groups, long i) {
    return static_cast<JXArray*>(groups->objectAtIndex((int)i));
}

// The strips of rects (all of one height) that overlap one another joined into one each, left
// to right; the rects stay as they are when none overlap. A line whose runs overlap has gaps
// that overlap too; cut by each of them, one column space would become a copy per gap, and the
// copies multiply line by line.
void joinOverlappingStrips(std::vector<JXRect>& rects) {
    auto leftOf = [](const JXRect& a, const JXRect& b) { return a.origin.x < b.origin.x; };
    auto overlapping = [](const std::vector<JXRect>& sorted) {
        for (size_t i = 1; i < sorted.size(); i++)
            if (sorted[i].origin.x < sorted[i - 1].origin.x + sorted[i - 1].size.width)
                return true;
        return false;
    };
    // Strips mostly come left to right already, and then the sort would leave them so; an
    // edge that is not a number does not compare, and the sort may move the rest around it.
    bool inOrder = std::none_of(rects.begin(), rects.end(),
                                [](const JXRect& r) { return std::isnan(r.origin.x); }) &&
                   std::is_sorted(rects.begin(), rects.end(), leftOf);
    if (inOrder) {
        if (!overlapping(rects))
            return;
    } else {
        std::vector<JXRect> sorted(rects);
        std::stable_sort(sorted.begin(), sorted.end(), leftOf);
        if (!overlapping(sorted))
            return;
        rects.swap(sorted);
    }
    // Joined in place: each joined strip is written no further on than the strips it reads.
    size_t kept = 0;
    JXRect cur = rects[0];
    for (size_t i = 1; i < rects.size(); i++) {
        float end = cur.origin.x + cur.size.width;
        if (rects[i].origin.x < end) {
            cur.size.width = std::max(end, rects[i].origin.x + rects[i].size.width) - cur.origin.x;
        } else {
            rects[kept++] = cur;
            cur = rects[i];
        }
    }
    rects[kept++] = cur;
    rects.resize(kept);
}

void addGroup(JXArray* groups, JXArray* group) {
    groups->addObject(group);
    group->release();
}

float bottomOf(JXRect r) {
    return r.origin.y + r.size.height;
}

float midX(JXRect r) {
    return r.origin.x + r.size.width / 2;
}

JXArray* linesOfGroups(JXArray* groups) {
    auto* lines = new JXArray();
    for (long i = 0; i < groups->count; i++)
        lines->addObjectsFromArray(groupAt(groups, i));
    return lines;
}

float firstLineHeight(JXDocxRunTextColumn* c) {
    return lineAt(c->lineArray, 0)->lineFrame.size.height;
}

float lastLineHeight(JXDocxRunTextColumn* c) {
    return lineAt(c->lineArray, c->lineArray->count - 1)->lineFrame.size.height;
}

// Whether block n lies close enough under block k to belong with it.
bool closeBelow(JXDocxRunTextColumn* k, JXDocxRunTextColumn* n) {
    float d = n->columnGroupFrame.origin.y - bottomOf(k->columnGroupFrame);
    float limit =
        std::max(kJXDocxColumnMergeLineFactor * std::min(lastLineHeight(k), firstLineHeight(n)),
                 kJXDocxColumnMergeMinDistance);
    return !(d > limit);
}

template <class Span> void appendScanSpans(JXArray* lines, std::vector<Span>& spans) {
    // Room for every run at once, and at least twice what there was, as a block grows a line
    // at a time: the spans would be copied as they grow.
    size_t runs = spans.size();
    for (long l = 0; l < lines->count; l++)
        runs += (size_t)lineAt(lines, l)->runTextArray->count;
    if (runs > spans.capacity())
        spans.reserve(std::max(runs, 2 * spans.capacity()));
    for (long l = 0; l < lines->count; l++) {
        JXArray* runs = lineAt(lines, l)->runTextArray;
        // Read through locals, which adding a span cannot change.
        JXObject* const* slots = runs->slots;
        for (long i = 0, n = runs->count; i < n; i++) {
            auto* r = static_cast<JXDocxRunText*>(slots[i]);
            spans.push_back(Span{(float)r->pdfScanIndex, r->pdfScanIndex, r->pdfScanLength});
        }
    }
}

template <class Span> bool keyBefore(const Span& a, const Span& b) {
    return a.key < b.key;
}

// Whether the sorted spans follow one another without a gap or an overlap.
template <class Span> bool spansContinuous(const std::vector<Span>& spans) {
    for (size_t i = 1; i < spans.size(); i++)
        if (spans[i].index != spans[i - 1].index + spans[i - 1].length)
            return false;
    return true;
}

// Whether a line made of these runs (reordered) would join any of them.
bool anyJoinIntoRun(std::vector<JXDocxRunText*>& runs) {
    auto before = [](const JXDocxRunText* a, const JXDocxRunText* b) {
        return a->pdfScanIndex < b->pdfScanIndex;
    };
    if (!std::is_sorted(runs.begin(), runs.end(), before))
        std::stable_sort(runs.begin(), runs.end(), before);
    for (size_t i = 1; i < runs.size(); i++)
        if (JXDocxRunJoinsGroup(runs[i - 1], runs[i], 1, runs[i - 1]))
            return true;
    return false;
}

// The spans of one band's runs, line by line, appended to spans; true as soon as a line's runs
// in the band would join: a group's line of part of a line's runs joins those it can, changing
// the runs, and only building the groups does that as it should.
template <class Span>
bool bandSpansJoin(JXArray* lines, const std::vector<std::pair<long, long>>& hits,
                   std::vector<Span>& spans) {
    thread_local std::vector<JXDocxRunText*> part;
    for (size_t h = 0; h < hits.size();) {
        long l = hits[h].first;
        JXArray* runs = lineAt(lines, l)->runTextArray;
        part.clear();
        for (; h < hits.size() && hits[h].first == l; h++) {
            auto* r = static_cast<JXDocxRunText*>(runs->objectAtIndex((int)hits[h].second));
            part.push_back(r);
            spans.push_back(Span{(float)r->pdfScanIndex, r->pdfScanIndex, r->pdfScanLength});
        }
        if ((long)part.size() < runs->count && anyJoinIntoRun(part))
            return true;
    }
    return false;
}

// The two halves of JXRectContainsRect(band, box): its union's left edge and width, and its
// top edge and height, equal the band's.
bool holdsAcross(const JXRect& band, const JXRect& box) {
    float minX = JXMinF(JXRectGetMinX(band), JXRectGetMinX(box));
    float maxX = JXMaxF(JXRectGetMaxX(band), JXRectGetMaxX(box));
    return minX == band.origin.x && maxX - minX == band.size.width;
}

bool holdsDown(const JXRect& band, const JXRect& box) {
    float minY = JXMinF(JXRectGetMinY(band), JXRectGetMinY(box));
    float maxY = JXMaxF(JXRectGetMaxY(band), JXRectGetMaxY(box));
    return minY == band.origin.y && maxY - minY == band.size.height;
}

} // namespace

JXDocxRunTextColumn::JXDocxRunTextColumn()
    : lineArray(new JXArray()), columnGroupArray(new JXArray()) {}

JXDocxRunTextColumn::~JXDocxRunTextColumn() {
    lineArray->release();
    columnGroupArray->release();
    if (spacesArray_)
        spacesArray_->release();
}

JXDocxRunTextColumn* JXDocxRunTextColumn::retain() {
    JXObject::retain();
    return this;
}

JXObject* JXDocxRunTextColumn::copy() {
    auto* c = new JXDocxRunTextColumn();
    c->pdfScanIndexStart = pdfScanIndexStart;
    c->pdfScanIndexEnd = pdfScanIndexEnd;
    c->columnGroupFrame = columnGroupFrame;
    c->isColumnMode = isColumnMode;
    c->lineArray->addObjectsFromArray(lineArray);
    c->spaces_ = spaces_;
    c->spacesValid_ = spacesValid_;
    c->columnGroupArray->addObjectsFromArray(columnGroupArray);
    c->scanSpans_ = scanSpans_;
    c->scanSpansValid_ = scanSpansValid_;
    c->scanSpansContinuous_ = scanSpansContinuous_;
    return c;
}

JXDocxRunTextColumn* JXDocxRunTextColumn::CreateRunTextColumn(JXArray* lines, bool columnMode) {
    auto* c = new JXDocxRunTextColumn();
    c->isColumnMode = columnMode;
    c->setLineArray(lines);
    return c;
}

JXDocxRunTextColumn* JXDocxRunTextColumn::CreateMergedRunTextColumn(JXDocxRunTextColumn* a,
                                                                    JXDocxRunTextColumn* b) {
    auto* c = new JXDocxRunTextColumn();
    c->isColumnMode = a->isColumnMode;
    c->lineArray->addObjectsFromArray(a->lineArray);
    c->lineArray->addObjectsFromArray(b->lineArray);
    if (a->scanSpansValid_) {
        // A stable sort of a's runs followed by b's is the merge of the two sorted apart,
        // a's first among equal keys. A block grows a line at a time and the smaller block is
        // then dropped: the merged one takes a's spans over instead of copying them, which
        // would copy the block's runs again for each line. a works them out anew if asked.
        std::vector<ScanSpan> spans = std::move(a->scanSpans_);
        int continuous = a->scanSpansContinuous_;
        a->scanSpans_.clear();
        a->scanSpansValid_ = false;
        a->scanSpansContinuous_ = -1;
        size_t middle = spans.size();
        appendScanSpans(b->lineArray, spans);
        auto added = spans.begin() + (long)middle;
        if (!std::is_sorted(added, spans.end(), keyBefore<ScanSpan>))
            std::stable_sort(added, spans.end(), keyBefore<ScanSpan>);
        if (middle > 0 && added != spans.end() && keyBefore(*added, *(added - 1))) {
            std::inplace_merge(spans.begin(), added, spans.end(), keyBefore<ScanSpan>);
            continuous = -1;
        } else if (continuous == 1) {
            // Mostly b's runs were drawn after a's: a's spans stand as they were, and only
            // the added ones are checked, from where they join a's.
            for (size_t i = std::max<size_t>(middle, 1); continuous == 1 && i < spans.size(); i++)
                if (spans[i].index != spans[i - 1].index + spans[i - 1].length)
                    continuous = 0;
        }
        c->scanSpans_ = std::move(spans);
        c->scanSpansValid_ = true;
        c->scanSpansContinuous_ = continuous;
    }
    if (a->bandMemo_.valid) {
        c->bandMemo_ = std::move(a->bandMemo_);
        a->bandMemo_ = BandMemo{};
    }
    if (c->lineArray->count == 0)
        return c;
    if (a->lineArray->count == 0) {
        c->_updateColumInfo(c->lineArray);
    } else {
        // a's frame and indexes already fold a's lines: only b's are folded in.
        c->columnGroupFrame = a->columnGroupFrame;
        c->pdfScanIndexStart = a->pdfScanIndexStart;
        c->pdfScanIndexEnd = a->pdfScanIndexEnd;
        for (long i = 0; i < b->lineArray->count; i++) {
            JXDocxRunTextLine* line = lineAt(b->lineArray, i);
            c->columnGroupFrame = JXRectUnion(c->columnGroupFrame, line->lineFrame);
            c->pdfScanIndexStart = std::min(c->pdfScanIndexStart, line->pdfScanIndexStart);
            c->pdfScanIndexEnd = std::max(c->pdfScanIndexEnd, line->pdfScanIndexEnd);
        }
    }
    if (a->lineArray->count == 0 || !c->isColumnMode)
        return c; // computed from scratch on first use
    // The spaces of a, stretched over the merged block, narrowed by b's lines: the same
    // spaces a full computation gives, since each space spans the whole block.
    const std::vector<JXRect>& from = a->spaceRects();
    c->spaces_.reserve(from.size());
    for (const JXRect& r : from)
        c->spaces_.push_back(JXRect{{r.origin.x, c->columnGroupFrame.origin.y},
                                    {r.size.width, c->columnGroupFrame.size.height}});
    c->spacesValid_ = true;
    c->intersectSpacesWithLines(a->lineArray->count);
    return c;
}

void JXDocxRunTextColumn::setLineArray(JXArray* lines) {
    auto* fresh = new JXArray(lines);
    lineArray->release();
    lineArray = fresh;
    scanSpans_.clear();
    scanSpansValid_ = false;
    scanSpansContinuous_ = -1;
    bandMemo_.valid = false;
    if (lineArray->count == 0)
        return;
    _updateColumInfo(lineArray);
    spaces_.clear();
    spacesValid_ = false;
}

void JXDocxRunTextColumn::_updateColumInfo(JXArray* lines) {
    if (lines == nullptr || lines->count == 0)
        return;
    columnGroupFrame = JXDocxRunTextLine::FrameOfLineArray(lines);
    pdfScanIndexStart = lineAt(lines, 0)->pdfScanIndexStart;
    pdfScanIndexEnd = lineAt(lines, 0)->pdfScanIndexEnd;
    for (long i = 1; i < lines->count; i++) {
        pdfScanIndexStart = std::min(pdfScanIndexStart, lineAt(lines, i)->pdfScanIndexStart);
        pdfScanIndexEnd = std::max(pdfScanIndexEnd, lineAt(lines, i)->pdfScanIndexEnd);
    }
}

const std::vector<JXRect>& JXDocxRunTextColumn::spaceRects() {
    if (spacesValid_)
        return spaces_;
    spacesValid_ = true;
    spaces_.clear();
    if (!isColumnMode || lineArray->count == 0)
        return spaces_;
    JXArray* gaps = lineAt(lineArray, 0)->lineSpaceArray;
    spaces_.reserve((size_t)gaps->count);
    for (long i = 0; i < gaps->count; i++) {
        JXRect g = static_cast<JXDocxRunTextLineSpace*>(gaps->objectAtIndex((int)i))->spaceRect;
        if (g.size.width > 0)
            spaces_.push_back(JXRect{{g.origin.x, columnGroupFrame.origin.y},
                                     {g.size.width, columnGroupFrame.size.height}});
    }
    intersectSpacesWithLines(1);
    return spaces_;
}

JXArray* JXDocxRunTextColumn::columnSpaceRectArray() {
    const std::vector<JXRect>& rects = spaceRects();
    if (spacesArray_ == nullptr)
        spacesArray_ = new JXArray();
    spacesArray_->removeAllObjects();
    for (const JXRect& r : rects) {
        auto* c = new JXRectClass(r);
        spacesArray_->addObject(c);
        c->release();
    }
    return spacesArray_;
}

long JXDocxRunTextColumn::columnSpaceCount() {
    return (long)spaceRects().size();
}

void JXDocxRunTextColumn::intersectSpacesWithLines(long from) {
    // Narrowed into a second buffer, the two swapped line by line; the buffer is kept for
    // the next block, which a page grows line by line.
    thread_local std::vector<JXRect> narrowed;
    for (long l = from; l < lineArray->count && !spaces_.empty(); l++) {
        JXArray* gaps = lineAt(lineArray, l)->lineSpaceArray;
        // Read through locals: an added strip may allocate, after which the gaps and the
        // column's frame would otherwise be read again.
        JXObject* const* gapSlots = gaps->slots;
        const long gapCount = gaps->count;
        const float top = columnGroupFrame.origin.y, height = columnGroupFrame.size.height;
        narrowed.clear();
        for (const JXRect& r : spaces_) {
            const float minX = JXRectGetMinX(r), maxX = JXRectGetMaxX(r);
            for (long g = 0; g < gapCount; g++) {
                JXRect gap = static_cast<JXDocxRunTextLineSpace*>(gapSlots[g])->spaceRect;
                // A gap wholly to one side of the space is passed over. Only an overlap of
                // positive width and height narrows the space, and the intersection is empty
                // without one, so no separate test of the two rectangles is needed.
                if (JXRectGetMaxX(gap) < minX || JXRectGetMinX(gap) > maxX)
                    continue;
                JXRect in = JXRectIntersection(r, gap);
                if (in.size.width > 0)
                    narrowed.push_back(JXRect{{in.origin.x, top}, {in.size.width, height}});
            }
        }
        joinOverlappingStrips(narrowed);
        spaces_.swap(narrowed);
    }
}

bool JXDocxRunTextColumn::findBandRuns(std::vector<std::vector<std::pair<long, long>>>& inside,
                                       long from, std::vector<BandRows>* rows) {
    const std::vector<JXRect>& spaces = spaceRects();
    if (spaces.size() <= 2)
        return false;
    // One band between the middles of each two neighbouring spaces.
    long bandCount = (long)spaces.size() - 1;
    // Asked again for each line a block grows by: the lists keep their room.
    thread_local std::vector<JXRect> bands;
    thread_local std::vector<float> lefts, rights;
    bands.clear();
    lefts.clear();
    rights.clear();
    bool ordered = true;
    for (long i = 1; i < (long)spaces.size(); i++) {
        float a = midX(spaces[(size_t)i - 1]), b = midX(spaces[(size_t)i]);
        bands.push_back(
            JXRect{{a - kJXDocxColumnBandGrow, columnGroupFrame.origin.y - kJXDocxColumnBandGrow},
                   {b - a + 2 * kJXDocxColumnBandGrow,
                    columnGroupFrame.size.height + 2 * kJXDocxColumnBandGrow}});
        lefts.push_back(a);
        rights.push_back(b);
        ordered = ordered && b >= a &&
                  (i == 1 || (a >= lefts[(size_t)i - 2] && b >= rights[(size_t)i - 2]));
    }
    // Each run is tested only against the bands around it, found by its edges, when the bands
    // run left to right: a line of thousands of words has as many spaces, and testing every
    // run against every band grew with the square of the words.
    const float slack = 2 * kJXDocxColumnBandGrow + 1;
    // The lists keep their room from the caller's last use.
    inside.resize((size_t)bandCount);
    for (auto& hits : inside)
        hits.clear();
    if (rows != nullptr)
        rows->assign((size_t)bandCount, BandRows{});
    for (long l = from; l < lineArray->count; l++) {
        JXArray* runs = lineAt(lineArray, l)->runTextArray;
        for (long r = 0; r < runs->count; r++) {
            JXRect box = static_cast<JXDocxRunText*>(runs->objectAtIndex((int)r))->displayRect();
            float x0 = JXRectGetMinX(box), x1 = JXRectGetMaxX(box);
            long first = 0, last = bandCount;
            if (ordered && std::isfinite(x0) && std::isfinite(x1)) {
                first = std::lower_bound(rights.begin(), rights.end(), x1 - slack) - rights.begin();
                last = std::upper_bound(lefts.begin(), lefts.end(), x0 + slack) - lefts.begin();
            }
            if (rows == nullptr) {
                for (long i = first; i < last; i++)
                    if (JXRectContainsRect(bands[(size_t)i], box))
                        inside[(size_t)i].emplace_back(l, r);
                continue;
            }
            // The containment test taken apart by axis, as the union it compares works each
            // out alone: the rows of the runs held across are noted.
            float y0 = JXRectGetMinY(box), y1 = JXRectGetMaxY(box);
            for (long i = first; i < last; i++) {
                const JXRect& band = bands[(size_t)i];
                if (!holdsAcross(band, box))
                    continue;
                bool down = holdsDown(band, box);
                BandRows& row = (*rows)[(size_t)i];
                if (!down || !std::isfinite(y0) || !std::isfinite(y1)) {
                    row.allInside = false;
                } else if (!row.any) {
                    row.top = y0;
                    row.bottom = y1;
                } else {
                    row.top = std::min(row.top, y0);
                    row.bottom = std::max(row.bottom, y1);
                }
                row.any = true;
                if (down)
                    inside[(size_t)i].emplace_back(l, r);
            }
        }
    }
    return true;
}

void JXDocxRunTextColumn::createColumGroup() {
    if (columnGroupArray->count > 0)
        return;
    std::vector<std::vector<std::pair<long, long>>> inside;
    if (!findBandRuns(inside)) {
        addGroup(columnGroupArray, new JXArray(lineArray));
        return;
    }
    long bandCount = (long)inside.size();
    for (long i = 0; i < bandCount; i++) {
        auto* group = new JXArray();
        const auto& hits = inside[(size_t)i];
        for (size_t h = 0; h < hits.size();) {
            long l = hits[h].first;
            JXDocxRunTextLine* line = lineAt(lineArray, l);
            JXArray* runs = line->runTextArray;
            auto* part = new JXArray();
            for (; h < hits.size() && hits[h].first == l; h++)
                part->addObject(runs->objectAtIndex((int)hits[h].second));
            if (part->count == runs->count) {
                group->addObject(line);
            } else {
                auto* partLine = new JXDocxRunTextLine(part);
                group->addObject(partLine);
                partLine->release();
            }
            part->release();
        }
        addGroup(columnGroupArray, group);
    }
}

void JXDocxRunTextColumn::removeMarkedSpaces(const std::vector<bool>& marked) {
    bool any = false;
    size_t kept = 0;
    for (size_t i = 0; i < spaces_.size(); i++) {
        if (i < marked.size() && marked[i])
            any = true;
        else
            spaces_[kept++] = spaces_[i];
    }
    spaces_.resize(kept);
    if (any)
        updateColumGroupArrayWhileSpaceUpdated();
}

bool JXDocxRunTextColumn::IsSingleColumLineArrayA(JXArray* a, JXArray* b) {
    if (a == nullptr || b == nullptr)
        return false;
    if (a->count != 1) {
        if (b->count != 1)
            return false;
        std::swap(a, b);
    }
    JXDocxRunTextLine* single = lineAt(a, 0);
    JXRect wide = single->lineFrame;
    wide.origin.x -= kJXDocxColumnSameLineWiden;
    wide.size.width += 2 * kJXDocxColumnSameLineWiden;
    for (long i = 0; i < b->count; i++) {
        JXDocxRunTextLine* line = lineAt(b, i);
        if (JXRectIntersectsRect(line->lineFrame, wide) &&
            std::fabs(line->yBase - single->yBase) < kJXDocxColumnSameLineTolerance &&
            std::fabs(line->lineFrame.size.height - single->lineFrame.size.height) <
                kJXDocxColumnSameLineTolerance)
            return true;
    }
    return false;
}

void JXDocxRunTextColumn::optimizeColumnSpaces() {
    long before = columnSpaceCount();
    if (lineArray->count < 2) {
        spaces_.clear();
        updateColumGroupArrayWhileSpaceUpdated();
    }
    // Neighbouring columns whose rows never meet are one column broken by a wide gap.
    if (columnGroupArray->count >= 2) {
        std::vector<bool> marked(spaces_.size(), false);
        for (long i = 0; i + 1 < columnGroupArray->count; i++) {
            JXArray* left = groupAt(columnGroupArray, i);
            JXArray* right = groupAt(columnGroupArray, i + 1);
            bool meet = false;
            for (long a = 0; a < left->count && !meet; a++)
                for (long b = 0; b < right->count && !meet; b++) {
                    JXRect other = lineAt(right, b)->lineFrame;
                    JXRect band{{0, other.origin.y},
                                {kJXDocxColumnRowBandWidth, other.size.height}};
                    meet = JXRectIntersectsRect(lineAt(left, a)->lineFrame, band);
                }
            if (!meet && i + 1 < (long)spaces_.size())
                marked[(size_t)(i + 1)] = true;
        }
        removeMarkedSpaces(marked);
    }
    if (columnGroupArray->count >= 2) {
        std::vector<bool> marked(spaces_.size(), false);
        for (long i = 0; i + 1 < columnGroupArray->count; i++)
            if (IsSingleColumLineArrayA(groupAt(columnGroupArray, i),
                                        groupAt(columnGroupArray, i + 1)) &&
                i + 1 < (long)spaces_.size())
                marked[(size_t)(i + 1)] = true;
        removeMarkedSpaces(marked);
    }
    if (columnGroupArray->count >= 3) {
        std::vector<bool> marked(spaces_.size(), false);
        for (long i = 1; i + 1 < columnGroupArray->count; i++) {
            JXRect u = JXDocxRunTextLine::GetRunTextLineUnionFrame(groupAt(columnGroupArray, i));
            if (u.size.width < kJXDocxColumnMinWidth && i < (long)spaces_.size())
                marked[(size_t)i] = true;
        }
        removeMarkedSpaces(marked);
    }
    if (!spaces_.empty()) {
        JXRect first = spaces_[0];
        if (first.origin.x > 0)
            spaces_[0] =
                JXRect{{0, first.origin.y}, {first.origin.x + first.size.width, first.size.height}};
    }
    if ((long)spaces_.size() != before)
        columnGroupArray->removeAllObjects();
}

// Each old group goes whole to the column band it overlaps most, so no line is lost when a
// group reaches into a space; the bands span any page height.
void JXDocxRunTextColumn::updateColumGroupArrayWhileSpaceUpdated() {
    JXArray* old = columnGroupArray;
    columnGroupArray = new JXArray();
    if (spaces_.size() < 2) {
        JXArray* all = linesOfGroups(old);
        if (all->count == 0)
            all->addObjectsFromArray(lineArray);
        addGroup(columnGroupArray, all);
        old->release();
        return;
    }
    long bands = (long)spaces_.size() - 1;
    std::vector<JXArray*> groups;
    for (long b = 0; b < bands; b++)
        groups.push_back(new JXArray());
    for (long g = 0; g < old->count; g++) {
        JXArray* group = groupAt(old, g);
        if (group->count == 0)
            continue;
        JXRect u = JXDocxRunTextLine::GetRunTextLineUnionFrame(group);
        long best = 0;
        float bestOverlap = -1, bestDistance = 0;
        for (long b = 0; b < bands; b++) {
            JXRect left = spaces_[(size_t)b], right = spaces_[(size_t)b + 1];
            float x0 = left.origin.x + left.size.width, x1 = right.origin.x;
            float overlap = std::min(x1, u.origin.x + u.size.width) - std::max(x0, u.origin.x);
            float distance = overlap > 0 ? 0 : -overlap;
            overlap = std::max(overlap, 0.0f);
            if (overlap > bestOverlap ||
                (overlap == bestOverlap && overlap == 0 && distance < bestDistance)) {
                best = b;
                bestOverlap = overlap;
                bestDistance = distance;
            }
        }
        groups[(size_t)best]->addObjectsFromArray(group);
    }
    for (JXArray* g : groups)
        addGroup(columnGroupArray, g);
    old->release();
}

JXArray* JXDocxRunTextColumn::findBankSpaceColumns() {
    auto* blank = new JXArray();
    if (columnGroupArray->count < 2)
        return blank;
    for (long i = 0; i < columnGroupArray->count; i++) {
        JXArray* group = groupAt(columnGroupArray, i);
        bool empty = true;
        for (long l = 0; l < group->count && empty; l++)
            empty = JXDocxRunTextLine::IsBlankSpaceRunTextArray(lineAt(group, l)->runTextArray);
        if (empty)
            blank->addObject(group);
    }
    return blank;
}

void JXDocxRunTextColumn::optimizeColumnGroups() {
    JXArray* blank = findBankSpaceColumns();
    if (blank->count > 0)
        columnGroupArray->removeObjectsInArray(blank);
    blank->release();
}

float JXDocxRunTextColumn::bottomNeedSpace() {
    JXArray* all = linesOfGroups(columnGroupArray);
    float need = 0;
    if (all->count == 1) {
        JXDocxRunTextLine* line = lineAt(all, 0);
        if (line->lineFrame.size.height < line->wordSingleLineHeight)
            need = line->wordSingleLineHeight - line->lineFrame.size.height;
    } else if (all->count > 1) {
        JXDocxRunTextLine* bottom = JXDocxRunTextLine::FindBottomRunTextLine(all);
        JXDocxRunTextLine* previous = nullptr;
        for (long g = 0; g < columnGroupArray->count && previous == nullptr; g++) {
            JXArray* group = groupAt(columnGroupArray, g);
            int at = group->indexOfObject(bottom);
            if (at > 0)
                previous = lineAt(group, at - 1);
            else if (at == 0)
                break;
        }
        if (previous != nullptr &&
            std::fabs(bottom->lineFrame.size.height - previous->lineFrame.size.height) <
                kJXDocxColumnBottomHeightTolerance) {
            float g = bottom->lineFrame.origin.y - previous->yBottomMax();
            if (g > 0)
                need = g;
        }
    }
    all->release();
    return need;
}

const std::vector<JXDocxRunTextColumn::ScanSpan>& JXDocxRunTextColumn::sortedScanSpans() {
    if (!scanSpansValid_) {
        scanSpans_.clear();
        appendScanSpans(lineArray, scanSpans_);
        // The lines are mostly in drawing order already.
        if (!std::is_sorted(scanSpans_.begin(), scanSpans_.end(), keyBefore<ScanSpan>))
            std::stable_sort(scanSpans_.begin(), scanSpans_.end(), keyBefore<ScanSpan>);
        scanSpansValid_ = true;
        scanSpansContinuous_ = -1;
    }
    return scanSpans_;
}

bool JXDocxRunTextColumn::scanSpansContinuous() {
    const std::vector<ScanSpan>& spans = sortedScanSpans();
    if (scanSpansContinuous_ < 0)
        scanSpansContinuous_ = spansContinuous(spans) ? 1 : 0;
    return scanSpansContinuous_ == 1;
}

int JXDocxRunTextColumn::bandScanContinuity() {
    int remembered = 0;
    if (bandScanFromMemo(&remembered))
        return remembered;
    // Asked again for each line a block grows by: the lists are reused.
    thread_local std::vector<std::vector<std::pair<long, long>>> inside;
    BandMemo& memo = bandMemo_;
    memo.valid = false;
    if (!findBandRuns(inside, 0, &memo.rows))
        return scanSpansContinuous() ? 1 : 0;
    int answer = 1;
    memo.spans.resize(inside.size());
    for (size_t b = 0; b < inside.size(); b++) {
        std::vector<ScanSpan>& spans = memo.spans[b];
        spans.clear();
        if (bandSpansJoin(lineArray, inside[b], spans))
            return -1;
        if (answer != 1)
            continue;
        if (!std::is_sorted(spans.begin(), spans.end(), keyBefore<ScanSpan>))
            std::stable_sort(spans.begin(), spans.end(), keyBefore<ScanSpan>);
        // Runs of one key keep the order of their group's line, which its making may change.
        for (size_t i = 1; i < spans.size(); i++)
            if (!keyBefore(spans[i - 1], spans[i]))
                return -1;
        if (!spansContinuous(spans))
            answer = 0;
    }
    if (answer == 1)
        markBandMemo(0);
    return answer;
}

void JXDocxRunTextColumn::markBandMemo(long fromLine) {
    BandMemo& memo = bandMemo_;
    const std::vector<JXRect>& spaces = spaceRects();
    memo.spaceX.clear();
    memo.spaceWidth.clear();
    for (const JXRect& r : spaces) {
        memo.spaceX.push_back(r.origin.x);
        memo.spaceWidth.push_back(r.size.width);
    }
    memo.lines.resize((size_t)fromLine);
    for (long l = fromLine; l < lineArray->count; l++) {
        JXDocxRunTextLine* line = lineAt(lineArray, l);
        memo.lines.push_back(
            BandMemo::LineMark{line, line->runTextArray, line->runTextArray->count});
    }
    memo.valid = true;
}

bool JXDocxRunTextColumn::bandScanFromMemo(int* answer) {
    BandMemo& memo = bandMemo_;
    if (!memo.valid)
        return false;
    // Made again below only if the answer stays 1.
    memo.valid = false;
    const std::vector<JXRect>& spaces = spaceRects();
    size_t bandCount = memo.spans.size();
    if (spaces.size() <= 2 || spaces.size() != memo.spaceX.size() ||
        bandCount + 1 != spaces.size() || memo.rows.size() != bandCount)
        return false;
    for (size_t i = 0; i < spaces.size(); i++)
        if (!(spaces[i].origin.x == memo.spaceX[i]) ||
            !(spaces[i].size.width == memo.spaceWidth[i]))
            return false;
    long known = (long)memo.lines.size();
    if (known == 0 || known > lineArray->count)
        return false;
    for (long l = 0; l < known; l++) {
        JXDocxRunTextLine* line = lineAt(lineArray, l);
        const BandMemo::LineMark& mark = memo.lines[(size_t)l];
        if (mark.line != line || mark.runs != line->runTextArray ||
            mark.count != line->runTextArray->count)
            return false;
    }
    // Every band has the block's rows, grown by as much as findBandRuns grows them. The runs
    // read before hold across the same bands as then; they stay inside the rows when they
    // were inside before, lie within the rows' edges now, and the rows' own edges give their
    // height back, as the union test compares.
    JXRect rowsNow{{0, columnGroupFrame.origin.y - kJXDocxColumnBandGrow},
                   {1, columnGroupFrame.size.height + 2 * kJXDocxColumnBandGrow}};
    float top = JXRectGetMinY(rowsNow), bottom = JXRectGetMaxY(rowsNow);
    bool rowsExact = top == rowsNow.origin.y && bottom - top == rowsNow.size.height;
    for (const BandRows& row : memo.rows)
        if (row.any && !(row.allInside && rowsExact && row.top >= top && row.bottom <= bottom))
            return false;
    thread_local std::vector<std::vector<std::pair<long, long>>> inside;
    thread_local std::vector<BandRows> added;
    if (!findBandRuns(inside, known, &added) || inside.size() != bandCount)
        return false;
    // The answer as the full reading gives it: -1 where a line's runs in one band would join,
    // in any band; else, in band order, -1 for runs of one key or 0 for a gap, whichever band
    // comes first; else 1. The lines read before joined none and left every band continuous.
    thread_local std::vector<ScanSpan> fresh;
    int result = 1;
    for (size_t b = 0; b < bandCount; b++) {
        fresh.clear();
        if (bandSpansJoin(lineArray, inside[b], fresh)) {
            *answer = -1;
            return true;
        }
        if (result != 1 || fresh.empty())
            continue;
        if (!std::is_sorted(fresh.begin(), fresh.end(), keyBefore<ScanSpan>))
            std::stable_sort(fresh.begin(), fresh.end(), keyBefore<ScanSpan>);
        std::vector<ScanSpan>& spans = memo.spans[b];
        size_t middle = spans.size();
        spans.insert(spans.end(), fresh.begin(), fresh.end());
        auto addedAt = spans.begin() + (long)middle;
        size_t from = std::max<size_t>(middle, 1);
        if (middle > 0 && keyBefore(*addedAt, *(addedAt - 1))) {
            std::inplace_merge(spans.begin(), addedAt, spans.end(), keyBefore<ScanSpan>);
            from = 1;
        }
        for (size_t i = from; i < spans.size() && result == 1; i++)
            if (!keyBefore(spans[i - 1], spans[i]))
                result = -1;
        if (result != 1)
            break;
        for (size_t i = from; i < spans.size() && result == 1; i++)
            if (spans[i].index != spans[i - 1].index + spans[i - 1].length)
                result = 0;
    }
    *answer = result;
    if (result != 1)
        return true;
    for (size_t b = 0; b < bandCount; b++) {
        BandRows& row = memo.rows[b];
        const BandRows& more = added[b];
        if (!more.any)
            continue;
        row.allInside = row.allInside && more.allInside;
        row.top = row.any ? std::min(row.top, more.top) : more.top;
        row.bottom = row.any ? std::max(row.bottom, more.bottom) : more.bottom;
        row.any = true;
    }
    markBandMemo(known);
    return true;
}

bool JXDocxRunTextColumn::isPDFScanIndexContinuousRunTextInEveryColumn() {
    // Asked for each line a block may grow by, mostly of blocks then dropped: the answer is
    // read off the runs' bands without building the groups and their lines.
    if (columnGroupArray->count == 0) {
        int answer = bandScanContinuity();
        if (answer >= 0)
            return answer == 1;
    }
    createColumGroup();
    // Asked again for each line a block grows by: a block of one column keeps its runs sorted
    // and takes each new line's in by merging.
    if (columnGroupArray->count == 1) {
        JXArray* only = groupAt(columnGroupArray, 0);
        bool allLines = only->count == lineArray->count;
        for (long l = 0; allLines && l < only->count; l++)
            allLines = only->objectAtIndex((int)l) == lineArray->objectAtIndex((int)l);
        if (allLines)
            return scanSpansContinuous();
    }
    for (long g = 0; g < columnGroupArray->count; g++) {
        JXArray* group = groupAt(columnGroupArray, g);
        // The indexes are sorted in place, as SortRunTextArrayByIndex orders the runs, without
        // arrays of the runs themselves.
        std::vector<ScanSpan> spans;
        appendScanSpans(group, spans);
        if (!std::is_sorted(spans.begin(), spans.end(), keyBefore<ScanSpan>))
            std::stable_sort(spans.begin(), spans.end(), keyBefore<ScanSpan>);
        if (!spansContinuous(spans))
            return false;
    }
    return true;
}

JXArray* JXDocxRunTextColumn::FindMergeRunTextColumnArray(JXArray* columns) {
    auto* result = new JXArray();
    if (columns == nullptr || columns->count == 0)
        return result;
    auto* block = static_cast<JXDocxRunTextColumn*>(columns->objectAtIndex(0))->retain();
    result->addObject(block);
    for (long i = 1; i < columns->count; i++) {
        auto* next = static_cast<JXDocxRunTextColumn*>(columns->objectAtIndex((int)i));
        if (block->lineArray->count == 0 || next->lineArray->count == 0 || !closeBelow(block, next))
            break;
        JXDocxRunTextColumn* merged = CreateMergedRunTextColumn(block, next);
        long s = std::max(block->columnSpaceCount(), next->columnSpaceCount());
        bool joins = merged->columnSpaceCount() == s;
        if (!joins)
            joins = next->pdfScanIndexEnd > block->pdfScanIndexStart &&
                    next->pdfScanIndexStart < block->pdfScanIndexEnd &&
                    merged->isPDFScanIndexContinuousRunTextInEveryColumn();
        if (!joins) {
            merged->release();
            break;
        }
        result->addObject(next);
        block->release();
        block = merged;
    }
    block->release();
    return result;
}

JXArray* JXDocxRunTextColumn::FindSingleRunTextColumnArray(JXArray* columns) {
    auto* result = new JXArray();
    if (columns == nullptr || columns->count == 0)
        return result;
    auto* previous = static_cast<JXDocxRunTextColumn*>(columns->objectAtIndex(0));
    result->addObject(previous);
    if (previous->lineArray->count != 1)
        return result;
    for (long i = 1; i < columns->count; i++) {
        auto* next = static_cast<JXDocxRunTextColumn*>(columns->objectAtIndex((int)i));
        if (next->lineArray->count != 1 || !closeBelow(previous, next))
            break;
        result->addObject(next);
        previous = next;
    }
    return result;
}
