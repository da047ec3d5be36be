/*
 * Checks the path helpers against the running process itself: the expected folder comes from
 * /proc/self/exe, so the test needs Linux's proc file system.
 */
#include "foundation/JXSystem.h"

#include "foundation/JXString.h"
#include "support/FoundationTestSupport.h"

#include <climits>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

TEST(JXSystemTest, ExecutableFolderAndHome) {
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    // readlink adds no terminator and returns the length, so the string must be built from n.
    std::string self(exe, static_cast<size_t>(n));
    std::string folder = self.substr(0, self.rfind('/'));

    char buffer[PATH_MAX];
    EXPECT_EQ(std::string(JXSystemGetAppExePath(buffer, sizeof buffer)), folder);
    // The folder must fit with its terminator, or the buffer stays empty.
    std::string exact(folder.size(), '#');
    EXPECT_STREQ(JXSystemGetAppExePath(&exact[0], static_cast<int>(folder.size())), "");
    std::string roomy(folder.size() + 1, '#');
    EXPECT_EQ(std::string(JXSystemGetAppExePath(&roomy[0], static_cast<int>(roomy.size()))),
              folder);
    EXPECT_EQ(JXSystemGetAppExePath(nullptr, 10), nullptr);

    // The "%s" has to come back unchanged: the path is data and must not be expanded as a format.
    JXString* relative = new JXString(-1L, "/Resources.bundle/%s");
    JXString* resource = JXSystemResourceForPath(relative, 65001);
    EXPECT_EQ(std::string(resource->buffer), folder + "/Resources.bundle/%s");
    JXString* root = JXSystemResourceRootFolder(0);
    EXPECT_EQ(std::string(root->buffer), folder);
    for (JXString* s : {relative, resource, root}) {
        s->release(true);
    }

    char* home = JXSystemGetHomePath();
    ASSERT_NE(home, nullptr);
    EXPECT_NE(home[0], '\0');
    EXPECT_EQ(JXSystemGetHomePathSTD(), home);
    // The caller owns this heap string, as it does each jx_get_dirname result below, even the "."
    // for a null path.
    free(home);

    struct {
        const char* path;
        const char* dir;
    } cases[] = {{"/opt/conv/bin/app", "/opt/conv/bin"},
                 {"/app", "/"},
                 {"app", "."},
                 {"a\\b", "a"},
                 {nullptr, "."}};
    for (auto const& c : cases) {
        char* d = jx_get_dirname(c.path);
        EXPECT_STREQ(d, c.dir);
        free(d);
    }
}

} // namespace
