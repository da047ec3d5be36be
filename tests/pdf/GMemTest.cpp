// Checked allocation and the file/path helpers.
#include "pdf/gmem.h"

#include "pdf/GString.h"
#include "pdf/gfile.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

TEST(GMem, BadSizesThrowAndZeroGivesNull) {
    EXPECT_EQ(gmalloc(0), nullptr);
    EXPECT_EQ(gmallocn(0, 8), nullptr);
    EXPECT_THROW(gmalloc(-1), GMemException);
    EXPECT_THROW(grealloc(nullptr, -1), GMemException);
    EXPECT_THROW(gmallocn(-1, 8), GMemException);
    EXPECT_THROW(gmallocn(4, 0), GMemException);
    // The count must stay below INT_MAX / itemSize.
    EXPECT_THROW(gmallocn(268435455, 8), GMemException);
    EXPECT_THROW(greallocn(nullptr, 268435455, 8), GMemException);
    EXPECT_THROW(gmallocn(0x10000, 0x10000), GMemException);
    EXPECT_EQ(gcallocn(0, 8), nullptr);
    EXPECT_THROW(gcallocn(-1, 8), GMemException);
    EXPECT_THROW(gcallocn(268435455, 8), GMemException);
}

TEST(GMem, ClearedBlocksAreZeroSmallAndLarge) {
    // Sizes either side of where the allocator maps blocks of their own, each after a block
    // of the same size was dirtied and freed, so a reused block is seen.
    for (int count : {100, 1 << 20, 5 << 20}) {
        int* dirty = (int*)gmallocn(count, sizeof(int));
        memset(dirty, 0x5a, (size_t)count * sizeof(int));
        gfree(dirty);
        int* p = (int*)gcallocn(count, sizeof(int));
        ASSERT_NE(p, nullptr);
        int nonZero = 0;
        for (int i = 0; i < count; ++i) {
            nonZero += p[i] != 0;
        }
        EXPECT_EQ(nonZero, 0) << count;
        p[count - 1] = 1; // the whole block is writable
        gfree(p);
    }
}

TEST(GMem, ReallocKeepsBlockOnThrowAndFreesOnZero) {
    char* p = (char*)gmallocn(4, 1);
    memcpy(p, "abc", 4);
    EXPECT_THROW(greallocn(p, -2, 1), GMemException);
    EXPECT_STREQ(p, "abc");
    p = (char*)grealloc(p, 100);
    EXPECT_STREQ(p, "abc");
    // Count 0 frees the block (ASan reports a leak otherwise).
    EXPECT_EQ(greallocn(p, 0, 1), nullptr);
    char* s = copyString("hello");
    EXPECT_STREQ(s, "hello");
    gfree(s);
    gfree(nullptr);
}

TEST(GFile, AppendToPath) {
    struct Case {
        const char* path;
        const char* name;
        const char* expected;
    } cases[] = {
        {"a/b", "..", "a"}, {"a/b/", "..", "a"}, {"/a", "..", "/"},
        {"/", "..", "/"},   {"a", "..", ".."},   {"a/", "b", "a/b"},
        {"", "b", "b"},     {"a", "b", "a/b"},   {"a/b", ".", "a/b"},
    };
    for (const Case& c : cases) {
        GString path(c.path);
        EXPECT_STREQ(appendToPath(&path, c.name)->getCString(), c.expected)
            << c.path << " + " << c.name;
    }
}

TEST(GFile, GetLineKeepsLineEndsWithinSize) {
    struct Case {
        int size;
        const char* first;
        int nextChar;
    } cases[] = {
        {4, "ab\r", '\n'}, // no room for the LF: pushed back
        {10, "ab\r\n", 'x'},
        {3, "ab", '\r'}, // CR left unread
    };
    for (const Case& c : cases) {
        FILE* f = tmpfile();
        ASSERT_NE(f, nullptr);
        fputs("ab\r\nx", f);
        rewind(f);
        char buf[16];
        ASSERT_NE(getLine(buf, c.size, f), nullptr);
        EXPECT_STREQ(buf, c.first) << "size " << c.size;
        EXPECT_EQ(fgetc(f), c.nextChar) << "size " << c.size;
        fclose(f);
    }
    FILE* f = tmpfile();
    char buf[8];
    EXPECT_EQ(getLine(buf, sizeof(buf), f), nullptr);
    fclose(f);
}

TEST(GFile, GrabPathAndOpenFile) {
    char p1[] = "/x/y/z.pdf";
    char p2[] = "z.pdf";
    GString* a = grabPath(p1);
    GString* b = grabPath(p2);
    EXPECT_STREQ(a->getCString(), "/x/y");
    EXPECT_STREQ(b->getCString(), "");
    delete a;
    delete b;
    EXPECT_EQ(openFile("/nonexistent/dir/file.pdf", "rb"), nullptr);
}
