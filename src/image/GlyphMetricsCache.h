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
    // or it does not load. The pointer stays valid until the font is dropped.
    const Glyph* glyph(unsigned code);
    // Adds the kerning of two glyphs of the current font (indices from glyph) to *x and *y, as
    // the engine's add_kerning does; false, and nothing added, when there is none.
    bool addKerning(unsigned first, unsigned second, double* x, double* y);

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
    static size_t kerningSlot(uint64_t pair, size_t mask);
    static void keepKerning(Font& font, const Font::Kerning& k);
    // Asked for every glyph: the stamp is compared here, the signature only when it moved.
    void synchronize() {
        if (changeStamp != engine.change_stamp() || current == nullptr)
            resynchronize();
    }
    void resynchronize();
    const Glyph* newGlyph(unsigned code);

    agg::font_engine_freetype_base& engine;
    unsigned maxFonts;
    std::vector<std::unique_ptr<Font>> fonts;
    Font* current = nullptr;
    // AGG's cache starts from -1 too, so the first question reads the signature.
    int changeStamp = -1;
};

#endif
