// Text widths measured with FreeType directly, one face cache per thread. The canvas will
// take this over; its result for the same font and text is the sum of the glyph advances.
#include "driver/internal/JXSystemFontList.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <string>

namespace {

class ThreadFace {
public:
    ~ThreadFace() {
        if (face_) {
            FT_Done_Face(face_);
        }
        if (library_) {
            FT_Done_FreeType(library_);
        }
    }

    // The face of the file, loaded once per thread while the same file is asked for.
    FT_Face face(const char* file, int index) {
        if (face_ && file_ == file && index_ == index) {
            return face_;
        }
        if (face_) {
            FT_Done_Face(face_);
            face_ = nullptr;
        }
        if (library_ == nullptr && FT_Init_FreeType(&library_) != 0) {
            library_ = nullptr;
            return nullptr;
        }
        if (FT_New_Face(library_, file, index, &face_) != 0) {
            face_ = nullptr;
            return nullptr;
        }
        file_ = file;
        index_ = index;
        return face_;
    }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
    std::string file_;
    int index_ = 0;
};

thread_local ThreadFace tFace;

// Next code point of well-formed UTF-8, advancing p; U+FFFD for a bad byte.
unsigned long nextCodePoint(const unsigned char*& p) {
    unsigned char c = *p++;
    if (c < 0x80) {
        return c;
    }
    int n = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (n < 0) {
        return 0xFFFD;
    }
    unsigned long cp = c & (0x3F >> n);
    for (int i = 0; i < n; ++i) {
        if ((*p & 0xC0) != 0x80) {
            return 0xFFFD;
        }
        cp = (cp << 6) | (*p++ & 0x3F);
    }
    return cp;
}

} // namespace

float jx_measure_text_width(const char* file, int faceIndex, float fontSize, bool /*bold*/,
                            const char* text) {
    if (file == nullptr || text == nullptr || !(fontSize > 0)) {
        return 0;
    }
    FT_Face face = tFace.face(file, faceIndex);
    if (face == nullptr || face->units_per_EM == 0) {
        return 0;
    }
    // Unscaled advances: widths in points without hinting.
    double units = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;) {
        unsigned long cp = nextCodePoint(p);
        FT_UInt glyph = FT_Get_Char_Index(face, cp);
        if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0) {
            units += face->glyph->advance.x;
        }
    }
    return static_cast<float>(units * fontSize / face->units_per_EM);
}
