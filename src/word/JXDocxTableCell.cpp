/*
 * Turns a cell's runs, borders and fills into a Word or plain text cell, and joins cells that no
 * line separates. A cell first processes its borders, then derives its properties from them, and
 * only then lays out its text, because the layout is inset by the border sizes.
 * FindAllRowGroupCells compares those finished borders and shadings to find rectangular blocks. A
 * group built from such a block becomes the displayCell of the cells it covers, and both writers
 * go through that pointer, so the group's content is written once.
 */
#include "foundation/JXArray.h"
#include "foundation/JXString.h"
#include "foundation/JXTextFileWriter.h"
#include "foundation/JXXMLFileWriter.h"
#include "ooxml/JXPDFOpenXMLNameSpace.h"
#include "word/JXDocxPage.h"
#include "word/JXDocxPageSection.h"
#include "word/JXDocxParagraph.h"
#include "word/JXDocxPathInfo.h"
#include "word/JXDocxRunPath.h"
#include "word/JXDocxRunText.h"
#include "word/JXDocxRunTextLine.h"
#include "word/JXDocxTable.h"
#include "word/JXDocxTableBorder.h"
#include "word/JXDocxTablePoint.h"
#include "word/JXDocxUtilities.h"
#include "word/internal/JXDocxTableHelpers.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>

using jxtable::at;
using jxtable::countOf;

namespace {

char* C(const char* text) {
    return const_cast<char*>(text);
}

// A stroked rectangle in another colour than its fill shades a cell only when it covers more
// than this share of it.
constexpr double kStrokedShadingCover = 0.65;
// The best shading path covers more than half the cell.
constexpr double kShadingCover = 0.5;
// Fill alpha at or below which a path gives no shading.
constexpr double kShadingAlphaMin = 0.45;
// An empty cell's paragraph keeps at least this height (points) so Word can still show it.
constexpr float kEmptyParagraphMinHeight = 1.0f;
// Borders take this share more room in Word than their width.
constexpr double kBorderRoomFactor = 1.2;
constexpr float kBorderRoomMin = 2.0f;
// The sections of a cell have a type of their own: no section property closes them.
constexpr auto kCellSectionType = static_cast<JXDocx_PPr_SectType>(kJXDocxFrameSectionType);

// Relies on the order of the style enumeration: Nil and whatever sorts before it count as no
// border.
bool visible(const JXDocx_Border& b) {
    return b.style > JXDocx_Border_Style_Nil;
}

bool isOpaqueWhite(JXDocx_Color c) {
    return c.r == 255 && c.g == 255 && c.b == 255 && c.a == 255;
}

} // namespace

// ---- cell ----

JXDocxTableCell::JXDocxTableCell(JXDocxTablePoint* tl, JXDocxTablePoint* tr, JXDocxTablePoint* bl,
                                 JXDocxTablePoint* br)
    : JXDocxTableRect(tl, tr, bl, br), tcProperty(JXDocxUtilities::defaultTcProperty()),
      shadingRunPathArray(new JXArray()), runTextArray(new JXArray()),
      topBorder(new JXDocxTableBorder(tl, tr, true)),
      bottomBorder(new JXDocxTableBorder(bl, br, true)),
      leftBorder(new JXDocxTableBorder(tl, bl, false)),
      rightBorder(new JXDocxTableBorder(tr, br, false)) {}

// Used by copy and, as the base part, by the group constructor; both fill in the borders and
// arrays themselves. Methods here therefore test those members for null.
JXDocxTableCell::JXDocxTableCell() : tcProperty(JXDocxUtilities::defaultTcProperty()) {}

JXDocxTableCell::~JXDocxTableCell() {
    for (JXArray* a : {shadingRunPathArray, runTextArray, pageSectionArray})
        if (a)
            a->release();
    if (sampleParagraph)
        sampleParagraph->release();
    for (JXDocxTableBorder* b : {topBorder, bottomBorder, leftBorder, rightBorder})
        if (b)
            b->release();
    // These two are borrowed, not retained, so there is nothing to release. The row and the
    // covering group have to stay alive while the cell is in use.
    tableRow = nullptr;
    displayCell = nullptr;
}

bool JXDocxTableCell::hasLaidOutText() const {
    return pageSectionArray != nullptr && pageSectionArray->count > 0;
}

JXObject* JXDocxTableCell::copy() {
    auto* c = new JXDocxTableCell();
    c->tcProperty = tcProperty;
    c->columnRange = columnRange;
    c->rowRange = rowRange;
    c->tableRow = tableRow;
    c->displayCell = displayCell;
    // The arrays are shared, so a run added to the copy also shows up in the original and the
    // other way round. The borders below are separate objects, though they in turn share their
    // line arrays.
    c->runTextArray = runTextArray ? runTextArray->retain() : nullptr;
    c->shadingRunPathArray = shadingRunPathArray ? shadingRunPathArray->retain() : nullptr;
    c->pageSectionArray = pageSectionArray ? pageSectionArray->retain() : nullptr;
    c->sampleParagraph = sampleParagraph ? sampleParagraph->retain() : nullptr;
    auto dup = [](JXDocxTableBorder* b) {
        return b ? static_cast<JXDocxTableBorder*>(b->copy()) : nullptr;
    };
    c->topBorder = dup(topBorder);
    c->bottomBorder = dup(bottomBorder);
    c->leftBorder = dup(leftBorder);
    c->rightBorder = dup(rightBorder);
    return c;
}

JXDocxTable* JXDocxTableCell::table() const {
    return tableRow ? tableRow->table : nullptr;
}

bool JXDocxTableCell::addRunTextIfNeed(JXDocxRunText* run) {
    if (runTextArray == nullptr)
        runTextArray = new JXArray();
    jxtable::addOnce(runTextArray, run);
    return true;
}

bool JXDocxTableCell::addTableShadingRunPathIfNeed(JXDocxRunPath* path) {
    if (shadingRunPathArray == nullptr)
        shadingRunPathArray = new JXArray();
    jxtable::addOnce(shadingRunPathArray, path);
    return true;
}

void JXDocxTableCell::initProcessBorders() {
    for (JXDocxTableBorder* b : {topBorder, bottomBorder, leftBorder, rightBorder})
        if (b)
            b->initProcessTableLines();
}

// Needs initProcessBorders first: the border properties come from the style lines and the shading
// looks at the borders' path runs. Meant for plain cells before grouping, since it sets the width
// from the bounds and gridSpan to 0, which would undo the values a group's constructor sets.
void JXDocxTableCell::createXMLProperty() {
    tcProperty.width = bounds.size.width;
    tcProperty.widthType = JXDocx_Width_Type_Dxa;
    if (topBorder)
        tcProperty.borders.top = topBorder->borderProperty();
    if (leftBorder)
        tcProperty.borders.left = leftBorder->borderProperty();
    if (bottomBorder)
        tcProperty.borders.bottom = bottomBorder->borderProperty();
    if (rightBorder)
        tcProperty.borders.right = rightBorder->borderProperty();
    tcProperty.shading = cellShading();
    tcProperty.gridSpan = 0;
}

JXArray* JXDocxTableCell::allBorderRunPaths() {
    auto* result = new JXArray();
    for (JXDocxTableBorder* b : {topBorder, leftBorder, bottomBorder, rightBorder})
        if (b)
            for (long i = 0; i < countOf(b->runPathArray); i++)
                jxtable::addOnce(result, b->runPathArray->slots[i]);
    return result;
}

JXDocx_Shading JXDocxTableCell::cellShading() {
    JXDocx_Shading shading = JXDocxUtilities::defaultShading();
    // Paths that draw the borders are candidates too, because one filled rectangle can give a cell
    // both its edge and its background. The array is owned here and released at the end.
    JXArray* candidates = allBorderRunPaths();
    for (long i = 0; i < countOf(shadingRunPathArray); i++)
        jxtable::addOnce(candidates, shadingRunPathArray->slots[i]);
    double cellArea = (double)bounds.size.width * bounds.size.height;
    std::vector<JXDocxRunPath*> filled;
    for (long i = 0; i < candidates->count; i++) {
        auto* q = at<JXDocxRunPath>(candidates, i);
        JXDocxPathInfo* info = q->getPathInfo();
        if (info == nullptr || !info->filled)
            continue;
        // A fill without a stroke, or with a stroke of the same colour, is taken at once.
        // Otherwise the overlap decides: in a 100 x 20 cell, an overlap of 90 x 15 is 0.675 of the
        // area and passes, one of 80 x 16 is 0.64 and fails. The area test avoids dividing by
        // zero.
        bool take = !info->stroked || IsEqualColor(info->strokeDocxColor, info->fillDocxColor);
        if (!take && q->runLineType == 6 && cellArea > 0) {
            JXRect in = JXRectIntersection(bounds, q->boundingBox);
            take = (double)in.size.width * in.size.height / cellArea > kStrokedShadingCover;
        }
        if (take && std::find(filled.begin(), filled.end(), q) == filled.end())
            filled.push_back(q);
    }
    JXDocxRunPath* best = nullptr;
    bool anyStroked = false;
    for (JXDocxRunPath* q : filled) {
        if (q->getPathInfo()->stroked)
            anyStroked = true;
        // Among the paths that cover more than half the cell, the highest pdfScanIndex wins, so a
        // later fill replaces an earlier one beneath it.
        if (q->areaIntersectionRect(bounds) > cellArea * kShadingCover &&
            (best == nullptr || q->pdfScanIndex > best->pdfScanIndex))
            best = q;
    }
    bool useDefault = best == nullptr || (!anyStroked && best->runLineType != 6);
    if (!useDefault) {
        // In a table with a white background, an opaque white fill adds nothing and the default
        // shading stays. The exception is a cell with shading paths of its own where some
        // candidate is filled in another colour: there the white was laid over something and has
        // to be written.
        bool ownColour = false;
        if (countOf(shadingRunPathArray) > 0)
            for (long i = 0; i < candidates->count && !ownColour; i++) {
                JXDocxPathInfo* info = at<JXDocxRunPath>(candidates, i)->getPathInfo();
                ownColour = info && info->filled && !isOpaqueWhite(info->fillDocxColor);
            }
        JXDocxTable* t = table();
        if (!ownColour && t != nullptr && t->isWhiteBackground &&
            isOpaqueWhite(best->getPathInfo()->fillDocxColor))
            useDefault = true;
    }
    // useDefault is true whenever best is null, so best is dereferenced only when a path was
    // found. An alpha of 0.5 is written as 127, because the cast cuts 127.5 down.
    if (!useDefault && (double)best->getPathInfo()->fillAlpha > kShadingAlphaMin) {
        shading.fill = best->getPathInfo()->fillDocxColor;
        shading.style = JXDocx_Shading_Style_Clear;
        shading.value = (int32_t)(best->getPathInfo()->fillAlpha * 255.0f);
    }
    candidates->release();
    return shading;
}

JXRect JXDocxTableCell::allRunTextBounds() {
    JXRect result{};
    for (long i = 0; i < countOf(runTextArray); i++) {
        JXRect box = at<JXDocxRunText>(runTextArray, i)->displayRect();
        // A result without width counts as still empty and is replaced, which keeps the zero
        // rectangle at the origin out of the union. With no runs the zero rectangle is returned.
        result = result.size.width > 0 ? JXRectUnion(result, box) : box;
    }
    return result;
}

void JXDocxTableCell::createParagraphArrayIfNeed() {
    // A covered cell is left as it is; the writers go to its group instead.
    if (displayCell != nullptr)
        return;
    // The old layout is dropped before anything else, so a repeated call starts afresh. The sample
    // paragraph goes with it because it was taken from those sections. A cell without runs or
    // without a page ends up with no sections and is written as an empty cell.
    if (pageSectionArray != nullptr)
        pageSectionArray->release();
    pageSectionArray = nullptr;
    if (sampleParagraph != nullptr)
        sampleParagraph->release();
    sampleParagraph = nullptr;
    JXDocxTable* owner = table();
    JXDocxPage* page = owner ? owner->superPage : nullptr;
    if (countOf(runTextArray) == 0 || page == nullptr)
        return;
    // The insets come from tcProperty, so the border properties must be final by now.
    float l = DisplayBoarderSize(tcProperty.borders.left);
    float t = DisplayBoarderSize(tcProperty.borders.top);
    float r = DisplayBoarderSize(tcProperty.borders.right);
    float b = DisplayBoarderSize(tcProperty.borders.bottom);
    JXRect inner{{bounds.origin.x + l, bounds.origin.y + t},
                 {bounds.size.width - l - r, bounds.size.height - t - b}};
    JXSize size = page->pageSize();
    JXDocx_SectPr property = JXDocxUtilities::defaultSectPropertyHidden();
    property.type = kCellSectionType;
    property.pgSz.width = size.width;
    property.pgSz.height = size.height;
    // Margins are measured from the page edges so that the section's text area falls on the cell.
    // On a page 600 wide, an inner box from 100 to 250 gets a left margin of 100 and a right one
    // of 350. The bottom margin reaches the cell's outer edge: on a page 800 high, a cell ending
    // at 300 with a border of 1 has its inner bottom at 299, and 800 - 299 - 1 = 500.
    property.pgMar = JXDocx_PgMar{inner.origin.y,
                                  size.width - JXRectGetMaxX(inner),
                                  size.height - JXRectGetMaxY(inner) - b,
                                  inner.origin.x,
                                  0,
                                  0,
                                  0};
    JXArray* sections = JXDocxPageSection::CreatePageSection(
        runTextArray, property, kJXDocxSectionAreaTableCell, false, page);
    if (sections->count > 0) {
        auto* first = static_cast<JXDocxPageSection*>(sections->objectAtIndex(0));
        // The layout decides the vertical alignment, so the cell's properties are complete only
        // after this step.
        tcProperty.vAlign = first->sectProperty.vAlign;
        for (long i = 0; i < sections->count; i++)
            static_cast<JXDocxPageSection*>(sections->objectAtIndex((int)i))->page = page;
    }
    // The cell keeps the reference it got from CreatePageSection; the destructor or the next call
    // releases it.
    pageSectionArray = sections;
    if (sections->count == 0)
        return;
    // Room above a cell's text is its first paragraph's spacing, not blank paragraphs: the
    // cell's text then reads, in every output, as it does in the PDF.
    auto* head = static_cast<JXDocxPageSection*>(sections->objectAtIndex(0));
    JXDocxParagraph* first = head->firstParagraph(false);
    JXArray* blanks = head->headBlankParagraphArray;
    if (first != nullptr && blanks != nullptr && blanks->count > 0) {
        // Blanks with spacings of 2 + 12 + 0 and 0 + 10 + 0 add 24 to the first paragraph. They
        // are removed afterwards, or the same room would appear twice.
        float room = 0;
        for (long i = 0; i < blanks->count; i++) {
            const JXDocx_Spacing& sp =
                static_cast<JXDocxParagraph*>(blanks->objectAtIndex((int)i))->pProperty.spacing;
            room += sp.before + sp.line + sp.after;
        }
        first->pProperty.spacing.before += room;
        blanks->removeAllObjects();
    }
    // Text that runs past the cell's bottom would make Word's row taller than the PDF's: the
    // spacing around it gives way as far as it goes.
    float overflow = JXRectGetMaxY(allRunTextBounds()) - JXRectGetMaxY(inner);
    if (overflow > 0)
        static_cast<JXDocxPageSection*>(sections->objectAtIndex(0))
            ->moveUpParagraphIfNeed(overflow);
    // Comes last, so that the XML objects are made from the spacing as adjusted above.
    for (long i = 0; i < sections->count; i++)
        static_cast<JXDocxPageSection*>(sections->objectAtIndex((int)i))->createXMLObjects();
}

// Follows displayCell to the covering cell and keeps the paragraph there, not on the cell that was
// asked, so the cells of one group share a single result. The caller gets a borrowed pointer, or
// null when there is no laid-out paragraph.
JXDocxParagraph* JXDocxTableCell::getSampleParagraph() {
    if (sampleParagraph != nullptr)
        return sampleParagraph;
    JXDocxTableCell* d = this;
    // A chain of covering cells is short; the bound only guards against a loop.
    for (int hops = 0; d->displayCell != nullptr && d->displayCell != d && hops < 64; hops++) {
        d = d->displayCell;
        if (d->sampleParagraph != nullptr)
            return d->sampleParagraph;
    }
    for (long i = 0; d->pageSectionArray != nullptr && i < d->pageSectionArray->count; i++) {
        auto* section = static_cast<JXDocxPageSection*>(d->pageSectionArray->objectAtIndex((int)i));
        if (JXDocxParagraph* p = section->firstParagraph(false)) {
            d->sampleParagraph = p->retain();
            return p;
        }
    }
    return nullptr;
}

JXString* JXDocxTableCell::cellText() {
    // Runs are joined in array order with nothing between them, and runs without text are skipped.
    // The result is autoreleased, so a caller that keeps it must retain it.
    auto* text = new JXString();
    for (long i = 0; i < countOf(runTextArray); i++)
        if (JXString* t = at<JXDocxRunText>(runTextArray, i)->text)
            text->appendString(t);
    text->autorelease();
    return text;
}

// The properties of an empty cell's paragraph: those of the row's default paragraph, or the
// table's, or the defaults; no taller than the row leaves room for inside the borders.
void JXDocxTableCell::emptyParagraphProperties(const JXDocx_TcPr& written, JXDocx_PPr* pPr,
                                               JXDocx_RPr* rPr) {
    JXDocxParagraph* p = tableRow ? tableRow->getDefaultParagraph() : nullptr;
    if (p == nullptr && table() != nullptr)
        p = table()->getDefaultParagraph();
    *pPr = p ? p->pProperty : JXDocxUtilities::defaultPProperty();
    *rPr = p ? p->rProperty : JXDocxUtilities::defaultRProperty();
    // Centred text is centred between its indents, so an indent carried over from the sample
    // paragraph would push it off the middle.
    if (pPr->jc == JXDocx_PPr_JC_Center)
        pPr->ind = JXDocx_Ind{0, 0, 0};
    // The sample's character spacing and decoration belong to its own text and are cleared for the
    // empty paragraph.
    rPr->spacing = 0;
    rPr->underline = JXDocx_RPr_Underline_None;
    rPr->strike = 0;
    // In a row 12 high, borders of 0.5 and 0.5 need only 1.2, so the minimum of 2 applies and 10
    // is left; borders of 2 and 1 need 3.6 and leave 8.4. A sample line of 12 fits neither, so
    // line height and font size both take the height that is left.
    float rowHeight = tableRow ? tableRow->bounds.size.height : bounds.size.height;
    double borders =
        (double)(written.borders.top.size + written.borders.bottom.size) * kBorderRoomFactor;
    float avail = rowHeight - (float)std::max<double>(kBorderRoomMin, borders);
    const JXDocx_Spacing& s = pPr->spacing;
    if (avail < s.line || avail < s.line + s.before + s.after) {
        pPr->spacing.line = avail;
        rPr->sz = avail;
    }
    // In a very low row the height left can be negative: 1.5 - 2 = -0.5. Both values are then
    // raised to 1.
    pPr->spacing.line = std::max(pPr->spacing.line, kEmptyParagraphMinHeight);
    rPr->sz = std::max(rPr->sz, kEmptyParagraphMinHeight);
}

// A cell of Word must hold a paragraph; an empty one is made as low as the row allows, but
// never lower than Word can show.
void JXDocxTableCell::writeEmptyParagraph(JXXMLFileWriter* w, const JXDocx_TcPr& written) {
    char* ns = gl_namespace_xmlns_w;
    w->writeStartElementWithNamespace(ns, C("p"));
    JXDocx_PPr pPr;
    JXDocx_RPr rPr;
    emptyParagraphProperties(written, &pPr, &rPr);
    JXDocxUtilities::WritePProperty(pPr, rPr, JXDocxUtilities::defaultSectPropertyHidden(),
                                    JXDocxUtilities::defaultTabsProperty(), false, false, 1, w);
    w->writeEndElementWithNamespace(ns, C("p"));
}

void JXDocxTableCell::writeWithXMLWriter(JXXMLFileWriter* w) {
    // Only the group's first column writes anything for a row. For a group over two rows and three
    // columns, the first cell of the upper row writes the whole group, the first cell of the lower
    // row writes the continuation, and the other four return without output, because gridSpan
    // already accounts for their columns.
    if (displayCell != nullptr) {
        JXDocxTableCell* g = displayCell;
        if (g->columnRange.location != columnRange.location)
            return;
        // The group is written in place of this cell, so it takes over this cell's section
        // property, which is passed on to the page sections when they are written.
        g->sectProperty = sectProperty;
        if (g->rowRange.location == rowRange.location)
            g->writeWithXMLWriter(w);
        else
            static_cast<JXDocxTableCellGroup*>(g)->writeRowMergeEndWithWriter(w);
        return;
    }
    char* ns = gl_namespace_xmlns_w;
    w->writeStartElementWithNamespace(ns, C("tc"));
    // Works on a copy, so the alignment borrowed for an empty cell is written without changing the
    // cell's own property.
    JXDocx_TcPr written = tcProperty;
    if (!hasLaidOutText() && tableRow != nullptr)
        if (JXDocxTableCell* sample = tableRow->sampleDisplayTableCell(this))
            written.vAlign = sample->tcProperty.vAlign;
    JXDocxTable* t = table();
    JXDocxUtilities::WriteTcProperty(written, columnRange, rowRange,
                                     t ? t->tblProperty : JXDocxUtilities::defaultTblProperty(), w);
    if (hasLaidOutText()) {
        for (long i = 0; i < pageSectionArray->count; i++) {
            auto* section =
                static_cast<JXDocxPageSection*>(pageSectionArray->objectAtIndex((int)i));
            // The qualified name reaches the base class member even if JXDocxPageSection has one
            // of the same name, so the property that carries the cell margins is not the one
            // overwritten.
            section->JXDocxObject::sectProperty = JXDocxObject::sectProperty;
            section->writeWithXMLWriter(w, false);
        }
    } else {
        writeEmptyParagraph(w, written);
    }
    w->writeEndElementWithNamespace(ns, C("tc"));
}

void JXDocxTableCell::writeWithWriter_TXT(JXTextFileWriter* w, bool inlineText) {
    // A cell without a row counts as alone in it, and its paragraphs may then keep their own
    // lines.
    long rowCells = tableRow ? tableRow->tableCellArray->count : 1;
    if (displayCell != nullptr) {
        auto* g = static_cast<JXDocxTableCellGroup*>(displayCell);
        if (g->columnRange.location != columnRange.location)
            return;
        if (g->rowRange.location != rowRange.location) {
            g->writeRowMergeEndWithWriter_TXT(w);
            return;
        }
        bool groupInline = inlineText;
        // A group that spans the whole row has no neighbours on its line, so its paragraphs may
        // break as usual.
        if (inlineText && g->columnRange.location == 0 && g->columnRange.length == rowCells)
            groupInline = false;
        g->writeWithWriter_TXT(w, groupInline);
        return;
    }
    // The tab comes before the cell, not after it, so the first column starts at the margin and no
    // tab trails the last cell. An empty cell still writes a space to hold its column.
    if (columnRange.location > 0)
        w->writeNChars(C("\t"), 1);
    if (!hasLaidOutText()) {
        w->writeNChars(C(" "), 1);
    } else {
        // Inline, the paragraphs of a cell that shares its row stay on the row's line.
        bool flat = inlineText && rowCells > 1;
        for (long i = 0; i < pageSectionArray->count; i++) {
            auto* section =
                static_cast<JXDocxPageSection*>(pageSectionArray->objectAtIndex((int)i));
            section->JXDocxObject::sectProperty = JXDocxObject::sectProperty;
            section->writeWithWriter_TXT(w, flat);
        }
    }
    // Keeps later columns lined up: a cell over three columns is followed by two more pairs of tab
    // and space.
    for (long i = 1; i < columnRange.length; i++)
        w->writeNChars(C("\t "), 2);
}

// ---- merged cells ----

namespace {

using Cells = std::vector<JXDocxTableCell*>;

// Signed on purpose: these values are compared with rowCount - 1 and columnCount - 1, which are -1
// when there is no table.
long col(JXDocxTableCell* c) {
    return (long)c->columnRange.location;
}
long row(JXDocxTableCell* c) {
    return (long)c->rowRange.location;
}
const JXDocx_Borders& bordersOf(JXDocxTableCell* c) {
    return c->tcProperty.borders;
}

// A PDF merges cells by leaving the ruling line out. An edge drawn by a line that shows as no
// border (white rules between shaded cells) still separates two cells' texts.
bool drawn(JXDocxTableBorder* border) {
    // Looks at the covering lines, which initProcessBorders fills, so merging has to wait until
    // that has run.
    return border != nullptr && countOf(border->overlapLineArray) > 0;
}

// An edge cut between the text lines of one ruled row keeps its records apart.
bool separates(JXDocxTableBorder* border) {
    return drawn(border) || (border != nullptr && border->startPoint != nullptr &&
                             (border->startPoint->type & kTablePointTextLineCut) != 0);
}

// Both cells at an inner edge are asked, since each has its own border object and a shared line
// may have been left on only one of them. Comparing just the first and last shading is enough
// because findColumnGroup checks again after each cell it adds, so every newcomer has been
// compared with the first.
bool validateX(const Cells& run) {
    if (run.size() < 2)
        return false;
    for (size_t i = 0; i < run.size(); i++) {
        if (i + 1 < run.size() && (visible(bordersOf(run[i]).right) || drawn(run[i]->rightBorder)))
            return false;
        if (i > 0 && (visible(bordersOf(run[i]).left) || drawn(run[i]->leftBorder)))
            return false;
    }
    return IsEqualShading(run.front()->tcProperty.shading, run.back()->tcProperty.shading);
}

// The vertical counterpart of validateX, also checked after each added run. It uses separates
// instead of drawn, so a cut between text lines blocks a merge even where no line is drawn. Cells
// within one run already match in shading, so one cell of the top run and one of the bottom run
// stand for the rest.
bool validateY(const std::vector<Cells>& stack) {
    if (stack.size() < 2)
        return false;
    for (size_t r = 0; r < stack.size(); r++)
        for (JXDocxTableCell* c : stack[r]) {
            if (r + 1 < stack.size() &&
                (visible(bordersOf(c).bottom) || separates(c->bottomBorder)))
                return false;
            if (r > 0 && (visible(bordersOf(c).top) || separates(c->topBorder)))
                return false;
        }
    return IsEqualShading(stack.front().front()->tcProperty.shading,
                          stack.back().back()->tcProperty.shading);
}

// Expects the cells in column order. With columns 0 to 3 and a line between 1 and 2, the result is
// columns 0 and 1, and the next call starts at 2. The first cell is returned even when nothing
// joins it, which is what lets the caller's loop use up the row.
Cells findColumnGroup(const Cells& cells) {
    Cells run;
    if (cells.empty())
        return run;
    JXDocxTableCell* first = cells.front();
    run.push_back(first);
    long expected = col(first) + 1;
    for (size_t i = 1; i < cells.size(); i++) {
        JXDocxTableCell* c = cells[i];
        if (row(c) != row(first) || col(c) != expected)
            continue;
        run.push_back(c);
        if (validateX(run)) {
            expected++;
        } else {
            run.pop_back();
            break;
        }
    }
    return run;
}

// Where each run starts, by row and column, its positions in the runs' order ascending.
using RunStarts = std::map<std::pair<long, long>, std::vector<size_t>>;

// The runs stacked under the run at `first`, as positions: each next one the first run after
// the last taken that starts in the row below at the same column, is as wide and keeps the
// stack mergeable. The runs are found by where they start rather than by going through every
// run, which made tables of a few thousand cells cost millions of steps.
std::vector<size_t> findRowGroup(const std::vector<Cells>& runs, size_t first,
                                 const RunStarts& starts, const std::vector<char>& taken) {
    std::vector<size_t> picked{first};
    std::vector<Cells> stack{runs[first]};
    const size_t width = runs[first].size();
    long expected = row(runs[first].front()) + 1, column = col(runs[first].front());
    // Each pass looks for one more row and the search ends with the first pass that adds none, so
    // the stack has no gaps.
    for (bool grew = true; grew;) {
        grew = false;
        auto found = starts.find({expected, column});
        if (found == starts.end())
            break;
        const std::vector<size_t>& at = found->second;
        // Positions are ascending, so upper_bound skips the runs up to and including the last one
        // picked. Requiring the same width keeps the block rectangular, which the group
        // constructor depends on.
        for (auto p = std::upper_bound(at.begin(), at.end(), picked.back()); p != at.end(); ++p) {
            if (taken[*p] || runs[*p].size() != width)
                continue;
            stack.push_back(runs[*p]);
            if (validateY(stack)) {
                picked.push_back(*p);
                expected++;
                grew = true;
                break;
            }
            stack.pop_back();
        }
    }
    return picked;
}

} // namespace

// Takes pointers to cell pointers, the form in which qsort passes array elements; the sort below
// therefore hands over the addresses of its arguments. Order is by row, then by column.
int JXDocxTableCellGroup::Comparator_SortTableCellsByRange(const void* a, const void* b) {
    auto* x = *static_cast<JXDocxTableCell* const*>(a);
    auto* y = *static_cast<JXDocxTableCell* const*>(b);
    if (x->rowRange.location != y->rowRange.location)
        return x->rowRange.location < y->rowRange.location ? -1 : 1;
    if (x->columnRange.location != y->columnRange.location)
        return x->columnRange.location < y->columnRange.location ? -1 : 1;
    return 0;
}

// Splits each row into runs of joined cells, then stacks equal runs of successive rows. The caller
// owns the result: an array of groups, each an array of rows, each an array of cells, which is the
// shape the group constructor takes.
JXArray* JXDocxTableCellGroup::FindAllRowGroupCells(JXArray* rows) {
    std::vector<Cells> runs;
    for (long r = 0; r < countOf(rows); r++) {
        JXArray* cells = at<JXArray>(rows, r);
        Cells rest;
        for (long i = 0; i < countOf(cells); i++)
            rest.push_back(at<JXDocxTableCell>(cells, i));
        while (!rest.empty()) {
            Cells run = findColumnGroup(rest);
            for (JXDocxTableCell* c : run)
                rest.erase(std::find(rest.begin(), rest.end(), c));
            runs.push_back(run);
        }
    }
    // Filled in ascending order of position, as the binary search in findRowGroup needs.
    RunStarts starts;
    for (size_t i = 0; i < runs.size(); i++)
        starts[{row(runs[i].front()), col(runs[i].front())}].push_back(i);
    auto* result = new JXArray();
    std::vector<char> taken(runs.size(), 0);
    // Works from the top row down and marks the runs it uses, so a run ends up in one block at
    // most.
    for (size_t first = 0; first < runs.size(); first++) {
        if (taken[first])
            continue;
        std::vector<size_t> picked = findRowGroup(runs, first, starts, taken);
        for (size_t p : picked)
            taken[p] = 1;
        // One run of one cell has nothing to merge and stays a plain cell.
        if (picked.size() < 2 && runs[first].size() < 2)
            continue;
        Cells all;
        for (size_t p : picked)
            all.insert(all.end(), runs[p].begin(), runs[p].end());
        std::stable_sort(all.begin(), all.end(), [](JXDocxTableCell* x, JXDocxTableCell* y) {
            return Comparator_SortTableCellsByRange(&x, &y) < 0;
        });
        // The sorted cells are cut into one array per table row. Each array is released once it
        // has been added, which leaves its parent as the owner.
        auto* group = new JXArray();
        for (size_t i = 0; i < all.size();) {
            auto* line = new JXArray();
            size_t j = i;
            for (; j < all.size() && row(all[j]) == row(all[i]); j++)
                line->addObject(all[j]);
            group->addObject(line);
            line->release();
            i = j;
        }
        result->addObject(group);
        group->release();
    }
    return result;
}

JXDocx_Borders JXDocxTableCellGroup::BordersWithRowArray(JXArray* rows) {
    JXDocx_Borders borders = JXDocxUtilities::defaultCellBorders();
    if (countOf(rows) == 0)
        return borders;
    JXArray* firstRow = at<JXArray>(rows, 0);
    JXArray* lastRow = at<JXArray>(rows, rows->count - 1);
    if (countOf(firstRow) == 0 || countOf(lastRow) == 0)
        return borders;
    auto* tl = at<JXDocxTableCell>(firstRow, 0);
    auto* br = at<JXDocxTableCell>(lastRow, lastRow->count - 1);
    JXDocxTable* t = tl->table();
    // Without a table both counts are 0, so neither the bottom nor the right edge can be taken for
    // the table's outer edge.
    long rowCount = t ? t->tblProperty.rowCount : 0, columnCount = t ? t->tblProperty.colCount : 0;
    // The table's own outer edge prefers a visible border, an edge inside it an invisible one.
    auto pick = [](const JXDocx_Border& own, bool outer, auto&& each) {
        if (outer && visible(own))
            return own;
        const JXDocx_Border* found = nullptr;
        each([&](const JXDocx_Border& b) {
            if (found == nullptr && visible(b) == outer)
                found = &b;
        });
        return found ? *found : own;
    };
    borders.top = pick(tl->tcProperty.borders.top, row(tl) == 0, [&](auto&& f) {
        for (long i = 0; i < firstRow->count; i++)
            f(at<JXDocxTableCell>(firstRow, i)->tcProperty.borders.top);
    });
    borders.left = pick(tl->tcProperty.borders.left, col(tl) == 0, [&](auto&& f) {
        for (long r = 0; r < rows->count; r++)
            if (countOf(at<JXArray>(rows, r)) > 0)
                f(at<JXDocxTableCell>(at<JXArray>(rows, r), 0)->tcProperty.borders.left);
    });
    borders.bottom = pick(br->tcProperty.borders.bottom, row(br) == rowCount - 1, [&](auto&& f) {
        for (long i = 0; i < lastRow->count; i++)
            f(at<JXDocxTableCell>(lastRow, i)->tcProperty.borders.bottom);
    });
    borders.right = pick(br->tcProperty.borders.right, col(br) == columnCount - 1, [&](auto&& f) {
        for (long r = 0; r < rows->count; r++) {
            JXArray* line = at<JXArray>(rows, r);
            if (countOf(line) > 0)
                f(at<JXDocxTableCell>(line, line->count - 1)->tcProperty.borders.right);
        }
    });
    return borders;
}

JXDocxTableCellGroup::JXDocxTableCellGroup(JXArray* rows)
    : tableRowArray(rows ? rows->retain() : new JXArray()) {
    runTextArray = new JXArray();
    // Empty input leaves a group without points, borders or covered cells; copy relies on this
    // early return.
    if (countOf(tableRowArray) == 0 || countOf(at<JXArray>(tableRowArray, 0)) == 0)
        return;
    JXArray* firstRow = at<JXArray>(tableRowArray, 0);
    JXArray* lastRow = at<JXArray>(tableRowArray, tableRowArray->count - 1);
    auto* tl = at<JXDocxTableCell>(firstRow, 0);
    auto* tr = at<JXDocxTableCell>(firstRow, firstRow->count - 1);
    auto* bl = at<JXDocxTableCell>(lastRow, 0);
    auto* br = at<JXDocxTableCell>(lastRow, lastRow->count - 1);
    setPoints(tl->topLeftPoint, tr->topRightPoint, bl->bottomLeftPoint, br->bottomRightPoint);
    // These are the corner cells' own border objects, shared rather than merged, so each still
    // describes one cell's edge. The borders that get written come from BordersWithRowArray below.
    for (auto [mine, theirs] : {std::pair{&topBorder, tl->topBorder},
                                {&leftBorder, tl->leftBorder},
                                {&bottomBorder, br->bottomBorder},
                                {&rightBorder, br->rightBorder}})
        *mine = theirs ? static_cast<JXDocxTableBorder*>(theirs->retain()) : nullptr;
    // The width is taken from the first row alone, so the rows must be equally long, as
    // findRowGroup ensures.
    columnRange = JXRangeMake(tl->columnRange.location, firstRow->count);
    rowRange = JXRangeMake(tl->rowRange.location, tableRowArray->count);
    for (long r = 0; r < tableRowArray->count; r++) {
        JXArray* line = at<JXArray>(tableRowArray, r);
        for (long i = 0; i < line->count; i++) {
            auto* c = at<JXDocxTableCell>(line, i);
            // From here on the writers reach this cell through the group. The pointer is not
            // retained, so the group has to outlive the writing of its cells.
            c->displayCell = this;
            c->tcProperty.vMerge = JXDocx_Merge_Type_Nil;
        }
    }
    tableRow = tl->tableRow;
    // Shading and alignment come from the top left cell; the borders, the width and the merge
    // fields are then replaced. Columns of 50, 70 and 30 give a width of 150.
    tcProperty = tl->tcProperty;
    JXDocx_Borders outer = BordersWithRowArray(tableRowArray);
    tcProperty.borders = outer;
    tcProperty.width = 0;
    for (long i = 0; i < firstRow->count; i++)
        tcProperty.width += at<JXDocxTableCell>(firstRow, i)->tcProperty.width;
    tcProperty.widthType = JXDocx_Width_Type_Dxa;
    if (firstRow->count > 1) {
        tcProperty.gridSpan = (int32_t)firstRow->count;
        // Lines inside the block must not be drawn, so cells after the first column lose their
        // left border, and cells below the first row lose their top border further down.
        for (long r = 0; r < tableRowArray->count; r++) {
            JXArray* line = at<JXArray>(tableRowArray, r);
            for (long i = 1; i < line->count; i++)
                at<JXDocxTableCell>(line, i)->tcProperty.borders.left =
                    JXDocxUtilities::defaultBorder_None();
        }
    }
    if (tableRowArray->count > 1) {
        // Restart marks the first cell of a vertical merge; the lower rows are written with End by
        // writeRowMergeEndWithWriter.
        tcProperty.vMerge = JXDocx_Merge_Type_Restart;
        for (long r = 1; r < tableRowArray->count; r++) {
            JXArray* line = at<JXArray>(tableRowArray, r);
            for (long i = 0; i < line->count; i++)
                at<JXDocxTableCell>(line, i)->tcProperty.borders.top =
                    JXDocxUtilities::defaultBorder_None();
        }
    }
}

// Searches the covered cells' runs, not the group's own runTextArray, so it tells whether the run
// had been assigned to one of the cells before they were merged.
bool JXDocxTableCellGroup::coversRunText(JXDocxRunText* run) {
    for (long r = 0; r < countOf(tableRowArray); r++) {
        JXArray* line = at<JXArray>(tableRowArray, r);
        for (long i = 0; i < line->count; i++) {
            JXArray* held = at<JXDocxTableCell>(line, i)->runTextArray;
            if (held && held->containObject(run))
                return true;
        }
    }
    return false;
}

JXDocxTableCellGroup::~JXDocxTableCellGroup() {
    tableRowArray->release();
}

JXObject* JXDocxTableCellGroup::copy() {
    // Null rows make the constructor return before it touches any cell. With the real rows it
    // would point the covered cells' displayCell at the copy and take them away from this group.
    auto* g = new JXDocxTableCellGroup(nullptr);
    g->tableRowArray->release();
    g->tableRowArray = tableRowArray->retain();
    return g;
}

// Writes the group's place in a lower row: the same span and properties, marked as the end of the
// merge and without a top border, since the group's top edge belongs to its first row.
void JXDocxTableCellGroup::writeRowMergeEndWithWriter(JXXMLFileWriter* w) {
    char* ns = gl_namespace_xmlns_w;
    w->writeStartElementWithNamespace(ns, C("tc"));
    JXDocx_TcPr written = tcProperty;
    written.vMerge = JXDocx_Merge_Type_End;
    written.borders.top = JXDocxUtilities::defaultBorder_None();
    JXDocxTable* t = table();
    JXDocxUtilities::WriteTcProperty(written, columnRange, rowRange,
                                     t ? t->tblProperty : JXDocxUtilities::defaultTblProperty(), w);
    w->writeStartElementWithNamespace(ns, C("p"));
    w->writeStartElementWithNamespace(ns, C("pPr"));
    w->writeStartElementWithNamespace(ns, C("rPr"));
    // Word needs a paragraph in this cell as well. Font sizes are given in half-points, so 5 means
    // 2.5 points, small enough that the empty paragraph hardly adds to the row's height.
    for (const char* name : {"sz", "szCs"}) {
        w->writeStartElementWithNamespace(ns, C(name));
        w->writeAttributeWithNamespace(ns, C("val"), C("5"));
        w->writeEndElement();
    }
    w->writeEndElementWithNamespace(ns, C("rPr"));
    w->writeEndElementWithNamespace(ns, C("pPr"));
    w->writeEndElementWithNamespace(ns, C("p"));
    w->writeEndElementWithNamespace(ns, C("tc"));
}

void JXDocxTableCellGroup::writeRowMergeEndWithWriter_TXT(JXTextFileWriter* w) {
    // Holds the group's place in a lower row without text, which was written with the first row.
    w->writeNChars(C("\t "), 2);
}
