/*
 * Gives runs their basic behaviour: construction, copying, scan-order indexes, and output as w:r
 * elements or plain text. The base run writes nothing and has an empty box, while the text run
 * overrides both and owns its two strings. Text comes in through setRunText, which stores a
 * private copy, and goes out through the two write methods. The XML writer takes its character
 * spacing from outsideSpacing, so any layout step that adjusts that field has to be finished
 * before the run is written.
 */
#include "tools/JXText2DocxRun.h"

#include "ooxml/JXPDFOpenXMLNameSpace.h"
#include "foundation/JXString.h"
#include "foundation/JXTextFileWriter.h"
#include "foundation/JXXMLFileWriter.h"
#include "ooxml/JXText2DocxUtilities.h"

#include <cstring>

// ---- JXText2DocxRun ----

JXText2DocxRun::JXText2DocxRun() : rProperty(JXText2DocxUtilities::defaultRProperty()) {
    rProperty.spacing = 0;
    // Makes the frame, baseline and rotation read as 0 until they are filled in. Clearing raw
    // bytes is only valid while the struct has no members that manage their own memory.
    memset(&ctmInfo, 0, sizeof(ctmInfo));
}

JXObject* JXText2DocxRun::copy() {
    auto* r = new JXText2DocxRun();
    r->pdfScanIndex = pdfScanIndex;
    r->rProperty = rProperty;
    r->ctmInfo = ctmInfo;
    r->pdfScanCount = pdfScanCount;
    r->isAnnotation = isAnnotation;
    r->pdfAnnotationIndex = pdfAnnotationIndex;
    // -1 means the run has no mirror index, and the copy keeps that. Otherwise the copy takes
    // pdfScanIndex, the value to which setPdfScanIndex also sets the mirror.
    r->mirrorScanIndex = mirrorScanIndex == -1 ? -1 : pdfScanIndex;
    return r;
}

JXText2DocxRun* JXText2DocxRun::retain() {
    JXObject::retain();
    return this;
}

const char* JXText2DocxRun::idClassName() {
    return "P14JXText2DocxRun";
}
const char* JXText2DocxRun::className() {
    return "JXText2DocxRun";
}
void JXText2DocxRun::writeWithXMLWriter(JXXMLFileWriter*) {}
void JXText2DocxRun::writeWithWriter_TXT(JXTextFileWriter*, bool) {}
JXRect JXText2DocxRun::displayRect() {
    return JXRectZero;
}

void JXText2DocxRun::setPdfScanIndex(int index) {
    pdfScanIndex = index;
    if (mirrorScanIndex != -1) {
        mirrorScanIndex = index;
    }
}

bool JXText2DocxRun::isPDFScanIndexContinue(JXText2DocxRun* other) {
    if (other == nullptr) {
        return false;
    }
    // Accepts neighbours in either direction as well as equal indexes: 4 matches 3, 4 and 5, but
    // not 6. pdfScanCount plays no part.
    int d = pdfScanIndex - other->pdfScanIndex;
    return d >= -1 && d <= 1;
}

float JXText2DocxRun::PointToEmus(float x) {
    // An inch is 72 points or 914400 EMU, so 1 point gives 12700.
    return x / 72.0f * 914400.0f;
}

// ---- JXText2DocxRunText ----

JXText2DocxRunText::JXText2DocxRunText() {
    // Starts as an empty string, not null, because several layout methods call Text without
    // checking it.
    Text = new JXString(0L, "");
    language = new JXString(-1, "en-US");
}

JXText2DocxRunText::~JXText2DocxRunText() {
    if (Text != nullptr) {
        Text->release();
    }
    if (language != nullptr) {
        language->release();
    }
}

JXObject* JXText2DocxRunText::copy() {
    auto* r = new JXText2DocxRunText();
    r->rProperty = rProperty;
    r->setRunText(Text);
    if (language != nullptr) {
        // The constructor has already created a language string; it must be released before the
        // pointer is replaced, or it would leak.
        r->language->release();
        r->language = new JXString(-1, language->UTF8String());
    }
    r->spaceWidth = spaceWidth;
    r->pdfSpaceWidth = pdfSpaceWidth;
    r->textWidth = textWidth;
    r->insideSpacing = insideSpacing;
    r->outsideSpacing = outsideSpacing;
    r->hasSpaceFront = hasSpaceFront;
    r->hasSpaceBehind = hasSpaceBehind;
    r->lineHeight = lineHeight;
    r->textScanIndex = textScanIndex;
    r->textScanCount = textScanCount;
    r->pdfScanIndex = ShowTextIndex;
    return r;
}

JXText2DocxRunText* JXText2DocxRunText::retain() {
    JXObject::retain();
    return this;
}

const char* JXText2DocxRunText::idClassName() {
    return "P18JXText2DocxRunText";
}
const char* JXText2DocxRunText::className() {
    return "JXText2DocxRunText";
}
const char* JXText2DocxRunText::descriptionN(int) {
    return idClassName();
}
JXRect JXText2DocxRunText::displayRect() {
    return ctmInfo.frame;
}

void JXText2DocxRunText::setRunText(JXString* text) {
    if (text != Text) {
        JXString* old = Text;
        // Builds the new string before the old one is released. The run never holds the caller's
        // object, so the caller keeps its own reference.
        Text = text != nullptr ? new JXString(-1, text->UTF8String()) : new JXString(0L, "");
        if (old != nullptr) {
            old->release();
        }
    } else if (text == nullptr) {
        hasSpaceFront = false;
        hasSpaceBehind = false;
        return;
    }
    if (Text->byteLength == 0) {
        hasSpaceFront = false;
        hasSpaceBehind = false;
        return;
    }
    if (Text->buffer[0] == ' ') {
        hasSpaceFront = true;
    }
    if (Text->buffer[Text->byteLength - 1] == ' ') {
        hasSpaceBehind = true;
    }
}

namespace {

bool isXMLSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

void JXText2DocxRunText::writeWithXMLWriter(JXXMLFileWriter* writer) {
    char* w = gl_namespace_xmlns_w;
    writer->writeStartElementWithNamespace(w, const_cast<char*>("r"));
    JXDocx_RPr rPr = rProperty;
    long n = Text != nullptr ? Text->length() : 0;
    // outsideSpacing is a total for the whole run, while the written property applies per
    // character: 6 over 4 characters gives 1.5. Runs of one or no characters take the total as it
    // is, which also avoids dividing by zero. Only the local copy changes, so rProperty keeps its
    // own spacing.
    rPr.spacing = n > 1 ? outsideSpacing / (float)n : outsideSpacing;
    JXText2DocxUtilities::WriteRProperty(rPr, writer);
    writer->writeStartElementWithNamespace(w, const_cast<char*>("t"));
    // Word and every XML reader drop leading and trailing white space of w:t unless told to
    // keep it; a line that starts with indentation would lose it.
    if (Text != nullptr && Text->byteLength > 0 &&
        (isXMLSpace(Text->buffer[0]) || isXMLSpace(Text->buffer[Text->byteLength - 1]))) {
        writer->writeAttribute(const_cast<char*>("xml:space"), const_cast<char*>("preserve"));
    }
    if (Text != nullptr && Text->buffer != nullptr) {
        writer->writeCharacters(Text->buffer);
    }
    writer->writeEndElementWithNamespace(w, const_cast<char*>("t"));
    writer->writeEndElementWithNamespace(w, const_cast<char*>("r"));
}

void JXText2DocxRunText::writeWithWriter_TXT(JXTextFileWriter* writer, bool) {
    if (Text != nullptr && Text->buffer != nullptr) {
        writer->writeCharacters(Text->buffer);
    }
}
