// The main of every test executable: gtest's, except that an executable that skipped a case
// and failed none exits 77, which CTest shows as skipped (SKIP_RETURN_CODE). A skipped case is
// neither a pass nor a failure; one CTest entry holds all the cases of its executable, and a
// pattern on the output (SKIP_REGULAR_EXPRESSION) would show a failure beside a skip as skipped.
#include <cstdio>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    int status = RUN_ALL_TESTS();
    const testing::UnitTest* unit = testing::UnitTest::GetInstance();
    if (status == 0 && unit->skipped_test_count() > 0) {
        printf("%d of %d cases skipped: reported as skipped\n", unit->skipped_test_count(),
               unit->total_test_count());
        return 77;
    }
    return status;
}
