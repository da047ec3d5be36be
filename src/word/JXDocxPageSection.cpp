#include "word/JXDocxPageSection.h"

#include "ooxml/JXPDFOpenXMLNameSpace.h"
#include "foundation/JXArray.h"
#include "foundation/JXString.h"
#include "foundation/JXTextFileWriter.h"
#include "foundation/JXXMLFileWriter.h"
#include "word/JXDocxPage.h"
#include "word/JXDocxRunImage.h"
#include "word/JXDocxRunPath.h"
#include "word/JXDocxRunText.h"
#include "word/JXDocxRunTextBox.h"
#include "word/JXDocxRunTextLine.h"
#include "word/JXDocxRunTextPath.h"
#include "word/JXDocxUtilities.h"
#include "word/JXDocxWriteItems.h"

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
    float space = a->spaceWidth > 0 ? a->spaceWidth : kJXDocxDefaultSpaceEm * em;
    float threshold = std::max(kJXDocxSpaceGapOfSpaceWidth * space, kJXDocxSpaceGapEmMin * em);
    return gap >= threshold ? GapSpace : GapNone;
}

// Runs whose written properties agree are written as one.
bool sameWrittenStyle(const JXDocx_RPr& a, const JXDocx_RPr& b) {
    return strcmp(a.fontNames[0], b.fontNames[0]) == 0 && a.bold == b.bold &&
           a.italic == b.italic && a.color.r == b.color.r && a.color.g == b.color.g &&
           a.color.b == b.color.b && std::lround(a.sz * 2) == std::lround(b.sz * 2);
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

} // namespace

std::string JXDocxLineText(JXDocxPage* page, int lineIndex) {
    std::string text;
    for (const Segment& s : lineSegments(page->textLineAt(lineIndex)))
        text += s.tab ? "  " : s.text;
    return text;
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

void JXDocxPictureParagraph::writeWithXMLWriter(JXXMLFileWriter* w) {
    section->writePictureParagraph(w);
}

// In plain text the turned text of the page comes first, each box's lines and each text path
// on lines of their own, without the markers a box or path writes around its text: they would
// stick to the words and hide them from a search.
void JXDocxPictureParagraph::writeWithWriter_TXT(JXTextFileWriter* w, bool) {
    JXDocxPage* page = section->page;
    for (long i = 0; i < page->allRunTextBoxArray->count; i++) {
        auto* box = static_cast<JXDocxRunTextBox*>(page->allRunTextBoxArray->objectAtIndex((int)i));
        for (long k = 0; k < box->paragraphs->count; k++)
            if (auto* p = dynamic_cast<JXDocxObject*>(box->paragraphs->slots[k]))
                p->writeWithWriter_TXT(w, false);
    }
    for (long i = 0; i < page->allRunTextPathArray->count; i++) {
        auto* path =
            static_cast<JXDocxRunTextPath*>(page->allRunTextPathArray->objectAtIndex((int)i));
        const char* text = path->text->UTF8String();
        w->writeNChars(C(text), (int)strlen(text));
        w->writeLineBreak();
    }
}

JXDocxPageSection::JXDocxPageSection(JXDocxPage* p, JXDocx_SectPr property)
    : page(p), sectProperty(property) {}

JXDocxPageSection::~JXDocxPageSection() {
    if (writeObjectArray)
        writeObjectArray->release();
    for (JXArray* a : {columnGroupArray, columnParagraphArray, headBlankParagraphArray})
        if (a)
            a->release();
    page = nullptr;
}

void JXDocxPageSection::createXMLObjects() {
    if (columnParagraphArray != nullptr) {
        createXMLObjectsOfColumns();
        return;
    }
    computeMargins();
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
    for (int line : lines) {
        last = new JXDocxLineParagraph(this, line);
        last->retain();
        add(last);
    }
    if (isPageFootSection) {
        JXDocx_SectPr ending = sectProperty;
        ending.enabled = true;
        if (isDocumentLastPage) {
            // The body's own section property ends the document; a body holds at least one
            // paragraph.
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

// The text area spans the lines of the section; each line is indented from its left edge.
void JXDocxPageSection::computeMargins() {
    float w = sectProperty.pgSz.width, h = sectProperty.pgSz.height;
    float left = w, right = 0;
    for (int i : lines) {
        JXRect box = writtenBox(page->textLineAt(i));
        left = std::min(left, box.origin.x);
        right = std::max(right, box.origin.x + box.size.width);
    }
    if (lines.empty() || right <= left) {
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
    std::vector<Segment> segments;
    if (lineIndex >= 0) {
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
        segments = lineSegments(line);
    }
    if (withSectPr) {
        JXDocx_SectPr ending = sectProperty;
        ending.enabled = true;
        JXDocxUtilities::WriteSectProperty(ending, w);
    }
    w->writeEndElementWithNamespace(ns, C("pPr"));
    for (const Segment& s : segments) {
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
    w->writeEndElementWithNamespace(ns, C("p"));
}

void JXDocxPageSection::writePictureParagraph(JXXMLFileWriter* w) {
    char* ns = gl_namespace_xmlns_w;
    w->writeStartElementWithNamespace(ns, C("p"));
    w->writeStartElementWithNamespace(ns, C("pPr"));
    w->writeStartElementWithNamespace(ns, C("spacing"));
    w->writeAttributeWithNamespace(ns, C("before"), "0");
    w->writeAttributeWithNamespace(ns, C("after"), "0");
    w->writeAttributeWithNamespace(ns, C("line"), "%ld", twips(kJXDocxPictureParagraphHeight));
    w->writeAttributeWithNamespace(ns, C("lineRule"), C("exact"));
    w->writeEndElement();
    w->writeEndElementWithNamespace(ns, C("pPr"));
    // Shapes carry their own stacking order: behind the text, in drawing order.
    JXArray* paths = page->allRunPathArray;
    for (long i = 0; i < paths->count; i++)
        static_cast<JXDocxRunPath*>(paths->objectAtIndex((int)i))->writeWithXMLWriter(w);
    JXArray* images = page->allRunImageArray;
    for (long i = 0; i < images->count; i++) {
        auto* image = static_cast<JXDocxRunImage*>(images->objectAtIndex((int)i));
        // A picture whose file could not be put in the package is left out.
        if (image->relationshipId != nullptr && image->relationshipId->byteLength > 0)
            image->writeWithXMLWriter(w);
    }
    // Turned text floats above the page's other content.
    for (JXArray* turned : {page->allRunTextBoxArray, page->allRunTextPathArray})
        for (long i = 0; i < turned->count; i++)
            static_cast<JXDocxObject*>(turned->objectAtIndex((int)i))->writeWithXMLWriter(w);
    w->writeEndElementWithNamespace(ns, C("p"));
    writtenBottom_ += kJXDocxPictureParagraphHeight;
}

void JXDocxPageSection::writeWithXMLWriter(JXXMLFileWriter* w, bool) {
    writtenBottom_ = sectProperty.pgMar.top;
    for (long i = 0; writeObjectArray && i < writeObjectArray->count; i++)
        static_cast<JXDocxObject*>(writeObjectArray->objectAtIndex((int)i))->writeWithXMLWriter(w);
}

void JXDocxPageSection::writeWithWriter_TXT(JXTextFileWriter* w, bool inlineText) {
    for (long i = 0; writeObjectArray && i < writeObjectArray->count; i++)
        static_cast<JXDocxObject*>(writeObjectArray->objectAtIndex((int)i))
            ->writeWithWriter_TXT(w, inlineText);
}
