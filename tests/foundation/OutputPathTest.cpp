// Where an output may go and how a finished folder is put in place: nothing the user did not
// name is deleted, and a failed swap leaves the previous output as it was.
#include "foundation/JXOutputPath.h"
#include "foundation/JXString.h"
#include "foundation/JXTextFileWriter.h"
#include "foundation/JXWorkFiles.h"
#include "testsupport/Files.h"
#include "testsupport/TempFolder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using jx_test::readFile;
using jx_test::writeFile;

namespace {

std::string newFolder(const std::string& path, const char* file) {
    mkdir(path.c_str(), 0700);
    writeFile(path + "/" + file, file);
    return path;
}

} // namespace

TEST(OutputPath, CheckTellsWhatMayBeReplaced) {
    jx_test::TempFolder t("jx_outpath_");
    writeFile(t.file("file.docx"), "old");
    newFolder(t.file("user"), "notes.txt");
    newFolder(t.file("ours"), "index.html");
    ASSERT_TRUE(JXOutputFolderMark(t.file("ours")));
    ASSERT_EQ(mkfifo(t.file("pipe").c_str(), 0600), 0);
    // What the user protected (chmod a-w) is refused whoever runs: root, who may write it, by
    // its mode. A file only its owner may write is not protected.
    const auto denied = [](const char* mode) {
        return geteuid() == 0 ? std::string("write-protected, mode ") + mode : strerror(EACCES);
    };
    writeFile(t.file("kept.docx"), "old");
    ASSERT_EQ(chmod(t.file("kept.docx").c_str(), 0444), 0);
    writeFile(t.file("mine.docx"), "old");
    ASSERT_EQ(chmod(t.file("mine.docx").c_str(), 0600), 0);
    newFolder(t.file("kept"), "index.html");
    ASSERT_TRUE(JXOutputFolderMark(t.file("kept")));
    ASSERT_EQ(chmod(t.file("kept").c_str(), 0555), 0);
    newFolder(t.file("keptfile"), "index.html");
    ASSERT_TRUE(JXOutputFolderMark(t.file("keptfile")));
    ASSERT_EQ(chmod(t.file("keptfile/index.html").c_str(), 0444), 0);
    struct Case {
        std::string path;
        bool folderOutput;
        bool ok;
        std::string reason;
    } cases[] = {
        {t.file("new.docx"), false, true, ""},
        {t.file("file.docx"), false, true, ""},
        {t.file("ours"), true, true, ""},
        {t.file("ours"), false, false, "ours is a folder (an earlier output of this program)"},
        {t.file("file.docx"), true, false, "file.docx is a file, and this output is a folder"},
        {t.file("user"), true, false, "user is a folder this program did not write"},
        {t.file("pipe"), false, false, "pipe is not a regular file"},
        {t.file("none/x.docx"), false, false, "the folder " + t.file("none") + ": No such file"},
        {t.file("file.docx/x"), false, false, "file.docx is not a folder"},
        {t.file("kept.docx"), false, false,
         "cannot write " + t.file("kept.docx") + ": " + denied("0444") + "; it is left as it was"},
        {t.file("mine.docx"), false, true, ""},
        {t.file("kept"), true, false,
         "cannot replace " + t.file("kept") + ": this user cannot change " + t.file("kept") + " (" +
             denied("0555") + ")"},
        {t.file("keptfile"), true, false,
         "this user cannot change " + t.file("keptfile/index.html") + " (" + denied("0444") + ")"},
    };
    for (const Case& c : cases) {
        std::string reason;
        EXPECT_EQ(JXOutputPathCheck(c.path, c.folderOutput, &reason), c.ok) << c.path;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.path << ": " << reason;
    }
    chmod(t.file("kept").c_str(), 0755);
}

TEST(OutputPath, FollowsLinksToTheirTarget) {
    jx_test::TempFolder t("jx_outpath_");
    ASSERT_EQ(symlink("b", t.file("a").c_str()), 0);
    ASSERT_EQ(symlink(t.file("c").c_str(), t.file("b").c_str()), 0);
    EXPECT_EQ(JXOutputPathFollowLinks(t.file("a")), t.file("c"));
    EXPECT_EQ(JXOutputPathFollowLinks(t.file("plain")), t.file("plain"));
    ASSERT_EQ(symlink("loop", t.file("loop").c_str()), 0);
    std::string reason;
    EXPECT_EQ(JXOutputPathFollowLinks(t.file("loop"), &reason), "");
    EXPECT_NE(reason.find("too many levels of symbolic links"), std::string::npos) << reason;
    // Links among the process and device files lead to the program itself or to a stream:
    // refused at the first hop there, however it is named.
    struct Case {
        const char* link;
        const char* to;
        std::string shown;
    } cases[] = {
        {"exe", "/proc/self/exe", "/proc/self/exe"},
        {"out", "/proc/self/fd/1", "/proc/self/fd/1"},
        {"tty", "/dev/tty", "/dev/tty"},
        {"up", "../../../../../../../../proc/self/exe", ""},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(symlink(c.to, t.file(c.link).c_str()), 0);
        reason.clear();
        EXPECT_EQ(JXOutputPathFollowLinks(t.file(c.link), &reason), "") << c.link;
        EXPECT_NE(reason.find(t.file(c.link) + " leads to " + c.shown), std::string::npos)
            << reason;
        EXPECT_NE(reason.find("a device or system file"), std::string::npos) << reason;
    }
    reason.clear();
    EXPECT_EQ(JXOutputPathFollowLinks("/tmp/../proc/self/exe", &reason), "");
    EXPECT_NE(reason.find("/tmp/../proc/self/exe, a device or system file"), std::string::npos)
        << reason;
}

// A replaced output keeps the mode of what it replaces, a new one takes the umask's; the work
// folder's marker never becomes part of a folder output.
TEST(OutputPath, OutputsKeepTheModeOfWhatTheyReplace) {
    jx_test::TempFolder t("jx_outpath_");
    mode_t saved = umask(027);
    auto modeOf = [](const std::string& path) {
        struct stat st;
        return lstat(path.c_str(), &st) == 0 ? (unsigned)(st.st_mode & 0777) : 01000u;
    };
    for (mode_t earlier : {0u, 0600u, 0664u}) {
        std::string out = t.file(("out" + std::to_string(earlier) + ".txt").c_str());
        if (earlier != 0) {
            writeFile(out, "earlier");
            ASSERT_EQ(chmod(out.c_str(), earlier), 0);
        }
        std::string temp;
        int fd = JXOutputTempFileOpen(out, &temp);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(modeOf(temp), 0600u);
        ASSERT_EQ(write(fd, "new", 3), 3);
        close(fd);
        ASSERT_TRUE(JXOutputFileCommit(temp, out));
        JXOutputTempFileDiscard(temp);
        EXPECT_EQ(readFile(out), "new");
        EXPECT_EQ(modeOf(out), earlier != 0 ? (unsigned)earlier : 0640u) << earlier;
    }
    std::string out = t.file("out.html");
    std::string reason;
    std::string work = JXWorkFolderForOutput(out);
    writeFile(work + "/index.html", "first");
    ASSERT_TRUE(JXOutputFolderPutInPlace(work, out, &reason)) << reason;
    EXPECT_EQ(modeOf(out), 0750u);
    EXPECT_NE(access((out + "/" + kJXWorkFolderMarker).c_str(), F_OK), 0);
    ASSERT_EQ(chmod(out.c_str(), 0700), 0);
    work = JXWorkFolderForOutput(out);
    writeFile(work + "/index.html", "second");
    ASSERT_TRUE(JXOutputFolderPutInPlace(work, out, &reason)) << reason;
    EXPECT_EQ(readFile(out + "/index.html"), "second");
    EXPECT_EQ(modeOf(out), 0700u);
    umask(saved);
    std::string left;
    for (const auto& e : std::filesystem::directory_iterator(t.path))
        left += e.path().filename().string() + " ";
    EXPECT_EQ(left.find(".jxwork-"), std::string::npos) << left;
}

TEST(OutputPath, FolderReplacesOnlyItsOwnKindAndOnlyWhenComplete) {
    jx_test::TempFolder t("jx_outpath_");
    // Nothing there: the folder moves in, marked.
    std::string out = t.file("out.html");
    std::string reason;
    ASSERT_TRUE(JXOutputFolderPutInPlace(newFolder(t.file(".w1"), "first"), out, &reason))
        << reason;
    EXPECT_EQ(readFile(out + "/first"), "first");
    EXPECT_TRUE(access((out + "/" + kJXOutputFolderMarker).c_str(), F_OK) == 0);
    // A folder this program wrote is replaced whole.
    ASSERT_TRUE(JXOutputFolderPutInPlace(newFolder(t.file(".w2"), "second"), out, &reason))
        << reason;
    EXPECT_EQ(readFile(out + "/second"), "second");
    EXPECT_NE(access((out + "/first").c_str(), F_OK), 0);
    // A file is the user's (data.csv beside data.pdf): never replaced by a folder.
    writeFile(t.file("sheets.csv"), "id,amount\n");
    EXPECT_FALSE(JXOutputFolderPutInPlace(newFolder(t.file(".w3"), "Sheet 1.csv"),
                                          t.file("sheets.csv"), &reason));
    EXPECT_NE(reason.find("sheets.csv is a file, and this output is a folder"), std::string::npos)
        << reason;
    EXPECT_EQ(readFile(t.file("sheets.csv")), "id,amount\n");
    EXPECT_EQ(readFile(t.file(".w3/Sheet 1.csv")), "Sheet 1.csv");
    // A folder of the user's stays as it was, and so does the new folder.
    newFolder(t.file("user"), "notes.txt");
    EXPECT_FALSE(
        JXOutputFolderPutInPlace(newFolder(t.file(".w4"), "third"), t.file("user"), &reason));
    EXPECT_NE(reason.find("did not write"), std::string::npos) << reason;
    EXPECT_EQ(readFile(t.file("user/notes.txt")), "notes.txt");
    EXPECT_EQ(readFile(t.file(".w4/third")), "third");
    // No folder set aside is left behind.
    std::string left;
    for (const auto& e : std::filesystem::directory_iterator(t.path))
        left += e.path().filename().string() + " ";
    EXPECT_EQ(left.find(".jxwork-"), std::string::npos) << left;
}

// The marker lists every entry with each file's size and a digest of its bytes: the folder
// stays the program's only while it holds nothing else and nothing listed has changed, whatever
// time a changed file is given.
TEST(OutputPath, MarkedFolderIsOnlyWhatTheMarkerLists) {
    jx_test::TempFolder t("jx_outpath_");
    std::string out = t.file("out.html");
    struct Case {
        const char* what;
        void (*change)(const std::string& folder);
        const char* reason; // "" when the folder may still be replaced
    } cases[] = {
        {"untouched", [](const std::string&) {}, ""},
        {"a listed file removed", [](const std::string& f) { unlink((f + "/a.txt").c_str()); }, ""},
        {"a file added", [](const std::string& f) { writeFile(f + "/user.txt", "mine"); },
         "holds user.txt, which is not as this program wrote it"},
        {"a file added below", [](const std::string& f) { writeFile(f + "/img/x.png", "mine"); },
         "holds img/x.png"},
        {"a file changed", [](const std::string& f) { writeFile(f + "/a.txt", "a+"); },
         "holds a.txt"},
        {"a file changed in place, its size and time kept",
         [](const std::string& f) {
             struct stat st;
             stat((f + "/a.txt").c_str(), &st);
             writeFile(f + "/a.txt", "A.txt");
             const struct timespec times[2] = {st.st_atim, st.st_mtim};
             utimensat(AT_FDCWD, (f + "/a.txt").c_str(), times, 0);
         },
         "holds a.txt"},
        {"a file's time changed alone",
         [](const std::string& f) { utimensat(AT_FDCWD, (f + "/a.txt").c_str(), nullptr, 0); }, ""},
        {"a link added",
         [](const std::string& f) { (void)!symlink("a.txt", (f + "/link").c_str()); },
         "holds link"},
        {"the marker emptied",
         [](const std::string& f) { writeFile(f + "/" + kJXOutputFolderMarker, ""); },
         "is a folder this program did not write"},
        {"every listed entry removed, the marker alone left",
         [](const std::string& f) {
             std::filesystem::remove_all(f + "/img");
             unlink((f + "/a.txt").c_str());
         },
         "is a folder this program did not write"},
    };
    for (const Case& c : cases) {
        std::string work = newFolder(t.file(".work"), "a.txt");
        mkdir((work + "/img").c_str(), 0700);
        writeFile(work + "/img/p.png", "picture");
        std::string reason;
        ASSERT_TRUE(JXOutputFolderPutInPlace(work, out, &reason)) << reason;
        c.change(out);
        std::string check;
        bool ok = JXOutputPathCheck(out, true, &check);
        EXPECT_EQ(ok, c.reason[0] == '\0') << c.what << ": " << check;
        EXPECT_NE(check.find(c.reason), std::string::npos) << c.what << ": " << check;
        // Putting a new folder in place checks again and keeps the old one when refused.
        std::string next = newFolder(t.file(".next"), "b.txt");
        EXPECT_EQ(JXOutputFolderPutInPlace(next, out, &reason), ok) << c.what;
        EXPECT_EQ(access((out + "/b.txt").c_str(), F_OK) == 0, ok) << c.what;
        std::filesystem::remove_all(out);
        std::filesystem::remove_all(next);
    }
}

// A full disk is recorded with its error number, so the command line can name it.
TEST(OutputPath, WriteErrorsAreRecorded) {
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "/dev/full missing";
    JXFileResetWriteError();
    auto* path = new JXString(-1L, "/dev/full");
    auto* w = new JXTextFileWriter(path, false);
    std::string big(1 << 16, 'x');
    w->writeCharacters(&big[0]);
    w->closeFile();
    EXPECT_TRUE(w->hasError());
    w->release();
    path->release();
    EXPECT_EQ(JXFileFirstWriteError(), ENOSPC);
    JXFileNoteWriteError(EIO); // the first error is the one kept
    EXPECT_EQ(JXFileFirstWriteError(), ENOSPC);
    JXFileResetWriteError();
    EXPECT_EQ(JXFileFirstWriteError(), 0);
}

// A folder an earlier version of the program marked lists its files by size and time: it is
// still the program's while they are as listed.
TEST(OutputPath, MarkersOfEarlierVersionsAreRead) {
    jx_test::TempFolder t("jx_outpath_");
    std::string out = newFolder(t.file("old.html"), "index.html");
    struct stat st;
    ASSERT_EQ(stat((out + "/index.html").c_str(), &st), 0);
    writeFile(out + "/" + kJXOutputFolderMarker,
              "Written by VIVIZOzovavari; a later run may replace this folder while it holds only "
              "what is listed here.\nf " +
                  std::to_string((long long)st.st_size) + " " +
                  std::to_string((long long)st.st_mtim.tv_sec) + " " +
                  std::to_string((long long)st.st_mtim.tv_nsec) + " index.html\n");
    std::string reason;
    EXPECT_TRUE(JXOutputPathCheck(out, true, &reason)) << reason;
    writeFile(out + "/index.html", "index.htmL");
    EXPECT_FALSE(JXOutputPathCheck(out, true, &reason));
    EXPECT_NE(reason.find("holds index.html"), std::string::npos) << reason;
}

// Putting a folder in place works from inside the folder it replaces (cd out.html; -o
// ../out.html): once that folder moves aside, a path relative to it would lead astray.
TEST(OutputPath, PutInPlaceFromInsideTheOutput) {
    jx_test::TempFolder t("jx_outpath_");
    std::string out = t.file("out.html");
    std::string reason;
    ASSERT_TRUE(JXOutputFolderPutInPlace(newFolder(t.file(".w1"), "first"), out, &reason))
        << reason;
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(out.c_str()), 0);
    std::string work = JXWorkFolderForOutput("../out.html");
    ASSERT_FALSE(work.empty());
    writeFile(work + "/second", "second");
    bool ok = JXOutputFolderPutInPlace(work, "../out.html", &reason);
    ASSERT_EQ(chdir(here), 0);
    EXPECT_TRUE(ok) << reason;
    EXPECT_EQ(readFile(out + "/second"), "second");
    EXPECT_NE(access((out + "/first").c_str(), F_OK), 0);
    std::string left;
    for (const auto& e : std::filesystem::directory_iterator(t.path))
        left += e.path().filename().string() + " ";
    EXPECT_EQ(left, "out.html ");
}

// An output with a folder inside that this user cannot change (made by another user, or by an
// earlier version without the group's write bit) is refused before it is touched.
TEST(OutputPath, AnOutputThisUserCannotChangeIsRefused) {
    jx_test::TempFolder t("jx_outpath_");
    std::string out = t.file("out.html");
    std::string work = newFolder(t.file(".w1"), "index.html");
    newFolder(work + "/images", "a.png");
    std::string reason;
    ASSERT_TRUE(JXOutputFolderPutInPlace(work, out, &reason)) << reason;
    newFolder(t.file(".w2"), "b");
    std::string failed = jx_test::asUserWithoutPrivileges(t.path, [&]() -> std::string {
        if (chmod((out + "/images").c_str(), 0555) != 0)
            return "chmod failed";
        std::string why;
        if (JXOutputPathCheck(out, true, &why))
            return "the check passed";
        std::string expected = "cannot change " + out + "/images (" + strerror(EACCES) + ")";
        if (why.find(expected) == std::string::npos)
            return "the check said: " + why;
        if (JXOutputFolderPutInPlace(t.file(".w2"), out, &why))
            return "the output was replaced";
        chmod((out + "/images").c_str(), 0755);
        return std::string();
    });
    EXPECT_EQ(failed, "");
    EXPECT_EQ(readFile(out + "/images/a.png"), "a.png");
}

// An earlier output whose files cannot be opened for want of descriptors (ulimit -n) is not
// called a stranger's: the reason says what was met.
TEST(OutputPath, NoDescriptorLeftIsTheReasonGiven) {
    jx_test::TempFolder t("jx_outpath_");
    std::string out = t.file("out.html");
    std::string reason;
    ASSERT_TRUE(JXOutputFolderPutInPlace(newFolder(t.file(".w1"), "index.html"), out, &reason))
        << reason;
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // The lowest free descriptor becomes the limit: every open from here on fails.
    int lowest = dup(0);
    ASSERT_GE(lowest, 0);
    close(lowest);
    struct rlimit few = saved;
    few.rlim_cur = (rlim_t)lowest;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &few), 0);
    const bool ok = JXOutputPathCheck(out, true, &reason);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_FALSE(ok);
    EXPECT_NE(reason.find(strerror(EMFILE)), std::string::npos) << reason;
    EXPECT_EQ(reason.find("not as this program wrote it"), std::string::npos) << reason;
    // With descriptors again, the same output may be replaced.
    EXPECT_TRUE(JXOutputPathCheck(out, true, &reason)) << reason;
}
