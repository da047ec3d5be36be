// The page's foot: page numbers, running footers and what else stands apart below the text at
// the bottom of a page. A reader sets the text a little taller than the PDF often enough (a
// face drawn a little wider, a table's padding): written at the end of the flow, the foot
// would ride on that text and be pushed onto a page of its own. It floats at its place on the
// page instead, in a box that grows to fit its lines, and the text above may take its room.
#include "foundation/JXArray.h"
#include "word/JXDocxDocument.h"
#include "word/JXDocxPage.h"
#include "word/JXDocxPageSection.h"
#include "word/JXDocxRunText.h"
#include "word/JXDocxRunTextBox.h"
#include "word/JXDocxRunTextLine.h"
#include "word/JXDocxTable.h"
#include "word/internal/JXDocxPageFeet.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// The foot lies in the lowest share of the page (kJXDocxFootZone), and is at most this share of
// its height: the page numbers and running footers of the corpus's reports, papers and manuals
// are one or two lines of 6 to 10 points.
constexpr float kFootZone = kJXDocxFootZone;
constexpr float kFootHeightMax = 0.15f;
// A foot has at most this many rows (a footer's title over its date or page number), unless
// each of its rows recurs from page to page; rows of one foot stand closer than this share of
// the lower height of the two, as the two-line footers of the corpus do (a gap of a quarter to
// a half of a line), where text above stands a line or more apart.
constexpr size_t kFootRowsMax = 2;
constexpr float kFootRowJoin = 0.8f;
// On a page of a document of one page, which has nothing to recur on, the foot stands apart
// from the body by its size when its largest face is at most this share of the body's usual
// size: the corpus's footers are set at 0.6 to 0.9 of their body text (8 pt under 11, 9 under
// 10, 10 under 11), a closing line or a signature at the body's own size.
constexpr float kFootSmaller = 0.92f;
// A part's box ends this far before the next part begins.
constexpr float kFootBoxGap = 2.0f;
// A band of rows reaches this far to either side, beyond any page.
constexpr float kFootBandReach = 1e6f;

// A band of runs that share their height on the page.
struct Row {
    float top, bottom, lineHeight;
};

float topOf(JXDocxRunText* run) {
    return run->ctmInfo.frame.origin.y;
}

float bottomOf(JXDocxRunText* run) {
    return run->ctmInfo.frame.origin.y + run->ctmInfo.frame.size.height;
}

bool isUprightText(JXDocxRunText* run) {
    return !JXDocxIsSideRunText(run) && run->text != nullptr && run->text->byteLength > 0 &&
           std::isfinite(topOf(run)) && std::isfinite(bottomOf(run)) &&
           run->ctmInfo.frame.size.height > 0;
}

float sizeOf(JXDocxRunText* run) {
    return run->ctmInfo.fontSize.height;
}

// The size most of the runs' letters are set in, the body's usual size; 0 for none.
float usualSize(const std::vector<JXDocxRunText*>& runs) {
    std::vector<std::pair<float, long>> sizes;
    for (JXDocxRunText* run : runs) {
        float size = std::round(sizeOf(run) * 2) / 2;
        if (!(size > 0))
            continue;
        auto at = std::find_if(sizes.begin(), sizes.end(),
                               [size](const std::pair<float, long>& s) { return s.first == size; });
        if (at == sizes.end())
            sizes.emplace_back(size, run->text->byteLength);
        else
            at->second += run->text->byteLength;
    }
    auto most =
        std::max_element(sizes.begin(), sizes.end(),
                         [](const std::pair<float, long>& a, const std::pair<float, long>& b) {
                             return a.second < b.second;
                         });
    return most != sizes.end() ? most->first : 0;
}

// The foot's parts, left to right: runs set further apart than a tab's gap stand apart (a
// footer's title, its date, the page number).
std::vector<std::vector<JXDocxRunText*>> footParts(JXArray* foot) {
    std::vector<JXDocxRunText*> runs;
    for (long i = 0; i < foot->count; i++)
        runs.push_back(static_cast<JXDocxRunText*>(foot->slots[i]));
    std::stable_sort(runs.begin(), runs.end(), [](JXDocxRunText* a, JXDocxRunText* b) {
        return a->ctmInfo.xLeft < b->ctmInfo.xLeft;
    });
    std::vector<std::vector<JXDocxRunText*>> parts;
    float right = 0;
    for (JXDocxRunText* run : runs) {
        float em = sizeOf(run);
        if (parts.empty() || run->ctmInfo.xLeft - right > kJXDocxTabGapEm * em) {
            parts.emplace_back();
            right = run->ctmInfo.xRight;
        }
        parts.back().push_back(run);
        right = std::max(right, run->ctmInfo.xRight);
    }
    return parts;
}

// A part's text, left to right, a blank where its runs stand a word's gap apart.
std::string partText(const std::vector<JXDocxRunText*>& part) {
    std::string text;
    float right = 0;
    for (JXDocxRunText* run : part) {
        if (!text.empty() && run->ctmInfo.xLeft - right > JXDocxPageFeet::kWordGapEm * sizeOf(run))
            text += ' ';
        text += run->text->UTF8String();
        right = run->ctmInfo.xRight;
    }
    return text;
}

} // namespace

JXArray* JXDocxPage::findPageFootRunTexts(float* textBottom) {
    float pageHeight = sectProperty.pgSz.height;
    if (!(pageHeight > 0))
        return nullptr;
    // The rows of the page's upright text, top to bottom.
    std::vector<JXDocxRunText*> runs;
    for (long i = 0; i < allRunTextArray->count; i++) {
        auto* run = static_cast<JXDocxRunText*>(allRunTextArray->slots[i]);
        if (isUprightText(run) && !run->isBankSpaceRunText())
            runs.push_back(run);
    }
    if (runs.empty())
        return nullptr;
    // The tables' text has left the page's runs: each table stands as one tall row.
    std::vector<Row> boxes;
    for (JXDocxRunText* run : runs)
        boxes.push_back(Row{topOf(run), bottomOf(run), run->ctmInfo.frame.size.height});
    for (long i = 0; allTableArray != nullptr && i < allTableArray->count; i++) {
        JXRect r = static_cast<JXDocxTable*>(allTableArray->slots[i])->bounds;
        if (std::isfinite(r.origin.y) && std::isfinite(r.size.height) && r.size.height > 0)
            boxes.push_back(Row{r.origin.y, r.origin.y + r.size.height, r.size.height});
    }
    std::stable_sort(boxes.begin(), boxes.end(),
                     [](const Row& a, const Row& b) { return a.top < b.top; });
    std::vector<Row> rows;
    for (const Row& box : boxes) {
        if (!rows.empty() && box.top < rows.back().bottom) {
            Row& row = rows.back();
            row.bottom = std::max(row.bottom, box.bottom);
            row.lineHeight = std::max(row.lineHeight, box.lineHeight);
        } else {
            rows.push_back(box);
        }
    }
    if (rows.size() < 2)
        return nullptr;
    const size_t last = rows.size() - 1;
    // Whether the row and the one below it stand as close as rows of one footer.
    auto joined = [&](size_t row) {
        const Row& above = rows[row];
        const Row& below = rows[row + 1];
        return below.top - above.bottom <=
               kFootRowJoin * std::min(above.lineHeight, below.lineHeight);
    };
    const JXDocxPageFeet* feet = document != nullptr ? document->pageFeet.get() : nullptr;
    bool known = feet != nullptr && feet->knows(pageIndex);
    // What the rows from one to another say of the foot.
    auto band = [&](size_t from, size_t to) {
        return known ? feet->bandIn(pageIndex,
                                    JXRect{{-kFootBandReach, rows[from].top},
                                           {2 * kFootBandReach, rows[to].bottom - rows[from].top}})
                     : JXDocxFootBand{};
    };
    auto eachRowIsFoot = [&](size_t from, size_t to) {
        for (size_t r = from; r <= to; r++)
            if (!band(r, r).isFoot())
                return false;
        return true;
    };
    // The foot from the given row down, or null where those rows are no foot.
    auto footFrom = [&](size_t first) -> JXArray* {
        // A footer of more rows (a letterhead's address and numbers) is one where each of its
        // rows recurs.
        if (first == 0 ||
            (last + 1 - first > kFootRowsMax && !(known && eachRowIsFoot(first, last))))
            return nullptr;
        float top = rows[first].top, bottom = rows[last].bottom;
        if (top < (1 - kFootZone) * pageHeight || bottom - top > kFootHeightMax * pageHeight)
            return nullptr;
        // A table in the foot's band keeps the foot in the text.
        for (long i = 0; allTableArray != nullptr && i < allTableArray->count; i++) {
            JXRect r = static_cast<JXDocxTable*>(allTableArray->slots[i])->bounds;
            if (r.origin.y + r.size.height > top)
                return nullptr;
        }
        // Every run of the page whose middle lies in the foot's band, blanks too.
        auto* foot = new JXArray();
        std::vector<JXDocxRunText*> body;
        float footSize = 0, footLeft = INFINITY, footRight = -INFINITY;
        float bodyLeft = INFINITY, bodyRight = -INFINITY;
        for (long i = 0; i < allRunTextArray->count; i++) {
            auto* run = static_cast<JXDocxRunText*>(allRunTextArray->slots[i]);
            if (!isUprightText(run))
                continue;
            float middle = (topOf(run) + bottomOf(run)) / 2;
            bool blank = run->isBankSpaceRunText();
            if (middle >= top && middle <= bottom) {
                foot->addObject(run);
                if (!blank) {
                    footSize = std::max(footSize, sizeOf(run));
                    footLeft = std::min(footLeft, run->ctmInfo.xLeft);
                    footRight = std::max(footRight, run->ctmInfo.xRight);
                }
            } else if (middle < top && !blank) {
                body.push_back(run);
                bodyLeft = std::min(bodyLeft, run->ctmInfo.xLeft);
                bodyRight = std::max(bodyRight, run->ctmInfo.xRight);
            }
        }
        // The end of the body is no foot. In a document of pages, the foot is what recurs at
        // its place from page to page: the same footer, a number that counts as the pages do,
        // text on a bar of the same shape; a ledger's total, its word recurring beside a total
        // that rises as no page number does, is the end of the ledger. Or the foot says it
        // numbers the page ("Page 3 of 12", "- 7 -", a number that is the page's own). A page alone
        // keeps its foot by what sets it apart there: set smaller than the body, in the margin
        // beside the text block (narrower than the block: a chart's scale beside its axis' labels
        // is no margin's mark), or numbering the page (a number alone, or a part that says it is
        // one beside the footer's other parts; numbers side by side are a chart's scale).
        bool apart = false;
        if (known) {
            apart = band(first, last).isFoot();
        } else {
            float bodySize = usualSize(body);
            apart = (footSize > 0 && footSize <= kFootSmaller * bodySize) ||
                    ((footRight <= bodyLeft || footLeft >= bodyRight) &&
                     footRight - footLeft < bodyRight - bodyLeft);
        }
        std::vector<std::vector<JXDocxRunText*>> parts = footParts(foot);
        for (const std::vector<JXDocxRunText*>& part : parts) {
            std::string text = partText(part);
            JXDocxPageNumber n = JXDocxPageNumberOf(text);
            apart = apart || n == JXDocxPageNumber::Worded ||
                    (n == JXDocxPageNumber::Bare && parts.size() == 1 &&
                     (!known || JXDocxReadFootText(text).numbers.front() == pageNumber));
        }
        if (!apart) {
            foot->release();
            return nullptr;
        }
        if (textBottom != nullptr)
            *textBottom = rows[first - 1].bottom;
        return foot;
    };
    // The foot grows upwards from the lowest row while the row above stands as close as rows
    // of one footer do; the first wider gap sets it apart from the text.
    size_t first = last;
    while (first > 0 && joined(first - 1))
        first--;
    const size_t lowestBlock = first;
    if (known) {
        // Above a gap, rows all of which recur are the foot's too where they stand nearer the
        // foot than the text above them: "Continued on next page" over the page number. A
        // poem's refrain that ends each page stands a stanza's gap under its stanza and no
        // nearer the foot.
        while (first > 0) {
            size_t start = first - 1;
            while (start > 0 && joined(start - 1))
                start--;
            if (start == 0 || rows[start].top < (1 - kFootZone) * pageHeight ||
                rows[start].top - rows[start - 1].bottom <=
                    rows[first].top - rows[first - 1].bottom ||
                !band(start, first - 1).allRecurs())
                break;
            first = start;
        }
    }
    JXArray* foot = footFrom(first);
    if (first != lowestBlock) {
        // Rows above that run across the parts of the foot below (a note as wide as the text
        // over a footer's title, date and page number) would set those parts as one: the
        // foot is the rows below alone.
        float bottom = textBottom != nullptr ? *textBottom : 0;
        JXArray* below = footFrom(lowestBlock);
        if (foot == nullptr ||
            (below != nullptr && footParts(foot).size() < footParts(below).size())) {
            if (foot != nullptr)
                foot->release();
            foot = below;
        } else {
            if (below != nullptr)
                below->release();
            if (textBottom != nullptr)
                *textBottom = bottom;
        }
    }
    // A row that numbers the page as the pages count is the foot without a gap: a footer in
    // the body's face on the body's lines. The rows over it that recur go with it; the text's
    // last line does not.
    if (foot == nullptr && band(last, last).counting > 0) {
        size_t lowest = last;
        while (lowest > 1 && band(lowest - 1, lowest - 1).allRecurs())
            lowest--;
        if (lowest != first && lowest != lowestBlock)
            foot = footFrom(lowest);
    }
    return foot;
}

void JXDocxPage::convertPageFoot2TextBox() {
    if (document == nullptr || document->outputKind != JXDocxOutputKind_Docx)
        return;
    float textBottom = 0;
    JXArray* foot = findPageFootRunTexts(&textBottom);
    if (foot == nullptr)
        return;
    // Each part has a box of its own, so that one part the reader sets wider does not push the
    // next.
    std::vector<std::vector<JXDocxRunText*>> parts = footParts(foot);
    float pageWidth = sectProperty.pgSz.width;
    bool made = false;
    for (size_t p = 0; p < parts.size(); p++) {
        auto* part = new JXArray();
        float left = parts[p].front()->ctmInfo.xLeft;
        for (JXDocxRunText* run : parts[p]) {
            part->addObject(run);
            left = std::min(left, run->ctmInfo.xLeft);
        }
        // Wide enough to the next part, or the page's edge: the reader's wider face sets a
        // line out to the right rather than on more lines.
        float end = p + 1 < parts.size() ? parts[p + 1].front()->ctmInfo.xLeft : pageWidth;
        JXRect text = JXDocxRunText::FrameOfRunTextArray(part);
        JXRect frame{{left, text.origin.y},
                     {std::max(end - left - kFootBoxGap, text.size.width), text.size.height}};
        // Kept in the drawing order: the runs leave the main text, where they are numbered.
        JXArray* ordered = JXDocxRunTextLine::SortRunTextArrayByIndex(part);
        if (JXDocxRunTextBox* box = NewTextBoxWithRunTextArray(ordered, this, &frame)) {
            box->placedOnPage = true;
            allRunTextBoxArray->addObject(box);
            box->release();
            made = true;
        }
        ordered->release();
        part->release();
    }
    if (made) {
        allRunTextArray->removeObjectsInArray(foot);
        footTop = textBottom;
        updateAllPDFScanIndex();
    }
    foot->release();
}
