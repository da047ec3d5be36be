/*
 * Drives a FreeType-backed glyph engine through its whole cycle: load a face with a rendering, set
 * resolution, height, hinting or transform, prepare a glyph, then read its metrics and serialized
 * data. Most expectations rest on real system fonts, so the tests look for those first and skip
 * when they are absent; a small bitmap font held in memory covers faces without outlines. State
 * stays in the engine between calls: settings outlast a switch of face or rendering, and a failed
 * glyph leaves the previous one in place. The data is read back through the AGG adaptors, metrics
 * are compared with full preparation and with FreeType itself, and the last test measures text
 * through the cache manager.
 */
#include "image/FontEngineFreeType.h"

#include "agg_font_cache_manager.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char* kDejaVuDir = "/usr/share/fonts/truetype/dejavu/";

std::string font(const char* name) {
    return std::string(kDejaVuDir) + name;
}

// Asks for read permission, so a font that exists but cannot be read counts as missing too.
bool have(const std::string& path) {
    return access(path.c_str(), R_OK) == 0;
}

// A macro and not a function, because GTEST_SKIP returns from the function it is expanded in:
// inside a helper it would leave the helper alone and the test would run on. The caller supplies
// the semicolon, and it works within a loop as well.
#define REQUIRE_FONT(path)                                                                         \
    if (!have(path))                                                                               \
    GTEST_SKIP() << "missing font " << (path)

TEST(FontEngineFreeType, SignatureNamesEverySettingThatShapesGlyphs) {
    std::string sans = font("DejaVuSans.ttf");
    REQUIRE_FONT(sans);
    agg::font_engine_freetype_int32 engine(32);
    ASSERT_TRUE(engine.load_font(sans.c_str(), 0, agg::glyph_ren_agg_gray8));
    engine.hinting(true);
    engine.resolution(1440);
    ASSERT_TRUE(engine.height(12.0));
    // The height shows in 26.6 units: 12.0 * 64 = 768, followed by x0. The last 48 digits are the
    // transform part, which the native grey signature further down goes without.
    EXPECT_EQ(sans + "?index=0,0,0,4,1440:768x0,1,0,29058C73,"
                     "000100000000000000000000000100000000000000000000",
              std::string(engine.font_signature()));

    // The stamp is read before the height changes, since what counts is that it grows: a cache
    // compares stamps to learn that its glyphs are out of date. 12.3 * 64 = 787.2 is cut to 787,
    // so the engine reports 787 / 64 = 12.296875 and not the 12.3 it was given.
    int stamp = engine.change_stamp();
    ASSERT_TRUE(engine.height(12.3));
    EXPECT_DOUBLE_EQ(787.0 / 64.0, engine.height());
    EXPECT_GT(engine.change_stamp(), stamp);
    EXPECT_NE(std::string::npos, std::string(engine.font_signature()).find(":787x0,"));

    // Outline rendering has no gamma hash; native grey has no transform part.
    ASSERT_TRUE(engine.load_font(sans.c_str(), 0, agg::glyph_ren_outline));
    // The eight zeros stand in the place of the gamma hash, and 0001 is the start of the transform
    // part right behind them.
    EXPECT_NE(std::string::npos, std::string(engine.font_signature()).find(",00000000,0001"));
    ASSERT_TRUE(engine.load_font(sans.c_str(), 0, agg::glyph_ren_native_gray8));
    std::string grey = engine.font_signature();
    // Finding the hash exactly eight characters before the end proves that nothing follows it.
    EXPECT_EQ(grey.size() - 8, grey.rfind("29058C73"));
}

TEST(FontEngineFreeType, FacesAreKeyedByPathAndIndexAndTheOldestIsClosed) {
    std::vector<std::string> files = {font("DejaVuSans.ttf"), font("DejaVuSerif.ttf"),
                                      font("DejaVuSansMono.ttf")};
    for (auto& f : files)
        REQUIRE_FONT(f);
    // Room for two faces. The third load further down therefore has to close one.
    agg::font_engine_freetype_int32 engine(2);
    ASSERT_TRUE(engine.load_font(files[0].c_str(), 0, agg::glyph_ren_outline));
    ASSERT_TRUE(engine.load_font(files[1].c_str(), 0, agg::glyph_ren_outline));
    // Loading the first file again finds its open face, so the count stays at two and its index at
    // 0.
    ASSERT_TRUE(engine.load_font(files[0].c_str(), 0, agg::glyph_ren_outline));
    EXPECT_EQ(2u, engine.face_count());
    EXPECT_EQ(0, engine.find_face(files[0].c_str(), 0));
    // The same path with another face index is another key, so it is not found.
    EXPECT_EQ(-1, engine.find_face(files[0].c_str(), 1));

    // The first file goes although it was the last one used before this: age counts from when a
    // face was opened, not from its last use. The remaining face moves down from index 1 to 0 and
    // the new one takes index 1.
    ASSERT_TRUE(engine.load_font(files[2].c_str(), 0, agg::glyph_ren_outline));
    EXPECT_EQ(2u, engine.face_count());
    EXPECT_EQ(-1, engine.find_face(files[0].c_str(), 0));
    EXPECT_EQ(0, engine.find_face(files[1].c_str(), 0));
    EXPECT_EQ(1, engine.find_face(files[2].c_str(), 0));

    // A face index the file lacks fails and leaves no current face.
    EXPECT_FALSE(engine.load_font(files[2].c_str(), 5, agg::glyph_ren_outline));
    EXPECT_NE(0, engine.last_error());
    // With no current face, setting a height and preparing a glyph both report failure. A caller
    // that overlooks a failed load still gets an answer it can test.
    EXPECT_FALSE(engine.height(10.0));
    EXPECT_FALSE(engine.prepare_glyph('A'));
    EXPECT_FALSE(engine.load_font("/nonexistent/font.ttf", 0, agg::glyph_ren_outline));
}

TEST(FontEngineFreeType, LongNameGrowsTheSignatureBuffer) {
    std::string sans = font("DejaVuSans.ttf");
    REQUIRE_FONT(sans);
    // The process id keeps test runs that happen at the same time out of each other's directory.
    std::string dir = "/tmp/jx_glyph_" + std::to_string(getpid()) + "/";
    mkdir(dir.c_str(), 0700);
    // The key adds "?index=0" (8 characters) to the path.
    std::string sub = dir + std::string(150, 'd') + "/";
    mkdir(sub.c_str(), 0700);
    // Sized so that the path has 292 characters and the key 300. With process id 12345, dir has 20
    // characters and sub 171, so 300 - 8 - 171 - 4 = 117 letters are added before ".ttf".
    // Splitting the length between a directory and a file name keeps each below the 255 bytes that
    // common Linux file systems allow for one name.
    std::string link = sub + std::string(300 - 8 - sub.size() - 4, 'n') + ".ttf";
    ASSERT_EQ(300u - 8u, link.size());
    ASSERT_EQ(0, symlink(sans.c_str(), link.c_str()));
    agg::font_engine_freetype_int32 engine(32);
    // 239 is the capacity before any face is loaded; the 300-character key does not fit in it.
    EXPECT_EQ(239u, engine.name_capacity());
    bool loaded = engine.load_font(link.c_str(), 0, agg::glyph_ren_outline);
    // The link and directories go before the result is asserted, since a failed ASSERT leaves the
    // test at once and would leave them behind. The order is from the inside out, because rmdir
    // removes only empty directories.
    unlink(link.c_str());
    rmdir(sub.c_str());
    rmdir(dir.c_str());
    ASSERT_TRUE(loaded);
    // The buffer has grown past the key, with 31 characters to spare, and the signature must still
    // begin with the whole path.
    EXPECT_EQ(331u, engine.name_capacity());
    EXPECT_EQ(0u, std::string(engine.font_signature()).find(link + "?index=0,"));
}

TEST(FontEngineFreeType, GlyphDataReadsBackThroughTheCacheAdaptors) {
    std::string sans = font("DejaVuSans.ttf");
    REQUIRE_FONT(sans);
    struct Case {
        agg::glyph_rendering ren;
        agg::glyph_data_type type;
    };
    // Five renderings share three data types: the native and the AGG form of grey both give gray8,
    // and those of mono both give mono. The type therefore decides below which adaptor reads the
    // bytes.
    const Case cases[] = {
        {agg::glyph_ren_outline, agg::glyph_data_outline},
        {agg::glyph_ren_agg_gray8, agg::glyph_data_gray8},
        {agg::glyph_ren_agg_mono, agg::glyph_data_mono},
        {agg::glyph_ren_native_gray8, agg::glyph_data_gray8},
        {agg::glyph_ren_native_mono, agg::glyph_data_mono},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.ren));
        agg::font_engine_freetype_int32 engine(4);
        ASSERT_TRUE(engine.load_font(sans.c_str(), 0, c.ren));
        // At 72 dpi a point is a pixel, so the height of 40.0 means 40 pixels.
        engine.resolution(72);
        engine.height(40.0);
        ASSERT_TRUE(engine.prepare_glyph('H'));
        EXPECT_EQ(c.type, engine.data_type());
        EXPECT_GT(engine.advance_x(), 10.0);
        const agg::rect_i b = engine.bounds();
        // 'H' stands on the baseline, about 29 pixels tall at 40 pixels, y up.
        EXPECT_NEAR(0, b.y1, 1);
        EXPECT_NEAR(29, b.y2, 2);
        EXPECT_GT(b.x2 - b.x1, 15);
        // The caller owns the buffer and must size it from data_size() after preparing the glyph;
        // write_glyph_to is given no length to check against.
        std::vector<agg::int8u> data(engine.data_size());
        ASSERT_FALSE(data.empty());
        engine.write_glyph_to(data.data());
        if (c.type == agg::glyph_data_outline) {
            agg::font_engine_freetype_int32::path_adaptor_type path;
            path.init(data.data(), unsigned(data.size()), 0, 0);
            path.rewind(0);
            double x, y, maxy = -1e9;
            unsigned cmd, moves = 0;
            // The vertex source is read until its stop command. Commands that are not vertices,
            // such as the closing of a polygon, carry no point, so is_vertex keeps their
            // coordinates out of the maximum. An 'H' is a single contour, hence one move_to.
            while (!agg::is_stop(cmd = path.vertex(&x, &y))) {
                moves += agg::is_move_to(cmd);
                if (agg::is_vertex(cmd))
                    maxy = std::max(maxy, y);
            }
            EXPECT_EQ(1u, moves);
            EXPECT_NEAR(b.y2, maxy, 1.0);
        } else if (c.type == agg::glyph_data_gray8) {
            agg::font_engine_freetype_int32::gray8_adaptor_type ad;
            ad.init(data.data(), unsigned(data.size()), 0, 0);
            // The adaptor reads the stored bounds while rewinding, so this must come before min_y
            // and max_y.
            ASSERT_TRUE(ad.rewind_scanlines());
            EXPECT_EQ(b.y1, ad.min_y());
            // Bounds are half open: y2 is one past the last row, so the highest scanline is y2 -
            // 1. The mono branch checks the same rule across x.
            EXPECT_EQ(b.y2 - 1, ad.max_y());
        } else {
            agg::font_engine_freetype_int32::mono_adaptor_type ad;
            ad.init(data.data(), unsigned(data.size()), 0, 0);
            ASSERT_TRUE(ad.rewind_scanlines());
            EXPECT_EQ(b.x1, ad.min_x());
            EXPECT_EQ(b.x2 - 1, ad.max_x());
        }

        // A character the font lacks keeps the previous glyph.
        unsigned size = engine.data_size();
        // The refused character must not disturb the prepared 'H', so its size and bounds are read
        // once more.
        EXPECT_FALSE(engine.prepare_glyph(0xE0FF));
        EXPECT_EQ(size, engine.data_size());
        EXPECT_EQ(b.x2, engine.bounds().x2);
    }
}

TEST(FontEngineFreeType, SpaceHasEmptyBoundsAndNoOutline) {
    std::string sans = font("DejaVuSans.ttf");
    REQUIRE_FONT(sans);
    const agg::glyph_rendering renderings[] = {agg::glyph_ren_outline, agg::glyph_ren_agg_gray8,
                                               agg::glyph_ren_native_gray8,
                                               agg::glyph_ren_native_mono};
    for (agg::glyph_rendering ren : renderings) {
        SCOPED_TRACE(int(ren));
        agg::font_engine_freetype_int16 engine;
        ASSERT_TRUE(engine.load_font(sans.c_str(), 0, ren));
        engine.resolution(1440);
        engine.height(12.0);
        // A space is a glyph the font has, so preparing it succeeds. It moves the pen but covers
        // nothing.
        ASSERT_TRUE(engine.prepare_glyph(' '));
        EXPECT_EQ(0, engine.bounds().x1);
        EXPECT_EQ(0, engine.bounds().x2);
        EXPECT_EQ(0, engine.bounds().y2);
        EXPECT_GT(engine.advance_x(), 0.0);
        if (ren == agg::glyph_ren_outline) {
            EXPECT_EQ(0u, engine.data_size());
            // With a data size of 0 nothing may be written, so a single byte with a known value is
            // enough to show a stray write.
            unsigned char sentinel = 0xAB;
            engine.write_glyph_to(&sentinel);
            EXPECT_EQ(0xAB, sentinel);
        }
    }
}

TEST(FontEngineFreeType, KerningFollowsTheTransformOnlyForScalableRenderings) {
    std::string sans = font("DejaVuSans.ttf");
    REQUIRE_FONT(sans);
    agg::font_engine_freetype_int32 engine(4);
    // A quarter turn, which takes a horizontal step (x, 0) to (0, x). Horizontal kerning of -6,
    // say, must come out as (0, -6) wherever the transform applies.
    const agg::trans_affine rot = agg::trans_affine_rotation(std::acos(-1.0) / 2);
    double plain_x = 0, plain_y = 0;
    {
        ASSERT_TRUE(engine.load_font(sans.c_str(), 0, agg::glyph_ren_native_gray8));
        engine.resolution(72);
        engine.height(100.0);
        engine.transform(rot);
        ASSERT_TRUE(engine.prepare_glyph('A'));
        // glyph_index() tells of the glyph prepared last, so it is read before 'V' replaces 'A'.
        unsigned a = engine.glyph_index();
        ASSERT_TRUE(engine.prepare_glyph('V'));
        unsigned v = engine.glyph_index();
        // Native grey ignores the rotation, so the kerning stays horizontal and its y part is
        // exactly 0.
        ASSERT_TRUE(engine.add_kerning(a, v, &plain_x, &plain_y));
        EXPECT_LT(plain_x, -1.0);
        EXPECT_EQ(0.0, plain_y);
        // Glyph 0 has no kerning. The call must also leave plain_x alone, because the rotated
        // kerning is compared with it below.
        EXPECT_FALSE(engine.add_kerning(0, v, &plain_x, &plain_y));

        // The face stays the same and only the rendering changes, so the height, the rotation and
        // the two glyph indexes remain valid.
        ASSERT_TRUE(engine.load_font(sans.c_str(), 0, agg::glyph_ren_outline));
        double x = 0, y = 0;
        ASSERT_TRUE(engine.add_kerning(a, v, &x, &y));
        EXPECT_NEAR(0.0, x, 1e-9);
        EXPECT_NEAR(plain_x, y, 1e-9);
    }
    // The advance of a transformed outline glyph turns with it.
    ASSERT_TRUE(engine.prepare_glyph('A'));
    EXPECT_NEAR(0.0, engine.advance_x(), 1e-9);
    EXPECT_GT(engine.advance_y(), 10.0);
}

// Measuring without rendering answers what a full preparation answers, in every rendering and
// under a transform, for glyphs the font has and lacks.
TEST(FontEngineFreeType, GlyphMetricsAgreeWithFullPreparation) {
    std::string sans = font("DejaVuSans.ttf");
    REQUIRE_FONT(sans);
    const agg::glyph_rendering renderings[] = {agg::glyph_ren_native_mono,
                                               agg::glyph_ren_native_gray8, agg::glyph_ren_outline,
                                               agg::glyph_ren_agg_mono, agg::glyph_ren_agg_gray8};
    const unsigned codes[] = {'A', 'g', ' ', 0x00E9, 0xE000 /* lacking */};
    for (agg::glyph_rendering r : renderings) {
        for (bool turned : {false, true}) {
            // Two engines with the same settings, so that the measuring one cannot answer from a
            // glyph that the full preparation left behind.
            agg::font_engine_freetype_int32 full(4), metrics(4);
            for (agg::font_engine_freetype_int32* e : {&full, &metrics}) {
                ASSERT_TRUE(e->load_font(sans.c_str(), 0, r));
                e->resolution(1440);
                e->height(11.3);
                e->transform(turned ? agg::trans_affine_rotation(0.3) : agg::trans_affine());
            }
            for (unsigned code : codes) {
                const bool ok = full.prepare_glyph(code);
                ASSERT_EQ(ok, metrics.prepare_glyph_metrics(code)) << r << " " << code;
                // After a failure the engine still holds the glyph before it, so there is nothing
                // to compare for this code.
                if (!ok)
                    continue;
                EXPECT_EQ(full.glyph_index(), metrics.glyph_index());
                // Compared exactly and not within a tolerance: measuring must round just as full
                // preparation does.
                EXPECT_EQ(full.advance_x(), metrics.advance_x()) << r << " " << code;
                EXPECT_EQ(full.advance_y(), metrics.advance_y()) << r << " " << code;
                EXPECT_EQ(full.cbox().x1, metrics.cbox().x1);
                EXPECT_EQ(full.cbox().y2, metrics.cbox().y2);
            }
        }
    }
}

// Advances measured while one engine goes back and forth between faces and more sizes than a
// face keeps are those FreeType loads for a face opened at that size alone: for TrueType
// faces, and for CFF ones (whose glyphs the measure reads from the font's metrics unloaded)
// at sizes where scaling the design width a second time would round differently.
TEST(FontEngineFreeType, AdvancesAgreeWithFreshlyLoadedGlyphsAcrossFacesAndSizes) {
    const std::vector<std::string> files = {
        font("DejaVuSans.ttf"), "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf",
        "/usr/share/fonts/opentype/urw-base35/P052-Roman.otf",
        "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc"};
    std::vector<std::string> present;
    for (const std::string& f : files)
        if (have(f))
            present.push_back(f);
    // One face alone would never make the engine switch, which is half of what is tested here.
    if (present.size() < 2)
        GTEST_SKIP() << "fewer than two of the faces";
    const unsigned codes[] = {'A',    'i',    'm',    'S',    'W',   0x00E9,
                              0x03B2, 0x2014, 0xAC00, 0x4E00, 0xE000};
    // Font sizes in 26.6 units at 1440 dpi: at 7157, P052's S and NimbusSans's beta round one
    // way when loaded and the other when the advance is scaled twice.
    std::vector<double> heights = {7157 / 64.0, 14141 / 64.0, 5799 / 64.0, 9.0, 10.5};
    // Adds 27 sizes, from 4.0 up to 39.62, to the five listed.
    for (double h = 4.0; h < 40.0; h += 1.37)
        heights.push_back(h);
    FT_Library library;
    ASSERT_EQ(0, FT_Init_FreeType(&library));
    // Room for eight faces, so the four at most stay open throughout and keep their sizes, while
    // the reference face is opened anew for every size.
    agg::font_engine_freetype_int32 engine(8);
    for (bool hinted : {false, true}) {
        for (double h : heights) {
            for (const std::string& f : present) {
                ASSERT_TRUE(
                    engine.select_font(f.c_str(), 0, agg::glyph_ren_agg_gray8, hinted, 1440, h));
                FT_Face face;
                ASSERT_EQ(0, FT_New_Face(library, f.c_str(), 0, &face));
                // The height is cut to whole 26.6 units as the engine does it; rounding here would
                // ask FreeType for another size.
                ASSERT_EQ(0, FT_Set_Char_Size(face, 0, unsigned(h * 64.0), 1440, 1440));
                for (unsigned code : codes) {
                    const FT_UInt index = FT_Get_Char_Index(face, code);
                    // FreeType answers index 0 for a character the font lacks and would gladly
                    // load that placeholder glyph. The engine reports such a character as a
                    // failure, so index 0 counts as not loading.
                    const bool loads =
                        index != 0 &&
                        FT_Load_Glyph(face, index, hinted ? FT_LOAD_DEFAULT : FT_LOAD_NO_HINTING) ==
                            0;
                    ASSERT_EQ(loads, engine.prepare_glyph_advance(code))
                        << f << " " << h << " " << code;
                    if (loads) {
                        // FreeType's advance is in 26.6 units, so dividing by 64 gives pixels. The
                        // quotient is exact in a double, which allows an exact comparison.
                        EXPECT_EQ(face->glyph->advance.x / 64.0, engine.advance_x())
                            << f << " " << h << " " << code << (hinted ? " hinted" : "");
                        EXPECT_EQ(0.0, engine.advance_y());
                    }
                }
                FT_Done_Face(face);
            }
        }
    }
    FT_Done_FreeType(library);
}

// A bitmap-only font: one 8 x 8 glyph for 'A', a frame of one pixel.
const char kBitmapFont[] = "STARTFONT 2.1\n"
                           "FONT -jx-test-medium-r-normal--8-80-75-75-c-80-iso10646-1\n"
                           "SIZE 8 75 75\n"
                           "FONTBOUNDINGBOX 8 8 0 0\n"
                           "STARTPROPERTIES 2\n"
                           "FONT_ASCENT 8\n"
                           "FONT_DESCENT 0\n"
                           "ENDPROPERTIES\n"
                           "CHARS 1\n"
                           "STARTCHAR A\n"
                           "ENCODING 65\n"
                           "SWIDTH 500 0\n"
                           "DWIDTH 8 0\n"
                           "BBX 8 8 0 0\n"
                           "BITMAP\n"
                           "FF\n81\n81\n81\n81\n81\n81\nFF\n"
                           "ENDCHAR\n"
                           "ENDFONT\n";

TEST(FontEngineFreeType, BitmapFaceFallsBackToNativeRenderings) {
    // The last number of the signature excerpt is the rendering in use, not the one asked for: 1
    // for native grey and 0 for native mono. A face without outlines turns both the outline and
    // the AGG grey request into native grey.
    const struct {
        agg::glyph_rendering asked;
        agg::glyph_data_type type;
        const char* rendering; // as the signature shows it
    } cases[] = {
        {agg::glyph_ren_outline, agg::glyph_data_gray8, ",0,0,1,"},
        {agg::glyph_ren_agg_gray8, agg::glyph_data_gray8, ",0,0,1,"},
        {agg::glyph_ren_agg_mono, agg::glyph_data_mono, ",0,0,0,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.asked));
        // The length passed below is sizeof less one, which keeps the string's terminating null
        // out of the font's bytes.
        agg::font_engine_freetype_int32 engine(4);
        // Read from memory; the name is only the key.
        ASSERT_TRUE(
            engine.load_font("mem:bitmap", 0, c.asked, kBitmapFont, long(sizeof(kBitmapFont) - 1)))
            << engine.last_error();
        EXPECT_NE(std::string::npos, std::string(engine.font_signature()).find(c.rendering));
        engine.height(8.0);
        // The glyph's BBX of 8 x 8 at the origin gives the bounds 0 to 8, and its DWIDTH of 8 the
        // advance.
        ASSERT_TRUE(engine.prepare_glyph('A'));
        EXPECT_EQ(c.type, engine.data_type());
        EXPECT_EQ(0, engine.bounds().x1);
        EXPECT_EQ(0, engine.bounds().y1);
        EXPECT_EQ(8, engine.bounds().x2);
        EXPECT_EQ(8, engine.bounds().y2);
        EXPECT_DOUBLE_EQ(8.0, engine.advance_x());
    }
}

TEST(FontEngineFreeType, FontCacheManagerMeasuresWithKerning) {
    std::string sans = font("DejaVuSans.ttf");
    REQUIRE_FONT(sans);
    agg::font_engine_freetype_int32 engine(32);
    // The manager works on the engine it is given, so the engine is declared first and outlives
    // it.
    agg::font_cache_manager<agg::font_engine_freetype_int32> cache(engine, 32);
    ASSERT_TRUE(engine.load_font(sans.c_str(), 0, agg::glyph_ren_agg_gray8));
    engine.resolution(1440);
    engine.height(12.0);
    auto width = [&](const char* text, bool kern) {
        double x = 0, y = 0;
        for (const char* p = text; *p; ++p) {
            const agg::glyph_cache* g = cache.glyph(unsigned(*p));
            if (!g)
                return -1.0;
            // The manager kerns the last two glyphs it handed out, so this must follow glyph() and
            // has no meaning for the first character. The pair's kerning goes in before the
            // advance of its second glyph.
            if (kern && p != text)
                cache.add_kerning(&x, &y);
            x += g->advance_x;
        }
        // At 1440 dpi a point is 1440 / 72 = 20 pixels, so this gives the width in points.
        return x / 20;
    };
    double plain = width("AV", false);
    double kerned = width("AV", true);
    EXPECT_GT(kerned, 0.0);
    EXPECT_LT(kerned, plain);
    // Cached glyphs give the same answer; a new size changes the stamp and the widths.
    EXPECT_DOUBLE_EQ(kerned, width("AV", true));
    // Setting the size on the engine is enough: the manager sees the new stamp and stops using the
    // glyphs of 12 points. Advances are rounded at each size, so twice the old width is expected
    // only to within a point.
    engine.height(24.0);
    EXPECT_NEAR(2 * kerned, width("AV", true), 1.0);
}

} // namespace
