// Fonts and text on the canvas. Fonts are opened at 1440 dpi, so every metric is 20 times its
// 72-dpi value and is divided by 20 on the way out.
#include "foundation/jx_alloc.h"
#include "image/JXCanvas.h"
#include "image/internal/JXCanvasRenderer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Measures and draws UTF-8 text in the font that setFont selects, so setFont has to come first: it
// also records the cache type, height and angle that the other methods read. textWidth decodes
// characters and sums advances and kerning from glyphMetrics, while the older measures and
// drawText look glyphs up in glyphCache a byte at a time. The widths are summed in glyph units and
// leave through glyphUnitsToWidth. drawText measures first to align the text, then walks a pen
// along it and renders each glyph as grey coverage or as an outline path.
const unsigned kFontResolution = 1440;
// Equals kFontResolution / 72, so the two must change together.
const double kResolutionFactor = 20.0;

// The UTF-16 units of the next character of s, which moves past it: 1 or 2 of them, or 0 (s
// unmoved) at the end, at a byte that cannot start a character and at a truncated one.
inline int nextUnits(const unsigned char*& s, unsigned short* units) {
    const unsigned lead = *s;
    if (lead < 0x80) {
        if (lead == 0) {
            return 0;
        }
        units[0] = static_cast<unsigned short>(lead);
        ++s;
        return 1;
    }
    unsigned cp;
    int extra;
    if ((lead & 0xE0) == 0xC0) {
        cp = lead & 0x1F;
        extra = 1;
    } else if ((lead & 0xF0) == 0xE0) {
        cp = lead & 0x0F;
        extra = 2;
    } else if ((lead & 0xF8) == 0xF0) {
        cp = lead & 0x07;
        extra = 3;
    } else {
        // Continuation bytes (0x80 to 0xBF) and 0xF8 upwards end here; callers stop at 0, so the
        // text after such a byte is dropped.
        return 0;
    }
    for (int i = 1; i <= extra; ++i) {
        // Testing each byte before going on to the next keeps the read from passing the terminator
        // of a truncated character.
        if (s[i] == 0) {
            return 0;
        }
        // Each further byte adds six bits: C3 A9 starts as 3, then (3 << 6) | 0x29 gives 0xE9.
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    s += extra + 1;
    // Four-byte characters need a surrogate pair: U+1F600 less 65536 is 0xF600, whose top bits
    // give 0xD83D, and its low ten bits, 0x200, give 0xDE00.
    if (extra == 3) {
        units[0] = static_cast<unsigned short>(0xD800 + ((cp - 65536) >> 10));
        units[1] = static_cast<unsigned short>(0xDC00 + (cp & 0x3FF));
        return 2;
    }
    units[0] = static_cast<unsigned short>(cp);
    return 1;
}

} // namespace

// Returns the number of units without the terminator, -1 for null text or -2 when memory runs out.
// On success the caller owns *out and releases it with free. Text that stops at a bad byte still
// counts as a success, with the units before it.
int agg_utf8_to_utf16(const char* utf8, unsigned short** out) {
    if (utf8 == nullptr) {
        return -1;
    }
    size_t capacity = 64;
    unsigned short* buf = static_cast<unsigned short*>(jx_try_malloc(capacity * sizeof(*buf)));
    if (buf == nullptr) {
        return -2;
    }
    *out = buf;
    size_t n = 0;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(utf8);
    unsigned short units[2];
    for (int count; (count = nextUnits(s, units)) > 0;) {
        // Room for the units and the terminator.
        while (n + size_t(count) + 1 > capacity) {
            // Grows by about half, from 64 to 97 to 146 units, so long texts need few
            // reallocations.
            const size_t next = capacity * 3 / 2 + 1;
            unsigned short* grown =
                static_cast<unsigned short*>(jx_try_realloc(buf, next * sizeof(*buf)));
            if (grown == nullptr) {
                // A failed realloc leaves the old block allocated, so it is freed here and *out
                // cleared rather than left dangling.
                std::free(buf);
                *out = nullptr;
                return -2;
            }
            buf = grown;
            *out = buf;
            capacity = next;
        }
        for (int i = 0; i < count; ++i) {
            buf[n++] = units[i];
        }
    }
    buf[n] = 0;
    return int(n);
}

bool JXCanvas::setFont(const char* fileName, double height, bool, bool, int faceIndex,
                       FontCacheType cache, double angle) {
    // Stored before the early return below, because a call that changes only the angle finds the
    // same font loaded and must still take effect.
    currentFontCacheType = cache;
    textRotation = angle;
    currentFontHeight = height;
    const unsigned index = faceIndex < 0 ? 0u : unsigned(faceIndex);
    // Outlines are opened at the world height, coverage glyphs at their size on screen, so a
    // change of scale makes the latter select the font again.
    const double engineHeight = cache == VectorFontCache ? height : worldToScreen(height);
    LoadedFont& last = loadedFont;
    if (fileName != nullptr && last.valid && last.faceIndex == index && last.cache == cache &&
        last.hinting == textHinting && last.engineHeight == engineHeight &&
        std::strcmp(last.file.c_str(), fileName) == 0) {
        return true;
    }
    // One call: measuring switches between faces and sizes for every text, and each of the
    // separate settings rebuilt the signature and asked the face for its size again.
    const bool opened = glyphEngine.select_font(fileName, index,
                                                cache == VectorFontCache ? agg::glyph_ren_outline
                                                                         : agg::glyph_ren_agg_gray8,
                                                textHinting, kFontResolution, engineHeight);
    // A failed selection clears the record, so the next call with the same arguments tries again
    // instead of reporting success.
    last.valid = opened;
    if (opened) {
        last.file = fileName;
        last.faceIndex = index;
        last.cache = cache;
        last.hinting = textHinting;
        last.engineHeight = engineHeight;
    }
    return opened;
}

// A single unit without a glyph makes the whole width 0, not the width of the rest.
double JXCanvas::textWidth(const char* utf8) {
    if (utf8 == nullptr) {
        return 0.0;
    }
    // The units agg_utf8_to_utf16 gives, taken as they are decoded rather than from a buffer
    // made for each text.
    double x = 0.0, y = 0.0;
    const GlyphMetricsCache::Glyph* previous = nullptr;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(utf8);
    unsigned short units[2];
    for (int count; (count = nextUnits(s, units)) > 0;) {
        for (int i = 0; i < count; ++i) {
            const GlyphMetricsCache::Glyph* glyph = glyphMetrics.glyph(units[i]);
            if (glyph == nullptr) {
                return 0.0;
            }
            if (previous != nullptr) {
                glyphMetrics.addKerning(previous->index, glyph->index, &x, &y);
            }
            x += glyph->advanceX;
            y += glyph->advanceY;
            previous = glyph;
        }
    }
    return glyphUnitsToWidth(x);
}

// Stops with false at the first missing glyph, leaving extent untouched. With boxWidths the
// glyphs' box widths replace their advances, but kerning is still added.
bool JXCanvas::byteGlyphsExtent(const char* text, bool boxWidths, double* extent) {
    double x = 0.0, y = 0.0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        const agg::glyph_cache* glyph = glyphCache.glyph(*p);
        if (glyph == nullptr) {
            return false;
        }
        // add_kerning works on the cache's last two glyphs; at the first byte the earlier one
        // would belong to whatever was looked up before this text.
        if (p != reinterpret_cast<const unsigned char*>(text)) {
            glyphCache.add_kerning(&x, &y);
        }
        if (boxWidths) {
            x += glyph->bounds.x2 - glyph->bounds.x1;
        } else {
            x += glyph->advance_x;
            y += glyph->advance_y;
        }
    }
    *extent = x;
    return true;
}

// A sum of 2400 becomes 120, which is already a world width for outlines but a screen width for
// coverage glyphs, hence the second conversion.
double JXCanvas::glyphUnitsToWidth(double x) const {
    const double w = x / kResolutionFactor;
    return currentFontCacheType == VectorFontCache ? w : screenToWorld(w);
}

double JXCanvas::textWidth_old(const char* text) {
    double x = 0.0;
    if (text == nullptr || !byteGlyphsExtent(text, false, &x)) {
        return 0.0;
    }
    return glyphUnitsToWidth(x);
}

double JXCanvas::textBBbox(const char* text) {
    double x = 0.0;
    if (text == nullptr || !byteGlyphsExtent(text, true, &x)) {
        return 0.0;
    }
    return glyphUnitsToWidth(x);
}

// Uses the box of a capital H for every text, so vertical alignment does not shift with the
// letters drawn.
double JXCanvas::textHeightForAlignment() {
    double h = currentFontHeight;
    const agg::glyph_cache* glyph = glyphCache.glyph('H');
    if (glyph != nullptr) {
        h = glyph->bounds.y2 - glyph->bounds.y1;
    }
    if (currentFontCacheType != VectorFontCache) {
        h = screenToWorld(h);
    }
    return h;
}

void JXCanvas::drawText(double x, double y, const char* text, bool roundOff, double dx, double dy) {
    if (text == nullptr) {
        return;
    }
    double offX = 0.0, offY = 0.0;
    if (textAlignHorizontal == AlignRight) {
        offX = -textWidth(text);
    } else if (textAlignHorizontal == AlignCenter) {
        offX = -textWidth(text) / 2.0;
    }
    const double h = textHeightForAlignment();
    // AlignRight here means a shift by the whole height, AlignCenter by half of it.
    if (textAlignVertical == AlignRight) {
        offY = -h;
    } else if (textAlignVertical == AlignCenter) {
        offY = -h / 2.0;
    }
    if (glyphEngine.flip_y()) {
        offY = -offY;
    }
    double startX = x + offX, startY = y + offY;
    // The casts cut towards zero (10.7 gives 10, -10.7 gives -10); dx and dy are added afterwards
    // and keep their fractions.
    if (roundOff) {
        startX = double(int(startX));
        startY = double(int(startY));
    }
    startX += dx;
    startY += dy;

    // Moves the anchor to the origin, turns, and moves back, so aligned text rotates about (x, y)
    // and not about its own start. Only the outline branch applies this matrix.
    agg::trans_affine textMatrix;
    textMatrix *= agg::trans_affine_translation(-x, -y);
    textMatrix *= agg::trans_affine_rotation(textRotation);
    textMatrix *= agg::trans_affine_translation(x, y);
    const bool vector = currentFontCacheType == VectorFontCache;
    if (!vector) {
        worldToScreen(startX, startY);
    }
    // Measuring the H left it as the cache's last glyph; it must not count as the neighbour of the
    // first letter.
    glyphCache.reset_last_glyph();
    double penX = startX, penY = startY;
    bool first = true;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        const agg::glyph_cache* glyph = glyphCache.glyph(*p);
        // A missing glyph is skipped without moving the pen, and the rest is still drawn.
        if (glyph == nullptr) {
            continue;
        }
        if (!first) {
            glyphCache.add_kerning(&penX, &penY);
        }
        first = false;
        // setFont asks only for outlines or grey coverage, so one-bit glyphs never come here.
        if (glyph->data_type == agg::glyph_data_gray8) {
            // Bitmaps sit on whole pixels, so 12.6 is drawn at 13, while the pen keeps its
            // fraction and rounding errors do not add up.
            glyphCache.init_embedded_adaptors(glyph, std::floor(penX + 0.5),
                                              std::floor(penY + 0.5));
            FontCacheManager::gray8_scanline_type sl;
            if (pathBlendMode == PlainAlphaBlend) {
                JXCanvasRenderer::renderText(*this, baseRenderer, solidRenderer,
                                             glyphCache.gray8_adaptor(), sl);
            } else {
                JXCanvasRenderer::renderText(*this, compositingBaseRenderer,
                                             compositingSolidRenderer, glyphCache.gray8_adaptor(),
                                             sl);
            }
        } else if (glyph->data_type == agg::glyph_data_outline) {
            glyphCache.init_embedded_adaptors(glyph, penX, penY);
            // Glyph outlines go through the canvas's own currentPath, so any path under
            // construction before the call is lost.
            currentPath.remove_all();
            agg::conv_transform<FontCacheManager::path_adaptor_type> outline(
                glyphCache.path_adaptor(), textMatrix);
            currentPath.concat_path(outline, 0);
            drawPath(FillThenStroke, false);
        }
        penX += glyph->advance_x;
        penY += glyph->advance_y;
    }
}
