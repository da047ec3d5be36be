// What the user did not name is never lost: the input images, an earlier PDF when images are
// missing, folders that only look like an earlier output, files the user put into one, and the
// work of a run that still goes on, in whatever container.
#include "../pdf/support/PdfBuilder.h"
#include "foundation/JXWorkFiles.h"
#include "image/ImageSavers.h"
#include "support/ProgramRun.h"
#include "testsupport/Files.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace app_test;
using jx_test::readFile;
using jx_test::writeFile;

// Images2PDF reads the images of its folder and never writes one of them, whatever name leads
// there: the output named as an image, a link to one, and a folder that also holds a bad image.
TEST(UserFiles, Images2PDFNeverWritesAnInputImage) {
    SKIP_WITHOUT_PROGRAM();
    std::vector<unsigned char> pixels(20 * 20 * 3, 200);
    struct Case {
        const char* output;
        bool badImage;
        const char* message;
    } cases[] = {
        {"imgs/a.png", false, "the output imgs/a.png does not end in .pdf"},
        {"link.pdf", false, "the output link.pdf is the input image imgs/b.jpg"},
        {"link.pdf", true, "the output link.pdf is the input image imgs/b.jpg"},
        {"hard.pdf", true, "the output hard.pdf is the input image imgs/a.png"},
    };
    for (const Case& c : cases) {
        Scene s;
        std::string imgs = s.run + "/imgs";
        mkdir(imgs.c_str(), 0755);
        ASSERT_EQ(png_utils_save_buffer_to_png((imgs + "/a.png").c_str(), pixels.data(), 20, 20,
                                               JXImagePixelFormatRGB),
                  1);
        ASSERT_EQ(jpeg_utils_save_buffer_to_jpeg((imgs + "/b.jpg").c_str(), pixels.data(), 20, 20,
                                                 90, JXImagePixelFormatRGB),
                  1);
        if (c.badImage)
            writeFile(imgs + "/c.png", "not a picture");
        ASSERT_EQ(symlink("imgs/b.jpg", (s.run + "/link.pdf").c_str()), 0);
        ASSERT_EQ(link((imgs + "/a.png").c_str(), (s.run + "/hard.pdf").c_str()), 0);
        std::string a = readFile(imgs + "/a.png"), b = readFile(imgs + "/b.jpg");
        std::vector<std::string> before = listing(s.run), inside = listing(imgs);
        Result r = s.go({"-a", "Images2PDF", "-i", "imgs", "-o", c.output});
        EXPECT_EQ(r.status, 1) << c.output << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(lineCount(r.err), 1u) << r.err;
        EXPECT_EQ(readFile(imgs + "/a.png"), a) << c.output;
        EXPECT_EQ(readFile(imgs + "/b.jpg"), b) << c.output;
        EXPECT_EQ(listing(s.run), before) << c.output;
        EXPECT_EQ(listing(imgs), inside) << c.output;
        EXPECT_TRUE(isLink(s.run + "/link.pdf"));
        EXPECT_TRUE(listing(s.tmp).empty()) << c.output;
    }
}

// A folder is replaced only while it holds nothing but what this program wrote there. A
// marker file alone (empty, or copied from a real output) does not make the user's folder
// one; a file the user added to an earlier output, or changed in it, keeps that output.
TEST(UserFiles, FoldersWithTheUsersFilesAreLeftAlone) {
    SKIP_WITHOUT_PROGRAM();
    for (const char* format : {"csv", "html"}) {
        Scene s;
        std::string own = std::string("own.") + format;
        ASSERT_EQ(s.go({"-a", "VAD2Ivivi", "-i", "in.pdf", "-o", own}).status, 0);
        std::string realMarker = readFile(s.run + "/" + own + "/.vivizozovavari-output");
        struct Case {
            const char* what;
            std::string folder;
            std::string marker; // written into the folder, unless the folder is own
            const char* userFile;
            const char* message;
            bool sameSizeAndTime = false; // the change keeps the file's size and time
        } cases[] = {
            {"an empty marker", "thesis", "", "thesis.txt",
             "thesis is a folder this program did not write"},
            {"a copied marker", "copy", realMarker, "user.txt", "copy holds user.txt"},
            {"a file added to an earlier output", own, "", "user.txt", "holds user.txt"},
            {"a file of an earlier output changed", own, "", nullptr, "which is not as"},
            {"a file changed in place, its time put back", own, "", nullptr, "which is not as",
             true},
        };
        for (const Case& c : cases) {
            std::string folder = s.run + "/" + c.folder;
            if (c.folder == own) {
                // A fresh earlier output for each change.
                std::filesystem::remove_all(folder);
                ASSERT_EQ(s.go({"-a", "VAD2Ivivi", "-i", "in.pdf", "-o", own}).status, 0);
            } else {
                mkdir(folder.c_str(), 0755);
                writeFile(folder + "/.vivizozovavari-output", c.marker);
            }
            std::string changed = format == std::string("csv") ? "Sheet 1.csv" : "index.html";
            if (c.userFile) {
                writeFile(folder + "/" + c.userFile, "the user's own words");
            } else if (c.sameSizeAndTime) {
                std::string path = folder + "/" + changed;
                struct stat st;
                ASSERT_EQ(stat(path.c_str(), &st), 0);
                std::string text = readFile(path);
                text[text.size() / 2] ^= 1;
                writeFile(path, text);
                const struct timespec times[2] = {st.st_atim, st.st_mtim};
                ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
            } else {
                writeFile(folder + "/" + changed, readFile(folder + "/" + changed) + "edited");
            }
            std::vector<std::string> before = listing(folder);
            std::string kept = readFile(folder + "/" + (c.userFile ? c.userFile : changed.c_str()));
            Result r = s.go({"-a", "VAD2Ivivi", "-i", "in.pdf", "-f", format, "-o", c.folder});
            EXPECT_EQ(r.status, 1) << format << ", " << c.what << "\n" << r.err;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
            EXPECT_EQ(lineCount(r.err), 1u) << r.err;
            EXPECT_EQ(listing(folder), before) << format << ", " << c.what;
            EXPECT_EQ(readFile(folder + "/" + (c.userFile ? c.userFile : changed.c_str())), kept);
            if (c.userFile && c.folder == own)
                unlink((folder + "/" + c.userFile).c_str());
        }
        // A marker alone, copied from a real output or with no entries, makes no folder one
        // of the program's.
        for (const std::string& marker : {std::string(), realMarker}) {
            std::string alone = std::string(marker.empty() ? "empty" : "copied") + "." + format;
            mkdir((s.run + "/" + alone).c_str(), 0755);
            writeFile(s.run + "/" + alone + "/.vivizozovavari-output", marker);
            Result r = s.go({"-a", "VAD2Ivivi", "-i", "in.pdf", "-o", alone});
            EXPECT_EQ(r.status, 1) << alone << "\n" << r.err;
            EXPECT_NE(r.err.find(alone + " is a folder this program did not write"),
                      std::string::npos)
                << r.err;
            EXPECT_EQ(lineCount(r.err), 1u) << r.err;
            EXPECT_EQ(listing(s.run + "/" + alone),
                      std::vector<std::string>{".vivizozovavari-output"});
            EXPECT_EQ(readFile(s.run + "/" + alone + "/.vivizozovavari-output"), marker);
        }
        // An output the program wrote and nobody touched is replaced.
        std::string fresh = std::string("fresh.") + format;
        ASSERT_EQ(s.go({"-a", "VAD2Ivivi", "-i", "in.pdf", "-o", fresh}).status, 0);
        Result again = s.go({"-a", "VAD2Ivivi", "-i", "in.pdf", "-o", fresh});
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_TRUE(listing(s.tmp).empty());
    }
}

// A file is never replaced by a folder: the user's data beside the PDF, named as the csv
// output would be, or a page.html of their own, stays as it was, and the run is refused before
// any work. With -z the output is the zip beside it, and the file stays too.
TEST(UserFiles, AFileIsNeverReplacedByAFolder) {
    SKIP_WITHOUT_PROGRAM();
    const std::string data = "id,amount\n1,100\n";
    struct Case {
        const char* file;
        std::vector<std::string> options;
        const char* written; // "" when the run is refused
    } cases[] = {
        {"in.csv", {"-f", "csv"}, ""},
        {"page.html", {"-o", "page.html"}, ""},
        {"page.html", {"-o", "page.html", "-z"}, "page.html.zip"},
    };
    for (const Case& c : cases) {
        Scene s;
        writeFile(s.run + "/" + c.file, data);
        std::vector<std::string> args = {"-a", "VAD2Ivivi", "-i", "in.pdf"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        std::vector<std::string> after = listing(s.run);
        if (*c.written)
            after = sorted({"in.pdf", c.file, c.written, "work"});
        Result r = s.go(args);
        EXPECT_EQ(r.status, *c.written ? 0 : 1) << c.file << "\n" << r.err;
        if (!*c.written) {
            EXPECT_NE(r.err.find(std::string(c.file) + " is a file, and this output is a folder"),
                      std::string::npos)
                << r.err;
            EXPECT_EQ(lineCount(r.err), 1u) << r.err;
            EXPECT_EQ(r.out.find("The converter has started."), std::string::npos) << c.file;
        }
        EXPECT_EQ(readFile(s.run + "/" + c.file), data) << c.file;
        EXPECT_EQ(listing(s.run), after) << c.file;
        EXPECT_TRUE(listing(s.tmp).empty()) << c.file;
    }
}

namespace {

// Work folders made the way a run makes them, by a process that then ends without removing
// them, as a killed run does.
void leaveWorkOfAKilledRun(const std::string& output, const std::string& tmp) {
    pid_t child = fork();
    if (child == 0) {
        std::string work = JXWorkFolderForOutput(output);
        std::string temp = JXWorkTempFolderCreate(tmp);
        writeFile(work + "/word.xml", "left by a killed run");
        _exit(work.empty() || temp.empty() ? 1 : 0);
    }
    int status = -1;
    waitpid(child, &status, 0);
    ASSERT_EQ(status, 0);
}

// A run that goes on in another container: its work folders carry a process id that names
// no process here, and it holds their locks until the pipe's other end is closed.
struct RunElsewhere {
    pid_t child = -1;
    int release = -1;
    RunElsewhere(const std::string& output, const std::string& tmp, const std::string& id) {
        int ready[2], hold[2];
        if (pipe(ready) != 0 || pipe(hold) != 0)
            return;
        child = fork();
        if (child == 0) {
            close(ready[0]);
            close(hold[1]);
            std::string work = JXWorkFolderForOutput(output);
            std::string temp = JXWorkTempFolderCreate(tmp);
            std::string start = JXWorkNameForOutput(output);
            std::string elsewhere = start.substr(0, start.rfind('-', start.size() - 2) + 1);
            bool ok =
                !work.empty() && !temp.empty() &&
                rename(work.c_str(), (elsewhere + id + "-Zz9yX8").c_str()) == 0 &&
                rename(temp.c_str(), (tmp + "/vivizozovavari-" + id + "-Zz9yX8").c_str()) == 0;
            writeFile(elsewhere + id + "-Zz9yX8/word.xml", "a running conversion's");
            char c = ok ? 'y' : 'n';
            if (write(ready[1], &c, 1) != 1 || read(hold[0], &c, 1) < 0)
                _exit(1);
            _exit(0);
        }
        close(ready[1]);
        close(hold[0]);
        release = hold[1];
        char c = 0;
        if (read(ready[0], &c, 1) != 1 || c != 'y')
            ADD_FAILURE() << "the other run did not start";
        close(ready[0]);
    }
    ~RunElsewhere() {
        close(release);
        waitpid(child, nullptr, 0);
    }
};

} // namespace

// Work folders that a killed run left beside the output and in TMPDIR are removed by the next
// run over that output. Kept are the work of a run still going on, even with a process id
// that names no process here (a run in another container), and everything that only looks
// alike: the user's folders and files of such names, without the program's locked marker, and
// links.
TEST(UserFiles, StaleWorkOfAGoneRunIsRemovedAndALiveRunsKept) {
    SKIP_WITHOUT_PROGRAM();
    const std::string elsewhere = "2147483647";
    for (const char* name : {"out.docx", "out.html", "out.pdf", "notes.docx"}) {
        Scene s;
        leaveWorkOfAKilledRun(s.run + "/" + name, s.tmp);
        RunElsewhere live(s.run + "/" + name, s.tmp, elsewhere);
        std::string start = s.run + "/." + name + ".jxwork-" + elsewhere + "-";
        mkdir((start + "mynote").c_str(), 0700);
        writeFile(start + "mynote/notes.txt", "the user's");
        mkdir((start + "mynotes").c_str(), 0700);
        writeFile(s.tmp + "/vivizozovavari-" + elsewhere + "-userfile", "the user's");
        ASSERT_EQ(symlink("in.pdf", (start + "link00").c_str()), 0);
        std::vector<std::string> args{"-a", "VAD2Ivivi", "-i", "in.pdf", "-o", name};
        if (name == std::string("out.pdf")) {
            mkdir((s.run + "/imgs").c_str(), 0755);
            std::vector<unsigned char> pixels(8 * 8 * 3, 60);
            ASSERT_EQ(jpeg_utils_save_buffer_to_jpeg((s.run + "/imgs/a.jpg").c_str(), pixels.data(),
                                                     8, 8, 90, JXImagePixelFormatRGB),
                      1);
            args = {"-a", "Images2PDF", "-i", "imgs", "-o", name};
        } else if (name == std::string("notes.docx")) {
            writeFile(s.run + "/notes.txt", "A line.\n");
            args = {"-a", "Text2Word", "-i", "notes.txt", "-o", name};
        }
        Result r = s.go(args);
        ASSERT_EQ(r.status, 0) << name << "\n" << r.err;
        std::string hidden = std::string(".") + name + ".jxwork-";
        std::vector<std::string> left;
        for (const std::string& entry : listing(s.run))
            if (entry.compare(0, hidden.size(), hidden) == 0)
                left.push_back(entry.substr(hidden.size()));
        EXPECT_EQ(left, sorted({elsewhere + "-Zz9yX8", elsewhere + "-link00", elsewhere + "-mynote",
                                elsewhere + "-mynotes"}))
            << name;
        EXPECT_EQ(readFile(start + "Zz9yX8/word.xml"), "a running conversion's");
        EXPECT_EQ(readFile(start + "mynote/notes.txt"), "the user's");
        // The creation modes clear their kind in the temporary folder too.
        bool creation = args[1] != "VAD2Ivivi";
        std::vector<std::string> temp = listing(s.tmp);
        EXPECT_EQ(temp.size(), creation ? 2u : 3u) << name;
        EXPECT_EQ(readFile(s.tmp + "/vivizozovavari-" + elsewhere + "-userfile"), "the user's");
        EXPECT_TRUE(isDirectory(s.tmp + "/vivizozovavari-" + elsewhere + "-Zz9yX8")) << name;
    }
}

// Images2PDF writes the PDF only when every image of the folder makes its page: with images it
// cannot use, the run fails with one line naming them and the earlier PDF stays as it was.
TEST(UserFiles, Images2PDFWritesNothingWithoutEveryImage) {
    SKIP_WITHOUT_PROGRAM();
    Scene s;
    std::string imgs = s.run + "/imgs";
    mkdir(imgs.c_str(), 0755);
    std::vector<unsigned char> pixels(20 * 20 * 3, 90);
    ASSERT_EQ(jpeg_utils_save_buffer_to_jpeg((imgs + "/a.jpg").c_str(), pixels.data(), 20, 20, 90,
                                             JXImagePixelFormatRGB),
              1);
    writeFile(imgs + "/b.png", "not a picture");
    writeFile(imgs + "/c.jpg", "");
    writeFile(imgs + "/d.gif", "GIF89a");
    const std::string earlier = makePDF(6);
    writeFile(s.run + "/keep.pdf", earlier);
    std::vector<std::string> before = listing(s.run);
    Result r = s.go({"-a", "Images2PDF", "-i", "imgs", "-o", "keep.pdf"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("No PDF was written: 3 of 4 images cannot be used: imgs/b.png ("),
              std::string::npos)
        << r.err;
    EXPECT_EQ(lineCount(r.err), 1u) << r.err;
    EXPECT_EQ(readFile(s.run + "/keep.pdf"), earlier);
    EXPECT_EQ(listing(s.run), before);
    EXPECT_TRUE(listing(s.tmp).empty());
    // With the images it cannot use gone, the PDF is written, one page per image.
    for (const char* bad : {"b.png", "c.jpg", "d.gif"})
        unlink((imgs + "/" + bad).c_str());
    r = s.go({"-a", "Images2PDF", "-i", "imgs", "-o", "keep.pdf"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(readFile(s.run + "/keep.pdf").find("/Count 1>>"), std::string::npos);
    EXPECT_EQ(listing(s.run), before);
    EXPECT_TRUE(listing(s.tmp).empty());
}

namespace {

// The unshare command that starts a program in a new process-id namespace on this machine
// (as root, or in a user namespace of its own), or an empty list where none is allowed.
std::vector<std::string> unshareCommand() {
    if (access("/usr/bin/unshare", X_OK) != 0)
        return {};
    for (bool user : {false, true}) {
        std::vector<std::string> command{"/usr/bin/unshare"};
        if (user) {
            command.push_back("--user");
            command.push_back("--map-root-user");
        }
        for (const char* o : {"--pid", "--fork", "--mount-proc"})
            command.push_back(o);
        std::string line;
        for (const std::string& part : command)
            line += part + " ";
        if (system((line + "/bin/true >/dev/null 2>&1").c_str()) == 0)
            return command;
    }
    return {};
}

// A process id that names no process here.
long freeProcessId() {
    for (long id = 200000; id < 4000000; id += 7919)
        if (kill((pid_t)id, 0) != 0 && errno == ESRCH)
            return id;
    return 0;
}

} // namespace

// An Images2PDF run in another process-id namespace (a container) keeps its work folder in a
// TMPDIR it shares with a Text2Word run started outside: that folder's process id names no
// process outside, but the run holds its lock, so the other run leaves it and both succeed.
TEST(UserFiles, ARunInAnotherContainerKeepsItsWork) {
    SKIP_WITHOUT_PROGRAM();
    std::vector<std::string> command = unshareCommand();
    if (command.empty())
        GTEST_SKIP() << "no new process-id namespace allowed here";
    long id = freeProcessId();
    ASSERT_GT(id, 0);
    Scene s;
    writeNoisyImages(s.run + "/imgs", 40);
    writeFile(s.run + "/notes.txt", "A line.\n");
    // Inside, the shell sets the next process id to one that names no process outside and
    // starts the run as its child.
    for (const std::string& part : std::vector<std::string>{
             "/bin/sh", "-c", "echo $1 > /proc/sys/kernel/ns_last_pid; shift; \"$@\"; exit $?",
             "sh", std::to_string(id - 1), kProgram, "-a", "Images2PDF", "-i", "imgs", "-o",
             "many.pdf"})
        command.push_back(part);
    pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        int out = open((s.root.file("many.out")).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(out, 2);
        if (chdir(s.run.c_str()) != 0)
            _exit(126);
        setenv("TMPDIR", s.tmp.c_str(), 1);
        std::vector<char*> argv;
        for (std::string& part : command)
            argv.push_back(&part[0]);
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    ASSERT_GT(child, 0);
    setpgid(child, child);
    // Held still once its work folder is there, while the other run starts and ends.
    bool seen = false;
    int status = -1;
    for (int waited = 0; !seen && waited < 120000; ++waited) {
        seen = !listing(s.tmp).empty();
        if (!seen && waitpid(child, &status, WNOHANG) == child)
            break;
        if (!seen)
            usleep(1000);
    }
    if (seen)
        kill(-child, SIGSTOP);
    ASSERT_TRUE(seen) << "the run in the other namespace ended first (status " << status << ")\n"
                      << readFile(s.root.file("many.out"));
    std::vector<std::string> work = listing(s.tmp);
    Result r = s.go({"-a", "Text2Word", "-i", "notes.txt", "-o", "notes.docx"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(listing(s.tmp), work);
    kill(-child, SIGCONT);
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n"
                                                               << readFile(s.root.file("many.out"));
    EXPECT_NE(readFile(s.run + "/many.pdf").find("/Count 40>>"), std::string::npos);
    EXPECT_TRUE(listing(s.tmp).empty());
}

namespace {

// One page with a picture: its HTML output has a folder of images inside.
std::string pdfWithPicture() {
    PdfBuilder b("%PDF-1.4\n");
    b.addObject(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.addObject(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.addObject(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject "
                   "<< /Im1 5 0 R >> >> /Contents 4 0 R >>");
    b.addStream(4, "", "q 100 0 0 100 50 50 cm /Im1 Do Q");
    b.addStream(5,
                "/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceRGB "
                "/BitsPerComponent 8",
                std::string(8 * 8 * 3, '\x70'));
    return b.finish();
}

struct Owner {
    uid_t uid = (uid_t)-1;
    gid_t gid = (gid_t)-1;
    mode_t mode = 0;
};

Owner ownerOf(const std::string& path) {
    Owner o;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0)
        o = {st.st_uid, st.st_gid, st.st_mode & 07777};
    return o;
}

} // namespace

namespace {

// Whether the user can run the file: each folder above it searchable, the file runnable.
bool reachableAs(uid_t uid, gid_t gid, const std::string& path) {
    pid_t child = fork();
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
            _exit(2);
        _exit(access(path.c_str(), X_OK) == 0 ? 0 : 1);
    }
    int status = -1;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// A copy of the program with the resources it reads beside it, in the folder given; "" when it
// cannot be made.
std::string copyOfProgram(const std::string& folder) {
    namespace fs = std::filesystem;
    const fs::path built(kProgram);
    std::error_code error;
    fs::create_directories(folder, error);
    fs::copy(built, fs::path(folder) / built.filename(), error);
    if (!error)
        fs::copy(built.parent_path() / "Resources.bundle", fs::path(folder) / "Resources.bundle",
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    return error ? std::string() : (fs::path(folder) / built.filename()).string();
}

} // namespace

// In a folder a group shares (setgid, umask 002) the folders of an output follow the umask, so
// that another member's run replaces it; an output whose folder that member cannot change (one
// an earlier version made 2755) is refused before any work, naming the folder and the reason,
// and stays whole. Root replacing a user's output leaves it the user's.
TEST(UserFiles, AGroupsSharedFolder) {
    SKIP_WITHOUT_PROGRAM();
    if (geteuid() != 0)
        GTEST_SKIP() << "running as two users needs root";
    const gid_t group = 4242;
    const uid_t first = 4201, second = 4202;
    Scene s;
    ASSERT_EQ(chmod(s.root.path.c_str(), 0755), 0);
    std::string shared = s.run + "/shared";
    ASSERT_EQ(mkdir(shared.c_str(), 0775), 0);
    ASSERT_EQ(chown(shared.c_str(), 0, group), 0);
    ASSERT_EQ(chmod(shared.c_str(), 02775), 0);
    if (!reachableAs(first, group, shared))
        GTEST_SKIP() << "other users cannot enter " << s.root.path.parent_path()
                     << ", where the test's folders are";
    // A build in a folder only root enters (a checkout under /root, a mktemp -d folder) is out
    // of the members' reach: they run a copy beside the scene.
    std::string program = kProgram;
    if (!reachableAs(first, group, program))
        program = copyOfProgram(s.root.file("bin"));
    ASSERT_TRUE(!program.empty() && reachableAs(first, group, program))
        << "no copy of " << kProgram << " other users can run";
    writeFile(shared + "/pic.pdf", pdfWithPicture());
    const std::vector<std::string> args{"-a", "VAD2Ivivi", "-i", "pic.pdf", "-o", "pic.html"};
    RunOptions member;
    member.where = "shared";
    member.umask = 002;
    member.gid = group;
    member.uid = first;
    member.program = program;
    Result r = s.go(args, member);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ownerOf(shared + "/pic.html").mode, 02775u);
    EXPECT_EQ(ownerOf(shared + "/pic.html/images").mode, 02775u);
    member.uid = second;
    r = s.go(args, member);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ownerOf(shared + "/pic.html").uid, second);
    EXPECT_EQ(listing(shared), sorted({"pic.html", "pic.pdf"}));

    ASSERT_EQ(chmod((shared + "/pic.html/images").c_str(), 02755), 0);
    std::vector<std::string> before = listing(shared + "/pic.html/images");
    member.uid = first;
    r = s.go(args, member);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("pic.html/images (" + std::string(strerror(EACCES)) + ")"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(lineCount(r.err), 1u) << r.err;
    EXPECT_EQ(listing(shared), sorted({"pic.html", "pic.pdf"}));
    EXPECT_EQ(listing(shared + "/pic.html/images"), before);

    // Root's run over a user's outputs: the file and the folder stay that user's.
    for (const char* name : {"pic.txt", "pic.html"}) {
        member.uid = first;
        std::filesystem::remove_all(shared + "/" + name);
        ASSERT_EQ(s.go({"-a", "VAD2Ivivi", "-i", "pic.pdf", "-o", name}, member).status, 0);
        RunOptions root;
        root.where = "shared";
        r = s.go({"-a", "VAD2Ivivi", "-i", "pic.pdf", "-o", name}, root);
        EXPECT_EQ(r.status, 0) << name << "\n" << r.err;
        EXPECT_EQ(ownerOf(shared + "/" + name).uid, first) << name;
        EXPECT_EQ(ownerOf(shared + "/" + name).gid, group) << name;
    }
    EXPECT_EQ(ownerOf(shared + "/pic.html/index.html").uid, first);
    EXPECT_TRUE(listing(s.tmp).empty());
}
