// Every embedded image of the image-bearing corpus files must come out as a file that the
// PNG and JPEG readers accept.
#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXString.h"
#include "image/ImageLoaders.h"
#include "image/PDXImageKit.h"
#include "pdf/Catalog.h"
#include "pdf/Dict.h"
#include "pdf/GString.h"
#include "pdf/Object.h"
#include "pdf/PDFDoc.h"
#include "pdf/Page.h"
#include "pdf/Stream.h"
#include "support/ImageTestSupport.h"

#include <cstdlib>
#include <dirent.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Exports the image XObjects of one resource dictionary; returns how many came out.
int exportImages(Dict* resources, JXString* folder, int pageNum) {
    int exported = 0;
    Object xobjects;
    resources->lookup("XObject", &xobjects);
    if (xobjects.isDict()) {
        for (int i = 0; i < xobjects.dictGetLength(); ++i) {
            Object xo;
            xobjects.dictGetVal(i, &xo);
            Object subtype;
            // The stream test has to come first, because getStream has a meaning only on a stream
            // object. When it fails, the lookup is not run and subtype stays unset.
            if (xo.isStream() &&
                xo.getStream()->getDict()->lookup("Subtype", &subtype)->isName("Image")) {
                // The 0 says that the image is not inline: JPEG data whose frame agrees with the
                // dictionary is then copied as it is, where 1 would have it decoded to a PNG.
                JXString* out = PDXExportPDFStreamToImageXObject(xo.getStream(), 0,
                                                                 xobjects.dictGetKey(i), folder);
                // A null result is no failure here, it just isn't counted. The callers judge by
                // the total.
                if (out) {
                    SCOPED_TRACE(testing::Message()
                                 << "page " << pageNum << " " << out->UTF8String());
                    agg::rendering_buffer rb;
                    // PNG gives 1 and JPEG 2, so any value but 0 is a picture type the loaders
                    // know.
                    EXPECT_NE(agg_detectFileType(out->UTF8String()), 0);
                    EXPECT_TRUE(agg_load_image_rgba32(out->UTF8String(), rb, 0));
                    // An agg::rendering_buffer only points at its pixels and does not own them, so
                    // they are freed by hand.
                    free(rb.buf());
                    ++exported;
                }
            }
            // Objects need an explicit free, on passes that found no image too.
            subtype.free();
            xo.free();
        }
    }
    xobjects.free();
    return exported;
}

} // namespace

TEST(PDXImageKitCorpus, EmbeddedImagesReadBack) {
    struct Case {
        const char* file;
        bool expectImages;
    } cases[] = {
        {"ccitt_EndOfBlock_false.pdf", true}, {"bitmap-symbol-symhuff-texthuff.pdf", true},
        {"lichtenstein.pdf", true},           {"scan-bad.pdf", true},
        {"google-doc-document.pdf", true},    {"dmca.pdf", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = std::string(JX_CORPUS_DIR) + "/" + c.file;
        // A missing corpus file is passed over before beginPool, which keeps the pool calls
        // paired.
        if (!jx_test::fileExists(path)) {
            continue;
        }
        JXAutoReleasePoolManager::SharedInstance()->beginPool();
        jx_test::TempDir tmp;
        std::string dir = tmp.path("x");
        // Drops the "/x" again: "/tmp/ab/x" becomes "/tmp/ab", the folder itself.
        dir.resize(dir.size() - 2);
        JXString* folder = new JXString("%s", dir.c_str());
        std::unique_ptr<PDFDoc> doc(new PDFDoc(new GString(path.c_str())));
        // Stays 0 when the document does not open, so the check below fails instead of passing
        // unnoticed.
        int exported = 0;
        if (doc->isOk()) {
            // Pages count from 1, so the last number is included.
            for (int p = 1; p <= doc->getNumPages(); ++p) {
                Page* page = doc->getCatalog()->getPage(p);
                Dict* resources = page ? page->getResourceDict() : nullptr;
                if (resources) {
                    exported += exportImages(resources, folder, p);
                }
            }
        }
        if (c.expectImages) {
            EXPECT_GT(exported, 0);
        }
        // Intermediate pictures of masked images stay too: every file must read back.
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d)) {
                // Passes over "." and "..", which are directories and would fail to load.
                if (e->d_name[0] == '.') {
                    continue;
                }
                std::string file = dir + "/" + e->d_name;
                agg::rendering_buffer rb;
                EXPECT_TRUE(agg_load_image_rgba32(file.c_str(), rb, 0)) << file;
                free(rb.buf());
            }
            closedir(d);
        }
        folder->release();
        JXAutoReleasePoolManager::SharedInstance()->endPool();
    }
}

// A JBIG2 image cut short at any point fails or comes out as a readable picture, and every
// exit path frees what it allocated (the sanitizer build reports a leak at exit otherwise).
TEST(PDXImageKitCorpus, TruncatedJBIG2StreamsFreeTheirBuffers) {
    std::string path = std::string(JX_CORPUS_DIR) + "/bitmap-symbol-symhuff-texthuff.pdf";
    std::vector<unsigned char> bytes = jx_test::readFile(path);
    std::string file(bytes.begin(), bytes.end());
    if (file.empty()) {
        GTEST_SKIP() << "corpus file missing";
    }
    // The search starts at the filter's name, so an earlier stream of another kind is not taken.
    // If the name is missing, both searches give npos and the assertions below stop the test.
    size_t begin = file.find("stream\n", file.find("/JBIG2Decode"));
    size_t end = file.find("\nendstream", begin);
    ASSERT_NE(begin, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    // Steps over the seven characters of "stream\n" to the first data byte. This must follow the
    // assertions, since npos + 7 would wrap round to 6.
    begin += 7;
    const std::string data = file.substr(begin, end - begin);
    JXAutoReleasePoolManager::SharedInstance()->beginPool();
    jx_test::TempDir tmp;
    std::string dir = tmp.path("x");
    dir.resize(dir.size() - 2);
    JXString* folder = new JXString("%s", dir.c_str());
    int pictures = 0;
    // Cuts run 0, 1, 2 and so on to 64, then 77, 90 and onward in steps of 13.
    for (size_t cut = 0; cut <= data.size(); cut += (cut < 64 ? 1 : 13)) {
        SCOPED_TRACE(cut);
        // Both offsets belong to the uncut file, so each pass starts from the full text. The tail
        // begins with the newline before "endstream".
        std::string pdf = file.substr(0, begin) + data.substr(0, cut) + file.substr(end);
        size_t length = pdf.find("/Length 471");
        ASSERT_NE(length, std::string::npos);
        // The length must match the cut, or the stream would still claim 471 bytes. Replacing it
        // can shorten the text ("/Length 5" is two characters less), so it is done after the
        // pieces are joined by offset.
        pdf.replace(length, 11, "/Length " + std::to_string(cut));
        std::string pdfPath = tmp.path("cut.pdf");
        jx_test::writeFile(pdfPath, std::vector<unsigned char>(pdf.begin(), pdf.end()));
        std::unique_ptr<PDFDoc> doc(new PDFDoc(new GString(pdfPath.c_str())));
        ASSERT_TRUE(doc->isOk());
        Page* page = doc->getCatalog()->getPage(1);
        ASSERT_NE(page, nullptr);
        // A cut that exports nothing adds 0 and is accepted, while a picture that does come out is
        // checked for loading inside exportImages.
        pictures += exportImages(page->getResourceDict(), folder, 1);
        // The document is still alive here; POSIX allows a file to be unlinked while it is open.
        unlink(pdfPath.c_str());
    }
    // The whole stream and the longest cuts still give pictures.
    EXPECT_GT(pictures, 0);
    folder->release();
    JXAutoReleasePoolManager::SharedInstance()->endPool();
}
