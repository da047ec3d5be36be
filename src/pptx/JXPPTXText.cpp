#include "pptx/JXPPTXText.h"

#include "foundation/JXRetained.h"
#include "foundation/JXString.h"
#include "pptx/internal/PPTXXml.h"

using namespace jxpptx;

JXPPTXRunText::JXPPTXRunText() : rProperty(JXPPTXUtilities::defaultRunProperty()) {}

JXPPTXRunText::~JXPPTXRunText() {
    if (text)
        text->release();
}

JXPPTXRunText* JXPPTXRunText::retain() {
    JXObject::retain();
    return this;
}

bool JXPPTXRunText::isBlankText() {
    return !text || text->isOnlyWhitespace();
}

void JXPPTXRunText::setText(JXString* value) {
    JXReplaceRetained(text, value);
}

void JXPPTXRunText::appendText(JXString* value) {
    if (!text) {
        text = value ? new JXString(value) : new JXString();
        return;
    }
    text->appendString(value);
}

void JXPPTXRunText::writeRunWithXMLWriter(JXXMLFileWriter* w) {
    open(w, nsA(), "r");
    open(w, nsA(), "rPr");
    w->writeAttribute(C("sz"), "%0.0f",
                      JXPPTXClamp(rProperty.sz * 100.0, kJXPPTXFontSizeMin, kJXPPTXFontSizeMax));
    w->writeAttribute(C("dirty"), "%d", rProperty.dirty ? 1 : 0);
    w->writeAttribute(C("b"), "%d", rProperty.b ? 1 : 0);
    w->writeAttribute(C("i"), "%d", rProperty.i ? 1 : 0);
    w->writeAttribute(C("smtClean"), "%d", rProperty.smtClean ? 1 : 0);
    if (rProperty.color[0]) {
        open(w, nsA(), "solidFill");
        open(w, nsA(), "srgbClr");
        attr(w, "val", rProperty.color);
        if (rProperty.hidden) {
            open(w, nsA(), "alpha");
            attr(w, "val", "0");
            close(w);
        }
        close(w);
        close(w);
    }
    open(w, nsA(), "latin");
    attr(w, "typeface", rProperty.latin.typeface);
    attr(w, "pitchFamily", rProperty.latin.pitchFamily);
    close(w);
    open(w, nsA(), "cs");
    attr(w, "typeface", rProperty.cs.typeface);
    attr(w, "pitchFamily", rProperty.cs.pitchFamily);
    close(w);
    close(w); // rPr
    open(w, nsA(), "t");
    const char* t = text ? text->UTF8String() : nullptr;
    w->writeCharacters(C(t ? t : ""));
    w->writeEndElementWithNamespace(nsA(), C("t"));
    close(w); // r
}

JXPPTXParagraph::JXPPTXParagraph() : pProperty(JXPPTXUtilities::defaultPProperty()) {}

JXPPTXParagraph::~JXPPTXParagraph() {
    for (JXPPTXRunText* r : runTexts)
        r->release();
}

JXPPTXParagraph* JXPPTXParagraph::retain() {
    JXObject::retain();
    return this;
}

JXPPTXRunText* JXPPTXParagraph::lastRunText() {
    return runTexts.empty() ? nullptr : runTexts.back();
}

JXPPTXRunText* JXPPTXParagraph::firstRunText() {
    return runTexts.empty() ? nullptr : runTexts.front();
}

void JXPPTXParagraph::addRunText(JXPPTXRunText* run) {
    if (run)
        runTexts.push_back(run);
}

bool JXPPTXParagraph::isBlankText() {
    for (JXPPTXRunText* r : runTexts)
        if (!r->isBlankText())
            return false;
    return true;
}

float JXPPTXParagraph::textWidth() {
    float w = 0;
    for (JXPPTXRunText* r : runTexts)
        w += r->textWidth;
    return w;
}

JXRect JXPPTXParagraph::textFrame() {
    if (runTexts.empty())
        return JXRectZero;
    JXRect f = runTexts.front()->frame();
    for (size_t i = 1; i < runTexts.size(); ++i)
        f = JXRectUnion(f, runTexts[i]->frame());
    return f;
}

bool JXPPTXParagraph::writeParagraphWithXMLWriter(JXXMLFileWriter* w) {
    if (runTexts.empty())
        return false;
    open(w, nsA(), "p");
    open(w, nsA(), "pPr");
    if (pProperty.marL > 0)
        w->writeAttribute(C("marL"), "%0.0f",
                          JXPPTXClamp(JXPPTXEMU(pProperty.marL), 0, kJXPPTXTextMarginMax));
    open(w, nsA(), "lnSpc");
    open(w, nsA(), "spcPts");
    w->writeAttribute(C("val"), "%0.0f",
                      JXPPTXClamp(pProperty.lnSpc * 100.0, 0, kJXPPTXSpacingPointsMax));
    close(w);
    close(w);
    if (pProperty.spcBef >= 0) {
        open(w, nsA(), "spcBef");
        open(w, nsA(), "spcPts");
        w->writeAttribute(C("val"), "%0.0f",
                          JXPPTXClamp(pProperty.spcBef * 100.0, 0, kJXPPTXSpacingPointsMax));
        close(w);
        close(w);
    }
    if (pProperty.tabPos > 0) {
        open(w, nsA(), "tabLst");
        open(w, nsA(), "tab");
        w->writeAttribute(C("pos"), "%0.0f",
                          JXPPTXClamp(JXPPTXEMU(pProperty.tabPos), 0, kJXPPTXTextMarginMax));
        attr(w, "algn", pProperty.tabAlgn);
        close(w);
        close(w);
    }
    close(w); // pPr
    for (JXPPTXRunText* r : runTexts)
        r->writeRunWithXMLWriter(w);
    close(w); // p
    return true;
}
