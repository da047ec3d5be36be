/*
 * Packs real files and folders made under /tmp, then has unzip and Python's zipfile read the
 * archives back, so that the writer is judged by independent readers. Most tests use a fixture
 * that gives each a fresh root folder and removes it afterwards. Both ways of packing are covered:
 * whole folders or file lists in one call, and an open archive to which files and parts deflated
 * earlier are added one by one. Failures are checked for their code and for what they leave on
 * disk. The machine needs unzip and /usr/bin/python3.
 */
#include "ooxml/JXZipUtils.h"

#include "testsupport/RunCommand.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Commands are shell lines, so callers wrap paths in single quotes; a path holding a single quote
// would break the command.
std::string run(const std::string& command, int* status = nullptr) {
    // Only success matters to the callers: 0 exactly when the command exited with 0.
    jx_test::RunResult r = jx_test::run(command);
    if (status != nullptr) {
        *status = r.status;
    }
    return r.out;
}

// Binary mode keeps the bytes as given, and the stream's destructor flushes and closes the file
// before the caller goes on. An existing file is replaced.
void writeFile(const std::string& path, const std::string& content) {
    std::ofstream f(path, std::ios::binary);
    f << content;
}

// A file that cannot be opened reads as "", the same as an empty one, so tests that care about the
// difference use exists as well.
std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

bool exists(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so a link counts as existing even when its target is gone.
    return lstat(path.c_str(), &st) == 0;
}

// Entry names, sorted, after Python's zipfile has checked every CRC; "BAD" when it fails.
std::vector<std::string> pythonEntries(const std::string& zip) {
    int status = 0;
    // The shell sees the script in double quotes, so the script itself uses only single quotes.
    // testzip returns the name of the first damaged entry or None; the assert turns a name into a
    // failing exit status.
    std::string out = run("/usr/bin/python3 -c \"import zipfile,sys\n"
                          "z = zipfile.ZipFile(sys.argv[1])\n"
                          "assert z.testzip() is None\n"
                          "print('\\n'.join(sorted(z.namelist())))\" '" +
                              zip + "' 2>&1",
                          &status);
    if (status != 0) {
        // The error text becomes the sole entry, so a comparison with the expected names fails and
        // prints the reason.
        return {"BAD: " + out};
    }
    std::vector<std::string> names;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        // An archive without entries still prints one blank line, which must not become a name.
        if (!line.empty()) {
            names.push_back(line);
        }
    }
    return names;
}

// unzip exits with 1 for mere warnings, so an archive it only complains about fails here too.
bool unzipTestPasses(const std::string& zip) {
    int status = 0;
    run("unzip -tqq '" + zip + "' 2>&1", &status);
    return status == 0;
}

std::string unzipEntry(const std::string& zip, const std::string& entry) {
    return run("unzip -p '" + zip + "' '" + entry + "'");
}

class ZipTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char templ[] = "/tmp/jx_zip_XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        root_ = templ;
    }
    void TearDown() override { run("rm -rf '" + root_ + "'"); }
    std::string path(const std::string& rel) const { return root_ + "/" + rel; }
    void mkdirs(const std::string& rel) const { run("mkdir -p '" + path(rel) + "'"); }

    std::string root_;
};

} // namespace

TEST_F(ZipTest, PackageFolderReadBackByUnzipAndPython) {
    mkdirs("pkg/_rels");
    mkdirs("pkg/word/media");
    // An empty folder leaves no entry of its own; it is absent from the expected list.
    mkdirs("pkg/empty");
    writeFile(path("pkg/[Content_Types].xml"), "<Types/>");
    writeFile(path("pkg/_rels/.rels"), "<Relationships/>");
    std::string big;
    for (int i = 0; i < 20000; ++i) {
        big += "<w:p>paragraph " + std::to_string(i) + "</w:p>";
    }
    writeFile(path("pkg/word/document.xml"), big);
    // The explicit length is needed because the first byte is zero; without it the string would be
    // empty. The accented name checks that UTF-8 names survive.
    writeFile(path("pkg/word/media/\xC3\xA9t\xC3\xA9.bin"), std::string("\x00\x01\xFF", 3));
    writeFile(path("pkg/word/empty.txt"), "");
    writeFile(path("outside.txt"), "not in the folder");
    // Three things the walk has to pass over: a link to a file outside the folder, a link back to
    // the folder that would lead it round for ever, and a pipe, where opening for reading would
    // wait for a writer.
    ASSERT_EQ(symlink(path("outside.txt").c_str(), path("pkg/link.txt").c_str()), 0);
    ASSERT_EQ(symlink(path("pkg").c_str(), path("pkg/word/loop").c_str()), 0);
    ASSERT_EQ(mkfifo(path("pkg/fifo").c_str(), 0600), 0);

    std::string zip = path("out.docx");
    ASSERT_EQ(jx_zip_folder(path("pkg").c_str(), zip.c_str()), 0);
    EXPECT_TRUE(unzipTestPasses(zip));
    // In byte order, as Python sorts them: '[' comes before '_', and '_' before 'w'.
    std::vector<std::string> expected = {"[Content_Types].xml", "_rels/.rels", "word/document.xml",
                                         "word/empty.txt", "word/media/\xC3\xA9t\xC3\xA9.bin"};
    EXPECT_EQ(pythonEntries(zip), expected);
    EXPECT_EQ(unzipEntry(zip, "word/document.xml"), big);
    EXPECT_EQ(unzipEntry(zip, "word/empty.txt"), "");
    EXPECT_LT(readFile(zip).size(), big.size() / 4); // deflated
}

// Pictures whose data is compressed already are stored as they are, and read back whole;
// everything else, a short file with a like start included, is deflated.
TEST_F(ZipTest, CompressedPicturesAreStored) {
    mkdirs("pkg/media");
    // A run of one letter deflates very well, so a picture holding it can end up stored only
    // because of its type, not because compression gained nothing.
    std::string tail(100000, 'a');
    const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + tail;
    const std::string jpeg = std::string("\xFF\xD8\xFF\xE0", 4) + tail;
    writeFile(path("pkg/media/a.PNG"), png);
    writeFile(path("pkg/media/b.JPEG"), jpeg);
    // Just the first four of the eight PNG signature bytes, under a neutral extension.
    writeFile(path("pkg/media/c.bin"), std::string("\x89PNG", 4));
    writeFile(path("pkg/doc.xml"), tail);
    std::string zip = path("out.docx");
    ASSERT_EQ(jx_zip_folder(path("pkg").c_str(), zip.c_str()), 0);
    EXPECT_TRUE(unzipTestPasses(zip));
    // In the zip format, method 0 is stored and 8 is deflated, so the output shows the choice made
    // for each entry.
    EXPECT_EQ(run("/usr/bin/python3 -c \"import zipfile,sys\n"
                  "z = zipfile.ZipFile(sys.argv[1])\n"
                  "assert z.testzip() is None\n"
                  "for i in sorted(z.infolist(), key=lambda i: i.filename):\n"
                  "    print(i.filename, i.compress_type)\" '" +
                  zip + "' 2>&1"),
              "doc.xml 8\nmedia/a.PNG 0\nmedia/b.JPEG 0\nmedia/c.bin 8\n");
    EXPECT_EQ(unzipEntry(zip, "media/a.PNG"), png);
    EXPECT_EQ(unzipEntry(zip, "media/b.JPEG"), jpeg);
    EXPECT_EQ(unzipEntry(zip, "media/c.bin"), std::string("\x89PNG", 4));
}

TEST_F(ZipTest, EmptyFolderAndReplacement) {
    mkdirs("empty");
    std::string zip = path("e.zip");
    writeFile(zip, "previous content");
    ASSERT_EQ(jx_zip_folder(path("empty").c_str(), zip.c_str()), 0);
    // An empty list also means the archive was readable, since a failure would have put a BAD
    // entry in it.
    EXPECT_TRUE(pythonEntries(zip).empty());
    EXPECT_NE(readFile(zip), "previous content");
    EXPECT_EQ(readFile(zip).size(), 22u); // just the end record
    // The mask can be read only by setting it, so it is put back at once. With a mask of 022 the
    // expected mode is 0644.
    mode_t mask = umask(0);
    umask(mask);
    struct stat st;
    ASSERT_EQ(stat(zip.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask); // an ordinary output file

    // The archive lies inside the folder it packs: it is not added to itself.
    writeFile(path("empty/a.txt"), "a");
    std::string inner = path("empty/self.zip");
    ASSERT_EQ(jx_zip_folder(path("empty").c_str(), inner.c_str()), 0);
    EXPECT_EQ(pythonEntries(inner), std::vector<std::string>{"a.txt"});
}

// The archive goes in place only when the caller still wants it once every file is packed
// (a stop that came meanwhile wins); otherwise the previous file stays and no work is left.
TEST_F(ZipTest, PackedArchiveGoesInPlaceOnlyWhenAllowed) {
    mkdirs("pack");
    writeFile(path("pack/a.txt"), "a");
    std::string zip = path("p.zip");
    writeFile(zip, "previous content");
    int asked = 0;
    // A lambda without captures converts to a plain function pointer, so the counter has to travel
    // through the context argument.
    auto refuse = [](void* count) {
        ++*static_cast<int*>(count);
        return false;
    };
    EXPECT_EQ(jx_zip_folder_unless(path("pack").c_str(), zip.c_str(), refuse, &asked),
              kJXZipErrFailed);
    // Asked exactly once per archive, not once per file or again after a refusal.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(readFile(zip), "previous content");
    auto allow = [](void* count) {
        ++*static_cast<int*>(count);
        return true;
    };
    EXPECT_EQ(jx_zip_folder_unless(path("pack").c_str(), zip.c_str(), allow, &asked), kJXZipOK);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(pythonEntries(zip), std::vector<std::string>{"a.txt"});
    // The -A option lists names that begin with a dot, without which a leftover work file would go
    // unseen.
    std::string left = run("ls -A '" + path("") + "'");
    EXPECT_EQ(left.find(".jxwork-"), std::string::npos) << left;
}

TEST_F(ZipTest, FolderErrors) {
    writeFile(path("file.txt"), "x");
    std::string zip = path("x.zip");
    // A plain file and an absent folder both come back as a general failure; only a null argument
    // has its own code. None of the three calls may leave an archive behind.
    EXPECT_EQ(jx_zip_folder(path("file.txt").c_str(), zip.c_str()), kJXZipErrFailed);
    EXPECT_EQ(jx_zip_folder(path("missing").c_str(), zip.c_str()), kJXZipErrFailed);
    EXPECT_EQ(jx_zip_folder(nullptr, zip.c_str()), kJXZipErrArgs);
    EXPECT_FALSE(exists(zip));
    mkdirs("d");
    EXPECT_EQ(jx_zip_folder(path("d").c_str(), path("no/such/folder/x.zip").c_str()),
              kJXZipErrFailed);
    // With no open archive in the context, the codes must come from checks on the path, made
    // before anything is written: an absent folder gives the status code, and a file in place of a
    // folder the argument code.
    ZipContext none = {nullptr};
    EXPECT_EQ(_addFolderToZip(nullptr, path("d").c_str(), ""), kJXZipErrArgs);
    EXPECT_EQ(_addFolderToZip(&none, path("missing").c_str(), ""), kJXZipErrStatus);
    EXPECT_EQ(_addFolderToZip(&none, path("file.txt").c_str(), ""), kJXZipErrArgs);
    EXPECT_EQ(_addFileToZip(&none, nullptr, "a"), kJXZipErrArgs);
}

TEST_F(ZipTest, FailedWalkKeepsPreviousArchive) {
    // A nest of folders whose full path outgrows the path buffer.
    mkdirs("deep");
    // The nest is built through descriptors because no single path can reach its end: 22 names of
    // 200 bytes, each with a slash, take 4422 bytes, more than the 4096 Linux allows.
    int fd = open(path("deep").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    std::string name(200, 'n');
    for (int i = 0; i < 22; ++i) {
        ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
        int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        // The parent is closed before the new descriptor is checked, so just one level is open at
        // a time.
        close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    int file = openat(fd, "leaf.txt", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(file, 0);
    close(file);
    close(fd);

    std::string zip = path("keep.zip");
    writeFile(zip, "previous archive");
    EXPECT_EQ(jx_zip_folder(path("deep").c_str(), zip.c_str()), kJXZipErrFailed);
    EXPECT_EQ(readFile(zip), "previous archive");
    EXPECT_EQ(run("ls -A '" + root_ + "'"), "deep\nkeep.zip\n"); // no temporary left
}

// Large parts are deflated in pieces at once; whatever the length, at a piece boundary or
// not, beyond one round of pieces or not, the entry must unpack to the same bytes.
TEST_F(ZipTest, LargePartsUnpackWhole) {
    const size_t kPiece = 256 * 1024;
    // In turn: a last piece of a single byte, an exact multiple, a longer run with 7 bytes over,
    // and a long exact multiple.
    const size_t sizes[] = {2 * kPiece + 1, 3 * kPiece, 9 * kPiece + 7, 20 * kPiece};
    for (size_t size : sizes) {
        SCOPED_TRACE(size);
        std::string data;
        data.reserve(size);
        // A fixed seed and unsigned arithmetic, which wraps by definition, give the same data on
        // every run.
        unsigned v = 12345;
        while (data.size() < size) {
            // Text with repeats and noise, so the pieces hold back-references and literals.
            v = v * 1103515245u + 12345u;
            data += "<w:t>run " + std::to_string((v >> 16) % 500) + "</w:t>";
            data.push_back((char)(v >> 24));
        }
        // The loop overshoots by part of a run, so the text is cut to the exact length under test.
        data.resize(size);
        writeFile(path("big.xml"), data);
        std::string f = path("big.xml");
        const char* list[] = {f.c_str()};
        std::string zip = path("big.zip");
        ASSERT_EQ(jx_zip_files(zip.c_str(), list, 1), 0);
        EXPECT_TRUE(unzipTestPasses(zip));
        // Compared inside EXPECT_TRUE so that a failure does not print megabytes of data.
        EXPECT_TRUE(unzipEntry(zip, "big.xml") == data);
        EXPECT_LT(readFile(zip).size(), size);
    }
}

TEST_F(ZipTest, FileList) {
    mkdirs("a");
    writeFile(path("a/x.txt"), "xx");
    // On Linux the backslash is an ordinary character of the file name, yet the entry is named by
    // what follows it, y.txt.
    writeFile(path("b\\y.txt"), "yy");
    mkdirs("dir");
    std::string fx = path("a/x.txt"), fy = path("b\\y.txt"), fd = path("dir"),
                fm = path("missing.txt");
    // The null, the folder and the absent file are passed over without failing the call, as two
    // files remain. The next list leaves nothing to pack, which is a failure and creates no
    // archive.
    const char* list[] = {fx.c_str(), nullptr, fy.c_str(), fd.c_str(), fm.c_str()};
    std::string zip = path("files.zip");
    EXPECT_EQ(jx_zip_files(zip.c_str(), list, 5), 0);
    EXPECT_TRUE(unzipTestPasses(zip));
    EXPECT_EQ(pythonEntries(zip), (std::vector<std::string>{"x.txt", "y.txt"}));
    EXPECT_EQ(unzipEntry(zip, "y.txt"), "yy");

    const char* missing[] = {fm.c_str(), fd.c_str()};
    std::string none = path("none.zip");
    EXPECT_EQ(jx_zip_files(none.c_str(), missing, 2), kJXZipErrFailed);
    EXPECT_FALSE(exists(none));
    EXPECT_EQ(jx_zip_files(none.c_str(), list, 0), kJXZipErrArgs);
    EXPECT_EQ(jx_zip_files(nullptr, list, 1), kJXZipErrArgs);
}

TEST(ZipWriter, RefusesEscapingEntryNames) {
    char templ[] = "/tmp/jx_zipw_XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    std::string dir = templ;
    writeFile(dir + "/src", "data");
    HZIP zip = CreateZip((dir + "/n.zip").c_str(), nullptr);
    ASSERT_NE(zip, nullptr);
    // Each name is absolute, empty, or has an empty, "." or ".." component, with backslashes
    // counted as separators.
    for (const char* bad : {"/abs", "../up", "a/../../b", "a//b", "..\\x", "\\abs", "", "./a"}) {
        EXPECT_EQ(ZipAdd(zip, bad, (dir + "/src").c_str()), JXZipResult_BadArguments) << bad;
    }
    // Two dots at the start of a longer name are harmless, so components must be compared whole.
    // The refusals before it and the absent source after it do not spoil the archive.
    EXPECT_EQ(ZipAdd(zip, "ok/..name", (dir + "/src").c_str()), JXZipResult_OK);
    EXPECT_EQ(ZipAdd(zip, "x", (dir + "/nothing").c_str()), JXZipResult_NoFile);
    EXPECT_EQ(CloseZipZ(zip), JXZipResult_OK);
    EXPECT_EQ(pythonEntries(dir + "/n.zip"), std::vector<std::string>{"ok/..name"});
    // A password is refused by returning no archive at all.
    EXPECT_EQ(CreateZip((dir + "/p.zip").c_str(), "secret"), nullptr);
    run("rm -rf '" + dir + "'");
}

// A part deflated as it is written, through the stream a writer is given, unpacks to the bytes
// written, between entries added from files; an unfinished part is refused and the archive
// still completes. The compressed bytes wait in the part's private file, not in memory, and
// the file goes with the part.
TEST_F(ZipTest, PartDeflatedWhileWritten) {
    writeFile(path("before.txt"), "before");
    writeFile(path("after.png"), std::string("\x89PNG\r\n\x1A\n", 8) + "pixels");
    std::string text = "\xEF\xBB\xBF<?xml?>";
    unsigned v = 7;
    while (text.size() < 3 * 1024 * 1024) {
        v = v * 1103515245u + 12345u;
        text += "<w:t>run " + std::to_string((v >> 16) % 900) + "</w:t>";
    }
    const std::string spill = path("document.deflated");
    writeFile(path("taken"), "x");
    EXPECT_EQ(JXZipNewDeflatedPart(path("taken").c_str()), nullptr); // never an existing file
    EXPECT_EQ(readFile(path("taken")), "x");
    JXZipDeflatedPart* part = JXZipNewDeflatedPart(spill.c_str());
    ASSERT_NE(part, nullptr);
    struct stat st;
    ASSERT_EQ(stat(spill.c_str(), &st), 0);
    // Readable and writable by the owner alone, unlike the finished archive, which follows the
    // umask.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    FILE* stream = JXZipOpenDeflatedPart(part);
    ASSERT_NE(stream, nullptr);
    // Small writes, a seek to where the next one goes (as a writer starts), then a large one.
    ASSERT_EQ(fwrite(text.data(), 1, 3, stream), 3u);
    EXPECT_EQ(fseek(stream, 0, SEEK_END), 0);
    // Going back to the start must fail, since the bytes already written have gone into the
    // compressed data.
    EXPECT_NE(fseek(stream, 0, SEEK_SET), 0);
    ASSERT_EQ(fwrite(text.data() + 3, 1, 10, stream), 10u);
    ASSERT_EQ(fwrite(text.data() + 13, 1, text.size() - 13, stream), text.size() - 13);
    // Most of it compressed already and in the file.
    ASSERT_EQ(stat(spill.c_str(), &st), 0);
    EXPECT_GT(st.st_size, 0);

    std::string zip = path("out.docx");
    HZIP hz = CreateZip(zip.c_str(), nullptr);
    ASSERT_NE(hz, nullptr);
    EXPECT_EQ(ZipAdd(hz, "before.txt", path("before.txt").c_str()), JXZipResult_OK);
    // The stream is still open, so the part is unfinished. Closing it completes the deflated data,
    // and only then is the part accepted.
    EXPECT_EQ(ZipAddDeflatedPart(hz, "word/document.xml", part), JXZipResult_CompressFailed);
    ASSERT_EQ(fclose(stream), 0);
    // A refused name does not use the part up: the next call adds the same one.
    EXPECT_EQ(ZipAddDeflatedPart(hz, "../escape", part), JXZipResult_BadArguments);
    EXPECT_EQ(ZipAddDeflatedPart(hz, "word/document.xml", part), JXZipResult_OK);
    EXPECT_EQ(ZipAdd(hz, "after.png", path("after.png").c_str()), JXZipResult_OK);
    EXPECT_EQ(CloseZipZ(hz), JXZipResult_OK);
    // The part is freed after the archive is closed, and its file goes with it.
    JXZipFreeDeflatedPart(part);
    EXPECT_FALSE(exists(spill));

    EXPECT_TRUE(unzipTestPasses(zip));
    EXPECT_EQ(pythonEntries(zip),
              (std::vector<std::string>{"after.png", "before.txt", "word/document.xml"}));
    EXPECT_TRUE(unzipEntry(zip, "word/document.xml") == text);
    EXPECT_EQ(unzipEntry(zip, "before.txt"), "before");
    EXPECT_LT(readFile(zip).size(), text.size() / 4);
}
