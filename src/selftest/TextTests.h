// Canvas self-tests of text: glyph-engine outlines, the font cache, rotated stroked glyphs
// and AGG's vector font. Buffers are BGR (stride width × 3), owned by the caller, drawn over
// without clearing. The FreeType tests take the font file as a parameter and draw nothing
// when it cannot be opened.
#pragma once

void agg_drawText_freeType(unsigned char* buffer, unsigned width, unsigned height,
                           const char* fontPath);
void agg_drawText_freeType_cache(unsigned char* buffer, unsigned width, unsigned height,
                                 const char* fontPath);
void agg_drawText_freeType_cache_outline(unsigned char* buffer, unsigned width, unsigned height,
                                         const char* fontPath);
void agg_drawText_Gsv(unsigned char* buffer, unsigned width, unsigned height);
void agg_drawText_Gsv_outline(unsigned char* buffer, unsigned width, unsigned height);
