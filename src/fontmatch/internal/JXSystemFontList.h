// The process-wide system font list behind the font matching.
#pragma once

#include "fontmatch/JXPDFFontUtilities.h"

#include <vector>

// Replaces the font list as if the system held these fonts, and empties the lookup cache
// unless keepCache is set. For tests only: no other thread may match fonts meanwhile.
void jx_system_fonts_set_for_testing(const std::vector<JXSystemFontRecord>& fonts,
                                     bool keepCache = false);

// The width of the text's UTF-8 bytes in the font file at that face, or 0 when the file does
// not load; measured on the calling thread's canvas.
float jx_measure_text_width(const char* file, int faceIndex, float fontSize, bool bold,
                            const char* text);
