/*
 * Counts live JX objects before opening a test's pool and again after ending it, failing the test
 * on any difference.
 */
#include "support/FoundationTestSupport.h"

#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXObject.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace jx_test {

void PooledTest::SetUp() {
    live_ = JXObjectLiveCount();
    JXAutoReleasePoolManager::SharedInstance()->beginPool();
}

void PooledTest::TearDown() {
    // Must precede the count, or objects still held by the pool would look leaked.
    JXAutoReleasePoolManager::SharedInstance()->endPool();
    EXPECT_EQ(JXObjectLiveCount(), live_) << "a JX object was leaked";
}

void FolderTest::SetUp() {
    // A writable array, because mkdtemp replaces the X's in place.
    char pattern[] = "/tmp/jxfoundationXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    PooledTest::SetUp();
}

void FolderTest::TearDown() {
    PooledTest::TearDown();
    std::string cmd = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
}

} // namespace jx_test
