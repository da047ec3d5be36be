/*
 * Turns a grid of corner points, with the text runs and paths that belong to it, into a table of
 * rows and cells, and writes that table as WordprocessingML or as plain text.
 * CreateTableWithTableArea builds the cells and hands out runs and shading. convertToXMLProperty
 * then derives borders, heights, merged groups and paragraphs, after which a text-wrapping method
 * can replace the page-anchored position with an indent. Writing passes from table to row to cell
 * and reads what those steps stored, so it comes last. Objects are reference counted, but the
 * links from row to table and from table to page are plain pointers that own nothing.
 */
#include "word/JXDocxTable.h"

#include "foundation/JXArray.h"
#include "foundation/JXString.h"
#include "foundation/JXTextFileWriter.h"
#include "foundation/JXXMLFileWriter.h"
#include "ooxml/JXPDFOpenXMLNameSpace.h"
#include "word/JXDocxParagraph.h"
#include "word/JXDocxPathInfo.h"
#include "word/JXDocxRunPath.h"
#include "word/JXDocxRunText.h"
#include "word/JXDocxRunTextBox.h"
#include "word/JXDocxTableArea.h"
#include "word/JXDocxTableBorder.h"
#include "word/JXDocxTablePoint.h"
#include "word/JXDocxUtilities.h"
#include "word/internal/JXDocxShapeIds.h"
#include "word/internal/JXDocxTableHelpers.h"
#include "word/internal/JXDocxVML.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using jxtable::at;
using jxtable::countOf;

namespace {

// Lets string literals go to writer calls that take char*. The cast changes only the type, so
// nothing may write through the result.
char* C(const char* text) {
    return const_cast<char*>(text);
}

// A text run goes to a cell when more than this share of its box lies in the cell.
constexpr double kRunInCellShare = 0.5;
// Filled paths thinner than this are ruling lines, not shading.
constexpr float kShadingSideMin = 3.0f;
// A shading path must cover the cell's middle: the cell inset by this share on every side.
constexpr float kShadingMiddleInset = 0.25f;
// Text frames in plain text: this many em dashes above and below a table.
constexpr int kTextFrameDashes = 36;

// Glyphs closer than this many ems belong to one word.
constexpr float kWordGapEm = 0.15f;
// Baselines must differ by less than this to count as one line; a difference of exactly 1 already
// separates two glyphs.
constexpr float kSameBaseline = 1.0f;

// Only the first byte is looked at, which is enough where a run holds one glyph: a longer run such
// as " a" counts as blank as well. A run without text is blank too, so it ends a word.
bool isBlankText(JXDocxRunText* run) {
    const char* t = run->text ? run->text->UTF8String() : nullptr;
    return t == nullptr || t[0] == '\0' || t[0] == ' ' || t[0] == '\t';
}

// b follows a in the same word: same upright baseline, no space between them.
bool continuesWord(JXDocxRunText* a, JXDocxRunText* b) {
    // Blank runs and side runs break a word on whichever side they stand, so each of them ends up
    // as a word of its own.
    if (isBlankText(a) || isBlankText(b) || JXDocxIsSideRunText(a) || JXDocxIsSideRunText(b))
        return false;
    const JXPDFCTMInfo &ia = a->ctmInfo, &ib = b->ctmInfo;
    // The larger of the two font heights sets the permitted gap: with heights 10 and 12 the limit
    // is 0.15 * 12 = 1.8. Overlapping glyphs give a negative gap and pass, provided b does not
    // start left of a.
    float em = std::max(ia.fontSize.height, ib.fontSize.height);
    return std::fabs(ia.yBase - ib.yBase) < kSameBaseline && ib.xLeft >= ia.xLeft &&
           ib.xLeft - ia.xRight < kWordGapEm * em;
}

// The em dash is three bytes in UTF-8, so the 36 dashes make 108 bytes, and it is this byte count,
// not the number of characters, that goes to the writer.
void writeTextFrameLine(JXTextFileWriter* w) {
    std::string dashes;
    for (int i = 0; i < kTextFrameDashes; i++)
        dashes += "\xE2\x80\x94";
    w->writeNChars(C(dashes.c_str()), (int)dashes.size());
}

} // namespace

bool isMinEqual(float a, float b) {
    return std::fabs(a - b) < 0.25f;
}

// ---- rectangle ----

JXDocxTableRect::JXDocxTableRect() = default;

JXDocxTableRect::JXDocxTableRect(JXDocxTablePoint* tl, JXDocxTablePoint* tr, JXDocxTablePoint* bl,
                                 JXDocxTablePoint* br) {
    setPoints(tl, tr, bl, br);
}

void JXDocxTableRect::setPoints(JXDocxTablePoint* tl, JXDocxTablePoint* tr, JXDocxTablePoint* bl,
                                JXDocxTablePoint* br) {
    // The new points are retained before the old ones are released. In the other order, a point
    // that is both old and new could be freed before it is stored again.
    for (JXDocxTablePoint* p : {tl, tr, bl, br})
        if (p)
            p->retain();
    for (JXDocxTablePoint* p : {topLeftPoint, topRightPoint, bottomLeftPoint, bottomRightPoint})
        if (p)
            p->release();
    topLeftPoint = tl;
    topRightPoint = tr;
    bottomLeftPoint = bl;
    bottomRightPoint = br;
    // The size comes from three corners; the bottom right one is not consulted. Corners (10,20),
    // (110,20) and (10,50) give origin (10,20) and size 100 by 30. If one of the three is null,
    // the bounds stay empty.
    bounds = JXRect{};
    if (tl && tr && bl)
        bounds = JXRect{tl->point, JXSize{tr->point.x - tl->point.x, bl->point.y - tl->point.y}};
}

JXDocxTableRect::~JXDocxTableRect() {
    for (JXDocxTablePoint* p : {topLeftPoint, topRightPoint, bottomLeftPoint, bottomRightPoint})
        if (p)
            p->release();
}

// Makes a deep copy: the four corners are duplicated, so moving a point of the copy leaves this
// rectangle's points alone.
JXObject* JXDocxTableRect::copy() {
    auto* r = new JXDocxTableRect();
    auto dup = [](JXDocxTablePoint* p) {
        return p ? static_cast<JXDocxTablePoint*>(p->copy()) : nullptr;
    };
    JXDocxTablePoint* points[4] = {dup(topLeftPoint), dup(topRightPoint), dup(bottomLeftPoint),
                                   dup(bottomRightPoint)};
    r->setPoints(points[0], points[1], points[2], points[3]);
    // setPoints took its own references, so the ones from dup are given up here; otherwise the
    // copied points would leak.
    for (JXDocxTablePoint* p : points)
        if (p)
            p->release();
    // setPoints has derived bounds from the corners; this puts back the stored value, which may
    // have been set separately.
    r->bounds = bounds;
    return r;
}

// ---- row ----

JXDocxTableRow::JXDocxTableRow(JXDocxTablePoint* tl, JXDocxTablePoint* tr, JXDocxTablePoint* bl,
                               JXDocxTablePoint* br)
    : JXDocxTableRect(tl, tr, bl, br), trProperty(JXDocxUtilities::defaultTrProperty()),
      rowBorders(JXDocxUtilities::defaultCellBorders()), tableCellArray(new JXArray()) {}

JXDocxTableRow::JXDocxTableRow()
    : trProperty(JXDocxUtilities::defaultTrProperty()),
      rowBorders(JXDocxUtilities::defaultCellBorders()), tableCellArray(new JXArray()) {}

// Gives up the cells and the cached paragraph. The table is not released because the row holds it
// without a reference; a retained link back would keep table and row alive through each other.
JXDocxTableRow::~JXDocxTableRow() {
    tableCellArray->release();
    if (defaultParagraph)
        defaultParagraph->release();
    table = nullptr;
}

// The copy shares the cell array with this row rather than duplicating the cells, so a cell added
// to one shows up in both. The empty array made by the constructor is released before it is
// replaced.
JXObject* JXDocxTableRow::copy() {
    auto* r = new JXDocxTableRow();
    r->tableCellArray->release();
    r->tableCellArray = tableCellArray->retain();
    r->trProperty = trProperty;
    r->rowBorders = rowBorders;
    r->table = table;
    r->rowIndex = rowIndex;
    return r;
}

// Takes the sample paragraph of the first cell that has one and keeps it with a reference of its
// own. The caller gets a borrowed pointer. A failed search is not remembered, so a later call
// looks again; optimizeXMLProperty clears the cache when the layout changes.
JXDocxParagraph* JXDocxTableRow::getDefaultParagraph() {
    if (defaultParagraph != nullptr)
        return defaultParagraph;
    for (long i = 0; i < tableCellArray->count; i++)
        if (JXDocxParagraph* p = at<JXDocxTableCell>(tableCellArray, i)->getSampleParagraph()) {
            defaultParagraph = p->retain();
            return p;
        }
    return nullptr;
}

// Boxes join once the union has a width: a zero-width box before the first real one drops out.
static JXRect unionOfRunBoxes(JXRect result, JXArray* runs) {
    for (long i = 0; i < countOf(runs); i++) {
        JXRect box = at<JXDocxRunText>(runs, i)->displayRect();
        result = result.size.width > 0 ? JXRectUnion(result, box) : box;
    }
    return result;
}

// Joins the boxes of the runs held by the row's cells; a row without runs gives a zero rectangle.
// createXMLProperty uses it to see whether the text fits the row height.
JXRect JXDocxTableRow::allRunTextBounds() {
    JXRect result{};
    for (long i = 0; i < tableCellArray->count; i++)
        result = unionOfRunBoxes(result, at<JXDocxTableCell>(tableCellArray, i)->runTextArray);
    return result;
}

// Needs the borders of the cells in place, so the cells' own createXMLProperty runs first. It
// settles the row's borders and height and returns the chosen height rule.
int JXDocxTableRow::createXMLProperty() {
    if (tableCellArray->count > 0) {
        auto* first = at<JXDocxTableCell>(tableCellArray, 0);
        auto* last = at<JXDocxTableCell>(tableCellArray, tableCellArray->count - 1);
        rowBorders.top = first->tcProperty.borders.top;
        rowBorders.bottom = first->tcProperty.borders.bottom;
        // The thickest visible line among the cells stands for the whole row edge. Only a strictly
        // larger size replaces the current one, so among equals the leftmost cell wins: sizes 1,
        // 2, 2 take the border of the second cell.
        for (long i = 1; i < tableCellArray->count; i++) {
            const JXDocx_Borders& b = at<JXDocxTableCell>(tableCellArray, i)->tcProperty.borders;
            if (b.top.style > JXDocx_Border_Style_Nil && b.top.size > rowBorders.top.size)
                rowBorders.top = b.top;
            if (b.bottom.style > JXDocx_Border_Style_Nil && b.bottom.size > rowBorders.bottom.size)
                rowBorders.bottom = b.bottom;
        }
        rowBorders.left = first->tcProperty.borders.left;
        rowBorders.right = last->tcProperty.borders.right;
    }
    trProperty.height = bounds.size.height;
    float t = DisplayBoarderSize(rowBorders.top), b = DisplayBoarderSize(rowBorders.bottom);
    // The text must lie between the top and bottom border lines, while 10 units of slack on either
    // side forgive small sideways overhang. A row at y 100 with height 30 and borders of 1 leaves
    // 101 to 129: text from 102 to 128 fits, text reaching 131 does not.
    JXRect inner{{bounds.origin.x - 10, bounds.origin.y + t},
                 {bounds.size.width + 20, bounds.size.height - t - b}};
    bool fits = JXRectContainsRect(inner, allRunTextBounds());
    trProperty.cantSplit = false;
    trProperty.hidden = false;
    // Text that fits lets the row grow if Word needs more room; text that sticks out fixes the
    // height, so that the row is not stretched by it.
    trProperty.heightRule = fits ? JXDocx_Height_Type_AtLeast : JXDocx_Height_Type_Exact;
    return trProperty.heightRule;
}

// Looks for a cell with laid-out text that can serve as a model for the given one, and returns the
// display cell rather than the plain cell. Null means no other cell of the row has such text.
JXDocxTableCell* JXDocxTableRow::sampleDisplayTableCell(JXDocxTableCell* cell) {
    std::vector<JXDocxTableCell*> candidates;
    int index = tableCellArray->indexOfObject(cell);
    if (index >= 0) {
        // Left neighbours come first, nearest one first, then the right ones: for index 2 of 5
        // cells the order is 1, 0, 3, 4. The cell itself is left out. A cell that is not in the
        // row makes the search run over the whole row from the left.
        for (int i = index - 1; i >= 0; i--)
            candidates.push_back(at<JXDocxTableCell>(tableCellArray, i));
        for (long i = index + 1; i < tableCellArray->count; i++)
            candidates.push_back(at<JXDocxTableCell>(tableCellArray, i));
    } else {
        for (long i = 0; i < tableCellArray->count; i++)
            candidates.push_back(at<JXDocxTableCell>(tableCellArray, i));
    }
    for (JXDocxTableCell* c : candidates) {
        JXDocxTableCell* group = c->displayTableCell();
        if (group != nullptr && group->hasLaidOutText())
            return group;
    }
    return nullptr;
}

void JXDocxTableRow::writeWithXMLWriter(JXXMLFileWriter* w) {
    char* ns = gl_namespace_xmlns_w;
    w->writeStartElementWithNamespace(ns, C("tr"));
    // The height is adjusted in a copy, so writing the row leaves the stored property as it was.
    JXDocx_TrPr written = trProperty;
    if (written.heightRule == JXDocx_Height_Type_AtLeast) {
        double b = DisplayBoarderSize(rowBorders.bottom);
        // The bottom border is taken off an at-least height, with 5 as the floor: height 20 with a
        // border of 1 writes 19, while height 5.5 writes 5, because 1 is not below 0.5. An exact
        // height is written unchanged.
        written.height = b < (double)written.height - 5 ? (float)(written.height - b) : 5.0f;
    }
    JXDocxUtilities::WriteTrProperty(written, w);
    for (long i = 0; i < tableCellArray->count; i++) {
        auto* cell = at<JXDocxTableCell>(tableCellArray, i);
        // The section settings are handed down just before the cell is written, since the cell has
        // them only from here.
        cell->sectProperty = sectProperty;
        cell->writeWithXMLWriter(w);
    }
    w->writeEndElementWithNamespace(ns, C("tr"));
}

// The line break goes in front of the row, not after it, so an inline row continues the current
// line. The cells are written inline in either case, which keeps one row's cells together.
void JXDocxTableRow::writeWithWriter_TXT(JXTextFileWriter* w, bool inlineText) {
    if (!inlineText)
        w->writeLineBreak();
    for (long i = 0; i < tableCellArray->count; i++) {
        auto* cell = at<JXDocxTableCell>(tableCellArray, i);
        cell->sectProperty = sectProperty;
        cell->writeWithWriter_TXT(w, true);
    }
}

// ---- table ----

JXDocxTable::JXDocxTable()
    : sectProperty(JXDocxUtilities::defaultSectPropertyHidden()),
      tblProperty(JXDocxUtilities::defaultTblProperty()),
      tblGridProperty(JXDocxUtilities::defaultTblGridProperty()), tableRowArray(new JXArray()),
      cellGroupArray(new JXArray()), runTextArray(new JXArray()) {}

// Releases what the table holds. The page is only forgotten, as the table never took a reference
// to it.
JXDocxTable::~JXDocxTable() {
    tableRowArray->release();
    cellGroupArray->release();
    runTextArray->release();
    if (pictInfo)
        pictInfo->release();
    if (defaultParagraph)
        defaultParagraph->release();
    superPage = nullptr;
}

// Asks the rows in order, and through them the cells, and caches the first paragraph found with
// its own reference. As in the row, an empty result is not cached.
JXDocxParagraph* JXDocxTable::getDefaultParagraph() {
    if (defaultParagraph != nullptr)
        return defaultParagraph;
    for (long r = 0; r < tableRowArray->count; r++)
        if (JXDocxParagraph* p = at<JXDocxTableRow>(tableRowArray, r)->getDefaultParagraph()) {
            defaultParagraph = p->retain();
            return p;
        }
    return nullptr;
}

// The copy shares the row, run and group arrays with this table, so changes to a cell are seen
// through both. Only the text-box info is duplicated, which lets each table have its own position
// and size there.
JXObject* JXDocxTable::copy() {
    auto* t = new JXDocxTable();
    t->bounds = bounds;
    t->columnFrame = columnFrame;
    t->sectProperty = sectProperty;
    t->tblProperty = tblProperty;
    t->tblGridProperty = tblGridProperty;
    t->minPDFScanIndex = minPDFScanIndex;
    t->maxPDFScanIndex = maxPDFScanIndex;
    t->isWhiteBackground = isWhiteBackground;
    t->superPage = superPage;
    // Each array the constructor made for the copy is released before the shared one takes its
    // place, or it would leak.
    for (auto [mine, theirs] : {std::pair{tableRowArray, &t->tableRowArray},
                                {runTextArray, &t->runTextArray},
                                {cellGroupArray, &t->cellGroupArray}}) {
        (*theirs)->release();
        *theirs = mine->retain();
    }
    if (pictInfo)
        t->pictInfo = static_cast<JXDocxTextBoxInfo*>(pictInfo->copy());
    if (defaultParagraph)
        t->defaultParagraph = defaultParagraph->retain();
    return t;
}

// Same count as the base method, but typed as a table, so that the result can be assigned without
// a cast.
JXDocxTable* JXDocxTable::retain() {
    JXObject::retain();
    return this;
}

JXDocxRunPictInfo* JXDocxTable::getPictInfo() {
    return pictInfo;
}

// Builds the table from the area's point grid, then settles border lines, text and shading in that
// order. The caller owns the returned table and must release it; a grid that cannot form cells
// gives null before anything is allocated.
JXDocxTable* JXDocxTable::CreateTableWithTableArea(JXDocxTableArea* area, JXDocxPage* page) {
    JXArray* pointRows = area->tablePointRows;
    // A table needs rows, and every row cells: fewer than 2 point rows or a row of fewer than
    // 2 points gives nothing to write.
    if (countOf(pointRows) < 2)
        return nullptr;
    for (long i = 0; i < pointRows->count; i++) {
        // A row of n points makes n - 1 cells, so it is n - 1 that must stay within the column
        // limit: 2 points are one cell.
        long n = countOf(at<JXArray>(pointRows, i));
        if (n < 2 || n - 1 > kJXDocxTableMaxColumns)
            return nullptr;
    }
    // Validation aligns the point rows; a ragged grid would make cells of unrelated points.
    for (long i = 0; i + 1 < pointRows->count; i++)
        if (countOf(at<JXArray>(pointRows, i + 1)) != countOf(at<JXArray>(pointRows, i)))
            return nullptr;

    auto* table = new JXDocxTable();
    table->superPage = page;
    table->setPdfScanIndex(area->minPathPDFScanIndex);
    table->minPDFScanIndex = area->minPathPDFScanIndex;
    table->maxPDFScanIndex = area->maxPathPDFScanIndex;
    table->pdfScanLength = 1;
    table->bounds = area->bounds;
    if (area->runTexts) {
        table->runTextArray->release();
        table->runTextArray = area->runTexts->retain();
    }

    // From here pointRows is the cut grid, not the area's own array. It carries a reference that
    // is released once the rows are built. Its row count can differ from the area's, so row
    // indexes are taken from the table and not from the area.
    pointRows = PointRowsCutAtTextLines(pointRows, area->runTexts);
    auto* cells = new JXArray();
    for (long i = 0; i + 1 < pointRows->count; i++) {
        JXArray* top = at<JXArray>(pointRows, i);
        JXArray* bottom = at<JXArray>(pointRows, i + 1);
        long n = top->count;
        // The row gets the outermost points of both lines. The lower line of one row is the upper
        // line of the next, so neighbouring rows and cells share their point objects.
        auto* row = new JXDocxTableRow(
            at<JXDocxTablePoint>(top, 0), at<JXDocxTablePoint>(top, n - 1),
            at<JXDocxTablePoint>(bottom, 0), at<JXDocxTablePoint>(bottom, n - 1));
        row->rowIndex = (int)table->tableRowArray->count;
        for (long j = 0; j + 1 < n; j++) {
            auto* cell = new JXDocxTableCell(
                at<JXDocxTablePoint>(top, j), at<JXDocxTablePoint>(top, j + 1),
                at<JXDocxTablePoint>(bottom, j), at<JXDocxTablePoint>(bottom, j + 1));
            cell->tableRow = row;
            // The count before the cell is added is its column index. Length 1 in both ranges
            // means a cell that covers just its own grid place.
            cell->columnRange = JXRangeMake(row->tableCellArray->count, 1);
            cell->rowRange = JXRangeMake(row->rowIndex, 1);
            row->tableCellArray->addObject(cell);
            cells->addObject(cell);
            // The arrays now keep the cell alive, so the reference from new is given up.
            cell->release();
        }
        row->table = table;
        table->tableRowArray->addObject(row);
        row->release();
    }
    pointRows->release();

    // A ruling line on two edges stays on one of them only.
    for (long i = 0; i < cells->count; i++) {
        auto* c = at<JXDocxTableCell>(cells, i);
        c->leftBorder->removeTableLinesFromNextBorder(c->rightBorder);
        c->topBorder->removeTableLinesFromNextBorder(c->bottomBorder);
    }
    JXArray* rows = table->tableRowArray;
    // With the two edges of each cell settled, neighbours are compared: the right edge against the
    // next cell's right edge, and below, the bottom edge against the bottom edge of the cell
    // underneath. initProcessBorders follows only after these passes, when the lines have their
    // final owner.
    for (long r = 0; r < rows->count; r++) {
        JXArray* rc = at<JXDocxTableRow>(rows, r)->tableCellArray;
        for (long j = 0; j + 1 < rc->count; j++)
            at<JXDocxTableCell>(rc, j)->rightBorder->removeTableLinesFromNextBorder(
                at<JXDocxTableCell>(rc, j + 1)->rightBorder);
    }
    for (long r = 0; r + 1 < rows->count; r++) {
        JXArray* upper = at<JXDocxTableRow>(rows, r)->tableCellArray;
        JXArray* lower = at<JXDocxTableRow>(rows, r + 1)->tableCellArray;
        for (long j = 0; j < upper->count && j < lower->count; j++)
            at<JXDocxTableCell>(upper, j)->bottomBorder->removeTableLinesFromNextBorder(
                at<JXDocxTableCell>(lower, j)->bottomBorder);
    }
    for (long i = 0; i < cells->count; i++)
        at<JXDocxTableCell>(cells, i)->initProcessBorders();

    // The page makes a run per glyph: the glyphs of a word go to the cell holding most of the
    // word, so a word that crosses a cell edge is not cut in two. A word no cell holds mostly
    // is handed out glyph by glyph.
    std::vector<std::vector<JXDocxRunText*>> words;
    for (long k = 0; k < countOf(area->runTexts); k++) {
        // A run is compared only with the last run of the last word, so the order of the runs
        // decides which words form: two halves of a word with another run between them stay apart.
        auto* run = at<JXDocxRunText>(area->runTexts, k);
        if (!words.empty() && continuesWord(words.back().back(), run))
            words.back().push_back(run);
        else
            words.push_back({run});
    }
    // The cells lie row after row in cells; a row whose cells all end above or start below a
    // word shares no area with it, so its cells need not be measured. The test is the
    // intersection's own height test on the row's extent, which no cell of the row exceeds.
    struct RowSpan {
        // Cells first up to but not including end belong to the row; minY and maxY enclose their
        // bounds.
        long first, end;
        float minY, maxY;
    };
    std::vector<RowSpan> rowSpans;
    // Two rows of 3 cells give the spans 0 to 3 and 3 to 6.
    for (long r = 0, first = 0; r < rows->count; r++) {
        JXArray* rc = at<JXDocxTableRow>(rows, r)->tableCellArray;
        // The inverted infinite range lets the first cell set both limits. A row without cells
        // keeps it and has nothing to measure anyway.
        RowSpan span{first, first + rc->count, INFINITY, -INFINITY};
        for (long j = 0; j < rc->count; j++) {
            JXRect b = at<JXDocxTableCell>(rc, j)->bounds;
            float top = JXRectGetMinY(b), bottom = JXRectGetMaxY(b);
            // A cell without a measurable extent leaves its row always measured.
            if (std::isnan(top) || std::isnan(bottom)) {
                span.minY = -INFINITY;
                span.maxY = INFINITY;
                break;
            }
            span.minY = JXMinF(span.minY, top);
            span.maxY = JXMaxF(span.maxY, bottom);
        }
        rowSpans.push_back(span);
        first = span.end;
    }
    // If the spans do not add up to the cell list, one span without limits takes their place and
    // each cell is measured for each word.
    if (rowSpans.empty() || rowSpans.back().end != cells->count)
        rowSpans.assign(1, RowSpan{0, cells->count, -INFINITY, INFINITY});
    // Adds the runs to a cell that holds more than half of the box r, and tells whether such a
    // cell was found. For a box of 40 by 10 the area is 400 and half is 200: a cell covering 25 of
    // the width has 250 and takes the runs, one covering exactly 20 has 200 and does not.
    auto give = [&](const std::vector<JXDocxRunText*>& runs, JXRect r) {
        double half = (double)r.size.width * r.size.height * kRunInCellShare;
        // A word box of negative area passes the share test even in cells it does not touch,
        // so then every row is measured.
        bool skipRows = half >= 0;
        bool given = false;
        for (const RowSpan& span : rowSpans) {
            // The smaller bottom minus the larger top is the height shared by row and box; a row
            // that merely touches the box has 0 and is skipped.
            if (skipRows &&
                !(JXMinF(span.maxY, JXRectGetMaxY(r)) - JXMaxF(span.minY, JXRectGetMinY(r)) > 0))
                continue;
            for (long i = span.first; i < span.end; i++) {
                auto* c = at<JXDocxTableCell>(cells, i);
                JXRect in = JXRectIntersection(c->bounds, r);
                if ((double)in.size.width * in.size.height > half) {
                    for (JXDocxRunText* run : runs)
                        c->addRunTextIfNeed(run);
                    given = true;
                }
            }
        }
        return given;
    };
    for (const auto& word : words) {
        JXRect box = word.front()->displayRect();
        for (JXDocxRunText* run : word)
            box = JXRectUnion(box, run->displayRect());
        // A word that found a cell as a whole is finished. Otherwise, and for a word of one run,
        // each run is measured by its own box. A run that still finds no cell remains in the
        // table's runTextArray, from where createMergeCellsGroup can give it to a merged cell that
        // contains it.
        if (word.size() > 1 && give(word, box))
            continue;
        for (JXDocxRunText* run : word)
            give({run}, run->displayRect());
    }

    for (long k = 0; k < countOf(area->runPaths); k++) {
        auto* path = at<JXDocxRunPath>(area->runPaths, k);
        JXDocxPathInfo* info = path->getPathInfo();
        // Both sides must exceed the limit, so a filled band of 200 by 3 counts as a line and is
        // left out.
        if (info == nullptr || !info->filled || path->boundingBox.size.width <= kShadingSideMin ||
            path->boundingBox.size.height <= kShadingSideMin)
            continue;
        for (long i = 0; i < cells->count; i++) {
            auto* c = at<JXDocxTableCell>(cells, i);
            // For a cell of 100 by 40 the inset is 25 and 10, which leaves a middle of 50 by 20. A
            // fill that stops short of the cell edges still counts, and one large fill can shade
            // several cells.
            JXRect middle = JXRectInset(c->bounds, c->bounds.size.width * kShadingMiddleInset,
                                        c->bounds.size.height * kShadingMiddleInset);
            if (JXRectContainsRect(path->boundingBox, middle))
                c->addTableShadingRunPathIfNeed(path);
        }
    }
    // Only the flat helper list goes; the rows keep the cells.
    cells->release();
    return table;
}

// Starts by placing the table at its position on the page, without an indent. The text-wrapping
// methods change that position and belong after this call, since it resets what they set.
void JXDocxTable::convertToXMLProperty() {
    isInFloatTextBox = false;
    tblProperty.tblpPr = JXDocxUtilities::defaultTblpProperty();
    tblProperty.tblpPr.vertAnchor = JXDocx_Anchor_Type_Page;
    tblProperty.tblpPr.horzAnchor = JXDocx_Anchor_Type_Page;
    tblProperty.tblpPr.tblpX = bounds.origin.x;
    tblProperty.tblpPr.tblpY = bounds.origin.y;
    tblProperty.jc = JXDocx_TextAlignment_Left;
    tblProperty.ind = 0;
    tblProperty.indType = JXDocx_Width_Type_Dxa;
    tblProperty.borders = JXDocxUtilities::defaultTableBorders();
    tblProperty.rowCount = 0;
    tblProperty.colCount = 0;
    if (tableRowArray->count > 0) {
        JXArray* first = at<JXDocxTableRow>(tableRowArray, 0)->tableCellArray;
        tblProperty.rowCount = (int32_t)tableRowArray->count;
        tblProperty.colCount = (int32_t)first->count;
        // The grid equals the first row's cells; CreateTableWithTableArea never makes more
        // than the grid holds.
        tblGridProperty.count = (int32_t)std::min<long>(first->count, kJXDocxTableMaxColumns);
        for (int i = 0; i < tblGridProperty.count; i++)
            tblGridProperty.widths[i] = at<JXDocxTableCell>(first, i)->bounds.size.width;
        // The cells of a row go first, because the row picks its borders from theirs.
        for (long r = 0; r < tableRowArray->count; r++) {
            auto* row = at<JXDocxTableRow>(tableRowArray, r);
            for (long i = 0; i < row->tableCellArray->count; i++)
                at<JXDocxTableCell>(row->tableCellArray, i)->createXMLProperty();
            row->createXMLProperty();
        }
    }
    // Merging and the table borders read the finished cell borders, so this follows the loop over
    // the rows.
    optimizeXMLProperty();
    // A repeated conversion replaces the info of the previous one.
    if (pictInfo)
        pictInfo->release();
    pictInfo = new JXDocxTextBoxInfo();
    pictInfo->displayX = bounds.origin.x;
    pictInfo->displayY = bounds.origin.y;
    pictInfo->displayWidth = bounds.size.width;
    pictInfo->displayHeight = bounds.size.height;
    pictInfo->filled = false;
    pictInfo->stroked = false;
    pictInfo->strokeWeight = 1.0f;
}

// The merged groups must exist before the paragraphs are made, as they determine which cell shows
// the text. The table borders are taken last, and only if the first and the last row have cells.
void JXDocxTable::optimizeXMLProperty() {
    createMergeCellsGroup();
    // The cells are laid out anew: the cached paragraphs belong to the old layout.
    auto forget = [](JXDocxParagraph*& p) {
        if (p)
            p->release();
        p = nullptr;
    };
    forget(defaultParagraph);
    for (long r = 0; r < tableRowArray->count; r++)
        forget(at<JXDocxTableRow>(tableRowArray, r)->defaultParagraph);
    for (long r = 0; r < tableRowArray->count; r++) {
        JXArray* cells = at<JXDocxTableRow>(tableRowArray, r)->tableCellArray;
        for (long i = 0; i < cells->count; i++)
            at<JXDocxTableCell>(cells, i)->createParagraphArrayIfNeed();
    }
    for (long i = 0; i < cellGroupArray->count; i++)
        at<JXDocxTableCell>(cellGroupArray, i)->createParagraphArrayIfNeed();
    if (tableRowArray->count == 0)
        return;
    JXArray* firstRow = at<JXDocxTableRow>(tableRowArray, 0)->tableCellArray;
    JXArray* lastRow = at<JXDocxTableRow>(tableRowArray, tableRowArray->count - 1)->tableCellArray;
    if (firstRow->count == 0 || lastRow->count == 0)
        return;
    // The first cell of the first row supplies top and left, the last cell of the last row
    // supplies right and bottom.
    const JXDocx_Borders& f = at<JXDocxTableCell>(firstRow, 0)->tcProperty.borders;
    const JXDocx_Borders& l = at<JXDocxTableCell>(lastRow, lastRow->count - 1)->tcProperty.borders;
    tblProperty.borders.top = f.top;
    tblProperty.borders.left = f.left;
    tblProperty.borders.right = l.right;
    tblProperty.borders.bottom = l.bottom;
    // The inner vertical line comes from the left edge of the last cell, then from the right edge
    // of the first, and is a default single line if neither is visible. The horizontal one follows
    // the same pattern with top and bottom.
    tblProperty.borders.insideV = l.left.style > JXDocx_Border_Style_Nil ? l.left
                                  : f.right.style > JXDocx_Border_Style_Nil
                                      ? f.right
                                      : JXDocxUtilities::defaultBorder_SingleLine();
    tblProperty.borders.insideH = l.top.style > JXDocx_Border_Style_Nil ? l.top
                                  : f.bottom.style > JXDocx_Border_Style_Nil
                                      ? f.bottom
                                      : JXDocxUtilities::defaultBorder_SingleLine();
}

// Rebuilds the merged cells from scratch, so it can run again after the cells have changed.
void JXDocxTable::createMergeCellsGroup() {
    auto* rows = new JXArray();
    for (long r = 0; r < tableRowArray->count; r++) {
        JXArray* cells = at<JXDocxTableRow>(tableRowArray, r)->tableCellArray;
        // Links from an earlier run are cleared before the search and before the old groups are
        // released, so that no cell keeps pointing to one of them.
        for (long i = 0; i < cells->count; i++)
            at<JXDocxTableCell>(cells, i)->displayCell = nullptr;
        rows->addObject(cells);
    }
    JXArray* found = JXDocxTableCellGroup::FindAllRowGroupCells(rows);
    rows->release();
    cellGroupArray->release();
    cellGroupArray = new JXArray();
    for (long i = 0; i < found->count; i++) {
        auto* group = new JXDocxTableCellGroup(at<JXArray>(found, i));
        cellGroupArray->addObject(group);
        group->release();
    }
    found->release();
    // A merged cell writes its covered cells' text: the text of every run they hold, also one
    // reaching out of it, which would otherwise be written nowhere. A run inside it that a
    // cell elsewhere holds stays there, so that no text is written twice.
    JXArray* held = allCellRunTexts();
    jxtable::Members heldByCells;
    heldByCells.addArray(held);
    held->release();
    // What each merged cell's covered cells hold; those cells take no runs in this loop.
    std::vector<jxtable::Members> covered(cellGroupArray->count);
    for (long i = 0; i < cellGroupArray->count; i++) {
        JXArray* rows = at<JXDocxTableCellGroup>(cellGroupArray, i)->tableRowArray;
        for (long r = 0; r < countOf(rows); r++) {
            JXArray* line = at<JXArray>(rows, r);
            for (long c = 0; c < line->count; c++)
                covered[i].addArray(at<JXDocxTableCell>(line, c)->runTextArray);
        }
    }
    for (long k = 0; k < runTextArray->count; k++) {
        auto* run = at<JXDocxRunText>(runTextArray, k);
        JXRect box = run->displayRect();
        bool heldByCell = heldByCells.holds(run);
        for (long i = 0; i < cellGroupArray->count; i++) {
            auto* group = at<JXDocxTableCellGroup>(cellGroupArray, i);
            // A run goes to the group if a covered cell holds it, or if no cell holds it and it
            // lies inside the group's bounds widened by 1 on each side. Bounds from 100 to 200
            // thus still take a box from 99 to 201.
            if (covered[i].holds(run) ||
                (!heldByCell && JXRectContainsRect(JXRectInset(group->bounds, -1, -1), box)))
                group->addRunTextIfNeed(run);
        }
    }
}

// Collects the runs of the cells in row order, each run once even if several cells hold it. The
// merged groups are not searched. The caller must release the returned array.
JXArray* JXDocxTable::allCellRunTexts() {
    auto* runs = new JXArray();
    jxtable::OnceAdder adder(runs);
    for (long r = 0; r < tableRowArray->count; r++) {
        JXArray* cells = at<JXDocxTableRow>(tableRowArray, r)->tableCellArray;
        for (long i = 0; i < cells->count; i++) {
            JXArray* held = at<JXDocxTableCell>(cells, i)->runTextArray;
            for (long k = 0; k < countOf(held); k++)
                adder.add(held->slots[k]);
        }
    }
    return runs;
}

// Puts the table into the text flow: the page anchors are dropped and the horizontal position
// becomes an indent.
void JXDocxTable::changeXMLPropertyTextWrappingToNone() {
    isInFloatTextBox = false;
    tblProperty.tblpPr = JXDocxUtilities::defaultTblpProperty();
    tblProperty.tblpPr.vertAnchor = JXDocx_Anchor_Type_None;
    tblProperty.tblpPr.horzAnchor = JXDocx_Anchor_Type_None;
    tblProperty.jc = JXDocx_TextAlignment_Left;
    tblProperty.indType = JXDocx_Width_Type_Dxa;
    // The indent counts from the column's left edge, or from the page's left margin when the
    // column has no positive x. A table at 90 in a column at 72 gets 18; a table starting further
    // left gets a negative indent.
    float left = columnFrame.origin.x > 0 ? columnFrame.origin.x : sectProperty.pgMar.left;
    tblProperty.ind = bounds.origin.x - left;
}

// Needs the table borders from convertToXMLProperty. The indent equals the left border's size, the
// same amount by which writeTextBoxStartWithXMLWriter widens the box to the left, so the table
// keeps its place on the page.
void JXDocxTable::changeXMLPropertyTextWrappingToNoneInFloatTextBox() {
    isInFloatTextBox = true;
    tblProperty.tblpPr = JXDocxUtilities::defaultTblpProperty();
    tblProperty.tblpPr.vertAnchor = JXDocx_Anchor_Type_None;
    tblProperty.tblpPr.horzAnchor = JXDocx_Anchor_Type_None;
    tblProperty.jc = JXDocx_TextAlignment_Left;
    tblProperty.indType = JXDocx_Width_Type_Dxa;
    tblProperty.ind = tblProperty.borders.left.size;
}

void JXDocxTable::writeTableContent(JXXMLFileWriter* w) {
    char* ns = gl_namespace_xmlns_w;
    w->writeStartElementWithNamespace(ns, C("tbl"));
    JXDocxUtilities::WriteTblProperty(tblProperty, w);
    JXDocxUtilities::WriteTblGridProperty(tblGridProperty, w);
    // Only a table in the text flow takes the spacing around it into its rows, in equal parts: 6
    // before and 6 after over 4 rows add 3 to each height.
    if (tblProperty.tblpPr.horzAnchor == JXDocx_Anchor_Type_None && tableRowArray->count > 0) {
        float x = (spaceBefore + spaceAfter) / (float)tableRowArray->count;
        if (std::fabs(x) > 0)
            for (long r = 0; r < tableRowArray->count; r++)
                at<JXDocxTableRow>(tableRowArray, r)->trProperty.height += x;
    }
    for (long r = 0; r < tableRowArray->count; r++) {
        auto* row = at<JXDocxTableRow>(tableRowArray, r);
        // The table declares a sectProperty of its own that hides the one in JXDocxObject. The
        // qualified name makes sure the inherited one is passed to the row.
        row->JXDocxObject::sectProperty = JXDocxObject::sectProperty;
        row->writeWithXMLWriter(w);
    }
    w->writeEndElementWithNamespace(ns, C("tbl"));
}

// Opens the run, the picture, the shape, the text box and its content and leaves them open;
// writeWithXMLWriter closes them after the table. The two must be changed together.
void JXDocxTable::writeTextBoxStartWithXMLWriter(JXXMLFileWriter* w) {
    JXDocxShapeIds::DefineTextBoxTypeBeforeRun(w);
    jxvml::startW(w, "r");
    jxvml::startW(w, "rPr");
    w->writeEndElement();
    jxvml::startW(w, "pict");
    JXDocxShapeIds::StartShape(w, "Table", "_x0000_t202");
    float bw = tblProperty.borders.left.size, bh = tblProperty.borders.top.size;
    // A negative inset enlarges the box by the border sizes, so the outer lines are not cut off:
    // bounds of 100 by 50 with a left border of 1 and a top border of 2 give 102 by 54, with the
    // origin moved by 1 and 2.
    JXRect r = JXRectInset(bounds, -bw, -bh);
    jxvml::Style style;
    style.add("position:%s;", "absolute");
    style.add("left:%0.0f;", 0.0);
    style.add("text-align:%s;", "left");
    style.add("width:%0.0fpt;", (double)r.size.width);
    style.add("height:%0.0fpt;", (double)r.size.height);
    // Taking the number from the page's counter puts each later shape above the earlier ones.
    // Without a page the table's own index is used.
    int z = superPage ? superPage->nextPictZIndex++ : pictZIndex;
    style.add("z-index:%d;", z);
    style.add("mso-position-horizontal-relative:%s;", "page");
    style.add("margin-left:%0.0fpt;", (double)r.origin.x);
    // With an anchor paragraph and a hook that knows its top, the offset is measured from there: a
    // box at 300 and a paragraph at 280 give 20. Otherwise the position on the page is written.
    if (anchorParagraph != nullptr && gl_docxLayoutHooks.paragraphContentTop != nullptr) {
        style.add("mso-position-vertical-relative:%s;", "paragraph");
        style.add("margin-top:%0.0fpt;",
                  (double)r.origin.y -
                      (double)gl_docxLayoutHooks.paragraphContentTop(anchorParagraph));
    } else {
        style.add("mso-position-vertical-relative:%s;", "page");
        style.add("margin-top:%0.0fpt;", (double)r.origin.y);
    }
    style.add("v-text-anchor:%s", "top");
    jxvml::plain(w, "style", style.text.c_str());
    jxvml::plain(w, "filled", "false");
    jxvml::plain(w, "stroked", "false");
    jxvml::startV(w, "textbox");
    // Without inner margins the table starts right at the box edge, which the size and the indent
    // rely on.
    jxvml::plain(w, "inset", "0,0,0,0");
    jxvml::startW(w, "txbxContent");
}

// The text-box form lives in a run: anchored in a paragraph it is that paragraph's run; written
// by itself it is wrapped in a paragraph of its own, so that a table never lands directly in
// the body. The box's content ends with the paragraph Word requires after a table.
void JXDocxTable::writeWithXMLWriter(JXXMLFileWriter* w) {
    if (!isInFloatTextBox) {
        writeTableContent(w);
        return;
    }
    char* ns = gl_namespace_xmlns_w;
    // A paragraph cannot contain another paragraph directly, so the wrapper is left out when the
    // table is already written inside one.
    bool ownParagraph = !isWrittenInParagraph;
    if (ownParagraph)
        w->writeStartElementWithNamespace(ns, C("p"));
    writeTextBoxStartWithXMLWriter(w);
    writeTableContent(w);
    w->writeStartElementWithNamespace(ns, C("p"));
    w->writeEndElementWithNamespace(ns, C("p"));
    // The elements close in the reverse order of their opening. The wrap element sits between
    // textbox and shape because it is a child of the shape.
    w->writeEndElementWithNamespace(ns, C("txbxContent"));
    w->writeEndElementWithNamespace(gl_namespace_xmlns_v, C("textbox"));
    w->writeStartElementWithNamespace(gl_namespace_xmlns_w10, C("wrap"));
    w->writeAttribute(C("type"), C("none"));
    w->writeEndElement();
    w->writeEndElementWithNamespace(gl_namespace_xmlns_v, C("shape"));
    w->writeEndElementWithNamespace(ns, C("pict"));
    w->writeEndElementWithNamespace(ns, C("r"));
    if (ownParagraph)
        w->writeEndElementWithNamespace(ns, C("p"));
}

// Frames the rows with a line of dashes above and below. A table in a text box gets an extra line
// break on both sides to set it off from the text around it. The inline flag has no effect here.
void JXDocxTable::writeWithWriter_TXT(JXTextFileWriter* w, bool) {
    if (isInFloatTextBox)
        w->writeLineBreak();
    w->writeLineBreak();
    writeTextFrameLine(w);
    for (long r = 0; r < tableRowArray->count; r++) {
        auto* row = at<JXDocxTableRow>(tableRowArray, r);
        row->JXDocxObject::sectProperty = JXDocxObject::sectProperty;
        // Each row begins with its own line break, so the first one also ends the upper line of
        // dashes.
        row->writeWithWriter_TXT(w, false);
    }
    w->writeLineBreak();
    writeTextFrameLine(w);
    w->writeLineBreak();
    if (isInFloatTextBox)
        w->writeLineBreak();
}
