// The lines of a section's columns become paragraphs: each with the space before it, its own
// height and the space after it measured from the page, its alignment read from the lines,
// and blank paragraphs where the page leaves large vertical gaps.
#include "word/JXDocxPageSection.h"

#include "foundation/JXArray.h"
#include "foundation/JXWorkStop.h"
#include "word/JXDocxParagraph.h"
#include "word/JXDocxRunTextLine.h"
#include "word/JXDocxUtilities.h"
#include "word/internal/JXDocxCast.h"
#include "word/internal/JXDocxColumnParagraphs.h"

#include <algorithm>
#include <cmath>

namespace {

using Line = JXDocxRunTextLine;

// The index is passed on unchecked and the cast trusts the array to hold lines, so callers stay
// within the count.
Line* lineAt(JXArray* lines, long i) {
    return static_cast<Line*>(lines->objectAtIndex((int)i));
}

JXArray* arrayAt(JXArray* arrays, long i) {
    return static_cast<JXArray*>(arrays->objectAtIndex((int)i));
}

float bottomOf(JXRect r) {
    return r.origin.y + r.size.height;
}

float rightOf(JXRect r) {
    return r.origin.x + r.size.width;
}

// Takes over the caller's reference to the source array, so a freshly created array can be passed
// straight in and must not be released again.
void appendAll(JXArray* to, JXArray* from) {
    to->addObjectsFromArray(from);
    from->release();
}

} // namespace

// The grouped bands are handed over to the callee, which releases them; the caller owns the
// returned array.
JXArray* JXDocxPageSection::CreateLineArrayMerged(JXArray* lines) {
    return CreateLineArrayMergedFromBands(Line::GroupIntersectRunTextLineArrayY(lines));
}

// Consumes the bands and returns one array of lines per band, in band order. A band with several
// lines is split into continuous pieces, pieces that form one text line are merged, and what
// remains is sorted by baseline.
JXArray* JXDocxPageSection::CreateLineArrayMergedFromBands(JXArray* bands) {
    auto* result = new JXArray();
    for (long b = 0; b < bands->count; b++) {
        auto* group = static_cast<JXArray*>(bands->slots[b])->retain();
        if (group->count > 1) {
            JXArray* parts = Line::SplitRunTextLineArrayContinuous(group);
            // The group becomes the output of its own band: its lines already live on in the split
            // pieces, so it is emptied here and refilled with merged or single lines.
            group->removeAllObjects();
            while (parts->count > 0) {
                // A stop request leaves the band's lines as they are.
                if (JXWorkStopRequested()) {
                    // Lines merged in earlier rounds stay merged and the untouched pieces join
                    // them, so stopping early loses no text.
                    group->addObjectsFromArray(parts);
                    break;
                }
                JXArray* k = Line::FindRunTextLineArrayIndexContinuous(parts);
                // An empty search result is replaced by the first piece, so each round takes
                // something out of the pieces and the loop ends.
                if (k->count == 0)
                    k->addObject(parts->firstObject());
                parts->removeObjectsInArray(k);
                while (k->count > 0) {
                    JXArray* q = Line::FindRunTextLineArrayAs1Line(k, true);
                    if (q->count == 0)
                        q->addObject(k->firstObject());
                    // Pieces that look like one line but do not follow each other in the text
                    // index are not merged. Only the first is kept in this round; since the
                    // removal from k comes after this trimming, the others stay in k and get
                    // another chance.
                    if (q->count > 1 && !Line::IsRunLineArrayPDFTextIndexContinuous(q)) {
                        JXObject* first = q->firstObject();
                        first->retain();
                        q->removeAllObjects();
                        q->addObject(first);
                        first->release();
                    }
                    k->removeObjectsInArray(q);
                    if (q->count == 1) {
                        group->addObject(q->firstObject());
                    } else {
                        // The set is put in baseline order before the script check, and script
                        // setup has to come before the merge, which turns the pieces into a single
                        // line.
                        JXArray* sorted = Line::SortRunTextLineArrayByBaseY(q);
                        if (Line::IsScriptRunTextLineArray(sorted))
                            Line::SetupScriptRunTextLineArray(sorted);
                        Line* merged = Line::MergeRunTextLineArray(sorted);
                        group->addObject(merged);
                        merged->release();
                        sorted->release();
                    }
                    q->release();
                }
                k->release();
            }
            parts->release();
        }
        // Most bands hold one line, sorted as it stands.
        if (group->count > 1) {
            JXArray* sorted = Line::SortRunTextLineArrayByBaseY(group);
            result->addObject(sorted);
            sorted->release();
        } else {
            result->addObject(group);
        }
        group->release();
    }
    bands->release();
    return result;
}

// Returns a new array with one entry per input column, empty ones included, so column indices
// still match. The input arrays are copied and stay unchanged, and a null input gives an empty
// result.
JXArray* JXDocxPageSection::MergeRunTextLineWithColumGroupArray(JXArray* columns) {
    auto* result = new JXArray();
    for (long c = 0; columns && c < columns->count; c++) {
        auto* remaining = new JXArray(arrayAt(columns, c));
        // The remaining lines by baseline, sorted once: taking lines out of a stably sorted
        // array leaves it the stable sort of the rest. A baseline that is not a number has no
        // place in such an order, and the rest is then sorted again each time.
        bool ordered = true;
        for (long i = 0; ordered && i < remaining->count; i++)
            ordered = !std::isnan(lineAt(remaining, i)->yBase);
        // From here on both arrays hold the same lines in different orders, so each removal below
        // is made in both.
        JXArray* byBase = ordered ? Line::SortRunTextLineArrayByBaseY(remaining) : nullptr;
        auto* out = new JXArray();
        while (remaining->count > 0) {
            JXObject* first = remaining->firstObject();
            JXArray* one = remaining->count < 2 ? new JXArray()
                           : byBase != nullptr
                               ? Line::FindRunTextLineArrayAs1LineSorted(byBase, false)
                               : Line::FindRunTextLineArrayAs1Line(remaining, false);
            // Each branch removes what it has used, so the remaining lines shrink to nothing.
            // Fewer than two matches means there is nothing to merge, and the first line passes
            // through as it is.
            if (one->count >= 2) {
                Line* merged = Line::MergeRunTextLineArray(one);
                remaining->removeObjectsInArray(one);
                if (byBase != nullptr)
                    byBase->removeObjectsInArray(one);
                out->addObject(merged);
                merged->release();
            } else {
                // Adding the line to the output first keeps it referenced while it is taken out of
                // the other arrays.
                out->addObject(first);
                remaining->removeObjectAtIndex(0);
                if (byBase != nullptr)
                    byBase->removeObjectAtIndex(byBase->indexOfObject(first));
            }
            one->release();
        }
        if (byBase != nullptr)
            byBase->release();
        // Lines were collected in the order they were matched. The paragraph code reads its gaps
        // from neighbouring entries, so they are put back in order from the top.
        JXArray* sorted = Line::SortRunTextLineArrayByTopY(out);
        result->addObject(sorted);
        sorted->release();
        out->release();
        remaining->release();
    }
    return result;
}

void JXDocxPageSection::updateColumnGroupFrame() {
    JXRect& G = columnGroupFrame;
    float spare = bottomOf(sectionFrame) - bottomOf(G);
    if (!(spare > 0) || columnGroupArray == nullptr)
        return;
    auto* all = new JXArray();
    for (long c = 0; c < columnGroupArray->count; c++)
        all->addObjectsFromArray(arrayAt(columnGroupArray, c));
    float grow = 0;
    if (all->count == 1) {
        Line* line = lineAt(all, 0);
        float d = line->wordSingleLineHeight - line->lineFrame.size.height;
        if (d > 0 && d < spare)
            grow = d;
    } else if (all->count > 1) {
        Line* bottom = Line::FindBottomRunTextLine(all);
        Line* above = nullptr;
        for (long c = 0; c < columnGroupArray->count; c++) {
            JXArray* column = arrayAt(columnGroupArray, c);
            int at = column->indexOfObject(bottom);
            // An index above 0 means the bottom line is in this column and has a line before it.
            if (at > 0)
                above = lineAt(column, at - 1);
        }
        if (above != nullptr &&
            std::fabs(bottom->lineFrame.size.height - above->lineFrame.size.height) <
                kJXDocxFootHeightTolerance) {
            float d = bottom->lineFrame.origin.y - above->yBottomMax();
            // The gap may exceed the free room by less than 1, so the frame can end slightly below
            // the section; the foot space then comes out negative and is ignored.
            if (d > 0 && d - 1 < spare)
                grow = d;
        }
    }
    all->release();
    if (grow > 0) {
        // With a vertical alignment set, the frame grows equally at both ends so its centre stays
        // put: a growth of 6 moves the top up 6 and adds 12 to the height.
        if (sectProperty.vAlign != 0) {
            G.origin.y -= grow;
            G.size.height += 2 * grow;
        } else {
            G.size.height += grow;
        }
    }
}

// Horizontal position comes from the page margins and column settings, vertical extent from the
// column group frame, so the result is only final once that frame is. With a left margin of 72 and
// a first column 200 wide with 20 spacing, column 1 starts at 292. An index past the last column
// uses the last one.
JXRect JXDocxPageSection::columnFrameAt(long j) {
    const JXDocx_PgMar& mar = sectProperty.pgMar;
    float x = mar.left;
    float w = sectProperty.pgSz.width - mar.left - mar.right;
    if (sectProperty.cols.num > 1 && sectProperty.cols.cols != nullptr) {
        long n = (long)sectProperty.cols.num;
        long at = std::min(j, n - 1);
        for (long i = 0; i < at; i++)
            x += sectProperty.cols.cols[i].w + sectProperty.cols.cols[i].space;
        w = sectProperty.cols.cols[at].w;
    }
    return JXRect{{x, columnGroupFrame.origin.y}, {w, columnGroupFrame.size.height}};
}

// Replaces the section's columns and rebuilds its paragraphs from them. The order matters: lines
// are merged first, then the group frame is settled, then paragraphs are measured against it. Null
// leaves the section as it was.
void JXDocxPageSection::setColumnGroupArray(JXArray* columns) {
    if (columns == nullptr)
        return;
    // This reference keeps the array alive even if the caller passes the section's current column
    // array, which is released further down.
    columns->retain();
    auto* work = new JXArray(columns);
    if (work->count > 1) {
        auto* cleaned = new JXArray();
        for (long c = 0; c < work->count; c++) {
            JXArray* groups = CreateLineArrayMerged(arrayAt(work, c));
            auto* lines = new JXArray();
            for (long g = 0; g < groups->count; g++)
                lines->addObjectsFromArray(arrayAt(groups, g));
            groups->release();
            // With several columns, those left without lines are dropped, so later columns move up
            // one index. A lone column skips this step and may stay empty.
            if (lines->count > 0)
                cleaned->addObject(lines);
            lines->release();
        }
        work->release();
        work = cleaned;
    }
    if (work->count > 0) {
        JXArray* merged = MergeRunTextLineWithColumGroupArray(work);
        work->release();
        work = merged;
        for (long c = 0; c < work->count; c++) {
            JXArray* column = arrayAt(work, c);
            for (long i = 0; i < column->count; i++)
                if (Line::IsScriptLine(lineAt(column, i)))
                    lineAt(column, i)->removeScript();
        }
    }
    if (columnGroupArray)
        columnGroupArray->release();
    columnGroupArray = work;
    columns->release();
    // Both lists start afresh before the early return below, so a section with no columns keeps no
    // old paragraphs.
    for (JXArray** a : {&columnParagraphArray, &headBlankParagraphArray}) {
        if (*a)
            (*a)->release();
        *a = new JXArray();
    }
    if (columnGroupArray->count == 0)
        return;

    updateColumnGroupFrame();
    createSectProperty_Cols();

    JXRect& G = columnGroupFrame;
    const JXRect S = sectionFrame;
    float firstHeight = 0;
    for (long c = 0; c < columnGroupArray->count; c++)
        if (arrayAt(columnGroupArray, c)->count > 0)
            firstHeight = std::max(firstHeight, lineAt(arrayAt(columnGroupArray, c), 0)->lineFrame.size.height);
    // The distance from the section's top to the first lines. All three cases below move the
    // frame's top and change its height by opposite amounts, so its bottom stays where it is.
    float y0 = G.origin.y - S.origin.y;
    float headSpace = 0;
    if (y0 < 0) {
        G.origin.y -= y0;
        G.size.height += y0;
    } else {
        float u = std::max(firstHeight, kJXDocxHeadMinLine);
        // A large gap is divided: one line's height stays in the frame as space before the first
        // paragraph, the rest becomes blank paragraphs ahead of the columns. With a gap of 100 and
        // a line of 12, that leaves 88. A smaller gap goes wholly into the frame.
        if (y0 >= u + kJXDocxBlankAfterSlack) {
            G.origin.y -= u;
            G.size.height += u;
            headSpace = y0 - u;
        } else {
            G.origin.y -= y0;
            G.size.height += y0;
        }
    }
    float footSpace = bottomOf(S) - bottomOf(G);

    JXDocx_SectPr blankSect = sectProperty;
    blankSect.enabled = false;
    bool oneColumn = columnGroupArray->count == 1;
    for (long j = 0; j < columnGroupArray->count; j++) {
        JXArray* lines = arrayAt(columnGroupArray, j);
        JXRect colFrame = columnFrameAt(j);
        JXRect content = Line::FrameOfLineArray(lines);
        // A single column judges alignment against the full column width, several columns against
        // the bounds of their own lines.
        JXRect r1 = oneColumn ? colFrame : content;
        JXDocx_PPr_JC trend = RecognizeTextAlignTrend(lines, content, colFrame);
        auto* paragraphs = new JXArray();
        if (lines->count == 0) {
            appendAll(paragraphs, JXDocxParagraph::BlankParagraphs(
                                      kJXDocxEmptyColumnHeight, kJXDocxEmptyColumnHeight, 0, 0, trend,
                                      JXDocxUtilities::defaultRProperty(), blankSect, S.origin.y, colFrame));
        }
        auto addParagraph = [&](Line* line, float before, float height, float after, JXDocx_PPr_JC jc) {
            auto* one = JXArray::NewArrayWithObjects(line);
            auto* p = new JXDocxParagraph(one, before, height, after, colFrame, jc, sectProperty);
            one->release();
            paragraphs->addObject(p);
            // The list holds its own reference, so the returned pointer stays valid after this
            // release.
            p->release();
            return p;
        };
        long i = 0;
        while (i < lines->count) {
            Line* L = lineAt(lines, i);
            Line* previous = i > 0 ? lineAt(lines, i - 1) : nullptr;
            JXDocx_PPr_JC jc = RecognizeTextAlign(L, previous, JXDocx_PPr_JC_Left, trend, r1, colFrame);
            JXArray* overlap = Line::FindOverlapRunTextLineY(lines, i);
            if (overlap->count == 0) {
                float h = L->lineFrame.size.height;
                // Only the first line has space before it; every later gap counts as space after
                // the line above, so no gap is counted twice.
                float b = i == 0 ? L->lineFrame.origin.y - G.origin.y : 0;
                float a = i + 1 == lines->count ? bottomOf(G) - L->yBottomMax()
                                                : lineAt(lines, i + 1)->lineFrame.origin.y - L->yBottomMax();
                // A negative space is taken out of the other one, keeping the total: before -3 and
                // after 10 become 0 and 7. If the other cannot cover it, the height shrinks, so a
                // height of 12 with after -4 becomes 8, but never below 1.
                if (b < 0 && a >= 0 && b + a >= 0) {
                    a += b;
                    b = 0;
                } else if (b >= 0 && a < 0 && b + a >= 0) {
                    b += a;
                    a = 0;
                } else if (b < 0 || a < 0) {
                    h = std::max(1.0f, h + b + a);
                    b = a = 0;
                }
                float blankAfter = 0;
                // Space after is capped at twice the line height and the excess turns into blank
                // paragraphs. A line of 12 followed by 60 keeps 24 and passes on 36, if the slack
                // is below that. In a section with several columns, a column's last line adds
                // none.
                if (2 * h < a - kJXDocxBlankAfterSlack) {
                    blankAfter = a - 2 * h;
                    a = 2 * h;
                }
                JXDocxParagraph* p = addParagraph(L, b, h, a, jc);
                if (blankAfter > 0 && (oneColumn || i + 1 < lines->count))
                    appendAll(paragraphs,
                              JXDocxParagraph::BlankParagraphs(
                                  blankAfter, h, p->pProperty.ind.left, rightOf(colFrame) - rightOf(L->lineFrame),
                                  trend, p->rProperty, blankSect, L->lineFrame.origin.y + h + a, colFrame));
                i++;
            } else {
                // Vertically overlapping lines cannot be measured by their gaps, so they are
                // stacked. Evenly spaced ones share the union height, 36 over three lines giving
                // 12 each. Otherwise a line reaches from the running position to its baseline plus
                // a share for the part below it; a line without height skips the division.
                long k = overlap->count;
                float u = Line::GetRunTextLineUnionFrame(overlap).size.height;
                bool even = Line::IsRunTextLineSameDistanceY(overlap);
                float yRun = L->lineFrame.origin.y;
                for (long m = 0; m < k; m++) {
                    Line* o = lineAt(overlap, m);
                    JXRect f = o->lineFrame;
                    float h = even ? u / (float)k
                                   : (f.size.height > 0 ? 2 - (o->yBase - f.origin.y) / f.size.height : 1) *
                                         (o->yBase - yRun);
                    JXDocx_PPr_JC jcm = m == 0 ? jc
                                               : RecognizeTextAlign(o, lineAt(overlap, m - 1), JXDocx_PPr_JC_Left,
                                                                    trend, r1, colFrame);
                    float b = m == 0 && i == 0 ? L->lineFrame.origin.y - G.origin.y : 0;
                    float a = 0;
                    if (m == k - 1) {
                        long next = i + k;
                        a = next >= lines->count ? bottomOf(G) - o->yBottomMax()
                                                 : lineAt(lines, next)->lineFrame.origin.y - o->yBottomMax();
                        // The last line absorbs the difference between the stacked heights and the
                        // union. If the stack ends 3 short, 3 goes to the space after; if it ends
                        // 4 too low, the line loses 4.
                        float d = u - (h + yRun - L->lineFrame.origin.y);
                        if (d > 0)
                            a += d;
                        else
                            h += d;
                    }
                    addParagraph(o, b, h, a, jcm);
                    yRun += h + a;
                }
                i += k;
            }
            overlap->release();
        }
        if (j > 0)
            if (auto* first = JXDocxCast<JXDocxParagraph>(paragraphs->firstObject()))
                first->columnBreak = true;
        columnParagraphArray->addObject(paragraphs);
        paragraphs->release();
    }

    // Runs after the columns are built because the fallback reference is this section's own first
    // plain paragraph. The previous section's last one is preferred, and it supplies the line
    // spacing and run properties for the blanks.
    if (headSpace > 0) {
        JXDocxParagraph* reference =
            previousSection ? jxcolumns::lastPlainParagraph(previousSection->columnParagraphArray) : nullptr;
        if (reference == nullptr)
            reference = jxcolumns::firstPlainParagraph(columnParagraphArray);
        // A section without any paragraph to copy from still gets its head space.
        float line = reference ? reference->pProperty.spacing.line : JXDocxUtilities::defaultPProperty().spacing.line;
        JXDocx_RPr rPr = reference ? reference->rProperty : JXDocxUtilities::defaultRProperty();
        appendAll(headBlankParagraphArray,
                  JXDocxParagraph::BlankParagraphs(headSpace, line, G.origin.x - S.origin.x, 0,
                                                   JXDocx_PPr_JC_Left, rPr, blankSect, S.origin.y, S));
    }
    // Only the height is recorded; no foot paragraphs are created here.
    if (footSpace > 0)
        footBlankHeight = footSpace;
}
