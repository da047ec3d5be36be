/*
 * Builds the small items that stand beside paragraphs in a section's write list and writes each as
 * WordprocessingML or plain text. The factories fill a fresh object, which the caller then owns,
 * and the write calls hand its records to JXDocxUtilities, which produces the property elements. A
 * tab needs two separate writes: writeTabPropertyWithXMLWriter gives the stop for the paragraph's
 * properties, and writeWithXMLWriter gives the jump among the paragraph's runs.
 */
#include "word/JXDocxWriteItems.h"

#include "foundation/JXTextFileWriter.h"
#include "foundation/JXXMLFileWriter.h"
#include "ooxml/JXPDFOpenXMLNameSpace.h"
#include "word/JXDocxUtilities.h"

namespace {
char* C(const char* text) {
    return const_cast<char*>(text);
}
} // namespace

// All three records start from defaults because a factory may set just some of them:
// NewWriteSectProperty leaves the paragraph and run records as they are here.
JXDocxProperty::JXDocxProperty()
    : pProperty(JXDocxUtilities::defaultPProperty()),
      rProperty(JXDocxUtilities::defaultRProperty()),
      sectProperty(JXDocxUtilities::defaultSectPropertyHidden()) {}

JXDocxProperty* JXDocxProperty::NewWriteSectProperty(JXDocx_SectPr sectPr) {
    auto* p = new JXDocxProperty();
    p->propertyType = 1;
    p->sectProperty = sectPr;
    return p;
}

JXDocxProperty* JXDocxProperty::NewWrite1BlankParagraphWithProperty(JXDocx_PPr pPr, JXDocx_RPr rPr,
                                                                    JXDocx_SectPr sectPr) {
    auto* p = new JXDocxProperty();
    p->propertyType = 2;
    p->pProperty = pPr;
    p->rProperty = rPr;
    p->sectProperty = sectPr;
    return p;
}

JXObject* JXDocxProperty::copy() {
    auto* p = new JXDocxProperty();
    // The type must be copied with the records, since it selects what is written; left at 0, the
    // copy would write nothing.
    p->propertyType = propertyType;
    p->pProperty = pProperty;
    p->rProperty = rProperty;
    p->sectProperty = sectProperty;
    return p;
}

JXDocxProperty* JXDocxProperty::retain() {
    JXObject::retain();
    return this;
}

void JXDocxProperty::writeWithXMLWriter(JXXMLFileWriter* w) {
    if (propertyType == 1)
        JXDocxUtilities::WriteSectProperty(sectProperty, w);
    else if (propertyType == 2)
        JXDocxUtilities::Write1BlankParagraphWithProperty(pProperty, rProperty, sectProperty, w);
}

void JXDocxProperty::writeWithWriter_TXT(JXTextFileWriter* w, bool) {
    if (propertyType == 1 || propertyType == 2)
        w->writeLineBreak();
    if (propertyType == 2)
        w->writeLineBreak();
}

JXDocxSeparator* JXDocxSeparator::NewDocxSeparator(JXDocxSeparatorType type) {
    auto* s = new JXDocxSeparator();
    s->separatorType = type;
    return s;
}

JXObject* JXDocxSeparator::copy() {
    return NewDocxSeparator(separatorType);
}

JXDocxSeparator* JXDocxSeparator::retain() {
    JXObject::retain();
    return this;
}

// The base has set the default run property.
JXDocxRunTab::JXDocxRunTab() = default;

JXDocxRunTab::JXDocxRunTab(const JXDocx_RPr& rPr) : JXDocxRun(rPr) {}

JXDocxRunTab* JXDocxRunTab::RunTapWithTabPostion(float position, float width) {
    return RunTapWithTabPostion(position, width, JXDocxUtilities::defaultRProperty());
}

JXDocxRunTab* JXDocxRunTab::RunTapWithTabPostion(float position, float width,
                                                 const JXDocx_RPr& rPr) {
    auto* t = new JXDocxRunTab(rPr);
    t->tabPosition = position;
    t->tabWidth = width;
    return t;
}

JXObject* JXDocxRunTab::copy() {
    // The factory takes position, width and run property; the three leader fields have to be
    // carried over by hand, and so would a field added later.
    JXDocxRunTab* t = RunTapWithTabPostion(tabPosition, tabWidth, rProperty);
    t->dotLeader = dotLeader;
    t->fromRight = fromRight;
    t->leaderText = leaderText;
    return t;
}

JXDocxRunTab* JXDocxRunTab::retain() {
    JXObject::retain();
    return this;
}

void JXDocxRunTab::writeWithXMLWriter(JXXMLFileWriter* w) {
    w->writeStartElementWithNamespace(gl_namespace_xmlns_w, C("r"));
    JXDocxUtilities::WriteRProperty(rProperty, w);
    // Inside a run, w:tab is the jump itself and carries no position; Word takes that from the
    // paragraph's tab stops.
    w->writeStartElementWithNamespace(gl_namespace_xmlns_w, C("tab"));
    w->writeEndElement();
    w->writeEndElementWithNamespace(gl_namespace_xmlns_w, C("r"));
}

void JXDocxRunTab::writeWithWriter_TXT(JXTextFileWriter* w, bool) {
    w->writeCharacters(C("  "));
}

void JXDocxRunTab::writeTabPropertyWithXMLWriter(JXXMLFileWriter* w) {
    w->writeStartElementWithNamespace(gl_namespace_xmlns_w, C("tab"));
    w->writeAttributeWithNamespace(gl_namespace_xmlns_w, C("val"), C("left"));
    // w:pos counts twentieths of a point, hence the factor 20, and must be whole, hence no
    // decimals: 36.5 points become 730.
    w->writeAttributeWithNamespace(gl_namespace_xmlns_w, C("pos"), "%0.0f",
                                   (double)(tabPosition * 20));
    w->writeEndElement();
}
