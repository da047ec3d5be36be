// Groups of pictures and of paths drawn into one picture file in a media folder.
#include "foundation/JXArray.h"
#include "foundation/JXString.h"
#include "image/ImageSavers.h"
#include "support/WordTestSupport.h"
#include "word/JXDocxRunImage.h"
#include "word/JXDocxRunPath.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace wordtest;

namespace {

// Gives each test a fresh temporary folder and checks that a group of pictures or paths becomes
// one image run whose file exists on disk. The source pictures are real PNG files written into
// that folder, so merging has pixels to read. The folder's path is set before each test body, used
// by the picture builder and the path test, and removed with its contents afterwards.
class PictureMergeTest : public WordTest {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/jxwordmediaXXXXXX";
        // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
        // array and is copied only after the call.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        WordTest::SetUp();
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the base fixture finishes while the folder still exists.
        WordTest::TearDown();
        std::string cmd = "rm -rf '" + dir_ + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }

    // A 20 x 20 pixel picture of one colour placed at the box.
    JXDocxRunImage* picture(const char* name, float x, float y, float w, float h, int index) {
        std::string path = dir_ + "/" + name + ".PNG";
        // Three bytes a pixel, 1200 in all, each 200: a plain light grey.
        std::vector<unsigned char> pixels(20 * 20 * 3, 200);
        EXPECT_EQ(png_utils_save_buffer_to_png(path.c_str(), pixels.data(), 20, 20, 2), 1);
        auto* info = new JXDocxImageInfo();
        info->displayX = x;
        info->displayY = y;
        info->displayWidth = w;
        info->displayHeight = h;
        // Scales the unit square to the box and moves it into place: for a 50 by 50 box at 100,
        // 100 the corner 1, 1 lands on 150, 150.
        info->transform = JXTransform{w, 0, 0, h, x, y};
        info->imageID = new JXString(-1, name);
        info->fileName = new JXString("%s.PNG", name);
        info->width = info->height = 20;
        auto* r = new JXDocxRunImage();
        r->setImageInfo(info);
        info->release();
        r->imagePath = new JXString(-1, path.c_str());
        r->runImageTitle = new JXString(-1, name);
        r->setPdfScanIndex(index);
        return r;
    }

    std::string dir_;
};

// A null path or a directory counts as no file.
bool isFile(JXString* path) {
    struct stat st;
    return path != nullptr && stat(path->buffer, &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

TEST_F(PictureMergeTest, PicturesMergeIntoOneFile) {
    JXDocxRunImage* a = picture("a", 100, 100, 50, 50, 3);
    // The boxes span 100 to 150 and 140 to 190 across, overlapping by 10, so the merged box is 90
    // wide rather than 100.
    JXDocxRunImage* b = picture("b", 140, 100, 50, 50, 4);
    a->pictZIndex = 7;
    JXArray* both = arrayOf({a, b});
    // Requests outside the limits are pulled to the nearest one. Across 90 points, 600 gives 750
    // pixels and 72 gives 90.
    struct Case {
        int asked, used;
    } cases[] = {{1000, 600}, {50, 72}};
    for (const Case& c : cases) {
        JXDocxRunImage* merged =
            JXDocxRunImage::MergeRunImageArray2RunImage(both, JXSize{612, 792}, c.asked);
        ASSERT_NE(merged, nullptr) << c.asked;
        EXPECT_TRUE(isFile(merged->imagePath));
        JXDocxImageInfo* info = merged->imageInfo;
        EXPECT_NEAR(info->displayX, 100, 1);
        EXPECT_NEAR(info->displayWidth, 90, 1);
        EXPECT_EQ(info->width, static_cast<int>(c.used * info->displayWidth / 72)) << c.asked;
        EXPECT_NEAR(info->hres, c.used, 1);
        // The merged run starts at the first picture's index and covers both, 3 and 4.
        EXPECT_EQ(merged->pdfScanIndex, 3);
        EXPECT_EQ(merged->pdfScanLength, 2);
        EXPECT_TRUE(info->fileName->isEqualToString(merged->imagePath->lastPathComponent()))
            << "the merged picture names its own file";
        merged->release();
    }
    // Merging changes its input: two cases take this from 7 to 9, so adding a case above raises
    // the expected value.
    EXPECT_EQ(a->pictZIndex, 9) << "raised once per merge";
    both->release();
    a->release();
    b->release();
}

TEST_F(PictureMergeTest, PathsRenderIntoOneFile) {
    JXDocxRunPath* line = makeLine(10, 10, 110, 10, strokedWith(2), 4);
    JXDocxRunPath* box = makeRect(20, 20, 40, 40, filledWith(255, 0, 0), 5);
    // Only the first path is marked, and the image made from the group must not carry the mark.
    line->isInAnnotation = true;
    JXArray* group = arrayOf({line, box});
    JXString* folder = new JXString(-1, dir_.c_str());
    char name[] = "Merge2Paths";
    JXDocxRunImage* image = JXDocxRunPath::MergeRunPathArray2RunImage(
        group, JXSize{612, 792}, JXTransformIdentity, 0, true, nullptr, name, folder);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(isFile(image->imagePath));
    // Pictures merged above take the first index instead.
    EXPECT_EQ(image->pdfScanIndex, 5) << "takes the place of the last path";
    EXPECT_FALSE(image->isInAnnotation);
    ASSERT_NE(image->imageInfo, nullptr);
    EXPECT_FLOAT_EQ(image->imageInfo->hres, 72);
    EXPECT_GT(image->imageInfo->displayWidth, 0);
    image->release();
    folder->release();
    group->release();
    line->release();
    box->release();
}
