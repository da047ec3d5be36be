// Sections of frames (text boxes and table cells) and the section model's own operations: the
// frame form of the column layout, which lays out the text of a box given as page margins and
// decides where the text sits in it vertically; the blank section of an empty page; copies,
// queries and the spacing a cell gives up when its text overflows.
#include "foundation/JXArray.h"
#include "word/JXDocxPDFExporter.h"
#include "word/JXDocxPage.h"
#include "word/JXDocxPageSection.h"
#include "word/JXDocxParagraph.h"
#include "word/JXDocxRunText.h"
#include "word/JXDocxRunTextColumn.h"
#include "word/JXDocxRunTextLine.h"
#include "word/JXDocxUtilities.h"
#include "word/internal/JXDocxCast.h"
#include "word/internal/JXDocxPageOptions.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

using Line = JXDocxRunTextLine;
using Column = JXDocxRunTextColumn;

// Vertical alignment of a frame's text: nearly equal room above and below centres it when
// there is room at all; clearly more room above than below puts it at the bottom.
constexpr float kAlignRoomMin = 0.1f;
// With a smaller room of 20, the rooms count as equal while they differ by less than 0.2 * 20 + 3
// = 7.
constexpr float kAlignEqualShare = 0.2f;
constexpr float kAlignEqualSlack = 3.0f;
// With the same room of 20, centring also needs at least 0.1 * 20 + 2 = 4 above the text; with
// less the text stays at the top.
constexpr float kAlignCentreShare = 0.1f;
constexpr float kAlignCentreSlack = 2.0f;
// The room above must exceed the room below by more than this before the text counts as standing
// at the bottom.
constexpr float kAlignBottomSlack = 5.0f;
// A centred or bottom frame's first section starts this much (at most) above its text.
constexpr float kFrameTopRoomShare = 0.5f;
constexpr float kFrameTopRoomMax = 8.0f;
// The blank runs inside a frame's line stay: they are its only word spaces where the runs
// came to the frame unmerged (a table's cells take theirs before the page joins its runs).
constexpr bool kFrameDropsBlankRuns = false;

Column* columnAt(JXArray* a, long i) {
    return static_cast<Column*>(a->objectAtIndex((int)i));
}

float bottomOf(JXRect r) {
    return r.origin.y + r.size.height;
}

// Without a set of Word options, the value a freshly built option set has is used.
bool dropsBlankRuns() {
    JXPDFOptions* options = JXDocxManager::SharedInstance()->options;
    if (options == nullptr || options->wordOptions == nullptr)
        return JXDED2IdirOptions().enableBlankSpaceRunSplit;
    return options->wordOptions->enableBlankSpaceRunSplit;
}

// Frame form, step 0: of runs drawn twice at their place the last is kept, unchanged.
void dropDuplicates(JXArray* runs) {
    // The search eats up a copy, and the caller's array is changed only once, at the end, when all
    // the runs to drop are known.
    auto* dropped = new JXArray();
    auto* rest = new JXArray(runs);
    while (rest->count > 0) {
        JXArray* group = JXDocxRunTextLine::FindDuplicateRunTexts(rest);
        if (group == nullptr || group->count == 0) {
            if (group)
                group->release();
            // The first run has no twin, so it leaves the working copy; without this the loop
            // would not end.
            rest->removeObjectAtIndex(0);
            continue;
        }
        // Stops one short of the end, which spares the group's last run.
        for (long i = 0; i + 1 < group->count; i++)
            dropped->addObject(group->objectAtIndex((int)i));
        // The whole group leaves the working copy, the kept run included, so that it isn't
        // searched again.
        rest->removeObjectsInArray(group);
        group->release();
    }
    rest->release();
    runs->removeObjectsInArray(dropped);
    dropped->release();
}

// Called once runs have been taken out of the array, so that the scan indices match the runs that
// remain.
void renumber(JXArray* runs) {
    JXDocxRun::UpdateRunArrayPDFScanIndex(runs);
    JXDocxRunText::UpdateRunTextArrayPDFScanIndex(runs);
}

// Steps 1 and 2: the runs top to bottom, grouped by baseline into processed lines.
JXArray* linesOfRuns(JXArray* runs) {
    // Pairs each baseline with the run's index. Only the baselines are compared, and the stable
    // sort keeps runs of equal baseline in their incoming order.
    std::vector<std::pair<float, long>> order;
    for (long i = 0; i < runs->count; i++)
        order.emplace_back(static_cast<JXDocxRunText*>(runs->objectAtIndex((int)i))->ctmInfo.yBase,
                           i);
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    auto* sorted = new JXArray();
    for (const auto& o : order)
        sorted->addObject(runs->objectAtIndex((int)o.second));
    bool dropBlanks = dropsBlankRuns();
    auto* dropped = new JXArray();
    auto* lines = new JXArray();
    while (sorted->count > 0) {
        JXArray* group = JXDocxRunText::CollectSameBaseLineRunTexts(sorted);
        if (group == nullptr || group->count == 0) {
            if (group)
                group->release();
            // A run that yields no group is passed over so that the loop moves on; it gets no line
            // but stays in the caller's array.
            sorted->removeObjectAtIndex(0);
            continue;
        }
        sorted->removeObjectsInArray(group);
        // A baseline holding nothing but blanks makes no line, and its runs are also removed from
        // the caller's array below.
        if (JXDocxRunTextLine::IsBlankSpaceRunTextArray(group)) {
            dropped->addObjectsFromArray(group);
        } else {
            if (dropBlanks && kFrameDropsBlankRuns) {
                JXArray* blanks = JXDocxRunTextLine::FindBlankSpaceRunTextArray(group);
                dropped->addObjectsFromArray(blanks);
                group->removeObjectsInArray(blanks);
                blanks->release();
            }
            if (group->count > 0) {
                auto* line = new Line();
                line->addRunTextArray(group);
                lines->addObject(line);
                line->release();
            }
        }
        group->release();
    }
    sorted->release();
    if (dropped->count > 0) {
        runs->removeObjectsInArray(dropped);
        renumber(runs);
    }
    dropped->release();
    // The lines are processed in a second pass, when the dropped runs are gone and the others have
    // their new indices.
    for (long i = 0; i < lines->count; i++)
        static_cast<Line*>(lines->objectAtIndex((int)i))->processRunTextArray();
    return lines;
}

// Step 5 of the frame form: neighbouring single-line columns that read as one are joined.
JXArray* mergeColumns(JXArray* from) {
    auto* out = new JXArray();
    auto* work = new JXArray(from);
    while (work->count > 0) {
        JXArray* taken = Column::FindMergeRunTextColumnArray(work);
        // An empty result is filled with the first column, so each round takes at least one column
        // out of the work list.
        if (taken->count == 0)
            taken->addObject(work->firstObject());
        if (taken->count == 1) {
            // A column with nothing to join is passed on as the same object; only joined ones are
            // built anew from their lines, in the order taken.
            out->addObject(taken->firstObject());
        } else {
            auto* all = new JXArray();
            for (long i = 0; i < taken->count; i++)
                all->addObjectsFromArray(columnAt(taken, i)->lineArray);
            Column* c = Column::CreateRunTextColumn(all, false);
            out->addObject(c);
            c->release();
            all->release();
        }
        work->removeObjectsInArray(taken);
        taken->release();
    }
    work->release();
    return out;
}

// Compares the free room above and below the union of all columns. Rooms of 20 and 24 differ by 4,
// under the 7 allowed, and give centre; 30 above and 10 below give bottom; 10 above and 30 below
// give top. There must be at least one column, and the column groups must already exist, since
// their frames are read.
JXDocx_VerticalAlignment_Type frameAlignment(JXArray* columns, const JXDocx_SectPr& s) {
    JXRect u = columnAt(columns, 0)->columnGroupFrame;
    for (long i = 1; i < columns->count; i++)
        u = JXRectUnion(u, columnAt(columns, i)->columnGroupFrame);
    float above = u.origin.y - s.pgMar.top;
    float below = (s.pgSz.height - s.pgMar.bottom) - bottomOf(u);
    // Text that runs over a margin makes the smaller room negative, which rules out centring.
    float m = std::min(above, below);
    if (m > kAlignRoomMin && kAlignEqualShare * m + kAlignEqualSlack > std::fabs(above - below))
        return above >= kAlignCentreShare * m + kAlignCentreSlack ? JXDocx_VerticalAlignment_Center
                                                                  : JXDocx_VerticalAlignment_Top;
    return above > below + kAlignBottomSlack ? JXDocx_VerticalAlignment_Bottom
                                             : JXDocx_VerticalAlignment_Top;
}

} // namespace

// Turns the runs of a box into sections stacked from top to bottom, one per column object, and
// returns them in an array the caller owns, empty when no line results. The runs array is changed
// in place: duplicates and blank lines leave it. The section property comes by value, so the
// alignment chosen here reaches the sections but not the caller's copy. The page may be null, in
// which case large initials are left in the text.
JXArray* JXDocxPageSection::CreatePageSection(JXArray* runs, JXDocx_SectPr sectPr, int32_t area,
                                              bool isColumnMode, JXDocxPage* page) {
    auto* sections = new JXArray();
    if (runs == nullptr || runs->count == 0)
        return sections;
    // Duplicates go before lines are built, or a run drawn twice would stand twice in its line.
    dropDuplicates(runs);
    renumber(runs);
    JXArray* lines = linesOfRuns(runs);
    // A large initial of the frame's text floats beside it; a frame of one line has none.
    if (page != nullptr && lines->count > 1)
        page->convertLargeInitials2TextBox(lines);
    // Reached when all the runs were blank, or when no line is left after the large initials were
    // taken out.
    if (lines->count == 0) {
        lines->release();
        return sections;
    }
    JXArray* groups = CreateLineArrayMerged(lines);
    lines->release();
    auto* single = new JXArray();
    for (long i = 0; i < groups->count; i++) {
        Column* c = Column::CreateRunTextColumn(
            static_cast<JXArray*>(groups->objectAtIndex((int)i)), isColumnMode);
        single->addObject(c);
        c->release();
    }
    groups->release();
    JXArray* columns = mergeColumns(single);
    single->release();
    for (long i = 0; i < columns->count; i++) {
        Column* c = columnAt(columns, i);
        // Groups are made only after the merge, because a joined column is a new object built from
        // bare lines.
        c->createColumGroup();
        // The spaces are optimized on a first grouping, then the groups are made again from the
        // changed columns before they are optimized themselves.
        if (isColumnMode) {
            c->optimizeColumnSpaces();
            c->createColumGroup();
            c->optimizeColumnGroups();
        }
    }
    // In column mode the alignment the caller passed in stands.
    if (columns->count > 0 && !isColumnMode)
        sectPr.vAlign = frameAlignment(columns, sectPr);

    const JXDocx_PgMar& mar = sectPr.pgMar;
    float W = sectPr.pgSz.width, H = sectPr.pgSz.height;
    long N = columns->count;
    JXDocxPageSection* previous = nullptr;
    for (long i = 0; i < N; i++) {
        Column* c = columnAt(columns, i);
        // Sections follow each other without a gap: each starts where the one before it ends, and
        // the first at the top margin.
        float y = previous ? bottomOf(previous->sectionFrame) : mar.top;
        // For centred or bottom text the first section moves down to just above the text. With a
        // margin of 10 and text at 40, a need of 12 gives 40 - 6 = 34 and a need of 30 gives 40 -
        // 8 = 32. It doesn't rise above the margin unless the text itself starts there.
        if (i == 0 && sectPr.vAlign != JXDocx_VerticalAlignment_Top) {
            float t = c->columnGroupFrame.origin.y;
            if (t < mar.top)
                y = t;
            else
                y = std::max(mar.top, t - std::min(kFrameTopRoomShare * c->bottomNeedSpace(),
                                                   kFrameTopRoomMax));
        }
        // The last section reaches down to the bottom margin. The others end with their own text,
        // so the room before the next text belongs to the next section.
        float h = i == N - 1 ? H - mar.bottom - y : bottomOf(c->columnGroupFrame) - y;
        auto* section = new JXDocxPageSection(nullptr, sectPr);
        section->sectionFrame = JXRect{{mar.left, y}, {W - mar.left - mar.right, h}};
        section->columnGroupFrame = c->columnGroupFrame;
        section->previousSection = previous;
        section->sectionArea = area;
        section->isPageHeadSection = i == 0;
        section->isPageFootSection = i == N - 1;
        // Both flags are set on every section made here, whichever page the frame stands on.
        section->isDocumentFirstPage = true;
        section->isDocumentLastPage = true;
        section->setColumnGroupArray(c->columnGroupArray);
        // Has to follow the setting of the column groups, as it returns early while the section
        // has no paragraph columns.
        section->optimizeParagraphs();
        sections->addObject(section);
        section->release();
        // The pointer stays valid after the release because the sections array holds the section.
        // previousSection is likewise a plain pointer, with no retain here.
        previous = section;
    }
    columns->release();
    return sections;
}

// Builds a section with one column that holds a single paragraph without lines, set in the default
// paragraph and run properties. The caller owns the result.
JXDocxPageSection* JXDocxPageSection::BlankPageSectionWithSectProperty(JXDocx_SectPr s,
                                                                       int32_t area) {
    auto* section = new JXDocxPageSection(nullptr, s);
    section->sectionArea = area;
    const JXDocx_PgMar& m = s.pgMar;
    JXDocx_PPr pPr = JXDocxUtilities::defaultPProperty();
    // The paragraph gets its own section property, switched off, so that searches which skip
    // section breaks still find it.
    JXDocx_SectPr own = s;
    own.cols = JXDocxUtilities::defaultColsProperty();
    own.enabled = false;
    own.type = JXDocx_PPr_SectType_Continuous;
    auto* lines = new JXArray();
    JXRect frame{{m.left, m.top},
                 {s.pgSz.width - m.left - m.right, s.pgSz.height - m.top - m.bottom}};
    auto* p = new JXDocxParagraph(lines, pPr.spacing.before, pPr.spacing.line, pPr.spacing.after,
                                  frame, pPr.jc, own);
    lines->release();
    p->pProperty = pPr;
    p->rProperty = JXDocxUtilities::defaultRProperty();
    // A paragraph without lines has no text to measure, so it is given a frame one point wide and
    // one line high at the top left of the margins.
    p->contentFrame = JXRect{{m.left, m.top}, {1, pPr.spacing.line}};
    p->setYBefore(pPr.spacing.before, pPr.spacing.line, pPr.spacing.after);
    auto* column = new JXArray();
    column->addObject(p);
    p->release();
    // The one empty line array pairs with the one paragraph column below, so both arrays have the
    // same number of columns.
    section->columnGroupArray = new JXArray();
    auto* noLines = new JXArray();
    section->columnGroupArray->addObject(noLines);
    noLines->release();
    section->columnParagraphArray = new JXArray();
    section->columnParagraphArray->addObject(column);
    column->release();
    section->headBlankParagraphArray = new JXArray();
    section->sectionFrame = frame;
    section->columnGroupFrame = p->contentFrame;
    // What is left under the single line, less one point: a frame 700 high with a line of 14
    // leaves 685.
    section->footBlankHeight = frame.size.height - pPr.spacing.line - 1;
    return section;
}

// The copy has its own paragraph arrays and column table but shares the paragraph objects, so a
// change to a paragraph's spacing shows in both sections.
JXObject* JXDocxPageSection::copy() {
    auto* c = new JXDocxPageSection(page, sectProperty);
    c->sectionArea = sectionArea;
    c->isDocumentFirstPage = isDocumentFirstPage;
    c->isDocumentLastPage = isDocumentLastPage;
    c->isPageHeadSection = isPageHeadSection;
    c->isPageFootSection = isPageFootSection;
    c->sectionFrame = sectionFrame;
    c->columnGroupFrame = columnGroupFrame;
    // This is the original's predecessor, even when that section is copied too.
    c->previousSection = previousSection;
    // Done before the paragraph columns are copied, so that any columns the copy has by then are
    // replaced by this section's.
    if (columnGroupArray != nullptr)
        c->setColumnGroupArray(columnGroupArray);
    // The column table follows the copy, not this section.
    c->sectProperty.cols = sectProperty.cols;
    c->columnTable = columnTable;
    // Copying the property also copied a pointer into this section's table, which would dangle
    // once that table goes, so it is aimed at the copy's own.
    c->sectProperty.cols.cols = c->columnTable.empty() ? nullptr : c->columnTable.data();
    // Releases what the copy holds and gives it a new array with the same elements, or null where
    // the source is null.
    auto replace = [](JXArray*& to, JXArray* from) {
        if (to)
            to->release();
        to = from ? new JXArray(from) : nullptr;
    };
    if (columnParagraphArray != nullptr) {
        // Per column a new array holding the same paragraphs.
        auto* columns = new JXArray();
        for (long i = 0; i < columnParagraphArray->count; i++) {
            auto* column =
                new JXArray(static_cast<JXArray*>(columnParagraphArray->objectAtIndex((int)i)));
            columns->addObject(column);
            column->release();
        }
        if (c->columnParagraphArray)
            c->columnParagraphArray->release();
        c->columnParagraphArray = columns;
    }
    replace(c->headBlankParagraphArray, headBlankParagraphArray);
    replace(c->footBlankParagraphArray, footBlankParagraphArray);
    c->footBlankHeight = footBlankHeight;
    // Tables and write objects are shared as whole arrays: adding to one section's array changes
    // the other's too.
    c->tableArray = tableArray ? static_cast<JXArray*>(tableArray->retain()) : nullptr;
    c->writeObjectArray =
        writeObjectArray ? static_cast<JXArray*>(writeObjectArray->retain()) : nullptr;
    c->lines = lines;
    return c;
}

// Searches from the end and passes over objects that aren't paragraphs. Paragraphs carrying a
// section break count only when withSectionBreak is set. A null or empty array gives null.
JXDocxParagraph* JXDocxPageSection::LastParagraph(JXArray* objects, bool withSectionBreak) {
    for (long i = objects ? objects->count - 1 : -1; i >= 0; i--) {
        auto* p =
            JXDocxCast<JXDocxParagraph>(static_cast<JXObject*>(objects->objectAtIndex((int)i)));
        if (p != nullptr && (withSectionBreak || !p->sectProperty.enabled))
            return p;
    }
    return nullptr;
}

// Gathers the runs column by column and, within a column, line by line, into a new array the
// caller owns; it is empty without column groups.
JXArray* JXDocxPageSection::collectAllRunTextArray() {
    auto* all = new JXArray();
    for (long c = 0; columnGroupArray != nullptr && c < columnGroupArray->count; c++) {
        auto* column = static_cast<JXArray*>(columnGroupArray->objectAtIndex((int)c));
        for (long l = 0; l < column->count; l++)
            all->addObjectsFromArray(
                static_cast<Line*>(column->objectAtIndex((int)l))->runTextArray);
    }
    return all;
}

// Takes the height out of the space before a column's first paragraph, then out of the space after
// its last. A negative height gives 0, and without columns the height comes back untouched.
float JXDocxPageSection::moveUpParagraphIfNeed(float height) {
    if (height < 0)
        return 0;
    float rest = height;
    for (long c = 0; columnParagraphArray != nullptr && c < columnParagraphArray->count; c++) {
        auto* column = static_cast<JXArray*>(columnParagraphArray->objectAtIndex((int)c));
        // The columns stand side by side, so each has to give up the full height by itself.
        rest = height;
        auto* first = JXDocxCast<JXDocxParagraph>(static_cast<JXObject*>(column->firstObject()));
        if (first != nullptr) {
            float& before = first->pProperty.spacing.before;
            // With 10 before and 6 wanted, 4 stays and nothing is left to find; with 4 before and
            // 6 wanted, the space drops to 0 and 2 go on to the last paragraph.
            float given = std::min(rest, std::max(before, 0.0f));
            before = rest >= before ? 0 : before - rest;
            rest -= given;
        }
        // In a column of one paragraph this is the first one again, which then gives from both its
        // sides.
        auto* last = JXDocxCast<JXDocxParagraph>(static_cast<JXObject*>(column->lastObject()));
        if (last != nullptr && rest > 0) {
            float& after = last->pProperty.spacing.after;
            float given = std::min(rest, std::max(after, 0.0f));
            after = rest >= after ? 0 : after - rest;
            rest -= given;
        }
    }
    return rest;
}
