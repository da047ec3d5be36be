// Glyph indices and advances for measuring text, kept per font of a glyph engine. They are the
// answers AGG's font cache gives, keyed the same way (the engine's signature, looked at again
// whenever its change stamp moves), without rendering each glyph's coverage: at the canvas's
// 1,440 dots per inch that cost tens of kilobytes and most of the time of a new glyph, for a
// width that only needs the advance. One cache serves one engine and its thread.
#ifndef JX_IMAGE_GLYPHMETRICSCACHE_H
#define JX_IMAGE_GLYPHMETRICSCACHE_H

#include "image/FontEngineFreeType.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class GlyphMetricsCache {
public:
    struct Glyph {
        unsigned index;
        double advanceX;
        double advanceY;
    };

    // Keeps at most maxFonts fonts; the oldest goes first.
    explicit GlyphMetricsCache(agg::font_engine_freetype_base& engine, unsigned maxFonts = 32);
    GlyphMetricsCache(const GlyphMetricsCache&) = delete;
    GlyphMetricsCache& operator=(const GlyphMetricsCache&) = delete;

    // The glyph of the character code in the engine's current font; null when the font lacks it
    // or it does not load. The pointer stays valid until the font is dropped. Inline for a low
    // code already kept, asked for every character measured.
    const Glyph* glyph(unsigned code) {
        if (code < kDirectCodes && changeStamp == engine.change_stamp() && current != nullptr &&
            current->directKnown && current->directKnown[code]) {
            const Glyph& g = current->direct[code];
            return g.index != 0 ? &g : nullptr;
        }
        return otherGlyph(code);
    }
    // Adds the kerning of two glyphs of the current font (indices from glyph) to *x and *y, as
    // the engine's add_kerning does; false, and nothing added, when there is none. Inline for
    // a pair kept in its first slot.
    bool addKerning(unsigned first, unsigned second, double* x, double* y) {
        const uint64_t pair = (uint64_t(first) << 32) | second;
        if (changeStamp == engine.change_stamp() && current != nullptr &&
            !current->kernings.empty()) {
            const Font::Kerning& k =
                current->kernings[kerningSlot(pair, current->kernings.size() - 1)];
            if (k.pair == pair && pair != kNoPair) {
                if (!k.has)
                    return false;
                *x += k.dx;
                *y += k.dy;
                return true;
            }
        }
        return otherKerning(first, second, x, y);
    }

private:
    // Codes below this are looked up by index: most text measured is Latin.
    static constexpr unsigned kDirectCodes = 256;
    struct Font {
        std::string signature;
        // Missing glyphs are kept too (index 0), but only while a face is loaded: without one
        // the engine answers nothing for a font that keeps the last signature. The low codes
        // in a table made at the first of them (known where the flag is set), the others in
        // the map.
        std::unique_ptr<Glyph[]> direct;
        std::unique_ptr<bool[]> directKnown;
        std::unordered_map<unsigned, Glyph> glyphs;
        // By the two glyph indices, kept under the same rule as missing glyphs: open
        // addressing over a power-of-two table (no division and one probe mostly), which
        // doubles at half full. kNoPair marks an empty slot; that pair is not kept.
        struct Kerning {
            uint64_t pair;
            bool has;
            double dx, dy;
        };
        std::vector<Kerning> kernings;
        size_t kerningCount = 0;
    };
    static constexpr uint64_t kNoPair = ~uint64_t(0);
    static size_t kerningSlot(uint64_t pair, size_t mask) {
        return static_cast<size_t>((pair * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    }
    static void keepKerning(Font& font, const Font::Kerning& k);
    // Asked for every glyph: the stamp is compared here, the signature only when it moved.
    void synchronize() {
        if (changeStamp != engine.change_stamp() || current == nullptr)
            resynchronize();
    }
    void resynchronize();
    // glyph() and addKerning() for the rest.
    const Glyph* otherGlyph(unsigned code);
    bool otherKerning(unsigned first, unsigned second, double* x, double* y);
    const Glyph* newGlyph(unsigned code);

    agg::font_engine_freetype_base& engine;
    unsigned maxFonts;
    std::vector<std::unique_ptr<Font>> fonts;
    Font* current = nullptr;
    // AGG's cache starts from -1 too, so the first question reads the signature.
    int changeStamp = -1;
};

#endif
