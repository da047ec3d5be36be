// Glyph engine over FreeType: turns characters of a font file into glyph data for AGG's font
// cache manager (outline paths, 8-bit coverage or one-bit scanline storages).
#ifndef JX_IMAGE_FONTENGINEFREETYPE_H
#define JX_IMAGE_FONTENGINEFREETYPE_H

#include <ft2build.h>
#include FT_FREETYPE_H

#include "agg_basics.h"
#include "agg_conv_curve.h"
#include "agg_font_cache_manager.h"
#include "agg_path_storage_integer.h"
#include "agg_rasterizer_scanline_aa.h"
#include "agg_scanline_bin.h"
#include "agg_scanline_storage_aa.h"
#include "agg_scanline_storage_bin.h"
#include "agg_scanline_u.h"
#include "agg_trans_affine.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace agg {

// Integer outline in AGG's serialized vertex layout (coordinates in 1/64 pixel). Written here
// rather than through path_storage_integer, whose vertex packing shifts negative values.
template <class T> class glyph_outline_storage {
public:
    typedef vertex_integer<T, 6> vertex_type;
    typedef serialized_integer_path_adaptor<T, 6> reader_type;

    void remove_all() { m_vertices.clear(); }
    void add(T x, T y, unsigned cmd) {
        vertex_type v;
        v.x = T((unsigned(int(x)) << 1) | (cmd & 1));
        v.y = T((unsigned(int(y)) << 1) | ((cmd >> 1) & 1));
        m_vertices.push_back(v);
    }
    void move_to(T x, T y) { add(x, y, vertex_type::cmd_move_to); }
    void line_to(T x, T y) { add(x, y, vertex_type::cmd_line_to); }
    void curve3(T cx, T cy, T x, T y) {
        add(cx, cy, vertex_type::cmd_curve3);
        add(x, y, vertex_type::cmd_curve3);
    }
    void curve4(T cx1, T cy1, T cx2, T cy2, T x, T y) {
        add(cx1, cy1, vertex_type::cmd_curve4);
        add(cx2, cy2, vertex_type::cmd_curve4);
        add(x, y, vertex_type::cmd_curve4);
    }
    unsigned size() const { return unsigned(m_vertices.size()); }
    unsigned byte_size() const { return unsigned(m_vertices.size() * sizeof(vertex_type)); }
    const int8u* data() const { return reinterpret_cast<const int8u*>(m_vertices.data()); }
    void serialize(int8u* ptr) const {
        if (!m_vertices.empty())
            std::memcpy(ptr, m_vertices.data(), byte_size());
    }
    // Smallest rectangle, in pixels, around every stored point (control points included).
    rect_d bounding_rect() const {
        rect_d r(1e100, 1e100, -1e100, -1e100);
        for (const vertex_type& v : m_vertices) {
            double x, y;
            v.vertex(&x, &y);
            r.x1 = std::min(r.x1, x);
            r.y1 = std::min(r.y1, y);
            r.x2 = std::max(r.x2, x);
            r.y2 = std::max(r.y2, y);
        }
        return r;
    }

private:
    std::vector<vertex_type> m_vertices;
};

// One engine belongs to one thread. FreeType failures come back as false results and are kept
// in last_error(); nothing is printed. The engine owns its open faces (at most max_faces; the
// oldest is closed when a new one would overflow the list).
class font_engine_freetype_base {
public:
    typedef serialized_scanlines_adaptor_aa<int8u> gray8_adaptor_type;
    typedef serialized_scanlines_adaptor_bin mono_adaptor_type;
    typedef scanline_storage_aa8 scanlines_aa_type;
    typedef scanline_storage_bin scanlines_bin_type;

    font_engine_freetype_base(bool flag32, unsigned max_faces);
    virtual ~font_engine_freetype_base();
    font_engine_freetype_base(const font_engine_freetype_base&) = delete;
    font_engine_freetype_base& operator=(const font_engine_freetype_base&) = delete;

    // Opens (or reuses, by the key "path?index=N") a face and makes it current. A memory image is
    // used when both it and its size are given. False on failure, leaving no current face.
    bool load_font(const char* font_name, unsigned face_index, glyph_rendering ren_type,
                   const char* font_mem = 0, const long font_mem_size = 0);
    // Position of the face with that key in the list, or -1.
    int find_face(const char* face_name, unsigned face_index) const;
    // load_font (unless font_name is null, which keeps the current face) followed by hinting,
    // resolution and height, leaving the engine as those calls do, with one size request and
    // one new signature instead of one for each. False when no face was loaded.
    bool select_font(const char* font_name, unsigned face_index, glyph_rendering ren_type,
                     bool hinting, unsigned dpi, double height);

    bool attach(const char* file_name);
    bool char_map(FT_Encoding map);
    // Sizes are stored as value x 64 truncated; false when there is no current face (the value
    // is kept for the next font).
    bool height(double h);
    bool width(double w);
    void hinting(bool h);
    void flip_y(bool f);
    void resolution(unsigned dpi);
    void transform(const trans_affine& affine);
    // Gamma applied to the coverage of grey glyphs (the identity by default).
    template <class GammaF> void gamma(const GammaF& f) {
        m_rasterizer.gamma(f);
        update_gamma_crc();
        update_signature();
    }

    int last_error() const { return m_last_error; }
    unsigned resolution() const { return m_resolution; }
    const char* name() const { return m_name; }
    unsigned num_faces() const;
    FT_Encoding char_map() const { return m_char_map; }
    double height() const { return double(m_height) / 64.0; }
    double width() const { return double(m_width) / 64.0; }
    double ascender() const;
    double descender() const;
    bool hinting() const { return m_hinting; }
    bool flip_y() const { return m_flip_y; }
    const trans_affine& transform() const { return m_affine; }
    unsigned face_count() const { return m_num_faces; }

    // Read by the font cache manager.
    const char* font_signature() const { return m_signature; }
    int change_stamp() const { return m_change_stamp; }

    // False for a character the font lacks (glyph index 0); the previous glyph's data stays.
    bool prepare_glyph(unsigned glyph_code);
    // The glyph index, control box and advance that prepare_glyph gives, and the same result,
    // without rendering the glyph where rendering cannot fail (AGG's own renderings): bounds,
    // data size and data type then keep the last prepared glyph's.
    bool prepare_glyph_metrics(unsigned glyph_code);
    // prepare_glyph_metrics's glyph index, advance and result, without the control box, which
    // is left as it was: measuring needs only the advance. Unhinted glyphs of a CFF face are
    // not loaded at all: the advance is the one FreeType would load, read from the font's
    // metrics.
    bool prepare_glyph_advance(unsigned glyph_code);
    unsigned glyph_index() const { return m_glyph_index; }
    unsigned data_size() const { return m_data_size; }
    glyph_data_type data_type() const { return m_data_type; }
    const rect_i& bounds() const { return m_bounds; }
    const rect_i& cbox() const { return m_cbox; }
    double advance_x() const { return m_advance_x; }
    double advance_y() const { return m_advance_y; }
    // Copies data_size() bytes of the prepared glyph; does nothing for a null buffer.
    void write_glyph_to(int8u* data) const;
    // Adds the kerning of two glyph indices to *x and *y; false (and nothing added) when there is
    // none.
    bool add_kerning(unsigned first, unsigned second, double* x, double* y);

    // Capacity of the name part of the signature buffer (grows for long names).
    unsigned name_capacity() const { return m_name_len; }

private:
    void update_char_size();
    // FT_Set_Char_Size (FT_Set_Pixel_Sizes without a resolution) on the size object in use.
    bool request_char_size();
    void update_gamma_crc();
    // Steps of prepare_glyph up to rendering: false when the glyph is missing or fails to load.
    bool load_glyph(unsigned glyph_code, bool with_cbox = true);
    // Opens or reuses the face as load_font does, without a new signature.
    bool open_face(const char* font_name, unsigned face_index, glyph_rendering ren_type,
                   const char* font_mem, const long font_mem_size);
    // The loaded glyph's advance, transformed for the renderings made from outlines.
    void take_advance();
    void update_signature();

    bool m_flag32;
    int m_change_stamp;
    int m_last_error;
    char* m_name;
    unsigned m_name_len;
    unsigned m_face_index;
    FT_Encoding m_char_map;
    char* m_signature;
    unsigned m_height;
    unsigned m_width;
    bool m_hinting;
    bool m_flip_y;
    bool m_library_initialized;
    FT_Library m_library;
    FT_Face* m_faces;
    char** m_face_names;
    unsigned m_num_faces;
    unsigned m_max_faces;
    FT_Face m_cur_face;
    // The sizes each open face was given (FT_Set_Char_Size's width, height and resolution;
    // resolution 0 for pixel sizes), each in its own FreeType size object: going back to a
    // face at a size it had activates that object instead of requesting the size again, which
    // for a CID-keyed face sets up each of its sub-fonts. The face closes them with itself.
    static const unsigned kSizesPerFace = 8;
    // A width no size has: the slot answers no request.
    static const unsigned kNoSize = ~0u;
    struct face_size {
        FT_Size size;
        unsigned width, height, resolution;
    };
    struct face_sizes {
        // Whether an unhinted advance is the font's advance in its units scaled to the size, as
        // FreeType loads the glyphs of a scalable CFF face without strikes or variations.
        bool scaled_advances;
        face_size sizes[kSizesPerFace];
        unsigned count;
        // The next to be given another size once all are taken.
        unsigned next;
    };
    face_sizes* m_face_sizes;
    unsigned m_cur_slot;
    unsigned m_resolution;
    glyph_rendering m_glyph_rendering;
    unsigned m_glyph_index;
    unsigned m_data_size;
    glyph_data_type m_data_type;
    rect_i m_bounds;
    rect_i m_cbox;
    double m_advance_x;
    double m_advance_y;
    trans_affine m_affine;

    glyph_outline_storage<int16> m_path16;
    glyph_outline_storage<int32> m_path32;
    serialized_integer_path_adaptor<int16, 6> m_reader16;
    serialized_integer_path_adaptor<int32, 6> m_reader32;
    conv_curve<serialized_integer_path_adaptor<int16, 6>> m_curves16;
    conv_curve<serialized_integer_path_adaptor<int32, 6>> m_curves32;
    scanline_u8 m_scanline_aa;
    scanline_bin m_scanline_bin;
    scanlines_aa_type m_scanlines_aa;
    scanlines_bin_type m_scanlines_bin;
    rasterizer_scanline_aa<> m_rasterizer;
    // The gamma table's CRC, kept from the last gamma change: the signature is rebuilt on every
    // size or face change, and hashing the table each time cost more than the glyphs.
    unsigned m_gamma_crc;
};

// Engine whose outlines are stored with 16-bit coordinates (within +-256 pixels).
class font_engine_freetype_int16 : public font_engine_freetype_base {
public:
    typedef serialized_integer_path_adaptor<int16, 6> path_adaptor_type;
    typedef font_engine_freetype_base::gray8_adaptor_type gray8_adaptor_type;
    typedef font_engine_freetype_base::mono_adaptor_type mono_adaptor_type;

    explicit font_engine_freetype_int16(unsigned max_faces = 32)
        : font_engine_freetype_base(false, max_faces) {}
};

// Engine whose outlines are stored with 32-bit coordinates; the canvas uses this one.
class font_engine_freetype_int32 : public font_engine_freetype_base {
public:
    typedef serialized_integer_path_adaptor<int32, 6> path_adaptor_type;
    typedef font_engine_freetype_base::gray8_adaptor_type gray8_adaptor_type;
    typedef font_engine_freetype_base::mono_adaptor_type mono_adaptor_type;

    explicit font_engine_freetype_int32(unsigned max_faces = 32)
        : font_engine_freetype_base(true, max_faces) {}
};

} // namespace agg

#endif
