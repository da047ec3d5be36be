// Short forms for the slide writers: the XML writer takes mutable texts, the namespaces come
// from the driver's table.
#pragma once

#include "ooxml/JXPDFOpenXMLNameSpace.h"
#include "foundation/JXXMLFileWriter.h"

namespace jxpptx {

inline char* C(const char* text) {
    return const_cast<char*>(text);
}
inline char* nsA() {
    return C(JXPDFOpenXMLNameSpace::nameSpace_a());
}
inline char* nsP() {
    return C(JXPDFOpenXMLNameSpace::nameSpace_p());
}
inline char* nsR() {
    return C(JXPDFOpenXMLNameSpace::nameSpace_r());
}
inline void open(JXXMLFileWriter* w, char* ns, const char* name) {
    w->writeStartElementWithNamespace(ns, C(name));
}
// Closes the innermost element; one still without content becomes an empty element.
inline void close(JXXMLFileWriter* w) {
    w->writeEndElement();
}
inline void empty(JXXMLFileWriter* w, char* ns, const char* name) {
    w->writeStartElementWithNamespace(ns, C(name));
    w->writeEndElement();
}
inline void attr(JXXMLFileWriter* w, const char* name, const char* value) {
    w->writeAttribute(C(name), C(value));
}

} // namespace jxpptx
