// The page's foot: page numbers, running footers and what else stands apart below the text at
// the bottom of a page. A reader sets the text a little taller than the PDF often enough (a
// face drawn a little wider, a table's padding): written at the end of the flow, the foot
// would ride on that text and be pushed onto a page of its own. It floats at its place on the
// page instead, in a box that grows to fit its lines, and the text above may take its room.
#include "foundation/JXArray.h"
#include "foundation/jx_utf8.h"
#include "word/JXDocxDocument.h"
#include "word/JXDocxPage.h"
#include "word/JXDocxPageSection.h"
#include "word/JXDocxRunText.h"
#include "word/JXDocxRunTextBox.h"
#include "word/JXDocxRunTextLine.h"
#include "word/JXDocxTable.h"
#include "word/internal/JXDocxPageFeet.h"
#include "word/internal/JXDocxRunRows.h"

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
// A row whose descenders, this share of its size below its baseline (a fifth of an em, as in
// the common faces), come within kEdgeSlack points of the page's bottom edge, or pass it, is
// placed on the page. The glyphs' boxes do not tell: a music face's reach far below its notes.
constexpr float kEdgeDescentEm = 0.2f;
constexpr float kEdgeSlack = 1.0f;
// Runs side by side whose baselines differ by more than this many ems stand on two rows.
constexpr float kStackedRowEm = 0.25f;
// A band of rows reaches this far to either side, beyond any page.
constexpr float kFootBandReach = 1e6f;

// A row continues the body's lines where its face and size are those of the row above and it
// stands no further below that row than that row below the one above it (its leading), with
// this much play for the rounding of the glyphs' boxes: a ledger's last record, a paragraph's
// last line, whatever it counts.
constexpr float kLeadingPlayEm = 0.1f;
// Without a row of the same face above, the body's leading is taken as this many ems: the
// single spacing of the corpus's faces, 1.15 to 1.2 of their size.
constexpr float kSingleLeadingEm = 1.25f;
// Sizes within this share of each other are one size.
constexpr float kSameSizeShare = 0.05f;
// The row above holds at least this many bytes of text in that look to be a line of the body:
// a chart's labels, a number each, stand as evenly below each other and continue nothing.
constexpr long kBodyLineBytesMin = 8;
// Gaps between the runs of a foot's row wider than this many ems set its parts apart: each
// keeps its place in a box of its own rather than letter spacing across the gap.
constexpr float kFootPartGapEm = 1.0f;
// The text ends short of its foot where it stops at least this many of its lines above it:
// room for a line more was left unused there, and what the reader sets lower than the PDF
// (a figure laid out taller) has room to pass below the foot. Text that runs down to its foot
// fills the page, and the reader's taller text would run over the page's end anyway.
constexpr float kTextShortLines = 2.0f;
// Rows of one look further apart than this many ems have something between them: their
// distance is no line pitch.
constexpr float kTextPitchMaxEm = 2.5f;

// A band of runs that share their height on the page.
struct Row {
    float top, bottom, lineHeight;
};

// The look of a row's text: the face and size most of its letters are set in; no size for a
// row of a table or of no letters.
struct RowLook {
    JXDocxFontName face;
    bool bold = false, italic = false;
    float size = 0;
    float top = 0;
    // The bytes of the row's text in this look.
    long bytes = 0;
};

constexpr auto topOf = JXDocxRunTop;
constexpr auto bottomOf = JXDocxRunBottom;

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

// Whether the text begins or ends with the page's own number, set off from the rest by a
// separator standing between blanks: "Annual Report 2019 \u00b7 3", "3 | Annual Report".
bool endsWithPageNumber(const std::string& text, int page) {
    if (page <= 0)
        return false;
    std::vector<std::string> pieces(1);
    const char* p = text.c_str();
    const char* end = p + text.size();
    auto blank = [](uint32_t c) { return c == ' ' || c == 0xA0 || c == '\t'; };
    uint32_t before = 0;
    while (p < end) {
        const char* at = p;
        uint32_t c = jx_decode_utf8(&p);
        if (c == 0)
            break;
        const char* q = p;
        uint32_t after = q < end ? jx_decode_utf8(&q) : 0;
        bool separator = c == '-' || c == '/' || c == '|' || c == 0x2013 || c == 0x2014 ||
                         c == 0x2212 || c == 0xB7 || c == 0x2022;
        if (separator && blank(before) && blank(after))
            pieces.emplace_back();
        else
            pieces.back().append(at, (size_t)(p - at));
        before = c;
    }
    if (pieces.size() < 2)
        return false;
    auto isPage = [&](const std::string& piece) {
        JXDocxFootText t = JXDocxReadFootText(piece);
        return t.words.empty() && t.signs.empty() && t.numbers.size() == 1 &&
               t.numbers.front() == page;
    };
    return isPage(pieces.front()) || isPage(pieces.back());
}

// The foot's boxes: each row's parts, its runs apart by more than kFootPartGapEm, and a part
// on the row above joined to the one below it where each stands over the other alone (a
// footer's title over its date). A part that stands over two (a note across a footer's title,
// date and page number) keeps a box of its own, as each of those does: joined, the reader
// would spread them by letter spacing.
std::vector<std::vector<JXDocxRunText*>> footBoxes(JXArray* foot) {
    std::vector<JXDocxRunText*> runs;
    for (long i = 0; i < foot->count; i++)
        runs.push_back(static_cast<JXDocxRunText*>(foot->slots[i]));
    // Rows: runs whose middles lie within the row's band.
    std::vector<std::vector<JXDocxRunText*>> rows = JXDocxRowsByMiddle(std::move(runs));
    struct Box {
        std::vector<JXDocxRunText*> runs;
        float left, right;
        size_t lastRow;
    };
    std::vector<Box> boxes;
    for (size_t r = 0; r < rows.size(); r++) {
        std::vector<JXDocxRunText*>& row = rows[r];
        std::stable_sort(row.begin(), row.end(), [](JXDocxRunText* a, JXDocxRunText* b) {
            return a->ctmInfo.xLeft < b->ctmInfo.xLeft;
        });
        // Blanks go with the part they stand in or before; blanks far after a part stand
        // apart, and the part's text is not stretched to them.
        std::vector<Box> parts;
        bool blanksOnly = false;
        for (JXDocxRunText* run : row) {
            bool blank = run->isBankSpaceRunText();
            bool apart = parts.empty() ||
                         (!(blanksOnly && !blank) &&
                          run->ctmInfo.xLeft - parts.back().right > kFootPartGapEm * sizeOf(run));
            if (apart) {
                parts.push_back(Box{{}, run->ctmInfo.xLeft, run->ctmInfo.xRight, r});
                blanksOnly = blank;
            } else if (!blank) {
                blanksOnly = false;
            }
            parts.back().runs.push_back(run);
            if (!blank || blanksOnly)
                parts.back().right = std::max(parts.back().right, run->ctmInfo.xRight);
        }
        auto overlap = [](const Box& a, const Box& b) {
            return std::min(a.right, b.right) > std::max(a.left, b.left);
        };
        size_t above = boxes.size();
        for (Box& part : parts) {
            Box* join = nullptr;
            int over = 0;
            for (size_t b = 0; b < above; b++) {
                if (r > 0 && boxes[b].lastRow == r - 1 && overlap(boxes[b], part)) {
                    join = &boxes[b];
                    over++;
                }
            }
            int under = 0;
            for (const Box& other : parts)
                under += join != nullptr && overlap(*join, other);
            if (over == 1 && under == 1) {
                join->runs.insert(join->runs.end(), part.runs.begin(), part.runs.end());
                join->left = std::min(join->left, part.left);
                join->right = std::max(join->right, part.right);
                join->lastRow = r;
            } else {
                boxes.push_back(part);
            }
        }
    }
    // Left to right, as the parts were.
    std::stable_sort(boxes.begin(), boxes.end(),
                     [](const Box& a, const Box& b) { return a.left < b.left; });
    std::vector<std::vector<JXDocxRunText*>> out;
    for (Box& box : boxes)
        out.push_back(std::move(box.runs));
    return out;
}

bool sameLook(const RowLook& a, const RowLook& b) {
    return a.size > 0 && b.size > 0 && a.face.sharesText(b.face) && a.bold == b.bold &&
           a.italic == b.italic &&
           std::fabs(a.size - b.size) <= kSameSizeShare * std::max(a.size, b.size);
}

// The look of each row: the face and size of most of its letters, its top that of its first
// run in that look (the rows' own tops take in a taller glyph or a table).
std::vector<RowLook> rowLooks(const std::vector<JXDocxRunText*>& runs,
                              const std::vector<Row>& rows) {
    std::vector<RowLook> looks(rows.size());
    std::vector<long> letters(rows.size(), 0);
    std::vector<std::vector<JXDocxRunText*>> byRow(rows.size());
    for (JXDocxRunText* run : runs) {
        float middle = (topOf(run) + bottomOf(run)) / 2;
        auto at = std::upper_bound(rows.begin(), rows.end(), middle,
                                   [](float y, const Row& r) { return y < r.top; });
        if (at == rows.begin())
            continue;
        size_t r = (size_t)(at - rows.begin()) - 1;
        if (middle <= rows[r].bottom)
            byRow[r].push_back(run);
    }
    for (size_t r = 0; r < rows.size(); r++) {
        // Runs of one look, by their letters; the look with the most wins.
        std::vector<std::pair<RowLook, long>> counts;
        for (JXDocxRunText* run : byRow[r]) {
            RowLook look;
            look.face = run->rProperty.fontNames[0];
            look.bold = run->rProperty.bold;
            look.italic = run->rProperty.italic;
            look.size = sizeOf(run);
            look.top = topOf(run);
            if (!(look.size > 0))
                continue;
            auto same =
                std::find_if(counts.begin(), counts.end(), [&](const std::pair<RowLook, long>& c) {
                    return sameLook(c.first, look);
                });
            if (same == counts.end()) {
                counts.emplace_back(look, run->text->byteLength);
            } else {
                same->second += run->text->byteLength;
                same->first.top = std::min(same->first.top, look.top);
            }
        }
        auto most =
            std::max_element(counts.begin(), counts.end(),
                             [](const std::pair<RowLook, long>& a,
                                const std::pair<RowLook, long>& b) { return a.second < b.second; });
        if (most != counts.end()) {
            looks[r] = most->first;
            looks[r].bytes = most->second;
        }
    }
    return looks;
}

} // namespace

JXArray* JXDocxPage::findPageFootRunTexts(float* textBottom, bool* textEndsShort) {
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
    std::vector<RowLook> looks = rowLooks(runs, rows);
    // Whether the row continues the lines of the body above it.
    auto continuesBody = [&](size_t row) {
        if (row == 0)
            return false;
        const RowLook& a = looks[row - 1];
        const RowLook& b = looks[row];
        if (!sameLook(a, b) || a.bytes < kBodyLineBytesMin)
            return false;
        float leading = kSingleLeadingEm * a.size;
        if (row >= 2 && sameLook(looks[row - 2], a))
            leading = std::max(leading, a.top - looks[row - 2].top);
        return b.top - a.top <= leading + kLeadingPlayEm * a.size;
    };
    // Whether the row and the one below it stand as close as rows of one footer.
    auto joined = [&](size_t row) {
        const Row& above = rows[row];
        const Row& below = rows[row + 1];
        return below.top - above.bottom <=
               kFootRowJoin * std::min(above.lineHeight, below.lineHeight);
    };
    const JXDocxPageFeet* feet = document != nullptr ? document->pageFeet.get() : nullptr;
    bool known = feet != nullptr && feet->knows(pageIndex);
    // A page of a PDF of more pages, converted without them (pages picked out of the
    // document): nothing shows what recurs, and what only sets a row apart on the page, its
    // size or its place, would make a foot of a last line that the whole document keeps in its
    // text. Only a part that numbers the page is its foot there.
    bool othersUnseen = !known && pdfPageCount >= 2;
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
        if (first == 0 || continuesBody(first) ||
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
        } else if (!othersUnseen) {
            float bodySize = usualSize(body);
            apart = (footSize > 0 && footSize <= kFootSmaller * bodySize) ||
                    ((footRight <= bodyLeft || footLeft >= bodyRight) &&
                     footRight - footLeft < bodyRight - bodyLeft);
        }
        // Without the other pages, a part numbers the page where it is the page's own number:
        // alone among the parts (numbers side by side are a chart's scale), or at an end of a
        // part's text behind a separator.
        std::vector<std::vector<JXDocxRunText*>> parts = footParts(foot);
        int bare = 0;
        for (const std::vector<JXDocxRunText*>& part : parts)
            bare += JXDocxPageNumberOf(partText(part)) == JXDocxPageNumber::Bare;
        for (const std::vector<JXDocxRunText*>& part : parts) {
            std::string text = partText(part);
            JXDocxPageNumber n = JXDocxPageNumberOf(text);
            bool own = n == JXDocxPageNumber::Bare &&
                       JXDocxReadFootText(text).numbers.front() == pageNumber;
            apart = apart || n == JXDocxPageNumber::Worded ||
                    (n == JXDocxPageNumber::Bare && parts.size() == 1 && (!known || own)) ||
                    (!known && ((own && bare == 1) || endsWithPageNumber(text, pageNumber)));
        }
        if (!apart) {
            foot->release();
            return nullptr;
        }
        if (textBottom != nullptr)
            *textBottom = rows[first - 1].bottom;
        if (textEndsShort != nullptr) {
            // The body's line pitch: that of its last two rows where they are of one look.
            const RowLook& end = looks[first - 1];
            float pitch = kSingleLeadingEm * end.size;
            float above = first >= 2 ? end.top - looks[first - 2].top : 0;
            if (first >= 2 && sameLook(looks[first - 2], end) && above >= end.size &&
                above <= kTextPitchMaxEm * end.size)
                pitch = above;
            *textEndsShort = pitch > 0 && top - rows[first - 1].bottom >= kTextShortLines * pitch;
        }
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
        bool endsShort = textEndsShort != nullptr && *textEndsShort;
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
            if (textEndsShort != nullptr)
                *textEndsShort = endsShort;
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

bool JXDocxPage::placeRunsOnPage(JXArray* runs, bool keepsTextOff) {
    // Each part has a box of its own, so that one part the reader sets wider does not push the
    // next.
    std::vector<std::vector<JXDocxRunText*>> parts = footBoxes(runs);
    float pageWidth = sectProperty.pgSz.width, pageHeight = sectProperty.pgSz.height;
    bool made = false;
    std::vector<JXRect> frames;
    for (const std::vector<JXDocxRunText*>& runs : parts) {
        auto* part = new JXArray();
        for (JXDocxRunText* run : runs)
            part->addObject(run);
        frames.push_back(JXDocxRunText::FrameOfRunTextArray(part));
        part->release();
    }
    for (size_t p = 0; p < parts.size(); p++) {
        auto* part = new JXArray();
        float left = parts[p].front()->ctmInfo.xLeft;
        for (JXDocxRunText* run : parts[p]) {
            part->addObject(run);
            left = std::min(left, run->ctmInfo.xLeft);
        }
        JXRect text = frames[p];
        // Wide enough to the next part on its rows, or the page's edge: the reader's wider
        // face sets a line out to the right rather than on more lines.
        float end = pageWidth;
        for (size_t q = 0; q < parts.size(); q++) {
            const JXRect& f = frames[q];
            bool beside = std::min(f.origin.y + f.size.height, text.origin.y + text.size.height) >
                          std::max(f.origin.y, text.origin.y);
            if (q != p && beside && f.origin.x > left)
                end = std::min(end, f.origin.x);
        }
        JXRect frame{{left, text.origin.y},
                     {std::max(end - left - kFootBoxGap, text.size.width), text.size.height}};
        // Kept in the drawing order: the runs leave the main text, where they are numbered.
        JXArray* ordered = JXDocxRunTextLine::SortRunTextArrayByIndex(part);
        if (JXDocxRunTextBox* box = NewTextBoxWithRunTextArray(ordered, this, &frame)) {
            box->placedOnPage = true;
            box->keepsTextOff = keepsTextOff;
            // A box the page's edge cuts rises to end on the page: a reader moves a box
            // reaching past the page onto a page of its own.
            JXDocxTextBoxInfo* info = box->textBoxInfo;
            if (info != nullptr && pageHeight > 0 &&
                info->displayY + info->displayHeight > pageHeight)
                info->displayY = std::max(0.0f, pageHeight - info->displayHeight);
            allRunTextBoxArray->addObject(box);
            box->release();
            made = true;
        }
        ordered->release();
        part->release();
    }
    if (made)
        allRunTextArray->removeObjectsInArray(runs);
    return made;
}

void JXDocxPage::convertPageFoot2TextBox() {
    if (document == nullptr || document->outputKind != JXDocxOutputKind_Docx)
        return;
    float textBottom = 0;
    bool textEndsShort = false;
    bool changed = false;
    if (JXArray* foot = findPageFootRunTexts(&textBottom, &textEndsShort)) {
        if (placeRunsOnPage(foot, textEndsShort)) {
            footTop = textBottom;
            changed = true;
        }
        foot->release();
    }
    // Rows the page's bottom edge cuts (a slide's side bar running off the slide): the reader
    // has no room for them under the text above, and in the text flow they would start a page
    // of their own. They stand at their place, raised onto the page.
    float pageHeight = sectProperty.pgSz.height;
    auto cutByEdge = [&](JXDocxRunText* run) {
        return run->ctmInfo.yBase + kEdgeDescentEm * sizeOf(run) > pageHeight - kEdgeSlack &&
               topOf(run) < pageHeight;
    };
    float top = INFINITY, bottom = -INFINITY;
    for (long i = 0; pageHeight > 0 && i < allRunTextArray->count; i++) {
        auto* run = static_cast<JXDocxRunText*>(allRunTextArray->slots[i]);
        if (isUprightText(run) && !run->isBankSpaceRunText() && cutByEdge(run)) {
            top = std::min(top, topOf(run));
            bottom = std::max(bottom, bottomOf(run));
        }
    }
    if (top < bottom) {
        auto* cut = new JXArray();
        std::vector<JXDocxRunText*> inked;
        // A row the edge cuts in part (a scan's last line, tilted) stays whole in the text: its
        // words above the edge would go into boxes of their own, torn from the row.
        bool partly = false;
        for (long i = 0; i < allRunTextArray->count; i++) {
            auto* run = static_cast<JXDocxRunText*>(allRunTextArray->slots[i]);
            if (!isUprightText(run))
                continue;
            float middle = (topOf(run) + bottomOf(run)) / 2;
            bool blank = run->isBankSpaceRunText();
            if (middle >= top && middle <= bottom) {
                cut->addObject(run);
                if (!blank)
                    inked.push_back(run);
            }
            float height = bottomOf(run) - topOf(run);
            float shared = std::min(bottom, bottomOf(run)) - std::max(top, topOf(run));
            partly = partly || (!blank && !cutByEdge(run) && shared > 0 && shared >= height / 2);
        }
        // Rows that lie over each other (a scan's text layer with lines closer than their
        // size) stay in the text too: in one box their letters would run together.
        bool stacked = false;
        for (size_t a = 0; a < inked.size() && !stacked; a++) {
            for (size_t b = a + 1; b < inked.size() && !stacked; b++) {
                const auto& p = inked[a]->ctmInfo;
                const auto& q = inked[b]->ctmInfo;
                float em = std::min(sizeOf(inked[a]), sizeOf(inked[b]));
                stacked = std::fabs(p.yBase - q.yBase) > kStackedRowEm * em &&
                          std::min(p.xRight, q.xRight) > std::max(p.xLeft, q.xLeft);
            }
        }
        if (!partly && !stacked)
            changed = placeRunsOnPage(cut) || changed;
        cut->release();
    }
    if (changed)
        updateAllPDFScanIndex();
}
