// Images to PDF end to end: generated images of every loadable kind go through the entry, and
// qpdf and mutool check and draw the result.
#include "tools/JXToolsImageToPDF.h"

#include "image/ImageLoaders.h"
#include "image/ImageSavers.h"
#include "testsupport/RunCommand.h"
#include "tools/JXJpeg2PDF.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

// A scratch folder that lives as long as its object. Pass it by reference: a copy would delete the
// folder when the copy goes out of scope, while the original still uses it.
class Folder {
public:
    Folder() {
        char templ[] = "/tmp/jx-i2p-test-XXXXXX";
        // mkdtemp replaces the six X characters in the array itself, so the template must be
        // writable, and each object gets a folder of its own.
        m_dir = mkdtemp(templ);
    }
    ~Folder() { std::system(("rm -rf '" + m_dir + "'").c_str()); }
    // An empty name gives the folder with a trailing slash, which is how it is handed to TMPDIR
    // and to the Python script.
    std::string path(const std::string& name) const { return m_dir + "/" + name; }
    // Entries that begin with a dot are left out, which drops "." and "..". The order is whatever
    // the file system returns, so sort the list before comparing it whole.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        if (DIR* d = opendir(m_dir.c_str())) {
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.')
                    out.push_back(e->d_name);
            closedir(d);
        }
        return out;
    }

private:
    std::string m_dir;
};

// A file that cannot be opened reads as an empty string, so a missing output shows up as a failed
// comparison rather than as an error here.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeText(const std::string& path, const std::string& text) {
    // The unnamed stream is closed at the end of this statement, so the data is in the file before
    // the function returns. Existing content is replaced.
    std::ofstream(path, std::ios::binary) << text;
}

// The command's exit status (0 on success) with its standard output and error in *out.
int run(const std::string& command, std::string* out = nullptr) {
    // The redirection is added at the end of the command. Where the command already sends its
    // output to /dev/null, as in haveTool, the error output follows it there.
    jx_test::RunResult r = jx_test::run(command + " 2>&1");
    if (out)
        *out = r.out;
    return r.status;
}

bool haveTool(const char* name) {
    return run(std::string("command -v ") + name + " >/dev/null") == 0;
}

// Samples are interleaved, and the value list repeats pixel by pixel, so it needs at least one
// number for each channel.
std::vector<unsigned char> solid(int w, int h, int channels, const std::vector<int>& value) {
    std::vector<unsigned char> px(static_cast<size_t>(w * h * channels));
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = static_cast<unsigned char>(value[i % static_cast<size_t>(channels)]);
    return px;
}

// Sets the JFIF density that libjpeg wrote (unit byte at offset 13) to dpi dots per inch.
void setJfifDpi(const std::string& path, unsigned dpi) {
    std::string data = readText(path);
    ASSERT_GT(data.size(), 18u);
    // The identifier is at offset 6, after the two-byte start marker, the two-byte segment marker
    // and the two-byte segment length. Checking it guards the fixed offsets below.
    ASSERT_EQ("JFIF", data.substr(6, 4));
    // Unit 1 means dots per inch; with unit 0 the two numbers would state an aspect ratio and no
    // size.
    data[13] = 1;
    // Both densities are two bytes with the high byte first, horizontal at 14 and vertical at 16.
    // For 72 the bytes are 0 and 72.
    data[14] = data[16] = static_cast<char>(dpi >> 8);
    data[15] = data[17] = static_cast<char>(dpi & 0xFF);
    writeText(path, data);
}

// Adds a pHYs chunk of dpi dots per inch after the header chunk of the PNG at the path.
void setPngDpi(const std::string& path, double dpi) {
    std::string data = readText(path);
    ASSERT_EQ("IHDR", data.substr(12, 4));
    // PNG states density per metre in whole numbers, so the value is rounded: 300 dots per inch is
    // 11811.02 and becomes 11811.
    const uint32_t perMetre = static_cast<uint32_t>(dpi / 0.0254 + 0.5);
    // The chunk is built as its type followed by its data, because the checksum covers exactly
    // these bytes. The density goes in twice, for x and y, high byte first.
    std::string chunk = "pHYs";
    for (int k = 0; k < 2; ++k)
        for (int shift = 24; shift >= 0; shift -= 8)
            chunk += static_cast<char>(perMetre >> shift);
    chunk += '\1'; // the metre
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(chunk.data()), chunk.size());
    // The length field counts the data alone: two numbers of four bytes and the unit byte make 9.
    // The explicit 4 is needed because the literal starts with zero bytes, which would otherwise
    // end the string at once.
    std::string whole = std::string("\0\0\0\x09", 4) + chunk;
    for (int shift = 24; shift >= 0; shift -= 8)
        whole += static_cast<char>(crc >> shift);
    // Right after the header chunk is a valid place, since the density has to come before the
    // image data.
    writeText(path, data.insert(33, whole)); // signature 8, header chunk 25
}

// What one run gave back. A result of 1 means that the PDF was written and 0 that it was not.
struct Converted {
    int result;
    std::string error;
    std::string warnings;
    int skipped;
};

// Runs the conversion entry with defaults that suit most tests here: a 2 x 2 inch page without
// margin, automatic orientation and fitting. Author may be null, which lets the entry choose its
// own text.
Converted convert(const std::vector<std::string>& inputs, const std::string& output, double w = 2,
                  double h = 2, double margin = 0, JXPageOrientation o = JXPageOrientationAuto,
                  JXScaleMethod s = JXScaleMethodFit, bool fromImages = false, long stop = 0,
                  char* author = const_cast<char*>("")) {
    // The entry takes writable character pointers, so it gets copies. The list points into these
    // strings, which must therefore not be changed or moved until the call is over.
    std::vector<std::string> copies = inputs;
    std::vector<char*> list;
    for (std::string& c : copies)
        list.push_back(&c[0]);
    std::string out = output;
    char error[1024] = {0};
    // Starting at -1 tells a run that never set the count from one that skipped nothing.
    int skipped = -1;
    testing::internal::CaptureStderr();
    // The stop flag is passed by address. With 0 the run goes ahead, and the test that passes 1
    // sees it cancelled.
    int r = JXToolsImageToPDF::ConvertImages2PDFPro(
        list.data(), static_cast<int>(list.size()), &out[0], fromImages, w, h, margin, o, s, false,
        false, const_cast<char*>("Title"), author, const_cast<char*>(""), nullptr, nullptr, &stop,
        error, &skipped);
    std::string warnings = testing::internal::GetCapturedStderr();
    return {r, error, warnings, skipped};
}

struct Pixel {
    int r, g, b;
};

// Centre pixel of every page, drawn by mutool at 36 dpi.
std::vector<Pixel> pageCentres(const Folder& folder, const std::string& pdf, int pages) {
    std::vector<Pixel> out;
    std::string log;
    // The %d in the output name makes mutool write one picture per page, numbered from 1, which
    // the loop below relies on.
    if (run("mutool draw -q -r 36 -o '" + folder.path("page%d.png") + "' '" + pdf + "'", &log) !=
        0) {
        ADD_FAILURE() << log;
        return out;
    }
    for (int i = 1; i <= pages; ++i) {
        agg::rendering_buffer buf;
        // A page that cannot be loaded is reported and left out, so the result becomes shorter.
        // The caller must compare sizes before it pairs pages with fixtures.
        if (!agg_load_png_rgb24(folder.path("page" + std::to_string(i) + ".png").c_str(), buf, 0)) {
            ADD_FAILURE() << "page " << i;
            continue;
        }
        // A 2 x 2 inch page at 36 dots per inch is 72 x 72 pixels, so this reads pixel (36, 36).
        // Images are centred on the page, so this point lies inside the picture, away from its
        // edges and the paper around it.
        const unsigned char* p =
            buf.row_ptr(static_cast<int>(buf.height() / 2)) + 3 * (buf.width() / 2);
        out.push_back({p[0], p[1], p[2]});
        // The loader allocated the pixel memory and the buffer object does not release it, so it
        // is freed here after the values are copied.
        free(buf.buf());
    }
    return out;
}

TEST(JXToolsImageToPDF, EveryImageKindBecomesACheckedPage) {
    if (!haveTool("qpdf") || !haveTool("mutool"))
        GTEST_SKIP() << "qpdf and mutool are the oracles";
    Folder in;
    struct Fixture {
        std::string name;
        Pixel expected;
    };
    std::vector<Fixture> fixtures;
    std::vector<unsigned char> px = solid(60, 40, 3, {220, 30, 30});
    // The last argument of these savers has to agree with the channels of the samples: in the
    // calls of this test 0 goes with one channel, 2 with three and 3 with four. The capitals in
    // the file name also put an upper-case ending through the conversion.
    ASSERT_EQ(1,
              jpeg_utils_save_buffer_to_jpeg(in.path("red.JPG").c_str(), px.data(), 60, 40, 95, 2));
    fixtures.push_back({"red.JPG", {220, 30, 30}});
    px = solid(40, 60, 1, {128});
    ASSERT_EQ(
        1, jpeg_utils_save_buffer_to_jpeg(in.path("grey.jpeg").c_str(), px.data(), 40, 60, 95, 0));
    fixtures.push_back({"grey.jpeg", {128, 128, 128}});
    px = solid(50, 50, 4, {30, 200, 30, 255});
    ASSERT_EQ(1, png_utils_save_buffer_to_png(in.path("green.png").c_str(), px.data(), 50, 50, 3));
    fixtures.push_back({"green.png", {30, 200, 30}});
    px = solid(30, 20, 3, {30, 30, 220});
    // The last number is the bytes from one row to the next, 30 pixels of 3 bytes, without
    // padding.
    agg::rendering_buffer rb(px.data(), 30, 20, 90);
    ASSERT_EQ(1, agg_save_bmp(in.path("blue.bmp").c_str(), rb));
    fixtures.push_back({"blue.bmp", {30, 30, 220}});
    px = solid(20, 30, 3, {220, 220, 30});
    ASSERT_EQ(1,
              tiff_utils_save_buffer_to_tiff(in.path("yellow.tif").c_str(), px.data(), 20, 30, 2));
    fixtures.push_back({"yellow.tif", {220, 220, 30}});
    // CMYK as Adobe writes it; mutool's own drawing of the JPEG is the expected colour.
    bool cmyk = run("/usr/bin/python3 -c \"from PIL import Image; Image.new('CMYK', (40, 30), "
                    "(200, 0, 50, 0)).save('" +
                    in.path("cmyk.jpg") + "', quality=95)\"") == 0;
    // Without Pillow the CMYK fixture is left out and the rest of the test still runs. The later
    // check on its colour space depends on the same flag.
    if (cmyk) {
        ASSERT_EQ(0, run("mutool draw -q -r 72 -o '" + in.path("cmyk-ref.png") + "' '" +
                         in.path("cmyk.jpg") + "'"));
        agg::rendering_buffer ref;
        ASSERT_TRUE(agg_load_png_rgb24(in.path("cmyk-ref.png").c_str(), ref, 0));
        // The picture is one flat colour, so a point well inside it stands for the whole.
        const unsigned char* p = ref.row_ptr(15) + 3 * 20;
        fixtures.push_back({"cmyk.jpg", {p[0], p[1], p[2]}});
        free(ref.buf());
    }
    // BMP data under a JPEG name goes in as raw samples.
    writeText(in.path("raw-bmp.jpg"), readText(in.path("blue.bmp")));
    fixtures.push_back({"raw-bmp.jpg", {30, 30, 220}});
    // A GIF (its first frame) and an icon (its largest picture).
    if (run("/usr/bin/python3 -c \"from PIL import Image\n"
            "a = Image.new('P', (30, 20), 1); a.putpalette([0, 0, 0, 200, 30, 200])\n"
            "b = Image.new('P', (30, 20), 0); b.putpalette([0, 0, 0, 200, 30, 200])\n"
            "a.save('" +
            in.path("anim.gif") +
            "', save_all=True, append_images=[b])\n"
            "Image.new('RGBA', (48, 48), (30, 200, 200, 255)).save('" +
            in.path("icon.ico") + "', sizes=[(16, 16), (48, 48)])\"") == 0) {
        // The first frame is filled with palette entry 1, the purple expected here, and the second
        // with entry 0, black. Drawing the wrong frame would therefore show.
        fixtures.push_back({"anim.gif", {200, 30, 200}});
        fixtures.push_back({"icon.ico", {30, 200, 200}});
    }
    writeText(in.path("bad.gif"), "GIF89a not really");
    // An icon starts with a six-byte header, so four bytes end before the number of pictures. The
    // length is given because the data contains zero bytes.
    writeText(in.path("bad.ico"), std::string("\0\0\1\0", 4));

    std::vector<std::string> inputs;
    for (const Fixture& f : fixtures)
        inputs.push_back(in.path(f.name));
    // One bad file goes between good ones and one at the end, so the message must keep the input
    // order and the run must go on past the first failure to find the second.
    inputs.insert(inputs.begin() + 2, in.path("bad.gif"));
    inputs.push_back(in.path("bad.ico"));
    const std::string pdf = in.path("out.pdf");
    Converted c = convert(inputs, pdf);
    ASSERT_EQ(0, c.result) << c.error;
    EXPECT_EQ(2, c.skipped);
    // One line names both, for the caller to print; nothing else reaches standard error, and
    // no PDF with pages missing is written.
    EXPECT_EQ("No PDF was written: 2 of " + std::to_string(inputs.size()) +
                  " images cannot be used: " + in.path("bad.gif") +
                  " (a damaged GIF: Wrong record type detected); " + in.path("bad.ico") +
                  " (a damaged ICO: it ends early)",
              c.error);
    EXPECT_EQ("", c.warnings);
    EXPECT_NE(0, access(pdf.c_str(), F_OK));
    // Removing the bad files keeps the order of the rest, which matters because page i is compared
    // with fixture i below.
    inputs.erase(std::remove_if(inputs.begin(), inputs.end(),
                                [&](const std::string& p) {
                                    return p == in.path("bad.gif") || p == in.path("bad.ico");
                                }),
                 inputs.end());
    c = convert(inputs, pdf);
    ASSERT_EQ(1, c.result) << c.error;
    EXPECT_EQ(0, c.skipped);
    EXPECT_EQ("", c.error);

    std::string log;
    EXPECT_EQ(0, run("qpdf --check '" + pdf + "'", &log)) << log;
    // The page count would reveal an image that was dropped without an error, which a check of the
    // file structure alone would accept.
    ASSERT_EQ(0, run("qpdf --show-npages '" + pdf + "'", &log));
    EXPECT_EQ(fixtures.size(), static_cast<size_t>(atoi(log.c_str())));
    // Adobe stores CMYK in JPEG files inverted, so the page has to carry the Decode array that
    // flips the channels back.
    if (cmyk) {
        EXPECT_NE(std::string::npos,
                  readText(pdf).find("/ColorSpace/DeviceCMYK/Decode[1 0 1 0 1 0 1 0]"));
    }

    std::vector<Pixel> centres = pageCentres(in, pdf, static_cast<int>(fixtures.size()));
    ASSERT_EQ(fixtures.size(), centres.size());
    for (size_t i = 0; i < fixtures.size(); ++i) {
        // The wide tolerance allows for lossy JPEG data and colour conversion, yet it is far
        // smaller than the distance between the fixture colours.
        EXPECT_NEAR(fixtures[i].expected.r, centres[i].r, 24) << fixtures[i].name;
        EXPECT_NEAR(fixtures[i].expected.g, centres[i].g, 24) << fixtures[i].name;
        EXPECT_NEAR(fixtures[i].expected.b, centres[i].b, 24) << fixtures[i].name;
    }
    // Re-encoded copies never land beside the inputs.
    for (const std::string& name : in.names())
        EXPECT_EQ(std::string::npos, name.find("Image2JPEG")) << name;
}

// Each page looks as an image viewer shows its picture: photos of every Exif orientation turned
// and mirrored upright with their JPEG data embedded unchanged, and a half-transparent PNG laid
// onto white paper. The page size comes from the pictures, so each page has its picture's
// proportions. Pillow makes the pictures and the view to expect; mutool draws the pages.
TEST(JXToolsImageToPDF, PagesShowWhatAViewerShows) {
    const std::string script = std::string(JX_SOURCE_DIR) + "/tests/tools/viewer_compare.py";
    if (!haveTool("mutool") || run("/usr/bin/python3 -c 'import PIL'") != 0)
        GTEST_SKIP() << "mutool and Pillow are the oracles";
    Folder in;
    std::string log;
    // The script's "make" step writes o1.jpg to o8.jpg, one for each Exif orientation, and
    // p_alpha.png. Its "compare" step later judges the pages, so the inputs must be listed in the
    // same order.
    ASSERT_EQ(0, run("/usr/bin/python3 '" + script + "' make '" + in.path("") + "'", &log)) << log;
    std::vector<std::string> inputs;
    for (int o = 1; o <= 8; ++o)
        inputs.push_back(in.path("o" + std::to_string(o) + ".jpg"));
    inputs.push_back(in.path("p_alpha.png"));
    // The PDF goes to a second folder, apart from the pictures that the script reads again.
    Folder out;
    const std::string pdf = out.path("viewer.pdf");
    // The final true takes the page size from the pictures.
    Converted c =
        convert(inputs, pdf, 8.27, 11.69, 0, JXPageOrientationAuto, JXScaleMethodFit, true);
    ASSERT_EQ(1, c.result) << c.error;
    EXPECT_EQ("", c.error);
    EXPECT_EQ(
        0,
        run("/usr/bin/python3 '" + script + "' compare '" + in.path("") + "' '" + pdf + "'", &log))
        << log;
    const std::string bytes = readText(pdf);
    // The whole input file is searched for as one run of bytes, so decoding and saving it again,
    // or dropping its Exif data, would fail.
    for (int o = 1; o <= 8; ++o)
        EXPECT_NE(std::string::npos, bytes.find(readText(inputs[static_cast<size_t>(o - 1)])))
            << "the JPEG data of orientation " << o << " is embedded as it is";
    // The turning must not be left to the Rotate entry of a page.
    EXPECT_EQ(std::string::npos, bytes.find("/Rotate"));
}

TEST(JXToolsImageToPDF, PageSizeFromTheLargestImages) {
    Folder in;
    std::vector<unsigned char> a = solid(288, 432, 1, {90}); // 4 x 6 in at 72 dpi
    std::vector<unsigned char> b = solid(504, 360, 1, {90}); // 7 x 5 in
    ASSERT_EQ(1,
              jpeg_utils_save_buffer_to_jpeg(in.path("a.jpg").c_str(), a.data(), 288, 432, 50, 0));
    ASSERT_EQ(1,
              jpeg_utils_save_buffer_to_jpeg(in.path("b.jpg").c_str(), b.data(), 504, 360, 50, 0));
    // The density is set explicitly because the expected page sizes rest on 72 dots per inch,
    // where a pixel is a point.
    setJfifDpi(in.path("a.jpg"), 72);
    setJfifDpi(in.path("b.jpg"), 72);
    // The page takes the greatest width and the greatest height over all the pictures. In
    // automatic orientation each counts upright, so 4 x 6 and 5 x 7 give 5 x 7 inches, or 360 x
    // 504 points. In portrait they count as they lie, so 4 x 6 and 7 x 5 give 7 x 6, or 504 x 432.
    struct Case {
        JXPageOrientation o;
        const char* firstBox;
    } cases[] = {
        {JXPageOrientationAuto, "/MediaBox[0 0 360.00 504.00]"},     // 5 x 7, upright
        {JXPageOrientationPortrait, "/MediaBox[0 0 504.00 432.00]"}, // 7 x 6
    };
    for (const Case& c : cases) {
        Converted r = convert({in.path("a.jpg"), in.path("b.jpg")}, in.path("o.pdf"), 8.27, 11.69,
                              0, c.o, JXScaleMethodFit, true);
        ASSERT_EQ(1, r.result) << r.error;
        EXPECT_NE(std::string::npos, readText(in.path("o.pdf")).find(c.firstBox)) << c.firstBox;
    }
    // A picture that states no density (a PNG re-encoded here, a JPEG of density unit 0) is
    // one pixel a point: the page of a 1000 x 1000 picture is 1000 points square, and margins
    // are added around it, not cut out of it.
    std::vector<unsigned char> big = solid(1000, 1000, 3, {40, 90, 200});
    ASSERT_EQ(1,
              png_utils_save_buffer_to_png(in.path("big.png").c_str(), big.data(), 1000, 1000, 2));
    for (double margin : {0.0, 0.5}) {
        Converted r = convert({in.path("big.png")}, in.path("big.pdf"), 8.27, 11.69, margin,
                              JXPageOrientationAuto, JXScaleMethodFit, true);
        ASSERT_EQ(1, r.result) << r.error;
        const std::string pdf = readText(in.path("big.pdf"));
        // A margin of half an inch is 36 points on both sides, so the page grows from 1000 to 1000
        // + 2 * 36 = 1072 while the matrix checked below keeps the picture at 1000.
        const std::string side = margin > 0 ? "1072.00" : "1000.00";
        EXPECT_NE(std::string::npos, pdf.find("/MediaBox[0 0 " + side + " " + side + "]"))
            << margin;
        EXPECT_NE(std::string::npos, pdf.find("1000.00 0 0 1000.00 0 0 cm")) << margin;
    }
    // A page sized by its pictures follows the resolution they state, and keeps within the sides
    // a PDF page may have: a long strip is scaled down whole to 14,400 points, a dot raised to
    // 3 points.
    const struct {
        const char* name;
        int width, height;
        double dpi;
        const char* box;
    } sized[] = {
        {"wide.png", 2000, 30, 300, "/MediaBox[0 0 480.00 7.00]"},
        {"strip.png", 3000, 10, 10, "/MediaBox[0 0 14400.00 48.00]"},
        {"dot.png", 1, 1, 300, "/MediaBox[0 0 3.00 3.00]"},
    };
    // The wide picture is 2000 / 300 * 72 = 480 points by 7.2, cut to 7. The strip would be 21,600
    // x 72, so both sides shrink by a third to 14,400 x 48. The dot would be 0.24 points and is
    // raised to 3.
    for (const auto& c : sized) {
        std::vector<unsigned char> px = solid(c.width, c.height, 3, {40, 90, 200});
        ASSERT_EQ(1, png_utils_save_buffer_to_png(in.path(c.name).c_str(), px.data(), c.width,
                                                  c.height, 2));
        setPngDpi(in.path(c.name), c.dpi);
        Converted r = convert({in.path(c.name)}, in.path("sized.pdf"), 8.27, 11.69, 0,
                              JXPageOrientationAuto, JXScaleMethodFit, true);
        ASSERT_EQ(1, r.result) << c.name << ": " << r.error;
        EXPECT_NE(std::string::npos, readText(in.path("sized.pdf")).find(c.box)) << c.name;
    }
    // A page size given outside those sides is refused, and says so.
    const struct {
        double width, height;
        const char* error;
    } refused[] = {
        {0.01, 2, "The page of 0.01 x 2 inches is too small: a PDF page is at least 3 points"},
        {2, 300, "The page of 2 x 300 inches is too large: a PDF page is at most 14,400 points"},
    };
    // The width of 0.01 inches is 0.72 points, under the minimum of 3, and the height of 300
    // inches is 21,600 points, over the maximum of 14,400. The message is compared as a beginning,
    // so it may go on with further advice.
    for (const auto& c : refused) {
        Converted r = convert({in.path("big.png")}, in.path("refused.pdf"), c.width, c.height);
        EXPECT_EQ(0, r.result);
        EXPECT_EQ(0u, r.error.find(c.error)) << r.error;
        EXPECT_NE(0, access(in.path("refused.pdf").c_str(), F_OK));
    }
    // A file that cannot be measured sizes nothing and is named; no PDF goes without it.
    writeText(in.path("broken.jpg"), std::string("\xFF\xD8\xFF\xE0", 4));
    // The four bytes are a start marker and a segment marker: enough to be taken for a JPEG, but
    // without the frame header that states width and height.
    Converted r = convert({in.path("big.png"), in.path("broken.jpg")}, in.path("broken.pdf"), 8.27,
                          11.69, 0, JXPageOrientationAuto, JXScaleMethodFit, true);
    EXPECT_EQ(0, r.result);
    EXPECT_NE(std::string::npos,
              r.error.find(in.path("broken.jpg") + " (a damaged JPEG: no frame header)"))
        << r.error;
    EXPECT_NE(0, access(in.path("broken.pdf").c_str(), F_OK));
}

TEST(JXToolsImageToPDF, FailuresKeepTheOldOutputAndLeaveNoTemporaries) {
    Folder in;
    // TMPDIR points into this folder during the test, so a temporary file that the conversion
    // places there and leaves behind is seen by the checks for an empty folder.
    Folder tmp;
    const char* oldTmp = getenv("TMPDIR");
    // The value is copied before it is replaced, because the pointer from getenv may no longer be
    // valid after setenv.
    std::string savedTmp = oldTmp ? oldTmp : "";
    setenv("TMPDIR", tmp.path("").c_str(), 1);

    std::vector<unsigned char> px = solid(8, 8, 3, {10, 20, 30});
    ASSERT_EQ(1, png_utils_save_buffer_to_png(in.path("ok.png").c_str(), px.data(), 8, 8, 2));
    writeText(in.path("text.jpg"), "plain text, not an image");
    writeText(in.path("bad.gif"), "GIF89a");
    const std::string out = in.path("keep.pdf");
    // Each case must fail with exactly its message. In the last margin case 2 * 1.0012 = 2.0024
    // inches is less than the 2.005 asked for, but the page is cut from 144.36 to 144 points and
    // the margins take 144.17, so no room is left.
    struct Case {
        const char* what;
        std::vector<std::string> inputs;
        std::string output;
        double margin;
        long stop;
        std::string error;
        // Cases that leave this out get a page of 2 inches. It has to stay the last member, so
        // that the shorter lists still fill the others in order.
        double width = 2; // inches, as the height
    } cases[] = {
        {"stopped", {in.path("ok.png")}, out, 0, 1, "Error, We need cancel (0 / 1)...."},
        {"nothing decodes, a GIF cut in its header",
         {in.path("bad.gif")},
         out,
         0,
         0,
         "No page could be made of the images: " + in.path("bad.gif") +
             " (a damaged GIF: its header ends early or is wrong)"},
        {"no image data",
         {in.path("text.jpg")},
         out,
         0,
         0,
         "No page could be made of the images: " + in.path("text.jpg") +
             " (not a PNG, JPEG, BMP, TIFF, GIF or ICO image)"},
        {"missing file",
         {in.path("gone.jpg")},
         out,
         0,
         0,
         "No page could be made of the images: " + in.path("gone.jpg") +
             " (cannot be read: No such file or directory)"},
        {"short paths only", {"a.j", "b"}, out, 0, 0, "error, no input file"},
        {"margin of half the page",
         {in.path("ok.png")},
         out,
         1,
         0,
         "The page margin of 1 inches leaves 0.00 x 0.00 points of the 2 x 2 inch page, no room "
         "for an image."},
        // Under half of the page asked for, over half of the page of whole points it makes.
        {"margin of half the page of whole points",
         {in.path("ok.png")},
         out,
         1.0012,
         0,
         "The page margin of 1.0012 inches leaves 0.00 x 0.00 points of the 2.005 x 2.005 inch "
         "page, no room for an image.",
         2.005},
        {"no output folder",
         {in.path("ok.png")},
         in.path("none/x.pdf"),
         0,
         0,
         "Can't create file '" + in.path("none/x.pdf") + "'. Aborted."},
    };
    for (const Case& c : cases) {
        // The old output is written anew before each case, so a case that damaged it cannot affect
        // the next.
        writeText(out, "previous");
        Converted r = convert(c.inputs, c.output, c.width, c.width, c.margin, JXPageOrientationAuto,
                              JXScaleMethodFit, false, c.stop);
        EXPECT_EQ(0, r.result) << c.what;
        EXPECT_EQ(c.error, r.error) << c.what;
        EXPECT_EQ("previous", readText(out)) << c.what;
        EXPECT_TRUE(tmp.names().empty()) << c.what;
    }
    // A bad input among good ones fails the run: the old file stays, and the images that
    // cannot be used are counted and named, data that is no image included.
    writeText(out, "previous");
    // The bad files stand on both sides of the good one, and the message has to name them in input
    // order, each with its own reason.
    Converted r = convert({in.path("gone.jpg"), in.path("ok.png"), in.path("text.jpg")}, out);
    EXPECT_EQ(0, r.result) << r.error;
    EXPECT_EQ(2, r.skipped);
    EXPECT_EQ("No PDF was written: 2 of 3 images cannot be used: " + in.path("gone.jpg") +
                  " (cannot be read: No such file or directory); " + in.path("text.jpg") +
                  " (not a PNG, JPEG, BMP, TIFF, GIF or ICO image)",
              r.error);
    EXPECT_EQ("", r.warnings);
    EXPECT_EQ("previous", readText(out));
    EXPECT_TRUE(tmp.names().empty());
    // A stricter look at the input folder, which also holds the output: just the names that the
    // test itself created may be there, so a partly written PDF under another name would fail.
    for (const std::string& name : in.names())
        EXPECT_TRUE(name == "ok.png" || name == "text.jpg" || name == "bad.gif" ||
                    name == "keep.pdf")
            << name;

    // A variable that was unset is removed again rather than set to an empty string, since
    // programs can tell the two apart.
    if (oldTmp)
        setenv("TMPDIR", savedTmp.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

// Sixty skipped images do not fit the message buffer: the line names those that fit whole and
// counts the rest.
TEST(JXToolsImageToPDF, ALongListOfSkippedImagesIsCutAtAWholeEntry) {
    Folder in;
    std::vector<unsigned char> px = solid(8, 8, 3, {10, 20, 30});
    ASSERT_EQ(1, png_utils_save_buffer_to_png(in.path("ok.png").c_str(), px.data(), 8, 8, 2));
    std::vector<std::string> inputs = {in.path("ok.png")};
    for (int i = 0; i < 60; ++i) {
        inputs.push_back(in.path("not-a-picture-" + std::to_string(i) + ".png"));
        writeText(inputs.back(), "text");
    }
    Converted r = convert(inputs, in.path("out.pdf"));
    ASSERT_EQ(0, r.result) << r.error;
    EXPECT_EQ(60, r.skipped);
    // The buffer holds 1024 bytes with the closing zero, so the text itself must be shorter.
    EXPECT_LT(r.error.size(), 1024u);
    EXPECT_EQ(0u, r.error.find("No PDF was written: 60 of 61 images cannot be used: " +
                               in.path("not-a-picture-0.png") +
                               " (not a PNG, JPEG, BMP, TIFF, GIF or ICO image); "));
    const size_t cut = r.error.rfind("; and ");
    ASSERT_NE(std::string::npos, cut) << r.error;
    // Each named image brings one opening bracket with its reason, and neither the start of the
    // message nor the paths contain one, so counting brackets counts the names.
    const int named = static_cast<int>(std::count(r.error.begin(), r.error.end(), '('));
    // Names and remainder must add up to 60: if 10 were named, the line would have to end in ";
    // and 50 more". An entry cut in the middle would not leave this exact ending.
    EXPECT_EQ("; and " + std::to_string(60 - named) + " more", r.error.substr(cut));
}

// A FIFO, or a folder, named like an image is skipped, never opened for reading: a FIFO without
// a writer would block the run for good. The alarm turns such a hang into a failure.
TEST(JXToolsImageToPDF, NonRegularFilesAreSkippedWithoutBlocking) {
    Folder in;
    std::vector<unsigned char> px = solid(8, 8, 3, {10, 20, 30});
    ASSERT_EQ(1, png_utils_save_buffer_to_png(in.path("ok.png").c_str(), px.data(), 8, 8, 2));
    ASSERT_EQ(0, mkfifo(in.path("pipe.jpg").c_str(), 0600));
    ASSERT_EQ(0, mkfifo(in.path("pipe.png").c_str(), 0600));
    ASSERT_EQ(0, mkdir(in.path("folder.jpg").c_str(), 0700));
    // Taking the page size from the images means measuring them before the pages are made, so both
    // settings run to show that neither way opens the pipes.
    for (bool pageSizeFromImages : {false, true}) {
        // When the time runs out the signal ends the whole test program. The alarm is cancelled
        // straight after the call, so that it cannot strike a later test.
        alarm(60);
        Converted r = convert(
            {in.path("pipe.jpg"), in.path("ok.png"), in.path("pipe.png"), in.path("folder.jpg")},
            in.path("out.pdf"), 2, 2, 0, JXPageOrientationAuto, JXScaleMethodFit,
            pageSizeFromImages);
        alarm(0);
        EXPECT_EQ(0, r.result) << r.error;
        // Two pipes and a folder are skipped, and because of them no PDF is written even though
        // ok.png is usable.
        EXPECT_EQ(3, r.skipped);
        for (const char* name : {"pipe.jpg", "pipe.png", "folder.jpg"})
            EXPECT_NE(std::string::npos, r.error.find(in.path(name) + " (not a regular file)"))
                << name;
        EXPECT_NE(0, access(in.path("out.pdf").c_str(), F_OK));
    }
}

TEST(JXToolsImageToPDF, DefaultTextsAndSupportedTypes) {
    Folder in;
    std::vector<unsigned char> px = solid(8, 8, 1, {0});
    ASSERT_EQ(1, jpeg_utils_save_buffer_to_jpeg(in.path("k.jpg").c_str(), px.data(), 8, 8, 50, 0));
    // With no author given, the entry takes the user's name from the environment. All four
    // variables are cleared and just LOGNAME is set, so the result does not depend on who runs the
    // test.
    const char* names[] = {"SUDO_USER", "USER", "USERNAME", "LOGNAME"};
    std::vector<std::pair<std::string, std::string>> saved;
    for (const char* n : names) {
        if (const char* v = getenv(n))
            saved.push_back({n, v});
        unsetenv(n);
    }
    setenv("LOGNAME", "tester", 1);
    Converted r = convert({in.path("k.jpg")}, in.path("d.pdf"), 2, 2, 0, JXPageOrientationAuto,
                          JXScaleMethodFit, false, 0, nullptr);
    // The environment is put back before the first fatal assertion, so a failed conversion cannot
    // leave it changed for later tests.
    unsetenv("LOGNAME");
    for (const auto& s : saved)
        setenv(s.first.c_str(), s.second.c_str(), 1);
    ASSERT_EQ(1, r.result) << r.error;
    const std::string pdf = readText(in.path("d.pdf"));
    EXPECT_NE(std::string::npos, pdf.find("/Author (tester)"));
    EXPECT_NE(std::string::npos, pdf.find("/Subject (Generated from images)"));
    EXPECT_NE(std::string::npos, pdf.find("/Creator (Rerez2IVO by Tarnwick)"));
    // The creation date has to end with a zero offset from UTC.
    EXPECT_NE(std::string::npos, pdf.find("+00'00')"));

    // Endings are compared without regard to case and given without a dot. This list is narrower
    // than what the conversion reads: "ico" is refused here although an icon file becomes a page
    // in the test of every image kind.
    struct Ext {
        const char* ext;
        bool ok;
    } exts[] = {{"JPG", true}, {"jpeg", true}, {"Png", true},  {"tiff", true}, {"jfif", true},
                {"jp2", true}, {"ico", false}, {"pdf", false}, {"", false}};
    for (const Ext& e : exts)
        EXPECT_EQ(e.ok, JXToolsImageToPDF::isSupportImageType(const_cast<char*>(e.ext))) << e.ext;
    EXPECT_FALSE(JXToolsImageToPDF::isSupportImageType(nullptr));
}

// Once the PDF is written, each image is compared with the state noted before it was first
// read: one that changed meanwhile fails the run by its name, the earlier output stays, and
// the cut short data it left is no warning. Unchanged, the same images make the PDF.
TEST(JXToolsImageToPDF, AnImageThatChangedWhileReadKeepsTheEarlierOutput) {
    Folder in;
    // A busy pattern compresses badly, so the JPEG data is long enough that a cut at 600 bytes
    // loses part of the picture and not just its end marker.
    std::vector<unsigned char> px(64 * 48 * 3);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = static_cast<unsigned char>(i * 37 % 251);
    std::vector<std::string> paths = {in.path("a.jpg"), in.path("b.jpg")};
    std::vector<JXJpeg2PDFInputState> states(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        ASSERT_EQ(1, jpeg_utils_save_buffer_to_jpeg(paths[i].c_str(), px.data(), 64, 48, 90,
                                                    JXImagePixelFormatRGB));
        states[i].path = paths[i];
        // The state is noted while the file is whole. The cut that follows is what makes the
        // second file differ from its noted state.
        ASSERT_EQ(0, stat(paths[i].c_str(), &states[i].before));
    }
    ASSERT_EQ(0, truncate(paths[1].c_str(), 600)); // still a frame header: its page is made
    const std::string out = in.path("out.pdf");
    // The order matters: the first pass compares the cut file with its old state, and the second
    // notes the cut file as it now is. The other way round, both passes would see an unchanged
    // file.
    for (bool changed : {true, false}) {
        if (!changed) {
            ASSERT_EQ(0, stat(paths[1].c_str(), &states[1].before));
        }
        writeText(out, "previous");
        std::vector<char*> list;
        for (std::string& p : paths)
            list.push_back(&p[0]);
        char error[JXJpeg2PDFErrorInfoSize] = {0};
        testing::internal::CaptureStderr();
        // This calls the layer below the entry used elsewhere in these tests, because it accepts
        // the noted states from outside. That allows a change during reading to be staged without
        // timing.
        const int r =
            JXJpeg2PDFConvert(list.data(), 2, const_cast<char*>(out.c_str()), 0,
                              JXPageOrientationAuto, JXScaleMethodFit, 0, 0, 2, 2, 0, "", "", "",
                              nullptr, nullptr, nullptr, error, nullptr, 0, &states);
        const std::string warnings = testing::internal::GetCapturedStderr();
        std::vector<std::string> names = in.names();
        std::sort(names.begin(), names.end());
        // Both outcomes must leave just the inputs and the output in the folder, so a PDF that was
        // written and then rejected has to be removed.
        EXPECT_EQ((std::vector<std::string>{"a.jpg", "b.jpg", "out.pdf"}), names);
        if (changed) {
            EXPECT_EQ(0, r);
            EXPECT_EQ(paths[1] + ": the file changed while it was being read; convert it again "
                                 "once it is complete",
                      std::string(error));
            EXPECT_EQ("previous", readText(out));
            // The change is the error to report, so a warning about the cut data would only
            // distract from it.
            EXPECT_EQ("", warnings);
        } else {
            EXPECT_EQ(1, r) << error;
            // The PDF signature at the very start shows that the earlier text was replaced and not
            // added to.
            EXPECT_EQ(0u, readText(out).find("%PDF-"));
            // With its state unchanged the same cut file is accepted as it is: the page is made
            // and the loss becomes a warning.
            EXPECT_EQ("Warning, " + paths[1] +
                          " is cut short: its page shows only the part of the picture its data "
                          "holds\n",
                      warnings);
        }
    }
}

} // namespace
