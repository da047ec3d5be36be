// The page's table step: which paths may be ruling lines, which candidate areas hold up against
// the rest of the page, and which text, images and paths go into the tables built from them.
#include "foundation/JXArray.h"
#include "word/JXDocxPage.h"
#include "word/JXDocxPathInfo.h"
#include "word/JXDocxRunImage.h"
#include "word/JXDocxRunPath.h"
#include "word/JXDocxRunText.h"
#include "word/JXDocxTable.h"
#include "word/JXDocxTableArea.h"
#include "word/JXDocxTableParser.h"
#include "word/internal/JXDocxTableHelpers.h"

#include <algorithm>
#include <unordered_map>

using jxtable::at;
using jxtable::countOf;

namespace {

// Pages of more paths than this are drawings, rendered to pictures rather than searched.
constexpr long kTablePathsMax = 2000;
// An area within this much of both page sides is the page, not a table.
constexpr float kWholePageMargin = 5.0f;
// An area narrower and lower than this is too small for a table.
constexpr float kTableSideMin = 32.0f;
// Shapes inside an area: its bounds grown by this, overlapped by more than kOverlapMin.
constexpr float kShapeGrow = 1.0f;
constexpr float kOverlapMin = 1.0f;
// Crossing lines: the area grown by this; paths thicker than kCrossingSideMin count, and more
// than one per kCrossingWidthPerLine of the grown width rejects the area.
constexpr float kCrossingGrow = 5.1f;
constexpr float kCrossingSideMin = 3.1f;
constexpr float kCrossingWidthPerLine = 96.0f;
// A run goes into an area when more than this share of its box lies in it.
constexpr double kInAreaShare = 0.5;
// A picture counts as the page's background when it holds the page inset by this share of
// the page width on every side.
constexpr float kBackgroundInsetShare = 0.25f;
// A filled path beneath the area is its background when it covers more than this share.
constexpr double kBackgroundCover = 0.75;

bool overlapsMoreThanHalf(JXRect area, JXRect box) {
    JXRect in = JXRectIntersection(area, box);
    return (double)in.size.width * in.size.height >
           (double)box.size.width * box.size.height * kInAreaShare;
}

bool inScanRange(JXDocxRun* run, JXDocxTableArea* area) {
    return run->pdfScanIndex >= area->minPathPDFScanIndex &&
           run->pdfScanIndex <= area->maxPathPDFScanIndex;
}

bool isTransparent(JXDocxRunPath* path) {
    JXDocxPathInfo* info = path->getPathInfo();
    return info != nullptr && info->isTransparent();
}

JXArray* areaPathsOf(JXArray* areas) {
    auto* all = new JXArray();
    for (long i = 0; i < countOf(areas); i++) {
        JXArray* paths = at<JXDocxTableArea>(areas, i)->runPaths;
        for (long k = 0; k < countOf(paths); k++)
            jxtable::addOnce(all, paths->slots[k]);
    }
    return all;
}

// Gives each run of the page's array that lies mostly inside an area to the first nested area
// holding it as well, or else to the area itself.
template <class Run>
void distributeRuns(JXArray* pageRuns, JXArray* areas, std::atomic<bool>* stop,
                    bool (JXDocxTableArea::*add)(Run*), JXArray* JXDocxTableArea::*held) {
    auto* rest = new JXArray(pageRuns);
    // Each area takes a run once; its array is changed only here meanwhile.
    std::unordered_map<JXDocxTableArea*, jxtable::OnceAdder> adders;
    auto give = [&](JXDocxTableArea* target, Run* run) {
        if (target->*held == nullptr) {
            (target->*add)(run);
            return;
        }
        adders.try_emplace(target, target->*held).first->second.add(run);
    };
    for (long a = 0; a < areas->count && !jxtable::stopped(stop); a++) {
        auto* area = at<JXDocxTableArea>(areas, a);
        for (long i = 0; i < rest->count; i++) {
            auto* run = at<Run>(rest, i);
            JXRect box = run->displayRect();
            if (!overlapsMoreThanHalf(area->bounds, box))
                continue;
            JXDocxTableArea* target = area;
            for (long n = 0; n < countOf(area->nestedTableAreas); n++) {
                auto* nested = at<JXDocxTableArea>(area->nestedTableAreas, n);
                if (overlapsMoreThanHalf(nested->bounds, box)) {
                    target = nested;
                    break;
                }
            }
            give(target, run);
        }
        if (area->*held)
            rest->removeObjectsInArray(area->*held);
        for (long n = 0; n < countOf(area->nestedTableAreas); n++)
            if (JXArray* taken = at<JXDocxTableArea>(area->nestedTableAreas, n)->*held)
                rest->removeObjectsInArray(taken);
    }
    rest->release();
}

void removeFrom(JXArray* work, JXArray* found) {
    if (found) {
        if (found->count > 0)
            work->removeObjectsInArray(found);
        found->release();
    }
}

} // namespace

void JXDocxPage::convertPath2TableIfNeed() {
    if (allRunPathArray->count == 0) {
        allTableArray->release();
        allTableArray = new JXArray();
        return;
    }
    if (allRunPathArray->count > kTablePathsMax)
        return;
    // Thin filled boxes drawn as rules are lines to the table search, and on the page.
    if (JXArray* lines = JXDocxRunPath::ConvertRect2LineIfNeed(allRunPathArray)) {
        allRunPathArray->release();
        allRunPathArray = lines;
        updateAllPDFScanIndex();
    }
    std::atomic<bool>* stop = stopFlag;
    auto* parser = new JXDocxTableParser();
    parser->page = this;
    parser->pageSize = pageSize();

    auto* work = new JXArray(allRunPathArray);
    removeFrom(work, JXDocxRunPath::FindAloneRects(work));
    if (isStopped()) {
        work->release();
        parser->release();
        return;
    }
    removeFrom(work, JXDocxRunPath::FindSmallRects(work));
    if (isStopped()) {
        work->release();
        parser->release();
        return;
    }
    removeFrom(work, JXDocxRunPath::FindAnnotationPaths(work));
    removeFrom(work, JXDocxRunPath::FindPageBackgroundRects(work, sectProperty));
    removeFrom(work, JXDocxRunPath::FindContentOutsideRects(work));
    if (isStopped()) {
        work->release();
        parser->release();
        return;
    }

    parser->begainPage();
    for (long i = 0; i < work->count && !isStopped(); i++)
        parser->addRunPathIfNeed(at<JXDocxRunPath>(work, i));
    work->release();
    JXArray* areas = parser->createAllTableAreas(stop);

    auto giveUp = [&]() {
        for (long i = 0; i < allRunPathArray->count; i++)
            at<JXDocxRunPath>(allRunPathArray, i)->isTableLine = false;
        parser->clearTableLineInvalidRunPaths();
        parser->endPage();
        areas->release();
        parser->release();
    };
    if (isStopped() || areas->count == 0) {
        giveUp();
        return;
    }

    // Shapes inside the areas.
    JXArray* ruling = areaPathsOf(areas);
    auto* shapes = new JXArray(allRunPathArray);
    shapes->removeObjectsInArray(ruling);
    ruling->release();
    for (long a = 0; a < areas->count && !isStopped(); a++) {
        auto* area = at<JXDocxTableArea>(areas, a);
        JXRect grown = JXRectInset(area->bounds, -kShapeGrow, -kShapeGrow);
        for (long i = 0; i < shapes->count;) {
            auto* path = at<JXDocxRunPath>(shapes, i);
            JXRect in = JXRectIntersection(grown, path->displayRect());
            if (!path->isInAnnotation && !path->isTableLine && inScanRange(path, area) &&
                !isTransparent(path) && in.size.width > kOverlapMin &&
                in.size.height > kOverlapMin) {
                if (area->otherRunPaths == nullptr)
                    area->otherRunPaths = new JXArray();
                area->otherRunPaths->addObject(path);
                shapes->removeObjectAtIndex(i);
            } else {
                i++;
            }
        }
    }
    shapes->release();

    // Size, validity and crossing lines.
    JXSize page = pageSize();
    auto* kept = new JXArray();
    for (long a = 0; a < areas->count && !isStopped(); a++) {
        auto* area = at<JXDocxTableArea>(areas, a);
        JXSize s = area->bounds.size;
        bool ok = !(s.width > page.width - kWholePageMargin &&
                    s.height > page.height - kWholePageMargin) &&
                  !(s.width < kTableSideMin && s.height < kTableSideMin) &&
                  area->isValidTableArea(stop);
        if (ok) {
            JXRect g = JXRectInset(area->bounds, -kCrossingGrow, -kCrossingGrow);
            long crossing = 0;
            for (long i = 0; i < allRunPathArray->count; i++) {
                auto* path = at<JXDocxRunPath>(allRunPathArray, i);
                JXRect box = path->displayRect();
                if (path->isInAnnotation || path->isTableLine || !inScanRange(path, area) ||
                    isTransparent(path) || box.size.width <= kCrossingSideMin ||
                    box.size.height <= kCrossingSideMin || jxtable::contains(g, box))
                    continue;
                JXRect in = JXRectIntersection(g, box);
                if (in.size.width > kOverlapMin || in.size.height > kOverlapMin)
                    crossing++;
            }
            ok = (float)crossing <= g.size.width / kCrossingWidthPerLine;
        }
        if (ok)
            kept->addObject(area);
        else
            area->setAllTableLinesInvalid();
    }
    areas->release();
    areas = kept;
    if (isStopped() || areas->count == 0) {
        giveUp();
        return;
    }

    distributeRuns<JXDocxRunText>(allRunTextArray, areas, stop, &JXDocxTableArea::addRunText,
                                  &JXDocxTableArea::runTexts);
    distributeRuns<JXDocxRunImage>(allRunImageArray, areas, stop, &JXDocxTableArea::addRunImage,
                                   &JXDocxTableArea::runImages);

    JXDocxRunImage* background =
        static_cast<JXDocxRunImage*>(JXDocxRunImage::FindBigRectRunImage(allRunImageArray));
    if (background != nullptr) {
        float inset = page.width * kBackgroundInsetShare;
        JXRect middle = JXRectInset(JXRect{{0, 0}, page}, inset, inset);
        if (!JXRectContainsRect(background->displayRect(), middle))
            background = nullptr;
    }

    auto* tables = new JXArray();
    for (long a = 0; a < areas->count && !isStopped(); a++) {
        auto* area = at<JXDocxTableArea>(areas, a);
        JXDocxTable* table = JXDocxTable::CreateTableWithTableArea(area, this);
        if (table == nullptr || table->runTextArray->count == 0) {
            // No table, or one without text: its lines go back to being drawn.
            area->setAllTableLinesInvalid();
            if (table)
                table->release();
            continue;
        }
        table->isWhiteBackground =
            background != nullptr && table->pdfScanIndex >= background->pdfScanIndex
                ? false
                : isPageWhiteBackground(area);
        table->tableNumber = (int)tables->count + 1;
        // A table holds no tables: the lines of areas inside it are drawn as shapes again
        // rather than leave the page with no table to show them.
        for (long n = 0; n < countOf(area->nestedTableAreas); n++)
            at<JXDocxTableArea>(area->nestedTableAreas, n)->setAllTableLinesInvalid();
        tables->addObject(table);
        table->release();
    }
    parser->clearTableLineInvalidRunPaths();
    parser->endPage();
    allTableArray->release();
    allTableArray = tables;

    auto* paths = new JXArray();
    for (long i = 0; i < allRunPathArray->count; i++)
        if (!at<JXDocxRunPath>(allRunPathArray, i)->isTableLine)
            paths->addObject(allRunPathArray->slots[i]);
    paths->sortUsingComparator(JXDocxRun::Comparator_SortRunByPDFScanIndex);
    allRunPathArray->release();
    allRunPathArray = paths;

    // Only the text that a cell holds leaves the page: a run lying across cell edges, in none
    // of them, stays in the main flow rather than vanish.
    for (long t = 0; t < tables->count && !isStopped(); t++) {
        JXArray* held = at<JXDocxTable>(tables, t)->allCellRunTexts();
        allRunTextArray->removeObjectsInArray(held);
        held->release();
    }

    if (parser->pageBordersType > 0) {
        sectProperty.pageBordersOn = parser->pageBordersType;
        sectProperty.pgBorders = parser->pageBorders;
    }
    areas->release();
    parser->release();
    updateAllPDFScanIndex();
}

bool JXDocxPage::isPageWhiteBackground(JXDocxTableArea* area) {
    double areaSize = (double)area->bounds.size.width * area->bounds.size.height;
    JXDocxRunPath* last = nullptr;
    for (long i = 0; i < allRunPathArray->count; i++) {
        auto* path = at<JXDocxRunPath>(allRunPathArray, i);
        JXDocxPathInfo* info = path->getPathInfo();
        if ((area->runPaths && area->runPaths->containObject(path)) ||
            path->pdfScanIndex >= area->minPathPDFScanIndex || info == nullptr || !info->filled)
            continue;
        JXRect in = JXRectIntersection(path->displayRect(), area->bounds);
        if (in.size.width > kOverlapMin && in.size.height > kOverlapMin &&
            (double)in.size.width * in.size.height > kBackgroundCover * areaSize &&
            (last == nullptr || path->pdfScanIndex >= last->pdfScanIndex))
            last = path;
    }
    return last == nullptr ||
           IsEqualColor(last->getPathInfo()->fillDocxColor, JXDocx_Color{255, 255, 255, 255});
}
