/*
 * Turns the positioned text runs of one page into a grid of numbered rows and columns, and writes
 * that grid as worksheet XML or as tab-separated text. createPageSheet lays the runs out first:
 * duplicates go, rows and columns are numbered, neighbouring columns are joined, and spans are
 * measured. It then groups the runs into string items by cell and builds the cells, rows, columns
 * and merged ranges that writePageSheet later writes. Cell values and styles come from
 * assignCellValues, which runs at once for a page without a document and otherwise waits until the
 * document merges the page. writePageCSV goes back to the numbered runs instead of the cells, so
 * it needs the layout but not the values.
 */
#include "excel/JXExcelPage.h"

#include "excel/JXExcelDocument.h"
#include "excel/JXExcelLayout.h"
#include "excel/JXExcelManager.h"
#include "excel/JXExcelNumber.h"
#include "excel/JXExcelRunText.h"
#include "excel/JXExcelSheet.h"
#include "foundation/JXFileManager.h"
#include "foundation/JXString.h"
#include "foundation/JXTextDirection.h"
#include "foundation/JXXMLFileWriter.h"
#include "ooxml/JXPDFOpenXMLNameSpace.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>

// The XML writer's parameters are plain char pointers, so this cast drops const from literals and
// UTF-8 buffers at the call.
#define S(x) (char*)(x)

namespace {
constexpr float kSameBaseline = 1.0f;
constexpr float kColumnKeyTolerance = 1.0f;
constexpr float kRowTopStart = 90000.0f;
constexpr float kMinRowHeight = 13.5f;
constexpr float kMinColumnWidth = 20.0f;

JXExcelRunText* runAt(JXArray& a, int i) {
    return static_cast<JXExcelRunText*>(a.objectAtIndex(i));
}
// Takes a snapshot of borrowed pointers. The array, or another owner such as the pool in
// layoutAllRunTexts, has to keep the runs alive while the list is in use.
JXExcelRunList listOf(JXArray& a) {
    JXExcelRunList l;
    l.reserve(a.count);
    for (int i = 0; i < (int)a.count; ++i)
        l.push_back(runAt(a, i));
    return l;
}
// Refills the array in the order of the list. The local copy protects runs that were already in
// the array; a run that is new to it must be held elsewhere until it has been added.
void setArray(JXArray& a, const JXExcelRunList& l) {
    JXArray keep(&a); // holds the runs while the page's array is refilled
    a.removeAllObjects();
    for (JXExcelRunText* r : l)
        a.addObject(r);
}
// Edges as whole numbers that an int holds; text placed absurdly far away (or at an infinite
// or undefined position) is put at the limit.
constexpr double kEdgeLimit = 2.0e9;
// Converting a double that an int cannot hold is undefined, so edges pass through here before the
// cast. The limit of 2.0e9 lies just below the largest 32-bit int, 2147483647.
double clampedEdge(double v) {
    if (std::isnan(v))
        return 0;
    return std::max(-kEdgeLimit, std::min(kEdgeLimit, v));
}

bool blank(JXString* s) {
    return !s || s->byteLength == 0 || s->isOnlyWhitespace();
}

// Row numbering over the nested provisional structure.
int numberList(const JXExcelRunList& runs, int r) {
    // Like the two functions below, this takes the first free row number and returns the next free
    // one. An empty list uses up no number.
    if (runs.empty())
        return r;
    // Baselines are compared with that of the first run, not with the previous one, so small steps
    // cannot add up to a slanting line that still counts as one row.
    bool oneLine = true;
    for (JXExcelRunText* p : runs)
        oneLine = oneLine && std::fabs(p->ctmInfo.yBase - runs[0]->ctmInfo.yBase) <= kSameBaseline;
    if (oneLine) {
        for (JXExcelRunText* p : runs)
            p->rowIndex = r;
        return r + 1;
    }
    // Runs on different baselines get a row apiece, numbered from the end of the list: with r = 5
    // and three runs, the first gets 7, the second 6 and the last 5, and 8 is returned.
    int n = (int)runs.size();
    for (int i = 0; i < n; ++i)
        runs[i]->rowIndex = r + (n - 1 - i);
    return r + n;
}
// Declared ahead because rows and columns nest in each other: numberRow calls numberColumn for its
// columns, and numberColumn calls numberRow for its rows.
int numberColumn(const JXExcelTempColumn& c, int r);
int numberRow(const JXExcelTempRow& row, int r) {
    if (row.tempColumns.empty())
        return numberList(row.runTexts, r);
    // Columns stand side by side, so they start at the same row r and the tallest decides where
    // the next row begins. With r = 3, a column of two lines and one of four return 5 and 7, and
    // the result is 7.
    int next = r;
    for (auto& c : row.tempColumns)
        next = std::max(next, numberColumn(*c, r));
    return next;
}
int numberColumn(const JXExcelTempColumn& c, int r) {
    if (c.tempRows.empty())
        return numberList(c.runTexts, r);
    // Rows inside a column are stacked, so each one starts at the number that the one before it
    // returned.
    for (auto& row : c.tempRows)
        r = numberRow(*row, r);
    return r;
}

// The map is ordered by index, so neighbouring entries are neighbouring columns or rows, which
// mergeColumnArrayLoop relies on. Within a group the runs keep the order of the list.
std::map<int, JXExcelRunList> groupBy(const JXExcelRunList& runs, bool byColumn) {
    std::map<int, JXExcelRunList> g;
    for (JXExcelRunText* r : runs)
        g[byColumn ? r->columnIndex : r->rowIndex].push_back(r);
    return g;
}

// The whole text has to be consumed by strtod: "12.5" passes, while "12%" fails because parsing
// stops at the percent sign. The last test rejects text from which nothing was read.
bool isNumericText(JXString* s) {
    if (!s || s->byteLength == 0)
        return false;
    char* end = nullptr;
    const char* b = s->UTF8String();
    strtod(b, &end);
    return end && *end == 0 && end != b;
}
} // namespace

// The folder may be null. The page can still be laid out then, but writePageSheet and writePageCSV
// return false.
JXExcelPage::JXExcelPage(int index, JXString* folder) : workFolder(folder), pageIndex(index) {
    if (workFolder)
        workFolder->retain();
}

JXExcelPage::~JXExcelPage() {
    if (workFolder)
        workFolder->release();
}

// Numbers the runs in place and leaves them in allRunTextArray from left to right, then top to
// bottom. Rows must be numbered before columns are merged, because the merge compares row numbers.
// The early return also guards the later reads of runs[0]; removing duplicates cannot empty the
// list, since one run of each set stays.
void JXExcelPage::layoutAllRunTexts() {
    if (allRunTextArray.count == 0)
        return;
    // Duplicates: of each set the last one in the list remains. Duplicates have equal texts,
    // so each text is searched on its own.
    {
        // Runs without a text object share the key of the empty string. Only the runs under one
        // key are compared pairwise, which spares a dense page from comparing all its runs with
        // each other.
        std::map<std::string, JXExcelRunList> byText;
        for (JXExcelRunText* r : listOf(allRunTextArray))
            byText[r->text ? std::string(r->text->UTF8String()) : std::string()].push_back(r);
        std::set<JXExcelRunText*> drop;
        for (auto& entry : byText) {
            // Each pass takes the first remaining run, gathers its duplicates in list order and
            // marks all but the last for removal. For duplicates A, B and C, A and B are dropped
            // and C stays. What did not match A goes to the next pass, so the work list shrinks by
            // at least one run each time.
            JXExcelRunList work = entry.second;
            while (!work.empty()) {
                JXExcelRunText* first = work[0];
                JXExcelRunList group{first}, rest;
                for (size_t i = 1; i < work.size(); ++i)
                    (first->isDuplicateRunText(work[i]) ? group : rest).push_back(work[i]);
                for (size_t i = 0; i + 1 < group.size(); ++i)
                    drop.insert(group[i]);
                work.swap(rest);
            }
        }
        // Refiltering the original array, rather than walking the map, keeps the surviving runs in
        // their scan order instead of ordering them by text.
        JXExcelRunList keep;
        for (JXExcelRunText* r : listOf(allRunTextArray))
            if (!drop.count(r))
                keep.push_back(r);
        setArray(allRunTextArray, keep);
    }
    JXArray pool; // runs made by joining, alive until the page's array holds them
    JXExcelRunList runs = listOf(allRunTextArray);
    JXExcelSortUtilities::SortRunTextsByXY(runs);

    // Provisional rows, with the runs of one cell joined line by line inside them.
    std::vector<std::unique_ptr<JXExcelTempRow>> tempRows;
    {
        // Each pass takes one group of runs that cross in height and makes a provisional row of
        // it. The loop relies on getting at least one run back per call, because the list shrinks
        // only by the runs returned.
        JXExcelRunList copy = runs;
        while (!copy.empty()) {
            JXExcelRunList g = JXExcelSortUtilities::FindRunTextsCrossedInHeight(copy);
            std::set<JXExcelRunText*> taken(g.begin(), g.end());
            JXExcelRunList rest;
            for (JXExcelRunText* r : copy)
                if (!taken.count(r))
                    rest.push_back(r);
            copy.swap(rest);
            tempRows.push_back(std::make_unique<JXExcelTempRow>(std::move(g)));
        }
    }
    for (auto& row : tempRows)
        row->creatTempCell1(&pool);
    // Joining can replace runs with new ones, so the list is rebuilt from the rows. The page's
    // array then takes over the joined runs, which until now only the pool was sure to hold.
    runs.clear();
    for (auto& row : tempRows)
        row->getAllRunTexts(runs);
    setArray(allRunTextArray, runs);

    // Left to right, then top to bottom: the order of the runs inside a cell. (Provisional
    // columns would only number columns that the sweep below numbers again.)
    JXExcelSortUtilities::SortRunTextsByYX(runs);
    setArray(allRunTextArray, runs);

    // Row numbers start at 1, as in a worksheet, and go on from one provisional row to the next,
    // so a row that holds several lines pushes the following ones down.
    int r = 1;
    for (auto& row : tempRows)
        r = numberRow(*row, r);

    // Column sweep from left to right. Only positions where some unclaimed run can be found
    // are visited, so text far off the page costs nothing.
    float m = runs[0]->ctmInfo.xLeft, M = runs[0]->ctmInfo.xRight;
    for (JXExcelRunText* p : runs) {
        m = std::fmin(m, p->ctmInfo.xLeft);
        M = std::fmax(M, p->ctmInfo.xRight);
        // The key is the left edge rounded up, so 72.3 gives 73. It is clamped because the edge
        // can lie outside the range of an int.
        p->columnKey = (int)clampedEdge(std::ceil((double)p->ctmInfo.xLeft));
        p->columnIndex = p->columnKey;
    }
    {
        JXExcelRunList work = runs;
        // The stable sort keeps runs with equal keys in their order from left to right and top to
        // bottom.
        std::stable_sort(work.begin(), work.end(), [](JXExcelRunText* a, JXExcelRunText* b) {
            return a->columnKey < b->columnKey;
        });
        // Keys within one unit of the visited position form a column. For left edges 72.3 and 73.5
        // the keys are 73 and 74: the sweep starts at 72 and claims 73 as column 1, then moves to
        // 73 and claims 74 as column 2. Such narrow columns are expected here, since
        // mergeColumnArrayLoop joins those whose runs overlap.
        long long k = (long long)clampedEdge(std::floor((double)m));
        long long end = (long long)clampedEdge(std::ceil((double)M));
        int c = 1;
        size_t next = 0; // work[next..] are unclaimed, by key
        while (next < work.size()) {
            // Jumps straight to one unit before the next unclaimed key, the first position whose
            // tolerance reaches it. A gap of a million units therefore costs one step.
            long long candidate = std::max(k, (long long)work[next]->columnKey - 1);
            // Text without width can stop the sweep here: with both outer edges at 72.0, the
            // position and the end are both 72. The loop further down numbers what is left.
            if (candidate >= end)
                break;
            size_t j = next;
            while (j < work.size() && std::llabs((long long)work[j]->columnKey - candidate) <=
                                          (long long)kColumnKeyTolerance)
                work[j++]->columnIndex = c;
            if (j > next) {
                next = j;
                ++c;
            }
            // Moves on even when no run was claimed, so that the sweep cannot stay at one
            // position.
            k = candidate + 1;
        }
        // Runs the sweep cannot reach follow in the order of their left edges, so that no
        // column number depends on a coordinate.
        for (; next < work.size(); ++next) {
            // A run with the same key as the one before it shares that run's column, provided that
            // column is the latest one given out. Otherwise it opens a new column.
            if (next > 0 && work[next]->columnKey == work[next - 1]->columnKey &&
                work[next - 1]->columnIndex == c - 1 && c > 1) {
                work[next]->columnIndex = c - 1;
                continue;
            }
            work[next]->columnIndex = c++;
        }
    }
    // Spans are counted in column numbers, so they can be measured only after the joining has
    // settled those numbers.
    mergeColumnArrayLoop();
    calculateRunTextMergeLength();
}

namespace {

// Texts of one row further apart than this many ems are never one cell.
constexpr float kApartInRowEm = 1.0f;
// Glyph boxes are at least this size; a font of this size tells nothing.
constexpr double kSmallestFontSize = 3;

// The size of the run's font; 0 where it is unknown, since glyph boxes hold sizes of at least
// the smallest one (glyphs drawn at a token size and scaled up).
double emOf(JXExcelRunText* run) {
    // A size of exactly 3 already counts as unknown, as does a run without properties.
    double size = run->rProperty ? run->rProperty->fontSize : 0;
    return size > kSmallestFontSize ? size : 0;
}

// The column holds runs of the run's row, the nearest more than an em away, and no text of the
// rows just above and below spans both the run and that nearest one. Such a run is a cell of
// its own beside the column: a heading over narrow columns that the column reaches only through
// a wide text of a row further off (a note under a table) or through a group heading centred
// over several columns. Words of a line lie a space apart, and a line of a paragraph lies
// under the whole of the line above or below it, so prose still joins its columns.
bool apartInItsRow(JXExcelRunText* run, const JXExcelRunList& column) {
    // The horizontal distance between two boxes, negative when they overlap. Boxes from 100 to 150
    // and from 170 to 200 give 170 - 150 = 20; if the second starts at 140, the result is -10.
    auto gapOf = [run](JXExcelRunText* r) {
        return std::fmax(r->ctmInfo.xLeft, run->ctmInfo.xLeft) -
               std::fmin(r->ctmInfo.xRight, run->ctmInfo.xRight);
    };
    JXExcelRunText* nearest = nullptr;
    for (JXExcelRunText* r : column) {
        if (r == run || r->rowIndex != run->rowIndex)
            continue;
        // The larger of the two sizes sets the em. When both are unknown there is no measure for
        // the gap, and the run is not treated as apart. One run of the same row that is too close
        // is enough to decide: at size 10 a gap of 10 is still close, a gap of 12 is not.
        double em = std::fmax(emOf(r), emOf(run));
        if (em == 0 || gapOf(r) <= em * kApartInRowEm)
            return false;
        if (nearest == nullptr || gapOf(r) < gapOf(nearest))
            nearest = r;
    }
    // With no other run in its row, the run has nothing to stand apart from, so the column may
    // take it.
    if (nearest == nullptr)
        return false;
    // The stretch covers both the run and its nearest neighbour. A text in the row directly above
    // or below that reaches over all of it ties the two together as parts of one line or
    // paragraph.
    float from = std::fmin(run->ctmInfo.xLeft, nearest->ctmInfo.xLeft);
    float to = std::fmax(run->ctmInfo.xRight, nearest->ctmInfo.xRight);
    for (JXExcelRunText* r : column)
        if (std::abs(r->rowIndex - run->rowIndex) == 1 && r->ctmInfo.xLeft <= from &&
            r->ctmInfo.xRight >= to)
            return false;
    return true;
}

} // namespace

// Joins neighbouring columns whose horizontal extents overlap, and repeats until a full pass joins
// nothing. It reads the row and column numbers on the runs, changes column numbers only, and
// leaves a page with fewer than two columns as it is.
void JXExcelPage::mergeColumnArrayLoop() {
    JXExcelRunList runs = listOf(allRunTextArray);
    for (;;) {
        auto columns = groupBy(runs, true);
        if (columns.size() < 2)
            return;
        bool merged = false;
        for (auto a = columns.begin(), b = std::next(a); b != columns.end(); ++a, ++b) {
            auto extent = [](const JXExcelRunList& l) {
                float lo = l[0]->ctmInfo.xLeft, hi = l[0]->ctmInfo.xRight;
                for (JXExcelRunText* r : l) {
                    lo = std::fmin(lo, r->ctmInfo.xLeft);
                    hi = std::fmax(hi, r->ctmInfo.xRight);
                }
                return std::make_pair(lo, hi);
            };
            auto ea = extent(a->second), eb = extent(b->second);
            // The comparison is strict, so columns that merely touch stay separate: one ending at
            // 100 does not overlap one starting at 100.
            if (!(std::fmax(ea.first, eb.first) < std::fmin(ea.second, eb.second)))
                continue;
            // A column of a single run joins its neighbour even if that neighbour has text in the
            // same row, unless the run stands apart there. The two texts then share a cell.
            bool joins = (a->second.size() == 1 && !apartInItsRow(a->second[0], b->second)) ||
                         (b->second.size() == 1 && !apartInItsRow(b->second[0], a->second));
            if (!joins) {
                // Otherwise the columns join only if no row number occurs twice among their runs.
                // Rows {1, 3} and {2, 4} interleave and join; {1, 3} and {3, 4} both have text in
                // row 3 and stay separate. A lone run found to stand apart fails here too, because
                // that finding requires another run in its row.
                std::set<int> seen; // grows with the rows, whatever their numbers
                joins = true;
                for (const JXExcelRunList* l : {&a->second, &b->second})
                    for (JXExcelRunText* r : *l)
                        if (!seen.insert(r->rowIndex).second)
                            joins = false;
            }
            if (!joins)
                continue;
            int target = a->second[0]->columnIndex;
            for (JXExcelRunText* r : b->second)
                r->columnIndex = target;
            JXExcelSortUtilities::CleanBlankColumInRunTexts(runs);
            merged = true;
            // The groups were built from the numbering before this join and no longer match the
            // runs, so the scan starts again with fresh ones instead of going on to the next pair.
            break;
        }
        if (!merged)
            return;
    }
}

// Measures how many further rows and columns a run's box reaches into. The lengths leave out the
// run's own cell and are added to what the run already holds, so a second call on the same runs
// could count the same cells again.
void JXExcelPage::calculateRunTextMergeLength() {
    JXExcelRunList runs = listOf(allRunTextArray);
    // A row starts at the highest top of its runs and a column at the leftmost left edge. Vertical
    // positions grow downwards here, so the smallest yTop is the highest.
    std::map<int, float> rowTop, columnLeft;
    for (JXExcelRunText* p : runs) {
        auto t = rowTop.find(p->rowIndex);
        if (t == rowTop.end() || p->ctmInfo.yTop < t->second)
            rowTop[p->rowIndex] = p->ctmInfo.yTop;
        auto l = columnLeft.find(p->columnIndex);
        if (l == columnLeft.end() || p->ctmInfo.xLeft < l->second)
            columnLeft[p->columnIndex] = p->ctmInfo.xLeft;
    }
    // emplace keeps the first run of a cell; later runs in the same cell do not replace it.
    std::map<std::pair<int, int>, JXExcelRunText*> firstAt;
    for (JXExcelRunText* p : runs)
        firstAt.emplace(std::make_pair(p->rowIndex, p->columnIndex), p);
    auto at = [&](int row, int column) -> JXExcelRunText* {
        auto it = firstAt.find(std::make_pair(row, column));
        return it == firstAt.end() ? nullptr : it->second;
    };
    for (JXExcelRunText* p : runs) {
        // Blank text is not measured against its neighbours: it gets one more column and no rows.
        if (blank(p->text)) {
            p->columnMergeLength += 1;
            continue;
        }
        // A run in row 2 with its bottom at 60 reaches row 3 with its top at 40 and row 4 at 55,
        // but not row 5 at 70, which gives a length of 2. A top exactly at the bottom edge is not
        // reached. The walk also ends at the first row number that has no runs.
        for (int r = p->rowIndex + 1;; ++r) {
            auto it = rowTop.find(r);
            if (it == rowTop.end() || !(p->ctmInfo.yBottom > it->second))
                break;
            // The cell tested lies just past the current length. Once a run occupies it the length
            // stops growing, so later rounds test the same cell again and the span cannot jump
            // over it. Downwards even a blank run blocks.
            if (!at(p->rowIndex + p->rowMergeLength + 1, p->columnIndex))
                p->rowMergeLength += 1;
        }
        for (int c = p->columnIndex + 1;; ++c) {
            auto it = columnLeft.find(c);
            if (it == columnLeft.end() || !(p->ctmInfo.xRight > it->second))
                break;
            // Sideways a blank run does not block, unlike in the loop above, so text may spread
            // over cells that hold just spaces.
            JXExcelRunText* q = at(p->rowIndex, p->columnIndex + p->columnMergeLength + 1);
            if (!q || blank(q->text))
                p->columnMergeLength += 1;
        }
    }
}

// Gathers the runs of a cell into one item, with items in the order in which their cells first
// appear. Cells with nothing but blank runs are left out, yet an item that has some text keeps its
// blank runs as well. A null array gives an empty result. The caller owns the returned array and
// must release it.
JXArray* JXExcelPage::CreateStringItemsFromRuns(JXArray* runs) {
    auto* all = new JXArray();
    std::map<std::pair<int, int>, JXExcelStringItem*> byCell;
    for (int i = 0; runs && i < (int)runs->count; ++i) {
        JXExcelRunText* r = runAt(*runs, i);
        auto key = std::make_pair(r->rowIndex, r->columnIndex);
        auto it = byCell.find(key);
        if (it != byCell.end()) {
            it->second->runs.addObject(r);
            continue;
        }
        auto* item = new JXExcelStringItem();
        item->row = r->rowIndex;
        item->column = r->columnIndex;
        item->runs.addObject(r);
        all->addObject(item);
        // The array now holds the item, and the map below merely borrows the pointer, so the array
        // has to outlive the lookups.
        item->release();
        byCell[key] = item;
    }
    auto* kept = new JXArray();
    for (int i = 0; i < (int)all->count; ++i) {
        auto* item = static_cast<JXExcelStringItem*>(all->objectAtIndex(i));
        bool hasText = false;
        for (int j = 0; j < (int)item->runs.count && !hasText; ++j)
            hasText = !blank(runAt(item->runs, j)->text);
        if (hasText)
            kept->addObject(item);
    }
    all->release();
    return kept;
}

// Thins out the ranges until no two of them cross, taking away the one with the most crossings
// first and the earlier one on a tie. If A crosses B and C, which do not cross each other, A has 2
// crossings and goes, and both others stay. The list passed in is not changed; the result is a new
// array that the caller releases.
JXArray* JXExcelPage::FixedCrossMergedCells(JXArray* list) {
    auto* copy = new JXArray();
    if (list)
        copy->addObjectsFromArray(list);
    // Crossing counts are kept up to date as ranges go, so a dense page costs no more than
    // comparing every pair once.
    std::vector<JXExcelMergedCell*> ranges;
    for (int i = 0; i < (int)copy->count; ++i)
        ranges.push_back(static_cast<JXExcelMergedCell*>(copy->objectAtIndex(i)));
    size_t n = ranges.size();
    std::vector<int> crossings(n, 0);
    std::vector<bool> removed(n, false);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            if (ranges[i] != ranges[j] && ranges[i]->isCross(ranges[j])) {
                ++crossings[i];
                ++crossings[j];
            }
    for (;;) {
        size_t worst = n;
        for (size_t i = 0; i < n; ++i)
            if (!removed[i] && crossings[i] > 0 && (worst == n || crossings[i] > crossings[worst]))
                worst = i;
        if (worst == n)
            break;
        JXExcelMergedCell* gone = ranges[worst];
        int entries = 0; // the same range may be listed more than once
        for (size_t i = 0; i < n; ++i)
            if (!removed[i] && ranges[i] == gone) {
                removed[i] = true;
                ++entries;
            }
        // Each listed entry of the removed range had added one crossing to this one, so as many
        // are taken off as there were entries. Taking off one regardless would leave a count above
        // zero, and a range that no longer crosses anything would be removed.
        for (size_t i = 0; i < n; ++i)
            if (!removed[i] && gone->isCross(ranges[i]))
                crossings[i] -= entries;
        copy->removeObject(gone);
    }
    return copy;
}

// Gives the waiting cells their value, data type and style. With a document this hands out numbers
// in its shared strings and styles, so the order in which pages are processed decides those
// numbers. Fonts found in the scan go in before the first cell style is requested. Both lists are
// emptied, so a further call finds nothing to do.
void JXExcelPage::assignCellValues() {
    JXExcelManager* manager = JXExcelManager::SharedInstance();
    if (document && document->style)
        for (int i = 0; i < (int)scannedFonts.count; ++i)
            document->style->collectStyleFonts(
                static_cast<JXExcelStyleFont*>(scannedFonts.objectAtIndex(i)));
    scannedFonts.removeAllObjects();
    for (int i = 0; i < (int)pendingCells.count; ++i) {
        auto* cell = static_cast<JXExcelCell*>(pendingCells.objectAtIndex(i));
        JXExcelStringItem* item = cell->stringItem;
        bool done = false;
        // A number cell has one value and one format, so an item made of several runs goes in as
        // text.
        if (manager->isNeedValidNumbers() && item->runs.count == 1) {
            JXExcelRunText* run = runAt(item->runs, 0);
            auto* number = new JXExcelNumber(run);
            // Both tests must pass, because the value is written as a numeric cell and has to be
            // readable as a number in full. Otherwise the item falls through to the text branch.
            if (number->isValidNumber && isNumericText(number->realNumber)) {
                int fill = 0;
                if (document && document->style)
                    fill = document->style->getFillIdWithCellFrame(item->itemInfo->textBoxRect());
                cell->setCellValue(number->realNumber);
                // In SpreadsheetML the type "n" marks a literal number, and the type "s" used
                // further down marks an index into the shared strings.
                cell->setDataType(_JXString("%s", "n"));
                if (document)
                    cell->styleIndex = document->collectCellStyleIndexForNumberFormat_Number(
                        run, number, fill, cell->alignment);
                done = true;
            }
            number->release();
        }
        if (!done) {
            // The style darkens the run colours in place, so it is taken before the item goes
            // to the shared strings, which the document writes out as it merges pages.
            // Right-to-left text starts at the cell's right edge and reads from there.
            std::string text;
            for (long r = 0; r < item->runs.count; r++)
                if (JXExcelRunText* run = runAt(item->runs, (int)r); run && run->text)
                    text += run->text->UTF8String();
            const bool rightToLeft = JXTextIsMainlyRightToLeft(text.c_str());
            // Only left alignment is turned round; centred or right-aligned cells keep what the
            // column alignment gave them. It has to happen before the style is requested, since
            // the style is built from the alignment.
            if (rightToLeft && cell->alignment == JXExcel_Xf_Alignment_Horizontal_Left)
                cell->alignment = JXExcel_Xf_Alignment_Horizontal_Right;
            if (document)
                cell->styleIndex = document->collectCellStyleIndexForNumberFormat_Text(
                    item, cell->alignment, rightToLeft);
            if (document && document->sharedStrings && document->isXLSX()) {
                JXArray one;
                one.addObject(item);
                // The cell stores the position of its text in the shared strings, not the text
                // itself. Output other than XLSX skips this step.
                int index = document->sharedStrings->collectStringItemsFromArray(&one);
                cell->setCellValue(_JXString("%d", index));
            }
            cell->setDataType(_JXString("%s", "s"));
        }
        cell->hasValue = true;
    }

    pendingCells.removeAllObjects();
}

// Builds the sheet's rows, columns and merged ranges from the scanned runs. Every kept item gets a
// cell, whether or not its span becomes a merged range. The page must be complete when this runs,
// because the layout compares runs across the whole page.
void JXExcelPage::createPageSheet() {
    layoutAllRunTexts();
    JXExcelManager* manager = JXExcelManager::SharedInstance();
    JXArray* items = CreateStringItemsFromRuns(&allRunTextArray);
    JXArray cells, merges;
    int maxRow = 0, maxColumn = 0;
    std::set<std::pair<int, int>> occupied;
    // This pass has to finish before ranges are made: a range may cover a cell whose item comes
    // later in the list, and the spans and boxes used below are read after this calculation.
    for (int i = 0; i < (int)items->count; ++i) {
        auto* item = static_cast<JXExcelStringItem*>(items->objectAtIndex(i));
        item->calculatStringItemInfo();
        occupied.insert(std::make_pair(item->row, item->column));
    }
    for (int i = 0; i < (int)items->count; ++i) {
        auto* item = static_cast<JXExcelStringItem*>(items->objectAtIndex(i));
        // Spans count the cells beyond the first. An item at row 2, column 3 with a row span of 1
        // and a column span of 2 covers rows 2 to 3 and columns 3 to 5, that is C2:E3.
        if (manager->isNeedMergeCells() && (item->rowSpan > 0 || item->columnSpan > 0)) {
            // A range that would hide another cell's text is not made.
            bool hides = false;
            for (int r = item->row; r <= item->row + item->rowSpan && !hides; ++r)
                for (int c = item->column; c <= item->column + item->columnSpan && !hides; ++c)
                    hides = (r != item->row || c != item->column) && occupied.count({r, c});
            if (!hides) {
                auto* m = new JXExcelMergedCell(
                    JXExcelPointMake((uint32_t)item->row, (uint32_t)item->column),
                    JXExcelPointMake((uint32_t)(item->row + item->rowSpan),
                                     (uint32_t)(item->column + item->columnSpan)));
                merges.addObject(m);
                m->release();
            }
        }
        auto* cell = new JXExcelCell(item);
        cells.addObject(cell);
        cell->release();
        maxRow = std::max(maxRow, item->row);
        maxColumn = std::max(maxColumn, item->column);
    }
    // The check above protects cells that hold text, but two ranges can still cross over empty
    // cells, and a worksheet must not contain overlapping merged ranges.
    JXArray* fixed = FixedCrossMergedCells(&merges);
    sheetMergeCells.removeAllObjects();
    sheetMergeCells.addObjectsFromArray(fixed);
    fixed->release();
    sheetRows.removeAllObjects();
    sheetColumns.removeAllObjects();
    // A page without text ends here with empty rows and columns, from which writePageSheet still
    // writes a sheet.
    if (items->count == 0) {
        items->release();
        return;
    }
    std::map<int, std::vector<JXExcelCell*>> byRow, byColumn;
    for (int i = 0; i < (int)cells.count; ++i) {
        auto* cell = static_cast<JXExcelCell*>(cells.objectAtIndex(i));
        byRow[cell->stringItem->row].push_back(cell);
        byColumn[cell->stringItem->column].push_back(cell);
    }
    for (auto& e : byRow) {
        auto* row = new JXExcelRow();
        row->rowIndex = e.first;
        row->columnCount = maxColumn;
        // The start value for the top lies far below ordinary page positions, so the first cell
        // replaces it.
        float top = kRowTopStart, bottom = 0;
        for (JXExcelCell* cell : e.second) {
            JXExcelStringItemInfo* info = cell->stringItem->itemInfo;
            top = std::fmin(top, info->textBoxY);
            // A cell that spans rows would stretch this row by the height of the rows below it, so
            // it counts for the top but not for the bottom. If the row has nothing but such cells,
            // bottom stays 0 and the minimum height applies.
            if (cell->stringItem->rowSpan < 1)
                bottom = std::fmax(bottom, info->textBoxY + info->textBoxHeight);
            row->cells.addObject(cell);
        }
        row->frame = JXRect{{0, top}, {0, std::fmax(kMinRowHeight, bottom - top)}};
        row->sortCellsByColumnIndex();
        sheetRows.addObject(row);
        row->release();
    }
    for (auto& e : byColumn) {
        auto* column = new JXExcelColumn();
        column->columnIndex = e.first;
        float left = 0, right = -1;
        bool first = true;
        for (JXExcelCell* cell : e.second) {
            JXExcelStringItemInfo* info = cell->stringItem->itemInfo;
            // Text that begins left of the page is moved to 0 with its full width: x = -5 and
            // width 50 give a right edge of 50, not 45.
            float x = std::fmax(0.0f, info->textBoxX);
            left = first ? x : std::fmin(left, x);
            first = false;
            // As with rows, a cell that spans columns does not set the width of its first one. If
            // no other cell does, right stays at -1 and the column gets the minimum width.
            if (cell->stringItem->columnSpan < 1)
                right = std::fmax(right, x + info->textBoxWidth);
            column->cells.addObject(cell);
        }
        column->frame = JXRect{{left, 0}, {std::fmax(kMinColumnWidth, right - left), 0}};
        sheetColumns.addObject(column);
        column->release();
    }
    // Has to come before values are assigned, because assignCellValues reads the alignment for the
    // styles and may turn it round for right-to-left text.
    for (int i = 0; i < (int)sheetColumns.count; ++i)
        JXExcelUtilities::UpdateColumnCellsAlignment(
            &static_cast<JXExcelColumn*>(sheetColumns.objectAtIndex(i))->cells);

    // The workbook's shared strings and styles are numbered in page order: a page of a
    // document has its values when the document merges it.
    pendingCells.addObjectsFromArray(&cells);
    if (!document)
        assignCellValues();

    if (manager->isNeedDefaultColumnWidth()) {
        // Rows and columns without gaps; merged ranges follow their corner cells.
        std::map<int, int> newRow, newColumn;
        // The rows were created in ascending order, so the position in the array is the new
        // number: rows 1, 4 and 7 become 1, 2 and 3. The map remembers the old numbers for the
        // ranges.
        for (int i = 0; i < (int)sheetRows.count; ++i) {
            auto* row = static_cast<JXExcelRow*>(sheetRows.objectAtIndex(i));
            newRow[row->rowIndex] = i + 1;
            row->setAllRowIndex(i + 1);
        }
        for (int i = 0; i < (int)sheetColumns.count; ++i) {
            auto* column = static_cast<JXExcelColumn*>(sheetColumns.objectAtIndex(i));
            newColumn[column->columnIndex] = i + 1;
            column->setAllColumnIndex(i + 1);
        }
        // A corner on a dropped row or column maps to the last kept one before it.
        auto remap = [](const std::map<int, int>& map, uint32_t old) -> uint32_t {
            // With kept rows 1, 4 and 7, the old row 5 finds 7 as the next larger entry, steps
            // back to 4 and becomes 2. A row that was kept finds itself in the same way. A number
            // before the first kept one becomes 1.
            auto it = map.upper_bound((int)old);
            return it == map.begin() ? 1u : (uint32_t)std::prev(it)->second;
        };
        JXArray kept;
        for (int i = 0; i < (int)sheetMergeCells.count; ++i) {
            auto* m = static_cast<JXExcelMergedCell*>(sheetMergeCells.objectAtIndex(i));
            m->startPoint->row = remap(newRow, m->startPoint->row);
            m->startPoint->column = remap(newColumn, m->startPoint->column);
            m->endPoint->row = remap(newRow, m->endPoint->row);
            m->endPoint->column = remap(newColumn, m->endPoint->column);
            // A range whose further rows and columns were all dropped shrinks to a single cell and
            // is left out. The others are held by the local array while the page's list is
            // refilled.
            if (m->endPoint->row != m->startPoint->row ||
                m->endPoint->column != m->startPoint->column)
                kept.addObject(m);
        }
        sheetMergeCells.removeAllObjects();
        sheetMergeCells.addObjectsFromArray(&kept);
    }
    items->release();
}

// Writes the sheet up to its default sizes and leaves the worksheet element open; the caller adds
// the data and closes it.
static void writeSheetHead(JXXMLFileWriter* w, bool selected) {
    w->writeStartDocumentWithEncodingAndVersion(S("UTF-8"), S("1.0"), S("yes"));
    w->setPrefix(S("r"), S(JXPDFOpenXMLNameSpace::nameSpace_r()));
    w->writeStartElement(S("worksheet"));
    w->writeAttribute(S("xmlns"), S(JXPDFOpenXMLNameSpace::nameSpace_SpreadSheetml2006Main()));
    w->writeStartElement(S("sheetViews"));
    w->writeStartElement(S("sheetView"));
    // Only the first sheet is selected: several selected tabs open as a group in which every
    // edit reaches all of them.
    if (selected)
        w->writeAttribute(S("tabSelected"), S("1"));
    w->writeAttribute(S("workbookViewId"), S("0"));
    w->writeStartElement(S("selection"));
    w->writeAttribute(S("activeCell"), S("A1"));
    w->writeAttribute(S("sqref"), S("A1"));
    w->writeEndElement();
    w->writeEndElement();
    w->writeEndElement();
    w->writeStartElement(S("sheetFormatPr"));
    w->writeAttribute(S("defaultRowHeight"), S("18.000000"));
    w->writeAttribute(S("defaultColWidth"), S("15.000000"));
    w->writeEndElement();
}

// Writes one worksheet file and returns false if the folder cannot be created, the file cannot be
// opened or a write fails. The order of the blocks matters: the SpreadsheetML schema fixes the
// sequence as views, format defaults, columns, data, merged cells and margins.
bool JXExcelWriteWorksheet(JXString* path, JXArray* columns, JXArray* rows, JXArray* merges,
                           bool writeColumns, bool pageMarginsEndTag, bool selected) {
    JXString* folder = path->stringByDeletingLastPathComponent();
    if (!JXFileManagerCreateDirectoryIfNeedS(folder))
        return false;
    auto* w = new JXXMLFileWriter(path, true);
    bool ok = w->isOk();
    if (ok) {
        writeSheetHead(w, selected);
        // The schema requires at least one entry inside cols, and likewise inside mergeCells
        // below, so neither element is written when it would be empty.
        if (writeColumns && columns->count > 0) {
            w->writeStartElement(S("cols"));
            for (int i = 0; i < (int)columns->count; ++i)
                static_cast<JXExcelColumn*>(columns->objectAtIndex(i))->writeWithXMLWriter(w);
            w->writeEndElement();
        }
        w->writeStartElement(S("sheetData"));
        for (int i = 0; i < (int)rows->count; ++i)
            static_cast<JXExcelRow*>(rows->objectAtIndex(i))->writeWithXMLWriter(w);
        w->writeEndElement();
        if (merges->count > 0) {
            w->writeStartElement(S("mergeCells"));
            for (int i = 0; i < (int)merges->count; ++i) {
                auto* m = static_cast<JXExcelMergedCell*>(merges->objectAtIndex(i));
                w->writeStartElement(S("mergeCell"));
                w->writeAttribute(S("ref"), S(m->mergerCellInfo()->UTF8String()));
                w->writeEndElement();
            }
            w->writeEndElement();
        }
        w->writeStartElement(S("pageMargins"));
        for (const char* name : {"left", "right", "top", "bottom", "header", "footer"})
            w->writeAttribute(S(name), S("0"));
        if (pageMarginsEndTag)
            w->writeEndElement(S("pageMargins"));
        else
            w->writeEndElement();
        w->writeEndElement(S("worksheet"));
        w->writeEndDocument();
        // Asked after the document has been ended, so that errors in the closing writes count as
        // well.
        ok = !w->hasError();
    }
    w->release();
    return ok;
}

// Needs the result of createPageSheet, and for a page with a document also the values assigned
// during merging. With default column widths no columns are written, and the width from the
// sheet's format defaults applies. The page with index 1 becomes the selected sheet.
bool JXExcelPage::writePageSheet() {
    if (!workFolder)
        return false;
    JXString* path = _JXString("%s/xl/worksheets/sheet%d.xml", workFolder->UTF8String(), pageIndex);
    return JXExcelWriteWorksheet(path, &sheetColumns, &sheetRows, &sheetMergeCells,
                                 !JXExcelManager::SharedInstance()->isNeedDefaultColumnWidth(),
                                 false, pageIndex == 1);
}

// Keeps the grid's positions: a row number without items becomes an empty line, and skipped
// columns become empty fields. Items at columns 1 and 3 give the first text, two tabs and the
// second text. Items with a row below 1 are left out, and without items the result is empty.
JXString* JXExcelCSVTextFromStringItems(JXArray* items) {
    std::map<int, std::vector<JXExcelStringItem*>> byRow;
    int maxRow = 0;
    for (int i = 0; items && i < (int)items->count; ++i) {
        auto* item = static_cast<JXExcelStringItem*>(items->objectAtIndex(i));
        if (item->row < 1)
            continue;
        byRow[item->row].push_back(item);
        maxRow = std::max(maxRow, item->row);
    }
    std::string text;
    for (int r = 1; r <= maxRow; ++r) {
        auto it = byRow.find(r);
        if (it != byRow.end()) {
            auto& row = it->second;
            std::stable_sort(
                row.begin(), row.end(),
                [](JXExcelStringItem* a, JXExcelStringItem* b) { return a->column < b->column; });
            // Counts the field being written, starting at 1. Items with columns 2, 2 and 3 end up
            // in fields 2, 3 and 4, because the second cannot share field 2 and pushes the third
            // along.
            int current = 1;
            for (JXExcelStringItem* item : row) {
                // Items never share a field: one that cannot move right of the previous
                // one still gets its own.
                if (item != row.front() && item->column <= current) {
                    text += '\t';
                    ++current;
                }
                for (; current < item->column; ++current)
                    text += '\t';
                JXString* content = item->displayText();
                std::string field(content->buffer ? content->buffer : "", content->byteLength);
                // Tabs separate the fields, but commas and semicolons lead to quoting too, so that
                // a reader splitting at those still sees one field. Quotes inside the text are
                // doubled: 5" pipe becomes "5"" pipe".
                if (field.find_first_of("\t\r\n;,\"") != std::string::npos) {
                    std::string quoted = "\"";
                    for (char ch : field)
                        quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
                    field = quoted + "\"";
                }
                text += field;
            }
        }
        text += '\n';
    }
    return _JXString((long)text.size(), text.c_str());
}

// Writes to a temporary name beside the target and renames it at the end, so the target's name
// does not show a half-written file. Returns false for a null argument and when creating the
// folder, writing or renaming fails.
bool JXExcelWriteCSVFile(JXString* text, JXString* path) {
    if (!text || !path)
        return false;
    if (!JXFileManagerCreateDirectoryIfNeedS(path->stringByDeletingLastPathComponent()))
        return false;
    JXString* temp = _JXString("%s.part", path->UTF8String());
    bool ok;
    // Empty text produces a file of zero bytes, without a byte-order mark.
    if (text->byteLength == 0) {
        FILE* f = fopen(temp->UTF8String(), "wb");
        ok = f && fclose(f) == 0;
    } else {
        // UTF-16 little-endian with its byte-order mark: without it neither spreadsheets nor
        // text tools can tell the encoding, and read every other byte as a NUL.
        std::string marked = "\xEF\xBB\xBF";
        // The mark is put in front as UTF-8, like the text itself, and the conversion of the whole
        // string turns it into the bytes FF FE at the start of the file.
        marked.append(text->buffer, (size_t)text->byteLength);
        ok = _JXString((long)marked.size(), marked.c_str())
                 ->writeToFileWithEncoding(temp, true, false, JXStringEncodingUTF16LE);
    }
    if (ok)
        ok = rename(temp->UTF8String(), path->UTF8String()) == 0;
    // Covers a failed write as well as a failed rename. The temporary file may not exist at this
    // point, in which case unlink does nothing.
    if (!ok)
        unlink(temp->UTF8String());
    return ok;
}

// Groups the numbered runs afresh, so the row and column numbers from layoutAllRunTexts must be in
// place. It does not matter whether assignCellValues has run.
bool JXExcelPage::writePageCSV() {
    if (!workFolder)
        return false;
    JXArray* items = CreateStringItemsFromRuns(&allRunTextArray);
    JXString* text = JXExcelCSVTextFromStringItems(items);
    items->release();
    return JXExcelWriteCSVFile(text,
                               _JXString("%s/Sheet %d.csv", workFolder->UTF8String(), pageIndex));
}
