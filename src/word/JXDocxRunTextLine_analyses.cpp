// Analyses over arrays of lines or runs: frames and widths, sorting, vertical relations, lines
// that form one visual line, drawing-order continuity, scripts, large initials and lines that
// stand apart as a text box.
#include "foundation/JXArray.h"
#include "foundation/JXString.h"
#include "foundation/JXWorkStop.h"
#include "word/JXDocxRunText.h"
#include "word/JXDocxRunTextLine.h"
#include "word/internal/JXDocxCast.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <typeinfo>

namespace {

// The cast is unchecked, so the array must hold nothing but lines. The pointer is borrowed from
// the array and must not be released.
JXDocxRunTextLine* lineAt(JXArray* lines, long i) {
    return static_cast<JXDocxRunTextLine*>(lines->objectAtIndex((int)i));
}

// The counterpart of lineAt for arrays of runs, with the same unchecked cast and borrowed result.
JXDocxRunText* runAt(JXArray* runs, long i) {
    return static_cast<JXDocxRunText*>(runs->objectAtIndex((int)i));
}

bool isEmpty(JXArray* a) {
    return a == nullptr || a->count == 0;
}

float bottomOf(JXRect r) {
    return r.origin.y + r.size.height;
}

// A new array sorted by the key, ascending; equal keys keep their order.
template <typename T, typename Key> JXArray* sortedBy(JXArray* items, Key key) {
    // A null input still gives an array, so callers can use and release the result without a test.
    if (items == nullptr)
        return new JXArray();
    auto* out = new JXArray((int)items->count);
    // Mostly one item, or items in order already: keys that are numbers and do not descend
    // are what the sort would leave as they stand, and the items are copied so.
    bool inOrder = true;
    float previous = 0;
    // Keys 3, 3, 5 pass and are copied as they stand; 3, 5, 4 stop the scan at the third item and
    // go on to the sort. A key that is not a number also ends the scan.
    for (long i = 0; i < items->count && inOrder; i++) {
        float k = key(static_cast<T*>(items->slots[i]));
        inOrder = !std::isnan(k) && (i == 0 || !(k < previous));
        previous = k;
    }
    if (inOrder) {
        for (long i = 0; i < items->count; i++)
            out->addObject(items->slots[i]);
        return out;
    }
    // Pairs of key and original position: the keys are computed once per item here, and the
    // positions lead back to the items after sorting. The comparison looks at the key alone, so
    // the stable sort is what keeps equal keys in input order.
    std::vector<std::pair<float, long>> order;
    order.reserve((size_t)items->count);
    for (long i = 0; i < items->count; i++)
        order.emplace_back(key(static_cast<T*>(items->objectAtIndex((int)i))), i);
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& o : order)
        out->addObject(items->objectAtIndex((int)o.second));
    return out;
}

// Gathers the runs line after line, without sorting or removing repeats. The array is new, so
// callers may reorder it without touching the lines' own arrays, but the run objects in it are the
// lines' own.
JXArray* allRunsOf(JXArray* lines) {
    auto* runs = new JXArray();
    for (long i = 0; lines && i < lines->count; i++)
        runs->addObjectsFromArray(lineAt(lines, i)->runTextArray);
    return runs;
}

// The array with one more element, as a new array.
JXArray* withObject(JXArray* items, JXObject* extra) {
    auto* out = new JXArray(items);
    out->addObject(extra);
    return out;
}

// Compares by pointer, so an equal but separate object stays, and each occurrence of the dropped
// one goes. The rest keep their order, which the chain tests depend on.
JXArray* withoutObject(JXArray* items, JXObject* dropped) {
    auto* out = new JXArray();
    for (long i = 0; i < items->count; i++)
        if (items->objectAtIndex((int)i) != dropped)
            out->addObject(items->objectAtIndex((int)i));
    return out;
}

// The first line (in order) with the largest or smallest height.
JXDocxRunTextLine* tallestLine(JXArray* lines) {
    // The strict comparison keeps the earlier of two equally tall lines, so the order of the input
    // decides ties. An empty array gives null; callers check for that beforehand.
    JXDocxRunTextLine* best = nullptr;
    for (long i = 0; i < lines->count; i++)
        if (best == nullptr ||
            lineAt(lines, i)->lineFrame.size.height > best->lineFrame.size.height)
            best = lineAt(lines, i);
    return best;
}

JXDocxRunTextLine* shortestLine(JXArray* lines) {
    JXDocxRunTextLine* best = nullptr;
    for (long i = 0; i < lines->count; i++)
        if (best == nullptr ||
            lineAt(lines, i)->lineFrame.size.height < best->lineFrame.size.height)
            best = lineAt(lines, i);
    return best;
}

// The first line that differs from every other line.
JXDocxRunTextLine*
findSpecial(JXArray* lines,
            const std::function<bool(JXDocxRunTextLine*, JXDocxRunTextLine*)>& same) {
    if (isEmpty(lines))
        return nullptr;
    // A lone line has nothing to differ from and counts as special.
    if (lines->count == 1)
        return lineAt(lines, 0);
    // Each line is compared with all the others, not just its neighbours. With heights 12, 12.4
    // and 20 and a tolerance of 1, the first two match each other and 20 is returned. When two
    // lines differ only from each other, the first one wins.
    for (long i = 0; i < lines->count; i++) {
        bool alone = true;
        for (long k = 0; k < lines->count && alone; k++)
            if (k != i && same(lineAt(lines, i), lineAt(lines, k)))
                alone = false;
        if (alone)
            return lineAt(lines, i);
    }
    return nullptr;
}

// Gives 0 for fewer than two lines and at least 1 otherwise, since a chain starts with its first
// line. Callers therefore read any value under 2 as "no chain".
long chainLength(JXArray* lines) {
    JXArray* chain = JXDocxRunTextLine::FindIntersectRunTextLineArray(lines);
    long n = chain->count;
    chain->release();
    return n;
}

// Shows whether a line holds the chain together: the length is measured again from the first
// remaining line, and the input array is left as it was.
long chainLengthWithout(JXArray* lines, JXObject* dropped) {
    JXArray* rest = withoutObject(lines, dropped);
    long n = chainLength(rest);
    rest->release();
    return n;
}

} // namespace

// ---- selections and sums ----

JXRect JXDocxRunTextLine::FrameOfLineArray(JXArray* lines) {
    if (isEmpty(lines))
        return JXRect{};
    // The union starts from the first line's frame and not from a zero rectangle, which would add
    // the page origin to the result.
    JXRect u = lineAt(lines, 0)->lineFrame;
    for (long i = 1; i < lines->count; i++)
        u = JXRectUnion(u, lineAt(lines, i)->lineFrame);
    return u;
}

JXRect JXDocxRunTextLine::GetRunTextLineUnionFrame(JXArray* lines) {
    return FrameOfLineArray(lines);
}

// A plain sum: gaps between lines add nothing and overlapping widths count twice.
// IsScriptRunTextLineArray subtracts it from the width of the union to estimate the total of the
// gaps.
float JXDocxRunTextLine::WidthOfLineArray(JXArray* lines) {
    float sum = 0;
    for (long i = 0; lines && i < lines->count; i++)
        sum += lineAt(lines, i)->lineFrame.size.width;
    return sum;
}

// With y growing downwards the lowest line has the largest bottom edge. The first one wins a tie,
// and null comes back when there are no lines.
JXDocxRunTextLine* JXDocxRunTextLine::FindBottomRunTextLine(JXArray* lines) {
    JXDocxRunTextLine* best = nullptr;
    for (long i = 0; lines && i < lines->count; i++)
        if (best == nullptr || lineAt(lines, i)->yBottomMax() > best->yBottomMax())
            best = lineAt(lines, i);
    return best;
}

// Picks the smallest pdfScanIndex, that is the run drawn first, wherever it stands in the array;
// null without runs.
JXDocxRunText* JXDocxRunTextLine::FindNewScanRunText(JXArray* runs) {
    JXDocxRunText* best = nullptr;
    for (long i = 0; runs && i < runs->count; i++)
        if (best == nullptr || runAt(runs, i)->pdfScanIndex < best->pdfScanIndex)
            best = runAt(runs, i);
    return best;
}

// Null and empty arrays count as blank, because no run contradicts it. A caller that needs an
// actual blank run has to check the count as well.
bool JXDocxRunTextLine::IsBlankSpaceRunTextArray(JXArray* runs) {
    for (long i = 0; runs && i < runs->count; i++)
        if (!runAt(runs, i)->isBankSpaceRunText())
            return false;
    return true;
}

JXArray* JXDocxRunTextLine::FindBlankSpaceRunTextArray(JXArray* runs) {
    auto* out = new JXArray();
    for (long i = 0; runs && i < runs->count; i++)
        if (runAt(runs, i)->isBankSpaceRunText())
            out->addObject(runAt(runs, i));
    return out;
}

// Only the first run is compared with the others; duplicates among the later runs are not looked
// for. The first run is itself part of the result, so a count of 1 means it has no duplicate.
JXArray* JXDocxRunTextLine::FindDuplicateRunTexts(JXArray* runs) {
    auto* out = new JXArray();
    if (isEmpty(runs))
        return out;
    JXDocxRunText* first = runAt(runs, 0);
    out->addObject(first);
    for (long i = 1; i < runs->count; i++)
        if (first->isDuplicateRunText(runAt(runs, i)))
            out->addObject(runAt(runs, i));
    return out;
}

float JXDocxRunTextLine::WordWidthForRunTextArray(JXArray* runs, bool useOutsideSpacing) {
    float sum = 0;
    for (long i = 0; runs && i < runs->count; i++) {
        // Elements for which the checked cast gives null are skipped and add no width, unlike in
        // the functions here that use runAt.
        auto* r = JXDocxCast<JXDocxRunText>(runs->objectAtIndex((int)i));
        if (r != nullptr)
            sum += r->textWidth + (useOutsideSpacing ? r->outsideSpacing : r->insideSpacing);
    }
    return sum;
}

// ---- sorts ----

JXArray* JXDocxRunTextLine::SortRunTextArrayByIndex(JXArray* runs) {
    return sortedBy<JXDocxRunText>(runs, [](JXDocxRunText* r) { return (float)r->pdfScanIndex; });
}

JXArray* JXDocxRunTextLine::SortRunTextLineArrayByIndex(JXArray* lines) {
    return sortedBy<JXDocxRunTextLine>(
        lines, [](JXDocxRunTextLine* l) { return (float)l->pdfScanIndexStart; });
}

JXArray* JXDocxRunTextLine::SortRunTextLineArrayByTopY(JXArray* lines) {
    return sortedBy<JXDocxRunTextLine>(lines,
                                       [](JXDocxRunTextLine* l) { return l->lineFrame.origin.y; });
}

JXArray* JXDocxRunTextLine::SortRunTextLineArrayByBaseY(JXArray* lines) {
    return sortedBy<JXDocxRunTextLine>(lines, [](JXDocxRunTextLine* l) { return l->yBase; });
}

// ---- vertical relations ----

namespace {

// How many lines from start, in an array sorted by top, the band of the first one takes (at
// least that one).
long countBandFrom(JXArray* byTop, long start) {
    // The shorter line's midline must fall inside the taller one's frame, widened by the slack.
    // With a reference at top 100 and height 20, a line at top 112 and height 10 has its midline
    // at 117, within 98.5 to 121.5, and joins; one at top 118 has it at 123 and ends the band.
    JXDocxRunTextLine* reference = lineAt(byTop, start);
    long i = start + 1;
    for (; i < byTop->count; i++) {
        JXDocxRunTextLine* line = lineAt(byTop, i);
        JXRect r = reference->lineFrame, l = line->lineFrame;
        bool passes;
        if (l.size.height < r.size.height) {
            float m = l.origin.y + l.size.height / 2;
            passes = r.origin.y - kJXDocxLineMidlineSlack < m &&
                     m < bottomOf(r) + kJXDocxLineMidlineSlack;
        } else {
            float m = r.origin.y + r.size.height / 2;
            // A line at least as tall becomes the reference for the lines after it; a shorter one
            // never does, so a small script cannot narrow the band. The midline tested was taken
            // from the old reference just before the switch.
            reference = line;
            passes = l.origin.y - kJXDocxLineMidlineSlack < m &&
                     m < bottomOf(l) + kJXDocxLineMidlineSlack;
        }
        // Stopping at the first failure keeps the band one unbroken stretch of the sorted array,
        // which GroupIntersectRunTextLineArrayY needs to step from band to band.
        if (!passes)
            break;
    }
    return i - start;
}

// Copies n lines from start and returns them ordered by baseline, since the order by top serves
// only to find the band. The range must lie within the array: the slots are read directly.
JXArray* bandByBase(JXArray* byTop, long start, long n) {
    auto* band = new JXArray((int)n);
    for (long i = start; i < start + n; i++)
        band->addObject(byTop->slots[i]);
    JXArray* result = JXDocxRunTextLine::SortRunTextLineArrayByBaseY(band);
    band->release();
    return result;
}

} // namespace

JXArray* JXDocxRunTextLine::FindIntersectRunTextLineArrayY(JXArray* lines) {
    if (isEmpty(lines))
        return new JXArray();
    if (lines->count == 1)
        return new JXArray(lines);
    // The band is the one of the topmost line, whatever line comes first in the input.
    JXArray* sorted = SortRunTextLineArrayByTopY(lines);
    JXArray* result = bandByBase(sorted, 0, countBandFrom(sorted, 0));
    sorted->release();
    return result;
}

JXArray* JXDocxRunTextLine::GroupIntersectRunTextLineArrayY(JXArray* lines) {
    auto* groups = new JXArray();
    if (isEmpty(lines))
        return groups;
    bool ordered = true;
    // Here "ordered" means that each top is a number and can be compared, not that the lines are
    // already sorted.
    for (long i = 0; i < lines->count && ordered; i++)
        ordered = !std::isnan(lineAt(lines, i)->lineFrame.origin.y);
    if (!ordered) {
        // Tops that do not compare leave each sort of what remains its own order.
        auto* remaining = new JXArray(lines);
        // The loop ends because a band always holds at least one line, so what remains shrinks on
        // each pass.
        while (remaining->count > 0) {
            JXArray* group = FindIntersectRunTextLineArrayY(remaining);
            remaining->removeObjectsInArray(group);
            groups->addObject(group);
            group->release();
        }
        remaining->release();
        return groups;
    }
    // What remains after taking a band, sorted again, is the rest of the one sorted array:
    // each band is the next stretch of it.
    JXArray* sorted = SortRunTextLineArrayByTopY(lines);
    // The step is the size of the band just taken, which is at least 1. The bands together cover
    // the sorted array with no line left out or taken twice.
    for (long s = 0; s < sorted->count;) {
        long n = sorted->count - s == 1 ? 1 : countBandFrom(sorted, s);
        JXArray* group = bandByBase(sorted, s, n);
        groups->addObject(group);
        group->release();
        s += n;
    }
    sorted->release();
    return groups;
}

JXArray* JXDocxRunTextLine::FindOverlapRunTextLineY(JXArray* lines) {
    return FindOverlapRunTextLineY(lines, 0);
}

JXArray* JXDocxRunTextLine::FindOverlapRunTextLineY(JXArray* lines, long start) {
    auto* found = new JXArray();
    // An overlap takes two lines, so a start that leaves fewer gives an empty array, as does a
    // negative one.
    if (lines == nullptr || start < 0 || lines->count - start < 2)
        return found;
    JXDocxRunTextLine* previous = lineAt(lines, start);
    found->addObject(previous);
    for (long i = start + 1; i < lines->count; i++) {
        JXDocxRunTextLine* line = lineAt(lines, i);
        // Each line is measured against the one before it in the given order, which is not sorted
        // here. With a previous bottom of 120, a top at 118 gives -2 and joins, while 119.5 gives
        // -0.5 and ends the stretch. Being negated, the test also ends it when a coordinate is not
        // a number.
        if (!(line->lineFrame.origin.y - previous->yBottomMax() < -kJXDocxLineOverlapY))
            break;
        found->addObject(line);
        previous = line;
    }
    // The first line was added before anything was known to overlap it. Clearing it when it stays
    // alone means the result is either empty or holds at least two lines.
    if (found->count < 2)
        found->removeAllObjects();
    return found;
}

// Follows the lines in their given order as long as each one's frame encloses the baseline of the
// line before it. Unlike FindOverlapRunTextLineY, a first line with no successor stays in the
// result, so callers must test for a count under 2 and not for an empty array.
JXArray* JXDocxRunTextLine::FindIntersectRunTextLineArray(JXArray* lines) {
    auto* found = new JXArray();
    if (lines == nullptr || lines->count < 2)
        return found;
    JXDocxRunTextLine* previous = lineAt(lines, 0);
    found->addObject(previous);
    for (long i = 1; i < lines->count; i++) {
        JXDocxRunTextLine* line = lineAt(lines, i);
        // Both bounds are strict: after a baseline of 110, a line from 105 to 117 continues the
        // chain, and one starting at 110 does not.
        if (!(line->lineFrame.origin.y < previous->yBase && previous->yBase < line->yBottomMax()))
            break;
        found->addObject(line);
        previous = line;
    }
    return found;
}

bool JXDocxRunTextLine::IsRunTextLineSameDistanceY(JXArray* lines) {
    if (isEmpty(lines))
        return false;
    if (lines->count == 1)
        return true;
    // The first step is the yardstick for all the others, so small differences cannot add up along
    // the lines. Tops 100, 114, 129 have steps 14 and 15 and pass; 100, 114, 130 have 14 and 16
    // and fail. Two lines have a single step and always pass.
    float step = lineAt(lines, 1)->lineFrame.origin.y - lineAt(lines, 0)->lineFrame.origin.y;
    for (long i = 1; i + 1 < lines->count; i++) {
        float next =
            lineAt(lines, i + 1)->lineFrame.origin.y - lineAt(lines, i)->lineFrame.origin.y;
        if (std::fabs(next - step) > kJXDocxLineSameStep)
            return false;
    }
    return true;
}

// ---- one visual line from several ----

bool JXDocxRunTextLine::IsRunLineArrayMergeWidthEnough(JXArray* lines) {
    if (isEmpty(lines))
        return false;
    JXRect u{};
    float factor = 1, total = 0;
    for (long i = 0; i < lines->count; i++) {
        JXDocxRunTextLine* line = lineAt(lines, i);
        JXRect f = line->lineFrame;
        // Only the width of the union is read at the end, so this stretch in height does not enter
        // the comparison.
        f.origin.y -= kJXDocxMergeSideWiden;
        f.size.height += 2 * kJXDocxMergeSideWiden;
        u = i == 0 ? f : JXRectUnion(u, f);
        float t = 0;
        for (long k = 0; k < line->runTextArray->count; k++)
            t += runAt(line->runTextArray, k)->textWidth;
        // Keeps the smallest share of its runs' text width that a line's frame takes up, never
        // above 1. Lines without text width are left out, which also avoids dividing by zero.
        if (t > 0)
            factor = std::min(factor, line->lineFrame.size.width / t);
        total += t;
    }
    // The lines must spread over most of their summed text width, as they do side by side but not
    // stacked. Two lines of text width 100 in frames 90 wide give factor 0.9 and a threshold of
    // 0.8 * 200 = 160: next to each other they span about 180 and pass, one above the other only
    // 90. The share asked for stays between 0.4 and 0.9.
    return u.size.width >
           (std::max(factor, kJXDocxMergeMinFactor) - kJXDocxMergeFactorSlack) * total;
}

bool JXDocxRunTextLine::IsRunLineArrayMergeHeightEnough(JXArray* lines) {
    if (isEmpty(lines))
        return false;
    JXDocxRunTextLine* start = tallestLine(lines);
    // Stretching the frames sideways lets lines that stand apart in x still intersect, so that the
    // height of the intersection tells how much they share vertically.
    auto widened = [](JXDocxRunTextLine* l) {
        JXRect f = l->lineFrame;
        f.origin.x -= kJXDocxMergeSideWiden;
        f.size.width += 2 * kJXDocxMergeSideWiden;
        return f;
    };
    JXRect u = widened(start), in = u;
    float hmin = start->lineFrame.size.height, sum = hmin;
    for (long i = 0; i < lines->count; i++) {
        JXDocxRunTextLine* line = lineAt(lines, i);
        if (line == start)
            continue;
        u = JXRectUnion(u, widened(line));
        in = JXRectIntersection(in, widened(line));
        hmin = std::min(hmin, line->lineFrame.size.height);
        sum += line->lineFrame.size.height;
    }
    // Either test is enough. Heights 12 and 10 sharing 5 pass the first, as (10 - 1.5) * 0.5 =
    // 4.25 is less than 5. Heights 30 and 30 sharing 8 fail it with 14.25, but their union of 52
    // is under 60 - 5 = 55, so the second lets them through.
    return (hmin - kJXDocxMergeHeightSlack) * kJXDocxMergeHeightShare < in.size.height ||
           u.size.height < sum - kJXDocxMergeOverlapTotal;
}

bool JXDocxRunTextLine::HaveXOverlapRunTextArray(JXArray* runs) {
    if (runs == nullptr || runs->count < 2)
        return false;
    JXArray* sorted =
        sortedBy<JXDocxRunText>(runs, [](JXDocxRunText* r) { return r->ctmInfo.xLeft; });
    // Starting from a gap of 0 means only overlaps, which are negative gaps, can replace it. Runs
    // that merely touch or stand apart leave it at 0.
    float gmin = 0, f = runAt(sorted, 0)->ctmInfo.fontSize.width;
    for (long i = 1; i < sorted->count; i++) {
        JXDocxRunText* p = runAt(sorted, i - 1);
        JXDocxRunText* c = runAt(sorted, i);
        float g = c->ctmInfo.xLeft - p->ctmInfo.xRight;
        // Remembers the deepest overlap together with the smaller font width of its two runs, so
        // the limit below belongs to that very pair.
        if (g < gmin) {
            gmin = g;
            f = std::min(p->ctmInfo.fontSize.width, c->ctmInfo.fontSize.width);
        }
    }
    sorted->release();
    // The overlap must exceed one font width. With widths 10 and 12, a run starting 14 before the
    // previous one ends counts, and one starting 6 before does not.
    return gmin < -f;
}

JXArray* JXDocxRunTextLine::FindRunTextLineArrayAs1Line(JXArray* lines, bool seedTallest) {
    if (isEmpty(lines))
        return new JXArray();
    if (lines->count == 1)
        return new JXArray(lines);
    // The order by baseline decides which lines are tried first and, when seedTallest is false,
    // makes the line with the smallest baseline the seed.
    JXArray* sorted = SortRunTextLineArrayByBaseY(lines);
    JXArray* found = FindRunTextLineArrayAs1LineSorted(sorted, seedTallest);
    sorted->release();
    return found;
}

JXArray* JXDocxRunTextLine::FindRunTextLineArrayAs1LineSorted(JXArray* sorted, bool seedTallest) {
    if (isEmpty(sorted))
        return new JXArray();
    if (sorted->count == 1)
        return new JXArray(sorted);
    // The seed comes first in the result and the lines that join follow by baseline, so with the
    // tallest as seed the result need not be in baseline order.
    JXDocxRunTextLine* seed = seedTallest ? tallestLine(sorted) : lineAt(sorted, 0);
    auto* found = new JXArray();
    found->addObject(seed);
    JXRect u = seed->lineFrame;
    // Each line is read from the array's slots: the loop stays within its count.
    for (long i = 0; i < sorted->count; i++) {
        auto* line = static_cast<JXDocxRunTextLine*>(sorted->slots[i]);
        if (line == seed)
            continue;
        JXRect grown = JXRectUnion(u, line->lineFrame);
        float rise = std::fabs(grown.size.height - u.size.height);
        if (!(std::max(kJXDocxMergeRiseMin, line->lineFrame.size.height * kJXDocxMergeRiseShare +
                                                kJXDocxMergeHeightSlack) > rise))
            continue;
        // The width and height tests judge the whole group, so they run on a copy that includes
        // the candidate, and a refused line leaves the group as it was. Refused lines are not
        // tried again after the group has grown.
        JXArray* trial = withObject(found, line);
        bool joins =
            IsRunLineArrayMergeWidthEnough(trial) && IsRunLineArrayMergeHeightEnough(trial);
        trial->release();
        if (joins) {
            found->addObject(line);
            u = grown;
        }
    }
    return found;
}

JXDocxRunTextLine* JXDocxRunTextLine::MergeRunTextLineArray(JXArray* lines) {
    if (isEmpty(lines))
        return nullptr;
    // The result is the input line itself with one more reference, so changing it changes the
    // input. In this case as for a new line, the caller owns a reference to release.
    if (lines->count == 1)
        return lineAt(lines, 0)->retain();
    JXArray* runs = allRunsOf(lines);
    auto* line = new JXDocxRunTextLine(runs);
    runs->release();
    return line;
}

// ---- drawing order ----

bool JXDocxRunTextLine::IsRunTextArrayPDFTextIndexContinuous(JXArray* runs) {
    if (isEmpty(runs))
        return false;
    // The runs are sorted into a second array first, which keeps hold of them while the caller's
    // array is emptied and refilled; it must not be released before that.
    JXArray* sorted = SortRunTextArrayByIndex(runs);
    // The caller's array ends up in drawing order.
    runs->removeAllObjects();
    runs->addObjectsFromArray(sorted);
    sorted->release();
    for (long i = 1; i < runs->count; i++) {
        JXDocxRunText* p = runAt(runs, i - 1);
        // The runs are ordered by pdfScanIndex, but continuity is judged on textScanIndex: after a
        // run at 40 of length 5 the next must start at exactly 45, so a gap and an overlap both
        // fail. A single run is continuous.
        if (runAt(runs, i)->textScanIndex != p->textScanIndex + p->textScanLength)
            return false;
    }
    return true;
}

bool JXDocxRunTextLine::IsRunLineArrayPDFTextIndexContinuous(JXArray* lines) {
    if (isEmpty(lines))
        return false;
    // The check reorders the array it is given. Passing this gathered one keeps the runs of each
    // line in their left-to-right order.
    JXArray* runs = allRunsOf(lines);
    bool continuous = IsRunTextArrayPDFTextIndexContinuous(runs);
    runs->release();
    return continuous;
}

JXArray* JXDocxRunTextLine::FindRunTextLineArrayIndexContinuous(JXArray* lines) {
    if (isEmpty(lines))
        return new JXArray();
    if (lines->count == 1)
        return new JXArray(lines);
    JXArray* sorted = SortRunTextLineArrayByIndex(lines);
    auto* found = new JXArray();
    found->addObject(sorted->objectAtIndex(0));
    // Each trial sorts all the runs found so far: a band of thousands of lines takes long, and
    // a stop request ends it with what is found.
    for (long i = 1; i < sorted->count && !JXWorkStopRequested(); i++) {
        // All runs of the group and the candidate are checked together, because runs of different
        // lines may alternate in drawing order. A line that does not fit is passed over and the
        // search goes on with the next.
        JXArray* trial = withObject(found, sorted->objectAtIndex((int)i));
        if (IsRunLineArrayPDFTextIndexContinuous(trial))
            found->addObject(sorted->objectAtIndex((int)i));
        trial->release();
    }
    sorted->release();
    return found;
}

JXArray* JXDocxRunTextLine::SplitRunTextLineForContinuous(JXDocxRunTextLine* line) {
    auto* parts = new JXArray();
    if (line == nullptr || line->runTextArray->count == 0)
        return parts;
    JXArray* remaining = SortRunTextArrayByIndex(line->runTextArray);
    // Each pass starts a group with the first run left and picks up whatever continues it,
    // skipping over others. Runs at 0 (length 5), 5 (length 3), 20 (length 4) and 8 (length 2)
    // give the group 0, 5, 8 and then the group 20.
    while (remaining->count > 0) {
        // The runs come in drawing order, so a run taken in comes last in its group, which
        // continues from one run to the next already: it continues the group when it
        // continues the group's last run.
        auto* group = new JXArray();
        auto* last = runAt(remaining, 0);
        group->addObject(last);
        for (long i = 1; i < remaining->count; i++) {
            JXDocxRunText* run = runAt(remaining, i);
            if (run->textScanIndex == last->textScanIndex + last->textScanLength) {
                group->addObject(run);
                last = run;
            }
        }
        // The group holds at least the first run, so the remaining array shrinks on each pass and
        // the loop ends.
        remaining->removeObjectsInArray(group);
        auto* part = new JXDocxRunTextLine(group);
        parts->addObject(part);
        part->release();
        group->release();
    }
    remaining->release();
    // The groups were made in drawing order; callers get the resulting lines by baseline.
    JXArray* sorted = SortRunTextLineArrayByBaseY(parts);
    parts->release();
    return sorted;
}

JXArray* JXDocxRunTextLine::SplitRunTextLineArrayContinuous(JXArray* lines) {
    if (isEmpty(lines))
        return new JXArray();
    // A single line is handed back whole; it is not passed to SplitRunTextLineForContinuous.
    if (lines->count == 1)
        return new JXArray(lines);
    auto* parts = new JXArray();
    for (long i = 0; i < lines->count; i++) {
        JXArray* split = SplitRunTextLineForContinuous(lineAt(lines, i));
        parts->addObjectsFromArray(split);
        split->release();
    }
    // The parts of each line are in baseline order only among themselves, so the combined list has
    // to be sorted once more.
    JXArray* sorted = SortRunTextLineArrayByBaseY(parts);
    parts->release();
    return sorted;
}

// ---- scripts ----

bool JXDocxRunTextLine::IsScriptRunTextLineArray(JXArray* lines) {
    if (lines == nullptr || lines->count < 2)
        return false;
    JXRect u = FrameOfLineArray(lines);
    float h = u.size.height;
    JXDocxRunTextLine* tallest = tallestLine(lines);
    JXDocxRunTextLine* shortest = shortestLine(lines);
    // The first test also protects the division. The shortest line must be at least 30 percent
    // lower than the union: with a union of 16, a line of 10 gives 0.375 and goes on, one of 12
    // gives 0.25 and is rejected. The last test rejects lines whose gaps add up to more than 35,
    // as scripts stand close to their text.
    if (!(h > 0) || (h - shortest->lineFrame.size.height) / h < kJXDocxScriptHeightShare ||
        u.size.width - WidthOfLineArray(lines) > kJXDocxScriptMaxGaps)
        return false;
    // The baseline offset asked for grows with the text: 2.4 for a tallest line of 20, but 1.5 for
    // one of 10, where 12 percent would be only 1.2.
    float tolerance = std::max(kJXDocxScriptMinTolerance,
                               tallest->lineFrame.size.height * kJXDocxScriptToleranceShare);
    for (long i = 0; i < lines->count; i++) {
        JXDocxRunTextLine* line = lineAt(lines, i);
        // Looks for one line clearly smaller than the tallest and off its baseline. Against a
        // height of 20, a line of 14 gives a ratio of 1.43 and qualifies, one of 15 gives 1.33 and
        // does not. The height check comes first because it guards the division.
        if (line->lineFrame.size.height > 0 &&
            tallest->lineFrame.size.height / line->lineFrame.size.height >
                kJXDocxScriptHeightRatio &&
            std::fabs(line->yBase - tallest->yBase) > tolerance) {
            // The overlap test covers the runs of all lines, so its answer would be the same for
            // any other qualifying line and the search can end here.
            JXArray* runs = allRunsOf(lines);
            bool overlap = HaveXOverlapRunTextArray(runs);
            runs->release();
            return !overlap;
        }
    }
    return false;
}

void JXDocxRunTextLine::SetupScriptRunTextLineArray(JXArray* lines) {
    if (lines == nullptr || lines->count < 2)
        return;
    JXDocxRunTextLine* tallest = tallestLine(lines);
    if (tallest->runTextArray->count == 0)
        return;
    // The first run of the tallest line stands for the size of the main text; other sizes in that
    // line are not considered.
    float mainSize = runAt(tallest->runTextArray, 0)->rProperty.sz;
    float mainHeight = tallest->lineFrame.size.height;
    for (long i = 0; i < lines->count; i++) {
        JXDocxRunTextLine* line = lineAt(lines, i);
        // A line is left alone unless it is more than 2 shorter than the main line and its
        // baseline is more than 0.99 away. The negated tests also skip lines whose measures are
        // not numbers.
        if (line == tallest ||
            !(line->lineFrame.size.height - mainHeight < -kJXDocxScriptShorterBy) ||
            !(std::fabs(tallest->yBase - line->yBase) > kJXDocxScriptBaselineOffset))
            continue;
        float size = mainSize;
        if (line->lineFrame.size.height < mainHeight / kJXDocxScriptSmallRatio)
            size = std::ceil(line->lineFrame.size.height / mainHeight * mainSize);
        // y grows downwards, so a larger baseline lies lower on the page and means a subscript.
        JXDocx_RPr_Script script = line->yBase > tallest->yBase ? JXDocx_RPr_Script_Subscript
                                                                : JXDocx_RPr_Script_Superscript;
        for (long k = 0; k < line->runTextArray->count; k++) {
            JXDocxRunText* r = runAt(line->runTextArray, k);
            r->rProperty.sz = size;
            r->rProperty.sizeCs = size;
            r->rProperty.script = script;
            // The runs move onto the main baseline, while the line's own yBase and frame keep
            // their old values.
            r->ctmInfo.yBase = tallest->yBase;
        }
    }
}

// ---- large initials ----

JXArray* JXDocxRunTextLine::FindFirstBigFontRunTextLine(JXArray* lines) {
    if (lines == nullptr)
        return nullptr;
    // The largest run is found in the lines themselves: the band's runs are gathered only for
    // one of a single character, which few bands have.
    JXDocxRunText* big = nullptr;
    // Counts the runs of all lines; the inner loop advances it along with its own index.
    long count = 0;
    for (long l = 0; l < lines->count; l++) {
        JXArray* lineRuns = static_cast<JXDocxRunTextLine*>(lines->slots[l])->runTextArray;
        JXObject* const* slots = lineRuns->slots;
        for (long i = 0, n = lineRuns->count; i < n; i++, count++) {
            auto* r = static_cast<JXDocxRunText*>(slots[i]);
            // A later run must be more than 1 larger to take over, so among nearly equal sizes the
            // first one stays: 30.8 does not replace 30, but 31.5 does.
            if (big == nullptr || r->rProperty.sz > big->rProperty.sz + kJXDocxInitialSizeStep)
                big = r;
        }
    }
    // The count is tested first: without runs there is no largest run to read the text of.
    if (count < 2 || big->text->length() != 1)
        return nullptr;
    JXArray* runs = allRunsOf(lines);
    float size = big->rProperty.sz;
    auto* bigRuns = new JXArray();
    auto* rest = new JXArray();
    bigRuns->addObject(big);
    for (long i = 0; i < runs->count; i++) {
        JXDocxRunText* r = runAt(runs, i);
        if (r == big)
            continue;
        // Further initials must match the size exactly and be single characters too. Everything
        // else is treated as the accompanying text, including longer runs of the same size.
        if (r->rProperty.sz == size && r->text->length() == 1)
            bigRuns->addObject(r);
        else
            rest->addObject(r);
    }
    bool small = rest->count > 0;
    float restWidth = 0;
    for (long i = 0; i < rest->count && small; i++) {
        JXDocxRunText* r = runAt(rest, i);
        // One run above 60 percent of the initial's size rules the whole band out: beside an
        // initial of 40, text of 20 is accepted and text of 25 is not.
        if (r->rProperty.sz > kJXDocxInitialRestShare * size)
            small = false;
        // Only runs more than 5 smaller than the initial count towards the width. Beside an
        // initial of 10, text of 6 passes the share test but adds nothing here, so such a band
        // fails the minimum width.
        if (r->rProperty.sz + kJXDocxInitialSmallerBy < size)
            restWidth += r->textWidth;
    }
    JXArray* result = nullptr;
    // There must be enough small text and more of its runs than initials. The extra reference
    // keeps the result alive past the release below and belongs to the caller.
    if (small && restWidth >= kJXDocxInitialMinTextWidth && bigRuns->count < rest->count)
        result = bigRuns->retain();
    bigRuns->release();
    rest->release();
    runs->release();
    return result;
}

// ---- text-box candidates ----

JXDocxRunTextLine* JXDocxRunTextLine::FindSpecialHeightRunTextLine(JXArray* lines) {
    return findSpecial(lines, [](JXDocxRunTextLine* a, JXDocxRunTextLine* b) {
        return std::fabs(a->lineFrame.size.height - b->lineFrame.size.height) <
               kJXDocxSpecialHeight;
    });
}

// Compares left edges only: lines starting less than 5 apart count as aligned, whatever their
// widths.
JXDocxRunTextLine* JXDocxRunTextLine::FindSpecialOriginXRunTextLine(JXArray* lines) {
    return findSpecial(lines, [](JXDocxRunTextLine* a, JXDocxRunTextLine* b) {
        return std::fabs(a->lineFrame.origin.x - b->lineFrame.origin.x) < kJXDocxSpecialOriginX;
    });
}

JXDocxRunTextLine* JXDocxRunTextLine::FindSpecialPropertyRunTextLine(JXArray* lines) {
    return findSpecial(lines, [](JXDocxRunTextLine* a, JXDocxRunTextLine* b) {
        // Lines without runs have no properties to compare: two of them count as the same, and one
        // beside a line with runs as different. Otherwise the first run speaks for its whole line.
        if (a->runTextArray->count == 0 || b->runTextArray->count == 0)
            return a->runTextArray->count == b->runTextArray->count;
        return IsEqualRPr(runAt(a->runTextArray, 0)->rProperty,
                          runAt(b->runTextArray, 0)->rProperty);
    });
}

JXArray* JXDocxRunTextLine::FindSpecialRunTextLineArrayAsTextBox(JXArray* lines) {
    if (lines == nullptr || lines->count < 3)
        return nullptr;
    // The search is confined to the chain that begins at the first line; lines after its first
    // break are not considered.
    JXArray* chain = FindIntersectRunTextLineArray(lines);
    if (chain->count < 2) {
        chain->release();
        return nullptr;
    }
    using Finder = JXDocxRunTextLine* (*)(JXArray*);
    // The order matters: each finder works on the chain as the one before it left it, first by
    // height, then by text properties, then by left edge.
    const Finder finders[] = {&FindSpecialHeightRunTextLine, &FindSpecialPropertyRunTextLine,
                              &FindSpecialOriginXRunTextLine};
    for (Finder find : finders) {
        JXDocxRunTextLine* odd = find(chain);
        if (odd == nullptr)
            continue;
        // Takes the odd line out to see whether the others still form a chain without it. If not,
        // that line is the answer. In a chain of two differing lines this holds at once, and the
        // first of them is returned.
        JXArray* rest = withoutObject(chain, odd);
        JXArray* restChain = FindIntersectRunTextLineArray(rest);
        rest->release();
        if (restChain->count < 2) {
            restChain->release();
            chain->release();
            return JXArray::NewArrayWithObjects(odd);
        }
        chain->release();
        // The shortened chain takes the place of the old one, along with the duty to release it.
        // It holds at least two lines, so the next finder again has something to compare.
        chain = restChain;
    }
    // From here on the lines stand in drawing order, and the chain tests below follow that order
    // instead of the given one.
    JXArray* sorted = SortRunTextLineArrayByIndex(chain);
    chain->release();
    JXArray* result = nullptr;
    long n = sorted->count;
    // Tries the line drawn first and then the one drawn last: whichever breaks the chain by its
    // absence is returned alone.
    if (chainLengthWithout(sorted, sorted->firstObject()) < 2) {
        result = JXArray::NewArrayWithObjects(sorted->firstObject());
    } else if (chainLengthWithout(sorted, sorted->lastObject()) < 2) {
        result = JXArray::NewArrayWithObjects(sorted->lastObject());
    } else {
        // When a line in between is the one that holds the chain together, the whole chain is
        // returned and not that line. If no line is needed for it, the result stays null.
        for (long i = 1; i < n - 1 && result == nullptr; i++)
            if (chainLengthWithout(sorted, sorted->objectAtIndex((int)i)) < 2)
                result = new JXArray(sorted);
    }
    sorted->release();
    return result;
}
