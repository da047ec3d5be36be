// The page scanner exports each embedded image of a page into the media folder once per scan.
#include "../pdf/support/PdfBuilder.h"
#include "scan/PDXDocument.h"
#include "scan/PDXScanner.h"
#include "scan/PDXXObject.h"
#include "fonts/GlobalParams.h"
#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXString.h"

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

// An 8 x 8 baseline RGB JPEG.
const char kJpeg[] =
    "\xff\xd8\xff\xe0\x00\x10\x4a\x46\x49\x46\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00"
    "\xff\xdb\x00\x43\x00\x10\x0b\x0c\x0e\x0c\x0a\x10\x0e\x0d\x0e\x12\x11\x10\x13\x18"
    "\x28\x1a\x18\x16\x16\x18\x31\x23\x25\x1d\x28\x3a\x33\x3d\x3c\x39\x33\x38\x37\x40"
    "\x48\x5c\x4e\x40\x44\x57\x45\x37\x38\x50\x6d\x51\x57\x5f\x62\x67\x68\x67\x3e\x4d"
    "\x71\x79\x70\x64\x78\x5c\x65\x67\x63\xff\xdb\x00\x43\x01\x11\x12\x12\x18\x15\x18"
    "\x2f\x1a\x1a\x2f\x63\x42\x38\x42\x63\x63\x63\x63\x63\x63\x63\x63\x63\x63\x63\x63"
    "\x63\x63\x63\x63\x63\x63\x63\x63\x63\x63\x63\x63\x63\x63\x63\x63\x63\x63\x63\x63"
    "\x63\x63\x63\x63\x63\x63\x63\x63\x63\x63\x63\x63\x63\x63\x63\x63\x63\x63\xff\xc0"
    "\x00\x11\x08\x00\x08\x00\x08\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01\xff\xc4\x00"
    "\x1f\x00\x00\x01\x05\x01\x01\x01\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x01"
    "\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\xff\xc4\x00\xb5\x10\x00\x02\x01\x03\x03"
    "\x02\x04\x03\x05\x05\x04\x04\x00\x00\x01\x7d\x01\x02\x03\x00\x04\x11\x05\x12\x21"
    "\x31\x41\x06\x13\x51\x61\x07\x22\x71\x14\x32\x81\x91\xa1\x08\x23\x42\xb1\xc1\x15"
    "\x52\xd1\xf0\x24\x33\x62\x72\x82\x09\x0a\x16\x17\x18\x19\x1a\x25\x26\x27\x28\x29"
    "\x2a\x34\x35\x36\x37\x38\x39\x3a\x43\x44\x45\x46\x47\x48\x49\x4a\x53\x54\x55\x56"
    "\x57\x58\x59\x5a\x63\x64\x65\x66\x67\x68\x69\x6a\x73\x74\x75\x76\x77\x78\x79\x7a"
    "\x83\x84\x85\x86\x87\x88\x89\x8a\x92\x93\x94\x95\x96\x97\x98\x99\x9a\xa2\xa3\xa4"
    "\xa5\xa6\xa7\xa8\xa9\xaa\xb2\xb3\xb4\xb5\xb6\xb7\xb8\xb9\xba\xc2\xc3\xc4\xc5\xc6"
    "\xc7\xc8\xc9\xca\xd2\xd3\xd4\xd5\xd6\xd7\xd8\xd9\xda\xe1\xe2\xe3\xe4\xe5\xe6\xe7"
    "\xe8\xe9\xea\xf1\xf2\xf3\xf4\xf5\xf6\xf7\xf8\xf9\xfa\xff\xc4\x00\x1f\x01\x00\x03"
    "\x01\x01\x01\x01\x01\x01\x01\x01\x01\x00\x00\x00\x00\x00\x00\x01\x02\x03\x04\x05"
    "\x06\x07\x08\x09\x0a\x0b\xff\xc4\x00\xb5\x11\x00\x02\x01\x02\x04\x04\x03\x04\x07"
    "\x05\x04\x04\x00\x01\x02\x77\x00\x01\x02\x03\x11\x04\x05\x21\x31\x06\x12\x41\x51"
    "\x07\x61\x71\x13\x22\x32\x81\x08\x14\x42\x91\xa1\xb1\xc1\x09\x23\x33\x52\xf0\x15"
    "\x62\x72\xd1\x0a\x16\x24\x34\xe1\x25\xf1\x17\x18\x19\x1a\x26\x27\x28\x29\x2a\x35"
    "\x36\x37\x38\x39\x3a\x43\x44\x45\x46\x47\x48\x49\x4a\x53\x54\x55\x56\x57\x58\x59"
    "\x5a\x63\x64\x65\x66\x67\x68\x69\x6a\x73\x74\x75\x76\x77\x78\x79\x7a\x82\x83\x84"
    "\x85\x86\x87\x88\x89\x8a\x92\x93\x94\x95\x96\x97\x98\x99\x9a\xa2\xa3\xa4\xa5\xa6"
    "\xa7\xa8\xa9\xaa\xb2\xb3\xb4\xb5\xb6\xb7\xb8\xb9\xba\xc2\xc3\xc4\xc5\xc6\xc7\xc8"
    "\xc9\xca\xd2\xd3\xd4\xd5\xd6\xd7\xd8\xd9\xda\xe2\xe3\xe4\xe5\xe6\xe7\xe8\xe9\xea"
    "\xf2\xf3\xf4\xf5\xf6\xf7\xf8\xf9\xfa\xff\xda\x00\x0c\x03\x01\x00\x02\x11\x03\x11"
    "\x00\x3f\x00\xc8\xa2\x8a\x2b\x90\xfa\x83\xff\xd9";

std::string jpegBytes() {
    return std::string(kJpeg, sizeof(kJpeg) - 1);
}

// Raw bytes wrapped as zlib data in one stored deflate block.
std::string storedZlib(const std::string& raw) {
    std::string out = "\x78\x01";
    out += '\x01';
    uint16_t len = (uint16_t)raw.size();
    out += (char)(len & 0xff);
    out += (char)(len >> 8);
    out += (char)(~len & 0xff);
    out += (char)((~len >> 8) & 0xff);
    out += raw;
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    uint32_t adler = (b << 16) | a;
    for (int shift = 24; shift >= 0; shift -= 8)
        out += (char)((adler >> shift) & 0xff);
    return out;
}

std::string stream(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
}

// One page drawing the JPEG twice and the Flate image once, offsets computed.
std::string makeImagePage() {
    std::string rgb;
    const unsigned char pixels[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    rgb.assign((const char*)pixels, sizeof(pixels));
    std::string content = "q 50 0 0 50 10 10 cm /Im1 Do Q q 20 0 0 20 100 100 cm /Im2 Do Q "
                          "q 30 0 0 30 200 200 cm /Im1 Do Q";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R "
        "/Resources << /XObject << /Im1 5 0 R /Im2 6 0 R >> >> >>",
        stream("", content),
        stream("/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceRGB "
               "/BitsPerComponent 8 /Filter /DCTDecode",
               jpegBytes()),
        stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
               "/BitsPerComponent 8 /Filter /FlateDecode",
               storedZlib(rgb)),
    };
    return PdfBuilder::fromObjects(objects, "%PDF-1.4\n");
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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
        media_ = folder_ + "/tempMedia";
    }

    void TearDown() override {
        unlink(pdf_.c_str());
        for (const std::string& name : listFolder(media_))
            unlink((media_ + "/" + name).c_str());
        rmdir(media_.c_str());
        rmdir(folder_.c_str());
    }

    // Scans the page and returns the image events; the files stay until TearDown.
    ImageRecorder scan(bool skipImages) {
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
        ASSERT_GT(s->file.size(), media_.size() + 1);
        EXPECT_EQ(s->file.substr(0, media_.size() + 1), media_ + "/");
        EXPECT_EQ(access(s->file.c_str(), R_OK), 0) << s->file;
    }
    EXPECT_EQ(listFolder(media_).size(), 2u);
    struct stat st {};
    ASSERT_EQ(stat(media_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u); // private to the user converting

    EXPECT_EQ(jpeg.file.substr(jpeg.file.size() - 5), ".JPEG");
    EXPECT_EQ(readFile(jpeg.file), jpegBytes());
    EXPECT_EQ(flate.file.substr(flate.file.size() - 4), ".PNG");
    EXPECT_EQ(readFile(flate.file).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

TEST_F(ScannerImagesTest, SkippedImagesWriteNothing) {
    ImageRecorder rec = scan(true);
    EXPECT_TRUE(rec.images.empty());
    EXPECT_TRUE(listFolder(media_).empty());
}
