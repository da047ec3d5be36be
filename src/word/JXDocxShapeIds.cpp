/*
 * Numbers VML shapes and groups and writes the text box shape type they refer to. A PageScope
 * installs itself as the thread's current scope; the numbering and the written-once flag then live
 * in it, so a page's shapes share one definition. Without a scope, numbers come from a per-thread
 * counter and the definition is written again for each text box or group. StartShape and
 * StartGroup leave their element open, so the caller can add attributes and must close it, a group
 * through EndGroup.
 */
#include "word/internal/JXDocxShapeIds.h"

#include "foundation/JXXMLFileWriter.h"
#include "ooxml/JXPDFOpenXMLNameSpace.h"
#include "word/internal/JXDocxVML.h"

#include <cstring>

namespace {

constexpr const char* kTextBoxType = "_x0000_t202";

thread_local JXDocxShapeIds::PageScope* currentScope = nullptr;
thread_local long long unscopedNumber = 0;
// Inside a group that defined the text-box type before it opened.
thread_local bool groupDefinedTextBoxType = false;

// The preset text box: a rectangle over the default coordinate space of 21600 units.
void writeTextBoxShapeType(JXXMLFileWriter* w) {
    jxvml::startV(w, "shapetype");
    jxvml::plain(w, "id", kTextBoxType);
    jxvml::plain(w, "coordsize", "21600,21600");
    w->writeAttributeWithNamespace(gl_namespace_xmlns_o, const_cast<char*>("spt"),
                                   const_cast<char*>("202"));
    // Omitted coordinates are zero: from 0,0 to 0,21600, right by 21600, up to 21600,0, then
    // closed.
    jxvml::plain(w, "path", "m,l,21600r21600,l21600,xe");
    jxvml::startV(w, "stroke");
    jxvml::plain(w, "joinstyle", "miter");
    w->writeEndElement(); // v:stroke
    jxvml::startV(w, "path");
    jxvml::plain(w, "gradientshapeok", "t");
    w->writeAttributeWithNamespace(gl_namespace_xmlns_o, const_cast<char*>("connecttype"),
                                   const_cast<char*>("rect"));
    w->writeEndElement(); // v:path
    w->writeEndElement(); // v:shapetype
}

} // namespace

// A negative page counts as 0. The first number handed out is base + 1, as used is incremented
// before it is added.
JXDocxShapeIds::PageScope::PageScope(int page)
    : outer(currentScope), base((long long)(page > 0 ? page : 0) * kPageRange), used(0),
      textBoxTypeWritten(false) {
    currentScope = this;
}

// Restores the enclosing scope, so nested scopes must end in reverse order on the thread that made
// them.
JXDocxShapeIds::PageScope::~PageScope() {
    currentScope = outer;
}

long long JXDocxShapeIds::NextShapeNumber() {
    if (currentScope == nullptr)
        return ++unscopedNumber;
    return currentScope->base + ++currentScope->used;
}

void JXDocxShapeIds::DefineTextBoxTypeIfNeed(JXXMLFileWriter* w) {
    if (groupDefinedTextBoxType || (currentScope != nullptr && currentScope->textBoxTypeWritten))
        return;
    writeTextBoxShapeType(w);
    if (currentScope != nullptr)
        currentScope->textBoxTypeWritten = true;
}

// Call before opening the caller's own run, since this writes a complete one. With no scope it
// writes nothing, as nothing would record the definition; StartShape or StartGroup then writes it.
void JXDocxShapeIds::DefineTextBoxTypeBeforeRun(JXXMLFileWriter* w) {
    if (currentScope == nullptr || currentScope->textBoxTypeWritten || groupDefinedTextBoxType)
        return;
    jxvml::startW(w, "r");
    jxvml::startW(w, "pict");
    writeTextBoxShapeType(w);
    w->writeEndElement(); // w:pict
    w->writeEndElement(); // w:r
    currentScope->textBoxTypeWritten = true;
}

namespace {

void startNamed(JXXMLFileWriter* w, const char* element, const char* prefix) {
    // Drawn once so both attributes agree: number 7 with prefix "TextPath" gives "TextPath 7" and
    // "_x0000_s7".
    long long number = JXDocxShapeIds::NextShapeNumber();
    jxvml::startV(w, element);
    w->writeAttribute(const_cast<char*>("id"), "%s %lld", prefix, number);
    w->writeAttributeWithNamespace(gl_namespace_xmlns_o, const_cast<char*>("spid"), "_x0000_s%lld",
                                   number);
}

} // namespace

void JXDocxShapeIds::StartShape(JXXMLFileWriter* w, const char* prefix, const char* presetType) {
    if (strcmp(presetType, kTextBoxType) == 0)
        DefineTextBoxTypeIfNeed(w);
    startNamed(w, "shape", prefix);
    w->writeAttribute(const_cast<char*>("type"), "#%s", presetType);
}

void JXDocxShapeIds::StartGroup(JXXMLFileWriter* w, const char* prefix) {
    // Must precede the group's start tag, or the definition would land inside the group.
    DefineTextBoxTypeIfNeed(w);
    groupDefinedTextBoxType = true;
    startNamed(w, "group", prefix);
}

void JXDocxShapeIds::EndGroup(JXXMLFileWriter* w) {
    w->writeEndElement(); // v:group
    groupDefinedTextBoxType = false;
}
