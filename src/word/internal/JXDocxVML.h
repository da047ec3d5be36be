// Small helpers shared by the VML writers of the floating runs.
#pragma once

#include "foundation/JXXMLFileWriter.h"
#include "ooxml/JXPDFOpenXMLNameSpace.h"
#include "word/internal/JXDocxShapeIds.h"

#include <cmath>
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

// The box (points) placed from the page's top left corner.
inline void addPageBox(Style& style, float x, float y, float width, float height) {
    style.add("margin-left:%0.2fpt;", x);
    style.add("margin-top:%0.2fpt;", y);
    style.add("width:%0.2fpt;", width);
    style.add("height:%0.2fpt;", height);
    style.add("mso-position-horizontal-relative:%s;", "page");
    style.add("mso-position-vertical-relative:%s;", "page");
}

// Lengths inside a group of startTurnGroup: hundredths of a point, at least 1.
inline long groupUnits(float pt) {
    long units = lroundf(pt * 100);
    return units > 1 ? units : 1;
}

// Starts a v:group placed on the page over the box (points), its coordinates groupUnits. The
// office suite turns neither a lone text box nor a drawing shape's text frame, but it turns the
// text of a box inside a group: turned text goes in one. extra ends the group's style. End it
// with JXDocxShapeIds::EndGroup after writing w10:wrap.
inline void startTurnGroup(JXXMLFileWriter* w, float x, float y, float width, float height,
                           int zIndex, const char* extra = "") {
    JXDocxShapeIds::StartGroup(w, "Group");
    Style group;
    group.add("position:%s;", "absolute");
    addPageBox(group, x, y, width, height);
    group.add("z-index:%d;", zIndex);
    group.text += extra;
    plain(w, "style", group.text.c_str());
    plain(w, "coordorigin", "0,0");
    w->writeAttribute(const_cast<char*>("coordsize"), "%ld,%ld", groupUnits(width),
                      groupUnits(height));
}

} // namespace jxvml
