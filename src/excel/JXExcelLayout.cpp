/*
 * Turns loose text runs into nested provisional rows and columns, and joins runs that are pieces
 * of one text. A row sorts its runs by left edge, joins neighbours on one baseline and splits into
 * columns; each column does the same downwards and splits into rows, which split into columns once
 * more and stop there. Sorting has to come first, since the searches measure from the edge reached
 * so far. Joined runs are kept alive by the caller's pool while the lists hold bare pointers, so
 * the pool must outlive the tree.
 */
#include "excel/JXExcelLayout.h"

#include "excel/JXExcelManager.h"
#include "excel/JXExcelRunText.h"
#include "foundation/JXArray.h"
#include "foundation/JXString.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {
constexpr float kSortTieTolerance = 0.1f;
constexpr float kCrossSlack = 0.01f;
constexpr float kSameBaseline = 1.0f;
constexpr float kLineOverlap = 1.0f;
constexpr float kLineGap = 2.0f;

template <class Less> void mergeSort(JXExcelRunList& v, Less less) {
    if (v.size() < 2)
        return;
    JXExcelRunList tmp(v.size());
    for (size_t width = 1; width < v.size(); width *= 2) {
        for (size_t lo = 0; lo < v.size(); lo += 2 * width) {
            size_t mid = std::min(lo + width, v.size()), hi = std::min(lo + 2 * width, v.size());
            size_t i = lo, j = mid, k = lo;
            // The right half wins only when strictly less, so on a tie the left element goes
            // first; this makes the sort stable.
            while (i < mid && j < hi)
                tmp[k++] = less(v[j], v[i]) ? v[j++] : v[i++];
            while (i < mid)
                tmp[k++] = v[i++];
            while (j < hi)
                tmp[k++] = v[j++];
        }
        v.swap(tmp);
    }
}

// Removes the group's runs from the list.
void removeGroup(JXExcelRunList& list, const JXExcelRunList& group) {
    JXExcelRunList rest;
    rest.reserve(list.size());
    size_t g = 0;
    // Groups are subsequences of the list in input order.
    for (JXExcelRunText* r : list) {
        if (g < group.size() && group[g] == r)
            ++g;
        else
            rest.push_back(r);
    }
    list.swap(rest);
}

// Each round must shorten the copy or the loop would not end; the searches used here ensure it, as
// their group begins with the list's first run. Taking the list by value leaves the caller's own
// list whole.
template <class Find> std::vector<JXExcelRunList> takeRepeatedly(JXExcelRunList copy, Find find) {
    std::vector<JXExcelRunList> groups;
    while (!copy.empty()) {
        JXExcelRunList group = find(copy);
        removeGroup(copy, group);
        groups.push_back(std::move(group));
    }
    return groups;
}

// Copies the first run for its properties, then gives the copy the joined text and the box around
// all runs. The group must not be empty; the caller owns the result.
JXExcelRunText* mergeRuns(const JXExcelRunList& runs, bool withSpace) {
    auto* merged = static_cast<JXExcelRunText*>(runs[0]->copy());
    JXString* text = new JXString(0L, "");
    for (size_t i = 0; i < runs.size(); ++i) {
        if (withSpace && i > 0)
            text->appendChars(" ");
        if (runs[i]->text)
            text->appendString(runs[i]->text);
    }
    merged->setText(text);
    text->release();
    JXPDFCTMInfo& c = merged->ctmInfo;
    for (JXExcelRunText* r : runs) {
        c.yTop = std::fmin(c.yTop, r->ctmInfo.yTop);
        c.xLeft = std::fmin(c.xLeft, r->ctmInfo.xLeft);
        c.yBase = std::fmax(c.yBase, r->ctmInfo.yBase);
        c.yBottom = std::fmax(c.yBottom, r->ctmInfo.yBottom);
        c.xRight = std::fmax(c.xRight, r->ctmInfo.xRight);
    }
    merged->width = c.xRight - c.xLeft;
    return merged;
}

// Rebuilds the list with one run for each group, in the order of the groups' first runs. In a
// sorted list that first run has the smallest leading edge, which the joined box keeps, so the
// result is still sorted for the splitting step.
void mergeGroups(JXExcelRunList& runs, JXArray* pool, bool inWidth) {
    int option = JXExcelManager::SharedInstance()->overlapTextOption();
    auto groups = takeRepeatedly(runs, [&](const JXExcelRunList& l) {
        return inWidth ? JXExcelSortUtilities::FindRunTextsMergedInWidth(l, option)
                       : JXExcelSortUtilities::FindRunTextsMergedInHeight(l);
    });
    runs.clear();
    for (auto& g : groups) {
        if (g.size() == 1) {
            runs.push_back(g[0]);
            continue;
        }
        JXExcelRunText* m = inWidth ? JXExcelSortUtilities::MergeRunTextsInWidth(g)
                                    : JXExcelSortUtilities::MergeRunTextsInHeight(g);
        pool->addObject(m);
        // The pool's reference keeps the joined run alive after this release, so the bare pointer
        // stored next stays valid while the pool holds it.
        m->release();
        runs.push_back(m);
    }
}
} // namespace

void JXExcelSortUtilities::SortRunTextsByXY(JXExcelRunList& runs) {
    mergeSort(runs, [](JXExcelRunText* a, JXExcelRunText* b) {
        if (std::fabs(a->ctmInfo.yTop - b->ctmInfo.yTop) > kSortTieTolerance)
            return a->ctmInfo.yTop < b->ctmInfo.yTop;
        return a->ctmInfo.xLeft < b->ctmInfo.xLeft;
    });
}
void JXExcelSortUtilities::SortRunTextsByYX(JXExcelRunList& runs) {
    mergeSort(runs, [](JXExcelRunText* a, JXExcelRunText* b) {
        if (std::fabs(a->ctmInfo.xLeft - b->ctmInfo.xLeft) > kSortTieTolerance)
            return a->ctmInfo.xLeft < b->ctmInfo.xLeft;
        return a->ctmInfo.yTop < b->ctmInfo.yTop;
    });
}
void JXExcelSortUtilities::SortRunTextsByX(JXExcelRunList& runs) {
    mergeSort(runs, [](JXExcelRunText* a, JXExcelRunText* b) {
        return a->ctmInfo.xLeft < b->ctmInfo.xLeft;
    });
}
void JXExcelSortUtilities::SortRunTextsByY(JXExcelRunList& runs) {
    mergeSort(runs, [](JXExcelRunText* a, JXExcelRunText* b) {
        return a->ctmInfo.yTop < b->ctmInfo.yTop;
    });
}

JXExcelRunList JXExcelSortUtilities::FindRunTextsCrossedInHeight(const JXExcelRunList& runs) {
    JXExcelRunList group;
    if (runs.empty())
        return group;
    group.push_back(runs[0]);
    // B is the lowest baseline reached so far, so runs chain: with top and base at 0/10, 8/18 and
    // 17/25 the third joins through the second although it clears the first. Only the top of a
    // later run is tested, hence the need for sorted input.
    float B = runs[0]->ctmInfo.yBase;
    for (size_t i = 1; i < runs.size(); ++i)
        if (runs[i]->ctmInfo.yTop < B + kCrossSlack) {
            group.push_back(runs[i]);
            B = std::fmax(B, runs[i]->ctmInfo.yBase);
        }
    return group;
}

JXExcelRunList JXExcelSortUtilities::FindRunTextsCrossedInWidth(const JXExcelRunList& runs) {
    JXExcelRunList group;
    if (runs.empty())
        return group;
    group.push_back(runs[0]);
    float R = runs[0]->ctmInfo.xRight;
    for (size_t i = 1; i < runs.size(); ++i)
        if (runs[i]->ctmInfo.xLeft < R + kCrossSlack) {
            group.push_back(runs[i]);
            R = std::fmax(R, runs[i]->ctmInfo.xRight);
        }
    return group;
}

// Option 1 joins any gap below 3, however deep the overlap; option 2 wants less than 2 either way;
// other values accept gaps above -3 and below 2. A gap of -2.5 joins under option 1 and the
// default, but not under option 2.
bool JXExcelSortUtilities::GapJoins(float g, int option) {
    switch (option) {
    case 1:
        return g < 3;
    case 2:
        return std::fabs(g) < 2;
    default:
        return (g >= 0 && g < 2) || (g > -3 && g < 0);
    }
}

JXExcelRunList JXExcelSortUtilities::FindRunTextsMergedInWidth(const JXExcelRunList& runs,
                                                               int option) {
    JXExcelRunList group;
    if (runs.empty())
        return group;
    JXExcelRunText* F = runs[0];
    group.push_back(F);
    float R = F->ctmInfo.xRight;
    for (size_t i = 1; i < runs.size(); ++i) {
        JXExcelRunText* Q = runs[i];
        // Baseline and properties are compared with the first run, so small shifts cannot add up
        // along the line, while the gap is measured from the right edge reached so far. A run that
        // fails is passed over and the search goes on.
        if (std::fabs(F->ctmInfo.yBase - Q->ctmInfo.yBase) < kSameBaseline &&
            GapJoins(Q->ctmInfo.xLeft - R, option) && F->rProperty &&
            F->rProperty->isSameToRPr(Q->rProperty)) {
            group.push_back(Q);
            R = std::fmax(R, Q->ctmInfo.xRight);
        }
    }
    return group;
}

JXExcelRunList JXExcelSortUtilities::FindRunTextsMergedInHeight(const JXExcelRunList& runs) {
    JXExcelRunList group;
    if (runs.empty())
        return group;
    JXExcelRunText* F = runs[0];
    group.push_back(F);
    float D = F->ctmInfo.yBottom;
    for (size_t i = 1; i < runs.size(); ++i) {
        JXExcelRunText* Q = runs[i];
        // The next line must start more than 1 to the left of the first line's right edge, with
        // its top within 2 of the lowest bottom so far: after a bottom of 20, a top of 21.5 joins
        // and 22 does not.
        if (F->ctmInfo.xRight - Q->ctmInfo.xLeft > kLineOverlap &&
            std::fabs(Q->ctmInfo.yTop - D) < kLineGap && F->rProperty &&
            F->rProperty->isSameToRPr(Q->rProperty)) {
            group.push_back(Q);
            D = std::fmax(D, Q->ctmInfo.yBottom);
        }
    }
    return group;
}

JXExcelRunText* JXExcelSortUtilities::MergeRunTextsInWidth(const JXExcelRunList& runs) {
    return mergeRuns(runs, false);
}
JXExcelRunText* JXExcelSortUtilities::MergeRunTextsInHeight(const JXExcelRunList& runs) {
    return mergeRuns(runs, true);
}

void JXExcelSortUtilities::CleanBlankColumInRunTexts(const JXExcelRunList& runs) {
    std::map<int, int> renumber;
    for (JXExcelRunText* r : runs)
        renumber[r->columnIndex] = 0;
    int next = 1;
    // The map walks its keys in ascending order, so column indexes 2, 5, 5 and 9 become 1, 2, 2
    // and 3.
    for (auto& e : renumber)
        e.second = next++;
    for (JXExcelRunText* r : runs)
        r->columnIndex = renumber[r->columnIndex];
}

void JXExcelTempRow::creatTempCell1(JXArray* pool) {
    JXExcelSortUtilities::SortRunTextsByX(runTexts);
    mergeRunTextsStringByX(pool);
    creatTempCloumnsByX();
    for (auto& c : tempColumns)
        c->creatTempRow1(pool);
}
void JXExcelTempRow::creatCell() {
    JXExcelSortUtilities::SortRunTextsByX(runTexts);
    creatTempCloumnsByX();
}
void JXExcelTempRow::mergeRunTextsStringByX(JXArray* pool) {
    mergeGroups(runTexts, pool, true);
}
void JXExcelTempRow::creatTempCloumnsByX() {
    tempColumns.clear();
    for (auto& g : takeRepeatedly(runTexts, JXExcelSortUtilities::FindRunTextsCrossedInWidth))
        tempColumns.push_back(std::make_unique<JXExcelTempColumn>(std::move(g)));
}
// Once there are columns the row's own list may be out of date, because a column can replace its
// runs by joined ones; the leaves hold the current runs. They are appended to what out already
// has.
void JXExcelTempRow::getAllRunTexts(JXExcelRunList& out) const {
    if (tempColumns.empty()) {
        out.insert(out.end(), runTexts.begin(), runTexts.end());
        return;
    }
    for (auto& c : tempColumns)
        c->getAllRunTexts(out);
}

void JXExcelTempColumn::creatTempRow1(JXArray* pool) {
    JXExcelSortUtilities::SortRunTextsByY(runTexts);
    mergeRunTextsStringByY(pool);
    creatTempRowsByY();
    for (auto& r : tempRows)
        r->creatCell();
}
void JXExcelTempColumn::mergeRunTextsStringByY(JXArray* pool) {
    mergeGroups(runTexts, pool, false);
}
void JXExcelTempColumn::creatTempRowsByY() {
    tempRows.clear();
    for (auto& g : takeRepeatedly(runTexts, JXExcelSortUtilities::FindRunTextsCrossedInHeight))
        tempRows.push_back(std::make_unique<JXExcelTempRow>(std::move(g)));
}
void JXExcelTempColumn::getAllRunTexts(JXExcelRunList& out) const {
    if (tempRows.empty()) {
        out.insert(out.end(), runTexts.begin(), runTexts.end());
        return;
    }
    for (auto& r : tempRows)
        r->getAllRunTexts(out);
}
