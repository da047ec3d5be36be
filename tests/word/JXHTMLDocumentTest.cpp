/*
 * Runs the last two stages of an HTML conversion, finishing index.html and packaging the work
 * folder, on a folder made by hand instead of by a real conversion. The fixture's prepare builds
 * that folder and opens the shared writer; finish ends the document, releases the writer and then
 * packages the result, so the two must be called in pairs. The tests then read the output back
 * from disk, unzipping it if needed, and compare its files and links with the options chosen.
 * Failure cases remove or block one input between the two calls.
 */
#include "word/JXHTMLDocument.h"

#include "foundation/JXHTMLFileWriter.h"
#include "foundation/JXString.h"
#include "support/WordTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace wordtest;

namespace {

// A file that cannot be opened gives an empty string, the same as an empty file, so tests that
// need the file to exist check for content as well. Binary mode keeps the bytes unchanged.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The mask can be read only by setting it, so it is cleared for a moment and put back at once. It
// belongs to the whole process: a file created by another thread in between would get no mask.
mode_t userMask() {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// Returns 0 both for an empty file and for one that cannot be examined.
size_t fileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
}

// Uses lstat, so a symbolic link counts as existing even if its target is gone.
bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Returns the raw status of system, where 0 means success. The command goes through a shell, so
// callers put single quotes around paths.
int run(const std::string& command) {
    return system(command.c_str());
}

// A scratch folder holding the output and its hidden work folder, removed afterwards.
class JXHTMLDocumentTest : public WordTest {
protected:
    void SetUp() override {
        WordTest::SetUp();
        // mkdtemp writes the final name over the X characters, which is why this is a local array
        // and not a pointer to a literal.
        char name[] = "/tmp/jx-htmldoc-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        root = name;
    }
    void TearDown() override {
        run("rm -rf '" + root + "'");
        WordTest::TearDown();
    }

    // A work folder as the converter leaves it: index.html begun, page files for pages 1
    // and 3 of 3 (page 2 failed), two images either side of the data-URL limit, and the
    // thumbnails folder the exporter prepares (empty: nothing renders into it).
    JXHTMLDocument prepare(const JXDED2IdirOptions& options, const std::string& name) {
        JXHTMLDocument doc(options);
        doc.title = name;
        // The work folder is a hidden neighbour of the output: for the name plain it is
        // .plain.html under root. Each prepare within one test needs a different name, or the
        // mkdir below fails.
        doc.workFolder = root + "/." + name + ".html";
        doc.pageCount = 3;
        doc.pageSize = {612, 792};
        // The folder is private to the user at this stage. OptionMatrix later checks that the
        // finished folder does not keep this mode.
        EXPECT_EQ(mkdir(doc.workFolder.c_str(), 0700), 0);
        EXPECT_EQ(mkdir((doc.workFolder + "/tempMedia").c_str(), 0700), 0);
        EXPECT_EQ(mkdir((doc.workFolder + "/tempMedia/thumbnails").c_str(), 0700), 0);
        const std::string small = doc.workFolder + "/tempMedia/IMG_small.PNG";
        const std::string large = doc.workFolder + "/tempMedia/IMG_large.PNG";
        // One file has exactly the largest size that may be embedded and the other is one byte
        // larger, so mode 2 treats them differently.
        writeFile(small, std::string(JXHTMLDocument::kMaxEmbeddedImageSize, 'a'));
        writeFile(large, std::string(JXHTMLDocument::kMaxEmbeddedImageSize + 1, 'b'));
        doc.mediaFiles = {small, large};
        for (int page : {1, 3}) {
            std::string markup = "\n<!--Page " + std::to_string(page) +
                                 "-->\n<div class=\"jx-pdf-page\" id=\"jx-pdf-page-" +
                                 std::to_string(page) + "\"><p><span>text of page " +
                                 std::to_string(page) + "</span></p>";
            for (const std::string& image : doc.mediaFiles) {
                // The page markup must make the same choice as the packaging, or a page would link
                // an image that was not moved. Both therefore rest on IsImageEmbedded; the data
                // itself is a dummy, as these tests never decode it.
                std::string src =
                    JXHTMLDocument::IsImageEmbedded(options.htmlMergeResources, image.c_str())
                        ? "data:image/png;base64,AAAA"
                        : "./images/" + image.substr(image.rfind('/') + 1);
                markup += "<img class=\"image\" src=\"" + src + "\"></img>";
            }
            markup += "</div>";
            std::string path = doc.workFolder + "/page-" + std::to_string(page) + ".html";
            writeFile(path, markup);
            // Keyed by page number. Page 2 has no entry, which is how a failed page is told from
            // one whose file has been lost.
            doc.pageFiles[page] = path;
        }
        JXString* index = new JXString(-1, (doc.workFolder + "/index.html").c_str());
        // The writer stays open after prepare returns and is kept in the fixture. A second prepare
        // before the writer has been released would overwrite the only pointer to it.
        writer = new JXHTMLFileWriter(index, false);
        index->release();
        JXHTMLDocument::WriteDocumentBegin(writer);
        return doc;
    }

    bool finish(JXHTMLDocument& doc, const std::string& output, std::string* finalPath) {
        // The order matters: the end of the document is written first, then the writer is
        // released, and only then is the folder packaged. If writing the end fails, packageOutput
        // is not called at all.
        bool written = doc.writeDocumentEnd(writer);
        writer->release();
        // Cleared so that the fixture does not keep a pointer it no longer owns.
        writer = nullptr;
        return written && doc.packageOutput(output, finalPath);
    }

    std::string root;
    JXHTMLFileWriter* writer = nullptr;
};

// The markup the body writes, tabs and line breaks removed.
std::string htmlOf(const std::function<void(JXHTMLFileWriter*)>& body) {
    char name[] = "/tmp/jx-htmlsrc-XXXXXX";
    int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    // Only the unique file name is needed, since the writer is given the path and not the
    // descriptor.
    close(fd);
    JXString* path = new JXString(-1, name);
    auto* w = new JXHTMLFileWriter(path, false);
    body(w);
    // The document is ended and the writer released before the file is read back below.
    w->writeEndDocument();
    w->release();
    path->release();
    std::string flat;
    for (char c : readFile(name)) {
        if (c != '\n' && c != '\t') {
            flat += c;
        }
    }
    unlink(name);
    return flat;
}

// Local references (src and href that are no data URL, no link out and no fragment).
std::vector<std::string> localReferences(const std::string& html) {
    std::vector<std::string> refs;
    // Matches only attributes in double quotes; the first group is the value without the quotes.
    std::regex attribute("(?:src|href)=\"([^\"]*)\"");
    for (std::sregex_iterator i(html.begin(), html.end(), attribute), e; i != e; ++i) {
        std::string ref = (*i)[1];
        // Calling rfind with position 0 tests whether the text starts with the prefix, without
        // searching the rest.
        if (ref.rfind("data:", 0) != 0 && ref.find("://") == std::string::npos &&
            ref.rfind("#", 0) != 0) {
            refs.push_back(ref);
        }
    }
    return refs;
}

} // namespace

TEST_F(JXHTMLDocumentTest, OptionMatrix) {
    for (int layout : {0, 1}) {
        for (int merge : {0, 1, 2, 3}) {
            for (int zip : {0, 1}) {
                // The name encodes the options, so doc-021 is layout 0, merge mode 2 and zip on.
                // It also keeps the 16 combinations apart under one root.
                const std::string name =
                    "doc-" + std::to_string(layout) + std::to_string(merge) + std::to_string(zip);
                SCOPED_TRACE(name);
                JXDED2IdirOptions o;
                o.htmlLayoutMode = layout;
                o.htmlMergeResources = merge;
                o.htmlPackageAsZip = zip;
                o.htmlNavigationBar = 1;
                JXHTMLDocument doc = prepare(o, name);
                const std::string output = root + "/" + name + ".html";
                std::string written;
                // Finishing a document must print nothing. Both captures are collected before the
                // ASSERT below, because a failed ASSERT leaves the test at once and would leave
                // the capture running.
                testing::internal::CaptureStdout();
                testing::internal::CaptureStderr();
                bool ok = finish(doc, output, &written);
                EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
                EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
                ASSERT_TRUE(ok);
                EXPECT_FALSE(exists(doc.workFolder)) << "the work folder is left behind";

                std::string folder = output;
                if (zip != 0) {
                    ASSERT_EQ(written, output + ".zip");
                    EXPECT_FALSE(exists(output));
                    // One top folder, named after the output.
                    ASSERT_EQ(
                        run("unzip -q -d '" + root + "/unzipped-" + name + "' '" + written + "'"),
                        0);
                    // From here on the checks use the unpacked folder, so a zip and a plain folder
                    // must hold the same content. The zip's top folder is named after the output,
                    // for example doc-001.html.
                    folder =
                        root + "/unzipped-" + name + "/" + output.substr(output.rfind('/') + 1);
                } else {
                    EXPECT_EQ(written, output);
                    struct stat st;
                    ASSERT_EQ(stat(output.c_str(), &st), 0);
                    // With a mask of 022 this expects 0755, the mode of an ordinary new folder,
                    // where the work folder had 0700.
                    EXPECT_EQ(st.st_mode & 0777, 0777 & ~userMask())
                        << "not the work folder's mode";
                }

                const std::string html = readFile(folder + "/index.html");
                const std::string example = readFile(folder + "/example.html");
                // An empty string would also mean a missing file, and the reference checks below
                // would then pass without looking at anything.
                ASSERT_FALSE(example.empty());
                // Both pages find what they link; merged, the example is styled inline too.
                for (const std::string* page : {&html, &example}) {
                    for (const std::string& ref : localReferences(*page)) {
                        EXPECT_TRUE(exists(folder + "/" + ref)) << ref;
                    }
                }
                // Comparing two truth values checks both directions: the inline style must be
                // there when resources are merged and must be absent when they are not.
                EXPECT_EQ(example.find("<style type=\"text/css\">\n") != std::string::npos,
                          merge != 0);
                EXPECT_EQ(example.find("window.pdfViewer") != std::string::npos, merge != 0);
                EXPECT_EQ(exists(folder + "/jx-pdf-viewer.css"), merge == 0);
                EXPECT_EQ(exists(folder + "/jx-pdf-viewer.min.js"), merge == 0);
                EXPECT_EQ(html.find("href=\"jx-pdf-viewer.css\"") != std::string::npos, merge == 0);
                EXPECT_EQ(html.find("window.pdfViewer") != std::string::npos, merge != 0);
                // Images at the limit are embedded with mode 2, above it they are moved.
                EXPECT_EQ(exists(folder + "/images/IMG_small.PNG"), merge < 2);
                // In mode 2 the small image is embedded and the large one moved, so only the large
                // file exists here. Modes 0 and 1 move both and mode 3 moves neither.
                EXPECT_EQ(exists(folder + "/images/IMG_large.PNG"), merge < 3);
                EXPECT_FALSE(exists(folder + "/tempMedia"));
                EXPECT_FALSE(exists(folder + "/page-1.html"));

                EXPECT_NE(html.find("@page { size: auto; margin: 0; padding: 0; }"),
                          std::string::npos);
                EXPECT_EQ(html.find("@print"), std::string::npos);
                EXPECT_EQ(html.find(layout == 0
                                        ? "jx-pdf-viewer exact-page-layout"
                                        : "jx-pdf-viewer text-flow-layout") != std::string::npos,
                          true);
                EXPECT_EQ(html.find("max-width: 576px") != std::string::npos, layout != 0);
                EXPECT_EQ(html.find("pdfViewer.zoomIn()") != std::string::npos, layout == 0);
                // Pages 1 and 3 in order, page 2 left out; three thumbnails, no image of one.
                size_t first = html.find("text of page 1");
                size_t third = html.find("text of page 3");
                EXPECT_NE(first, std::string::npos);
                EXPECT_NE(third, std::string::npos);
                EXPECT_LT(first, third);
                // The thumbnails follow pageCount and not the page files, so the failed page 2
                // still has its item in the panel.
                EXPECT_EQ(countOf(html, "class=\"jx-pdf-panel-content-item-thumbnail\""), 3);
                EXPECT_EQ(html.find("IMG_P0000"), std::string::npos);
                // Both searches give the position of their first match, so equal positions mean
                // that the first width attribute is the one carrying the page size with two
                // decimals.
                EXPECT_EQ(html.find("jx-pdf-page-width=\"612.00\" jx-pdf-page-height=\"792.00\""),
                          html.find("jx-pdf-page-width"));
                EXPECT_NE(html.find("</html>"), std::string::npos);
            }
        }
    }
}

TEST_F(JXHTMLDocumentTest, NavigationBarOffAndThumbnailsThatExist) {
    JXDED2IdirOptions off;
    off.htmlNavigationBar = 0;
    JXHTMLDocument plain = prepare(off, "plain");
    // WriteDocumentBegin receives only the writer, so the title is first used when the document is
    // ended and can still be changed after prepare. It holds characters that must be escaped in
    // HTML.
    plain.title = "a<b>&c";
    std::string written;
    ASSERT_TRUE(finish(plain, root + "/plain", &written));
    std::string html = readFile(written + "/index.html");
    EXPECT_NE(html.find("<title>a&lt;b&gt;&amp;c</title>"), std::string::npos);
    EXPECT_EQ(html.find("<b>"), std::string::npos);
    // Without the navigation bar, the side panel and the top padding that makes room for the bar
    // must go too.
    EXPECT_EQ(html.find("jx-pdf-navbar"), std::string::npos);
    EXPECT_EQ(html.find("jx-pdf-panel"), std::string::npos);
    EXPECT_EQ(html.find("padding-top: 42px;"), std::string::npos);

    // A rendered thumbnail is linked (separate files) or embedded (images merged); pages
    // without one get their caption alone.
    for (int merge : {0, 2}) {
        SCOPED_TRACE(merge);
        JXDED2IdirOptions o;
        o.htmlMergeResources = merge;
        const std::string name = "thumbs" + std::to_string(merge);
        JXHTMLDocument doc = prepare(o, name);
        // The page number is padded to five digits in the file name. The four bytes encode to
        // /9j/2Q==: the first three give /9j/ and the last one gives 2Q with two padding signs.
        writeFile(doc.workFolder + "/tempMedia/thumbnails/IMG_P00001.JPEG", "\xFF\xD8\xFF\xD9");
        testing::internal::CaptureStdout();
        ASSERT_TRUE(finish(doc, root + "/" + name, &written));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "no message per data URL";
        html = readFile(written + "/index.html");
        // The image tags made by prepare begin with a class attribute, so this counts only
        // thumbnails. One of three pages has a thumbnail file, hence 1.
        EXPECT_EQ(countOf(html, "<img src="), 1);
        if (merge == 0) {
            EXPECT_NE(html.find("src=\"images/thumbnails/IMG_P00001.JPEG\""), std::string::npos);
            EXPECT_TRUE(exists(written + "/images/thumbnails/IMG_P00001.JPEG"));
        } else {
            EXPECT_NE(html.find("src=\"data:image/jpeg;base64,/9j/2Q==\""), std::string::npos);
        }
    }
}

TEST_F(JXHTMLDocumentTest, ImageSourceAtTheDataURLLimit) {
    const std::string atLimit = root + "/IMG_at.PNG";
    const std::string overLimit = root + "/IMG_over.PNG";
    // Zero bytes encode to the letter A, which makes the start of the data URL predictable in the
    // check below.
    writeFile(atLimit, std::string(JXHTMLDocument::kMaxEmbeddedImageSize, '\0'));
    writeFile(overLimit, std::string(JXHTMLDocument::kMaxEmbeddedImageSize + 1, '\0'));
    // Modes 0 and 1 link even an image within the limit, mode 2 embeds up to the limit, and mode 3
    // embeds above it as well. Mode 4 shows that higher values act like 3.
    struct Case {
        int merge;
        const std::string* path;
        bool embedded;
    } cases[] = {
        {0, &atLimit, false},   {1, &atLimit, false},  {2, &atLimit, true},
        {2, &overLimit, false}, {3, &overLimit, true}, {4, &overLimit, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.merge) + " " + *c.path);
        EXPECT_EQ(JXHTMLDocument::IsImageEmbedded(c.merge, c.path->c_str()), c.embedded);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        std::string html = htmlOf([&](JXHTMLFileWriter* w) {
            w->writeStartElement(const_cast<char*>("img"));
            // Adds the src attribute to the element that is open, so it has to be called between
            // the start and the end of the img element.
            JXHTMLDocument::WriteImageSource(c.merge, w, c.path->c_str());
            w->writeEndElement(false);
        });
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        if (c.embedded) {
            EXPECT_EQ(html.rfind("<img src=\"data:image/png;base64,AAAA", 0), 0u);
            // Base64 of n bytes is 4 * ceil(n / 3) characters.
            EXPECT_EQ(html.size(),
                      std::string("<img src=\"data:image/png;base64,\"></img>").size() +
                          4 * ((fileSize(*c.path) + 2) / 3));
        } else {
            // Skipping the length of root plus one for the slash leaves the bare file name, which
            // is what the link uses.
            EXPECT_EQ(html, "<img src=\"./images/" + c.path->substr(root.size() + 1) + "\"></img>");
        }
    }
    // A missing file is linked where the packaging would have put it.
    EXPECT_EQ(htmlOf([&](JXHTMLFileWriter* w) {
                  w->writeStartElement(const_cast<char*>("img"));
                  JXHTMLDocument::WriteImageSource(3, w, (root + "/IMG_gone.PNG").c_str());
                  w->writeEndElement(false);
              }),
              "<img src=\"./images/IMG_gone.PNG\"></img>");
}

TEST(JXHTMLDocumentNames, TitleAndZipName) {
    // Only the last extension is removed, so the dot inside report.v2 stays. In the next case the
    // leading dot belongs to the name and does not start an extension.
    EXPECT_EQ(JXHTMLDocument::TitleForOutputPath("/out/report.v2.html"), "report.v2");
    EXPECT_EQ(JXHTMLDocument::TitleForOutputPath("/out/.hidden"), ".hidden");
    EXPECT_EQ(JXHTMLDocument::TitleForOutputPath("plain"), "plain");
    // Long names keep their whole title; only the work folder's name is cut.
    std::string longName(200, 'n');
    EXPECT_EQ(JXHTMLDocument::TitleForOutputPath("/tmp/" + longName + ".html"), longName);
}

TEST_F(JXHTMLDocumentTest, FailuresAreReported) {
    // An output folder in the way is neither replaced nor merged into.
    JXDED2IdirOptions o;
    const std::string taken = root + "/taken";
    ASSERT_EQ(mkdir(taken.c_str(), 0755), 0);
    writeFile(taken + "/mine.txt", "keep");
    JXHTMLDocument doc = prepare(o, "taken");
    std::string written;
    // The call must fail and leave the user's file as it was.
    EXPECT_FALSE(finish(doc, taken, &written));
    EXPECT_EQ(readFile(taken + "/mine.txt"), "keep");

    // The viewer files linked from index.html must be there.
    JXHTMLDocument bare = prepare(o, "bare");
    // The default options link the viewer files instead of inlining them, so packaging has to copy
    // them from this folder and fails when it is missing.
    bare.resourceFolder = root + "/no-such-folder";
    EXPECT_FALSE(finish(bare, root + "/bare", &written));
    EXPECT_FALSE(exists(root + "/bare"));

    // An image the pages link that cannot be moved into images/.
    JXHTMLDocument lost = prepare(o, "lost");
    // The large image is deleted after the pages have linked it. Packaging must fail, leave no
    // partial output and still remove the work folder.
    unlink(lost.mediaFiles[1].c_str());
    EXPECT_FALSE(finish(lost, root + "/lost", &written));
    EXPECT_FALSE(exists(root + "/lost"));
    EXPECT_FALSE(exists(lost.workFolder));

    // A converted page whose file cannot be read back, and a viewer file to inline that is
    // missing, make the document incomplete.
    JXHTMLDocument unread = prepare(o, "unread");
    // Page 3 remains listed in pageFiles, so its missing file is an error. Page 2 was never listed
    // and is simply left out.
    unlink(unread.pageFiles[3].c_str());
    EXPECT_FALSE(unread.writeDocumentEnd(writer));
    // writeDocumentEnd is called directly here, without finish, so the test has to release the
    // writer itself before the next prepare.
    writer->release();
    writer = nullptr;
    JXDED2IdirOptions inlined;
    inlined.htmlMergeResources = 1;
    JXHTMLDocument noStyle = prepare(inlined, "nostyle");
    // With merging on, the viewer files are read while the document is being ended, so the failure
    // shows up already there and not in packaging.
    noStyle.resourceFolder = root + "/no-such-folder";
    EXPECT_FALSE(noStyle.writeDocumentEnd(writer));
    writer->release();
    writer = nullptr;

    // A complete new zip replaces the old one of the same name.
    JXDED2IdirOptions zipped;
    zipped.htmlPackageAsZip = 1;
    writeFile(root + "/z.html.zip", "old");
    JXHTMLDocument z = prepare(zipped, "z");
    ASSERT_TRUE(finish(z, root + "/z.html", &written));
    EXPECT_EQ(written, root + "/z.html.zip");
    // A zip file starts with the letters PK, so this shows that the old text has been replaced.
    // The next check makes sure the new file was not put beside it under a numbered name.
    EXPECT_EQ(readFile(root + "/z.html.zip").compare(0, 2, "PK"), 0);
    EXPECT_FALSE(exists(root + "/z (2).html.zip"));
}
