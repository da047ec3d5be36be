// Tables as HTML: one table element with its colgroup, rows and cells. A merged cell is written
// once, on its top-left cell, with colspan and rowspan; the cells it covers write nothing.
#include "foundation/JXArray.h"
#include "foundation/JXHTMLFileWriter.h"
#include "foundation/JXString.h"
#include "ooxml/JXPDFOpenXMLNameSpace.h"
#include "scan/JXPDFOptions.h"
#include "word/JXDocxPage.h"
#include "word/JXDocxPageSection.h"
#include "word/JXDocxRunText.h"
#include "word/JXDocxRunTextBox.h"
#include "word/JXDocxRunTextLine.h"
#include "word/JXDocxTable.h"
#include "word/JXDocxUtilities.h"
#include "word/JXHTMLUtilities.h"
#include "word/internal/JXDocxTableHelpers.h"
#include "word/internal/JXHTMLUnits.h"

#include <algorithm>
#include <cmath>

using jxtable::at;

namespace {

// Text flow measures against an A4 page when the section gives no width.
constexpr float kDefaultPageWidth = 596.0f;
constexpr float kDefaultLeftMargin = 2.4f;
constexpr float kMinPageWidth = 10.0f;
// A floating table in text flow keeps a small gap above it (points).
constexpr float kFlowTopMargin = 2.4f;
// A table wider than this keeps a readable size when the window narrows.
constexpr float kMinTableWidth = 240.0f;
// No row is written lower than this, and no empty cell paragraph either (points).
constexpr float kMinRowHeight = 5.0f;
constexpr float kEmptyParagraphMinHeight = 1.0f;
// An empty cell leaves this much of its borders' width as room, and at least the minimum.
constexpr double kBorderRoomFactor = 1.2;
constexpr float kBorderRoomMin = 2.0f;

char* C(const char* text) {
    return const_cast<char*>(text);
}

using jxhtml::conv;
using jxhtml::kExactLayout;
using jxhtml::kTextFlowLayout;
using jxhtml::layoutOf;
using jxhtml::unit;
using jxhtml::unitType;

void writeStyle(JXHTMLFileWriter* w, JXString* style) {
    if (style->byteLength > 0)
        w->writeAttributeWithName(C("style"), C(style->UTF8String()));
}

// Whether the table is written by a section laid out in paragraphs, whose text follows one
// paragraph after another on the page rather than line by line at its place.
bool inLaidOutSection(JXDocxTable* table) {
    JXDocxPage* page = table->superPage;
    if (page == nullptr)
        return false;
    for (JXDocxPageSection* s : page->pageSectionArray)
        if (s->writeObjectArray != nullptr && s->writeObjectArray->containObject(table))
            return s->columnParagraphArray != nullptr;
    return false;
}

} // namespace

// A floating table stands at its own place on the page in the exact layout, and so does every
// table among lines that are placed one by one. A table in the flow of laid-out paragraphs
// follows them, so that text set wider by the browser pushes it down rather than run into it.
// In text flow only a table of its own box is positioned, by margins against its container.
void JXDocxTable::writeWithWriter_HTML(JXHTMLFileWriter* w, bool) {
    if (w == nullptr)
        return;
    const JXDED2IdirOptions* o = JXHTMLUtilities::CurrentOptions();
    const int layout = layoutOf(o);
    const bool floating =
        isInFloatTextBox || tblProperty.tblpPr.horzAnchor != JXDocx_Anchor_Type_None;
    const bool container =
        isInFloatTextBox || (layout == kExactLayout && (floating || !inLaidOutSection(this)));
    if (container) {
        JXRect r =
            JXRectInset(bounds, -tblProperty.borders.left.size, -tblProperty.borders.top.size);
        JXString* style = new JXString();
        if (layout == kExactLayout) {
            style->appendFormat("position: absolute;top: %0.2f%s;left: %0.2f%s;", conv(r.origin.y),
                                unit(), conv(r.origin.x), unit());
        } else if (layout == kTextFlowLayout) {
            float displayX = pictInfo ? pictInfo->displayX : bounds.origin.x;
            float displayWidth = pictInfo ? pictInfo->displayWidth : bounds.size.width;
            style->appendFormat("margin-top: %0.2f%%;", conv(kFlowTopMargin));
            if (displayWidth > kMinTableWidth)
                style->appendFormat("min-width: %0.2f%s;", conv(kMinTableWidth), unit());
            float left, width;
            if (containerFrame.size.width > 0) {
                left = (displayX - containerFrame.origin.x) * 100.0f / containerFrame.size.width;
                width = displayWidth * 100.0f / containerFrame.size.width;
            } else {
                float page = kDefaultPageWidth, margin = kDefaultLeftMargin;
                if (JXDocxObject::sectProperty != nullptr &&
                    JXDocxObject::sectProperty->pgSz.width > kMinPageWidth) {
                    page = JXDocxObject::sectProperty->pgSz.width;
                    margin = JXDocxObject::sectProperty->pgMar.left;
                }
                left = (displayX - margin) * 100.0f / page;
                width = displayWidth * 100.0f / page;
            }
            style->appendFormat("margin-left: %0.2f%%;width: %0.2f%%;", left, width);
        }
        style->appendFormat("text-align: left;z-index:%d;", pictZIndex);
        w->writeStartElement(C("div"));
        w->writeAttributeWithName(C("class"), C("table-container"));
        writeStyle(w, style);
        style->release();
    }

    w->writeStartElement(C("table"));
    w->writeAttributeWithName(C("class"), C("table"));
    JXDocx_TblPr written = tblProperty;
    written.width = pictInfo ? pictInfo->displayWidth : bounds.size.width;
    written.widthType = JXDocx_Width_Type_Dxa;
    JXString* style = new JXString();
    JXHTMLUtilities::WriteTblProperty(o, style, written, &sectProperty);
    writeStyle(w, style);
    style->release();
    JXHTMLUtilities::WriteTblGridProperty(o, tblGridProperty, w);

    // The room the section gave the table around it goes to its rows, as in the docx output.
    if (tblProperty.tblpPr.horzAnchor == JXDocx_Anchor_Type_None && tableRowArray->count > 0) {
        float x = (spaceBefore + spaceAfter) / (float)tableRowArray->count;
        if (std::fabs(x) > 0)
            for (long r = 0; r < tableRowArray->count; r++)
                at<JXDocxTableRow>(tableRowArray, r)->trProperty.height += x;
    }
    for (long r = 0; r < tableRowArray->count; r++) {
        auto* row = at<JXDocxTableRow>(tableRowArray, r);
        row->JXDocxObject::sectProperty = &sectProperty;
        row->writeWithWriter_HTML(w, false);
    }
    w->writeEndElement(false);
    if (container)
        w->writeEndElement(false);
}

void JXDocxTableRow::writeWithWriter_HTML(JXHTMLFileWriter* w, bool) {
    if (w == nullptr)
        return;
    const JXDED2IdirOptions* o = JXHTMLUtilities::CurrentOptions();
    JXDocx_TrPr written = trProperty;
    if (written.heightRule == JXDocx_Height_Type_AtLeast) {
        double b = DisplayBoarderSize(rowBorders.bottom);
        written.height = b < (double)written.height - kMinRowHeight ? (float)(written.height - b)
                                                                    : kMinRowHeight;
    }
    w->writeStartElement(C("tr"));
    JXString* style = new JXString();
    JXHTMLUtilities::WriteTrProperty(o, style, written);
    writeStyle(w, style);
    style->release();
    for (long i = 0; i < tableCellArray->count; i++) {
        auto* cell = at<JXDocxTableCell>(tableCellArray, i);
        cell->sectProperty = sectProperty;
        cell->writeWithWriter_HTML(w, false);
    }
    w->writeEndElement(false);
}

void JXDocxTableCell::writeWithWriter_HTML(JXHTMLFileWriter* w, bool) {
    if (w == nullptr)
        return;
    if (displayCell != nullptr) {
        JXDocxTableCell* g = displayCell;
        if (g->columnRange.location != columnRange.location ||
            g->rowRange.location != rowRange.location)
            return;
        g->sectProperty = sectProperty;
        g->writeWithWriter_HTML(w, false);
        return;
    }
    const JXDED2IdirOptions* o = JXHTMLUtilities::CurrentOptions();
    w->writeStartElement(C("td"));
    JXDocx_TcPr written = tcProperty;
    if (!hasLaidOutText() && tableRow != nullptr)
        if (JXDocxTableCell* sample = tableRow->sampleDisplayTableCell(this))
            written.vAlign = sample->tcProperty.vAlign;
    JXDocxTable* t = table();
    JXDocx_TblGrid grid = t ? t->tblGridProperty : JXDocx_TblGrid{};
    JXString* style = new JXString();
    JXHTMLUtilities::WriteTcProperty(o, style, written, columnRange, rowRange,
                                     t ? t->tblProperty : JXDocxUtilities::defaultTblProperty(),
                                     grid, w);
    writeStyle(w, style);
    style->release();
    if (hasLaidOutText()) {
        for (long i = 0; i < pageSectionArray->count; i++) {
            auto* section =
                static_cast<JXDocxPageSection*>(pageSectionArray->objectAtIndex((int)i));
            section->JXDocxObject::sectProperty = sectProperty;
            section->writeWithWriter_HTML(w, false);
        }
    } else {
        writeEmptyParagraphHTML(w, written);
    }
    w->writeEndElement(false);
}

// An empty cell still shows as high as its row: its paragraph is no taller than the row
// leaves room for inside the borders.
void JXDocxTableCell::writeEmptyParagraphHTML(JXHTMLFileWriter* w, const JXDocx_TcPr& written) {
    const JXDED2IdirOptions* o = JXHTMLUtilities::CurrentOptions();
    JXDocx_PPr pPr;
    JXDocx_RPr rPr;
    emptyParagraphProperties(written, &pPr, &rPr);
    w->writeStartElement(C("p"));
    JXString* style = new JXString();
    JXHTMLUtilities::WritePProperty(o, style, pPr, JXDocxUtilities::defaultRProperty(),
                                    JXDocxUtilities::defaultSectPropertyHidden(),
                                    JXDocxUtilities::defaultTabsProperty(), false, false, 0);
    writeStyle(w, style);
    style->release();
    w->writeEndElement(true);
}
