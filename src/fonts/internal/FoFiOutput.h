// Small helpers for writing converter output through a font output callback.
#ifndef JX_FONTS_FOFIOUTPUT_H
#define JX_FONTS_FOFIOUTPUT_H

#include "fonts/FoFiTrueType.h"
#include "pdf/GString.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace fofi {

inline void put(FoFiOutputFunc outputFunc, void* stream, const char* s) {
    (*outputFunc)(stream, s, static_cast<int>(strlen(s)));
}

inline void put(FoFiOutputFunc outputFunc, void* stream, GString* s) {
    (*outputFunc)(stream, s->getCString(), s->getLength());
}

// GString::format text handed over in one call.
inline void putf(FoFiOutputFunc outputFunc, void* stream, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    GString* s = GString::formatv(fmt, args);
    va_end(args);
    put(outputFunc, stream, s);
    delete s;
}

// A PostScript string literal: font strings come from the file, so delimiters, backslashes
// and unprintable bytes are escaped rather than allowed to end the string.
inline void putPSString(FoFiOutputFunc outputFunc, void* stream, const char* s) {
    std::string out = "(";
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p) {
        if (*p == '(' || *p == ')' || *p == '\\') {
            out += '\\';
            out += (char)*p;
        } else if (*p < 0x20 || *p >= 0x7f) {
            char oct[5];
            snprintf(oct, sizeof(oct), "\\%03o", *p);
            out += oct;
        } else {
            out += (char)*p;
        }
    }
    out += ')';
    (*outputFunc)(stream, out.data(), static_cast<int>(out.size()));
}

inline int round4(int x) {
    return (x + 3) & ~3;
}

} // namespace fofi

#endif
