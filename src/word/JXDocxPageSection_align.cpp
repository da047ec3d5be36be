// Paragraph alignment inferred from where lines start, end and centre: a PDF only places
// lines, so the alignment a Word user would have typed is read back from their geometry.
#include "foundation/JXArray.h"
#include "scan/JXPDFExporter.h"
#include "word/JXDocxPageSection.h"
#include "word/JXDocxParagraph.h"
#include "word/JXDocxRunText.h"
#include "word/JXDocxRunTextLine.h"
#include "word/internal/JXDocxCast.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// Turns line frames into a justification: left, right, centre or both edges. For a column, it
// counts how many lines share an edge, a centre or both edges, and the shares give a trend. A
// single line is then measured against the content frame, and the trend passed in decides which
// side is tried first and what a line without evidence gets. For merging, the first lines of two,
// three or more paragraphs are compared with each other instead. The counting reuses one set of
// lists per thread, so sorted edges hold only until the next collect.
JXDocxRunTextLine* lineAt(JXArray* lines, long i) {
    return static_cast<JXDocxRunTextLine*>(lines->objectAtIndex((int)i));
}

double leftOf(JXRect r) {
    return r.origin.x;
}

double rightOf(JXRect r) {
    // Widened before adding, so the sum is not rounded to float ahead of comparisons with
    // tolerances of a point or so.
    return (double)r.origin.x + r.size.width;
}

double centreOf(JXRect r) {
    return (double)r.origin.x + (double)r.size.width / 2;
}

bool hasSymbolFont(JXDocxRunTextLine* line) {
    // Only the first run decides; a line whose first object is no JXDocxRunText counts as having
    // no symbol font.
    auto* first = JXDocxCast<JXDocxRunText>(line->runTextArray->firstObject());
    return first != nullptr && first->isSymbolFontName();
}

// The first lines of the paragraphs, or an empty list when one has none.
std::vector<JXRect> firstLineFrames(JXArray* paragraphs) {
    std::vector<JXRect> frames;
    frames.reserve((size_t)paragraphs->count);
    for (long i = 0; i < paragraphs->count; i++) {
        auto* p = JXDocxCast<JXDocxParagraph>(paragraphs->objectAtIndex((int)i));
        JXDocxRunTextLine* line = p ? p->firstRunTextLine() : nullptr;
        if (line == nullptr)
            return {};
        frames.push_back(line->lineFrame);
    }
    return frames;
}

// Falls back to left for a null array or an object that is no JXDocxParagraph.
JXDocx_PPr_JC ownAlignment(JXArray* paragraphs, long index) {
    auto* p =
        paragraphs ? JXDocxCast<JXDocxParagraph>(paragraphs->objectAtIndex((int)index)) : nullptr;
    return p ? p->pProperty.jc : JXDocx_PPr_JC_Left;
}

// Alignment of three first lines; `own` is the middle paragraph's alignment.
JXDocx_PPr_JC alignThree(JXRect l0, JXRect l1, JXRect l2, JXDocx_PPr_JC own) {
    // A tenth of the first line's height, but at least 1: a height of 12 gives 1.2, a height of 8
    // gives 1.
    double e = std::max((double)l0.size.height / kJXDocxMergeAlignShare, 1.0);
    auto near = [e](double a, double b) { return std::fabs(a - b) < e; };
    // Nearness does not carry over: with e = 1, lefts 0, 0.9 and 1.8 agree pair by pair but not
    // first to last. That is why all three pairs are computed.
    bool a01 = near(leftOf(l0), leftOf(l1)), a12 = near(leftOf(l1), leftOf(l2)),
         a02 = near(leftOf(l0), leftOf(l2));
    bool r01 = near(rightOf(l0), rightOf(l1)), r12 = near(rightOf(l1), rightOf(l2)),
         r02 = near(rightOf(l0), rightOf(l2));
    bool c01 = near(centreOf(l0), centreOf(l1)), c12 = near(centreOf(l1), centreOf(l2)),
         c02 = near(centreOf(l0), centreOf(l2));
    // Centre needs the first and last centres to agree as well as the pair given; otherwise the
    // lines are left aligned.
    auto finalTest = [c02](bool pair) {
        return c02 && pair ? JXDocx_PPr_JC_Center : JXDocx_PPr_JC_Left;
    };
    if (a01) {
        // Three equal lefts and just one agreeing pair of right edges are enough for both, so a
        // short last line does not prevent it.
        if (a12 && (r01 || r12 || r02))
            return JXDocx_PPr_JC_Both;
        if (r01 && r12)
            return JXDocx_PPr_JC_Right;
        return finalTest(c01);
    }
    // Only the first line starts elsewhere, as with a first line indent. Lefts 20, 0, 0 with
    // rights 400, 400, 250 give both.
    if (a12)
        return (r01 || r12 || r02) ? JXDocx_PPr_JC_Both : finalTest(c01);
    if (r01)
        return r12 ? JXDocx_PPr_JC_Right : finalTest(c12);
    if (c01)
        return finalTest(c12);
    // With the left pairs 0-1 and 1-2 already ruled out, equal outer lefts mean that only the
    // middle line is set in or out.
    if (r12)
        return a02 ? JXDocx_PPr_JC_Both : JXDocx_PPr_JC_Right;
    if (c12)
        return JXDocx_PPr_JC_Center;
    if (!c02)
        return JXDocx_PPr_JC_Left;
    // Only the outer centres agree here, which settles nothing, so the middle paragraph keeps the
    // alignment it has.
    return own;
}

// The alignment from the distances of a line's edges to the content's, when the trend favours
// the near side: an edge within a tolerance wins, the near side first, tried at widening
// tolerances; both edges within it make the line justified. Nothing fitting keeps the fallback.
JXDocx_PPr_JC alignBySides(double eNear, double eFar, double eC, JXDocx_PPr_JC near,
                           JXDocx_PPr_JC far, JXDocx_PPr_JC fallback) {
    const double t0 = kJXDocxAlignTolerance, t1 = kJXDocxAlignSecond;
    if (eNear < t0)
        return eFar < t0 ? JXDocx_PPr_JC_Both : near;
    if (eFar < t0)
        return far;
    // The centre is tried at the tightest tolerance only. Distances of 4 and 5 in opposite
    // directions put the centre 0.5 off and give centre; in the same direction it is 4.5 off, and
    // the next step gives both.
    if (eC < t0)
        return JXDocx_PPr_JC_Center;
    if (eNear < t1)
        return eFar < t1 ? JXDocx_PPr_JC_Both : near;
    if (eFar < t1)
        return far;
    // The steps run 13, 18 and so on up to 1023 inclusive. With eNear 9 and eFar 12, both are
    // under 13 and the line is justified; with eFar 14 the near side wins.
    for (double t = t1 + kJXDocxAlignStep; t <= kJXDocxAlignLast; t += kJXDocxAlignStep) {
        if (eNear < t)
            return eFar < t ? JXDocx_PPr_JC_Both : near;
        if (eFar < t)
            return far;
    }
    return fallback;
}

} // namespace

namespace {

using EdgeKeys = std::vector<std::pair<double, double>>;

bool allFinite(const std::vector<double>& v) {
    return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
}

// One edge, its keys sorted and finite: the keys within the tolerance of a key are neighbours
// in sorted order, and both ends of that window only move right, so one pass over the sorted
// keys counts what comparing every pair would.
long windowCount(const std::vector<double>& edge) {
    long best = 0;
    size_t lo = 0, hi = 0, n = edge.size();
    for (size_t j = 0; j < n; j++) {
        // Stops at j at the latest, as a finite key is at distance 0 from itself. An infinite or
        // NaN key would fail even that test and run lo past the end, hence the need for finite
        // keys.
        while (!(std::fabs(edge[lo] - edge[j]) < kJXDocxAlignTolerance))
            lo++;
        if (hi < j)
            hi = j;
        while (hi + 1 < n && std::fabs(edge[hi + 1] - edge[j]) < kJXDocxAlignTolerance)
            hi++;
        // The window surrounds one key, so its members need not agree with each other: 0, 2, 4 and
        // 6 give 3, since 0 and 4 are both within 3 of 2.
        best = std::max(best, (long)(hi - lo + 1));
    }
    return best;
}

// Keys of two edges, compared pairwise. When they are finite, firsts and seconds hold each
// edge sorted: a key has no more neighbours than within the tolerance on either edge alone,
// and a key that cannot beat the best so far is not compared with every other.
long pairCount(const EdgeKeys& keys, bool finite, const std::vector<double>& firsts,
               const std::vector<double>& seconds) {
    auto nearCount = [](const std::vector<double>& sorted, double v) {
        // Both searches rely on the sorted order: the first skips keys too far below v, the second
        // goes on to the first key too far above it.
        auto from = std::partition_point(sorted.begin(), sorted.end(), [v](double x) {
            return x < v && !(std::fabs(x - v) < kJXDocxAlignTolerance);
        });
        auto to = std::partition_point(from, sorted.end(), [v](double x) {
            return x <= v || std::fabs(x - v) < kJXDocxAlignTolerance;
        });
        return (long)(to - from);
    };
    long best = 0;
    for (const auto& j : keys) {
        // The smaller single-edge count is an upper limit for the pair count, so skipping a key
        // that cannot exceed best leaves the result unchanged. The sorted lists are read only when
        // finite is true.
        if (finite && std::min(nearCount(firsts, j.first), nearCount(seconds, j.second)) <= best)
            continue;
        long count = 0;
        for (const auto& k : keys)
            if (std::fabs(k.first - j.first) < kJXDocxAlignTolerance &&
                std::fabs(k.second - j.second) < kJXDocxAlignTolerance)
                count++;
        best = std::max(best, count);
    }
    return best;
}

// A copy of the edge, sorted.
const std::vector<double>& sortedCopy(const std::vector<double>& edge, std::vector<double>& to) {
    to.assign(edge.begin(), edge.end());
    std::sort(to.begin(), to.end());
    return to;
}

// One edge (a key not finite keeps the pairwise count, against 0 on the other edge).
long oneEdgeCount(const std::vector<double>& edge, std::vector<double>& sorted, EdgeKeys& keys) {
    // Checked before sorting, because NaN has no place in the order std::sort requires.
    if (allFinite(edge))
        return windowCount(sortedCopy(edge, sorted));
    keys.clear();
    // The equal second keys always agree, so the first key alone decides. A key that is not finite
    // does not match even itself and adds nothing.
    for (double x : edge)
        keys.emplace_back(x, 0);
    return pairCount(keys, false, sorted, sorted);
}

// The lists of a column's edges, kept for the next column.
struct AlignEdges {
    std::vector<double> lefts, rights, centres, sortedLefts, sortedRights, sortedCentres;
    EdgeKeys keys;

    // Refills the three edge lists but leaves the sorted ones as they were, so those are stale
    // until sorted again.
    void collect(JXArray* lines, long from) {
        lefts.clear();
        rights.clear();
        centres.clear();
        for (long i = from; i < lines->count; i++) {
            JXRect f = lineAt(lines, i)->lineFrame;
            lefts.push_back(leftOf(f));
            rights.push_back(rightOf(f));
            centres.push_back(centreOf(f));
        }
    }

    // Both edges; the sorted edges are made here unless given.
    long bothCount(bool sortedGiven) {
        bool finite = allFinite(lefts) && allFinite(rights);
        if (finite && !sortedGiven) {
            sortedCopy(lefts, sortedLefts);
            sortedCopy(rights, sortedRights);
        }
        keys.clear();
        for (size_t i = 0; i < lefts.size(); i++)
            keys.emplace_back(lefts[i], rights[i]);
        return pairCount(keys, finite, sortedLefts, sortedRights);
    }
};

// One instance per thread, so threads do not overwrite each other's lists; two counts on the same
// thread share it and must not overlap.
AlignEdges& alignEdges() {
    thread_local AlignEdges edges;
    return edges;
}

} // namespace

long JXDocxPageSection::NumberOf(JXArray* lines, JXDocx_PPr_JC kind) {
    if (lines == nullptr || lines->count == 0)
        return 0;
    AlignEdges& e = alignEdges();
    e.collect(lines, 0);
    switch (kind) {
    case JXDocx_PPr_JC_Left:
        return oneEdgeCount(e.lefts, e.sortedLefts, e.keys);
    case JXDocx_PPr_JC_Right:
        return oneEdgeCount(e.rights, e.sortedRights, e.keys);
    case JXDocx_PPr_JC_Center:
        return oneEdgeCount(e.centres, e.sortedCentres, e.keys);
    // Every kind other than left, right and centre is counted on both edges.
    default:
        return e.bothCount(false);
    }
}

void JXDocxPageSection::AlignCounts(JXArray* lines, long from, long counts[4]) {
    // Cleared first, so a null array or a start past the end yields four zeros.
    for (int i = 0; i < 4; i++)
        counts[i] = 0;
    if (lines == nullptr || from >= lines->count)
        return;
    AlignEdges& e = alignEdges();
    e.collect(lines, from);
    counts[0] = oneEdgeCount(e.lefts, e.sortedLefts, e.keys);
    counts[1] = oneEdgeCount(e.rights, e.sortedRights, e.keys);
    counts[2] = oneEdgeCount(e.centres, e.sortedCentres, e.keys);
    // Finite edges were sorted for the single-edge counts just above.
    counts[3] = e.bothCount(allFinite(e.lefts) && allFinite(e.rights));
}

JXDocx_PPr_JC JXDocxPageSection::RecognizeTextAlignTrend(JXArray* lines, JXRect content,
                                                         JXRect column) {
    if (lines == nullptr || lines->count < 2)
        return JXDocx_PPr_JC_Left;
    // The lines after the first.
    long counts[4];
    // The first line is left out, so its indent cannot lower the shares.
    AlignCounts(lines, 1, counts);
    float n = (float)(lines->count - 1);
    float L = (float)counts[0] / n;
    float R = (float)counts[1] / n;
    float C = (float)counts[2] / n;
    float B = (float)counts[3] / n;
    // Shares decide only from four lines up. Of six lines, five count: if all five lefts agree and
    // three lines agree on both edges, B is 0.6 and the trend is both; with two such lines it is
    // 0.4 and the trend is left.
    if (n > 2) {
        if (L < R)
            return R < C ? JXDocx_PPr_JC_Center : L <= C ? JXDocx_PPr_JC_Right : JXDocx_PPr_JC_Both;
        if (L < C)
            return JXDocx_PPr_JC_Center;
        return B < kJXDocxAlignBothShare ? JXDocx_PPr_JC_Left : JXDocx_PPr_JC_Both;
    }
    // With two lines only one is counted, so L and C are both 1 for finite frames and the position
    // of the content in its column decides alone.
    if (std::fabs(centreOf(content) - centreOf(column)) < kJXDocxAlignTolerance && L <= C)
        return JXDocx_PPr_JC_Center;
    return JXDocx_PPr_JC_Left;
}

JXDocx_PPr_JC JXDocxPageSection::RecognizeTextAlign(JXDocxRunTextLine* line,
                                                    JXDocxRunTextLine* previous,
                                                    JXDocx_PPr_JC previousJc, JXDocx_PPr_JC trend,
                                                    JXRect content, JXRect column) {
    if (line == nullptr)
        return trend;
    JXRect f = line->lineFrame;
    if (f.size.width <= kJXDocxAlignMinWidth)
        return trend;
    // Tested ahead of the geometry, so lines starting at the same x keep one alignment even when
    // their right edges differ.
    if (previous != nullptr &&
        std::fabs(f.origin.x - previous->lineFrame.origin.x) < kJXDocxAlignSameLeft)
        return previousJc;
    // A line that nearly fills its column fits every alignment, so it follows the trend. The limit
    // is the line height but at least 10: 12 for a height of 12, 10 for a height of 8.
    if (VIVIZOzovavariUtilities::WidthOfNoneIntersectRect(column, f) <
        std::max(f.size.height, kJXDocxAlignSpanSlack))
        return trend;
    double c = centreOf(column);
    // Content wholly on one side of the column's centre settles the matter: in a column from 0 to
    // 400, content from 20 to 180 ends before 200 and gives left.
    if (rightOf(content) < c)
        return JXDocx_PPr_JC_Left;
    if (c < leftOf(content))
        return JXDocx_PPr_JC_Right;
    double eL = std::fabs(leftOf(f) - leftOf(content));
    double eR = std::fabs(rightOf(f) - rightOf(content));
    double eC = std::fabs(centreOf(f) - centreOf(content));
    const double t0 = kJXDocxAlignTolerance;
    JXDocx_PPr_JC jc = trend;
    switch (trend) {
    case JXDocx_PPr_JC_Left:
    case JXDocx_PPr_JC_Both:
        // The left edge is the near side for both trends. With content from 72 to 540, a line from
        // 72 to 300 gives left, and one from 200 to 540 gives right.
        jc = alignBySides(eL, eR, eC, JXDocx_PPr_JC_Left, JXDocx_PPr_JC_Right, trend);
        break;
    case JXDocx_PPr_JC_Right:
        jc = alignBySides(eR, eL, eC, JXDocx_PPr_JC_Right, JXDocx_PPr_JC_Left, JXDocx_PPr_JC_Right);
        break;
    case JXDocx_PPr_JC_Center:
        if (eC < t0) {
            jc = eL < t0 && eR < t0 ? JXDocx_PPr_JC_Both : JXDocx_PPr_JC_Center;
        } else {
            // Left is tried before right at each tolerance. Edges 12 and 0 off put the centre 6
            // off, and the right edge wins at once; edges 6 and 4 off in the same direction both
            // pass at 8 and give both. If nothing fits, the centre trend stays.
            for (double t = t0; t <= kJXDocxAlignLast; t += kJXDocxAlignStep) {
                if (eL < t) {
                    jc = eR < t ? JXDocx_PPr_JC_Both : JXDocx_PPr_JC_Left;
                    break;
                }
                if (eR < t) {
                    jc = JXDocx_PPr_JC_Right;
                    break;
                }
            }
        }
        break;
    default:
        return trend;
    }
    // Overrides only what the edge comparison found; the earlier returns are not affected by the
    // font.
    return hasSymbolFont(line) ? JXDocx_PPr_JC_Left : jc;
}

JXDocx_PPr_JC JXDocxPageSection::Recognize2LineTextAlignForMerger(JXArray* paragraphs) {
    if (paragraphs == nullptr || paragraphs->count == 0)
        return JXDocx_PPr_JC_Left;
    // For one paragraph, or more than two, nothing is compared and the first paragraph's own
    // alignment is returned.
    if (paragraphs->count != 2)
        return ownAlignment(paragraphs, 0);
    std::vector<JXRect> f = firstLineFrames(paragraphs);
    if (f.size() != 2)
        return JXDocx_PPr_JC_Left;
    double e = std::max((double)f[0].size.height / kJXDocxMergeAlignShare, 1.0);
    if (std::fabs(leftOf(f[0]) - leftOf(f[1])) < e)
        return std::fabs(rightOf(f[0]) - rightOf(f[1])) < e ? JXDocx_PPr_JC_Both
                                                            : JXDocx_PPr_JC_Left;
    if (std::fabs(rightOf(f[0]) - rightOf(f[1])) < e) {
        // Rights agree and the second line starts no further left, so there is no sign of a first
        // line indent.
        if (leftOf(f[0]) <= leftOf(f[1]))
            return JXDocx_PPr_JC_Right;
        // The unchecked cast holds because firstLineFrames has already found a JXDocxParagraph
        // with a line at this index.
        auto* first = static_cast<JXDocxParagraph*>(paragraphs->objectAtIndex(0));
        // The first line starts further right than the second. In a column from 0 to 400, a start
        // at 24 reads as an indent and gives left; a start at 250 gives right.
        return leftOf(f[0]) < centreOf(first->columnFrame) ? JXDocx_PPr_JC_Left
                                                           : JXDocx_PPr_JC_Right;
    }
    if (std::fabs(centreOf(f[0]) - centreOf(f[1])) < e)
        return JXDocx_PPr_JC_Center;
    return JXDocx_PPr_JC_Left;
}

JXDocx_PPr_JC JXDocxPageSection::Recognize3LineTextAlignForMerger(JXArray* paragraphs) {
    if (paragraphs == nullptr || paragraphs->count != 3)
        return JXDocx_PPr_JC_Left;
    std::vector<JXRect> f = firstLineFrames(paragraphs);
    if (f.size() != 3)
        return JXDocx_PPr_JC_Left;
    return alignThree(f[0], f[1], f[2], ownAlignment(paragraphs, 1));
}

JXDocx_PPr_JC JXDocxPageSection::Recognize4LineTextAlignForMerger(JXArray* paragraphs) {
    if (paragraphs == nullptr || paragraphs->count < 3)
        return JXDocx_PPr_JC_Left;
    // Stands for the whole group by its first, second and last paragraphs; those between are not
    // examined, and the second one's alignment serves as the undecided case.
    auto* three = new JXArray();
    three->addObject(paragraphs->firstObject());
    three->addObject(paragraphs->objectAtIndex(1));
    three->addObject(paragraphs->lastObject());
    JXDocx_PPr_JC jc = Recognize3LineTextAlignForMerger(three);
    three->release();
    return jc;
}
