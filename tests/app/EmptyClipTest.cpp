// What a clip that encloses nothing hides reaches no output: its text, shapes, pictures and
// shadings are written in no format, and what is drawn after the clip's level shows again.
#include "../pdf/support/PdfBuilder.h"
#include "support/ProgramRun.h"
#include "testsupport/Files.h"
#include "testsupport/RunCommand.h"
#include "testsupport/TempFolder.h"
#include "testsupport/TestJpeg.h"

#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// The clips that show nothing, each hiding a word of its own with a red rectangle, a red to
// blue shading and a JPEG; the page's last word is drawn after them all.
struct HidingClip {
    const char* clip;
    const char* word;
};
const HidingClip kClips[] = {
    {"W n", "Nopathword"},
    {"5 5 m W n", "Movedword"},
    {"0 0 9 9 re n W n", "Endedword"},
    {"0 0 0 0 re W n", "Flatword"},
    {"72 500 m 300 700 l W* n", "Lineword"},
};

std::string hiddenPdf() {
    std::string content;
    for (const HidingClip& c : kClips)
        content += std::string("q ") + c.clip + " BT /F1 24 Tf 72 700 Td (" + c.word +
                   ") Tj ET 1 0 0 rg 72 500 200 100 re f /Sh0 sh "
                   "q 100 0 0 100 300 300 cm /Im1 Do Q Q ";
    content += "BT /F1 24 Tf 72 200 Td (Shownword) Tj ET";
    PdfBuilder b("%PDF-1.4\n");
    b.addObject(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.addObject(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.addObject(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                   "/Resources << /Font << /F1 5 0 R >> /XObject << /Im1 6 0 R >> "
                   "/Shading << /Sh0 << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 612 0] "
                   "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> "
                   ">> >> >> >>");
    b.addStream(4, "", content);
    b.addObject(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.addStream(6,
                "/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceRGB "
                "/BitsPerComponent 8 /Filter /DCTDecode",
                jx_test::jpegBytes());
    return b.finish();
}

// Every file under a folder, by its path from there.
void filesUnder(const std::string& folder, const std::string& prefix,
                std::vector<std::string>* out) {
    for (const std::string& n : app_test::listing(folder)) {
        const std::string path = folder + "/" + n;
        if (app_test::isDirectory(path))
            filesUnder(path, prefix + n + "/", out);
        else
            out->push_back(prefix + n);
    }
}

} // namespace

TEST(EmptyClip, NothingItHidesIsWrittenInAnyFormat) {
    SKIP_WITHOUT_PROGRAM();
    if (!app_test::have("/usr/bin/unzip"))
        GTEST_SKIP() << "unzip is missing";
    jx_test::TempFolder root("jx_empty_clip_");
    const std::string run = root.file("run"), tmp = root.file("tmp");
    mkdir(run.c_str(), 0755);
    mkdir(tmp.c_str(), 0755);
    jx_test::writeFile(run + "/in.pdf", hiddenPdf());
    for (const char* format : {"txt", "docx", "html", "pptx", "xlsx", "csv"}) {
        SCOPED_TRACE(format);
        const std::string out = run + "/out." + format;
        app_test::Result r =
            app_test::runIn(run, tmp, {"-a", "VAD2Ivivi", "-i", "in.pdf", "-f", format, "-o", out});
        ASSERT_EQ(r.status, 0) << r.err;
        // The output's files by name, and all their bytes (the CSV's UTF-16 read as ASCII).
        std::vector<std::string> names;
        std::string all;
        if (app_test::isDirectory(out)) {
            filesUnder(out, "", &names);
            for (const std::string& n : names)
                all += jx_test::readFile(out + "/" + n);
        } else if (std::string(format) == "txt") {
            all = jx_test::readFile(out);
        } else {
            std::string list = jx_test::run("unzip -Z1 " + jx_test::quote(out)).out;
            for (size_t at = 0, end; (end = list.find('\n', at)) != std::string::npos; at = end + 1)
                names.push_back(list.substr(at, end - at));
            all = jx_test::run("unzip -p " + jx_test::quote(out)).out;
        }
        if (std::string(format) == "csv")
            all.erase(std::remove(all.begin(), all.end(), '\0'), all.end());
        EXPECT_NE(all.find("Shownword"), std::string::npos);
        for (const HidingClip& c : kClips)
            EXPECT_EQ(all.find(c.word), std::string::npos) << c.clip;
        // No picture, and nothing painted red: the spreadsheets' styles name red of their own.
        for (const std::string& n : names)
            EXPECT_TRUE(n.find("media/") == std::string::npos && n.find("images/") != 0) << n;
        if (std::string(format) == "xlsx" || std::string(format) == "csv")
            continue;
        std::transform(all.begin(), all.end(), all.begin(),
                       [](unsigned char ch) { return (char)std::tolower(ch); });
        EXPECT_EQ(all.find("ff0000"), std::string::npos);
    }
}
