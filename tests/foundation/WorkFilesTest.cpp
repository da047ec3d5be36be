// Work folders hold the program's marker, locked by the process that made them for as long as
// they exist: a later run removes those whose lock is free, and nothing else.
#include "foundation/JXFileManager.h"
#include "foundation/JXWorkFiles.h"
#include "testsupport/Files.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

bool isLinkAt(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Work folders for the output and in the temporary folder, made by a process that then ends
// without removing them, as a killed run does; their paths go to work and temp.
void leaveWork(const std::string& output, const std::string& tmp, std::string* work,
               std::string* temp) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    pid_t id = fork();
    if (id == 0) {
        std::string made = JXWorkFolderForOutput(output) + "\n" + JXWorkTempFolderCreate(tmp);
        ssize_t n = write(ends[1], made.data(), made.size());
        _exit(n == (ssize_t)made.size() ? 0 : 1);
    }
    close(ends[1]);
    char buffer[8192];
    ssize_t n = read(ends[0], buffer, sizeof buffer);
    close(ends[0]);
    waitpid(id, nullptr, 0);
    ASSERT_GT(n, 0);
    std::string made(buffer, (size_t)n);
    *work = made.substr(0, made.find('\n'));
    *temp = made.substr(made.find('\n') + 1);
}

} // namespace

TEST(WorkFiles, NamesCarryTheOutputAndTheProcess) {
    const std::string pid = std::to_string(getpid());
    EXPECT_EQ(JXWorkNameForOutput("/a/b/out.docx"), "/a/b/.out.docx.jxwork-" + pid + "-");
    EXPECT_EQ(JXWorkNameForOutput("out.docx"), "./.out.docx.jxwork-" + pid + "-");
    EXPECT_EQ(JXWorkNameForOutput("/out.docx"), "/.out.docx.jxwork-" + pid + "-");
    // A long name is cut, never inside a character.
    std::string longName;
    for (int i = 0; i < 100; ++i)
        longName += "\xC3\xA9"; // é
    std::string name = JXWorkNameForOutput("/d/" + longName);
    EXPECT_EQ(name, "/d/." + longName.substr(0, 128) + ".jxwork-" + pid + "-");
    EXPECT_EQ(JXWorkTempFolderPrefix(), "vivizozovavari-" + pid + "-");
}

TEST(WorkFiles, OnlyFoldersOfARunThatIsOverAreRemoved) {
    jx_test::TempFolder t("jx_workfiles_");
    ASSERT_EQ(mkdir(t.file("tmp").c_str(), 0700), 0);
    std::string stale, staleTemp;
    leaveWork(t.file("out.docx"), t.file("tmp"), &stale, &staleTemp);
    ASSERT_FALSE(stale.empty());
    ASSERT_FALSE(staleTemp.empty());
    // This process's own work, also under a process id that names no process here, as the
    // work of a run in another container does.
    const std::string start = t.file(".out.docx.jxwork-");
    std::string live = JXWorkFolderForOutput(t.file("out.docx"));
    std::string moved = JXWorkFolderForOutput(t.file("out.docx"));
    ASSERT_EQ(rename(moved.c_str(), (start + "2147483647-Zz9yX8").c_str()), 0);
    std::string liveTemp = JXWorkTempFolderCreate(t.file("tmp"));
    // The user's, named like work: no marker, a marker of another text, a file, a link.
    struct Entry {
        std::string name; // after ".out.docx.jxwork-"
        const char* marker;
    } users[] = {
        {"2147483647-mynote", nullptr},
        {"2147483647-Ab3dE9", "notes"},
        {"2147483647-mynotes", nullptr},
    };
    for (const Entry& e : users) {
        ASSERT_EQ(mkdir((start + e.name).c_str(), 0700), 0);
        jx_test::writeFile(start + e.name + "/part.xml", "x");
        if (e.marker)
            jx_test::writeFile(start + e.name + "/" + kJXWorkFolderMarker, e.marker);
    }
    jx_test::writeFile(start + "2147483647-k2J8mQ", "x");
    ASSERT_EQ(mkdir(t.file("kept").c_str(), 0700), 0);
    jx_test::writeFile(t.file("kept/file"), "x");
    ASSERT_EQ(symlink(stale.c_str(), (start + "2147483647-link00").c_str()), 0);
    jx_test::writeFile(t.file("tmp/vivizozovavari-2147483647-userfile"), "x");

    // Work for another output is another run's business.
    JXWorkFilesRemoveStale(t.file("other.docx"));
    EXPECT_EQ(access(stale.c_str(), F_OK), 0);
    JXWorkFilesRemoveStale(t.file("out.docx"));
    EXPECT_NE(access(stale.c_str(), F_OK), 0);
    EXPECT_EQ(access(live.c_str(), F_OK), 0);
    EXPECT_EQ(access((start + "2147483647-Zz9yX8").c_str(), F_OK), 0);
    for (const Entry& e : users)
        EXPECT_EQ(jx_test::readFile(start + e.name + "/part.xml"), "x") << e.name;
    EXPECT_EQ(access((start + "2147483647-k2J8mQ").c_str(), F_OK), 0);
    EXPECT_TRUE(isLinkAt(start + "2147483647-link00"));

    JXWorkTempFoldersRemoveStale(t.file("tmp"));
    EXPECT_NE(access(staleTemp.c_str(), F_OK), 0);
    EXPECT_EQ(access(liveTemp.c_str(), F_OK), 0);
    EXPECT_EQ(access(t.file("tmp/vivizozovavari-2147483647-userfile").c_str(), F_OK), 0);
}

TEST(WorkFiles, FolderForOutputIsPrivateAndNamedForIt) {
    jx_test::TempFolder t("jx_workfiles_");
    std::string folder = JXWorkFolderForOutput(t.file("out.xlsx"));
    ASSERT_FALSE(folder.empty());
    std::string start = JXWorkNameForOutput(t.file("out.xlsx"));
    EXPECT_EQ(folder.compare(0, start.size(), start), 0) << folder;
    EXPECT_EQ(folder.size(), start.size() + 6);
    struct stat st;
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::string marker = folder + "/" + kJXWorkFolderMarker;
    ASSERT_EQ(lstat(marker.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A live process's folder is kept.
    JXWorkFilesRemoveStale(t.file("out.xlsx"));
    EXPECT_EQ(access(folder.c_str(), F_OK), 0);
    // A folder about to become an output loses its marker, and is then no work of anyone's.
    EXPECT_TRUE(JXWorkFolderUnmark(folder));
    EXPECT_NE(access(marker.c_str(), F_OK), 0);
    JXWorkFilesRemoveStale(t.file("out.xlsx"));
    EXPECT_EQ(access(folder.c_str(), F_OK), 0);
    EXPECT_TRUE(JXWorkFolderForOutput(t.file("missing/out.xlsx")).empty());
}

// A run with no descriptor to spare (ulimit -n) cannot make a work folder's marker: the folder
// it had made goes too, beside the output and in the temporary folder, and none is left that no
// later run would take for its own.
TEST(WorkFiles, NoFolderIsLeftWithoutDescriptors) {
    jx_test::TempFolder t("jx_workfiles_");
    ASSERT_EQ(mkdir(t.file("tmp").c_str(), 0700), 0);
    pid_t id = fork();
    if (id == 0) {
        // The limit is the lowest free descriptor: folders can be made, no file opened.
        int lowest = dup(0);
        close(lowest);
        struct rlimit limit = {(rlim_t)lowest, (rlim_t)lowest};
        if (lowest < 0 || setrlimit(RLIMIT_NOFILE, &limit) != 0)
            _exit(2);
        bool none = JXWorkFolderForOutput(t.file("out.docx")).empty() &&
                    JXWorkTempFolderCreate(t.file("tmp")).empty();
        _exit(none ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(id, &status, 0), id);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(jx_test::folderEntries(t.path), std::vector<std::string>{"tmp"});
    EXPECT_TRUE(jx_test::folderEntries(t.file("tmp")).empty());
}

// A process that must end at once (memory ran out) removes every work folder it holds, one
// about to become an output too, while its other threads go on: from then on no folder is made,
// so none of them puts one back. Done in a child process, which it ends.
TEST(WorkFiles, EndAtOnceRemovesAllAndMakesNoMore) {
    jx_test::TempFolder t("jx_workfiles_");
    const std::string output = t.file("out.docx");
    pid_t id = fork();
    if (id == 0) {
        std::string work = JXWorkFolderForOutput(output);
        std::string becoming = JXWorkFolderForOutput(output);
        bool made = !work.empty() && !becoming.empty() &&
                    JXFileManagerCreateDirectoryIfNeed((work + "/pages/1").c_str()) &&
                    JXWorkFolderUnmark(becoming);
        JXWorkFoldersRemoveNow();
        int wrong = made ? 0 : 1;
        if (access(work.c_str(), F_OK) == 0 || access(becoming.c_str(), F_OK) == 0)
            wrong |= 2;
        if (JXFileManagerCreateDirectoryIfNeed((work + "/tempMedia").c_str()) ||
            !JXWorkFolderForOutput(output).empty())
            wrong |= 4;
        _exit(wrong);
    }
    int status = -1;
    ASSERT_EQ(waitpid(id, &status, 0), id);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(jx_test::folderEntries(t.path.string()).empty());
}
