#include "word/JXDocxPageSection.h"

#include "foundation/JXArray.h"
#include "foundation/JXHTMLFileWriter.h"
#include "foundation/JXString.h"
#include "foundation/JXTextFileWriter.h"
#include "foundation/JXXMLFileWriter.h"
#include "ooxml/JXPDFOpenXMLNameSpace.h"
#include "scan/JXPDFOptions.h"
#include "word/JXDocxPage.h"
#include "word/JXDocxParagraph.h"
#include "word/JXDocxRunImage.h"
#include "word/JXDocxRunPath.h"
#include "word/JXDocxRunText.h"
#include "word/JXDocxRunTextBox.h"
#include "word/JXDocxRunTextLine.h"
#include "word/JXDocxRunTextPath.h"
#include "word/JXDocxTable.h"
#include "word/JXDocxUtilities.h"
#include "word/JXDocxWriteItems.h"
#include "word/JXHTMLPageWriter.h"
#include "word/JXHTMLUtilities.h"
#include "word/internal/JXDocxCast.h"
#include "word/internal/JXDocxTableHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

char* C(const char* text) {
    return const_cast<char*>(text);
}

// Twentieths of a point, the unit of WordprocessingML lengths.
long twips(float points) {
    return std::lround(points * 20.0f);
}

enum GapKind { GapNone, GapSpace, GapTab };

float verticalOverlapOf(float top1, float bottom1, float top2, float bottom2) {
    return std::min(bottom1, bottom2) - std::max(top1, top2);
}

const char* textOf(JXDocxRunText* run) {
    const char* t = run->text ? run->text->UTF8String() : nullptr;
    return t ? t : "";
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

GapKind gapBetween(JXDocxRunText* a, JXDocxRunText* b) {
    const char* ta = textOf(a);
    const char* tb = textOf(b);
    size_t na = strlen(ta);
    if ((na > 0 && isBlank(ta[na - 1])) || isBlank(tb[0]))
        return GapNone;
    const JXPDFCTMInfo& ia = a->ctmInfo;
    const JXPDFCTMInfo& ib = b->ctmInfo;
    float em = std::max(ia.fontSize.height, ib.fontSize.height);
    float gap;
    if (JXDocxIsSideRunText(a) || JXDocxIsSideRunText(b)) {
        float dx = ib.xLeft - ia.xRight, dy = ib.yBase - ia.yRight;
        gap = std::sqrt(dx * dx + dy * dy);
    } else {
        gap = ib.xLeft - ia.xRight;
    }
    if (gap >= kJXDocxTabGapEm * em)
        return GapTab;
    // The line's gaps told the gap from b's neighbour, the glyph a ends with, as the run
    // conversion reads it: glyphs drawn out of order stay runs of their own.
    if (b->wordGapBefore != 0)
        return b->wordGapBefore > 0 ? GapSpace : GapNone;
    float space = a->spaceWidth > 0 ? a->spaceWidth : kJXDocxDefaultSpaceEm * em;
    float threshold = std::max(kJXDocxSpaceGapOfSpaceWidth * space, kJXDocxSpaceGapEmMin * em);
    return gap >= threshold ? GapSpace : GapNone;
}

// Runs whose written properties agree are written as one.
bool sameWrittenStyle(const JXDocx_RPr& a, const JXDocx_RPr& b) {
    return strcmp(a.fontNames[0], b.fontNames[0]) == 0 && a.bold == b.bold &&
           a.italic == b.italic && a.color.r == b.color.r && a.color.g == b.color.g &&
           a.color.b == b.color.b && std::lround(a.sz * 2) == std::lround(b.sz * 2) &&
           a.underline == b.underline && (a.strike > 0) == (b.strike > 0) &&
           a.highlight == b.highlight &&
           (!a.highlight ||
            (a.highlightColor.r == b.highlightColor.r && a.highlightColor.g == b.highlightColor.g &&
             a.highlightColor.b == b.highlightColor.b));
}

struct Segment {
    std::string text;
    JXDocx_RPr rProperty;
    bool tab;
};

// The line cut into runs of one style, tabs as runs of their own.
std::vector<Segment> lineSegments(JXDocxRunTextLine* line) {
    std::vector<Segment> out;
    JXDocxRunText* previous = nullptr;
    JXArray* runs = line->runTextArray;
    for (long i = 0; i < runs->count; i++) {
        auto* g = static_cast<JXDocxRunText*>(runs->objectAtIndex((int)i));
        std::string prefix;
        if (previous) {
            GapKind gap = gapBetween(previous, g);
            if (gap == GapTab)
                out.push_back(Segment{"", previous->rProperty, true});
            else if (gap == GapSpace)
                prefix = " ";
        }
        if (out.empty() || out.back().tab || !sameWrittenStyle(out.back().rProperty, g->rProperty))
            out.push_back(Segment{"", g->rProperty, false});
        out.back().text += prefix + textOf(g);
        previous = g;
    }
    return out;
}

// The line cut as for the docx output, each tab keeping the width of the gap it stands for,
// which HTML places by margin rather than by tab stop.
std::vector<std::pair<Segment, float>> lineSegmentsWithTabWidths(JXDocxRunTextLine* line) {
    std::vector<std::pair<Segment, float>> out;
    JXDocxRunText* previous = nullptr;
    JXArray* runs = line->runTextArray;
    for (long i = 0; i < runs->count; i++) {
        auto* g = static_cast<JXDocxRunText*>(runs->objectAtIndex((int)i));
        std::string prefix;
        if (previous) {
            GapKind gap = gapBetween(previous, g);
            if (gap == GapTab)
                out.push_back({Segment{"", previous->rProperty, true},
                               std::max(0.0f, g->ctmInfo.xLeft - previous->ctmInfo.xRight)});
            else if (gap == GapSpace)
                prefix = " ";
        }
        if (out.empty() || out.back().first.tab ||
            !sameWrittenStyle(out.back().first.rProperty, g->rProperty))
            out.push_back({Segment{"", g->rProperty, false}, 0.0f});
        out.back().first.text += prefix + textOf(g);
        previous = g;
    }
    return out;
}

// What the page's picture paragraph writes as docx: what no paragraph holds, and no picture
// whose file could not be put in the package.
bool isWrittenHere(JXDocxPage* page, JXDocxRunPict* run) {
    if (page->isAnchoredPict(run))
        return false;
    auto* image = JXDocxCast<JXDocxRunImage>(run);
    return image == nullptr ||
           (image->relationshipId != nullptr && image->relationshipId->byteLength > 0);
}

// Whether the paragraph holds a text box or turned text anchored to it.
bool holdsFloatingText(JXDocxParagraph* p) {
    for (long g = 0; g < p->writeRunGroupArray->count; g++) {
        auto* group = static_cast<JXArray*>(p->writeRunGroupArray->objectAtIndex((int)g));
        for (long i = 0; i < group->count; i++) {
            JXObject* o = group->objectAtIndex((int)i);
            if (JXDocxCast<JXDocxRunTextBox>(o) || JXDocxCast<JXDocxRunTextPath>(o))
                return true;
        }
    }
    return false;
}

// No line is written lower than this in HTML, so that an empty one still shows.
constexpr float kHTMLMinLineHeight = 5.0f;

JXDocxRunText* firstRun(JXDocxRunTextLine* line) {
    return static_cast<JXDocxRunText*>(line->runTextArray->firstObject());
}

// Turned text is placed by its first glyph: the frame of a slanted line spans its whole
// slope.
JXRect writtenBox(JXDocxRunTextLine* line) {
    JXDocxRunText* first = firstRun(line);
    if (first != nullptr && JXDocxIsSideRunText(first)) {
        const JXPDFCTMInfo& box = first->ctmInfo;
        return JXRect{{box.xLeft, box.yTop}, {box.xRight - box.xLeft, box.yBottom - box.yTop}};
    }
    return line->lineFrame;
}

// Paragraph properties of a paragraph exactly one line of the given height, without spacing.
void writeExactLinePPr(JXXMLFileWriter* w, float height) {
    char* ns = gl_namespace_xmlns_w;
    w->writeStartElementWithNamespace(ns, C("pPr"));
    w->writeStartElementWithNamespace(ns, C("spacing"));
    w->writeAttributeWithNamespace(ns, C("before"), "0");
    w->writeAttributeWithNamespace(ns, C("after"), "0");
    w->writeAttributeWithNamespace(ns, C("line"), "%ld", twips(height));
    w->writeAttributeWithNamespace(ns, C("lineRule"), C("exact"));
    w->writeEndElement();
    w->writeEndElementWithNamespace(ns, C("pPr"));
}

} // namespace

std::string JXDocxLineText(JXDocxPage* page, int lineIndex) {
    return JXDocxTextLineText(page->textLineAt(lineIndex));
}

std::string JXDocxTextLineText(JXDocxRunTextLine* line) {
    std::string text;
    for (const Segment& s : lineSegments(line))
        text += s.tab ? "  " : s.text;
    return text;
}

JXRect JXDocxLineWrittenBox(JXDocxRunTextLine* line) {
    return writtenBox(line);
}

void JXDocxWriteLineRuns(JXXMLFileWriter* w, JXDocxRunTextLine* line) {
    char* ns = gl_namespace_xmlns_w;
    for (const Segment& s : lineSegments(line)) {
        w->writeStartElementWithNamespace(ns, C("r"));
        JXDocxUtilities::WriteRProperty(s.rProperty, w);
        if (s.tab) {
            w->writeStartElementWithNamespace(ns, C("tab"));
            w->writeEndElement();
        } else {
            w->writeStartElementWithNamespace(ns, C("t"));
            w->writeAttribute(C("xml:space"), C("preserve"));
            w->writeCharacters(C(s.text.c_str()));
            w->writeEndElementWithNamespace(ns, C("t"));
        }
        w->writeEndElementWithNamespace(ns, C("r"));
    }
}

JXDocxLineParagraph::JXDocxLineParagraph(JXDocxPageSection* s, int line)
    : section(s), lineIndex(line) {}

void JXDocxLineParagraph::writeWithXMLWriter(JXXMLFileWriter* w) {
    section->writeParagraph(w, lineIndex, carriesSectProperty);
}

void JXDocxLineParagraph::writeWithWriter_TXT(JXTextFileWriter* w, bool) {
    std::string text = lineIndex >= 0 ? JXDocxLineText(section->page, lineIndex) : std::string();
    w->writeNChars(C(text.c_str()), (int)text.size());
    w->writeLineBreak();
    // The end of a page's section shows as an empty line.
    if (carriesSectProperty)
        w->writeLineBreak();
}

void JXDocxLineParagraph::writeWithWriter_HTML(JXHTMLFileWriter* w, bool isLast) {
    // A paragraph without a line only carries the docx section break.
    if (lineIndex >= 0)
        section->writeParagraphHTML(w, lineIndex, isLast);
}

void JXDocxPictureParagraph::writeWithWriter_HTML(JXHTMLFileWriter* w, bool) {
    section->writePictureParagraphHTML(w);
}

void JXDocxPictureParagraph::writeWithXMLWriter(JXXMLFileWriter* w) {
    section->writePictureParagraph(w);
}

// In plain text the turned text that no paragraph holds comes first, each box's lines and each
// text path on lines of their own, without the markers a box or path writes around its text: they
// would stick to the words and hide them from a search.
void JXDocxPictureParagraph::writeWithWriter_TXT(JXTextFileWriter* w, bool) {
    JXDocxPage* page = section->page;
    for (long i = 0; i < page->allRunTextBoxArray->count; i++) {
        auto* box = static_cast<JXDocxRunTextBox*>(page->allRunTextBoxArray->objectAtIndex((int)i));
        if (page->isAnchoredPict(box))
            continue;
        JXArray* parts = box->pageSections->count > 0 ? box->pageSections : box->paragraphs;
        for (long k = 0; k < parts->count; k++)
            if (auto* p = JXDocxCast<JXDocxObject>(parts->slots[k]))
                p->writeWithWriter_TXT(w, false);
    }

    for (long i = 0; i < page->allRunTextPathArray->count; i++) {
        auto* path =
            static_cast<JXDocxRunTextPath*>(page->allRunTextPathArray->objectAtIndex((int)i));
        if (page->isAnchoredPict(path))
            continue;
        const char* text = path->text->UTF8String();
        w->writeNChars(C(text), (int)strlen(text));
        w->writeLineBreak();
    }
}

JXDocxPageSection::JXDocxPageSection(JXDocxPage* p, JXDocx_SectPr property)
    : page(p), sectProperty(property), footBlankParagraphArray(new JXArray()),
      tableArray(new JXArray()), floatTableArray(new JXArray()) {}

JXDocxPageSection::~JXDocxPageSection() {
    if (writeObjectArray)
        writeObjectArray->release();
    for (JXArray* a : {columnGroupArray, columnParagraphArray, headBlankParagraphArray,
                       footBlankParagraphArray, tableArray, floatTableArray})
        if (a)
            a->release();
    page = nullptr;
}

void JXDocxPageSection::createXMLObjects() {
    if (columnParagraphArray != nullptr) {
        createXMLObjectsOfColumns();
        return;
    }
    std::vector<JXDocxTable*> tables = tablesOfSection();
    computeMargins(tables);
    if (writeObjectArray)
        writeObjectArray->release();
    writeObjectArray = new JXArray();
    auto add = [this](JXDocxObject* o) {
        o->sectProperty = &sectProperty;
        writeObjectArray->addObject(o);
        o->release();
    };
    add(JXDocxSeparator::NewDocxSeparator(JXDocxSeparatorType_SectionStart));
    if (isPageHeadSection &&
        (page->allRunImageArray->count > 0 || page->allRunPathArray->count > 0 ||
         page->allRunTextBoxArray->count > 0 || page->allRunTextPathArray->count > 0))
        add(new JXDocxPictureParagraph(this));
    JXDocxLineParagraph* last = nullptr;
    bool endsWithTable = false;
    size_t nextTable = 0;
    auto addTable = [&](JXDocxTable* table) {
        placeTable(table);
        add(table->retain());
        endsWithTable = true;
    };
    for (int line : lines) {
        // A table goes before the first line that starts below its top.
        while (nextTable < tables.size() &&
               tables[nextTable]->bounds.origin.y <= writtenBox(page->textLineAt(line)).origin.y)
            addTable(tables[nextTable++]);
        if (last)
            last->release();
        last = new JXDocxLineParagraph(this, line);
        last->retain();
        add(last);
        endsWithTable = false;
    }
    while (nextTable < tables.size())
        addTable(tables[nextTable++]);
    // The section's closing paragraph comes after its last table.
    if (endsWithTable && last) {
        last->release();
        last = nullptr;
    }
    if (isPageFootSection) {
        JXDocx_SectPr ending = sectProperty;
        ending.enabled = true;
        if (isDocumentLastPage) {
            // The body's own section property ends the document; a body holds at least one
            // paragraph, and Word wants one after a table.
            if (last == nullptr)
                add(new JXDocxLineParagraph(this, -1));
            add(JXDocxProperty::NewWriteSectProperty(ending));
        } else if (last != nullptr) {
            last->carriesSectProperty = true;
        } else {
            auto* blank = new JXDocxLineParagraph(this, -1);
            blank->carriesSectProperty = true;
            add(blank);
        }
    }
    if (last)
        last->release();
    add(JXDocxSeparator::NewDocxSeparator(JXDocxSeparatorType_SectionEnd));
}

// The page's tables whose middle lies in the section's band, from top to bottom; the page's
// foot section also takes those of no section's band, so that no table goes unwritten.
std::vector<JXDocxTable*> JXDocxPageSection::tablesOfSection() {
    auto inBand = [](JXDocxPageSection* section, JXDocxTable* table) {
        float middle = JXRectGetMidY(table->bounds);
        return middle >= JXRectGetMinY(section->sectionFrame) &&
               middle <= JXRectGetMaxY(section->sectionFrame);
    };
    std::vector<JXDocxTable*> tables;
    JXArray* all = page->allTableArray;
    for (long i = 0; all && i < all->count; i++) {
        auto* table = static_cast<JXDocxTable*>(all->objectAtIndex((int)i));
        // The first section whose band holds it, so that no table is written twice.
        auto first = std::find_if(page->pageSectionArray.begin(), page->pageSectionArray.end(),
                                  [&](JXDocxPageSection* s) { return inBand(s, table); });
        bool take = first != page->pageSectionArray.end()
                        ? *first == this
                        : isPageFootSection || inBand(this, table);
        if (take)
            tables.push_back(table);
    }
    std::stable_sort(tables.begin(), tables.end(), [](JXDocxTable* a, JXDocxTable* b) {
        int y = jxtable::compareFloat(a->bounds.origin.y, b->bounds.origin.y);
        return y != 0 ? y < 0 : jxtable::compareFloat(a->bounds.origin.x, b->bounds.origin.x) < 0;
    });
    return tables;
}

// A table joins the text flow unless text beside it shares its height; then it floats at its
// place on the page.
void JXDocxPageSection::placeTable(JXDocxTable* table) {
    table->sectProperty = sectProperty;
    table->convertToXMLProperty();
    float top = JXRectGetMinY(table->bounds), bottom = JXRectGetMaxY(table->bounds);
    for (int i : lines) {
        JXRect box = writtenBox(page->textLineAt(i));
        float height = box.size.height;
        if (verticalOverlapOf(JXRectGetMinY(box), JXRectGetMaxY(box), top, bottom) >
            kJXDocxBesideShare * height)
            return;
    }
    table->changeXMLPropertyTextWrappingToNone();
}

// The text area spans the lines of the section; each line is indented from its left edge.
void JXDocxPageSection::computeMargins(const std::vector<JXDocxTable*>& tables) {
    float w = sectProperty.pgSz.width, h = sectProperty.pgSz.height;
    float left = w, right = 0;
    for (int i : lines) {
        JXRect box = writtenBox(page->textLineAt(i));
        left = std::min(left, box.origin.x);
        right = std::max(right, box.origin.x + box.size.width);
    }
    // A table in the flow is indented from the left margin, so the margin starts at or before
    // it.
    for (JXDocxTable* table : tables) {
        left = std::min(left, JXRectGetMinX(table->bounds));
        right = std::max(right, JXRectGetMaxX(table->bounds));
    }
    if ((lines.empty() && tables.empty()) || right <= left) {
        left = 0;
        right = w;
    }
    left = std::max(0.0f, std::floor(left));
    float rightMargin = std::max(0.0f, w - std::ceil(right));
    if (w - left - rightMargin < kJXDocxMinTextWidth) {
        left = std::max(0.0f, std::min(left, w - kJXDocxMinTextWidth));
        rightMargin = std::max(0.0f, w - left - kJXDocxMinTextWidth);
    }
    sectProperty.pgMar = JXDocx_PgMar{0, rightMargin, 0, left, 0, 0, 0};
    (void)h;
}

// Each line is one paragraph placed by its spacing before and its indent; the last paragraph
// of a page carries the page's section property, except on the document's last page, whose
// section property closes the body.
void JXDocxPageSection::writeParagraph(JXXMLFileWriter* w, int lineIndex, bool withSectPr) {
    char* ns = gl_namespace_xmlns_w;
    w->writeStartElementWithNamespace(ns, C("p"));
    w->writeStartElementWithNamespace(ns, C("pPr"));
    if (lineIndex >= 0) {
        JXDocxRunTextLine* line = page->textLineAt(lineIndex);
        JXRect box = writtenBox(line);
        float height = box.size.height;
        float largest = 0;
        for (long i = 0; i < line->runTextArray->count; i++)
            largest = std::max(
                largest, static_cast<JXDocxRunText*>(line->runTextArray->objectAtIndex((int)i))
                             ->rProperty.sz);
        height = std::max(height, largest);
        float before = 0;
        float indent = 0;
        if (!JXDocxIsSideRunText(firstRun(line))) {
            before = std::max(0.0f, box.origin.y - writtenBottom_);
            indent = std::max(0.0f, box.origin.x - sectProperty.pgMar.left);
        }
        writtenBottom_ += before + height;
        w->writeStartElementWithNamespace(ns, C("spacing"));
        w->writeAttributeWithNamespace(ns, C("before"), "%ld", twips(before));
        w->writeAttributeWithNamespace(ns, C("after"), "0");
        w->writeAttributeWithNamespace(ns, C("line"), "%ld", std::max(20L, twips(height)));
        w->writeAttributeWithNamespace(ns, C("lineRule"), C("exact"));
        w->writeEndElement();
        w->writeStartElementWithNamespace(ns, C("ind"));
        w->writeAttributeWithNamespace(ns, C("left"), "%ld", twips(indent));
        w->writeEndElement();
    }
    if (withSectPr) {
        JXDocx_SectPr ending = sectProperty;
        ending.enabled = true;
        JXDocxUtilities::WriteSectProperty(ending, w);
    }
    w->writeEndElementWithNamespace(ns, C("pPr"));
    if (lineIndex >= 0)
        JXDocxWriteLineRuns(w, page->textLineAt(lineIndex));
    w->writeEndElementWithNamespace(ns, C("p"));
}

void JXDocxPageSection::writePictureParagraph(JXXMLFileWriter* w) {
    char* ns = gl_namespace_xmlns_w;
    w->writeStartElementWithNamespace(ns, C("p"));
    writeExactLinePPr(w, kJXDocxPictureParagraphHeight);
    // Shapes carry their own stacking order: behind the text, in drawing order. Turned text
    // floats above the page's other content.
    std::vector<JXArray*> all = {page->allRunPathArray, page->allRunImageArray,
                                 page->allRunTextBoxArray, page->allRunTextPathArray};
    for (JXDocxPageSection* s : page->pageSectionArray)
        if (s->floatTableArray != nullptr)
            all.push_back(s->floatTableArray);
    for (JXArray* runs : all)
        for (long i = 0; i < runs->count; i++) {
            auto* run = static_cast<JXDocxRunPict*>(runs->objectAtIndex((int)i));
            if (isWrittenHere(page, run))
                run->writeWithXMLWriter(w);
        }
    w->writeEndElementWithNamespace(ns, C("p"));
    writtenBottom_ += kJXDocxPictureParagraphHeight;
}

void JXDocxPageSection::writeWithXMLWriter(JXXMLFileWriter* w, bool) {
    writtenBottom_ = sectProperty.pgMar.top;
    bool afterTable = false;
    for (long i = 0; writeObjectArray && i < writeObjectArray->count; i++) {
        auto* object = static_cast<JXDocxObject*>(writeObjectArray->objectAtIndex((int)i));
        auto* table = JXDocxCast<JXDocxTable>(object);
        // A paragraph of nothing, not even a line's height, is left out.
        if (auto* p = JXDocxCast<JXDocxParagraph>(object))
            if (p->isCanIgnore())
                continue;
        if (table)
            writeTable(w, table, afterTable);
        else
            object->writeWithXMLWriter(w);
        afterTable = table != nullptr;
    }
}

// An in-flow table keeps its place on the page: a wide gap above it becomes a blank paragraph
// of that height, a narrow one the table's space before. Two tables in a row are kept apart by
// a paragraph, or Word would join them into one.
void JXDocxPageSection::writeTable(JXXMLFileWriter* w, JXDocxTable* table, bool afterTable) {
    bool inFlow =
        table->tblProperty.tblpPr.horzAnchor == JXDocx_Anchor_Type_None && !table->isInFloatTextBox;
    // In a laid-out section the flow around the table is made of paragraphs already.
    bool laidOut = columnParagraphArray != nullptr;
    float gap = inFlow && !laidOut ? JXRectGetMinY(table->bounds) - writtenBottom_ : 0;
    if (gap > kJXDocxTableSpaceMax || afterTable) {
        float height = std::max(gap, kJXDocxPictureParagraphHeight);
        writeBlankParagraph(w, height);
        gap -= height;
    }
    if (inFlow && !laidOut) {
        table->spaceBefore = std::max(0.0f, gap);
        writtenBottom_ = std::max(writtenBottom_, JXRectGetMaxY(table->bounds));
    }
    table->writeWithXMLWriter(w);
}

void JXDocxPageSection::writeBlankParagraph(JXXMLFileWriter* w, float height) {
    char* ns = gl_namespace_xmlns_w;
    w->writeStartElementWithNamespace(ns, C("p"));
    writeExactLinePPr(w, height);
    w->writeEndElementWithNamespace(ns, C("p"));
    writtenBottom_ += height;
}

// Plain text keeps at most kJXDocxTextBlankLinesMax blank lines in a row: blank paragraphs and
// the line breaks of section breaks beyond them are left out. Markers write nothing and do not
// end a run of blanks; the count goes on across the sections of a page.
void JXDocxPageSection::writeWithWriter_TXT(JXTextFileWriter* w, bool inlineText) {
    // The sections of a page share one count; a frame's (a box's, a cell's) has its own.
    int local = 0;
    int& blanks =
        page != nullptr && sectionArea == kJXDocxSectionAreaPage ? page->txtBlankLines : local;
    for (long i = 0; writeObjectArray && i < writeObjectArray->count; i++) {
        auto* object = static_cast<JXDocxObject*>(writeObjectArray->objectAtIndex((int)i));
        if (auto* p = JXDocxCast<JXDocxParagraph>(object)) {
            if (p->isCanIgnore())
                continue;
            // A blank paragraph that holds floating text writes that text.
            if (p->isParagraphBlankText() && !holdsFloatingText(p)) {
                if (blanks >= kJXDocxTextBlankLinesMax)
                    continue;
                blanks++;
            } else {
                blanks = 0;
            }
        } else if (auto* property = JXDocxCast<JXDocxProperty>(object)) {
            int breaks = property->propertyType == 2 ? 2 : property->propertyType == 1 ? 1 : 0;
            if (breaks > 0 && blanks >= kJXDocxTextBlankLinesMax)
                continue;
            blanks += breaks;
        } else if (JXDocxCast<JXDocxSeparator>(object) == nullptr) {
            blanks = 0;
        }
        object->writeWithWriter_TXT(w, inlineText);
    }
    // The section's floating tables follow its text, which is where a reader looks for them.
    for (long i = 0; floatTableArray != nullptr && i < floatTableArray->count; i++) {
        static_cast<JXDocxObject*>(floatTableArray->objectAtIndex((int)i))
            ->writeWithWriter_TXT(w, false);
        blanks = 0;
    }
}

// A laid-out section writes its paragraphs in its column grid; a section of line paragraphs is
// one column as wide as the section.
void JXDocxPageSection::writeWithWriter_HTML(JXHTMLFileWriter* w, bool isLastSection) {
    writtenBottom_ = sectProperty.pgMar.top;
    JXHTMLSectionInfo info;
    info.sectProperty = &sectProperty;
    info.sectionFrame = sectionFrame;
    const bool laidOut = columnParagraphArray != nullptr;
    info.columnGroupFrame = laidOut ? columnGroupFrame : sectionFrame;
    info.columnArrayCount = laidOut ? (long)columnParagraphArray->count : 1;
    JXHTMLParagraphTests tests;
    tests.isParagraph = [](JXDocxObject* o) {
        return JXDocxCast<JXDocxParagraph>(o) != nullptr ||
               JXDocxCast<JXDocxLineParagraph>(o) != nullptr ||
               JXDocxCast<JXDocxPictureParagraph>(o) != nullptr;
    };
    tests.canIgnore = [](JXDocxObject* o) {
        if (auto* p = JXDocxCast<JXDocxParagraph>(o))
            return p->isCanIgnore();
        auto* line = JXDocxCast<JXDocxLineParagraph>(o);
        return line != nullptr && line->lineIndex < 0;
    };
    tests.startsNewColumn = [](JXDocxObject* o) {
        auto* p = JXDocxCast<JXDocxParagraph>(o);
        return p != nullptr && p->columnBreak;
    };
    tests.hasOwnSectProperty = [](JXDocxObject* o) {
        auto* p = JXDocxCast<JXDocxParagraph>(o);
        return p != nullptr && p->sectProperty.enabled;
    };
    JXHTMLPageWriter::WriteSection(JXHTMLUtilities::CurrentOptions(), w, writeObjectArray, info,
                                   isLastSection, tests);
}

// A line's segments as HTML: tabs as tab runs, text as spans styled against the paragraph.
static void writeSegmentsHTML(JXHTMLFileWriter* w, const JXDED2IdirOptions* o,
                              const std::vector<std::pair<Segment, float>>& segments,
                              const JXDocx_PPr& paragraph) {
    for (const auto& s : segments) {
        if (s.first.tab) {
            JXDocxRunTab* tab = JXDocxRunTab::RunTapWithTabPostion(0, s.second);
            tab->writeWithWriter_HTML(w, false);
            tab->release();
            continue;
        }
        if (s.first.text.empty())
            continue;
        w->writeStartElementWithName(C("span"), true);
        JXString* runStyle = new JXString();
        JXHTMLUtilities::WriteRProperty(o, runStyle, s.first.rProperty, &paragraph);
        if (runStyle->byteLength > 0)
            w->writeAttributeWithName(C("style"), C(runStyle->UTF8String()));
        runStyle->release();
        w->writeCharacters(C(s.first.text.c_str()), false);
        w->writeEndElement(true);
    }
}

// One line as one p element, one exact line high. In text flow it follows the line before,
// with its space before and its indent from the section's text edge, as in the docx output. In
// the exact layout it is placed on the page where the PDF draws it: lines are listed column by
// column, and a flow would put a second column below the first.
void JXDocxPageSection::writeParagraphHTML(JXHTMLFileWriter* w, int lineIndex, bool isLast) {
    if (w == nullptr || lineIndex < 0 || lineIndex >= (int)page->textLines->count)
        return;
    const JXDED2IdirOptions* o = JXHTMLUtilities::CurrentOptions();
    const bool exact = o == nullptr || o->htmlLayoutMode == 0;
    JXDocxRunTextLine* line = page->textLineAt(lineIndex);
    JXRect box = writtenBox(line);
    float height = box.size.height;
    float largest = 0;
    for (long i = 0; i < line->runTextArray->count; i++)
        largest = std::max(
            largest,
            static_cast<JXDocxRunText*>(line->runTextArray->objectAtIndex((int)i))->rProperty.sz);
    height = std::max(height, largest);
    float before = 0;
    float indent = 0;
    if (firstRun(line) != nullptr && !JXDocxIsSideRunText(firstRun(line))) {
        before = std::max(0.0f, box.origin.y - writtenBottom_);
        indent = std::max(0.0f, box.origin.x - sectProperty.pgMar.left);
    }
    writtenBottom_ += before + height;
    std::vector<std::pair<Segment, float>> segments = lineSegmentsWithTabWidths(line);
    if (segments.empty())
        return;

    JXDocx_PPr p = JXDocxUtilities::defaultPProperty();
    p.jc = JXDocx_PPr_JC_Left;
    p.spacing.before = before < 0.5f ? 0 : before;
    p.spacing.after = 0;
    p.spacing.line = std::max(height, kHTMLMinLineHeight);
    p.ind = JXDocx_Ind{0, indent, 0};
    JXDocx_RPr r = segments.front().first.rProperty;
    for (const auto& s : segments)
        if (!s.first.tab) {
            r = s.first.rProperty;
            break;
        }
    r.spacing = 0;
    p.rPr = r;

    JXString* style = new JXString();
    if (exact) {
        p.spacing.before = 0;
        p.ind.left = 0;
        style->appendFormat("position: absolute;left: %0.2f%s;top: %0.2f%s;",
                            JXPixel2UnitType(box.origin.x, (JXUnitType)_g_unitType),
                            JXUnitTypeStringArray[_g_unitType],
                            JXPixel2UnitType(box.origin.y, (JXUnitType)_g_unitType),
                            JXUnitTypeStringArray[_g_unitType]);
    }
    w->writeStartElement(C("p"));
    if ((o == nullptr || o->htmlTextFlowParagraph == 0) && !isLast)
        w->writeAttributeWithName(C("class"), C("lineBreak"));
    JXHTMLUtilities::WritePProperty(o, style, p, r, sectProperty,
                                    JXDocxUtilities::defaultTabsProperty(), false, false, 0);
    JXHTMLUtilities::WriteRProperty(o, style, r, nullptr);
    if (style->byteLength > 0)
        w->writeAttributeWithName(C("style"), C(style->UTF8String()));
    style->release();
    writeSegmentsHTML(w, o, segments, p);
    w->writeEndElement(true);
}

void JXDocxWriteLineRunsHTML(JXHTMLFileWriter* w, JXDocxRunTextLine* line,
                             const JXDocx_PPr& paragraph) {
    writeSegmentsHTML(w, JXHTMLUtilities::CurrentOptions(), lineSegmentsWithTabWidths(line),
                      paragraph);
}

// The page's pictures, shapes and turned text. In the exact layout each is placed on the page
// by itself; the div takes no room.
void JXDocxPageSection::writePictureParagraphHTML(JXHTMLFileWriter* w) {
    if (w == nullptr)
        return;
    w->writeStartElement(C("div"));
    w->writeAttributeWithName(C("class"), C("paragraph-pict"));
    auto writeAll = [&](JXArray* runs, bool onlyRegistered) {
        for (long i = 0; i < runs->count; i++) {
            auto* o = static_cast<JXDocxObject*>(runs->objectAtIndex((int)i));
            // A paragraph writes what it holds, in its place in the flow.
            if (page->isAnchoredPict(static_cast<JXDocxRunPict*>(runs->objectAtIndex((int)i))))
                continue;
            // A picture whose file could not be put with the output is left out.
            if (onlyRegistered) {
                auto* image = static_cast<JXDocxRunImage*>(o);
                if (image->relationshipId == nullptr || image->relationshipId->byteLength == 0)
                    continue;
            }
            o->containerFrame = sectionFrame;
            o->sectProperty = &sectProperty;
            o->writeWithWriter_HTML(w, false);
        }
    };
    writeAll(page->allRunPathArray, false);
    writeAll(page->allRunImageArray, true);
    writeAll(page->allRunTextBoxArray, false);
    writeAll(page->allRunTextPathArray, false);
    for (JXDocxPageSection* s : page->pageSectionArray)
        if (s->floatTableArray != nullptr)
            writeAll(s->floatTableArray, false);
    w->writeEndElement(false);
}
