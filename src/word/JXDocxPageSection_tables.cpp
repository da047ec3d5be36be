// Tables in the text flow of a laid-out section: a table drawn over blank paragraphs takes
// their place, and the space around it is balanced with the neighbouring paragraphs' spacing
// or with blank paragraphs, so that the page keeps its height.
#include "word/JXDocxPageSection.h"

#include "foundation/JXArray.h"
#include "word/JXDocxParagraph.h"
#include "word/JXDocxRunTextLine.h"
#include "word/JXDocxTable.h"
#include "word/internal/JXDocxCast.h"

#include <algorithm>
#include <cmath>

namespace {

// Paragraph frames this thin or thinner hold nothing.
constexpr float kFrameMin = 0.5f;
// A table within this of the column group (or of a column) belongs to it.
constexpr float kGroupSlack = 20.0f;
// A table may stick out of its column by up to this on each side and still be matched to it.
constexpr float kColumnSlack = 5.0f;
// Paragraphs of the table's band: its frame grown by these.
constexpr float kBandWide = 1000.0f;
// Vertical growth of the band: a table from 100 to 200 takes in paragraphs whose content lies
// between 95 and 205.
constexpr float kBandSlack = 5.0f;
// Gaps below kGapTolerance (negative) are overlaps; from kOverlapMax on they are never resolved.
constexpr float kGapTolerance = 0.1f;
constexpr float kOverlapMax = 10.0f;
// Space up to this stays the table's own spacing; more needs spacing or blank paragraphs.
constexpr float kTableSpaceMax = 3.1f;
// Tables side by side are in one band when they overlap vertically by less than this.
constexpr float kBandOverlapMax = 10.0f;
constexpr float kSideWiden = 3000.0f;
// A blank area's leftover height under this needs no blank paragraph.
constexpr float kLeftoverMin = 5.0f;
// A paragraph lends its line spacing down to this share of its font size.
constexpr float kLineShareMin = 0.9f;
// Tops no further apart than this compare as equal when tables are sorted.
constexpr float kSameY = 1.0f;
// A table found in a blank frame is tested shrunk by up to this on every side.
constexpr float kBlankFrameInsetMax = 20.0f;

// Gives null for an entry that is not a paragraph. A column can hold tables once some are placed
// in it, so callers test the result before use.
JXDocxParagraph* paragraphIn(JXArray* a, long i) {
    return JXDocxCast<JXDocxParagraph>(static_cast<JXObject*>(a->objectAtIndex((int)i)));
}

// The cast is unchecked: the argument must be a list of columns, not a column.
JXArray* columnIn(JXArray* columns, long i) {
    return static_cast<JXArray*>(columns->objectAtIndex((int)i));
}

// Both ends are open. A gap of -0.05 counts as touching, -3 is an overlap to resolve, and -12 is
// too deep, so no spacing is borrowed for it.
bool isOverlap(float gap) {
    return gap < -kGapTolerance && gap > -kOverlapMax;
}

// Negative when there is a gap between the two. For 100 to 150 and 145 to 200 it gives 5; for 100
// to 150 and 160 to 200 it gives -10.
float verticalOverlap(JXRect a, JXRect b) {
    return std::min(JXRectGetMaxY(a), JXRectGetMaxY(b)) - std::max(a.origin.y, b.origin.y);
}

// Every column of the list can give the overlap, and then gives it; false (nothing given)
// when there is no column or one cannot.
bool lend(JXArray* columns, float overlap, bool fromAfter) {
    if (columns == nullptr || columns->count == 0)
        return false;
    // A dry run over all columns comes first, so that a refusal by the last one leaves the spacing
    // of the earlier ones untouched.
    for (long c = 0; c < columns->count; c++)
        if (!JXDocxPageSection::BorrowParagraphColumn(columnIn(columns, c), overlap, fromAfter,
                                                      false))
            return false;
    for (long c = 0; c < columns->count; c++)
        JXDocxPageSection::BorrowParagraphColumn(columnIn(columns, c), overlap, fromAfter, true);
    return true;
}

// Offers the same height to each column, since columns side by side must shift together. The call
// stands before "|| taken" so that it still runs after an earlier column has accepted. True when
// at least one column took the height; a null list gives false.
bool giveToColumns(JXArray* columns, float height, bool toBefore) {
    bool taken = false;
    for (long c = 0; columns != nullptr && c < columns->count; c++)
        taken = JXDocxPageSection::GiveYSpaceByColumn(height, toBefore, columnIn(columns, c)) ||
                taken;
    return taken;
}

// Fills a height with blank paragraphs that copy the reference's line spacing, indents, alignment
// and run properties. Its section property is copied with enabled off, or each blank would repeat
// the reference's section break.
void appendBlanks(JXArray* out, float height, float y, JXDocxParagraph* reference,
                  JXRect columnFrame) {
    JXDocx_SectPr sect = reference->sectProperty;
    sect.enabled = false;
    JXArray* blanks = JXDocxParagraph::BlankParagraphs(
        height, reference->pProperty.spacing.line, reference->pProperty.ind.left,
        reference->pProperty.ind.right, reference->pProperty.jc, reference->rProperty, sect, y,
        columnFrame);
    out->addObjectsFromArray(blanks);
    blanks->release();
}

} // namespace

// Union of the paragraph frames that are larger than kFrameMin both ways. Null, empty or all-thin
// input gives a zero rectangle.
JXRect JXDocxPageSection::FrameOfParagraphArray(JXArray* paragraphs, bool) {
    JXRect frame{};
    bool any = false;
    for (long i = 0; paragraphs != nullptr && i < paragraphs->count; i++) {
        JXDocxParagraph* p = paragraphIn(paragraphs, i);
        if (p == nullptr)
            continue;
        JXRect f = p->getParagraphFrame();
        if (f.size.width <= kFrameMin || f.size.height <= kFrameMin)
            continue;
        // The first usable frame is taken as it is; a union with the zero rectangle would stretch
        // the result to the origin.
        frame = any ? JXRectUnion(frame, f) : f;
        any = true;
    }
    return frame;
}

// Tries to shrink one paragraph by the overlap, which is passed as a negative gap. Sources are
// tried from least to most visible: the spacing on the table's side, both spacings, the line of a
// blank paragraph, then the line spacing of text. One source must cover the whole need. With apply
// false nothing changes and the result tells whether it would work.
bool JXDocxPageSection::BorrowParagraph(JXDocxParagraph* p, float overlap, bool fromAfter,
                                        bool apply) {
    if (p == nullptr)
        return false;
    JXDocx_Spacing& s = p->pProperty.spacing;
    // The loan also leaves a gap of kGapTolerance: an overlap of -3 needs 3.1.
    float need = kGapTolerance - overlap;
    float& named = fromAfter ? s.after : s.before;
    float& other = fromAfter ? s.before : s.after;
    if (need <= named) {
        if (apply)
            named -= need;
        return true;
    }
    // The side facing the table drops to zero and the other keeps the rest. With 2 before, 2 after
    // and a need of 3.1, 0.9 stays on the far side.
    if (need <= s.before + s.after) {
        if (apply) {
            other = s.before + s.after - need;
            named = 0;
        }
        return true;
    }
    // At least one line, because the need is divided by this number below.
    long lines = std::max<long>(1, p->runTextLineArray ? p->runTextLineArray->count : 0);
    // A blank paragraph has no text to clip, so its line may shrink as far as zero.
    if (p->isParagraphBlankText() && need <= s.line) {
        if (apply)
            s.line -= need;
        return true;
    }
    // Both spacings are folded into the lines and the need is spread over them. With 1 before, 1
    // after, two lines of 14 and a need of 3.1, each line becomes 14 + (2 - 3.1) / 2 = 13.45, so
    // the height goes from 30 to 26.9.
    if (need <= (s.before + s.line + s.after - kLineShareMin * p->rProperty.sz) * lines) {
        if (apply) {
            s.line += (s.before + s.after - need) / (float)lines;
            s.before = s.after = 0;
        }
        return true;
    }
    return false;
}

// Searches from the end next to the table: backwards from the last paragraph for a column above it
// (fromAfter), forwards from the first for one below. The first paragraph able to cover the whole
// overlap gives it; the need is not split over several. A null or empty column gives false.
bool JXDocxPageSection::BorrowParagraphColumn(JXArray* column, float overlap, bool fromAfter,
                                              bool apply) {
    long n = column != nullptr ? column->count : 0;
    for (long k = 0; k < n; k++) {
        JXDocxParagraph* p = paragraphIn(column, fromAfter ? n - 1 - k : k);
        if (p != nullptr && BorrowParagraph(p, overlap, fromAfter, false))
            return apply ? BorrowParagraph(p, overlap, fromAfter, true) : true;
    }
    return false;
}

// Adds the height to the paragraph nearest the table: spacing before of the first one in a column
// below, spacing after of the last one in a column above. Entries that are not paragraphs are
// passed over. A negative height or a column without paragraphs gives false, and the caller then
// has to fill the space itself.
bool JXDocxPageSection::GiveYSpaceByColumn(float height, bool toBefore, JXArray* column) {
    if (height < 0 || column == nullptr)
        return false;
    long n = column->count;
    for (long k = 0; k < n; k++) {
        JXDocxParagraph* p = paragraphIn(column, toBefore ? k : n - 1 - k);
        if (p == nullptr)
            continue;
        if (toBefore)
            p->pProperty.spacing.before += height;
        else
            p->pProperty.spacing.after += height;
        return true;
    }
    return false;
}

// Reading order, for a sort that hands over pointers to the array's elements. Tables apart
// vertically go top to bottom; the others go left to right if they are apart horizontally. So a
// table at x 50 to 150, y 120 to 180 precedes one at x 200 to 300, y 100 to 200, although it
// starts lower.
int JXDocxPageSection::Comparator_SortTableArraysByXY(const void* left, const void* right) {
    JXRect a = (*static_cast<JXDocxTable* const*>(left))->bounds;
    JXRect b = (*static_cast<JXDocxTable* const*>(right))->bounds;
    if (JXRectGetMaxY(a) < b.origin.y)
        return -1;
    if (JXRectGetMaxY(b) < a.origin.y)
        return 1;
    if (JXRectGetMaxX(a) < b.origin.x)
        return -1;
    if (JXRectGetMaxX(b) < a.origin.x)
        return 1;
    if (std::fabs(a.origin.y - b.origin.y) <= kSameY)
        return 0;
    return a.origin.y < b.origin.y ? -1 : 1;
}

// Builds the flow for an area: tables in reading order with blank paragraphs or spacing between
// them. It also reports through its input: tables is sorted, and those that could not be placed
// are removed from it, so what remains there is what was placed. The columns above and below may
// have their spacing changed. The caller releases the result.
JXArray* JXDocxPageSection::CreateParagraphsAndTables(JXArray* tables, bool blank, JXRect area,
                                                      JXDocxParagraph* reference, JXArray* above,
                                                      JXArray* below) {
    auto* out = new JXArray();
    if (tables == nullptr || tables->count == 0 || reference == nullptr)
        return out;
    tables->sortUsingComparator(Comparator_SortTableArraysByXY);
    auto* unplaced = new JXArray();
    // Bottom of what has been laid out so far; the gap above the next table is measured from here.
    float cursor = area.origin.y;
    float areaBottom = JXRectGetMaxY(area);
    float fontSize = reference->rProperty.sz;
    long n = tables->count;
    for (long i = 0; i < n; i++) {
        auto* t = static_cast<JXDocxTable*>(tables->objectAtIndex((int)i));
        JXRect f = t->bounds;
        auto* next = i + 1 < n ? static_cast<JXDocxTable*>(tables->objectAtIndex((int)i + 1))
                               : nullptr;
        float top = f.origin.y - cursor;
        float bottom = areaBottom - JXRectGetMaxY(f);
        // When the following table starts beneath this one, the lower gap ends at its top and not
        // at the area's bottom. A table side by side with this one leaves the area's bottom in
        // force.
        if (next != nullptr &&
            verticalOverlap(JXRectInset(f, -kSideWiden, 0), JXRectInset(next->bounds, -kSideWiden, 0)) <
                kBandOverlapMax)
            bottom = next->bounds.origin.y - JXRectGetMaxY(f);
        // Set when one loan settles the gaps on both sides of the table; no blanks are then made
        // for the gap above it. A negative presetBefore leaves the table's spaceBefore alone.
        bool atOnce = false;
        float presetBefore = -1;
        // The table starts above the cursor. The paragraphs above are asked first; next the table
        // slides down into free space below it. With top -3 and bottom 8, top becomes 0.1 and
        // bottom 4.9. If that space is too small, the columns below lend what is still missing:
        // top -3 and bottom 2 ask them for -1.
        if (isOverlap(top)) {
            if (lend(above, top, true)) {
                top = kGapTolerance;
            } else if (bottom > -top) {
                bottom = bottom + top - kGapTolerance;
                top = kGapTolerance;
            } else if (!isOverlap(bottom) && lend(below, top + bottom, false)) {
                atOnce = true;
                presetBefore = kGapTolerance;
            }
        }
        // The mirror case, the table reaching into what follows. The columns below are asked
        // first, then the table slides up into free space above it: top 8 and bottom -3 become 4.9
        // and 0.1. Failing that, one side lends for the sum of both gaps: the columns below if the
        // top overlaps too, otherwise those above.
        if (!atOnce && isOverlap(bottom)) {
            if (lend(below, bottom, false)) {
                bottom = kGapTolerance;
                if (isOverlap(top) && lend(below, top + kGapTolerance, false)) {
                    atOnce = true;
                    presetBefore = kGapTolerance;
                }
            } else if (top > -bottom) {
                top = top + bottom - kGapTolerance;
                bottom = kGapTolerance;
            } else {
                bool fromBelow = isOverlap(top);
                if (lend(fromBelow ? below : above, top + bottom, !fromBelow)) {
                    atOnce = true;
                    presetBefore = fromBelow ? kGapTolerance : -1;
                }
            }
        }
        // An overlap is still there that neither neighbours nor free space could absorb.
        bool overlapLeft = !atOnce && (top < -kGapTolerance || bottom < -kGapTolerance);
        bool place = blank;
        if (place && overlapLeft) {
            JXDocxTable* beside = nullptr;
            // Picks the neighbour to compare with: the following table when just the lower gap is
            // short, otherwise the preceding one. The table stays in the flow if it begins left of
            // that neighbour; with no neighbour it is left out.
            if (top < kGapTolerance || bottom >= kGapTolerance)
                beside = i > 0 ? static_cast<JXDocxTable*>(tables->objectAtIndex((int)i - 1))
                               : nullptr;
            else
                beside = next;
            place = beside != nullptr && f.origin.x < beside->bounds.origin.x;
        }
        if (!place) {
            // The cursor stays where it is, so the next table is measured as if this one were not
            // there.
            unplaced->addObject(t);
            continue;
        }
        if (atOnce) {
            if (presetBefore >= 0)
                t->spaceBefore = presetBefore;
        } else if (top > kTableSpaceMax) {
            // A gap smaller than the font size is added to the spacing of the paragraphs above,
            // but just while nothing is placed yet, since later gaps do not border on them. With a
            // font size of 12, a gap of 8 goes there and one of 30 becomes blank paragraphs.
            bool used = cursor == area.origin.y && top < fontSize && top >= 0 &&
                        giveToColumns(above, top, false);
            if (!used)
                appendBlanks(out, top, cursor, reference, reference->columnFrame);
        } else if (top > 0) {
            t->spaceBefore = top;
        }
        out->addObject(t);
        t->changeXMLPropertyTextWrappingToNone();
        if (i + 1 < n) {
            // The maximum keeps the cursor from moving back up when a short table stands beside a
            // longer one.
            cursor = std::max(cursor, JXRectGetMaxY(f));
        } else {
            // The last table also settles the rest of the area beneath it, by the same rules as
            // the gap above: own spacing, the columns below, or blanks.
            cursor = areaBottom;
            float g = cursor - JXRectGetMaxY(f);
            if (g > kTableSpaceMax) {
                bool used = g < fontSize && g >= 0 && giveToColumns(below, g, true);
                if (!used)
                    appendBlanks(out, g, cursor - g, reference, reference->columnFrame);
            } else if (g > 0) {
                t->spaceAfter = g;
            }
        }
    }
    // A placed last table has already moved the cursor to the area's bottom. This therefore fills
    // the area when the last table in order was left out.
    if (unplaced->count > 0 && blank && areaBottom - cursor > kLeftoverMin)
        appendBlanks(out, areaBottom - cursor, cursor, reference, reference->columnFrame);
    // Callers read from tables which ones found a place.
    tables->removeObjectsInArray(unplaced);
    unplaced->release();
    return out;
}

// Lists the tables lying within the frame, with tolerance for edges that stick out. A table 200
// wide and 30 high is tested with an inset of 14, the first that leaves more than a point of
// height (30 - 28 = 2). One 5 high gets no inset and must fit whole. The caller releases the list.
JXArray* JXDocxPageSection::FindTablesInBlankFrame(JXRect frame, JXArray* tables) {
    auto* found = new JXArray();
    for (long i = 0; tables != nullptr && i < tables->count; i++) {
        auto* t = static_cast<JXDocxTable*>(tables->objectAtIndex((int)i));
        JXRect f = t->bounds;
        // The largest even inset up to 20 that leaves the table more than a point each way.
        for (float inset = kBlankFrameInsetMax; inset >= 2; inset -= 2) {
            JXRect in = JXRectInset(t->bounds, inset, inset);
            if (in.size.width > 1 && in.size.height > 1) {
                f = in;
                break;
            }
        }
        if (JXRectContainsRect(frame, f))
            found->addObject(t);
    }
    return found;
}

JXArray* JXDocxPageSection::InsertTables(JXArray* tables, JXArray* paragraphs, JXArray* above,
                                         JXArray* below) {
    JXDocxParagraph* first = paragraphs && paragraphs->count > 0 ? paragraphIn(paragraphs, 0)
                                                                 : nullptr;
    JXDocxParagraph* last =
        paragraphs && paragraphs->count > 0 ? paragraphIn(paragraphs, paragraphs->count - 1)
                                            : nullptr;
    // Blankness is judged by the first and last paragraph alone; those between them are not looked
    // at.
    bool blank = first != nullptr && last != nullptr && first->isParagraphBlankText() &&
                 last->isParagraphBlankText();
    JXArray* out = CreateParagraphsAndTables(tables, blank, FrameOfParagraphArray(paragraphs, false),
                                             first, above, below);
    // Tables replace the paragraphs if at least one was placed. Otherwise the paragraphs are
    // returned unchanged in a new list, so no content is lost.
    if (out->count > 0 && blank)
        return out;
    if (paragraphs != nullptr)
        out->addObjectsFromArray(paragraphs);
    return out;
}

// Moves tables into the column whose blank paragraphs they cover and takes them out of the
// caller's list; what stays in that list is still to be placed elsewhere. Each table is handled by
// itself, so a later one sees the column as the earlier ones left it.
void JXDocxPageSection::placeTablesInColumns(JXArray* tables) {
    JXArray* columns = columnParagraphArray;
    if (tables == nullptr || tables->count == 0 || columns == nullptr || columns->count == 0)
        return;
    JXRect group = JXRectInset(columnGroupFrame, -kGroupSlack, -kGroupSlack);
    auto* placed = new JXArray();
    for (long ti = 0; ti < tables->count; ti++) {
        auto* table = static_cast<JXDocxTable*>(tables->objectAtIndex((int)ti));
        JXRect f = table->bounds;
        if (!JXRectContainsRect(group, f))
            continue;
        for (long j = 0; j < columns->count; j++) {
            JXRect colFrame = columnFrameAt(j);
            if (!JXRectContainsRect(JXRectInset(colFrame, -kColumnSlack, -kColumnSlack), f))
                continue;
            table->columnFrame = colFrame;
            JXArray* column = columnIn(columns, j);
            // The great width makes the test purely vertical in effect, so indents and long lines
            // do not keep a paragraph out of the band.
            JXRect band = JXRectInset(f, -kBandWide, -kBandSlack);
            long firstIn = -1, lastIn = -1;
            for (long k = 0; k < column->count; k++) {
                JXDocxParagraph* p = paragraphIn(column, k);
                if (p != nullptr && JXRectContainsRect(band, p->contentFrame)) {
                    if (firstIn < 0)
                        firstIn = k;
                    lastIn = k;
                }
            }
            if (firstIn < 0)
                continue;
            // The column is cut into the part before the band, the band and the part after it.
            // Entries between the first and last match belong to the band even if they did not
            // match themselves.
            auto* inArea = column->subarrayWithRange(_JXRange{firstIn, lastIn - firstIn + 1});
            auto* before = column->subarrayWithRange(_JXRange{0, firstIn});
            auto* after = column->subarrayWithRange(_JXRange{lastIn + 1, column->count - lastIn - 1});
            // The parts are wrapped in lists because lending and giving work on lists of columns.
            // An empty part is left out.
            auto* above = new JXArray();
            if (before->count > 0)
                above->addObject(before);
            auto* below = new JXArray();
            if (after->count > 0)
                below->addObject(after);
            auto* one = new JXArray();
            one->addObject(table);
            JXArray* replacement = InsertTables(one, inArea, above, below);
            // InsertTables empties this one-element list if the table found no place.
            if (one->count > 0)
                placed->addObject(table);
            auto* rebuilt = new JXArray(before);
            rebuilt->addObjectsFromArray(replacement);
            rebuilt->addObjectsFromArray(after);
            // The column is refilled in place, as the section's column list refers to this very
            // array. The rebuilt list holds the entries while the column is empty.
            column->removeAllObjects();
            column->addObjectsFromArray(rebuilt);
            for (JXArray* a : {inArea, before, after, above, below, one, replacement, rebuilt})
                a->release();
            break;
        }
    }
    // Removal waits until the loop is over, so that its index does not skip tables.
    tables->removeObjectsInArray(placed);
    placed->release();
}
