/*
 * Exercises the bounds-checked reads, the region check, the buffer ownership and the file loading
 * that font readers build on. The read and region tests share one static seven-byte array, which
 * the reader under test doesn't own. A failed read clears an `ok` flag that the caller must have
 * set to 1 beforehand. The ownership test makes few checks itself and relies on AddressSanitizer
 * to notice a wrong free.
 */
#include "fonts/FoFiBase.h"

#include "pdf/gmem.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

// Exposes the buffer replacement a subclass (the Type 1 reader) performs.
class Replacing : public FoFiBase {
public:
    using FoFiBase::FoFiBase;
    void replace(char* buf, int n) { replaceBuffer(buf, n); }
};

// The first three bytes have their top bit set, which tells signed from unsigned reads, and 01 to
// 04 differ, which shows the byte order.
unsigned char bytes[] = {0xFF, 0xFE, 0x80, 0x01, 0x02, 0x03, 0x04};

TEST(FoFiBaseTest, ReadersDecodeAndCheckBounds) {
    FoFiBase f(reinterpret_cast<char*>(bytes), sizeof bytes, 0);
    const int len = sizeof bytes;
    struct Case {
        const char* what;
        long long value;
        bool ok;
        long long expected;
    };
    int ok = 1;
    auto r = [&](long long v) {
        Case c{"", v, ok != 0, 0};
        ok = 1;
        return c;
    };
    // FF FE is 65534 unsigned and 65534 - 65536 = -2 signed. Bytes 01 02 03 give 1 * 65536 + 2 *
    // 256 + 3 = 66051. A six-byte read from offset 1 covers FE 80 01 02 03 04, and the first two
    // drop out of the 32-bit result. A size of 0 reads nothing, so offset 7, the end, is allowed.
    Case cases[] = {
        {"S16BE FF FE", r(f.getS16BE(0, &ok)).value, true, -2},
        {"U16BE FF FE", r(f.getU16BE(0, &ok)).value, true, 65534},
        {"S8 80", r(f.getS8(2, &ok)).value, true, -128},
        {"U8 80", r(f.getU8(2, &ok)).value, true, 128},
        {"U32LE 01..04", r(f.getU32LE(3, &ok)).value, true, 0x04030201},
        {"U32BE 01..04", r(f.getU32BE(3, &ok)).value, true, 0x01020304},
        {"S32BE FF FE 80 01", r(f.getS32BE(0, &ok)).value, true, (long long)(int)0xFFFE8001u},
        {"UVarBE 3 bytes", r(f.getUVarBE(3, 3, &ok)).value, true, 66051},
        {"UVarBE 6 bytes keeps last four", r(f.getUVarBE(1, 6, &ok)).value, true, 0x01020304},
        {"UVarBE size 0 at len", r(f.getUVarBE(len, 0, &ok)).value, true, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value, c.expected) << c.what;
    }
    struct Bound {
        const char* what;
        bool ok;
    };
    auto okAfter = [&](auto read) {
        int flag = 1;
        read(&flag);
        return flag == 1;
    };
    // With seven bytes, a two-byte read fits at 5 and not at 6, and a four-byte read fits at 3 and
    // not at 4. Near INT_MAX, offset plus size doesn't fit in an int, so the check can't rely on
    // that sum.
    Bound bounds[] = {
        {"U16BE at len-2", okAfter([&](int* o) { return f.getU16BE(len - 2, o); })},
        {"U16BE at len-1", !okAfter([&](int* o) { return f.getU16BE(len - 1, o); })},
        {"U32BE at len-4", okAfter([&](int* o) { return f.getU32BE(len - 4, o); })},
        {"U32BE at len-3", !okAfter([&](int* o) { return f.getU32BE(len - 3, o); })},
        {"U8 at -1", !okAfter([&](int* o) { return f.getU8(-1, o); })},
        {"U32LE at INT_MAX", !okAfter([&](int* o) { return f.getU32LE(INT_MAX, o); })},
        {"UVarBE size -1", !okAfter([&](int* o) { return f.getUVarBE(0, -1, o); })},
        {"S16BE at INT_MAX-1", !okAfter([&](int* o) { return f.getS16BE(INT_MAX - 1, o); })},
    };
    for (const Bound& b : bounds) {
        EXPECT_TRUE(b.ok) << b.what;
    }
    // A failed read returns 0.
    int flag = 1;
    EXPECT_EQ(f.getU16BE(len - 1, &flag), 0);
}

// Four bytes at offset 5 would need offsets 5 to 8, so that read clears the flag, and the good
// reads after it must not set it back to 1. A parser can thus test once after a whole run.
TEST(FoFiBaseTest, OneFailureInARunStaysVisible) {
    FoFiBase f(reinterpret_cast<char*>(bytes), sizeof bytes, 0);
    int ok = 1;
    f.getU8(0, &ok);
    f.getU32BE(5, &ok);
    f.getU8(1, &ok);
    f.getU16BE(0, &ok);
    EXPECT_EQ(ok, 0);
}

// An empty region may start right at the end, but a negative offset or size is refused, and so is
// a sum past INT_MAX.
TEST(FoFiBaseTest, CheckRegion) {
    FoFiBase f(reinterpret_cast<char*>(bytes), sizeof bytes, 0);
    const int len = sizeof bytes;
    EXPECT_TRUE(f.checkRegion(len, 0));
    EXPECT_TRUE(f.checkRegion(0, len));
    EXPECT_FALSE(f.checkRegion(0, len + 1));
    EXPECT_FALSE(f.checkRegion(-1, 1));
    EXPECT_FALSE(f.checkRegion(INT_MAX, 1));
    EXPECT_FALSE(f.checkRegion(1, INT_MAX));
    EXPECT_FALSE(f.checkRegion(0, -1));
}

TEST(FoFiBaseTest, OwnershipAndReplacement) {
    // Not owned: the caller's buffer survives (ASan would flag a free of a stack array).
    { Replacing f(reinterpret_cast<char*>(bytes), sizeof bytes, 0); }
    // Owned, then replaced: each buffer is freed exactly once (ASan checks both).
    char* a = static_cast<char*>(gmalloc(4));
    char* b = static_cast<char*>(gmalloc(8));
    memset(b, 7, 8);
    {
        Replacing f(a, 4, 1);
        f.replace(b, 8);
        int ok = 1;
        // Index 7 exists in the new 8-byte buffer and not in the old 4-byte one, so the length was
        // replaced along with the pointer.
        EXPECT_EQ(f.getU8(7, &ok), 7);
        EXPECT_EQ(ok, 1);
    }
    // A caller's buffer replaced by an owned one: only the new one is freed.
    char* c = static_cast<char*>(gmalloc(2));
    {
        Replacing f(reinterpret_cast<char*>(bytes), sizeof bytes, 0);
        f.replace(c, 2);
    }
}

TEST(FoFiBaseTest, ReadFile) {
    char path[] = "/tmp/jx_fofi_XXXXXX";
    // mkstemp creates the file, so the first readFile below finds it there with zero length and
    // must still return null.
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    int n = -1;
    EXPECT_EQ(FoFiBase::readFile(path, &n), nullptr) << "empty file";
    FILE* f = fopen(path, "wb");
    fwrite("abc", 1, 3, f);
    fclose(f);
    char* buf = FoFiBase::readFile(path, &n);
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(std::string(buf, 3), "abc");
    gfree(buf);
    // A program over the cap is not read (a sparse file: nothing is written).
    ASSERT_EQ(truncate(path, FoFiBase::maxFontFileLength + 1), 0);
    EXPECT_EQ(FoFiBase::readFile(path, &n), nullptr) << "too large";
    unlink(path);
    char missing[] = "/nonexistent/jx/font.pfb";
    EXPECT_EQ(FoFiBase::readFile(missing, &n), nullptr);
}

} // namespace
