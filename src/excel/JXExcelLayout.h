// Grid reconstruction helpers: provisional rows and columns that group runs overlapping
// vertically or horizontally, and the sorting, grouping and joining steps they share.
#pragma once

#include <memory>
#include <vector>

class JXArray;
class JXExcelRunText;

using JXExcelRunList = std::vector<JXExcelRunText*>;

struct JXExcelTempColumn;

// Runs that overlap vertically; may hold provisional columns.
struct JXExcelTempRow {
    explicit JXExcelTempRow(JXExcelRunList runs) : runTexts(std::move(runs)) {}
    JXExcelRunList runTexts;
    std::vector<std::unique_ptr<JXExcelTempColumn>> tempColumns;
    void creatTempCell1(JXArray* pool);
    void creatCell();
    void mergeRunTextsStringByX(JXArray* pool);
    void creatTempCloumnsByX();
    void getAllRunTexts(JXExcelRunList& out) const;
};

// Runs that overlap horizontally; may hold provisional rows.
struct JXExcelTempColumn {
    explicit JXExcelTempColumn(JXExcelRunList runs) : runTexts(std::move(runs)) {}
    JXExcelRunList runTexts;
    std::vector<std::unique_ptr<JXExcelTempRow>> tempRows;
    void creatTempRow1(JXArray* pool);
    void mergeRunTextsStringByY(JXArray* pool);
    void creatTempRowsByY();
    void getAllRunTexts(JXExcelRunList& out) const;
};

// Static steps on lists of runs. Find operations return the group in input order; they start
// with the first run and test every later run.
class JXExcelSortUtilities {
public:
    // Stable merge sorts: the tolerance comparators are not strict weak orders.
    static void SortRunTextsByXY(JXExcelRunList& runs);
    static void SortRunTextsByYX(JXExcelRunList& runs);
    static void SortRunTextsByX(JXExcelRunList& runs);
    static void SortRunTextsByY(JXExcelRunList& runs);
    static JXExcelRunList FindRunTextsCrossedInHeight(const JXExcelRunList& runs);
    static JXExcelRunList FindRunTextsCrossedInWidth(const JXExcelRunList& runs);
    static JXExcelRunList FindRunTextsMergedInWidth(const JXExcelRunList& runs, int overlapOption);
    static JXExcelRunList FindRunTextsMergedInHeight(const JXExcelRunList& runs);
    // New runs (count 1) joining the group's texts without or with a space.
    static JXExcelRunText* MergeRunTextsInWidth(const JXExcelRunList& runs);
    static JXExcelRunText* MergeRunTextsInHeight(const JXExcelRunList& runs);
    // Renumbers columns 1, 2, ... in the order of their indexes.
    static void CleanBlankColumInRunTexts(const JXExcelRunList& runs);
    // True when a run of the gap g joins under the overlap option.
    static bool GapJoins(float g, int overlapOption);
};
