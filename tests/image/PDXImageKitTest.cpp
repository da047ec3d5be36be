#include "image/PDXImageKit.h"

#include "../gfx/support/GfxTestDoc.h"
#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXString.h"
#include "foundation/JXWorkStop.h"
#include "image/ImageLoaders.h"
#include "image/ImageSavers.h"
#include "image/PDXPathConversions.h"
#include "image/internal/PngBands.h"
#include "pdf/Catalog.h"
#include "pdf/Dict.h"
#include "pdf/Page.h"
#include "support/ImageTestSupport.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include <zlib.h>

using jx_test::pathOf;
using jx_test::Picture;

namespace {

std::string deflate(const std::string& raw) {
    uLongf n = compressBound(raw.size());
    std::string out(n, '\0');
    compress((Bytef*)&out[0], &n, (const Bytef*)raw.data(), raw.size());
    out.resize(n);
    return out;
}

std::vector<std::string> listDir(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] != '.') {
                names.push_back(e->d_name);
            }
        }
        closedir(d);
    }
    return names;
}

class PDXImageKitTest : public jx_test::PictureFolderTest {
protected:
    // Exports object 3 of a document made of the given objects.
    JXString* exportObject(const std::vector<std::string>& objects, const char* name,
                           int inlineImage = 0) {
        doc.reset(new GfxTestDoc(objects));
        obj.free();
        doc->fetch(3, &obj);
        if (!obj.isStream()) {
            ADD_FAILURE() << "object 3 is no stream";
            return nullptr;
        }
        return PDXExportPDFStreamToImageXObject(obj.getStream(), inlineImage, (char*)name, folder);
    }

    ~PDXImageKitTest() override { obj.free(); }

    std::unique_ptr<GfxTestDoc> doc;
    Object obj;
};

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A JPEG written by our saver, and copies of it whose frame claims another size.
struct FramedJPEG {
    std::string jpg;                // empty when it could not be written
    size_t sof = std::string::npos; // the start-of-frame marker
    size_t scanData = 0;            // where the coded data begins

    FramedJPEG(const std::string& path, const std::vector<unsigned char>& px, int w, int h,
               int format) {
        if (!jpeg_utils_save_buffer_to_jpeg(path.c_str(), px.data(), w, h, 90, format)) {
            return;
        }
        std::vector<unsigned char> bytes = jx_test::readFile(path);
        unlink(path.c_str());
        jpg.assign(bytes.begin(), bytes.end());
        sof = jpg.find("\xff\xc0");
        const size_t sos = jpg.find("\xff\xda");
        if (sos != std::string::npos && sos + 3 < jpg.size()) {
            scanData = sos + 2 + ((unsigned char)jpg[sos + 2] << 8 | (unsigned char)jpg[sos + 3]);
        }
    }

    // The data kept up to keep, its frame claiming fw x fh pixels.
    std::string framed(int fw, int fh, size_t keep = std::string::npos) const {
        std::string j = jpg.substr(0, keep);
        j[sof + 5] = (char)(fh >> 8);
        j[sof + 6] = (char)fh;
        j[sof + 7] = (char)(fw >> 8);
        j[sof + 8] = (char)fw;
        return j;
    }
};

} // namespace

TEST_F(PDXImageKitTest, DCTImageIsCopiedByteForByteUnlessInline) {
    std::vector<unsigned char> px(16 * 8 * 3);
    for (size_t i = 0; i < px.size(); ++i) {
        px[i] = (unsigned char)(i * 7);
    }
    std::string jpgPath = tmp.path("src.jpg");
    ASSERT_TRUE(jpeg_utils_save_buffer_to_jpeg(jpgPath.c_str(), px.data(), 16, 8, 90, 2));
    std::vector<unsigned char> jpg = jx_test::readFile(jpgPath);
    unlink(jpgPath.c_str());
    std::string image = gfxStream("/Type /XObject /Subtype /Image /Width 16 /Height 8 "
                                  "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode",
                                  std::string(jpg.begin(), jpg.end()));

    std::string copied = pathOf(exportObject({image}, "Im1"));
    ASSERT_TRUE(endsWith(copied, ".JPEG")) << copied;
    EXPECT_EQ(copied.find(dir + "/IMG_Im1_"), 0u);
    EXPECT_EQ(jx_test::readFile(copied), jpg);

    std::string decoded = pathOf(exportObject({image}, "Im1", 1));
    ASSERT_TRUE(endsWith(decoded, ".PNG")) << decoded;
    Picture pic;
    ASSERT_TRUE(pic.load(decoded.c_str()));
    EXPECT_EQ(pic.width, 16);
    EXPECT_EQ(pic.height, 8);
}

// A JPEG is copied only where its frame states the image the page draws. A frame that claims
// another size (far more than its data holds, say) or other components is decoded at the
// dictionary's size, as the page shows it; one whose data gives nothing is left out, said.
TEST_F(PDXImageKitTest, DCTImageIsCopiedOnlyWhereItsFrameAgreesWithTheDictionary) {
    const int w = 16, h = 16;
    std::vector<unsigned char> px(w * h * 3);
    for (size_t i = 0; i < px.size(); i += 3) {
        px[i] = 200;
        px[i + 1] = px[i + 2] = 30;
    }
    const FramedJPEG red(tmp.path("red.jpg"), px, w, h, 2);
    ASSERT_NE(red.sof, std::string::npos);
    const std::string& jpg = red.jpg;
    const std::vector<unsigned char> bytes(jpg.begin(), jpg.end());
    auto framed = [&](int fw, int fh, size_t keep = std::string::npos) {
        return red.framed(fw, fh, keep);
    };
    const size_t scanData = red.scanData;
    struct Case {
        const char* name;
        std::string data;
        const char* space;
        enum { copied, decoded, leftOut } result;
    };
    const Case cases[] = {
        {"frame as the dictionary", jpg, "/DeviceRGB", Case::copied},
        {"frame of 65000 x 65000", framed(65000, 65000), "/DeviceRGB", Case::decoded},
        {"frame twice as wide", framed(32, 16), "/DeviceRGB", Case::decoded},
        {"frame of height 0", framed(16, 0), "/DeviceRGB", Case::decoded},
        {"colour frame, grey dictionary", jpg, "/DeviceGray", Case::decoded},
        {"larger frame, no data", framed(65000, 16, scanData), "/DeviceRGB", Case::leftOut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string image = gfxStream(std::string("/Subtype /Image /Width 16 /Height 16 "
                                                  "/BitsPerComponent 8 /Filter /DCTDecode "
                                                  "/ColorSpace ") +
                                          c.space,
                                      c.data);
        PDXTakePictureUndecodable();
        std::string out = pathOf(exportObject({image}, "Im1"));
        EXPECT_EQ(PDXTakePictureUndecodable(), c.result == Case::leftOut);
        if (c.result == Case::leftOut) {
            EXPECT_EQ(out, "");
            EXPECT_TRUE(listDir(dir).empty());
            continue;
        }
        if (c.result == Case::copied) {
            ASSERT_TRUE(endsWith(out, ".JPEG")) << out;
            EXPECT_EQ(jx_test::readFile(out), bytes);
            unlink(out.c_str());
            continue;
        }
        ASSERT_TRUE(endsWith(out, ".PNG")) << out;
        // The JPEG's copy is gone: only the picture written is left.
        EXPECT_EQ(listDir(dir).size(), 1u);
        Picture pic;
        ASSERT_TRUE(pic.load(out.c_str()));
        EXPECT_EQ(pic.width, 16);
        EXPECT_EQ(pic.height, 16);
        // The data's first pixels start the picture.
        EXPECT_NEAR(pic.at(0, 0)[0], 200, 40);
        unlink(out.c_str());
    }
}

// Masks in JPEG data are kept as JPEG only where the frame states the mask too. Otherwise they
// are decoded as the page reads them: a stencil's bits from the decoded bytes, a soft mask's
// grey levels; a mask whose data gives nothing leaves the picture in, as an empty mask does.
TEST_F(PDXImageKitTest, DCTMasksAreKeptOnlyWhereTheirFrameStatesTheMask) {
    const int w = 16, h = 16;
    // Grey 200 is the bits 11001000: a stencil read from it hides columns 0, 1 and 4 of eight.
    std::vector<unsigned char> px(w * h, 200);
    const FramedJPEG grey(tmp.path("grey.jpg"), px, w, h, 0);
    ASSERT_NE(grey.sof, std::string::npos);
    const std::string& jpg = grey.jpg;
    auto framed = [&](int fw, int fh, size_t keep = std::string::npos) {
        return grey.framed(fw, fh, keep);
    };
    const size_t scanData = grey.scanData;
    const std::string image =
        gfxStream("/Subtype /Image /Width 16 /Height 16 /ColorSpace /DeviceRGB "
                  "/BitsPerComponent 8 /Filter /FlateDecode /Mask 4 0 R",
                  deflate(std::string(w * h * 3, '\x50')));
    const std::string softImage =
        gfxStream("/Subtype /Image /Width 16 /Height 16 /ColorSpace /DeviceRGB "
                  "/BitsPerComponent 8 /Filter /FlateDecode /SMask 4 0 R",
                  deflate(std::string(w * h * 3, '\x50')));
    auto stencil = [](const std::string& data) {
        return gfxStream("/Subtype /Image /Width 16 /Height 16 /ImageMask true "
                         "/BitsPerComponent 1 /Filter /DCTDecode",
                         data);
    };
    auto soft = [](const std::string& data) {
        return gfxStream("/Subtype /Image /Width 16 /Height 16 /ColorSpace /DeviceGray "
                         "/BitsPerComponent 8 /Filter /DCTDecode",
                         data);
    };
    const int levels = -1, bits = -2, any = -3;
    struct Case {
        const char* name;
        std::vector<std::string> objects;
        const char* start; // of the file written
        int alpha;         // in the first row (a larger frame's row is the data's first)
    };
    const Case cases[] = {
        {"stencil mask as framed", {image, stencil(jpg)}, "/IMG_Im1_Masked_", levels},
        {"stencil mask framed 65000 x 65000",
         {image, stencil(framed(65000, 65000))},
         "/IMG_Im1_Masked_",
         bits},
        {"stencil mask framed twice as wide",
         {image, stencil(framed(32, 16))},
         "/IMG_Im1_Masked_",
         bits},
        {"stencil mask framed larger, no data",
         {image, stencil(framed(65000, 16, scanData))},
         "/IMG_Im1_Masked_",
         any},
        {"soft mask framed 65000 x 65000",
         {softImage, soft(framed(65000, 65000))},
         "/IMG_Im1_Masked_",
         levels},
        {"soft mask framed larger, no data",
         {softImage, soft(framed(65000, 16, scanData))},
         "/IMG_Im1_Masked_",
         any},
        {"stencil alone as framed", {stencil(jpg)}, "/IMG_Im1_Mask1_", any},
        {"stencil alone framed 65000 x 65000",
         {stencil(framed(65000, 65000))},
         "/IMG_Im1_Mask4_",
         any},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& f : listDir(dir)) {
            unlink((dir + "/" + f).c_str());
        }
        PDXTakePictureUndecodable();
        std::string out = pathOf(exportObject(c.objects, "Im1"));
        EXPECT_FALSE(PDXTakePictureUndecodable());
        ASSERT_EQ(out.find(dir + c.start), 0u) << out;
        const bool kept = std::string(c.start).find("Mask1") != std::string::npos ||
                          std::string(c.name).find("as framed") != std::string::npos;
        if (!kept) {
            // No copy of the JPEG is left beside the picture.
            for (const std::string& f : listDir(dir)) {
                EXPECT_TRUE(f.find(".JPEG") == std::string::npos) << f;
            }
        }
        if (c.alpha == any) {
            continue;
        }
        Picture pic;
        ASSERT_TRUE(pic.load(out.c_str()));
        ASSERT_EQ(pic.width, w);
        ASSERT_EQ(pic.height, h);
        for (int x = 0; x < w; ++x) {
            SCOPED_TRACE(x);
            const int hidden = x % 8 == 0 || x % 8 == 1 || x % 8 == 4;
            if (c.alpha == levels) {
                EXPECT_NEAR(pic.at(x, 0)[3], 200, 3);
            } else {
                EXPECT_EQ(pic.at(x, 0)[3], hidden ? 0 : 255);
            }
        }
    }
}

TEST_F(PDXImageKitTest, FlateImageWithSoftMaskGetsAlphaSampledAtImageSize) {
    // 4x2 RGB image; the soft mask is 2x1: opaque left half, transparent right half.
    std::string rgb;
    for (int i = 0; i < 8; ++i) {
        rgb += std::string{(char)200, (char)100, (char)(i * 10)};
    }
    std::string image = gfxStream("/Type /XObject /Subtype /Image /Width 4 /Height 2 "
                                  "/ColorSpace /DeviceRGB /BitsPerComponent 8 "
                                  "/Filter /FlateDecode /SMask 4 0 R",
                                  deflate(rgb));
    std::string smask = gfxStream("/Type /XObject /Subtype /Image /Width 2 /Height 1 "
                                  "/ColorSpace /DeviceGray /BitsPerComponent 8",
                                  std::string{(char)255, (char)0});
    // A mask this small is decoded before the image with any number of picture threads (the
    // large photograph below has its mask decoded beside it).
    size_t written = 0;
    for (unsigned threads : {8u, 1u}) {
        SCOPED_TRACE(testing::Message() << threads << " picture threads");
        JXPictureSetThreadLimit(threads);
        std::string out = pathOf(exportObject({image, smask}, "Im1"));
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.find(dir + "/IMG_Im1_Masked_"), 0u);
        Picture pic;
        ASSERT_TRUE(pic.load(out.c_str()));
        ASSERT_EQ(pic.width, 4);
        ASSERT_EQ(pic.height, 2);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 4; ++x) {
                SCOPED_TRACE(testing::Message() << x << "," << y);
                // A clear pixel's colour is no one's to see: all of them are black.
                EXPECT_EQ(pic.at(x, y)[0], x < 2 ? 200 : 0);
                EXPECT_EQ(pic.at(x, y)[2], x < 2 ? (y * 4 + x) * 10 : 0);
                EXPECT_EQ(pic.at(x, y)[3], x < 2 ? 255 : 0);
            }
        }
        // The colours and the soft mask are combined in memory: only the result is written.
        EXPECT_EQ(listDir(dir).size(), ++written);

        // A soft mask that is not grey gives nothing.
        std::string rgbMask = gfxStream("/Subtype /Image /Width 1 /Height 1 "
                                        "/ColorSpace /DeviceRGB /BitsPerComponent 8",
                                        "\xff\xff\xff");
        EXPECT_EQ(exportObject({image, rgbMask}, "Im2"), nullptr);
    }
    JXPictureSetThreadLimit(8);
}

TEST_F(PDXImageKitTest, LargePhotographStreamedOnOneThreadHasThePixelsOfTheWholePicture) {
    // At least 8 MiB of RGBA: decoded on one picture thread, the rows go to the file as they
    // come; with threads to spare the picture is made whole first. Both give the same pixels.
    const int w = 1450, h = 1450;
    std::vector<unsigned char> px((size_t)w * h * 3);
    unsigned seed = 5;
    for (size_t i = 0; i < px.size(); ++i) {
        seed = seed * 1103515245 + 12345;
        px[i] = (unsigned char)((i / 3 % w + i / 3 / w) / 12 + (seed >> 28));
    }
    std::string jpgPath = tmp.path("photo.jpg");
    ASSERT_TRUE(jpeg_utils_save_buffer_to_jpeg(jpgPath.c_str(), px.data(), w, h, 90, 2));
    std::vector<unsigned char> jpg = jx_test::readFile(jpgPath);
    unlink(jpgPath.c_str());
    const std::string jpeg(jpg.begin(), jpg.end());
    auto image = [&](const std::string& extra) {
        return gfxStream("/Type /XObject /Subtype /Image /Width 1450 /Height 1450 "
                         "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode " +
                             extra,
                         jpeg);
    };
    // A 7 x 5 grey soft mask, stretched over the picture: clear, half and opaque cells.
    std::string levels;
    for (int i = 0; i < 35; ++i) {
        levels += (char)(i % 3 == 0 ? 0 : i % 3 == 1 ? 128 : 255);
    }
    auto mask = [](const std::string& samples) {
        return gfxStream("/Subtype /Image /Width 7 /Height 5 /ColorSpace /DeviceGray "
                         "/BitsPerComponent 8",
                         samples);
    };
    struct Case {
        const char* name;
        std::vector<std::string> objects;
        int colourType; // of the streamed file
    };
    const Case cases[] = {
        {"soft mask", {image("/SMask 4 0 R"), mask(levels)}, 6},
        {"opaque soft mask", {image("/SMask 4 0 R"), mask(std::string(35, (char)255))}, 2},
        // The decode array keeps the JPEG from being copied: its colours are decoded.
        {"inverted colours", {image("/Decode [1 0 1 0 1 0]")}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture whole, streamed;
        JXPictureSetThreadLimit(8);
        ASSERT_TRUE(whole.load(pathOf(exportObject(c.objects, "Im1"))));
        JXPictureSetThreadLimit(1);
        std::string path = pathOf(exportObject(c.objects, "Im1"));
        JXPictureSetThreadLimit(8);
        ASSERT_TRUE(streamed.load(path));
        EXPECT_EQ(c.colourType, jx_test::readFile(path).at(25));
        ASSERT_EQ(w, streamed.width);
        ASSERT_EQ(h, streamed.height);
        EXPECT_TRUE(whole.rgba == streamed.rgba);
        // The mask's cells are where they belong: the top left one is clear.
        EXPECT_EQ(c.colourType == 6 ? 0 : 255, streamed.at(10, 10)[3]);
    }
}

TEST_F(PDXImageKitTest, ImageThatIsItsOwnSoftMaskTakesItsLevelsAsAlpha) {
    // The mask is decoded beside the image on another thread, unless both are one stream.
    const int w = 300, h = 200;
    std::string grey;
    for (int i = 0; i < w * h; ++i) {
        grey += (char)(i * 7 % 251);
    }
    std::string image = gfxStream("/Subtype /Image /Width 300 /Height 200 /ColorSpace /DeviceGray "
                                  "/BitsPerComponent 8 /Filter /FlateDecode /SMask 3 0 R",
                                  deflate(grey));
    Picture pic;
    ASSERT_TRUE(pic.load(pathOf(exportObject({image}, "Im1"))));
    ASSERT_EQ(pic.width, w);
    ASSERT_EQ(pic.height, h);
    int wrong = 0;
    for (int i = 0; i < w * h; ++i) {
        const unsigned char* px = pic.at(i % w, i / w);
        unsigned char level = (unsigned char)grey[i];
        unsigned char alpha = agg_rgbToGray(level, level, level);
        wrong += px[3] != alpha || px[0] != (alpha ? level : 0);
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(PDXImageKitTest, SoftMaskAlphaIsTheMaskFilesLuminanceForEveryGreyLevel) {
    // Every grey level of a 16x16 soft mask over a 32x32 image: each alpha is the luminance
    // that a grey mask picture read back from its file gives, whose rounding drops some
    // levels by one, and each colour is the image's own.
    std::string rgb;
    for (int i = 0; i < 32 * 32; ++i) {
        rgb += std::string{(char)(i * 3), (char)(i * 5 + 1), (char)(i >> 2)};
    }
    std::string grey;
    for (int v = 0; v < 256; ++v) {
        grey += (char)v;
    }
    std::string image = gfxStream("/Subtype /Image /Width 32 /Height 32 /ColorSpace /DeviceRGB "
                                  "/BitsPerComponent 8 /Filter /FlateDecode /SMask 4 0 R",
                                  deflate(rgb));
    std::string smask = gfxStream("/Subtype /Image /Width 16 /Height 16 /ColorSpace /DeviceGray "
                                  "/BitsPerComponent 8",
                                  grey);
    std::string out = pathOf(exportObject({image, smask}, "Im1"));
    Picture pic;
    ASSERT_TRUE(pic.load(out.c_str())) << out;
    ASSERT_EQ(pic.width, 32);
    ASSERT_EQ(pic.height, 32);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            const unsigned char* px = pic.at(x, y);
            const unsigned char* src = (const unsigned char*)rgb.data() + 3 * (y * 32 + x);
            unsigned char m = (unsigned char)grey[(y / 2) * 16 + x / 2];
            unsigned char alpha = agg_rgbToGray(m, m, m);
            // A clear pixel is black: its colour is no one's to see.
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(px[k], alpha ? src[k] : 0);
            EXPECT_EQ(px[3], alpha);
        }
    }
}

TEST_F(PDXImageKitTest, DecodedImagesTable) {
    struct Case {
        const char* what;
        std::vector<std::string> objects;
        bool exported;
        // expected grey/RGB of pixel (x, y) and alpha, checked when exported
        std::vector<std::vector<int>> pixels; // {x, y, r, g, b, a}
    };
    const std::string img = "/Subtype /Image ";
    Case cases[] = {
        {"one-bit indexed two colours is grey",
         {gfxStream(img + "/Width 8 /Height 1 /BitsPerComponent 1 "
                          "/ColorSpace [/Indexed /DeviceRGB 1 <000000FFFFFF>]",
                    "\x0f")},
         true,
         {{0, 0, 0, 0, 0, 255}, {7, 0, 255, 255, 255, 255}}},
        {"data ending after half the rows gives black rows",
         {gfxStream(img + "/Width 1 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB",
                    "\xff\x80\x40")},
         true,
         {{0, 0, 255, 128, 64, 255}, {0, 1, 0, 0, 0, 255}}},
        {"RGB decode ranges map each component apart",
         {gfxStream(img + "/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB "
                          "/Decode [1 0 0 1 0.5 1]",
                    std::string("\x00\x80\xff\xff\x00\x00", 6))},
         true,
         {{0, 0, 255, 128, 255, 255}, {1, 0, 0, 0, 128, 255}}},
        {"a decode array inverting the last component alone is no plain copy",
         {gfxStream(img + "/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB "
                          "/Decode [0 1 0 1 1 0]",
                    "\x10\x20\x30")},
         true,
         {{0, 0, 16, 32, 207, 255}}},
        {"an ICC image is read through its RGB alternate",
         {gfxStream(img + "/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace [/ICCBased 4 0 R]",
                    "\x10\x20\x30"),
          gfxStream("/N 3", "no profile")},
         true,
         {{0, 0, 16, 32, 48, 255}}},
        {"a colour-key mask leaves the image opaque",
         {gfxStream(img + "/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray "
                          "/Mask [0 255]",
                    "\x40")},
         true,
         {{0, 0, 64, 64, 64, 255}}},
        {"stencil mask is white where it paints",
         {gfxStream(img + "/Width 2 /Height 1 /ImageMask true", "\x40")},
         true,
         {{0, 0, 255, 255, 255, 255}, {1, 0, 0, 0, 0, 255}}},
        {"explicit mask with Decode [1 0] inverts",
         {gfxStream(img + "/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray "
                          "/Mask 4 0 R",
                    "\x10\x20"),
          gfxStream(img + "/Width 2 /Height 1 /ImageMask true /BitsPerComponent 1 "
                          "/Decode [1 0]",
                    "\x40")},
         true,
         // the clear pixel is black: its colour is no one's to see
         {{0, 0, 0, 0, 0, 0}, {1, 0, 32, 32, 32, 255}}},
        {"width 0",
         {gfxStream(img + "/Width 0 /Height 1 /BitsPerComponent 8 "
                          "/ColorSpace /DeviceGray",
                    "\x00")},
         false,
         {}},
        {"width not an integer",
         {gfxStream(img + "/Width 1.5 /Height 1 /BitsPerComponent 8 "
                          "/ColorSpace /DeviceGray",
                    "\x00")},
         false,
         {}},
        {"ImageMask not a boolean",
         {gfxStream(img + "/Width 1 /Height 1 /ImageMask 1", "\x00")},
         false,
         {}},
        {"colour image without bits",
         {gfxStream(img + "/Width 1 /Height 1 "
                          "/ColorSpace /DeviceGray",
                    "\x00")},
         false,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        size_t before = listDir(dir).size();
        std::string out = pathOf(exportObject(c.objects, "Im"));
        if (!c.exported) {
            EXPECT_TRUE(out.empty());
            EXPECT_EQ(listDir(dir).size(), before);
            continue;
        }
        Picture pic;
        ASSERT_TRUE(pic.load(out.c_str())) << out;
        for (const std::vector<int>& p : c.pixels) {
            const unsigned char* v = pic.at(p[0], p[1]);
            EXPECT_EQ((int)v[0], p[2]);
            EXPECT_EQ((int)v[1], p[3]);
            EXPECT_EQ((int)v[2], p[4]);
            EXPECT_EQ((int)v[3], p[5]);
        }
    }
}

TEST_F(PDXImageKitTest, NamesFromThePdfStayInsideTheFolder) {
    std::string image = gfxStream("/Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                                  "/ColorSpace /DeviceGray",
                                  "\x00");
    struct Case {
        const char* name;
        const char* prefix;
    } cases[] = {
        {"../../etc/Im1", "/IMG_Im1_"},
        {"a b%s", "/IMG_a_b_s_"},
        {nullptr, "/IMG_Image_"},
        {"", "/IMG_Image_"},
    };
    std::vector<std::string> seen;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        std::string out = pathOf(exportObject({image}, c.name));
        EXPECT_EQ(out.find(dir + c.prefix), 0u) << out;
        EXPECT_TRUE(jx_test::fileExists(out));
        for (const std::string& s : seen) {
            EXPECT_NE(s, out);
        }
        seen.push_back(out);
    }
}

TEST_F(PDXImageKitTest, GlyphStencilIsTheFillColourWhereItPaints) {
    // Three rows of three samples, the last row missing: 010, 100.
    doc.reset(new GfxTestDoc({gfxStream("/Width 3 /Height 3 /ImageMask true", "\x40\x80")}));
    GfxRGB fill = {65536, 0, 32768};
    for (int invert = 0; invert < 2; ++invert) {
        SCOPED_TRACE(invert ? "Decode [1 0]" : "Decode [0 1]");
        obj.free();
        doc->fetch(3, &obj);
        ASSERT_TRUE(obj.isStream());
        std::string out = pathOf(
            PDXExportStencilInFillColor(obj.getStream(), 3, 3, invert, fill, (char*)"G", folder));
        Picture pic;
        ASSERT_TRUE(pic.load(out)) << out;
        const int paints[3][3] = {{1, 0, 1}, {0, 1, 1}, {0, 0, 0}};
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 3; ++x) {
                const unsigned char* p = pic.at(x, y);
                int alpha = (y < 2 && paints[y][x] != invert) ? 255 : 0;
                EXPECT_EQ((int)p[0], 255);
                EXPECT_EQ((int)p[1], 0);
                EXPECT_EQ((int)p[2], 128);
                EXPECT_EQ((int)p[3], alpha) << x << "," << y;
            }
        }
    }
}

TEST_F(PDXImageKitTest, MaskFileIsScaledToTheImage) {
    // A 4x4 white image and a 2x2 mask picture: every quarter takes its mask pixel.
    std::vector<unsigned char> white(4 * 4 * 3, 255);
    std::vector<unsigned char> mask = {255, 0, 0, 255};
    std::string imagePath = tmp.path("image.png");
    std::string maskPath = tmp.path("mask.png");
    ASSERT_TRUE(png_utils_save_buffer_to_png(imagePath.c_str(), white.data(), 4, 4, 2));
    ASSERT_TRUE(png_utils_save_buffer_to_png(maskPath.c_str(), mask.data(), 2, 2, 0));
    JXString* ip = new JXString("%s", imagePath.c_str());
    JXString* mp = new JXString("%s", maskPath.c_str());
    std::string out =
        pathOf(_CreateImageWithMaskImagePath(ip, mp, JXTransformIdentity, nullptr, folder));
    ASSERT_EQ(out.find(dir + "/IMG_Masked_"), 0u) << out;
    Picture pic;
    ASSERT_TRUE(pic.load(out.c_str()));
    EXPECT_EQ(pic.at(1, 1)[3], 255);
    EXPECT_EQ(pic.at(2, 1)[3], 0);
    EXPECT_EQ(pic.at(1, 2)[3], 0);
    EXPECT_EQ(pic.at(3, 3)[3], 255);

    JXString* missing = new JXString("%s", tmp.path("none.png").c_str());
    size_t before = listDir(dir).size();
    EXPECT_EQ(_CreateImageWithMaskImagePath(ip, missing, JXTransformIdentity, nullptr, folder),
              nullptr);
    EXPECT_EQ(listDir(dir).size(), before);
    missing->release();
    ip->release();
    mp->release();
}

TEST_F(PDXImageKitTest, SameNameOnSeveralThreadsGivesDistinctFiles) {
    // Pages converted at the same time share the media folder and often the image names.
    std::string image = gfxStream("/Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                                  "/ColorSpace /DeviceGray",
                                  "\x80");
    std::vector<std::vector<std::string>> results(3);
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&, t] {
            JXAutoReleasePoolManager::SharedInstance()->beginPool();
            GfxTestDoc own({image});
            JXString* threadFolder = new JXString("%s", dir.c_str()); // strings are per thread
            for (int i = 0; i < 10; ++i) {
                Object o;
                own.fetch(3, &o);
                results[t].push_back(pathOf(PDXExportPDFStreamToImageXObject(
                    o.getStream(), 0, (char*)"Im1", threadFolder)));
                o.free();
            }
            threadFolder->release();
            JXAutoReleasePoolManager::SharedInstance()->endPool();
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    std::set<std::string> distinct;
    for (const auto& list : results) {
        for (const std::string& p : list) {
            EXPECT_FALSE(p.empty());
            distinct.insert(p);
        }
    }
    EXPECT_EQ(distinct.size(), 30u);
    EXPECT_EQ(listDir(dir).size(), 30u);
}

namespace {

std::string bigEndian32(unsigned v) {
    return std::string{(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v};
}

// An embedded JBIG2 stream: page information, then one immediate lossless generic region in
// MMR coding whose header declares `height` rows while the data codes only 16 all-white
// ones (an all-white row against an all-white reference is the one bit of vertical mode 0).
std::string jbig2MMRRegionCutShort(unsigned width, unsigned height) {
    auto segment = [](unsigned number, char type, const std::string& data) {
        return bigEndian32(number) + type + std::string("\x00\x01", 2) +
               bigEndian32((unsigned)data.size()) + data;
    };
    std::string box = bigEndian32(width) + bigEndian32(height) + bigEndian32(0) + bigEndian32(0);
    std::string pageInfo = box + std::string(3, '\0');
    std::string region = box + std::string("\x00\x01\xff\xff", 4);
    return segment(0, 48, pageInfo) + segment(1, 38, region);
}

} // namespace

// A JBIG2 region whose data ends before its declared rows, cut again at every byte: each
// export fails cleanly or writes a picture that loads, and nothing leaks (the sanitizer build
// reports a leak at exit otherwise). The whole stream keeps its picture, white where coded.
TEST_F(PDXImageKitTest, JBIG2RegionEndingEarlyAtEveryCut) {
    const std::string data = jbig2MMRRegionCutShort(32, 64);
    int pictures = 0;
    for (size_t cut = 0; cut <= data.size(); ++cut) {
        SCOPED_TRACE(cut);
        std::string out =
            pathOf(exportObject({gfxStream("/Subtype /Image /Width 32 /Height 64 "
                                           "/ColorSpace /DeviceGray /BitsPerComponent 1 "
                                           "/Filter /JBIG2Decode",
                                           data.substr(0, cut))},
                                "Jb"));
        if (out.empty()) {
            continue;
        }
        Picture pic;
        ASSERT_TRUE(pic.load(out)) << out;
        ++pictures;
        if (cut == data.size()) {
            EXPECT_EQ(pic.width, 32);
            EXPECT_EQ(pic.height, 64);
            EXPECT_EQ((int)pic.at(5, 5)[0], 255);
        }
    }
    EXPECT_GT(pictures, 0);
}

// A picture turned upside down keeps its kind and its pixels, rows in reverse order: a PNG
// exactly, with its alpha, a JPEG as near as JPEG keeps colours, grey as one component.
TEST_F(PDXImageKitTest, TurnedPicturesHaveTheirRowsReversed) {
    struct Case {
        const char* file;
        int format;
        int channels;
        bool jpeg;
    } cases[] = {{"rgba.png", JXImagePixelFormatRGBA, 4, false},
                 {"rgb.png", JXImagePixelFormatRGB, 3, false},
                 {"rgb.jpeg", JXImagePixelFormatRGB, 3, true},
                 {"grey.jpeg", JXImagePixelFormatGray, 1, true}};
    // 16 x 16: the top 8 rows light (in colour) and half transparent, the bottom 8 dark and
    // opaque.
    const int w = 16, h = 16;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const unsigned char light[4] = {230, 100, 50, 128}, dark[4] = {20, 60, 120, 255};
        std::vector<unsigned char> px;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                px.insert(px.end(), y < 8 ? light : dark, (y < 8 ? light : dark) + c.channels);
            }
        }
        std::string from = tmp.path(c.file);
        ASSERT_TRUE(
            c.jpeg ? jpeg_utils_save_buffer_to_jpeg(from.c_str(), px.data(), w, h, 95, c.format)
                   : png_utils_save_buffer_to_png(from.c_str(), px.data(), w, h, c.format));
        JXString* path = new JXString("%s", from.c_str());
        std::string turned = pathOf(PDXTurnPictureUpsideDown(path, "Im1", folder, 95));
        path->release();
        ASSERT_TRUE(endsWith(turned, c.jpeg ? ".JPEG" : ".PNG")) << turned;
        EXPECT_EQ(turned.find(dir + "/IMG_Im1_Turned_"), 0u) << turned;
        EXPECT_EQ(agg_detectFileType(turned.c_str()), c.jpeg ? 2 : 1);
        Picture pic;
        ASSERT_TRUE(pic.load(turned));
        ASSERT_EQ(pic.width, w);
        ASSERT_EQ(pic.height, h);
        EXPECT_NEAR(pic.at(3, 2)[0], 20, 6);
        EXPECT_NEAR(pic.at(3, 13)[0], 230, 6);
        EXPECT_EQ(pic.at(3, 2)[3], 255);
        EXPECT_EQ(pic.at(3, 13)[3], c.channels == 4 ? 128 : 255);
        if (c.jpeg) {
            // A grey photograph stays grey, and small: one component.
            std::vector<unsigned char> bytes = jx_test::readFile(turned);
            const unsigned char sof[] = {0xff, 0xc0};
            auto at = std::search(bytes.begin(), bytes.end(), sof, sof + 2);
            ASSERT_NE(at, bytes.end());
            ASSERT_LT(at + 9, bytes.end());
            EXPECT_EQ(at[9], c.channels == 1 ? 1 : 3);
        }
    }
    // Other files are not turned.
    std::string text = tmp.path("notes.txt");
    jx_test::writeFile(text, std::vector<unsigned char>{'h', 'i'});
    JXString* path = new JXString("%s", text.c_str());
    EXPECT_EQ(PDXTurnPictureUpsideDown(path, "Im1", folder, 95), nullptr);
    path->release();
}

// A stop request ends the decoding and encoding of a picture part way: what a worker makes when
// the run is asked to stop is thrown away. Each step is tried with the flag clear, then set.
TEST_F(PDXImageKitTest, StopRequestEndsPicturesPartWay) {
    const int w = 64, h = 256;
    std::vector<unsigned char> px((size_t)w * h * 3);
    for (size_t i = 0; i < px.size(); ++i) {
        px[i] = (unsigned char)(i * 13);
    }
    const std::string png = tmp.path("big.png"), jpeg = tmp.path("big.jpeg");
    ASSERT_TRUE(png_utils_save_buffer_to_png(png.c_str(), px.data(), w, h, JXImagePixelFormatRGB));
    ASSERT_TRUE(
        jpeg_utils_save_buffer_to_jpeg(jpeg.c_str(), px.data(), w, h, 90, JXImagePixelFormatRGB));
    std::vector<unsigned char> scan((size_t)w / 8 * h, 0x5a);
    const std::string onebit = tmp.path("scan.png");
    ASSERT_TRUE(png_utils_save_samples_to_png(onebit.c_str(), scan.data(), w, h, 1, nullptr, 0));
    const std::string grey((size_t)w * h, '\x40');
    const std::string image = gfxStream("/Type /XObject /Subtype /Image /Width 64 /Height 256 "
                                        "/ColorSpace /DeviceGray /BitsPerComponent 8",
                                        grey);
    const std::string written = tmp.path("written.jpeg");
    struct Step {
        const char* name;
        std::function<bool()> run;
    } steps[] = {
        {"PNG decode",
         [&] {
             agg::rendering_buffer b;
             bool ok = agg_load_image_rgba32(png.c_str(), b, 0) != 0;
             free(b.buf());
             return ok;
         }},
        {"JPEG decode",
         [&] {
             agg::rendering_buffer b;
             bool ok = agg_load_image_rgb24(jpeg.c_str(), b, 0) != 0;
             free(b.buf());
             return ok;
         }},
        {"JPEG encode",
         [&] {
             return jpeg_utils_save_buffer_to_jpeg(written.c_str(), px.data(), w, h, 90,
                                                   JXImagePixelFormatRGB) != 0;
         }},
        {"one-bit cut",
         [&] {
             JXString* path = new JXString("%s", onebit.c_str());
             JXRect part = {{0, 0}, {0.5f, 1}};
             bool ok = PDXCutPicture(path, &part, false, "Im1", folder, 90) != nullptr;
             path->release();
             return ok;
         }},
        {"image stream", [&] { return exportObject({image}, "Im1") != nullptr; }},
    };
    for (const Step& step : steps) {
        for (bool stop : {false, true}) {
            SCOPED_TRACE(std::string(step.name) + (stop ? ", stopped" : ""));
            std::atomic<bool> flag{stop};
            JXWorkStopWatch(&flag);
            const bool made = step.run();
            JXWorkStopWatch(nullptr);
            EXPECT_EQ(made, !stop);
        }
    }
}

// The filter byte of a PNG file's first row, or -1.
int firstRowFilterOf(const std::vector<unsigned char>& png) {
    for (size_t at = 8; at + 8 <= png.size();) {
        const size_t n = (size_t)png[at] << 24 | (size_t)png[at + 1] << 16 |
                         (size_t)png[at + 2] << 8 | png[at + 3];
        if (memcmp(&png[at + 4], "IDAT", 4) == 0 && at + 8 + n <= png.size()) {
            unsigned char first = 0;
            uLongf one = 1;
            // Only the first byte is wanted: the rest does not fit, which zlib reports.
            const int r = uncompress(&first, &one, &png[at + 8], (uLong)n);
            return (r == Z_OK || r == Z_BUF_ERROR) && one == 1 ? first : -1;
        }
        at += 12 + n;
    }
    return -1;
}

// A decoded photograph's part is cut in the photograph's own style, so that it is no larger
// than the whole: streamed from file to file on one picture thread (rows above the part read
// and dropped), held whole otherwise and when turned. Every way gives the part's own pixels.
TEST_F(PDXImageKitTest, PhotographCutsKeepTheirPixelsAndTheirStyle) {
    // 1500 x 1500 RGBA, over 8 MiB: noise over a slope, its alpha rising down the picture.
    const int w = 1500, h = 1500;
    std::vector<unsigned char> px((size_t)w * h * 4);
    unsigned seed = 7;
    for (size_t i = 0; i < px.size(); ++i) {
        seed = seed * 1103515245 + 12345;
        const size_t pixel = i / 4, x = pixel % w, y = pixel / w;
        px[i] = i % 4 == 3 ? (unsigned char)(y * 255 / h) : (unsigned char)((x + y) / 12 + (seed >> 28));
    }
    const std::string from = tmp.path("photo.png");
    ASSERT_TRUE(jx_image::savePhotographPng(from.c_str(), px.data(), w, h, JXImagePixelFormatRGBA));
    const size_t whole = jx_test::readFile(from).size();
    JXString* path = new JXString("%s", from.c_str());
    struct Case {
        const char* name;
        unsigned threads;
        bool upsideDown;
    } cases[] = {{"streamed", 1, false}, {"held", 8, false}, {"turned", 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JXPictureSetThreadLimit(c.threads);
        // 30 rows off the top, 75 columns off the left.
        JXRect crop = {{0.05f, 0}, {0.95f, 0.98f}};
        std::string cut = pathOf(PDXCutPicture(path, &crop, c.upsideDown, "Im1", folder, 95));
        JXPictureSetThreadLimit(8);
        const std::vector<unsigned char> bytes = jx_test::readFile(cut);
        EXPECT_LT(bytes.size(), whole);
        EXPECT_EQ(firstRowFilterOf(bytes), 4); // Paeth, as the photograph style filters
        Picture pic;
        ASSERT_TRUE(pic.load(cut));
        ASSERT_EQ(pic.width, 1425);
        ASSERT_EQ(pic.height, 1470);
        bool same = true;
        for (int y = 0; y < pic.height && same; ++y) {
            const int row = c.upsideDown ? h - 1 - y : y + 30;
            same = memcmp(pic.at(0, y), &px[((size_t)row * w + 75) * 4], (size_t)pic.width * 4) == 0;
            EXPECT_TRUE(same) << y;
        }
    }
    path->release();
}

// A picture's size is read from its header: a PNG's, a JPEG's frame however many segments come
// before it (one that holds the bytes of a frame marker is skipped whole); nothing from a file
// of another kind or a header cut short.
TEST_F(PDXImageKitTest, PictureSizesComeFromTheHeader) {
    const int w = 40, h = 24;
    std::vector<unsigned char> px((size_t)w * h * 3, 90);
    const std::string png = tmp.path("size.png"), jpeg = tmp.path("size.jpeg");
    ASSERT_TRUE(png_utils_save_buffer_to_png(png.c_str(), px.data(), w, h, JXImagePixelFormatRGB));
    ASSERT_TRUE(jpeg_utils_save_buffer_to_jpeg(jpeg.c_str(), px.data(), w, h, 90,
                                               JXImagePixelFormatRGB));
    std::vector<unsigned char> bytes = jx_test::readFile(jpeg);
    // A comment whose text looks like a frame of 256 x 512 pixels.
    const unsigned char comment[] = {0xFF, 0xFE, 0x00, 0x0C, 0xFF, 0xC0, 0x00,
                                     0x11, 0x08, 0x02, 0x00, 0x01, 0x00, 0x03};
    bytes.insert(bytes.begin() + 2, comment, comment + sizeof comment);
    const std::string commented = tmp.path("commented.jpeg");
    jx_test::writeFile(commented, bytes);
    std::vector<unsigned char> head = jx_test::readFile(png);
    head.resize(20);
    const std::string cutShort = tmp.path("short.png");
    jx_test::writeFile(cutShort, head);
    const std::string text = tmp.path("notes.txt");
    jx_test::writeFile(text, std::vector<unsigned char>(64, 'a'));
    struct Case {
        std::string file;
        bool read;
    } cases[] = {{png, true}, {jpeg, true}, {commented, true}, {cutShort, false}, {text, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        JXString* path = new JXString("%s", c.file.c_str());
        int width = 0, height = 0;
        EXPECT_EQ(PDXPictureFilePixels(path, &width, &height), c.read);
        if (c.read) {
            EXPECT_EQ(width, w);
            EXPECT_EQ(height, h);
        }
        path->release();
    }
}

// The part of a picture a crop keeps is written on its own, on whole pixels, turned when asked;
// nothing of what the crop leaves out is in the file. A crop cuts only margins up to 2% of a
// side.
TEST_F(PDXImageKitTest, CutPicturesHoldOnlyTheirPart) {
    // 32 x 16: the left half green, the right half red (apart on a JPEG block's edge); the top
    // row of the left half white.
    const int w = 32, h = 16;
    std::vector<unsigned char> px;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const unsigned char green[3] = {0, 200, 0}, red[3] = {220, 0, 0},
                                white[3] = {255, 255, 255};
            const unsigned char* c = x >= w / 2 ? red : y == 0 ? white : green;
            px.insert(px.end(), c, c + 3);
        }
    }
    struct Case {
        const char* file;
        JXRect crop;
        bool upsideDown;
        int width, height;
        JXRect cut; // the part cut, on whole pixels
    } cases[] = {
        // The left half; then its right edge between pixels, rounded to the nearest.
        {"left.jpeg", {{0, 0}, {0.5f, 1}}, false, 16, 16, {{0, 0}, {0.5f, 1}}},
        {"near.png", {{0, 0}, {0.49f, 0.96f}}, false, 16, 15, {{0, 0}, {0.5f, 0.9375f}}},
        {"turned.jpeg", {{0, 0.5f}, {0.5f, 0.5f}}, true, 16, 8, {{0, 0.5f}, {0.5f, 0.5f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const bool jpeg = endsWith(c.file, ".jpeg");
        std::string from = tmp.path(c.file);
        ASSERT_TRUE(jpeg ? jpeg_utils_save_buffer_to_jpeg(from.c_str(), px.data(), w, h, 95,
                                                          JXImagePixelFormatRGB)
                         : png_utils_save_buffer_to_png(from.c_str(), px.data(), w, h,
                                                        JXImagePixelFormatRGB));
        JXString* path = new JXString("%s", from.c_str());
        JXRect crop = c.crop;
        std::string cut = pathOf(PDXCutPicture(path, &crop, c.upsideDown, "Im1", folder, 95));
        path->release();
        EXPECT_EQ(cut.find(dir + "/IMG_Im1_Cut_"), 0u) << cut;
        EXPECT_EQ(agg_detectFileType(cut.c_str()), jpeg ? 2 : 1);
        EXPECT_FLOAT_EQ(crop.origin.x, c.cut.origin.x);
        EXPECT_FLOAT_EQ(crop.origin.y, c.cut.origin.y);
        EXPECT_FLOAT_EQ(crop.size.width, c.cut.size.width);
        EXPECT_FLOAT_EQ(crop.size.height, c.cut.size.height);
        Picture pic;
        ASSERT_TRUE(pic.load(cut));
        ASSERT_EQ(pic.width, c.width);
        ASSERT_EQ(pic.height, c.height);
        for (int y = 0; y < pic.height; ++y) {
            for (int x = 0; x < pic.width; ++x) {
                const unsigned char* p = pic.at(x, y);
                ASSERT_FALSE(p[0] > 150 && p[1] < 80) << x << "," << y; // no red
            }
        }
    }
    // The white row is the top of the upper half, and the bottom once turned.
    JXString* path = new JXString("%s", tmp.path("left.jpeg").c_str());
    for (bool upsideDown : {false, true}) {
        JXRect top = {{0, 0.5f}, {0.5f, 0.5f}};
        Picture pic;
        ASSERT_TRUE(pic.load(pathOf(PDXCutPicture(path, &top, upsideDown, "Im1", folder, 95))));
        ASSERT_EQ(pic.height, 8);
        EXPECT_GT(pic.at(5, upsideDown ? 7 : 0)[0], pic.at(5, upsideDown ? 0 : 7)[0] + 100)
            << upsideDown;
    }
    // A part without a whole pixel is no picture.
    JXRect sliver = {{0.5f, 0}, {0.01f, 1}};
    EXPECT_EQ(PDXCutPicture(path, &sliver, false, "Im1", folder, 95), nullptr);
    path->release();

    // A picture of grey levels or of a palette keeps its depth: a one-bit scan is cut into a
    // one-bit picture, not 24 bits of the same pixels. Columns 0-7 black, 8-15 white (1 bit);
    // palette entries 0-3 in columns of four, the last half transparent (2 bits).
    struct FewColours {
        const char* file;
        int bits;
        bool palette;
    } few[] = {{"scan.png", 1, false}, {"palette.png", 2, true}};
    const unsigned char palette[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 128};
    for (const FewColours& c : few) {
        SCOPED_TRACE(c.file);
        const int sw = 16, sh = 4;
        std::vector<unsigned char> samples;
        for (int y = 0; y < sh; ++y) {
            if (c.bits == 1) {
                samples.insert(samples.end(), {0x00, 0xff});
            } else {
                samples.insert(samples.end(), {0x00, 0x55, 0xaa, 0xff});
            }
        }
        const std::string from = tmp.path(c.file);
        ASSERT_TRUE(png_utils_save_samples_to_png(from.c_str(), samples.data(), sw, sh, c.bits,
                                                  c.palette ? palette : nullptr, 4));
        JXString* source = new JXString("%s", from.c_str());
        // Columns 4-11 of the upper half, turned.
        JXRect part = {{0.25f, 0.5f}, {0.5f, 0.5f}};
        std::string cut = pathOf(PDXCutPicture(source, &part, true, "Im1", folder, 95));
        source->release();
        std::vector<unsigned char> bytes = jx_test::readFile(cut);
        ASSERT_GT(bytes.size(), 26u);
        EXPECT_EQ(bytes[24], c.bits);
        EXPECT_EQ(bytes[25], c.palette ? 3 : 0);
        Picture pic;
        ASSERT_TRUE(pic.load(cut));
        ASSERT_EQ(pic.width, 8);
        ASSERT_EQ(pic.height, 2);
        for (int x = 0; x < 8; ++x) {
            const int column = x + 4;
            const unsigned char* want =
                c.palette ? palette + 4 * (column / 4) : nullptr;
            const unsigned char* p = pic.at(x, 1);
            if (want) {
                EXPECT_EQ(p[0], want[0]) << x;
                EXPECT_EQ(p[2], want[2]) << x;
                EXPECT_EQ(p[3], want[3]) << x;
            } else {
                EXPECT_EQ(p[0], column < 8 ? 0 : 255) << x;
            }
        }
    }

    struct Margins {
        JXRect crop;
        bool onlyMargins;
    } margins[] = {
        {{{0, 0}, {1, 1}}, true},
        {{{0.015f, 0.015f}, {0.97f, 0.97f}}, true},
        {{{0.025f, 0}, {0.975f, 1}}, false},
        {{{0, 0}, {1, 0.975f}}, false},
        {{{0, 0}, {0.5f, 1}}, false},
    };
    for (const Margins& m : margins) {
        EXPECT_EQ(PDXCropCutsOnlyMargins(m.crop), m.onlyMargins)
            << m.crop.origin.x << " " << m.crop.origin.y << " " << m.crop.size.width << " "
            << m.crop.size.height;
    }
}
