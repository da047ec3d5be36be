// Ruled rows that hold several records: statistics tables often rule a block of records as one
// row, each cell holding one value per record on lines that line up across the row. Written as
// one cell per column, every cell spaces its lines on its own and the values drift away from
// their records; cut between the lines, each record keeps one table row.
#include "foundation/JXArray.h"
#include "foundation/JXString.h"
#include "word/JXDocxRunText.h"
#include "word/JXDocxTable.h"
#include "word/JXDocxTableLine.h"
#include "word/JXDocxTablePoint.h"
#include "word/internal/JXDocxTableHelpers.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

using jxtable::at;
using jxtable::countOf;

namespace {

// Baselines closer than this are one line, in a cell and across the row.
constexpr float kSameLine = 1.0f;
// A row is cut only when this many of its cells, and at least half of them, hold text: a
// single cell of several lines is a paragraph that wraps.
constexpr long kMinFilledCells = 2;

struct TextLine {
    float base, top, bottom;
};

bool isBlank(JXDocxRunText* run) {
    const char* t = run->text != nullptr ? run->text->UTF8String() : nullptr;
    if (t == nullptr)
        return true;
    for (; *t != '\0'; t++)
        if (!std::isspace((unsigned char)*t))
            return false;
    return true;
}

void addToLines(std::vector<TextLine>& lines, JXDocxRunText* run) {
    JXRect f = run->displayRect();
    float base = run->ctmInfo.yBase;
    for (TextLine& l : lines)
        if (std::fabs(l.base - base) < kSameLine) {
            l.top = std::min(l.top, f.origin.y);
            l.bottom = std::max(l.bottom, JXRectGetMaxY(f));
            return;
        }
    lines.push_back({base, f.origin.y, JXRectGetMaxY(f)});
}

// The ys at which the row between the point rows top and bottom is cut; empty when its cells
// do not all hold the same lines.
std::vector<float> cutsOfRow(JXArray* top, JXArray* bottom, JXArray* runTexts) {
    long cells = top->count - 1;
    float y0 = at<JXDocxTablePoint>(top, 0)->point.y;
    float y1 = at<JXDocxTablePoint>(bottom, 0)->point.y;
    std::vector<std::vector<TextLine>> lines((size_t)cells);
    for (long k = 0; k < countOf(runTexts); k++) {
        auto* run = at<JXDocxRunText>(runTexts, k);
        JXRect f = run->displayRect();
        float cx = f.origin.x + f.size.width / 2, cy = f.origin.y + f.size.height / 2;
        if (!(cy > y0 && cy < y1) || isBlank(run))
            continue;
        if (JXDocxIsSideRunText(run))
            return {};
        for (long j = 0; j < cells; j++)
            if (cx >= at<JXDocxTablePoint>(top, j)->point.x &&
                cx < at<JXDocxTablePoint>(top, j + 1)->point.x) {
                addToLines(lines[(size_t)j], run);
                break;
            }
    }
    const std::vector<TextLine>* first = nullptr;
    long filled = 0;
    for (auto& cell : lines) {
        if (cell.empty())
            continue;
        std::sort(cell.begin(), cell.end(),
                  [](const TextLine& a, const TextLine& b) { return a.base < b.base; });
        if (first == nullptr)
            first = &cell;
        if (cell.size() < 2 || cell.size() != first->size())
            return {};
        for (size_t m = 0; m < cell.size(); m++)
            if (std::fabs(cell[m].base - (*first)[m].base) >= kSameLine)
                return {};
        filled++;
    }
    if (filled < kMinFilledCells || filled * 2 < cells)
        return {};
    // Each cut lies halfway between the lowest bottom of one line and the highest top of the
    // next, so every glyph stays mostly on its own side.
    std::vector<float> cuts;
    for (size_t m = 0; m + 1 < first->size(); m++) {
        float low = y0, high = y1;
        for (const auto& cell : lines)
            if (!cell.empty()) {
                low = std::max(low, cell[m].bottom);
                high = std::min(high, cell[m + 1].top);
            }
        float cut = (low + high) / 2;
        if (!(cut > (*first)[m].base && cut < (*first)[m + 1].base) ||
            (!cuts.empty() && cut <= cuts.back()) || cut <= y0 || cut >= y1)
            return {};
        cuts.push_back(cut);
    }
    return cuts;
}

// A row of new points at y, under the points of top: each takes the vertical lines that run
// through both its neighbours above and below, so the cut cells keep their side borders.
JXArray* cutRow(JXArray* top, JXArray* bottom, float y) {
    auto* row = new JXArray();
    for (long j = 0; j < top->count; j++) {
        auto* above = at<JXDocxTablePoint>(top, j);
        auto* below = at<JXDocxTablePoint>(bottom, j);
        auto* through = new JXArray();
        for (long k = 0; k < countOf(above->interTableLines); k++) {
            auto* line = at<JXDocxTableLine>(above->interTableLines, k);
            if (!line->isHorizontalLine && below->interTableLines != nullptr &&
                below->interTableLines->containObject(line))
                through->addObject(line);
        }
        auto* p = new JXDocxTablePoint();
        p->type = kTablePointTextLineCut;
        p->point = JXPoint{above->point.x, y};
        p->setInterTableLines(through);
        through->release();
        row->addObject(p);
        p->release();
    }
    return row;
}

} // namespace

JXArray* JXDocxTable::PointRowsCutAtTextLines(JXArray* pointRows, JXArray* runTexts) {
    auto* rows = new JXArray();
    for (long i = 0; i < countOf(pointRows); i++) {
        auto* top = at<JXArray>(pointRows, i);
        rows->addObject(top);
        if (i + 1 >= pointRows->count)
            break;
        auto* bottom = at<JXArray>(pointRows, i + 1);
        for (float y : cutsOfRow(top, bottom, runTexts)) {
            JXArray* cut = cutRow(top, bottom, y);
            rows->addObject(cut);
            cut->release();
        }
    }
    return rows;
}
