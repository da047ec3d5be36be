#include "image/GlyphMetricsCache.h"

#include <cstring>

GlyphMetricsCache::GlyphMetricsCache(agg::font_engine_freetype_base& engine, unsigned maxFonts)
    : engine(engine), maxFonts(maxFonts ? maxFonts : 1) {}

void GlyphMetricsCache::synchronize() {
    if (changeStamp == engine.change_stamp() && current != nullptr)
        return;
    changeStamp = engine.change_stamp();
    const char* signature = engine.font_signature();
    for (const std::unique_ptr<Font>& f : fonts) {
        if (std::strcmp(f->signature.c_str(), signature) == 0) {
            current = f.get();
            return;
        }
    }
    if (fonts.size() >= maxFonts)
        fonts.erase(fonts.begin());
    fonts.push_back(std::make_unique<Font>());
    current = fonts.back().get();
    current->signature = signature;
}

const GlyphMetricsCache::Glyph* GlyphMetricsCache::glyph(unsigned code) {
    synchronize();
    auto it = current->glyphs.find(code);
    if (it == current->glyphs.end()) {
        if (engine.prepare_glyph_metrics(code)) {
            it = current->glyphs
                     .emplace(code,
                              Glyph{engine.glyph_index(), engine.advance_x(), engine.advance_y()})
                     .first;
        } else if (engine.name() != nullptr) {
            it = current->glyphs.emplace(code, Glyph{0, 0.0, 0.0}).first;
        } else {
            return nullptr;
        }
    }
    return it->second.index != 0 ? &it->second : nullptr;
}

bool GlyphMetricsCache::addKerning(unsigned first, unsigned second, double* x, double* y) {
    synchronize();
    const uint64_t key = (uint64_t(first) << 32) | second;
    auto it = current->kernings.find(key);
    if (it == current->kernings.end()) {
        // From zero, so that adding the kept amount later gives what adding it now gives.
        Font::Kerning k{false, 0.0, 0.0};
        k.has = engine.add_kerning(first, second, &k.dx, &k.dy);
        if (engine.name() == nullptr) {
            if (k.has) {
                *x += k.dx;
                *y += k.dy;
            }
            return k.has;
        }
        it = current->kernings.emplace(key, k).first;
    }
    if (!it->second.has)
        return false;
    *x += it->second.dx;
    *y += it->second.dy;
    return true;
}
