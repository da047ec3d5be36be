// A program copied without its resource folder: txt and csv keep the Japanese and Chinese text
// of fonts that are not embedded, whose CMaps then come from the system's CMap folder; the
// formats that need the templates are refused with one line that names the folder.
#include "testsupport/Files.h"
#include "testsupport/RunCommand.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

using jx_test::quote;

// Exit status and standard error of one conversion.
jx_test::RunResult convert(const std::string& program, const std::string& input,
                           const std::string& output) {
    return jx_test::run(quote(program) + " -a VAD2Ivivi -i " + quote(input) + " -o " +
                        quote(output) + " 2>&1 >/dev/null");
}

} // namespace

TEST(ResourceFolder, WithoutItTxtAndCsvKeepCJKTextAndOtherFormatsNameIt) {
    const std::string bundled = std::string(JX_BIN_DIR) + "/VIVIZOzovavari";
    const std::string corpus = JX_CORPUS_DIR;
    if (access(bundled.c_str(), X_OK) != 0 ||
        access((corpus + "/noembed-sjis.pdf").c_str(), R_OK) != 0 ||
        access(JX_CMAP_SOURCE_DIR "/Adobe-Japan1", R_OK) != 0)
        GTEST_SKIP() << "program, corpus or the system's CMaps missing";
    jx_test::TempFolder folder("jx_no_resources_");
    const std::string alone = folder.file("VIVIZOzovavari");
    ASSERT_EQ(jx_test::run("cp " + quote(bundled) + " " + quote(alone)).status, 0);

    // Shift-JIS codes through a predefined CMap, and CIDs of a vertical Identity font.
    for (const char* name : {"noembed-sjis", "vertical"}) {
        const std::string input = corpus + "/" + name + ".pdf";
        const std::string with = folder.file("with.txt"), without = folder.file("without.txt");
        ASSERT_EQ(convert(bundled, input, with).status, 0) << name;
        jx_test::RunResult r = convert(alone, input, without);
        EXPECT_EQ(r.status, 0) << name << "\n" << r.out;
        EXPECT_EQ(r.out, "") << name;
        EXPECT_NE(jx_test::readFile(with).find("あいうえお"), std::string::npos) << name;
        EXPECT_EQ(jx_test::readFile(without), jx_test::readFile(with)) << name;
    }
    const std::string csv = folder.file("v.csv");
    EXPECT_EQ(convert(alone, corpus + "/vertical.pdf", csv).status, 0);
    EXPECT_NE(jx_test::readFile(csv + "/Sheet 1.csv").find("\x42\x30\x44\x30"), std::string::npos)
        << "あい in UTF-16LE";

    jx_test::RunResult docx = convert(alone, corpus + "/vertical.pdf", folder.file("v.docx"));
    EXPECT_EQ(docx.status, 1);
    EXPECT_EQ(docx.out, "Error, cannot write " + folder.file("v.docx") + ": the resource folder " +
                            folder.file("Resources.bundle") +
                            " is missing (copy it beside the program)\n");
    EXPECT_NE(access(folder.file("v.docx").c_str(), F_OK), 0);
}
