// Small helpers for writing converter output through a font output callback.
#ifndef JX_FONTS_FOFIOUTPUT_H
#define JX_FONTS_FOFIOUTPUT_H

#include "fonts/FoFiTrueType.h"
#include "pdf/GString.h"

#include <cstdarg>
#include <cstring>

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

inline int round4(int x) {
    return (x + 3) & ~3;
}

} // namespace fofi

#endif
