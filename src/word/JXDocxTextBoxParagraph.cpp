/*
 * Collects the runs of one text line, measures the line and writes it as a Word paragraph or as
 * plain text. The constructor fixes the paragraph properties, and both measurements start from the
 * left indent held there. Measuring and writing walk the same run array in the order the runs were
 * added, so that order is the reading order of the output.
 */
#include "word/JXDocxTextBoxParagraph.h"

#include "fontmatch/JXPDFFontUtilities.h"
#include "foundation/JXArray.h"
#include "foundation/JXString.h"
#include "foundation/JXTextFileWriter.h"
#include "foundation/JXXMLFileWriter.h"
#include "ooxml/JXPDFOpenXMLNameSpace.h"
#include "word/JXDocxRunText.h"
#include "word/JXDocxUtilities.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

char* C(const char* text) {
    return const_cast<char*>(text);
}

// A twip is a twentieth of a point: 12.5 points give 250, and anything under 0.025 rounds to 0.
long twips(float points) {
    return std::lround(points * 20.0f);
}

// Only the first font name and first replacement name of the run are tried; the two temporary
// strings are released once the width is known.
float readerTextWidth(const JXDocx_RPr& r, JXString* text) {
    auto* font = new JXString(-1, r.fontNames[0]);
    auto* replacement = new JXString(-1, r.replaceFontNames[0]);
    float w = JXPDFFontUtilities::SystemFont_GetReaderWidthForString(font, replacement, r.sz,
                                                                     r.bold, text);
    font->release();
    replacement->release();
    return w;
}

} // namespace

JXDocxTextBoxParagraph::JXDocxTextBoxParagraph(float lineHeight, float leftIndent)
    : runs(new JXArray()) {
    // The defaults must come first, since they fill the whole structure and would wipe the
    // settings below.
    pProperty = JXDocxUtilities::defaultPProperty();
    pProperty.spacing.before = 0;
    pProperty.spacing.after = 0;
    pProperty.spacing.line = lineHeight;
    snprintf(pProperty.spacing.lineRule, sizeof(pProperty.spacing.lineRule), "%s", "exact");
    pProperty.ind.firstLine = 0;
    pProperty.ind.left = leftIndent;
    pProperty.jc = JXDocx_PPr_JC_Left;
}

JXDocxTextBoxParagraph::~JXDocxTextBoxParagraph() {
    runs->release();
}

JXDocxRunText* JXDocxTextBoxParagraph::lastRunText() {
    return runs->count > 0 ? static_cast<JXDocxRunText*>(runs->objectAtIndex((int)runs->count - 1))
                           : nullptr;
}

// Null is dropped here so that the loops over the runs can dereference each entry untested.
void JXDocxTextBoxParagraph::addRunText(JXDocxRunText* run) {
    if (run != nullptr)
        runs->addObject(run);
}

float JXDocxTextBoxParagraph::width() {
    float w = pProperty.ind.left;
    for (long i = 0; i < runs->count; i++)
        w += static_cast<JXDocxRunText*>(runs->objectAtIndex((int)i))->textWidth;
    return w;
}

// The wider value is chosen per run, not for the line: runs of 40 and 30 that a reader sets at 46
// and 25 count 46 + 30 = 76, not 71.
float JXDocxTextBoxParagraph::readerWidth() {
    float w = pProperty.ind.left;
    for (long i = 0; i < runs->count; i++) {
        auto* run = static_cast<JXDocxRunText*>(runs->objectAtIndex((int)i));
        float set = 0;
        if (run->text != nullptr && run->text->byteLength > 0)
            set = readerTextWidth(run->rProperty, run->text);
        w += std::max(run->textWidth, set);
    }
    return w;
}

// The order of elements matters: the schema wants pPr ahead of the runs and, inside it, spacing,
// ind and jc in this sequence.
void JXDocxTextBoxParagraph::writeWithXMLWriter(JXXMLFileWriter* w) {
    if (w == nullptr)
        return;
    char* ns = gl_namespace_xmlns_w;
    w->writeStartElementWithNamespace(ns, C("p"));
    w->writeStartElementWithNamespace(ns, C("pPr"));
    w->writeStartElementWithNamespace(ns, C("spacing"));
    w->writeAttributeWithNamespace(ns, C("before"), "%ld", twips(pProperty.spacing.before));
    w->writeAttributeWithNamespace(ns, C("after"), "%ld", twips(pProperty.spacing.after));
    // Word refuses an exact line height of 0.
    w->writeAttributeWithNamespace(ns, C("line"), "%ld",
                                   std::max(20L, twips(pProperty.spacing.line)));
    w->writeAttributeWithNamespace(ns, C("lineRule"), C("exact"));
    w->writeEndElement();
    w->writeStartElementWithNamespace(ns, C("ind"));
    // A negative indent is written as 0: -3.5 points would be -70 twips.
    w->writeAttributeWithNamespace(ns, C("left"), "%ld", std::max(0L, twips(pProperty.ind.left)));
    w->writeAttributeWithNamespace(ns, C("firstLine"), "0");
    w->writeEndElement();
    w->writeStartElementWithNamespace(ns, C("jc"));
    w->writeAttributeWithNamespace(ns, C("val"), C("left"));
    w->writeEndElement();
    w->writeEndElementWithNamespace(ns, C("pPr"));
    for (long i = 0; i < runs->count; i++)
        static_cast<JXDocxRunText*>(runs->objectAtIndex((int)i))->writeWithXMLWriter(w);
    w->writeEndElementWithNamespace(ns, C("p"));
}

// The break is written once, after the last run, so a paragraph without runs still yields an empty
// line.
void JXDocxTextBoxParagraph::writeWithWriter_TXT(JXTextFileWriter* w, bool) {
    if (w == nullptr)
        return;
    for (long i = 0; i < runs->count; i++)
        static_cast<JXDocxRunText*>(runs->objectAtIndex((int)i))->writeWithWriter_TXT(w, false);
    w->writeLineBreak();
}
