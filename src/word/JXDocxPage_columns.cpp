// The page cut into sections: upright text grouped into lines, lines into blocks that share
// one column structure, each block a section whose columns become paragraphs; the page
// margins follow from the blocks.
#include "foundation/JXArray.h"
#include "foundation/JXString.h"
#include "word/JXDocxPage.h"
#include "word/JXDocxPageSection.h"
#include "word/JXDocxRunText.h"
#include "word/JXDocxRunTextColumn.h"
#include "word/JXDocxRunTextLine.h"
#include "word/JXDocxTable.h"
#include "word/JXDocxUtilities.h"
#include "word/internal/JXDocxFontAnswers.h"
#include "word/internal/JXDocxLineWords.h"
#include "word/internal/JXDocxRunJoin.h"
#include "word/internal/JXDocxStretchSort.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using Line = JXDocxRunTextLine;
using Column = JXDocxRunTextColumn;

// Blocks grow while neighbouring lines are no further apart than this many line heights.
constexpr float kBlockDistanceHeights = 1.5f;
constexpr float kBlockDistanceMin = 5.0f;
// Margins: the text's top is given this much room; a margin never starts beyond this.
constexpr float kMarginTopRoom = 5.0f;
constexpr float kMarginUnset = 999999.0f;
constexpr float kMarginEmptyPage = 72.0f;
// A table keeps at least this much room beside it, and its top and bottom rules this many of
// their widths (at least one point) above and below.
constexpr float kMarginTableSideMin = 36.0f;
constexpr float kMarginTableRuleWidths = 2.0f;

Column* columnAt(JXArray* a, long i) {
    return static_cast<Column*>(a->objectAtIndex((int)i));
}

float bottomOf(JXRect r) {
    return r.origin.y + r.size.height;
}

float firstLineHeight(Column* c) {
    return static_cast<Line*>(c->lineArray->firstObject())->lineFrame.size.height;
}

float lastLineHeight(Column* c) {
    return static_cast<Line*>(c->lineArray->lastObject())->lineFrame.size.height;
}

float gapBetween(Column* upper, Column* lower) {
    return lower->columnGroupFrame.origin.y - bottomOf(upper->columnGroupFrame);
}

// Whether the block may take line m (lines[m]) after its accepted candidate.
bool blockTakes(JXArray* lines, long s, long k, Column* accepted, Column* grown) {
    long m = s + k;
    long n = lines->count;
    Column* lineL = columnAt(lines, m - 1);
    Column* lineM = columnAt(lines, m);
    float gap = gapBetween(lineL, lineM);
    float maxGap =
        std::max(kBlockDistanceHeights * std::min(lastLineHeight(lineL), firstLineHeight(lineM)),
                 kBlockDistanceMin);
    long before = accepted->columnSpaceCount(), after = grown->columnSpaceCount();
    if (after < before)
        return false;
    if (after == before) {
        if (after < lineM->columnSpaceCount() || gap > maxGap)
            return false;
        return grown->isPDFScanIndexContinuousRunTextInEveryColumn();
    }
    if (after < lineM->columnSpaceCount())
        return false;
    if (k < n - s - 2) {
        if (gap > maxGap)
            return false;
        return !(gapBetween(lineM, columnAt(lines, m + 1)) < gap);
    }
    return !(gap > maxGap);
}

JXArray* linesOfColumns(JXArray* columns) {
    auto* lines = new JXArray();
    for (long i = 0; i < columns->count; i++)
        lines->addObjectsFromArray(columnAt(columns, i)->lineArray);
    return lines;
}

} // namespace

bool JXDocxPage::createPageWithColumnLayout() {
    // Lines of upright text, top to bottom: each run with its place in the page's array, so
    // that the blanks leave that array in one pass.
    struct Upright {
        float yBase;
        long index;
    };
    std::vector<Upright> order;
    // The page's runs are read through locals: nothing here changes the array, and the calls
    // in the loops would otherwise have it read again for each run.
    JXObject* const* runSlots = allRunTextArray->slots;
    const long runCount = allRunTextArray->count;
    order.reserve((size_t)runCount);
    for (long i = 0; i < runCount; i++) {
        auto* run = static_cast<JXDocxRunText*>(runSlots[i]);
        if (!JXDocxIsSideRunText(run) && run->text->byteLength > 0)
            order.push_back(Upright{run->ctmInfo.yBase, i});
    }
    auto above = [](const Upright& a, const Upright& b) { return a.yBase < b.yBase; };
    // Text drawn top to bottom is in order already but for a few lines drawn out of turn; a
    // baseline that does not compare leaves the sort its own order.
    bool comparable = std::none_of(order.begin(), order.end(),
                                   [](const Upright& o) { return std::isnan(o.yBase); });
    if (!comparable)
        std::stable_sort(order.begin(), order.end(), above);
    else
        JXDocxMergeAscendingStretches(order, above);
    bool finite = std::all_of(order.begin(), order.end(),
                              [](const Upright& o) { return std::isfinite(o.yBase); });
    auto* lineGroups = new JXArray();
    auto* dropped = new JXArray();
    std::vector<char> droppedAt;
    if (finite) {
        // Sorted finite baselines put each line's runs next to each other: they are taken in
        // one pass over the order, the blanks left out.
        for (size_t start = 0; start < order.size();) {
            if (isStopped())
                break;
            size_t end = start + 1;
            while (end < order.size() &&
                   JXDocxRunText::IsSameBaseLine(order[start].yBase, order[end].yBase))
                end++;
            auto* group = new JXArray((int)(end - start));
            for (; start < end; start++) {
                auto* run = static_cast<JXDocxRunText*>(runSlots[order[start].index]);
                // A glyph of one byte above the blanks is no blank: most runs are told so
                // without the full test.
                const JXString* t = run->text;
                bool glyph = t->byteLength == 1 && t->buffer != nullptr &&
                             (unsigned char)t->buffer[0] > ' ';
                if (glyph || !run->isBankSpaceRunText()) {
                    group->addObject(run);
                } else {
                    if (droppedAt.empty())
                        droppedAt.resize((size_t)allRunTextArray->count, 0);
                    droppedAt[(size_t)order[start].index] = 1;
                }
            }
            if (group->count > 0)
                lineGroups->addObject(group);
            group->release();
        }
    } else {
        // Each line is gathered from and taken out of what remains.
        auto* remaining = new JXArray((int)order.size());
        for (const Upright& o : order)
            remaining->addObject(allRunTextArray->slots[o.index]);
        while (remaining->count > 0) {
            if (isStopped())
                break;
            JXArray* group = JXDocxRunText::CollectSameBaseLineRunTexts(remaining);
            if (group == nullptr || group->count == 0) {
                if (group)
                    group->release();
                remaining->removeObjectAtIndex(0);
                continue;
            }
            remaining->removeObjectsInArray(group);
            JXArray* blanks = Line::FindBlankSpaceRunTextArray(group);
            dropped->addObjectsFromArray(blanks);
            group->removeObjectsInArray(blanks);
            blanks->release();
            if (group->count > 0)
                lineGroups->addObject(group);
            group->release();
        }
        remaining->release();
    }
    // Nothing to lay out: the page's lines are written one by one instead, upright ones too,
    // made from the runs as they are before the blanks leave them.
    if (lineGroups->count == 0)
        buildTextLines(false);
    // Without the blanks the drawing and text order close up again, so runs that followed
    // one another across a blank still count as continuous.
    if (!droppedAt.empty()) {
        JXDocxMarkRunsAfterBlanks(allRunTextArray->slots, allRunTextArray->count,
                                  [&](long i) { return droppedAt[(size_t)i] != 0; });
        if (allRunTextArray->refCount.load() == 1) {
            // Nobody else sees the array: the kept runs close up in place, each keeping the
            // array's one reference, and only the blanks are released.
            allRunTextArray->removeObjectsAtFlaggedIndexes(droppedAt.data());
        } else {
            auto* kept = new JXArray((int)allRunTextArray->count);
            for (long i = 0; i < allRunTextArray->count; i++)
                if (!droppedAt[(size_t)i])
                    kept->addObject(allRunTextArray->slots[i]);
            allRunTextArray->release();
            allRunTextArray = kept;
        }
    }
    if (dropped->count > 0)
        allRunTextArray->removeObjectsInArray(dropped);
    if (!droppedAt.empty() || dropped->count > 0) {
        updateAllPDFScanIndex();
        JXDocxRunText::UpdateRunTextArrayPDFScanIndex(allRunTextArray);
    }
    dropped->release();
    // Each line's gaps tell its letter gaps from its word gaps before its runs are joined.
    if (!isStopped())
        JXDocxSettleLineWordGaps(lineGroups);
    auto* lines = new JXArray();
    JXDocxFontAnswers& answers = JXDocxFontAnswers::ForThisThread();
    for (long i = 0; i < lineGroups->count; i++) {
        // The groups are not changed again: the line shares its group rather than copying it.
        auto* line =
            new Line(static_cast<JXArray*>(lineGroups->objectAtIndex((int)i))->retain(), &answers);
        lines->addObject(line);
        line->release();
    }
    lineGroups->release();
    // A large initial floats beside its lines rather than making one line of them tall. The
    // lines' bands it finds serve the merging of lines below when it takes none.
    JXArray* bands = nullptr;
    convertLargeInitials2TextBox(lines, &bands);
    if (lines->count == 0 || isStopped()) {
        if (bands != nullptr)
            bands->release();
        lines->release();
        return false;
    }

    // One single-line column per merged line, then blocks of lines sharing their columns.
    JXArray* groups = bands != nullptr ? JXDocxPageSection::CreateLineArrayMergedFromBands(bands)
                                       : JXDocxPageSection::CreateLineArrayMerged(lines);
    lines->release();
    auto* merged = new JXArray();
    for (long i = 0; i < groups->count; i++) {
        Column* c =
            Column::CreateRunTextColumn(static_cast<JXArray*>(groups->objectAtIndex((int)i)), true);
        merged->addObject(c);
        c->release();
    }
    groups->release();
    auto* blocks = new JXArray();
    for (long s = 0; s < merged->count;) {
        Column* accepted = columnAt(merged, s)->retain();
        long k = 1;
        while (s + k < merged->count && !isStopped()) {
            Column* grown = Column::CreateMergedRunTextColumn(accepted, columnAt(merged, s + k));
            if (!blockTakes(merged, s, k, accepted, grown)) {
                grown->release();
                break;
            }
            accepted->release();
            accepted = grown;
            k++;
        }
        blocks->addObject(accepted);
        accepted->release();
        s += k;
    }
    merged->release();

    auto joinRuns = [](JXArray* from, JXArray* (*find)(JXArray*), bool mode) {
        auto* out = new JXArray();
        auto* work = new JXArray(from);
        while (work->count > 0) {
            JXArray* taken = find(work);
            if (taken->count == 0)
                taken->addObject(work->firstObject());
            if (taken->count == 1) {
                out->addObject(taken->firstObject());
            } else {
                JXArray* all = linesOfColumns(taken);
                Column* c = Column::CreateRunTextColumn(all, mode);
                out->addObject(c);
                c->release();
                all->release();
            }
            work->removeObjectsInArray(taken);
            taken->release();
        }
        work->release();
        return out;
    };
    JXArray* columns = joinRuns(blocks, &Column::FindMergeRunTextColumnArray, true);
    blocks->release();
    JXArray* singles = joinRuns(columns, &Column::FindSingleRunTextColumnArray, false);
    columns->release();
    columns = singles;
    for (long i = 0; i < columns->count; i++) {
        Column* c = columnAt(columns, i);
        c->createColumGroup();
        c->optimizeColumnSpaces();
        c->createColumGroup();
        c->optimizeColumnGroups();
    }

    computePageMargins(columns);

    for (JXDocxPageSection* s : pageSectionArray)
        delete s;
    pageSectionArray.clear();
    const JXDocx_PgMar& mar = sectProperty.pgMar;
    float W = sectProperty.pgSz.width, H = sectProperty.pgSz.height;
    long N = columns->count;
    for (long i = 0; i < N; i++) {
        Column* c = columnAt(columns, i);
        JXDocxPageSection* previous = pageSectionArray.empty() ? nullptr : pageSectionArray.back();
        float y = previous ? bottomOf(previous->sectionFrame) : mar.top;
        float h = (i == N - 1) ? H - mar.bottom - y : bottomOf(c->columnGroupFrame) - y;
        auto* section = new JXDocxPageSection(this, sectProperty);
        section->sectionFrame = JXRect{{mar.left, y}, {W - mar.left - mar.right, h}};
        section->columnGroupFrame = c->columnGroupFrame;
        section->previousSection = previous;
        section->sectionArea = 0;
        section->isPageHeadSection = i == 0;
        section->isPageFootSection = i == N - 1;
        section->isDocumentFirstPage = isDocumentFirstPage;
        section->isDocumentLastPage = isDocumentLastPage;
        pageSectionArray.push_back(section);
        section->setColumnGroupArray(c->columnGroupArray);
        section->optimizeParagraphs();
    }
    columns->release();
    if (!pageSectionArray.empty()) {
        // Turned text keeps its own simple lines, written with the page's pictures.
        for (int i = 0; i < (int)textLines->count; i++) {
            auto* first = static_cast<JXDocxRunText*>(textLineAt(i)->runTextArray->firstObject());
            if (first && JXDocxIsSideRunText(first))
                pageSectionArray.front()->addLine(i);
        }
    }
    return !pageSectionArray.empty();
}

// The largest margins the columns' frames and the tables leave, in Word's steps; 72 on every
// side of a page with neither.
void JXDocxPage::computePageMargins(JXArray* columns) {
    float W = sectProperty.pgSz.width, H = sectProperty.pgSz.height;
    long n = columns != nullptr ? columns->count : 0;
    JXDocx_PgMar raw{
        kMarginEmptyPage, kMarginEmptyPage, kMarginEmptyPage, kMarginEmptyPage, 0, 0, 0};
    if (n > 0) {
        raw = JXDocx_PgMar{kMarginUnset, kMarginUnset, kMarginUnset, kMarginUnset, 0, 0, 0};
        for (long i = 0; i < n; i++) {
            JXRect F = columnAt(columns, i)->columnGroupFrame;
            raw.top = std::min(raw.top, std::max(F.origin.y - kMarginTopRoom, 0.0f));
            raw.left = std::min(raw.left, std::max(F.origin.x, 0.0f));
            raw.right = std::min(raw.right, std::max(W - F.origin.x - F.size.width - 1, 0.0f));
        }
        if (JXDocxRunText* lowest = JXDocxRunText::FindBottomAfterRunText(allRunTextArray))
            raw.bottom = std::min(kMarginUnset, std::max(H - lowest->doubleBottomLine() - 1, 0.0f));
    }
    for (long i = 0; allTableArray != nullptr && i < allTableArray->count; i++) {
        auto* table = static_cast<JXDocxTable*>(allTableArray->objectAtIndex((int)i));
        float rules = DisplayBoarderSize(table->tblProperty.borders.top) +
                      DisplayBoarderSize(table->tblProperty.borders.bottom);
        float grow = kMarginTableRuleWidths * std::max(1.0f, rules);
        JXRect R = table->bounds;
        R.origin.y -= grow;
        R.size.height += 2 * grow;
        raw.top = std::min(raw.top, std::max(R.origin.y - kMarginTopRoom, 0.0f));
        raw.left = std::min(raw.left, std::max(R.origin.x, kMarginTableSideMin));
        raw.right =
            std::min(raw.right, std::max(W - R.origin.x - R.size.width, kMarginTableSideMin));
        raw.bottom = std::min(raw.bottom, std::max(H - R.origin.y - R.size.height, 0.0f));
    }
    sectProperty.pgMar = bestPgMarWithMaxPGMar(raw);
}
