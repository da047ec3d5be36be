// The system font list kept on disk between runs: private, replaced whole, believed only while
// nothing Fontconfig reads has changed, and never a reason for a run to fail.
#include "fontmatch/JXPDFFontUtilities.h"
#include "fontmatch/internal/JXSystemFontCache.h"
#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXString.h"
#include "testsupport/Files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

mode_t modeOf(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A folder of its own for each test, removed with everything in it.
class TempDir {
public:
    TempDir() {
        char name[] = "/tmp/jx-fontcache-XXXXXX";
        path = mkdtemp(name) ? name : "";
    }
    ~TempDir() {
        if (!path.empty())
            (void)!system(("chmod -R u+w '" + path + "' && rm -rf '" + path + "'").c_str());
    }
    std::string file(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

// Moves the file's modification time one second on.
void touchLater(const std::string& path) {
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    times[1].tv_sec += 1;
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(SystemFontCache, KeptWholeAndBelievedOnlyWhileCurrent) {
    TempDir dir;
    const std::string conf = dir.file("fonts.conf");
    const std::string fontDir = dir.file("fonts");
    jx_test::writeFile(conf, "<fontconfig/>");
    ASSERT_EQ(mkdir(fontDir.c_str(), 0755), 0);
    JXFontListCache cache;
    jx_font_cache_key(&cache, conf, nullptr);
    cache.stamps.push_back(jx_font_cache_stamp(fontDir));
    cache.stamps.push_back(jx_font_cache_stamp(dir.file("not-yet")));
    // Texts that would break a line or a field come back as they were.
    cache.faces.push_back(JXFontListFace{"Odd\tFamily\\", "Bold\nItalic", "/f/a b.ttf", 3});
    cache.faces.push_back(JXFontListFace{"Plain", "Regular", "/f/p.ttf", 0});
    cache.aliases.emplace_back("Arial", "Liberation Sans");
    cache.aliases.emplace_back("Nothing", "");
    const std::string path = dir.file("cache/VIVIZOzovavari/system-fonts");
    ASSERT_TRUE(jx_font_cache_write(path, cache));
    EXPECT_EQ(modeOf(dir.file("cache/VIVIZOzovavari")), 0700u);
    EXPECT_EQ(modeOf(path), 0600u);
    DIR* d = opendir(dir.file("cache/VIVIZOzovavari").c_str());
    int files = 0;
    while (dirent* e = readdir(d))
        files += e->d_name[0] != '.';
    closedir(d);
    EXPECT_EQ(files, 1); // no temporary left

    JXFontListCache read;
    ASSERT_TRUE(jx_font_cache_read(path, conf, &read));
    ASSERT_EQ(read.faces.size(), 2u);
    EXPECT_EQ(read.faces[0].family, "Odd\tFamily\\");
    EXPECT_EQ(read.faces[0].style, "Bold\nItalic");
    EXPECT_EQ(read.faces[0].file, "/f/a b.ttf");
    EXPECT_EQ(read.faces[0].index, 3);
    EXPECT_EQ(read.aliases, cache.aliases);
    EXPECT_FALSE(jx_font_cache_read(path, dir.file("other.conf"), &read));

    std::string good = jx_test::readFile(path);
    const std::string lastLine = "end\t2\t2\n";
    ASSERT_EQ(good.substr(good.size() - lastLine.size()), lastLine);
    struct Broken {
        const char* what;
        std::function<void()> spoil;
    } broken[] = {
        {"cut short",
         [&] { jx_test::writeFile(path, good.substr(0, good.size() - lastLine.size())); }},
        {"cut inside its last line",
         [&] { jx_test::writeFile(path, good.substr(0, good.size() - 1)); }},
        {"more after the end", [&] { jx_test::writeFile(path, good + "face\tX\tY\tZ\t0\n"); }},
        {"a count that disagrees",
         [&] { jx_test::writeFile(path, replaceAll(good, lastLine, "end\t3\t2\n")); }},
        {"an unknown escape", [&] { jx_test::writeFile(path, replaceAll(good, "\\\\", "\\q")); }},
        {"another version",
         [&] { jx_test::writeFile(path, replaceAll(good, "fonts 1\n", "fonts 2\n")); }},
        {"empty", [&] { jx_test::writeFile(path, ""); }},
        {"writable by others", [&] { chmod(path.c_str(), 0622); }},
        {"a symbolic link",
         [&] {
             jx_test::writeFile(dir.file("elsewhere"), good);
             unlink(path.c_str());
             ASSERT_EQ(symlink(dir.file("elsewhere").c_str(), path.c_str()), 0);
         }},
        {"a font folder changed", [&] { touchLater(fontDir); }},
        {"the configuration changed", [&] { touchLater(conf); }},
        {"a place that appeared", [&] { jx_test::writeFile(dir.file("not-yet"), ""); }},
        {"another environment", [&] { setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1); }},
    };
    const char* data = getenv("XDG_DATA_HOME");
    const std::string savedData = data ? data : "";
    for (const Broken& b : broken) {
        b.spoil();
        JXFontListCache out;
        EXPECT_FALSE(jx_font_cache_read(path, conf, &out)) << b.what;
        // Back to a current, well-formed cache for the next case.
        unlink(path.c_str());
        unlink(dir.file("not-yet").c_str());
        if (data)
            setenv("XDG_DATA_HOME", savedData.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        cache.stamps.clear();
        jx_font_cache_key(&cache, conf, nullptr);
        cache.stamps.push_back(jx_font_cache_stamp(fontDir));
        cache.stamps.push_back(jx_font_cache_stamp(dir.file("not-yet")));
        ASSERT_TRUE(jx_font_cache_write(path, cache)) << b.what;
        good = jx_test::readFile(path);
        ASSERT_TRUE(jx_font_cache_read(path, conf, &out)) << b.what;
    }
}

TEST(SystemFontCache, NoPlaceToWriteIsNoFailure) {
    TempDir dir;
    jx_test::writeFile(dir.file("file"), "");
    JXFontListCache cache;
    jx_font_cache_key(&cache, dir.file("fonts.conf"), nullptr);
    cache.faces.push_back(JXFontListFace{"A", "B", "/c", 0});
    // A cache place below a plain file cannot be made.
    EXPECT_FALSE(jx_font_cache_write(dir.file("file/VIVIZOzovavari/system-fonts"), cache));
    // A folder of the program's that others may write into is not used.
    ASSERT_EQ(mkdir(dir.file("open").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.file("open/VIVIZOzovavari").c_str(), 0777), 0);
    chmod(dir.file("open/VIVIZOzovavari").c_str(), 0777);
    EXPECT_FALSE(jx_font_cache_write(dir.file("open/VIVIZOzovavari/system-fonts"), cache));
    EXPECT_EQ(access(dir.file("open/VIVIZOzovavari/system-fonts").c_str(), F_OK), -1);

    const char* xdg = getenv("XDG_CACHE_HOME");
    const char* home = getenv("HOME");
    const std::string savedXdg = xdg ? xdg : "", savedHome = home ? home : "";
    setenv("XDG_CACHE_HOME", dir.path.c_str(), 1);
    EXPECT_EQ(jx_font_cache_path(), dir.path + "/VIVIZOzovavari/system-fonts");
    setenv("XDG_CACHE_HOME", "relative", 1);
    setenv("HOME", dir.path.c_str(), 1);
    EXPECT_EQ(jx_font_cache_path(), dir.path + "/.cache/VIVIZOzovavari/system-fonts");
    unsetenv("XDG_CACHE_HOME");
    unsetenv("HOME");
    EXPECT_EQ(jx_font_cache_path(), "");
    if (xdg)
        setenv("XDG_CACHE_HOME", savedXdg.c_str(), 1);
    if (home)
        setenv("HOME", savedHome.c_str(), 1);
}

// A run in a process of its own, since the list is made once per process: the exit status
// says whether check() held; its output is dropped.
int inChild(const std::function<bool()>& check) {
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        if (!freopen("/dev/null", "w", stdout))
            _exit(3);
        JXAutoReleasePoolManager::SharedInstance()->beginPool();
        bool ok = check();
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

JXString* S(const char* text) {
    return _JXString(-1, text);
}

TEST(SystemFontCache, RunsShareTheListUntilTheFontsChange) {
    const char* dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (access(dejavu, R_OK) != 0)
        GTEST_SKIP() << "DejaVu Sans is not installed";
    TempDir dir;
    const std::string fonts = dir.file("fonts"), conf = dir.file("fonts.conf");
    ASSERT_EQ(mkdir(fonts.c_str(), 0755), 0);
    ASSERT_EQ(system(("cp '" + std::string(dejavu) + "' '" + fonts + "/'").c_str()), 0);
    // One font folder, Fontconfig's own cache beside it, and a rule that binds Foo to DejaVu
    // Sans (whose Book face is no full match, so the answer is none).
    jx_test::writeFile(conf, "<?xml version=\"1.0\"?>\n<fontconfig><dir>" + fonts +
                                 "</dir><cachedir>" + dir.file("fc") +
                                 "</cachedir><alias binding=\"same\"><family>Foo</family><accept>"
                                 "<family>DejaVu Sans</family></accept></alias></fontconfig>\n");
    const char* xdg = getenv("XDG_CACHE_HOME");
    const std::string saved = xdg ? xdg : "";
    setenv("XDG_CACHE_HOME", dir.file("cache").c_str(), 1);
    JXPDFFontUtilities::SystemFont_SetConfigFile(conf.c_str());
    const std::string kept = dir.file("cache/VIVIZOzovavari/system-fonts");

    auto finds = [](const char* name) {
        return JXPDFFontUtilities::SystemFont_FindFullNameForFontName(S(name), false) != nullptr;
    };
    auto aliasOf = [](const char* name) {
        JXString* found = JXPDFFontUtilities::SystemFont_FindMetricCompatibleFamily(S(name));
        return std::string(found ? found->UTF8String() : "");
    };
    // The first run lists the fonts through Fontconfig and keeps the list and its answer.
    EXPECT_EQ(inChild([&] {
                  return JXPDFFontUtilities::SystemFont_Initialize() && finds("DejaVu Sans") &&
                         aliasOf("Foo").empty();
              }),
              0);
    std::string text = jx_test::readFile(kept);
    ASSERT_NE(text.find("face\tDejaVu Sans\t"), std::string::npos) << text;
    EXPECT_NE(text.find("alias\tFoo\t\n"), std::string::npos) << text;
    EXPECT_EQ(modeOf(kept), 0600u);
    EXPECT_EQ(modeOf(dir.file("cache/VIVIZOzovavari")), 0700u);

    // The next run believes the file: a name only the file knows is found, and so is the kept
    // answer.
    jx_test::writeFile(kept, replaceAll(replaceAll(text, "DejaVu Sans", "Kept Sans"),
                                        "alias\tFoo\t\n", "alias\tFoo\tKept Sans\n"));
    EXPECT_EQ(inChild([&] {
                  return JXPDFFontUtilities::SystemFont_Initialize() && finds("Kept Sans") &&
                         !finds("DejaVu Sans") && aliasOf("Foo") == "Kept Sans";
              }),
              0);

    // A change in the font folder makes the next run list the fonts again.
    touchLater(fonts);
    EXPECT_EQ(inChild([&] {
                  return JXPDFFontUtilities::SystemFont_Initialize() && finds("DejaVu Sans") &&
                         !finds("Kept Sans");
              }),
              0);
    EXPECT_NE(jx_test::readFile(kept).find("face\tDejaVu Sans\t"), std::string::npos);

    // Without any place to keep it, the list is still made.
    setenv("XDG_CACHE_HOME", (dir.file("fonts.conf") + "/below-a-file").c_str(), 1);
    EXPECT_EQ(inChild([&] {
                  return JXPDFFontUtilities::SystemFont_Initialize() && finds("DejaVu Sans");
              }),
              0);
    if (xdg)
        setenv("XDG_CACHE_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CACHE_HOME");
}

} // namespace
