// The page scanner exports each embedded image of a page into the media folder once per scan.
#include "../pdf/support/PdfBuilder.h"
#include "fonts/GlobalParams.h"
#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXString.h"
#include "scan/PDXDocument.h"
#include "scan/PDXScanner.h"
#include "scan/PDXXObject.h"
#include "testsupport/TestJpeg.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Raw bytes wrapped as zlib data in one stored deflate block.
std::string storedZlib(const std::string& raw) {
    // The two header bytes read as one number, 7801 hex or 30721, must be a multiple of 31, and
    // they are. The next byte, 01, marks the last block and the stored type, so the data follows
    // uncompressed.
    std::string out = "\x78\x01";
    out += '\x01';
    // A stored block has a 16-bit length, so raw may hold at most 65535 bytes. The length goes low
    // byte first, followed by its complement: 12 bytes of pixels give 0C 00 F3 FF.
    uint16_t len = (uint16_t)raw.size();
    out += (char)(len & 0xff);
    out += (char)(len >> 8);
    out += (char)(~len & 0xff);
    out += (char)((~len >> 8) & 0xff);
    out += raw;
    // This is the Adler-32 checksum of the raw bytes: a starts at 1 and adds each byte, b adds up
    // the values of a. After a single byte 255 both are 256.
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    uint32_t adler = (b << 16) | a;
    // Unlike the block length, the checksum is written high byte first.
    for (int shift = 24; shift >= 0; shift -= 8)
        out += (char)((adler >> shift) & 0xff);
    return out;
}

// Length counts the data alone; the newline before endstream is not part of it. An empty dict is
// fine and is used for the page content.
std::string stream(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
}

// One page drawing the JPEG twice and the Flate image once, offsets computed.
std::string makeImagePage() {
    std::string rgb;
    const unsigned char pixels[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    // The size is given explicitly because the pixels contain zero bytes, which would end a C
    // string early.
    rgb.assign((const char*)pixels, sizeof(pixels));
    std::string content = "q 50 0 0 50 10 10 cm /Im1 Do Q q 20 0 0 20 100 100 cm /Im2 Do Q "
                          "q 30 0 0 30 200 200 cm /Im1 Do Q";
    // References go by position: 5 0 R is the fifth entry, the JPEG, and 6 0 R the sixth. An entry
    // inserted in between shifts the numbers, and the references must follow.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R "
        "/Resources << /XObject << /Im1 5 0 R /Im2 6 0 R >> >> >>",
        stream("", content),
        stream("/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceRGB "
               "/BitsPerComponent 8 /Filter /DCTDecode",
               jx_test::jpegBytes()),
        stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
               "/BitsPerComponent 8 /Filter /FlateDecode",
               storedZlib(rgb)),
    };
    return PdfBuilder::fromObjects(objects, "%PDF-1.4\n");
}

// A file that cannot be opened reads as an empty string, so the comparison fails instead of the
// test crashing.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A folder that does not exist gives the same empty list as an empty one, so callers cannot tell
// the two apart.
std::vector<std::string> listFolder(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        }
        closedir(d);
    }
    return names;
}

// What one image event showed. The item pointer serves only to compare identities: the scanner is
// gone when the tests look at it, so it must not be followed. The texts are copies for the same
// reason.
struct Seen {
    const void* item;
    std::string file;
    std::string name;
};

struct ImageRecorder : PDXScannerDelegate {
    std::vector<Seen> images;
    void PDXScannerDelegate_didScanImage(PDXScanner*, GfxState*, PDXXObjectImage* image) override {
        const char* f = image->filePath ? image->filePath->UTF8String() : nullptr;
        images.push_back({image, f ? f : "", image->name});
    }
};

class ScannerImagesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string cfg =
            std::string(JX_BIN_DIR) + "/Resources.bundle/JXPDFParser.bundle/PDFCMap/cmapfile";
        GlobalParams::PDXSetupGlobalParams(cfg.c_str());
    }

    void SetUp() override {
        // The template must be a writable array, since mkstemps fills in the X characters; 4 is
        // the length of the suffix after them.
        char path[] = "/tmp/jx_scanimg_XXXXXX.pdf";
        int fd = mkstemps(path, 4);
        ASSERT_GE(fd, 0);
        std::string data = makeImagePage();
        ASSERT_EQ(write(fd, data.data(), data.size()), (ssize_t)data.size());
        close(fd);
        pdf_ = path;
        char folder[] = "/tmp/jx_scanimg_dir_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
        // The path is only noted here, not created. It has to match the subfolder the scanner
        // writes to.
        media_ = folder_ + "/tempMedia";
    }

    // rmdir removes only empty folders, so the files go first, then the media folder, then its
    // parent.
    void TearDown() override {
        unlink(pdf_.c_str());
        for (const std::string& name : listFolder(media_))
            unlink((media_ + "/" + name).c_str());
        rmdir(media_.c_str());
        rmdir(folder_.c_str());
    }

    // Scans the page and returns the image events; the files stay until TearDown.
    ImageRecorder scan(bool skipImages) {
        // The scanner holds a pointer to this local recorder, so it must be destroyed before the
        // function returns. The inner block sees to that, and also ends the document before the
        // pool is closed.
        ImageRecorder rec;
        JXAutoReleasePoolManager::SharedInstance()->beginPool();
        {
            auto* p = new JXString(-1L, pdf_.c_str());
            PDXDocument doc(p, nullptr, nullptr, nullptr);
            p->release();
            EXPECT_TRUE(doc.isOpenSuccess());
            auto* tmp = new JXString(-1L, folder_.c_str());
            PDXScanner scanner(&rec, tmp, nullptr);
            tmp->release();
            // A completed scan returns -3, not 0.
            EXPECT_EQ(scanner.scanPageAtIndex(doc.getPage(1), 1, skipImages, true), -3);
        }
        JXAutoReleasePoolManager::SharedInstance()->endPool();
        return rec;
    }

    std::string pdf_, folder_, media_;
};

} // namespace

TEST_F(ScannerImagesTest, ExportsEachImageOnceIntoTheMediaFolder) {
    ImageRecorder rec = scan(false);
    // Three draws give three events, in drawing order. The check stops the test here because the
    // lines below index the list.
    ASSERT_EQ(rec.images.size(), 3u);
    const Seen& jpeg = rec.images[0];
    const Seen& flate = rec.images[1];
    // Items are named by the interpreter's key, which starts with the XObject name.
    EXPECT_EQ(jpeg.name.rfind("Im1", 0), 0u) << jpeg.name;
    EXPECT_EQ(flate.name.rfind("Im2", 0), 0u) << flate.name;
    // The second draw of Im1 reuses the item of the first.
    EXPECT_EQ(rec.images[2].item, jpeg.item);
    EXPECT_EQ(rec.images[2].file, jpeg.file);
    EXPECT_NE(flate.item, jpeg.item);

    for (const Seen* s : {&jpeg, &flate}) {
        // The path must be longer than the folder and its slash, which also keeps the substr calls
        // below within range.
        ASSERT_GT(s->file.size(), media_.size() + 1);
        EXPECT_EQ(s->file.substr(0, media_.size() + 1), media_ + "/");
        EXPECT_EQ(access(s->file.c_str(), R_OK), 0) << s->file;
    }
    // Two files for three draws: the repeated image was not written again.
    EXPECT_EQ(listFolder(media_).size(), 2u);
    struct stat st {};
    ASSERT_EQ(stat(media_.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries, leaving the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0700u); // private to the user converting

    EXPECT_EQ(jpeg.file.substr(jpeg.file.size() - 5), ".JPEG");
    // The JPEG data must arrive byte for byte, not re-encoded. The Flate image becomes a PNG, of
    // which only the eight signature bytes are compared, not the pixels.
    EXPECT_EQ(readFile(jpeg.file), jx_test::jpegBytes());
    EXPECT_EQ(flate.file.substr(flate.file.size() - 4), ".PNG");
    EXPECT_EQ(readFile(flate.file).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

// Skipping suppresses the delegate's events as well as the files. The folder check also holds when
// the media folder was not created at all.
TEST_F(ScannerImagesTest, SkippedImagesWriteNothing) {
    ImageRecorder rec = scan(true);
    EXPECT_TRUE(rec.images.empty());
    EXPECT_TRUE(listFolder(media_).empty());
}
