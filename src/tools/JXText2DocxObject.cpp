/*
 * Holds the reference-counted objects of a document body and turns them into WordprocessingML. A
 * paragraph keeps its text twice, as paragraphText and as a run inside writeRunGroupArray;
 * addTextToWriteRunArray sets both, and writing walks the groups and lets each object in them
 * write itself. A property object carries a kind that picks between a section property and one
 * blank paragraph. The property records are copied by value, so a later change to a paragraph's
 * rProperty does not reach a run made before it.
 */
#include "tools/JXText2DocxObject.h"

#include "ooxml/JXPDFOpenXMLNameSpace.h"
#include "foundation/JXArray.h"
#include "foundation/JXString.h"
#include "foundation/JXTextFileWriter.h"
#include "foundation/JXXMLFileWriter.h"
#include "tools/JXText2DocxRun.h"
#include "ooxml/JXText2DocxUtilities.h"

#include <cmath>
#include <cstring>

// ---- JXText2DocxObject ----

JXObject* JXText2DocxObject::copy() {
    return new JXText2DocxObject();
}

JXText2DocxObject* JXText2DocxObject::retain() {
    JXObject::retain();
    return this;
}

// The string has the form of a mangled pointer type: P, the length of the class name (17 here),
// then the name. Renaming a class means changing both the number and the name.
const char* JXText2DocxObject::idClassName() {
    return "P17JXText2DocxObject";
}
const char* JXText2DocxObject::className() {
    return "JXText2DocxObject";
}
void JXText2DocxObject::writeWithXMLWriter(JXXMLFileWriter*) {}
void JXText2DocxObject::writeWithWriter_TXT(JXTextFileWriter*, bool) {}

// ---- JXText2DocxParagraph ----

JXText2DocxParagraph::JXText2DocxParagraph()
    : pProperty(JXText2DocxUtilities::defaultPProperty()),
      rProperty(JXText2DocxUtilities::defaultRProperty()),
      sectProperty(JXText2DocxUtilities::defaultSectPropertyHidden()) {
    // The group array starts empty; a run comes only with addTextToWriteRunArray, which the
    // constructors taking a text call.
    writeRunGroupArray = new JXArray();
    paragraphText = new JXString(-1, " ");
}

JXText2DocxParagraph::JXText2DocxParagraph(JXString* text, JXDocx_RPr rPr, JXDocx_PPr pPr,
                                           JXDocx_SectPr sectPr, JXRect frame)
    : JXText2DocxParagraph() {
    // The records must be in place before the text is added, because the new run takes its
    // rProperty from the paragraph at that moment. Clearing enabled leaves isCanIgnore to depend
    // on the line spacing alone.
    rProperty = rPr;
    pProperty = pPr;
    sectProperty = sectPr;
    sectProperty.enabled = false;
    columnBreakBefore = false;
    columnFrame = frame;
    addTextToWriteRunArray(text);
}

JXText2DocxParagraph::JXText2DocxParagraph(JXString* text)
    : JXText2DocxParagraph(text, JXText2DocxUtilities::defaultRProperty(),
                           JXText2DocxUtilities::defaultPProperty(),
                           JXText2DocxUtilities::defaultSectPropertyHidden(), JXRectZero) {}

JXText2DocxParagraph::~JXText2DocxParagraph() {
    if (writeRunGroupArray != nullptr) {
        writeRunGroupArray->release();
    }
    if (paragraphText != nullptr) {
        paragraphText->release();
    }
}

JXObject* JXText2DocxParagraph::copy() {
    auto* p = new JXText2DocxParagraph();
    p->pProperty = pProperty;
    p->rProperty = rProperty;
    p->sectProperty = sectProperty;
    p->columnBreakBefore = columnBreakBefore;
    p->columnFrame = columnFrame;
    p->contentFrame = contentFrame;
    p->yBefore = yBefore;
    p->yHeight = yHeight;
    p->yAfter = yAfter;
    // The new paragraph already owns a text and a group array from its constructor, so both are
    // released before the source's are shared. Since the array itself is shared, a change to the
    // runs through one paragraph shows in the other.
    p->paragraphText->release();
    p->paragraphText = paragraphText != nullptr ? paragraphText->retain() : nullptr;
    p->writeRunGroupArray->release();
    p->writeRunGroupArray = writeRunGroupArray != nullptr ? writeRunGroupArray->retain() : nullptr;
    return p;
}

JXText2DocxParagraph* JXText2DocxParagraph::retain() {
    JXObject::retain();
    return this;
}

const char* JXText2DocxParagraph::idClassName() {
    return "P20JXText2DocxParagraph";
}
const char* JXText2DocxParagraph::className() {
    return "JXText2DocxParagraph";
}
const char* JXText2DocxParagraph::descriptionN(int) {
    return idClassName();
}

void JXText2DocxParagraph::addTextToWriteRunArray(JXString* text) {
    // Passing the paragraph its own text must not touch the count. For another text, the retain
    // comes before the release, so the new string stays alive even if the old one held its last
    // reference.
    if (text != paragraphText) {
        if (text != nullptr) {
            text->retain();
        }
        if (paragraphText != nullptr) {
            paragraphText->release();
        }
        paragraphText = text;
    }
    if (writeRunGroupArray == nullptr) {
        writeRunGroupArray = new JXArray();
    } else {
        writeRunGroupArray->removeAllObjects();
    }
    auto* group = new JXArray();
    auto* run = new JXText2DocxRunText();
    run->isAnnotation = false;
    run->pdfAnnotationIndex = 1;
    run->setPdfScanIndex(1);
    // Reads the index back from the run, so it has to follow setPdfScanIndex.
    run->textScanIndex = run->pdfScanIndex;
    run->ShowTextIndex = -1;
    run->rProperty = rProperty;
    run->spaceWidth = 0;
    run->textWidth = 0;
    // A null or empty text still gets a run, holding one space, so the paragraph has a run text to
    // carry its properties. paragraphText keeps what was passed, null included.
    if (text != nullptr && text->byteLength > 0) {
        run->setRunText(text);
    } else {
        JXString* space = new JXString(-1, " ");
        run->setRunText(space);
        space->release();
    }
    group->addObject(run);
    run->release();
    writeRunGroupArray->addObject(group);
    group->release();
}

bool JXText2DocxParagraph::isCanIgnore() {
    if (pProperty.spacing.line > 1) {
        return false;
    }
    return !sectProperty.enabled;
}

void JXText2DocxParagraph::setSpaceLineBefore(float value) {
    pProperty.spacing.before = value;
}
void JXText2DocxParagraph::setSpaceLine(float value) {
    pProperty.spacing.line = value;
}
void JXText2DocxParagraph::setSpaceLineAfter(float value) {
    pProperty.spacing.after = value;
}
void JXText2DocxParagraph::setTextAlign(JXDocx_PPr_JC jc) {
    pProperty.jc = jc;
}

void JXText2DocxParagraph::setBlankParagraphSpaceLine(float line) {
    pProperty.spacing.line = line;
    if (rProperty.sz > line) {
        rProperty.sz = line;
        rProperty.sizeCs = line;
    }
    contentFrame.size.width = 2;
    contentFrame.size.height = line;
}

void JXText2DocxParagraph::setYBefore(float before, float height, float after) {
    yBefore = before;
    yHeight = height;
    yAfter = after;
}

// Takes the first run of the first group, which is also the last one as long as
// addTextToWriteRunArray filled the array, since that makes a single group with a single run.
JXText2DocxRunText* JXText2DocxParagraph::lastRunText() {
    if (writeRunGroupArray == nullptr) {
        writeRunGroupArray = new JXArray();
    }
    auto* group = dynamic_cast<JXArray*>(writeRunGroupArray->firstObject());
    if (group == nullptr) {
        return nullptr;
    }
    return dynamic_cast<JXText2DocxRunText*>(group->firstObject());
}

JXText2DocxParagraph* JXText2DocxParagraph::FirstParagraph(JXArray* array) {
    if (array == nullptr) {
        return nullptr;
    }
    for (long i = 0; i < array->count; i++) {
        if (auto* p = dynamic_cast<JXText2DocxParagraph*>(array->objectAtIndex((int)i))) {
            return p;
        }
    }
    return nullptr;
}

JXArray* JXText2DocxParagraph::BlankParagraphs(float height, float line, float left, float right,
                                               JXDocx_PPr_JC jc, JXDocx_RPr rPr,
                                               JXDocx_SectPr sectPr, float y, JXRect frame) {
    float size = rPr.sz;
    float larger = size > line ? size : line;
    float L = std::ceil(larger);
    // Guards the division below when size and line are both 0. A gap of 10 then gives L 12, a
    // count raised from 0 to 1 and a rest of -2, so the single paragraph still ends up 10 high.
    if (L < 1) {
        L = 12;
    }
    int count = (int)std::floor(height / L);
    if (count < 1) {
        count = 1;
    }
    float rest = height - count * L;
    if ((double)height < (double)larger + 8.0) {
        count = 1;
        L = height;
        rest = 0;
    }
    JXDocx_PPr pPr = JXText2DocxUtilities::defaultPProperty();
    pPr.spacing.before = 0;
    pPr.spacing.after = 0;
    pPr.spacing.line = L;
    snprintf(pPr.spacing.lineRule, sizeof(pPr.spacing.lineRule), "exact");
    pPr.ind.firstLine = 0;
    pPr.ind.left = left;
    pPr.ind.right = right;
    pPr.jc = jc;

    auto* result = new JXArray();
    JXText2DocxParagraph* last = nullptr;
    for (int i = 0; i < count; i++) {
        auto* p = new JXText2DocxParagraph(nullptr);
        p->pProperty = pPr;
        p->rProperty = rPr;
        // Set after construction, so the caller's enabled flag survives; the constructor would
        // have cleared it.
        p->sectProperty = sectPr;
        p->columnFrame = frame;
        p->contentFrame = JXRect{{frame.origin.x + left, y + L * i}, {2, L}};
        p->setYBefore(0, L, 0);
        result->addObject(p);
        last = p;
        p->release();
    }
    // The array still holds the last paragraph, so the pointer is valid after the release in the
    // loop. Its frame and its line spacing must grow by the same rest, or the geometry and the
    // written height would disagree.
    if (rest != 0 && last != nullptr) {
        last->contentFrame = JXRect{{frame.origin.x + left, y + L * (count - 1)}, {2, L + rest}};
        last->pProperty = pPr;
        last->pProperty.spacing.line = L + rest;
        last->rProperty = rPr;
    }
    return result;
}

void JXText2DocxParagraph::writeWithXMLWriter(JXXMLFileWriter* writer) {
    char* w = gl_namespace_xmlns_w;
    writer->writeStartElementWithNamespace(w, const_cast<char*>("p"));
    // The column break goes in a run of its own ahead of the text runs, so the text of this
    // paragraph starts in the next column.
    if (columnBreakBefore) {
        writer->writeStartElementWithNamespace(w, const_cast<char*>("r"));
        writer->writeStartElementWithNamespace(w, const_cast<char*>("rPr"));
        writer->writeEndElement();
        writer->writeStartElementWithNamespace(w, const_cast<char*>("br"));
        writer->writeAttributeWithNamespace(w, const_cast<char*>("type"),
                                            const_cast<char*>("column"));
        writer->writeEndElement();
        writer->writeEndElementWithNamespace(w, const_cast<char*>("r"));
    }
    for (long i = 0; writeRunGroupArray != nullptr && i < writeRunGroupArray->count; i++) {
        auto* group = dynamic_cast<JXArray*>(writeRunGroupArray->objectAtIndex((int)i));
        for (long j = 0; group != nullptr && j < group->count; j++) {
            if (auto* o = dynamic_cast<JXText2DocxObject*>(group->objectAtIndex((int)j))) {
                o->writeWithXMLWriter(writer);
            }
        }
    }
    writer->writeEndElementWithNamespace(w, const_cast<char*>("p"));
}

// ---- JXText2DocxProperty ----

JXText2DocxProperty::JXText2DocxProperty()
    : pProperty(JXText2DocxUtilities::defaultPProperty()),
      rProperty(JXText2DocxUtilities::defaultRProperty()),
      sectProperty(JXText2DocxUtilities::defaultSectPropertyHidden()) {}

JXObject* JXText2DocxProperty::copy() {
    auto* p = new JXText2DocxProperty();
    p->propertyKind = propertyKind;
    p->pProperty = pProperty;
    p->rProperty = rProperty;
    p->sectProperty = sectProperty;
    return p;
}

JXText2DocxProperty* JXText2DocxProperty::retain() {
    JXObject::retain();
    return this;
}

const char* JXText2DocxProperty::idClassName() {
    return "P19JXText2DocxProperty";
}
const char* JXText2DocxProperty::className() {
    return "JXText2DocxProperty";
}

// Sets only the kind and the section record; the paragraph and run records keep their defaults,
// which kind 1 does not read when writing.
JXText2DocxProperty* JXText2DocxProperty::NewWriteSectProperty(JXDocx_SectPr sectPr) {
    auto* p = new JXText2DocxProperty();
    p->propertyKind = 1;
    p->sectProperty = sectPr;
    return p;
}

JXText2DocxProperty*
JXText2DocxProperty::NewWrite1BlankParagraphWithProperty(JXDocx_PPr pPr, JXDocx_RPr rPr,
                                                         JXDocx_SectPr sectPr) {
    auto* p = new JXText2DocxProperty();
    p->propertyKind = 2;
    p->pProperty = pPr;
    p->rProperty = rPr;
    p->sectProperty = sectPr;
    return p;
}

// Any kind other than 1 or 2 writes nothing, here and in the plain text output, so an object made
// by the constructor alone is silent until its kind is set.
void JXText2DocxProperty::writeWithXMLWriter(JXXMLFileWriter* writer) {
    if (propertyKind == 1) {
        JXText2DocxUtilities::WriteSectProperty(sectProperty, writer);
    } else if (propertyKind == 2) {
        JXText2DocxUtilities::Write1BlankParagraphWithProperty(pProperty, rProperty, sectProperty,
                                                               writer);
    }
}

// In plain text the section property becomes one line break and the blank paragraph two; the
// records and the flag have no effect.
void JXText2DocxProperty::writeWithWriter_TXT(JXTextFileWriter* writer, bool) {
    if (propertyKind == 1) {
        writer->writeLineBreak();
    } else if (propertyKind == 2) {
        writer->writeLineBreak();
        writer->writeLineBreak();
    }
}
