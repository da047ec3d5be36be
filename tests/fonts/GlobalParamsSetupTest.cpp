// Set-up and deletion happen once per process, so this file holds a single sequence.
#include "fonts/GlobalParams.h"
#include "support/FontsTestUtil.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Takes the process-wide globalParams pointer through one life: the first set-up fills it, a
// second changes nothing, and deletion clears it for good. The order matters, because a set-up
// after deletion makes no object.
TEST(GlobalParamsSetupTest, SetUpOnceDeleteOnce) {
    ::testing::internal::CaptureStderr();
    // This direct call with null must leave the once-flag unspent, since the set-up below still
    // has to succeed.
    GlobalParams::_PDXInitializeGlobalParams(nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "error, strMapFile == NULL.\n");
    EXPECT_EQ(globalParams, nullptr);

    ScratchDir dir;
    std::string cfg = dir.write("cmapfile", "printCommands yes\n");
    std::string other = dir.write("other", "printCommands no\n");
    GlobalParams::PDXSetupGlobalParams(cfg.c_str());
    ASSERT_NE(globalParams, nullptr);
    GlobalParams* first = globalParams;
    // The two files differ in this value, so 1 again below shows the second was not applied.
    EXPECT_EQ(first->getPrintCommands(), 1);
    GlobalParams::PDXSetupGlobalParams(other.c_str());
    EXPECT_EQ(globalParams, first) << "later set-ups do nothing";
    EXPECT_EQ(globalParams->getPrintCommands(), 1);

    GlobalParams::PDXDeleteGlobalParams();
    EXPECT_EQ(globalParams, nullptr);
    GlobalParams::PDXSetupGlobalParams(cfg.c_str());
    EXPECT_EQ(globalParams, nullptr) << "both once-flags are spent";
    GlobalParams::PDXDeleteGlobalParams();
    EXPECT_EQ(globalParams, nullptr);
}

} // namespace
