// A slide's side bar of navigation items (over a picture or a fill that covers the slide, or on
// a page wider than high): the items stand at their places in boxes on the page rather than in the
// text flow, where each would take a line of the reader's height beside the slide's own text and
// push the bar's last items onto a page of their own.

#include "foundation/JXArray.h"
#include "word/JXDocxDocument.h"
#include "word/JXDocxPage.h"
#include "word/JXDocxPageSection.h"
#include "word/JXDocxPathInfo.h"
#include "word/JXDocxRunImage.h"
#include "word/JXDocxRunPath.h"
#include "word/JXDocxRunText.h"
#include "word/internal/JXDocxRunRows.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The picture or fill behind the slide covers at least this share of the page.
constexpr float kBackdropShare = 0.8f;
// A table's first column has its other cells on the items' lines; a bar's items share a line
// with the slide's text by chance, if ever: at most this share of them may.
constexpr float kSharedLineShare = 0.25f;
// Baselines within this many ems of each other are one line.
constexpr float kSameLineEm = 0.15f;
// The bar keeps to this share of the page's width at its left or right side.
constexpr float kSideShare = 0.3f;
// An item is short: a word or two of a button.
constexpr long kItemBytesMax = 40;
// The bar holds at least this many items, runs down at least this share of the page's height
// and reaches into the lowest kLowShare of it, where the flow runs out of room.
constexpr size_t kItemsMin = 8;
constexpr float kSpanShare = 0.5f;
constexpr float kLowShare = 0.15f;

constexpr auto topOf = JXDocxRunTop;
constexpr auto bottomOf = JXDocxRunBottom;

bool isUpright(JXDocxRunText* run) {
    return !JXDocxIsSideRunText(run) && run->text != nullptr && run->text->byteLength > 0 &&
           std::isfinite(topOf(run)) && std::isfinite(bottomOf(run)) &&
           std::isfinite(run->ctmInfo.xLeft) && std::isfinite(run->ctmInfo.xRight) &&
           run->ctmInfo.frame.size.height > 0;
}

// A part of a row: the row's runs stand together unless a tab's gap parts them.
struct Part {
    std::vector<JXDocxRunText*> runs;
    float left, right, top, bottom;
    long bytes;
    float baseline, size;
};

// The page's parts of upright text, row by row: runs whose middles lie within a row's band,
// parted where they stand a tab's gap apart.
std::vector<Part> partsOf(JXArray* texts) {
    std::vector<JXDocxRunText*> runs;
    for (long i = 0; i < texts->count; i++) {
        auto* run = static_cast<JXDocxRunText*>(texts->slots[i]);
        if (isUpright(run))
            runs.push_back(run);
    }
    std::vector<std::vector<JXDocxRunText*>> rows = JXDocxRowsByMiddle(std::move(runs));
    std::vector<Part> parts;
    for (std::vector<JXDocxRunText*>& row : rows) {
        std::stable_sort(row.begin(), row.end(), [](JXDocxRunText* a, JXDocxRunText* b) {
            return a->ctmInfo.xLeft < b->ctmInfo.xLeft;
        });
        size_t first = parts.size();
        for (JXDocxRunText* run : row) {
            float em = run->ctmInfo.fontSize.height;
            if (parts.size() == first ||
                run->ctmInfo.xLeft - parts.back().right > kJXDocxTabGapEm * em)
                parts.push_back({{},
                                 run->ctmInfo.xLeft,
                                 run->ctmInfo.xRight,
                                 topOf(run),
                                 bottomOf(run),
                                 0,
                                 run->ctmInfo.yBase,
                                 em});
            Part& p = parts.back();
            p.runs.push_back(run);
            p.left = std::min(p.left, run->ctmInfo.xLeft);
            p.right = std::max(p.right, run->ctmInfo.xRight);
            p.top = std::min(p.top, topOf(run));
            p.bottom = std::max(p.bottom, bottomOf(run));
            if (!run->isBankSpaceRunText())
                p.bytes += run->text->byteLength;
        }
    }
    return parts;
}

} // namespace

void JXDocxPage::placeSideBarOnPage() {
    if (document == nullptr || document->outputKind != JXDocxOutputKind_Docx)
        return;
    const float width = sectProperty.pgSz.width, height = sectProperty.pgSz.height;
    if (!(width > 0) || !(height > 0))
        return;
    auto covers = [&](JXRect r) {
        float w = std::min(r.origin.x + r.size.width, width) - std::max(r.origin.x, 0.0f);
        float h = std::min(r.origin.y + r.size.height, height) - std::max(r.origin.y, 0.0f);
        return w > 0 && h > 0 && w * h >= kBackdropShare * width * height;
    };
    bool slide = width > height;
    for (long i = 0; i < allRunImageArray->count && !slide; i++)
        slide = covers(static_cast<JXDocxRunImage*>(allRunImageArray->slots[i])->displayRect());
    for (long i = 0; i < allRunPathArray->count && !slide; i++) {
        auto* path = static_cast<JXDocxRunPath*>(allRunPathArray->slots[i]);
        slide = path->pathInfo != nullptr && path->pathInfo->filled && covers(path->displayRect());
    }
    if (!slide)
        return;
    std::vector<Part> parts = partsOf(allRunTextArray);
    bool changed = false;
    for (int side = 0; side < 2; side++) {
        auto atSide = [&](const Part& p) {
            return side == 0 ? p.right <= kSideShare * width : p.left >= (1 - kSideShare) * width;
        };
        std::vector<const Part*> items;
        float left = INFINITY, right = -INFINITY, top = INFINITY, bottom = -INFINITY;
        // A paragraph at the side makes it a column of text, not a bar of buttons.
        bool paragraph = false;
        for (const Part& p : parts) {
            if (p.bytes == 0 || !atSide(p))
                continue;
            paragraph = paragraph || p.bytes > kItemBytesMax;
            items.push_back(&p);
            left = std::min(left, p.left);
            right = std::max(right, p.right);
            top = std::min(top, p.top);
            bottom = std::max(bottom, p.bottom);
        }
        if (paragraph || items.size() < kItemsMin || bottom - top < kSpanShare * height ||
            bottom < (1 - kLowShare) * height)
            continue;
        // Nothing else stands in the bar's band: text reaching into it is the slide's own. And
        // some of the page's own text stands beside the bar: without any, the items are the
        // page's text (a form's labels, a list under its heading), which flows in their order
        // and keeps to its page.
        bool alone = true, besideText = false;
        for (const Part& p : parts) {
            if (p.bytes == 0 || atSide(p) || p.bottom <= top || p.top >= bottom)
                continue;
            if (p.right > left && p.left < right)
                alone = false;
            else
                besideText = true;
        }
        size_t shared = 0;
        for (const Part* item : items) {
            bool onLine = false;
            for (const Part& p : parts)
                onLine = onLine || (&p != item && p.bytes > 0 &&
                                    std::fabs(p.baseline - item->baseline) <=
                                        kSameLineEm * std::min(p.size, item->size));
            shared += onLine ? 1 : 0;
        }
        if (!alone || !besideText || shared > kSharedLineShare * items.size())
            continue;
        auto* bar = new JXArray();
        for (const Part* p : items)
            for (JXDocxRunText* run : p->runs)
                bar->addObject(run);
        changed = placeRunsOnPage(bar) || changed;
        bar->release();
    }
    if (changed)
        updateAllPDFScanIndex();
}
