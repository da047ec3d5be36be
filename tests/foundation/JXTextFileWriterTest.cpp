/*
 * Checks the bytes a plain text writer leaves in a file and the flags it raises when it cannot
 * write. The first test writes a page, closes it, then merges it into a second file with
 * writeFile; the page must be closed before it is copied so that its bytes are on disk. The second
 * test uses a path that cannot be opened and a full device.
 */
#include "foundation/JXTextFileWriter.h"

#include "foundation/JXObject.h"
#include "foundation/JXString.h"
#include "support/FoundationTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

using jx_test::C;
using jx_test::readFile;

class JXTextFileWriterTest : public jx_test::FolderTest {
protected:
    static JXTextFileWriter* open(const std::string& p, bool bom) {
        return jx_test::openWriter<JXTextFileWriter>(p, bom);
    }
};

TEST_F(JXTextFileWriterTest, BytesPassUnchangedAndPagesMergeWhole) {
    std::string page = dir_ + "/page-1.txt";
    JXTextFileWriter* pw = open(page, false);
    ASSERT_TRUE(pw->isOk());
    pw->writeCharacters(C("<a href=\"x\">&\x01"));
    pw->writeLineBreak();
    pw->writeNChars(C("z\0y"), 3); // counted bytes, zero included
    pw->closeFile();
    EXPECT_FALSE(pw->hasError());
    pw->release(true);

    std::string emptyPage = dir_ + "/page-2.txt";
    { std::ofstream f(emptyPage); }

    std::string doc = dir_ + "/doc.txt";
    JXTextFileWriter* dw = open(doc, true);
    EXPECT_TRUE(dw->writeFile(C(page.c_str())));
    EXPECT_TRUE(dw->writeFile(C(emptyPage.c_str())));
    // A source that cannot be opened gives false, but it is no error of the writer itself:
    // hasError is still false after the close.
    EXPECT_FALSE(dw->writeFile(C((dir_ + "/none.txt").c_str())));
    std::string emptyFormat;
    dw->writeCharactersFormat(emptyFormat.c_str(), 0);
    dw->writeCharactersFormat("%s", "");
    dw->writeCharactersFormat("%d%%|%s", 50, "%n");
    dw->writeIndentation();
    dw->closeFile();
    EXPECT_FALSE(dw->hasError());
    dw->release(true);

    // The length is given because the text holds a zero byte, at which a plain literal would end.
    // The 27 bytes are 3 of mark, 18 of page and 6 of formatted text.
    EXPECT_EQ(readFile(doc), std::string("\xEF\xBB\xBF<a href=\"x\">&\x01\nz\0y50%|%n", 27));
}

TEST_F(JXTextFileWriterTest, FailuresAreReported) {
    JXTextFileWriter* w = open("/nonexistent-dir/x.txt", false);
    EXPECT_FALSE(w->isOk());
    w->writeCharacters(C("ignored"));
    EXPECT_FALSE(w->writeFile(C("/etc/hostname")));
    EXPECT_TRUE(w->hasError());
    w->release(true);

    JXTextFileWriter* full = open("/dev/full", false);
    if (full->isOk()) {
        full->writeCharacters(C("x"));
        full->closeFile();
        EXPECT_TRUE(full->hasError());
    }
    full->release(true);
}

} // namespace
