/*
 * Writes one short text to a temporary file in both UTF-16 byte orders and compares the raw bytes
 * read back. Both cases use the same path, so the second write has to replace what the first one
 * left.
 */
#include "foundation/JXString.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

// UTF-16 output honours the byte order its encoding names.
TEST(JXStringByteOrderTest, UTF16WritesTheNamedByteOrder) {
    char pattern[] = "/tmp/jxbomXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string path = std::string(pattern) + "/out.txt";
    JXString* target = new JXString(static_cast<long>(-1), path.c_str());
    struct Case {
        JXStringEncoding encoding;
        // Built with an explicit length of 8 because the bytes include NULs. U+1F600 takes the
        // surrogate pair D83D DE00, and no byte order mark is expected.
        std::string bytes;
    } const cases[] = {
        {JXStringEncodingUTF16BE, std::string("\x00\x41\x00\xE9\xD8\x3D\xDE\x00", 8)},
        {JXStringEncodingUTF16LE, std::string("\x41\x00\xE9\x00\x3D\xD8\x00\xDE", 8)},
    };
    for (const Case& c : cases) {
        JXString text(static_cast<long>(-1), "A\xC3\xA9\xF0\x9F\x98\x80");
        EXPECT_TRUE(text.writeToFileWithEncoding(target, true, false, c.encoding));
        FILE* f = fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        char buf[64];
        size_t n = fread(buf, 1, sizeof buf, f);
        fclose(f);
        EXPECT_EQ(std::string(buf, n), c.bytes) << std::hex << c.encoding;
    }
    target->release(true);
    unlink(path.c_str());
    rmdir(pattern);
}

} // namespace
