// Work files carry the id of the process that made them: a later run removes those of a
// process that is gone, and nothing else.
#include "foundation/JXWorkFiles.h"
#include "testsupport/Files.h"
#include "testsupport/TempFolder.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string> names(const std::filesystem::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// The id of a process that has ended.
pid_t goneProcess() {
    pid_t id = fork();
    if (id == 0)
        _exit(0);
    waitpid(id, nullptr, 0);
    return id;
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

TEST(WorkFiles, OnlyWorkOfAGoneProcessIsRemoved) {
    jx_test::TempFolder t("jx_workfiles_");
    const std::string gone = std::to_string(goneProcess()), live = std::to_string(getpid());
    const std::string start = t.file(".out.docx.jxwork-");
    struct Entry {
        std::string name; // after ".out.docx.jxwork-"
        bool folder;
        bool removed;
    } entries[] = {
        {gone + "-Ab3dE9", true, true},        // a killed run's work folder
        {gone + "-k2J8mQ0z.tmp", false, true}, // its zip being written
        {gone + "-0.tmp", false, true},        // its PDF being written
        {live + "-Zz9yX8", true, false},       // a running conversion's
        {"notes", false, false},               // no process id
        {gone + "x-Ab3dE9", true, false},      // not a number
        {gone + "-Ab3dE9.bak", false, false},  // another ending
        {gone + "-", false, false},            // no unique part
        {"0-Ab3dE9", true, false},             // no process
    };
    for (const Entry& e : entries) {
        if (e.folder) {
            ASSERT_EQ(mkdir((start + e.name).c_str(), 0700), 0);
            jx_test::writeFile(start + e.name + "/part.xml", "x");
        } else {
            jx_test::writeFile(start + e.name, "x");
        }
    }
    // A link named like stale work is never followed nor removed.
    ASSERT_EQ(mkdir(t.file("kept").c_str(), 0700), 0);
    jx_test::writeFile(t.file("kept/file"), "x");
    ASSERT_EQ(symlink(t.file("kept").c_str(), (start + gone + "-link00").c_str()), 0);
    // Work for another output is another run's business.
    jx_test::writeFile(t.file(".other.docx.jxwork-") + gone + "-Ab3dE9", "x");

    JXWorkFilesRemoveStale(t.file("out.docx"));
    for (const Entry& e : entries)
        EXPECT_EQ(access((start + e.name).c_str(), F_OK) != 0, e.removed) << e.name;
    EXPECT_EQ(access((start + gone + "-link00").c_str(), F_OK), 0);
    EXPECT_EQ(jx_test::readFile(t.file("kept/file")), "x");
    EXPECT_EQ(access((t.file(".other.docx.jxwork-") + gone + "-Ab3dE9").c_str(), F_OK), 0);

    // The temporary folder's kind.
    ASSERT_EQ(mkdir(t.file("tmp").c_str(), 0700), 0);
    for (const std::string& id : {gone, live})
        ASSERT_EQ(mkdir(t.file(("tmp/vivizozovavari-" + id + "-q1w2e3").c_str()).c_str(), 0700), 0);
    JXWorkTempFoldersRemoveStale(t.file("tmp"));
    EXPECT_EQ(names(t.path / "tmp"),
              std::vector<std::string>{"vivizozovavari-" + live + "-q1w2e3"});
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
    // A live process's folder is kept.
    JXWorkFilesRemoveStale(t.file("out.xlsx"));
    EXPECT_EQ(access(folder.c_str(), F_OK), 0);
    EXPECT_TRUE(JXWorkFolderForOutput(t.file("missing/out.xlsx")).empty());
}
