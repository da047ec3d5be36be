// Names are printed with their control characters escaped: a file named to look like a message
// line ("x\nError, ...") prints as one name on its own line, never as a line of its own.
#include "image/ImageSavers.h"
#include "support/ProgramRun.h"
#include "testsupport/Files.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace app_test;
using jx_test::writeFile;

namespace {

const std::string kForged = "x\nError, cannot convert everything";
const std::string kShown = "x\\nError, cannot convert everything";

// The lines of a text that start with the prefix.
size_t linesStartingWith(const std::string& text, const std::string& prefix) {
    size_t count = 0;
    for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
        count += text.compare(at, prefix.size(), prefix) == 0;
        if (text.find('\n', at) == std::string::npos)
            break;
    }
    return count;
}

} // namespace

TEST(NamesInMessages, ControlCharactersInNamesAreEscapedInEveryMessage) {
    SKIP_WITHOUT_PROGRAM();
    Scene s;
    std::vector<unsigned char> pixels(8 * 8 * 3, 90);
    mkdir((s.run + "/good").c_str(), 0755);
    mkdir((s.run + "/bad").c_str(), 0755);
    for (const char* folder : {"good", "bad"})
        ASSERT_EQ(jpeg_utils_save_buffer_to_jpeg((s.run + "/" + folder + "/a.jpg").c_str(),
                                                 pixels.data(), 8, 8, 90, JXImagePixelFormatRGB),
                  1);
    ASSERT_EQ(jpeg_utils_save_buffer_to_jpeg((s.run + "/good/" + kForged + ".jpg").c_str(),
                                             pixels.data(), 8, 8, 90, JXImagePixelFormatRGB),
              1);
    writeFile(s.run + "/bad/" + kForged + ".png", "no picture");
    writeFile(s.run + "/" + kForged + ".txt", "caf\xC3\xA9\n\xFF\n");
    const struct {
        std::vector<std::string> args;
        int status;
        size_t errorLines; // lines on standard error, each naming the forged name escaped
    } cases[] = {
        // A folder of images found and converted: the name is on its "Found:" line alone.
        {{"-a", "Images2PDF", "-i", "good", "-o", "good.pdf"}, 0, 0},
        // An image that cannot be used: one line says so.
        {{"-a", "Images2PDF", "-i", "bad", "-o", "bad.pdf"}, 1, 1},
        // A text with a stray byte: one warning.
        {{"-a", "Text2Word", "-i", kForged + ".txt", "-o", "t.docx"}, 0, 1},
        // A missing input and an output that cannot be written.
        {{"-a", "VAD2Ivivi", "-i", kForged + ".pdf", "-o", "o.txt"}, 1, 1},
        {{"-a", "VAD2Ivivi", "-i", "in.pdf", "-o", "missing/" + kForged + ".txt"}, 1, 1},
    };
    for (const auto& c : cases) {
        const std::string what = c.args[1] + " " + c.args[3];
        Result r = s.go(c.args);
        EXPECT_EQ(r.status, c.status) << what << "\n" << r.err;
        EXPECT_EQ(lineCount(r.err), c.errorLines) << what << "\n" << r.err;
        EXPECT_EQ(linesStartingWith(r.err, "Error, cannot convert everything"), 0u) << r.err;
        EXPECT_EQ(linesStartingWith(r.out, "Error, cannot convert everything"), 0u) << r.out;
        if (c.errorLines > 0)
            EXPECT_NE(r.err.find(kShown), std::string::npos) << what << "\n" << r.err;
        else
            EXPECT_NE(r.out.find("Found: good/" + kShown + ".jpg\n"), std::string::npos) << r.out;
    }
}
