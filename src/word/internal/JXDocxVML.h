// Small helpers shared by the VML writers of the floating runs.
#pragma once

#include "foundation/JXXMLFileWriter.h"
#include "ooxml/JXPDFOpenXMLNameSpace.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace jxvml {

// VML opacity is a fraction of 65536 written with the suffix f; 65536 x 257 / 256 maps an
// alpha of 1 onto full opacity exactly as Word reads it back.
constexpr float kOpacityUnit = 65792.0f;

inline void startW(JXXMLFileWriter* w, const char* name) {
    w->writeStartElementWithNamespace(gl_namespace_xmlns_w, const_cast<char*>(name));
}
inline void startV(JXXMLFileWriter* w, const char* name) {
    w->writeStartElementWithNamespace(gl_namespace_xmlns_v, const_cast<char*>(name));
}
inline void startO(JXXMLFileWriter* w, const char* name) {
    w->writeStartElementWithNamespace(gl_namespace_xmlns_o, const_cast<char*>(name));
}
// An attribute without namespace (VML attributes are unqualified).
inline void plain(JXXMLFileWriter* w, const char* name, const char* value) {
    w->writeAttribute(const_cast<char*>(name), const_cast<char*>(value));
}

// A style text built piece by piece; each piece is formatted into a bounded buffer.
struct Style {
    std::string text;
    void add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char buffer[256];
        va_list args;
        va_start(args, format);
        int n = vsnprintf(buffer, sizeof(buffer), format, args);
        va_end(args);
        if (n > 0) {
            text.append(buffer, static_cast<size_t>(n) < sizeof(buffer) ? static_cast<size_t>(n)
                                                                        : sizeof(buffer) - 1);
        }
    }
};

} // namespace jxvml
