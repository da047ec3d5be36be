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

JXDocxRunTextLine* lineAt(JXArray* lines, long i) {
    return static_cast<JXDocxRunTextLine*>(lines->objectAtIndex((int)i));
}

double leftOf(JXRect r) {
    return r.origin.x;
}

double rightOf(JXRect r) {
    return (double)r.origin.x + r.size.width;
}

double centreOf(JXRect r) {
    return (double)r.origin.x + (double)r.size.width / 2;
}

bool hasSymbolFont(JXDocxRunTextLine* line) {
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

JXDocx_PPr_JC ownAlignment(JXArray* paragraphs, long index) {
    auto* p =
        paragraphs ? JXDocxCast<JXDocxParagraph>(paragraphs->objectAtIndex((int)index)) : nullptr;
    return p ? p->pProperty.jc : JXDocx_PPr_JC_Left;
}

// Alignment of three first lines; `own` is the middle paragraph's alignment.
JXDocx_PPr_JC alignThree(JXRect l0, JXRect l1, JXRect l2, JXDocx_PPr_JC own) {
    double e = std::max((double)l0.size.height / kJXDocxMergeAlignShare, 1.0);
    auto near = [e](double a, double b) { return std::fabs(a - b) < e; };
    bool a01 = near(leftOf(l0), leftOf(l1)), a12 = near(leftOf(l1), leftOf(l2)),
         a02 = near(leftOf(l0), leftOf(l2));
    bool r01 = near(rightOf(l0), rightOf(l1)), r12 = near(rightOf(l1), rightOf(l2)),
         r02 = near(rightOf(l0), rightOf(l2));
    bool c01 = near(centreOf(l0), centreOf(l1)), c12 = near(centreOf(l1), centreOf(l2)),
         c02 = near(centreOf(l0), centreOf(l2));
    auto finalTest = [c02](bool pair) {
        return c02 && pair ? JXDocx_PPr_JC_Center : JXDocx_PPr_JC_Left;
    };
    if (a01) {
        if (a12 && (r01 || r12 || r02))
            return JXDocx_PPr_JC_Both;
        if (r01 && r12)
            return JXDocx_PPr_JC_Right;
        return finalTest(c01);
    }
    if (a12)
        return (r01 || r12 || r02) ? JXDocx_PPr_JC_Both : finalTest(c01);
    if (r01)
        return r12 ? JXDocx_PPr_JC_Right : finalTest(c12);
    if (c01)
        return finalTest(c12);
    if (r12)
        return a02 ? JXDocx_PPr_JC_Both : JXDocx_PPr_JC_Right;
    if (c12)
        return JXDocx_PPr_JC_Center;
    if (!c02)
        return JXDocx_PPr_JC_Left;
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
    if (eC < t0)
        return JXDocx_PPr_JC_Center;
    if (eNear < t1)
        return eFar < t1 ? JXDocx_PPr_JC_Both : near;
    if (eFar < t1)
        return far;
    for (double t = t1 + kJXDocxAlignStep; t <= kJXDocxAlignLast; t += kJXDocxAlignStep) {
        if (eNear < t)
            return eFar < t ? JXDocx_PPr_JC_Both : near;
        if (eFar < t)
            return far;
    }
    return fallback;
}

} // namespace

long JXDocxPageSection::NumberOf(JXArray* lines, JXDocx_PPr_JC kind) {
    if (lines == nullptr || lines->count == 0)
        return 0;
    // Asked four times for each column of a section: the lists keep their room.
    thread_local std::vector<std::pair<double, double>> keys;
    thread_local std::vector<double> edge, firsts, seconds;
    keys.clear();
    keys.reserve((size_t)lines->count);
    for (long i = 0; i < lines->count; i++) {
        JXRect f = lineAt(lines, i)->lineFrame;
        switch (kind) {
        case JXDocx_PPr_JC_Left:
            keys.emplace_back(leftOf(f), 0);
            break;
        case JXDocx_PPr_JC_Right:
            keys.emplace_back(rightOf(f), 0);
            break;
        case JXDocx_PPr_JC_Center:
            keys.emplace_back(centreOf(f), 0);
            break;
        default:
            keys.emplace_back(leftOf(f), rightOf(f));
            break;
        }
    }
    long best = 0;
    // One edge: the keys within the tolerance of a key are neighbours in sorted order, and
    // both ends of that window only move right, so one pass over the sorted keys counts
    // what comparing every pair would. A key that is not finite keeps the pairwise count.
    bool oneEdge =
        kind == JXDocx_PPr_JC_Left || kind == JXDocx_PPr_JC_Right || kind == JXDocx_PPr_JC_Center;
    if (oneEdge && std::all_of(keys.begin(), keys.end(), [](const std::pair<double, double>& k) {
            return std::isfinite(k.first);
        })) {
        edge.clear();
        edge.reserve(keys.size());
        for (const auto& k : keys)
            edge.push_back(k.first);
        std::sort(edge.begin(), edge.end());
        size_t lo = 0, hi = 0, n = edge.size();
        for (size_t j = 0; j < n; j++) {
            while (!(std::fabs(edge[lo] - edge[j]) < kJXDocxAlignTolerance))
                lo++;
            if (hi < j)
                hi = j;
            while (hi + 1 < n && std::fabs(edge[hi + 1] - edge[j]) < kJXDocxAlignTolerance)
                hi++;
            best = std::max(best, (long)(hi - lo + 1));
        }
        return best;
    }
    // Both edges: a key has no more neighbours than within the tolerance on either edge
    // alone, counted in the sorted edges; a key that cannot beat the best so far is not
    // compared with every other.
    bool finite = std::all_of(keys.begin(), keys.end(), [](const std::pair<double, double>& k) {
        return std::isfinite(k.first) && std::isfinite(k.second);
    });
    firsts.clear();
    seconds.clear();
    if (finite) {
        firsts.reserve(keys.size());
        seconds.reserve(keys.size());
        for (const auto& k : keys) {
            firsts.push_back(k.first);
            seconds.push_back(k.second);
        }
        std::sort(firsts.begin(), firsts.end());
        std::sort(seconds.begin(), seconds.end());
    }
    auto nearCount = [](const std::vector<double>& sorted, double v) {
        auto from = std::partition_point(sorted.begin(), sorted.end(), [v](double x) {
            return x < v && !(std::fabs(x - v) < kJXDocxAlignTolerance);
        });
        auto to = std::partition_point(from, sorted.end(), [v](double x) {
            return x <= v || std::fabs(x - v) < kJXDocxAlignTolerance;
        });
        return (long)(to - from);
    };
    for (const auto& j : keys) {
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

JXDocx_PPr_JC JXDocxPageSection::RecognizeTextAlignTrend(JXArray* lines, JXRect content,
                                                         JXRect column) {
    if (lines == nullptr || lines->count < 2)
        return JXDocx_PPr_JC_Left;
    auto* rest = new JXArray();
    for (long i = 1; i < lines->count; i++)
        rest->addObject(lines->objectAtIndex((int)i));
    float n = (float)rest->count;
    float L = (float)NumberOf(rest, JXDocx_PPr_JC_Left) / n;
    float R = (float)NumberOf(rest, JXDocx_PPr_JC_Right) / n;
    float C = (float)NumberOf(rest, JXDocx_PPr_JC_Center) / n;
    float B = (float)NumberOf(rest, JXDocx_PPr_JC_Both) / n;
    rest->release();
    if (n > 2) {
        if (L < R)
            return R < C ? JXDocx_PPr_JC_Center : L <= C ? JXDocx_PPr_JC_Right : JXDocx_PPr_JC_Both;
        if (L < C)
            return JXDocx_PPr_JC_Center;
        return B < kJXDocxAlignBothShare ? JXDocx_PPr_JC_Left : JXDocx_PPr_JC_Both;
    }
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
    if (previous != nullptr &&
        std::fabs(f.origin.x - previous->lineFrame.origin.x) < kJXDocxAlignSameLeft)
        return previousJc;
    if (VIVIZOzovavariUtilities::WidthOfNoneIntersectRect(column, f) <
        std::max(f.size.height, kJXDocxAlignSpanSlack))
        return trend;
    double c = centreOf(column);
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
        jc = alignBySides(eL, eR, eC, JXDocx_PPr_JC_Left, JXDocx_PPr_JC_Right, trend);
        break;
    case JXDocx_PPr_JC_Right:
        jc = alignBySides(eR, eL, eC, JXDocx_PPr_JC_Right, JXDocx_PPr_JC_Left, JXDocx_PPr_JC_Right);
        break;
    case JXDocx_PPr_JC_Center:
        if (eC < t0) {
            jc = eL < t0 && eR < t0 ? JXDocx_PPr_JC_Both : JXDocx_PPr_JC_Center;
        } else {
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
    return hasSymbolFont(line) ? JXDocx_PPr_JC_Left : jc;
}

JXDocx_PPr_JC JXDocxPageSection::Recognize2LineTextAlignForMerger(JXArray* paragraphs) {
    if (paragraphs == nullptr || paragraphs->count == 0)
        return JXDocx_PPr_JC_Left;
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
        if (leftOf(f[0]) <= leftOf(f[1]))
            return JXDocx_PPr_JC_Right;
        auto* first = static_cast<JXDocxParagraph*>(paragraphs->objectAtIndex(0));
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
    auto* three = new JXArray();
    three->addObject(paragraphs->firstObject());
    three->addObject(paragraphs->objectAtIndex(1));
    three->addObject(paragraphs->lastObject());
    JXDocx_PPr_JC jc = Recognize3LineTextAlignForMerger(three);
    three->release();
    return jc;
}
