/*
 * Turns FreeType faces into glyph data for AGG: mono scanlines, grey scanlines, or integer
 * outlines. A face is opened or found again by open_face, sized by update_char_size, and described
 * together with the current settings by a signature string that is rebuilt when they change.
 * prepare_glyph then loads one glyph into FreeType's slot, converts it into a member storage and
 * records its bounds, byte size, data type and advance. write_glyph_to serializes that same
 * storage, so it has to run before the next glyph is prepared. Native renderings use FreeType's
 * own bitmaps and ignore the affine transform, while the others run the outline through it.
 */
#include "image/FontEngineFreeType.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include FT_BITMAP_H
#include FT_ADVANCES_H
#include FT_FONT_FORMATS_H
#include FT_GLYPH_H
#include FT_SIZES_H

#include "agg_renderer_scanline.h"

namespace agg {

namespace {

// The constructor allocates 496 + 16 = 512 characters for the signature, and update_signature
// takes 239 + 257 = 496 of them as its limit. Raising the name capacity alone would let that limit
// pass the end of the buffer.
const unsigned kInitialNameCapacity = 239;
const unsigned kInitialSignatureSize = 496;
// find_face and open_face both build their keys in buffers of this size, so a key that snprintf
// has to cut is cut at the same place in both and still compares equal.
const size_t kFaceKeySize = 1024;

// Works bit by bit without a table: 0u - (crc & 1u) is all ones when the low bit is set and zero
// otherwise, so the polynomial is mixed in without a branch. Empty input gives 0.
unsigned crc32_of(const unsigned char* data, size_t n) {
    unsigned crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

// CRC-32 of the rasterizer's 256 gamma values as bytes.
template <class Rasterizer> unsigned gamma_crc(const Rasterizer& rasterizer) {
    unsigned char table[256];
    for (unsigned i = 0; i < 256; ++i)
        table[i] = (unsigned char)rasterizer.apply_gamma(i);
    return crc32_of(table, sizeof(table));
}

// Truncates toward zero like a cast, but keeps values from extreme transforms within int.
inline int to_int_clamped(double v) {
    // The comparison is negated so that NaN, which fails every ordered comparison, also lands here
    // and becomes 0. Casting NaN or an out-of-range double to int directly would be undefined
    // behaviour.
    if (!(v > -2147483648.0))
        return v != v ? 0 : INT_MIN;
    if (v >= 2147483647.0)
        return INT_MAX;
    return int(v);
}

// Integer division that truncates toward zero, as C does, for FreeType's 26.6 values.
inline int to_pixels(FT_Pos v) {
    // A right shift would round negative values down instead: -65 / 64 is -1, while -65 >> 6 gives
    // -2 on the usual platforms.
    return int(v / 64);
}

// 26.6 fixed point has 64 steps to the pixel, so 96 becomes 1.5.
inline double dbl_to_plain_fx(FT_Pos d) {
    return double(d) / 64.0;
}

// Stores one outline point, converted to 1/64-pixel integers through the transform.
template <class T> struct outline_sink {
    typedef T coord_type;
    // The path and the matrix are held by reference and must outlive the sink, which
    // decompose_ft_outline ensures by keeping it as a local.
    glyph_outline_storage<T>& path;
    bool flip_y;
    const trans_affine& mtx;

    // The flip comes before the transform, so the matrix acts on y values that are already
    // mirrored. With an identity matrix a coordinate of 96 becomes 1.5, then 1.5 * 64 + 0.5 =
    // 96.5, and is stored as 96.
    void convert(FT_Pos px, FT_Pos py, coord_type* ox, coord_type* oy) const {
        double x = dbl_to_plain_fx(px);
        double y = dbl_to_plain_fx(py);
        if (flip_y)
            y = -y;
        mtx.transform(&x, &y);
        *ox = coord_type(to_int_clamped(x * 64.0 + 0.5));
        *oy = coord_type(to_int_clamped(y * 64.0 + 0.5));
    }
    void move_to(const FT_Vector& v) {
        coord_type x, y;
        convert(v.x, v.y, &x, &y);
        path.move_to(x, y);
    }
    void line_to(const FT_Vector& v) {
        coord_type x, y;
        convert(v.x, v.y, &x, &y);
        path.line_to(x, y);
    }
    void conic_to(const FT_Vector& c, const FT_Vector& v) {
        coord_type x1, y1, x2, y2;
        convert(c.x, c.y, &x1, &y1);
        convert(v.x, v.y, &x2, &y2);
        path.curve3(x1, y1, x2, y2);
    }
    void cubic_to(const FT_Vector& c1, const FT_Vector& c2, const FT_Vector& v) {
        coord_type x1, y1, x2, y2, x3, y3;
        convert(c1.x, c1.y, &x1, &y1);
        convert(c2.x, c2.y, &x2, &y2);
        convert(v.x, v.y, &x3, &y3);
        path.curve4(x1, y1, x2, y2, x3, y3);
    }
};

// Walks every contour of a FreeType outline into an integer path; false for a contour that
// starts with a cubic control point or has a lone cubic control point.
template <class T>
bool decompose_ft_outline(const FT_Outline& outline, bool flip_y, const trans_affine& mtx,
                          glyph_outline_storage<T>& path) {
    outline_sink<T> sink{path, flip_y, mtx};
    int first = 0;
    for (int n = 0; n < outline.n_contours; ++n) {
        int last = outline.contours[n];
        // Contour ends must not go backwards or beyond the point array, as every pointer below is
        // derived from first and last. A contour without points is refused here too.
        if (last < first || last >= outline.n_points)
            return false;
        // limit points at the last usable point, not one past it, hence the <= and < tests below.
        const FT_Vector* limit = outline.points + last;
        FT_Vector v_start = outline.points[first];
        FT_Vector v_last = outline.points[last];
        const FT_Vector* point = outline.points + first;
        const char* tags = outline.tags + first;
        char tag = FT_CURVE_TAG(tags[0]);

        if (tag == FT_CURVE_TAG_CUBIC)
            return false;
        // A contour may begin with a control point, so a start on the curve has to be found. If
        // the last point is on the curve it becomes the start, and limit moves back so that it is
        // not visited twice. Otherwise the start is the midpoint of the first and last control
        // points, which is where the curve passes between them.
        if (tag == FT_CURVE_TAG_CONIC) {
            if (FT_CURVE_TAG(outline.tags[last]) == FT_CURVE_TAG_ON) {
                v_start = v_last;
                limit--;
            } else {
                v_start.x = (v_start.x + v_last.x) / 2;
                v_start.y = (v_start.y + v_last.y) / 2;
                v_last = v_start;
            }
            // The main loop steps forward before it reads, so stepping back one here makes it meet
            // the first point again, this time as a control point.
            point--;
            tags--;
        }
        // The sink now stands at v_start. For a contour that begins on the curve, point still
        // refers to that same point, and the loop's first step moves past it.
        sink.move_to(v_start);

        bool contour_done = false;
        while (point < limit && !contour_done) {
            point++;
            tags++;
            tag = FT_CURVE_TAG(tags[0]);
            if (tag == FT_CURVE_TAG_ON) {
                sink.line_to(*point);
                continue;
            }
            if (tag == FT_CURVE_TAG_CONIC) {
                FT_Vector v_control = *point;
                // Handles a run of quadratic control points. Between two neighbouring ones
                // TrueType implies a point on the curve halfway: controls at x = 10 and x = 20 end
                // the first curve at x = 15, and the second control is carried into the next turn.
                for (;;) {
                    if (point < limit) {
                        point++;
                        tags++;
                        tag = FT_CURVE_TAG(tags[0]);
                        FT_Vector vec = *point;
                        if (tag == FT_CURVE_TAG_ON) {
                            sink.conic_to(v_control, vec);
                            break;
                        }
                        if (tag != FT_CURVE_TAG_CONIC)
                            return false;
                        FT_Vector v_middle;
                        v_middle.x = (v_control.x + vec.x) / 2;
                        v_middle.y = (v_control.y + vec.y) / 2;
                        sink.conic_to(v_control, v_middle);
                        v_control = vec;
                        continue;
                    }
                    // The points ran out after a control point, so the last curve closes the
                    // contour at its start. contour_done then ends the outer loop.
                    sink.conic_to(v_control, v_start);
                    contour_done = true;
                    break;
                }
                continue;
            }
            // Cubic: two control points, then an on-curve point or the contour's start.
            if (point + 1 > limit || FT_CURVE_TAG(tags[1]) != FT_CURVE_TAG_CUBIC)
                return false;
            FT_Vector vec1 = point[0];
            FT_Vector vec2 = point[1];
            // point now refers to the end point of the cubic curve. If that is past limit, the
            // contour ended on its second control point and the curve runs back to v_start
            // instead.
            point += 2;
            tags += 2;
            if (point <= limit) {
                sink.cubic_to(vec1, vec2, *point);
                continue;
            }
            sink.cubic_to(vec1, vec2, v_start);
            contour_done = true;
        }
        // Taken from last, not from limit, which may have been moved back. A contour whose final
        // point is on the curve gets no explicit line back to its start, so the stored path leaves
        // that edge implicit.
        first = last + 1;
    }
    return true;
}

// Copies a rendered FreeType bitmap into a scanline storage, one cell per covered pixel.
// Coverage 0..255 of pixel j of a bitmap row: one-bit rows give 0 or 255, grey rows are scaled
// from their number of levels. Other pixel modes are converted to grey before they come here.
inline unsigned bitmap_level(const FT_Bitmap& bitmap, const unsigned char* row, int j) {
    // One-bit rows keep the leftmost pixel in the highest bit: pixel 10 is in byte 1 under the
    // mask 0x80 >> 2 = 0x20.
    if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
        return (row[j >> 3] & (0x80 >> (j & 7))) ? 255 : 0;
    unsigned v = row[j];
    // With 4 grey levels a value of 2 becomes 2 * 255 / 3 = 170. A count of 0 or 1 leaves the byte
    // as it is, which also avoids a division by zero, and the minimum keeps a value above the
    // stated range at 255.
    if (bitmap.num_grays > 1 && bitmap.num_grays != 256)
        v = std::min(255u, v * 255u / unsigned(bitmap.num_grays - 1));
    return v;
}

// x and y are the bitmap's left edge and top as FreeType gives them, with y growing upwards, so
// row i covers the cell y - i - 1: a top of 10 puts the first row at 9. cover_of maps a nonzero
// level to the coverage to store, and a result of 0 drops the pixel.
template <class Scanline, class Storage, class CoverF>
void bitmap_to_storage(const FT_Bitmap& bitmap, int x, int y, bool flip_y, Scanline& sl,
                       Storage& storage, CoverF cover_of) {
    const int rows = int(bitmap.rows);
    const int cols = int(bitmap.width);
    const int pitch = bitmap.pitch;
    // Comes before the early return, so that a bitmap without pixels leaves an empty storage and
    // not the previous glyph's scanlines.
    storage.prepare();
    if (rows <= 0 || cols <= 0 || bitmap.buffer == 0)
        return;
    sl.reset(x, x + cols);
    // Mirrors the bitmap about the baseline, together with reading the source rows from the
    // bottom. With 12 rows and a top of 10, y becomes 2 and the bottom row, at -2 before, is
    // emitted first at 1.
    if (flip_y)
        y = rows - y;
    for (int i = 0; i < rows; ++i) {
        int src_row = flip_y ? rows - 1 - i : i;
        // A negative pitch is taken to mean that the rows lie bottom first from buffer on, so the
        // offset is counted from the last row and is never negative.
        const unsigned char* row = pitch >= 0
                                       ? bitmap.buffer + ptrdiff_t(src_row) * pitch
                                       : bitmap.buffer + ptrdiff_t(rows - 1 - src_row) * (-pitch);
        sl.reset_spans();
        for (int j = 0; j < cols; ++j) {
            unsigned level = bitmap_level(bitmap, row, j);
            // Level 0 bypasses cover_of, so a gamma curve that lifts zero cannot fill the
            // background of the glyph's box.
            unsigned cover = level ? cover_of(level) : 0;
            if (cover)
                sl.add_cell(x + j, cover);
        }
        if (sl.num_spans()) {
            sl.finalize(y - i - 1);
            storage.render(sl);
        }
    }
}

// A glyph without coverage (a space) gets empty bounds at the origin, as an outline without
// points does, instead of the storage's sentinel extremes.
template <class Storage> rect_i storage_bounds(const Storage& s) {
    if (s.min_x() > s.max_x())
        return rect_i(0, 0, 0, 0);
    // The storage's maxima are covered cells, while the rectangle ends one past them: a single
    // cell at (3, 4) gives (3, 4, 4, 5).
    return rect_i(s.min_x(), s.min_y(), s.max_x() + 1, s.max_y() + 1);
}

// Rounds outwards so that the whole outline lies inside: an extent of 1.2 to 3.4 becomes 1 to 4. A
// path without points gets an empty box at the origin.
template <class PathStorage> rect_i outline_bounds(const PathStorage& path) {
    if (path.size() == 0)
        return rect_i(0, 0, 0, 0);
    rect_d r = path.bounding_rect();
    return rect_i(int(std::floor(r.x1)), int(std::floor(r.y1)), int(std::ceil(r.x2)),
                  int(std::ceil(r.y2)));
}

} // namespace

// A max_faces of 0 is raised to 1, so the face arrays always have a slot to use. The curve
// converters are tied to their readers here, and prepare_glyph later only has to point a reader at
// new path data. If FreeType fails to start, the error stays in m_last_error and open_face refuses
// every font.
font_engine_freetype_base::font_engine_freetype_base(bool flag32, unsigned max_faces)
    : m_flag32(flag32), m_change_stamp(0), m_last_error(0), m_name(0),
      m_name_len(kInitialNameCapacity), m_face_index(0), m_char_map(FT_ENCODING_NONE),
      m_signature(new char[kInitialSignatureSize + 16]), m_height(0), m_width(0), m_hinting(true),
      m_flip_y(false), m_library_initialized(false), m_library(0),
      m_faces(new FT_Face[max_faces ? max_faces : 1]),
      m_face_names(new char*[max_faces ? max_faces : 1]), m_num_faces(0),
      m_max_faces(max_faces ? max_faces : 1), m_cur_face(0),
      m_face_sizes(new face_sizes[max_faces ? max_faces : 1]()), m_cur_slot(0), m_resolution(0),
      m_glyph_rendering(glyph_ren_native_gray8), m_glyph_index(0), m_data_size(0),
      m_data_type(glyph_data_invalid), m_bounds(1, 1, 0, 0), m_cbox(0, 0, 0, 0), m_advance_x(0.0),
      m_advance_y(0.0), m_curves16(m_reader16), m_curves32(m_reader32) {
    m_signature[0] = 0;
    m_gamma_crc = gamma_crc(m_rasterizer);
    m_curves16.approximation_scale(4.0);
    m_curves32.approximation_scale(4.0);
    m_last_error = FT_Init_FreeType(&m_library);
    if (m_last_error == 0)
        m_library_initialized = true;
}

// Faces go before the library, because FT_Done_FreeType destroys the faces it still owns and a
// later FT_Done_Face would touch freed memory. The extra size objects in m_face_sizes need no call
// of their own, as FreeType frees them with their face.
font_engine_freetype_base::~font_engine_freetype_base() {
    for (unsigned i = 0; i < m_num_faces; ++i) {
        delete[] m_face_names[i];
        FT_Done_Face(m_faces[i]);
    }
    delete[] m_face_names;
    delete[] m_faces;
    delete[] m_face_sizes;
    delete[] m_signature;
    if (m_library_initialized)
        FT_Done_FreeType(m_library);
}

void font_engine_freetype_base::resolution(unsigned dpi) {
    m_resolution = dpi;
    update_char_size();
}

// Returns the slot of an open face or -1. The face index is part of the key, so two faces of one
// collection file take separate slots.
int font_engine_freetype_base::find_face(const char* face_name, unsigned face_index) const {
    char key[kFaceKeySize] = {0};
    std::snprintf(key, sizeof(key), "%s?index=%d", face_name, int(face_index));
    for (unsigned i = 0; i < m_num_faces; ++i) {
        if (std::strcmp(key, m_face_names[i]) == 0)
            return int(i);
    }
    return -1;
}

// Scales by the face's line height rather than its em square: an ascender of 1800 in a line height
// of 2400 at height 12 gives 9. Without a face, or with a line height of 0, the result is 0.
double font_engine_freetype_base::ascender() const {
    if (m_cur_face && m_cur_face->height)
        return m_cur_face->ascender * height() / m_cur_face->height;
    return 0.0;
}

double font_engine_freetype_base::descender() const {
    if (m_cur_face && m_cur_face->height)
        return m_cur_face->descender * height() / m_cur_face->height;
    return 0.0;
}

// Requests no character size, unlike select_font, and only refreshes the signature for the newly
// current face.
bool font_engine_freetype_base::load_font(const char* font_name, unsigned face_index,
                                          glyph_rendering ren_type, const char* font_mem,
                                          const long font_mem_size) {
    if (!open_face(font_name, face_index, ren_type, font_mem, font_mem_size))
        return false;
    update_signature();
    return true;
}

// Stores all settings first and requests the size once, so the signature is rebuilt once instead
// of once per setter. The settings are kept even when the font cannot be opened, and the result
// tells only about the opening. The height is held in 1/64 units, so 12.5 becomes 800, and the
// width is left alone.
bool font_engine_freetype_base::select_font(const char* font_name, unsigned face_index,
                                            glyph_rendering ren_type, bool hinting, unsigned dpi,
                                            double height) {
    const bool opened = font_name != 0 && open_face(font_name, face_index, ren_type, 0, 0);
    m_hinting = hinting;
    m_resolution = dpi;
    m_height = unsigned(to_int_clamped(height * 64.0));
    if (m_cur_face)
        update_char_size();
    return opened;
}

// Makes the face current, reusing an open one with the same name and index. It does not touch the
// signature, so callers must refresh it: load_font does so directly and select_font through
// update_char_size.
bool font_engine_freetype_base::open_face(const char* font_name, unsigned face_index,
                                          glyph_rendering ren_type, const char* font_mem,
                                          const long font_mem_size) {
    if (!m_library_initialized || font_name == 0)
        return false;
    m_last_error = 0;
    char key[kFaceKeySize] = {0};
    std::snprintf(key, sizeof(key), "%s?index=%d", font_name, int(face_index));

    int idx = find_face(font_name, face_index);
    if (idx >= 0) {
        m_cur_face = m_faces[idx];
        m_name = m_face_names[idx];
        m_cur_slot = unsigned(idx);
    } else {
        // With all slots taken, the face opened longest ago is dropped, however recently it was
        // used. The three arrays move down together because one index addresses all of them.
        if (m_num_faces >= m_max_faces) {
            delete[] m_face_names[0];
            FT_Done_Face(m_faces[0]);
            std::memmove(m_faces, m_faces + 1, (m_max_faces - 1) * sizeof(FT_Face));
            std::memmove(m_face_names, m_face_names + 1, (m_max_faces - 1) * sizeof(char*));
            std::memmove(m_face_sizes, m_face_sizes + 1, (m_max_faces - 1) * sizeof(face_sizes));
            m_num_faces = m_max_faces - 1;
        }
        FT_Face face = 0;
        // FreeType does not copy a font given in memory, so the caller's buffer must stay valid
        // for as long as the face is open. Without a buffer, font_name is used as a file path.
        if (font_mem && font_mem_size) {
            m_last_error = FT_New_Memory_Face(m_library, (const FT_Byte*)font_mem, font_mem_size,
                                              face_index, &face);
        } else {
            m_last_error = FT_New_Face(m_library, font_name, face_index, &face);
        }
        if (m_last_error == 0) {
            size_t len = std::strlen(key);
            char* copy = new char[len + 1];
            std::memcpy(copy, key, len + 1);
            m_face_names[m_num_faces] = copy;
            m_faces[m_num_faces] = face;
            // After a shift this slot still holds a duplicate of the moved record, with size
            // objects that belong to another face, so it must be cleared.
            m_face_sizes[m_num_faces] = face_sizes();
            // Marks the faces for which prepare_glyph_advance may scale the advance from font
            // units instead of loading the glyph.
            const char* format = FT_Get_Font_Format(face);
            m_face_sizes[m_num_faces].scaled_advances =
                format != 0 && std::strcmp(format, "CFF") == 0 && FT_IS_SCALABLE(face) &&
                !FT_HAS_FIXED_SIZES(face) && !FT_HAS_MULTIPLE_MASTERS(face);
            m_cur_face = face;
            m_name = copy;
            m_cur_slot = m_num_faces;
            ++m_num_faces;
        } else {
            // Dropping the oldest face above may have freed the one that was current, so neither
            // pointer may survive a failed opening. m_cur_slot is then not used until a face is
            // current again.
            m_cur_face = 0;
            m_name = 0;
        }
    }
    if (m_last_error != 0)
        return false;

    // A face with bitmap strikes only has no outline to work on, so the outline-based renderings
    // fall back to a native one: mono stays mono and the others become grey.
    bool scalable = FT_IS_SCALABLE(m_cur_face);
    switch (ren_type) {
    case glyph_ren_native_mono:
    case glyph_ren_native_gray8:
        m_glyph_rendering = ren_type;
        break;
    case glyph_ren_outline:
    case glyph_ren_agg_gray8:
        m_glyph_rendering = scalable ? ren_type : glyph_ren_native_gray8;
        break;
    case glyph_ren_agg_mono:
        m_glyph_rendering = scalable ? ren_type : glyph_ren_native_mono;
        break;
    }
    return true;
}

bool font_engine_freetype_base::attach(const char* file_name) {
    if (m_cur_face == 0)
        return false;
    m_last_error = FT_Attach_File(m_cur_face, file_name);
    return m_last_error == 0;
}

// Counts the faces inside the current font file, not the faces this engine has open.
unsigned font_engine_freetype_base::num_faces() const {
    return m_cur_face ? unsigned(m_cur_face->num_faces) : 0;
}

// m_char_map changes only after FreeType accepts the encoding, so the signature keeps naming the
// map that is really in use.
bool font_engine_freetype_base::char_map(FT_Encoding map) {
    if (m_cur_face == 0)
        return false;
    int err = FT_Select_Charmap(m_cur_face, map);
    if (err != 0) {
        m_last_error = err;
        return false;
    }
    m_char_map = map;
    update_signature();
    return true;
}

// The height is stored in 1/64 units even without a face, in which case the result is false.
bool font_engine_freetype_base::height(double h) {
    m_height = unsigned(to_int_clamped(h * 64.0));
    if (m_cur_face == 0)
        return false;
    update_char_size();
    return true;
}

// A width of 0, the initial value, makes FreeType use the height for both directions.
bool font_engine_freetype_base::width(double w) {
    m_width = unsigned(to_int_clamped(w * 64.0));
    if (m_cur_face == 0)
        return false;
    update_char_size();
    return true;
}

void font_engine_freetype_base::hinting(bool h) {
    m_hinting = h;
    if (m_cur_face)
        update_signature();
}

void font_engine_freetype_base::flip_y(bool f) {
    m_flip_y = f;
    if (m_cur_face)
        update_signature();
}

// Like the flip, the matrix is applied by this engine to each prepared glyph and not by FreeType,
// so no new size request is needed, only a new signature.
void font_engine_freetype_base::transform(const trans_affine& affine) {
    m_affine = affine;
    if (m_cur_face)
        update_signature();
}

// Unhinted scalable faces keep several FreeType size objects, so that returning to a recent size
// only activates one instead of scaling the face again. Each path with a current face ends in
// update_signature, because the size is part of the signature even when the request failed.
void font_engine_freetype_base::update_char_size() {
    if (m_cur_face == 0)
        return;
    face_sizes& kept = m_face_sizes[m_cur_slot];
    const FT_Size previous = m_cur_face->size;
    face_size* slot = 0;
    // Hinted sizes and bitmap strikes keep the one size object the face has in use, given each
    // size in turn, as their failed requests leave it as it was.
    if (!m_hinting && FT_IS_SCALABLE(m_cur_face)) {
        for (unsigned i = 0; i < kept.count; ++i) {
            const face_size& k = kept.sizes[i];
            if (k.width == m_width && k.height == m_height && k.resolution == m_resolution) {
                if (previous != k.size)
                    FT_Activate_Size(k.size);
                update_signature();
                return;
            }
        }
        // A new size object while there is room (the face's own first), else the oldest
        // taken over.
        if (kept.count == 0) {
            // The first record adopts the size object FreeType created with the face, so nothing
            // is allocated for a face used at one size.
            slot = &kept.sizes[kept.count++];
            slot->size = previous;
        } else if (kept.count < kSizesPerFace) {
            // If no further object can be made, slot stays null and the code below resizes the
            // object in use.
            FT_Size size = 0;
            if (FT_New_Size(m_cur_face, &size) == 0) {
                slot = &kept.sizes[kept.count++];
                slot->size = size;
            }
        } else {
            // next walks round the full table, so records are replaced in the order in which they
            // were filled.
            slot = &kept.sizes[kept.next];
            kept.next = (kept.next + 1) % kSizesPerFace;
        }
    }
    if (slot == 0) {
        // The size object in use is given the size, and answers for no size it had.
        request_char_size();
        // The object in use no longer has the size its record names. Left as it was, a later
        // search would find that record and activate the wrong size.
        for (unsigned i = 0; i < kept.count; ++i) {
            if (kept.sizes[i].size == previous)
                kept.sizes[i].width = kNoSize;
        }
        update_signature();
        return;
    }
    // FreeType's size requests act on the active size object, so the chosen one must be activated
    // before the request.
    if (previous != slot->size)
        FT_Activate_Size(slot->size);
    const bool sized = request_char_size();
    // After a failure the record keeps its object but matches no later search, so the same size is
    // requested again next time.
    slot->width = sized ? m_width : kNoSize;
    slot->height = m_height;
    slot->resolution = m_resolution;
    // A failed request leaves the face at the size it had.
    if (!sized && previous != slot->size)
        FT_Activate_Size(previous);
    update_signature();
}

bool font_engine_freetype_base::request_char_size() {
    FT_Error error;
    // With a resolution the sizes are 1/64 points at that dpi. Without one they are whole pixels,
    // and the fraction is dropped: 800 >> 6 gives 12 for a height of 12.5.
    if (m_resolution) {
        error = FT_Set_Char_Size(m_cur_face, m_width, m_height, m_resolution, m_resolution);
    } else {
        error = FT_Set_Pixel_Sizes(m_cur_face, m_width >> 6, m_height >> 6);
    }
    return error == 0;
}

// Only refreshes the stored checksum; it reaches the signature at the next update_signature.
void font_engine_freetype_base::update_gamma_crc() {
    m_gamma_crc = gamma_crc(m_rasterizer);
}

// Writes the settings that shape a glyph into one string and raises the change stamp, even if the
// text comes out the same. Without a current face both stay as they were.
void font_engine_freetype_base::update_signature() {
    if (m_cur_face == 0 || m_name == 0)
        return;
    unsigned name_len = unsigned(std::strlen(m_name));
    // Keeps the buffer at m_name_len + 257 characters or more: a name of 300 allocates 588 and
    // sets m_name_len to 331, and 331 + 257 is 588 again.
    if (name_len > m_name_len) {
        delete[] m_signature;
        m_signature = new char[name_len + 32 + 256];
        m_name_len = name_len + 32 - 1;
    }
    // Native mono and outline glyphs do not pass through the gamma table, so they carry 0 here and
    // a gamma change leaves their text the same.
    unsigned gamma_hash = 0;
    if (m_glyph_rendering == glyph_ren_native_gray8 || m_glyph_rendering == glyph_ren_agg_mono ||
        m_glyph_rendering == glyph_ren_agg_gray8)
        gamma_hash = m_gamma_crc;
    // The buffer holds the name plus at least 288 characters, which the numbers never exceed.
    size_t cap = size_t(m_name_len) + 257;
    int n = std::snprintf(m_signature, cap, "%s,%u,%d,%d,%d:%dx%d,%d,%d,%08X", m_name,
                          unsigned(m_char_map), int(m_face_index), int(m_glyph_rendering),
                          int(m_resolution), int(m_height), int(m_width), int(m_hinting),
                          int(m_flip_y), gamma_hash);
    if (n > 0 && size_t(n) < cap &&
        (m_glyph_rendering == glyph_ren_outline || m_glyph_rendering == glyph_ren_agg_mono ||
         m_glyph_rendering == glyph_ren_agg_gray8)) {
        // The matrix is appended only for the renderings that apply it. Each element is written as
        // 16.16 fixed point in hexadecimal, so 1.0 appears as 00010000.
        double mtx[6];
        m_affine.store_to(mtx);
        std::snprintf(
            m_signature + n, cap - size_t(n), ",%08X%08X%08X%08X%08X%08X",
            unsigned(to_int_clamped(mtx[0] * 65536.0)), unsigned(to_int_clamped(mtx[1] * 65536.0)),
            unsigned(to_int_clamped(mtx[2] * 65536.0)), unsigned(to_int_clamped(mtx[3] * 65536.0)),
            unsigned(to_int_clamped(mtx[4] * 65536.0)), unsigned(to_int_clamped(mtx[5] * 65536.0)));
    }
    ++m_change_stamp;
}

// On success the bounds, data size, data type and advance all describe this glyph. On failure some
// of them may still belong to an earlier one, so callers must check the result first.
bool font_engine_freetype_base::prepare_glyph(unsigned glyph_code) {
    if (!load_glyph(glyph_code))
        return false;

    FT_GlyphSlot slot = m_cur_face->glyph;
    switch (m_glyph_rendering) {
    case glyph_ren_native_mono:
    case glyph_ren_native_gray8: {
        const bool mono = m_glyph_rendering == glyph_ren_native_mono;
        m_last_error = FT_Render_Glyph(slot, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL);
        if (m_last_error != 0)
            return false;
        // Bitmap faces hand over their strikes as they are (often one bit a pixel, sometimes
        // colour); anything but one-bit and grey rows is converted to grey first.
        const FT_Bitmap* bitmap = &slot->bitmap;
        FT_Bitmap converted;
        // Initialized even when no conversion follows, because FT_Bitmap_Done runs on it on both
        // ways out.
        FT_Bitmap_Init(&converted);
        if (bitmap->pixel_mode != FT_PIXEL_MODE_MONO && bitmap->pixel_mode != FT_PIXEL_MODE_GRAY) {
            m_last_error = FT_Bitmap_Convert(m_library, bitmap, &converted, 1);
            if (m_last_error != 0) {
                FT_Bitmap_Done(m_library, &converted);
                return false;
            }
            bitmap = &converted;
        }
        if (mono) {
            // The threshold matters for grey strikes, which FreeType hands over unrendered even in
            // mono mode: level 127 is dropped and 128 is kept as full cover.
            bitmap_to_storage(*bitmap, slot->bitmap_left, slot->bitmap_top, m_flip_y,
                              m_scanline_bin, m_scanlines_bin, [](unsigned level) -> unsigned {
                                  return level >= 128 ? unsigned(cover_full) : 0u;
                              });
            m_bounds = storage_bounds(m_scanlines_bin);
            m_data_size = m_scanlines_bin.byte_size();
            m_data_type = glyph_data_mono;
        } else {
            const rasterizer_scanline_aa<>& ras = m_rasterizer;
            bitmap_to_storage(*bitmap, slot->bitmap_left, slot->bitmap_top, m_flip_y, m_scanline_aa,
                              m_scanlines_aa,
                              [&ras](unsigned level) { return ras.apply_gamma(level); });
            m_bounds = storage_bounds(m_scanlines_aa);
            m_data_size = m_scanlines_aa.byte_size();
            m_data_type = glyph_data_gray8;
        }
        FT_Bitmap_Done(m_library, &converted);
        take_advance();
        return true;
    }

    case glyph_ren_outline:
        if (m_flag32) {
            m_path32.remove_all();
            // An outline that cannot be decomposed fails the whole glyph here, unlike in the
            // rasterized renderings below.
            if (!decompose_ft_outline(slot->outline, m_flip_y, m_affine, m_path32))
                return false;
            m_bounds = outline_bounds(m_path32);
            m_data_size = m_path32.byte_size();
        } else {
            m_path16.remove_all();
            if (!decompose_ft_outline(slot->outline, m_flip_y, m_affine, m_path16))
                return false;
            m_bounds = outline_bounds(m_path16);
            m_data_size = m_path16.byte_size();
        }
        m_data_type = glyph_data_outline;
        break;

    case glyph_ren_agg_mono:
    case glyph_ren_agg_gray8:
        // The outline goes into an integer path, the reader walks that path's own memory, and the
        // curve converter flattens it into the rasterizer. The path must therefore stay unchanged
        // until add_path returns. The result of the decomposition is not checked, so a malformed
        // outline is drawn as far as it was read.
        m_rasterizer.reset();
        if (m_flag32) {
            m_path32.remove_all();
            decompose_ft_outline(slot->outline, m_flip_y, m_affine, m_path32);
            m_reader32.init(m_path32.data(), m_path32.byte_size(), 0, 0);
            m_rasterizer.add_path(m_curves32);
        } else {
            m_path16.remove_all();
            decompose_ft_outline(slot->outline, m_flip_y, m_affine, m_path16);
            m_reader16.init(m_path16.data(), m_path16.byte_size(), 0, 0);
            m_rasterizer.add_path(m_curves16);
        }
        if (m_glyph_rendering == glyph_ren_agg_mono) {
            // render_scanlines prepares the storage only if the rasterizer has something to draw.
            // Without this call a space would keep the previous glyph's scanlines.
            m_scanlines_bin.prepare();
            render_scanlines(m_rasterizer, m_scanline_bin, m_scanlines_bin);
            m_bounds = storage_bounds(m_scanlines_bin);
            m_data_size = m_scanlines_bin.byte_size();
            m_data_type = glyph_data_mono;
        } else {
            m_scanlines_aa.prepare();
            render_scanlines(m_rasterizer, m_scanline_aa, m_scanlines_aa);
            m_bounds = storage_bounds(m_scanlines_aa);
            m_data_size = m_scanlines_aa.byte_size();
            m_data_type = glyph_data_gray8;
        }
        break;
    }
    take_advance();
    return true;
}

// For the two rasterized renderings load_glyph alone decides success, so the drawing can be
// skipped. Bounds, data size and data type then remain those of an earlier glyph, and
// write_glyph_to must not be used on the strength of this call.
bool font_engine_freetype_base::prepare_glyph_metrics(unsigned glyph_code) {
    // Native renderings can fail in FreeType's renderer and outlines in their decomposition,
    // so only a full preparation tells whether those glyphs exist.
    if (m_glyph_rendering != glyph_ren_agg_mono && m_glyph_rendering != glyph_ren_agg_gray8)
        return prepare_glyph(glyph_code);
    if (!load_glyph(glyph_code))
        return false;
    take_advance();
    return true;
}

// The cheapest of the three preparations: in the rasterized renderings it may leave m_cbox as well
// as the glyph data from an earlier glyph.
bool font_engine_freetype_base::prepare_glyph_advance(unsigned glyph_code) {
    if (m_glyph_rendering != glyph_ren_agg_mono && m_glyph_rendering != glyph_ren_agg_gray8)
        return prepare_glyph(glyph_code);
    // Without hinting the advance is the design width times the scale, so these faces need no
    // glyph load. If FT_Get_Advance fails, the ordinary load below is tried.
    if (m_cur_face != 0 && !m_hinting && m_face_sizes[m_cur_slot].scaled_advances) {
        m_glyph_index = FT_Get_Char_Index(m_cur_face, glyph_code);
        if (m_glyph_index == 0)
            return false;
        FT_Fixed units = 0;
        if (FT_Get_Advance(m_cur_face, m_glyph_index, FT_LOAD_NO_SCALE, &units) == 0) {
            // x_scale is a 16.16 factor from font units to 1/64 pixels. At 16 pixels with 1000
            // units to the em it is 67109, so an advance of 500 units becomes 512, which is 8
            // pixels.
            m_advance_x = dbl_to_plain_fx(FT_MulFix(units, m_cur_face->size->metrics.x_scale));
            m_advance_y = 0.0;
            m_affine.transform(&m_advance_x, &m_advance_y);
            return true;
        }
    }
    if (!load_glyph(glyph_code, false))
        return false;
    take_advance();
    return true;
}

bool font_engine_freetype_base::load_glyph(unsigned glyph_code, bool with_cbox) {
    if (m_cur_face == 0)
        return false;
    m_glyph_index = FT_Get_Char_Index(m_cur_face, glyph_code);
    // Index 0 means the face has no glyph for this code. It is reported as a failure, so the
    // font's placeholder glyph is not drawn in its place.
    if (m_glyph_index == 0)
        return false;
    m_last_error =
        FT_Load_Glyph(m_cur_face, m_glyph_index, m_hinting ? FT_LOAD_DEFAULT : FT_LOAD_NO_HINTING);
    if (m_last_error != 0)
        return false;

    // Without the box, a glyph FT_Get_Glyph takes (an outline or a bitmap) needs no copy.
    const FT_Glyph_Format format = m_cur_face->glyph->format;
    if (!with_cbox && (format == FT_GLYPH_FORMAT_OUTLINE || format == FT_GLYPH_FORMAT_BITMAP))
        return true;
    FT_Glyph glyph = 0;
    // FT_Get_Glyph makes a copy independent of the slot, which has to be released with
    // FT_Done_Glyph.
    if (FT_Get_Glyph(m_cur_face->glyph, &glyph) == 0) {
        FT_BBox box;
        FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_SUBPIXELS, &box);
        m_cbox = rect_i(to_pixels(box.xMin), to_pixels(box.yMin), to_pixels(box.xMax),
                        to_pixels(box.yMax));
        FT_Done_Glyph(glyph);
    } else if (m_glyph_rendering != glyph_ren_native_mono &&
               m_glyph_rendering != glyph_ren_native_gray8) {
        // The native renderings work from the slot itself and can go on without the copy, keeping
        // the earlier m_cbox.
        return false;
    }
    return true;
}

// Reads the slot, so it must follow a successful load with no other load in between. Native
// bitmaps are not transformed, and their advance is left untransformed to match.
void font_engine_freetype_base::take_advance() {
    const FT_GlyphSlot slot = m_cur_face->glyph;
    m_advance_x = dbl_to_plain_fx(slot->advance.x);
    m_advance_y = dbl_to_plain_fx(slot->advance.y);
    if (m_glyph_rendering != glyph_ren_native_mono && m_glyph_rendering != glyph_ren_native_gray8)
        m_affine.transform(&m_advance_x, &m_advance_y);
}

// data must have room for m_data_size bytes, the size prepare_glyph took from the same storage
// that is serialized here. Nothing is written for a null pointer or a size of 0.
void font_engine_freetype_base::write_glyph_to(int8u* data) const {
    if (data == 0 || m_data_size == 0)
        return;
    switch (m_data_type) {
    case glyph_data_mono:
        m_scanlines_bin.serialize(data);
        break;
    case glyph_data_gray8:
        m_scanlines_aa.serialize(data);
        break;
    case glyph_data_outline:
        if (m_flag32)
            m_path32.serialize(data);
        else
            m_path16.serialize(data);
        break;
    default:
        break;
    }
}

// first and second are glyph indices, not character codes, and 0 stands for a missing glyph. The
// kerning is added to *x and *y; when the result is false both are unchanged.
bool font_engine_freetype_base::add_kerning(unsigned first, unsigned second, double* x, double* y) {
    if (m_cur_face == 0 || first == 0 || second == 0 || !FT_HAS_KERNING(m_cur_face))
        return false;
    FT_Vector delta;
    if (FT_Get_Kerning(m_cur_face, first, second, FT_KERNING_DEFAULT, &delta) != 0)
        return false;
    double dx = dbl_to_plain_fx(delta.x);
    double dy = dbl_to_plain_fx(delta.y);
    if (m_glyph_rendering == glyph_ren_outline || m_glyph_rendering == glyph_ren_agg_mono ||
        m_glyph_rendering == glyph_ren_agg_gray8) {
        // Kerning is a distance, so only the 2x2 part of the matrix applies; the translation would
        // shift every pair by the same offset.
        m_affine.transform_2x2(&dx, &dy);
    }
    *x += dx;
    *y += dy;
    return true;
}

} // namespace agg
