/*
 * Answers glyph advances and kerning from per-font tables, asking the engine only for what they do
 * not hold yet. A lookup first synchronizes, so that the current tables belong to the engine's
 * present signature, then searches them and stores what the engine returns. Missing glyphs (index
 * 0) and pairs without kerning are stored too, so they are not asked for again.
 */
#include "image/GlyphMetricsCache.h"

#include <cstring>

GlyphMetricsCache::GlyphMetricsCache(agg::font_engine_freetype_base& engine, unsigned maxFonts)
    : engine(engine), maxFonts(maxFonts ? maxFonts : 1) {}

void GlyphMetricsCache::resynchronize() {
    changeStamp = engine.change_stamp();
    const char* signature = engine.font_signature();
    for (const std::unique_ptr<Font>& f : fonts) {
        if (std::strcmp(f->signature.c_str(), signature) == 0) {
            current = f.get();
            return;
        }
    }
    // The font added first goes, even if it was used recently. Its tables go with it, so glyph
    // pointers handed out from them become invalid.
    if (fonts.size() >= maxFonts)
        fonts.erase(fonts.begin());
    fonts.push_back(std::make_unique<Font>());
    current = fonts.back().get();
    current->signature = signature;
}

const GlyphMetricsCache::Glyph* GlyphMetricsCache::otherGlyph(unsigned code) {
    synchronize();
    if (code < kDirectCodes && current->directKnown && current->directKnown[code]) {
        const Glyph& g = current->direct[code];
        return g.index != 0 ? &g : nullptr;
    }
    if (code >= kDirectCodes) {
        auto it = current->glyphs.find(code);
        if (it != current->glyphs.end())
            return it->second.index != 0 ? &it->second : nullptr;
    }
    return newGlyph(code);
}

const GlyphMetricsCache::Glyph* GlyphMetricsCache::newGlyph(unsigned code) {
    Glyph g{0, 0.0, 0.0};
    if (engine.prepare_glyph_advance(code)) {
        g = Glyph{engine.glyph_index(), engine.advance_x(), engine.advance_y()};
    } else if (engine.name() == nullptr) {
        // Without a font name the failure says nothing about a font, so it is not kept.
        return nullptr;
    }
    Glyph* kept;
    if (code < kDirectCodes) {
        if (!current->directKnown) {
            current->direct.reset(new Glyph[kDirectCodes]);
            // Only the flags must start cleared: a glyph entry is read only once its flag is set.
            current->directKnown.reset(new bool[kDirectCodes]());
        }
        current->direct[code] = g;
        current->directKnown[code] = true;
        kept = &current->direct[code];
    } else {
        kept = &current->glyphs.emplace(code, g).first->second;
    }
    return kept->index != 0 ? kept : nullptr;
}

void GlyphMetricsCache::keepKerning(Font& font, const Font::Kerning& k) {
    // At most half the slots are filled, so probing always meets an empty one: 64 slots hold 32
    // pairs, and the 33rd doubles the table to 128. Sizes stay powers of two, as the mask needs.
    if ((font.kerningCount + 1) * 2 > font.kernings.size()) {
        std::vector<Font::Kerning> old;
        old.swap(font.kernings);
        font.kernings.assign(old.empty() ? 64 : old.size() * 2,
                             Font::Kerning{kNoPair, false, 0.0, 0.0});
        font.kerningCount = 0;
        // Slots depend on the mask, so each pair is placed anew; the doubled table cannot grow
        // again during this.
        for (const Font::Kerning& e : old)
            if (e.pair != kNoPair)
                keepKerning(font, e);
    }
    const size_t mask = font.kernings.size() - 1;
    size_t i = kerningSlot(k.pair, mask);
    while (font.kernings[i].pair != kNoPair)
        i = (i + 1) & mask;
    font.kernings[i] = k;
    font.kerningCount++;
}

bool GlyphMetricsCache::otherKerning(unsigned first, unsigned second, double* x, double* y) {
    synchronize();
    const uint64_t pair = (uint64_t(first) << 32) | second;
    std::vector<Font::Kerning>& table = current->kernings;
    if (!table.empty() && pair != kNoPair) {
        const size_t mask = table.size() - 1;
        for (size_t i = kerningSlot(pair, mask); table[i].pair != kNoPair; i = (i + 1) & mask) {
            if (table[i].pair == pair) {
                if (!table[i].has)
                    return false;
                *x += table[i].dx;
                *y += table[i].dy;
                return true;
            }
        }
    }
    // From zero, so that adding the kept amount later gives what adding it now gives.
    Font::Kerning k{pair, false, 0.0, 0.0};
    k.has = engine.add_kerning(first, second, &k.dx, &k.dy);
    // A pair equal to the empty-slot mark cannot be stored and goes to the engine each time.
    if (engine.name() != nullptr && pair != kNoPair)
        keepKerning(*current, k);
    if (k.has) {
        *x += k.dx;
        *y += k.dy;
    }
    return k.has;
}
