#include "word/JXDocxPageSection.h"

#include "driver/JXPDFOpenXMLNameSpace.h"
#include "foundation/JXTextFileWriter.h"
#include "foundation/JXXMLFileWriter.h"
#include "word/JXDocxPage.h"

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

GapKind gapBetween(const JXDocxGlyphRun& a, const JXDocxGlyphRun& b) {
    if (!a.text.empty() && (a.text.back() == ' ' || a.text.back() == '\t'))
        return GapNone;
    if (!b.text.empty() && (b.text.front() == ' ' || b.text.front() == '\t'))
        return GapNone;
    float em = std::max(a.emHeight, b.emHeight);
    float gap;
    if (a.sideText || b.sideText) {
        float dx = b.origin.x - a.next.x, dy = b.origin.y - a.next.y;
        gap = std::sqrt(dx * dx + dy * dy);
    } else {
        gap = b.xLeft - a.xRight;
    }
    if (gap >= kJXDocxTabGapEm * em)
        return GapTab;
    float space = a.spaceWidth > 0 ? a.spaceWidth : kJXDocxDefaultSpaceEm * em;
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
    int styleIndex;
    bool tab;
};

// The line cut into runs of one style, tabs as runs of their own.
std::vector<Segment> lineSegments(JXDocxPage* page, const JXDocxTextLine& line) {
    std::vector<Segment> out;
    const JXDocxGlyphRun* previous = nullptr;
    for (int i : line.glyphs) {
        const JXDocxGlyphRun& g = page->glyphRuns[i];
        std::string prefix;
        if (previous) {
            GapKind gap = gapBetween(*previous, g);
            if (gap == GapTab)
                out.push_back(Segment{"", previous->styleIndex, true});
            else if (gap == GapSpace)
                prefix = " ";
        }
        if (out.empty() || out.back().tab ||
            (out.back().styleIndex != g.styleIndex &&
             !sameWrittenStyle(page->runStyles[out.back().styleIndex],
                               page->runStyles[g.styleIndex])))
            out.push_back(Segment{"", g.styleIndex, false});
        out.back().text += prefix + g.text;
        previous = &g;
    }
    return out;
}

void writeRProperty(JXXMLFileWriter* w, const JXDocx_RPr& r) {
    char* ns = gl_namespace_xmlns_w;
    w->writeStartElementWithNamespace(ns, C("rPr"));
    w->writeStartElementWithNamespace(ns, C("rFonts"));
    w->writeAttributeWithNamespace(ns, C("ascii"), C(r.fontNames[0]));
    w->writeAttributeWithNamespace(ns, C("hAnsi"), C(r.fontNames[1]));
    w->writeAttributeWithNamespace(ns, C("eastAsia"), C(r.fontNames[2]));
    w->writeAttributeWithNamespace(ns, C("cs"), C(r.fontNames[3]));
    w->writeEndElement();
    if (r.bold) {
        w->writeStartElementWithNamespace(ns, C("b"));
        w->writeEndElement();
    }
    if (r.italic) {
        w->writeStartElementWithNamespace(ns, C("i"));
        w->writeEndElement();
    }
    w->writeStartElementWithNamespace(ns, C("color"));
    w->writeAttributeWithNamespace(ns, C("val"), "%02X%02X%02X", r.color.r & 0xFF, r.color.g & 0xFF,
                                   r.color.b & 0xFF);
    w->writeEndElement();
    long halfPoints = std::max(2L, std::lround(r.sz * 2));
    w->writeStartElementWithNamespace(ns, C("sz"));
    w->writeAttributeWithNamespace(ns, C("val"), "%ld", halfPoints);
    w->writeEndElement();
    w->writeStartElementWithNamespace(ns, C("szCs"));
    w->writeAttributeWithNamespace(ns, C("val"), "%ld", halfPoints);
    w->writeEndElement();
    w->writeEndElementWithNamespace(ns, C("rPr"));
}

} // namespace

std::string JXDocxLineText(JXDocxPage* page, int lineIndex) {
    std::string text;
    for (const Segment& s : lineSegments(page, page->textLines[lineIndex]))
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
        for (int g : line.glyphs)
            largest = std::max(largest, page->runStyles[page->glyphRuns[g].styleIndex].sz);
        height = std::max(height, largest);
        float before = 0;
        float indent = 0;
        if (!page->glyphRuns[line.glyphs.front()].sideText) {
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
        segments = lineSegments(page, line);
    }
    if (withSectPr)
        writeSectProperty(w);
    w->writeEndElementWithNamespace(ns, C("pPr"));
    for (const Segment& s : segments) {
        w->writeStartElementWithNamespace(ns, C("r"));
        writeRProperty(w, page->runStyles[s.styleIndex]);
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
