// Short forms for the WordprocessingML property writers of this folder: the XML writer takes
// mutable texts, and every element and attribute is in the w namespace.
#pragma once

#include "foundation/JXXMLFileWriter.h"
#include "ooxml/JXDocxValueTypes.h"
#include "ooxml/JXPDFOpenXMLNameSpace.h"

namespace jxwordxml {

inline char* W() {
    return gl_namespace_xmlns_w;
}
inline char* C(const char* text) {
    return const_cast<char*>(text);
}

// An element closed when the scope ends, so attributes can be added between.
struct Element {
    Element(JXXMLFileWriter* writer, const char* name) : w(writer) {
        w->writeStartElementWithNamespace(W(), C(name));
    }
    ~Element() { w->writeEndElement(); }
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;
    JXXMLFileWriter* w;
};

inline void attr(JXXMLFileWriter* w, const char* name, const char* value) {
    w->writeAttributeWithNamespace(W(), C(name), C(value));
}
// Lengths in points written in twentieths of a point, the unit of most WordprocessingML
// lengths.
inline void attrTwips(JXXMLFileWriter* w, const char* name, double points) {
    w->writeAttributeWithNamespace(W(), C(name), "%0.0f", points * 20.0);
}
inline void attrColor(JXXMLFileWriter* w, const char* name, JXDocx_Color c) {
    w->writeAttributeWithNamespace(W(), C(name), "%02X%02X%02X", c.r & 0xFF, c.g & 0xFF,
                                   c.b & 0xFF);
}

const JXDocx_Color kBlack = {0, 0, 0, 255};

} // namespace jxwordxml
