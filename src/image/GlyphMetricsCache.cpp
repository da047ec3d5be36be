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
