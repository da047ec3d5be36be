#include "foundation/JXFileManager.h"

#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXOutputPath.h"
#include "foundation/JXString.h"
#include "foundation/JXWorkFiles.h"
#include "support/FoundationTestSupport.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Every test works in a private folder of its own, removed afterwards.
class JXFileManagerTest : public jx_test::FolderTest {
protected:
    std::string P(std::string const& name) const { return path(name); }
    // An autoreleased string of a path in the test folder.
    JXString* S(std::string const& name) const { return _JXString("%s", P(name).c_str()); }
    void Write(std::string const& name, std::string const& content) const {
        std::ofstream(P(name), std::ios::binary) << content;
    }
    std::string Read(std::string const& name) const { return jx_test::readFile(P(name)); }
    bool Exists(std::string const& name) const {
        struct stat st;
        return lstat(P(name).c_str(), &st) == 0;
    }
};

TEST_F(JXFileManagerTest, CreatesFolderTrees) {
    EXPECT_TRUE(JXFileManagerCreateDirectoryIfNeedS(S("a\\b/c/")));
    bool isDir = false;
    EXPECT_TRUE(JXFileManagerIsExistItemS(S("a/b/c"), &isDir));
    EXPECT_TRUE(isDir);
    // New folders get what the umask leaves, as mkdir -p makes them: in a folder a group shares
    // (umask 002) the group may write to them.
    struct stat st;
    ASSERT_EQ(stat(P("a/b").c_str(), &st), 0);
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0777u & ~mask);
    mode_t saved = umask(002);
    EXPECT_TRUE(JXFileManagerCreateDirectoryIfNeedS(S("shared/x")));
    umask(saved);
    ASSERT_EQ(stat(P("shared/x").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0775u);

    Write("file", "x");
    isDir = true;
    EXPECT_TRUE(JXFileManagerIsExistItemS(S("file"), &isDir));
    EXPECT_FALSE(isDir);
    EXPECT_FALSE(JXFileManagerIsExistItemS(S("missing"), nullptr));

    struct {
        const char* name;
        bool created;
    } cases[] = {
        {"file", false},       // an existing file is no folder
        {"file/below", false}, // nor can it hold one
        {"a/b/c", true},       // already there
        {"d/e//", true},       // trailing separators dropped
    };
    for (auto const& c : cases) {
        EXPECT_EQ(JXFileManagerCreateDirectoryIfNeedS(S(c.name)), c.created) << c.name;
    }
    EXPECT_FALSE(JXFileManagerCreateDirectoryS(S("file")));
    EXPECT_TRUE(JXMakeSureFolderPathExists(JXString(-1L, P("m/n").c_str())));
    EXPECT_TRUE(JXFileManagerCreateDirectory(P("m/o/p").c_str(), 0700));
    EXPECT_TRUE(JXFileManagerCreateDirectoryIfNeed("/"));
    EXPECT_FALSE(JXFileManagerCreateDirectoryIfNeedS(nullptr));
    EXPECT_FALSE(JXFileManagerCreateDirectoryIfNeedS(_JXString(0L, "")));
    EXPECT_TRUE(JXFileManagerIsPathValid(dir_.c_str()));
    EXPECT_TRUE(JXFileManagerIsPathValid("/dev/null"));
    EXPECT_FALSE(JXFileManagerIsPathValid(P("file").c_str()));
    EXPECT_EQ(JXFileManagerFileSizeS(S("file")), 1);
}

// A remembered folder deleted or moved away is made again, not taken as still there.
TEST_F(JXFileManagerTest, RememberedFolderIsMadeAgainAfterItGoes) {
    std::string media = P("page/media");
    ASSERT_TRUE(JXFileManagerCreateDirectoryRemembered(media.c_str(), 0700));
    ASSERT_TRUE(JXFileManagerCreateDirectoryRemembered(media.c_str(), 0700));
    struct stat st;
    ASSERT_EQ(stat(media.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    ASSERT_TRUE(JXFileManagerDeleteItem(P("page").c_str()));
    EXPECT_TRUE(JXFileManagerCreateDirectoryRemembered(media.c_str(), 0700));
    EXPECT_TRUE(Exists("page/media"));

    ASSERT_TRUE(JXFileManagerMoveItem(P("page").c_str(), P("moved").c_str()));
    EXPECT_TRUE(JXFileManagerCreateDirectoryRemembered(media.c_str(), 0700));
    EXPECT_TRUE(Exists("page/media"));

    Write("file", "x");
    EXPECT_FALSE(JXFileManagerCreateDirectoryRemembered(P("file").c_str(), 0700));
    EXPECT_FALSE(JXFileManagerCreateDirectoryRemembered("", 0700));
}

TEST_F(JXFileManagerTest, CopiesAndMovesReportFailures) {
    std::string content(10000, 'q');
    content[5000] = '\0'; // copied by byte count, not up to a NUL
    Write("src.bin", content);
    EXPECT_TRUE(JXFileManagerCopyItemS(S("src.bin"), S("copy.bin")));
    EXPECT_EQ(Read("copy.bin"), content);

    // Copying a file onto itself leaves it whole.
    EXPECT_TRUE(JXFileManagerCopyItemS(S("src.bin"), S("src.bin")));
    EXPECT_EQ(Read("src.bin"), content);

    EXPECT_FALSE(JXFileManagerCopyItemS(S("missing"), S("x")));
    EXPECT_FALSE(Exists("x"));
    EXPECT_FALSE(JXFileManagerCopyItemS(S("src.bin"), S("no/such/folder")));
    EXPECT_FALSE(JXFileManagerCopyItemS(nullptr, S("x")));
    // A folder opens but cannot be read: a read error, and no partial copy stays behind.
    EXPECT_FALSE(JXFileManagerCopyItemS(_JXString("%s", dir_.c_str()), S("fromdir")));
    EXPECT_FALSE(Exists("fromdir"));
    if (access("/dev/full", W_OK) == 0) {
        EXPECT_FALSE(jx_copy_dynamic(P("src.bin").c_str(), "/dev/full")); // write error
        EXPECT_EQ(access("/dev/full", F_OK), 0);
    }

    EXPECT_TRUE(JXFileManagerMoveItemS(S("copy.bin"), S("moved.bin")));
    EXPECT_FALSE(Exists("copy.bin"));
    EXPECT_EQ(Read("moved.bin"), content);
    EXPECT_FALSE(JXFileManagerMoveItemS(S("copy.bin"), S("again.bin")));

    // Across file systems a rename fails; the file is copied and the source removed.
    char shm[] = "/dev/shm/jxfm-XXXXXX";
    int fd = mkstemp(shm);
    struct stat a, b;
    if (fd >= 0 && stat(shm, &a) == 0 && stat(dir_.c_str(), &b) == 0 && a.st_dev != b.st_dev) {
        EXPECT_EQ(write(fd, "moved", 5), 5);
        close(fd);
        EXPECT_TRUE(JXFileManagerMoveItem(shm, P("across").c_str()));
        EXPECT_EQ(Read("across"), "moved");
        EXPECT_NE(access(shm, F_OK), 0);
    } else if (fd >= 0) {
        close(fd);
        unlink(shm);
    }
}

TEST_F(JXFileManagerTest, DeletesTreesWithoutFollowingLinks) {
    ASSERT_TRUE(JXFileManagerCreateDirectoryIfNeedS(S("outside/keep")));
    Write("outside/keep/precious", "p");
    // A tree deeper than a fixed path buffer would hold, with links out of it.
    std::string deep = "tree";
    for (int i = 0; i < 12; i++) {
        deep += "/" + std::string(200, static_cast<char>('a' + i));
    }
    ASSERT_TRUE(JXFileManagerCreateDirectoryIfNeedS(S(deep)));
    Write(deep + "/leaf 100%d.txt", "l");
    ASSERT_EQ(symlink(P("outside").c_str(), P("tree/link-to-folder").c_str()), 0);
    ASSERT_EQ(symlink(P("outside/keep/precious").c_str(), P("tree/link-to-file").c_str()), 0);
    ASSERT_EQ(symlink(P("nowhere").c_str(), P("tree/dangling").c_str()), 0);

    EXPECT_TRUE(JXFileManagerDeleteItemS(S("tree")));
    EXPECT_FALSE(Exists("tree"));
    EXPECT_EQ(Read("outside/keep/precious"), "p");

    // A link to a folder is removed as a link; jx_removeDir refuses to enter it, and notes the
    // path it could not delete with the reason, printing nothing.
    ASSERT_EQ(symlink(P("outside").c_str(), P("link").c_str()), 0);
    JXFileResetWriteError();
    testing::internal::CaptureStderr();
    EXPECT_EQ(jx_removeDir(P("link").c_str()), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(JXFileFirstDeleteFailure().rfind("cannot delete " + P("link") + ": ", 0), 0u)
        << JXFileFirstDeleteFailure();
    JXFileResetWriteError();
    EXPECT_TRUE(JXFileManagerDeleteItemS(S("link")));
    EXPECT_FALSE(Exists("link"));
    EXPECT_TRUE(Exists("outside/keep/precious"));

    EXPECT_TRUE(JXFileManagerDeleteItemS(S("never-existed")));
    EXPECT_FALSE(JXFileManagerDeleteItemS(nullptr));
    Write("plain", "x");
    EXPECT_TRUE(JXFileManagerDeleteItemS(S("plain")));
    EXPECT_FALSE(Exists("plain"));
}

// What cannot be deleted stays, and the first item is named with the reason; the rest of the
// tree still goes.
TEST_F(JXFileManagerTest, ADeletionThatFailsNamesThePathAndTheReason) {
    ASSERT_TRUE(JXFileManagerCreateDirectoryIfNeedS(S("tree/kept")));
    Write("tree/kept/a.txt", "a");
    Write("tree/gone.txt", "g");
    std::string failed = jx_test::asUserWithoutPrivileges(dir_, [&]() -> std::string {
        if (chmod(P("tree/kept").c_str(), 0555) != 0)
            return "chmod failed";
        JXFileResetWriteError();
        bool deleted = JXFileManagerDeleteItemS(S("tree"));
        std::string noted = JXFileFirstDeleteFailure();
        chmod(P("tree/kept").c_str(), 0755);
        if (deleted)
            return "the tree was deleted";
        std::string expected = "cannot delete " + P("tree/kept/a.txt") + ": " + strerror(EACCES);
        return noted == expected ? std::string() : "noted: " + noted;
    });
    EXPECT_EQ(failed, "");
    EXPECT_FALSE(Exists("tree/gone.txt"));
    EXPECT_TRUE(Exists("tree/kept/a.txt"));
    JXFileResetWriteError();
}

TEST_F(JXFileManagerTest, FreeNames) {
    char zip[] = "zip";
    auto freeName = [&](std::string const& name) -> std::string {
        JXString* s = JXFileManagerNewPathWithSubPathS(S(name), zip);
        return s != nullptr ? std::string(s->buffer).substr(dir_.size() + 1) : "(null)";
    };
    EXPECT_EQ(freeName("book.html"), "book.html.zip");
    Write("book.html.zip", "");
    EXPECT_EQ(freeName("book.html"), "book (2).html.zip");
    Write("book (2).html.zip", "");
    EXPECT_EQ(freeName("book.html"), "book (3).html.zip");

    ASSERT_TRUE(JXFileManagerCreateDirectoryIfNeedS(S("out")));
    EXPECT_EQ(freeName("out/report"), "out/report.zip");
    Write("out/report.zip", "");
    EXPECT_EQ(freeName("out/report"), "out/report2.zip");

    // A dot in a folder name is no extension.
    ASSERT_TRUE(JXFileManagerCreateDirectoryIfNeedS(S("v1.2")));
    Write("v1.2/notes.zip", "");
    EXPECT_EQ(freeName("v1.2/notes"), "v1.2/notes2.zip");

    // Percent signs are text, never formats.
    EXPECT_EQ(freeName("100%s%n.html"), "100%s%n.html.zip");
    Write("100%s%n.html.zip", "");
    EXPECT_EQ(freeName("100%s%n.html"), "100%s%n (2).html.zip");

    Write("a.txt", "");
    JXString* next = JXFileManagerNewPathWithPathS(S("a.txt"));
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(std::string(next->buffer), P("a (2).txt"));
    EXPECT_EQ(JXFileManagerNewPathWithSubPathS(nullptr, zip), nullptr);
}

TEST_F(JXFileManagerTest, TemporaryFoldersArePrivate) {
    char const* saved = getenv("TMPDIR");
    std::string keep = saved != nullptr ? saved : "";
    setenv("TMPDIR", dir_.c_str(), 1);
    JXString* tmp = JXFileManagerTempDirectory();
    ASSERT_NE(tmp, nullptr);
    EXPECT_EQ(std::string(tmp->buffer), dir_);
    JXString* made = JXFileManagerCreateTempDirectory();
    ASSERT_NE(made, nullptr);
    std::string path = made->buffer;
    EXPECT_EQ(path, dir_ + "/" + JXWorkTempFolderPrefix() + path.substr(path.size() - 6));
    EXPECT_EQ(access((path + "/" + kJXWorkFolderMarker).c_str(), F_OK), 0);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    if (saved != nullptr) {
        setenv("TMPDIR", keep.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
}

// A whole read takes as many reads as the data comes in (a pipe gives what was written so far),
// stops at the end of a shorter file, and reports a read error as -1.
TEST(JXFileReadAllTest, ReadsUntilTheSizeOrTheEnd) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    ASSERT_EQ(write(pipeFds[1], "abc", 3), 3);
    std::thread later([&] {
        usleep(20000);
        EXPECT_EQ(write(pipeFds[1], "defg", 4), 4);
        close(pipeFds[1]);
    });
    char buffer[16] = {};
    EXPECT_EQ(JXFileReadAll(pipeFds[0], buffer, 7), 7);
    EXPECT_STREQ(buffer, "abcdefg");
    later.join();
    EXPECT_EQ(JXFileReadAll(pipeFds[0], buffer, 7), 0);
    close(pipeFds[0]);
    EXPECT_EQ(JXFileReadAll(pipeFds[0], buffer, 7), -1);
    EXPECT_EQ(errno, EBADF);
}

} // namespace
