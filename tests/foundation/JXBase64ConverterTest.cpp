/*
 * Checks how files become base64 text and data URLs, from the MIME type in the prefix to the size
 * limit and use from several threads. Most tests write small files into a fresh folder, pass their
 * paths to the converter and compare the result with a literal or decode it again with libb64.
 * Buffers that come back are held in Text, which frees them as arrays. Refusals are seen as null
 * or false results and, for the size limit, also as messages captured from stderr.
 */
#include "foundation/JXBase64Converter.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

extern "C" {
#include <b64/cdecode.h>
}

namespace {

class JXBase64ConverterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X characters in place, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/jxb64-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::string command = "rm -rf '" + dir_ + "'";
        EXPECT_EQ(system(command.c_str()), 0);
    }
    // The temporary stream is closed at the end of its statement, so the content is on file before
    // the path is returned. Binary mode keeps every byte as given.
    std::string Write(std::string const& name, std::string const& content) const {
        std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    std::string dir_;
};

// The converter's results are released with delete[]; a plain unique_ptr<char> would call delete
// instead.
struct Deleter {
    void operator()(char* p) const { delete[] p; }
};
using Text = std::unique_ptr<char, Deleter>;

// Decoding turns four characters into at most three bytes, so a buffer as long as the code is
// large enough and is cut to the real size afterwards. The libb64 decoder skips line breaks, so a
// successful decode says nothing about their absence.
std::string Decode(char const* code) {
    std::string out(strlen(code), '\0');
    base64_decodestate state;
    base64_init_decodestate(&state);
    int n = base64_decode_block(code, static_cast<int>(strlen(code)), &out[0], &state);
    out.resize(static_cast<size_t>(n));
    return out;
}

TEST_F(JXBase64ConverterTest, DataURLsOfSmallFiles) {
    // Starts at a value that no case expects, so the checks prove that the call sets it. It counts
    // the base64 characters without the URL prefix: 4 for "abc", 0 for an empty file.
    unsigned long length = 99;
    Text url(JXBase64Converter::ReadFileToBase64EncodedDataURL(Write("x.PNG", "abc").c_str(),
                                                               length, false));
    ASSERT_NE(url, nullptr);
    EXPECT_STREQ(url.get(), "data:image/png;base64,YWJj");
    EXPECT_EQ(length, 4u);

    // An empty file still gives a URL, not null, and an extension without a known type falls back
    // to application/octet-stream.
    Text empty(JXBase64Converter::ReadFileToBase64EncodedDataURL(Write("e.tiff", "").c_str(),
                                                                 length, false));
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty.get(), "data:application/octet-stream;base64,");
    EXPECT_EQ(length, 0u);

    Text plain(
        JXBase64Converter::ReadFileToBase64EncodedBuffer(Write("p", "ab").c_str(), length, false));
    ASSERT_NE(plain, nullptr);
    EXPECT_STREQ(plain.get(), "YWI=");
    // A file that cannot be opened gives null even with the size limit lifted by the last
    // argument.
    EXPECT_EQ(JXBase64Converter::ReadFileToBase64EncodedDataURL((dir_ + "/missing.png").c_str(),
                                                                length, true),
              nullptr);
}

TEST_F(JXBase64ConverterTest, RoundTripHasNoLineBreaks) {
    // Every byte value, long enough for the library's own line breaks to appear.
    std::string data;
    // 37 is odd, so any 256 consecutive steps produce all 256 byte values, zero included.
    for (int i = 0; i < 1000; i++) {
        data += static_cast<char>((i * 37 + 11) & 0xFF);
    }
    unsigned long length = 0;
    Text code(JXBase64Converter::ReadFileToBase64EncodedBuffer(Write("bin", data).c_str(), length,
                                                               false));
    ASSERT_NE(code, nullptr);
    // Each started group of three bytes takes four characters: 1000 bytes make 334 groups and 1336
    // characters.
    EXPECT_EQ(length, (data.size() + 2) / 3 * 4);
    EXPECT_EQ(strlen(code.get()), length);
    EXPECT_EQ(strpbrk(code.get(), "\r\n"), nullptr);
    EXPECT_EQ(Decode(code.get()), data);
}

TEST_F(JXBase64ConverterTest, SizeLimit) {
    // The limit is inclusive: 32768 bytes pass and one byte more is refused.
    std::string atLimit = Write("limit.gif", std::string(32768, 'a'));
    std::string over = Write("over.gif", std::string(32769, 'a'));
    unsigned long length = 0;
    Text ok(JXBase64Converter::ReadFileToBase64EncodedDataURL(atLimit.c_str(), length, false));
    EXPECT_NE(ok, nullptr);

    testing::internal::CaptureStderr();
    Text refused(JXBase64Converter::ReadFileToBase64EncodedDataURL(over.c_str(), length, false));
    EXPECT_EQ(refused, nullptr);
    EXPECT_FALSE(JXBase64Converter::IsFileSizeAcceptable(over.c_str(), 32768));
    EXPECT_FALSE(JXBase64Converter::IsFileSizeAcceptable((dir_ + "/none").c_str(), 32768));
    // Several refusals write to the captured stream, so the text is searched for each message and
    // not compared as a whole.
    std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find("文件大小超过限制（最大支持32KB）\n"), std::string::npos);
    EXPECT_NE(messages.find("无法打开文件"), std::string::npos);

    // The last argument true lifts the limit. 32769 bytes are exactly 10923 groups of three, hence
    // 43692 characters.
    Text allowed(JXBase64Converter::ReadFileToBase64EncodedDataURL(over.c_str(), length, true));
    ASSERT_NE(allowed, nullptr);
    EXPECT_EQ(length, 43692u);
    EXPECT_TRUE(JXBase64Converter::IsFileSizeAcceptable(atLimit.c_str(), 32768));

    FILE* f = fopen(over.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // Moves the position off 0, so that the ftell check below can tell a rewound file from an
    // untouched one.
    fgetc(f);
    EXPECT_TRUE(JXBase64Converter::IsFileSizeAcceptable(f, 40000));
    EXPECT_EQ(ftell(f), 0); // left open and rewound
    fclose(f);
}

// These paths name no real files: the type comes from the text alone. Case is ignored, the whole
// extension must match, so "pngpngpngpng" fails, and a dot in a folder name does not count.
TEST(JXBase64MIMETest, TypesByExtension) {
    struct {
        const char* path;
        const char* type;
    } cases[] = {
        {"photo.JPEG", "image/jpeg"},
        {"a.jpg", "image/jpeg"},
        {"a.png", "image/png"},
        {"a.gif", "image/gif"},
        {"a.Svg", "image/svg+xml"},
        {"a.webp", "image/webp"},
        {"a.bmp", "image/bmp"},
        {"a.ico", "image/x-icon"},
        {"photo.tiff", nullptr},
        {"noext", nullptr},
        {"a.pngpngpngpng", nullptr},
        {"dir.png/file", nullptr},
        {"a.", nullptr},
    };
    for (auto const& c : cases) {
        const char* type = JXBase64Converter::GetMIMEType(c.path);
        if (c.type == nullptr) {
            EXPECT_EQ(type, nullptr) << c.path;
        } else {
            EXPECT_STREQ(type, c.type) << c.path;
        }
    }
}

// The two files differ in both letter and length, so encoder state shared between the threads
// would show up as a wrong decode.
TEST_F(JXBase64ConverterTest, ThreadsEncodeIndependently) {
    std::string a = Write("a.png", std::string(5000, 'a'));
    std::string b = Write("b.png", std::string(7000, 'b'));
    // The outcome goes through ok and is checked on the main thread. Once false it stays false,
    // and a null result stops the expression before Decode.
    auto work = [](std::string path, std::string expected, bool* ok) {
        *ok = true;
        for (int i = 0; i < 20; i++) {
            unsigned long length = 0;
            Text code(
                JXBase64Converter::ReadFileToBase64EncodedBuffer(path.c_str(), length, false));
            *ok = *ok && code != nullptr && Decode(code.get()) == expected;
        }
    };
    bool okA = false, okB = false;
    std::thread ta(work, a, std::string(5000, 'a'), &okA);
    std::thread tb(work, b, std::string(7000, 'b'), &okB);
    // Both joins must come before the flags are read, and before they and the test's folder go
    // away.
    ta.join();
    tb.join();
    EXPECT_TRUE(okA);
    EXPECT_TRUE(okB);
}

} // namespace
