// Colour texts of the style records: six upper-case hex digits of a JXColor, each component
// int(component x 255); opaque white when there is no colour.
#pragma once

#include "foundation/JXColor.h"

#include <cstdio>
#include <string>

namespace jxcolortext {

inline int channel(float v) {
    int c = static_cast<int>(v * 255.0f);
    return c < 0 ? 0 : (c > 255 ? 255 : c);
}

inline std::string hexOrWhite(JXColor* color, bool withHash) {
    int r = 255, g = 255, b = 255;
    if (color != nullptr) {
        r = channel(color->red);
        g = channel(color->green);
        b = channel(color->blue);
    }
    char buffer[16];
    snprintf(buffer, sizeof(buffer), withHash ? "#%02X%02X%02X" : "%02X%02X%02X", r, g, b);
    return buffer;
}

} // namespace jxcolortext
