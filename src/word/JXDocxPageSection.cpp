#include "word/JXDocxPageSection.h"

#include "driver/JXPDFOpenXMLNameSpace.h"
#include "foundation/JXString.h"
#include "foundation/JXTextFileWriter.h"
#include "foundation/JXXMLFileWriter.h"
#include "word/JXDocxPage.h"
#include "word/JXDocxRunText.h"
#include "word/JXDocxUtilities.h"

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
std::vector<Segment> lineSegments(const JXDocxTextLine& line) {
    std::vector<Segment> out;
    JXDocxRunText* previous = nullptr;
    for (JXDocxRunText* g : line.runs) {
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

} // namespace

std::string JXDocxLineText(JXDocxPage* page, int lineIndex) {
    std::string text;
    for (const Segment& s : lineSegments(page->textLines[lineIndex]))
        text += s.tab ? "  " : s.text;
    return text;
}

JXDocxPageSection::JXDocxPageSection(JXDocxPage* p, JXDocx_SectPr property)
    : page(p), sectProperty(property) {}

void JXDocxPageSection::createXMLObjects() {
    writeObjectArray.clear();
    writeObjectArray.push_back({JXDocxWriteItem_Separator, JXDocxSeparatorType_SectionStart});
    for (int line : lines)
        writeObjectArray.push_back({JXDocxWriteItem_Paragraph, line});
    if (isPageFootSection)
        writeObjectArray.push_back({JXDocxWriteItem_SectProperty, 0});
    writeObjectArray.push_back({JXDocxWriteItem_Separator, JXDocxSeparatorType_SectionEnd});
    computeMargins();
}

// The text area spans the lines of the section; each line is indented from its left edge.
void JXDocxPageSection::computeMargins() {
    float w = sectProperty.pgSz.width, h = sectProperty.pgSz.height;
    float left = w, right = 0;
    for (int i : lines) {
        const JXDocxTextLine& line = page->textLines[i];
        left = std::min(left, line.left);
        right = std::max(right, line.right);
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

void JXDocxPageSection::writeSectProperty(JXXMLFileWriter* w) {
    char* ns = gl_namespace_xmlns_w;
    w->writeStartElementWithNamespace(ns, C("sectPr"));
    w->writeStartElementWithNamespace(ns, C("pgSz"));
    w->writeAttributeWithNamespace(ns, C("w"), "%ld", twips(sectProperty.pgSz.width));
    w->writeAttributeWithNamespace(ns, C("h"), "%ld", twips(sectProperty.pgSz.height));
    if (sectProperty.pgSz.width > sectProperty.pgSz.height)
        w->writeAttributeWithNamespace(ns, C("orient"), C("landscape"));
    w->writeEndElement();
    const JXDocx_PgMar& m = sectProperty.pgMar;
    w->writeStartElementWithNamespace(ns, C("pgMar"));
    w->writeAttributeWithNamespace(ns, C("top"), "%ld", twips(m.top));
    w->writeAttributeWithNamespace(ns, C("right"), "%ld", twips(m.right));
    w->writeAttributeWithNamespace(ns, C("bottom"), "%ld", twips(m.bottom));
    w->writeAttributeWithNamespace(ns, C("left"), "%ld", twips(m.left));
    w->writeAttributeWithNamespace(ns, C("header"), "%ld", twips(m.header));
    w->writeAttributeWithNamespace(ns, C("footer"), "%ld", twips(m.footer));
    w->writeAttributeWithNamespace(ns, C("gutter"), "%ld", twips(m.gutter));
    w->writeEndElement();
    w->writeEndElementWithNamespace(ns, C("sectPr"));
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
        const JXDocxTextLine& line = page->textLines[lineIndex];
        float height = line.bottom - line.top;
        float largest = 0;
        for (JXDocxRunText* g : line.runs)
            largest = std::max(largest, g->rProperty.sz);
        height = std::max(height, largest);
        float before = 0;
        float indent = 0;
        if (!JXDocxIsSideRunText(line.runs.front())) {
            before = std::max(0.0f, line.top - writtenBottom_);
            indent = std::max(0.0f, line.left - sectProperty.pgMar.left);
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
    if (withSectPr)
        writeSectProperty(w);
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

void JXDocxPageSection::writeWithXMLWriter(JXXMLFileWriter* w, bool) {
    writtenBottom_ = sectProperty.pgMar.top;
    bool endsPage = false;
    for (const JXDocxWriteItem& item : writeObjectArray)
        endsPage = endsPage || item.kind == JXDocxWriteItem_SectProperty;
    int lastParagraph = -1;
    for (int i = 0; i < (int)writeObjectArray.size(); i++)
        if (writeObjectArray[i].kind == JXDocxWriteItem_Paragraph)
            lastParagraph = i;
    bool sectionWritten = false;
    for (int i = 0; i < (int)writeObjectArray.size(); i++) {
        const JXDocxWriteItem& item = writeObjectArray[i];
        if (item.kind == JXDocxWriteItem_Paragraph) {
            bool carry = endsPage && !isDocumentLastPage && i == lastParagraph;
            writeParagraph(w, item.value, carry);
            sectionWritten = sectionWritten || carry;
        } else if (item.kind == JXDocxWriteItem_SectProperty && !sectionWritten) {
            if (isDocumentLastPage) {
                // An empty last page still needs a paragraph: a body holds at least one.
                if (lastParagraph < 0)
                    writeParagraph(w, -1, false);
                writeSectProperty(w);
            } else {
                writeParagraph(w, -1, true);
            }
            sectionWritten = true;
        }
    }
}

void JXDocxPageSection::writeWithWriter_TXT(JXTextFileWriter* w, bool) {
    for (const JXDocxWriteItem& item : writeObjectArray) {
        if (item.kind == JXDocxWriteItem_Paragraph) {
            std::string text = JXDocxLineText(page, item.value);
            w->writeNChars(C(text.c_str()), (int)text.size());
            w->writeLineBreak();
        } else if (item.kind == JXDocxWriteItem_SectProperty) {
            w->writeLineBreak();
        }
    }
}
