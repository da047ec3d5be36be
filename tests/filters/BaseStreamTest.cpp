// MemStream, FileStream and EmbedStream windows, positions and block reads.
#include "pdf/Stream.h"
#include "pdf/StreamDecodeCache.h"
#include "support/ErrorCapture.h"
#include "support/PdfBuilder.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

static Object nullDict() {
    Object o;
    o.initNull();
    return o;
}

static std::string drain(Stream* s, int blockSize = 0) {
    std::string out;
    if (blockSize > 0) {
        char buf[64];
        int n;
        while ((n = s->getBlock(buf, blockSize)) > 0) {
            out.append(buf, n);
        }
    } else {
        int c;
        while ((c = s->getChar()) != -1) {
            out += (char)c;
        }
    }
    return out;
}

TEST(MemStream, WindowSetPosAndSubStreams) {
    char data[] = "0123456789";
    Object d = nullDict();
    MemStream mem(data, 2, 6, &d); // "234567"
    mem.reset();
    EXPECT_EQ(mem.getPos(), 2);
    EXPECT_EQ(drain(&mem), "234567");
    EXPECT_EQ(mem.getChar(), -1);
    EXPECT_EQ(mem.lookChar(), -1);

    struct Case {
        unsigned int pos;
        int dir;
        int expectedPos;
    } cases[] = {
        {3, -1, 5},   // 3 before the window's end
        {100, 0, 8},  // beyond the window: clamped to its end
        {0, 0, 2},    // before the window: clamped to its start
        {100, -1, 2}, // far before the end: the start
        {4, 0, 4},
    };
    for (const Case& c : cases) {
        mem.setPos(c.pos, c.dir);
        EXPECT_EQ(mem.getPos(), c.expectedPos) << c.pos << "," << c.dir;
    }

    Object d2 = nullDict();
    Stream* sub = mem.makeSubStream(4, 1, 100, &d2); // asks for more than the window holds
    sub->reset();
    EXPECT_EQ(drain(sub, 3), "4567");
    delete sub;
    Object d3 = nullDict();
    sub = mem.makeSubStream(3, 1, 2, &d3);
    sub->reset();
    EXPECT_EQ(drain(sub), "34");
    delete sub;

    mem.moveStart(2);
    mem.reset();
    EXPECT_EQ(drain(&mem), "4567");
    EXPECT_EQ(mem.getStart(), 4u);
    mem.reset();
    char buf[4];
    EXPECT_EQ(mem.getBlock(buf, 0), 0);
    EXPECT_EQ(mem.getKind(), strWeird);
}

class FileStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = PdfBuilder::writeTempFile(content, ".bin");
        ASSERT_FALSE(path.empty());
        f = fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
    }
    void TearDown() override {
        if (f) {
            fclose(f);
        }
        unlink(path.c_str());
    }
    // 1000 bytes: several 256-byte buffer refills.
    std::string content = [] {
        std::string s;
        for (int i = 0; i < 1000; ++i) {
            s += (char)('a' + i % 26);
        }
        return s;
    }();
    std::string path;
    FILE* f = nullptr;
};

TEST_F(FileStreamTest, WindowsAndBlocks) {
    Object d = nullDict();
    FileStream whole(f, 0, 0, 0, &d);
    whole.reset();
    EXPECT_EQ(drain(&whole), content);
    whole.reset();
    EXPECT_EQ(drain(&whole, 37), content);
    EXPECT_EQ(whole.getPos(), 1000);
    whole.close();

    Object d2 = nullDict();
    Stream* limited = whole.makeSubStream(300, 1, 10, &d2);
    limited->reset();
    EXPECT_EQ(drain(limited), content.substr(300, 10)); // stops although the file goes on
    limited->reset();
    EXPECT_EQ(drain(limited, 64), content.substr(300, 10));
    delete limited;
    EXPECT_EQ(whole.getKind(), strFile);
}

TEST_F(FileStreamTest, SetPosFromEndAndStart) {
    Object d = nullDict();
    FileStream s(f, 0, 0, 0, &d);
    s.reset();
    s.setPos(1024, -1); // more than the file holds: the start
    EXPECT_EQ(s.getPos(), 0);
    EXPECT_EQ(s.getChar(), 'a');
    s.setPos(3, -1);
    EXPECT_EQ(s.getPos(), 997);
    EXPECT_EQ(drain(&s), content.substr(997));
    s.setPos(500);
    EXPECT_EQ(s.getChar(), content[500]);
    s.moveStart(10);
    s.reset();
    EXPECT_EQ(s.getChar(), content[10]);
    EXPECT_EQ(s.getStart(), 10u);
    s.close();
}

// A sub-stream read from reset to close between two reads of another stream on the same
// file leaves that stream's data undisturbed.
TEST_F(FileStreamTest, NestedReadsShareTheFile) {
    Object d = nullDict();
    FileStream outer(f, 100, 1, 600, &d);
    outer.reset();
    std::string got;
    for (int i = 0; i < 600; ++i) {
        got += (char)outer.getChar();
        if (i % 150 == 7) {
            Object d2 = nullDict();
            Stream* inner = outer.makeSubStream(900, 1, 50, &d2);
            inner->reset();
            EXPECT_EQ(drain(inner), content.substr(900, 50));
            inner->close();
            delete inner;
        }
    }
    EXPECT_EQ(got, content.substr(100, 600));
    EXPECT_EQ(outer.getChar(), -1);
    outer.close();
}

// Windows much larger than one read: open-ended ones read more as they go, two windows read
// in turn without reset and close between them, and positions moved within and beyond what
// was read last.
TEST(FileStreamLarge, InterleavedWindowsAndMoves) {
    std::string content;
    for (int i = 0; i < 100000; ++i) {
        content += (char)(i * 7 + i / 251);
    }
    std::string path = PdfBuilder::writeTempFile(content, ".bin");
    ASSERT_FALSE(path.empty());
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    {
        Object d = nullDict();
        FileStream file(f, 0, 0, 0, &d);
        Object d1 = nullDict(), d2 = nullDict();
        std::unique_ptr<Stream> open(file.makeSubStream(1000, 0, 0, &d1));
        std::unique_ptr<Stream> limited(file.makeSubStream(50000, 1, 40000, &d2));
        open->reset();
        limited->reset();
        std::string a, b;
        for (int i = 0; i < 99000; ++i) {
            a += (char)open->getChar();
            if (i < 40000) {
                b += (char)limited->getChar();
            }
        }
        EXPECT_EQ(content.substr(1000), a);
        EXPECT_EQ(content.substr(50000, 40000), b);
        EXPECT_EQ(-1, open->getChar());
        EXPECT_EQ(-1, limited->getChar());

        // Back a little (still buffered), far back, forward past the buffer, past the end.
        for (unsigned pos : {99990u, 99000u, 5u, 70000u, 20000u, 100000u, 150000u}) {
            open->setPos(pos);
            EXPECT_EQ((int)pos, open->getPos());
            int expected = pos < content.size() ? (unsigned char)content[pos] : -1;
            EXPECT_EQ(expected, open->getChar()) << pos;
        }
        limited->reset();
        char buf[3000];
        EXPECT_EQ(3000, limited->getBlock(buf, 3000));
        EXPECT_EQ(content.substr(50000, 3000), std::string(buf, 3000));
        limited->setPos(89999);
        EXPECT_EQ((unsigned char)content[89999], limited->getChar());
        EXPECT_EQ(-1, limited->getChar()); // the window ends although the file goes on
    }
    fclose(f);
    unlink(path.c_str());
}

// Windows that parse objects read through the file's kept blocks: windows all over a file
// larger than the blocks kept, starting anywhere in a block and running across block ends,
// read the file's bytes, by the byte or in blocks, also when openings on two threads share
// the blocks.
TEST(FileStreamLarge, WindowsReadThroughKeptBlocks) {
    std::string content;
    for (int i = 0; i < 300000; ++i) {
        content += (char)(i * 13 + i / 509);
    }
    std::string path = PdfBuilder::writeTempFile(content, ".bin");
    ASSERT_FALSE(path.empty());
    auto shared = std::make_shared<StreamDecodeCache>();
    auto readAll = [&](unsigned seed, std::string* failure) {
        FILE* f = fopen(path.c_str(), "rb");
        if (!f) {
            *failure = "cannot open";
            return;
        }
        {
            Object d = nullDict();
            FileStream file(f, 0, true, (unsigned)content.size(), &d, shared);
            unsigned pos = seed;
            for (int i = 0; i < 400 && failure->empty(); ++i) {
                pos = (pos * 1103515245u + 12345u) % (unsigned)content.size();
                unsigned want = 1 + (pos * 7) % 40000;
                Object d1 = nullDict();
                // Open-ended and limited windows in turn.
                std::unique_ptr<Stream> w(file.makeSubStream(pos, i % 2, want, &d1));
                w->reset();
                std::string got;
                if (i % 4 == 0) {
                    // Blocks of changing sizes with a byte between them, as a lexer reading
                    // ahead and a reader after it take them.
                    char buf[5000];
                    for (unsigned k = 0; got.size() < want; ++k) {
                        size_t ask =
                            std::min<size_t>(want - got.size(), 1 + (k * 977 + pos) % 5000);
                        int n = w->getBlock(buf, (int)ask);
                        if (n <= 0) {
                            break;
                        }
                        got.append(buf, (size_t)n);
                        int c = got.size() < want ? w->getChar() : -1;
                        if (c >= 0) {
                            got += (char)c;
                        }
                    }
                    if (w->getPos() != (int)(pos + got.size())) {
                        *failure = "position after blocks at " + std::to_string(pos);
                    }
                } else {
                    for (int c; got.size() < want && (c = w->getChar()) >= 0;) {
                        got += (char)c;
                    }
                }
                std::string expected = content.substr(pos, want);
                if (got != expected) {
                    *failure = "window at " + std::to_string(pos);
                }
            }
        }
        fclose(f);
    };
    std::string failureA, failureB;
    std::thread other(readAll, 7u, &failureB);
    readAll(1u, &failureA);
    other.join();
    EXPECT_EQ("", failureA);
    EXPECT_EQ("", failureB);
    unlink(path.c_str());
}

TEST(EmbedStream, LimitedCountsEveryRead) {
    char data[] = "abcdefghij";
    Object d = nullDict();
    MemStream outer(data, 0, 10, &d);
    outer.reset();
    outer.getChar(); // the embedded data starts where the outer stream stands

    for (int mode = 0; mode < 3; ++mode) {
        outer.setPos(1);
        Object d2 = nullDict();
        EmbedStream embed(&outer, &d2, 1, 5);
        embed.reset(); // does not rewind the outer stream
        std::string got;
        if (mode == 0) {
            got = drain(&embed);
        } else if (mode == 1) {
            got = drain(&embed, 2);
        } else {
            got += (char)embed.getChar();
            char buf[16];
            int n = embed.getBlock(buf, 16);
            got.append(buf, n);
            EXPECT_EQ(embed.getChar(), -1);
        }
        EXPECT_EQ(got, "bcdef") << "mode " << mode;
        EXPECT_EQ(embed.lookChar(), -1);
        EXPECT_EQ(outer.getChar(), 'g') << "mode " << mode;
    }

    outer.setPos(0);
    Object d3 = nullDict();
    EmbedStream open(&outer, &d3, 0, 0);
    EXPECT_EQ(drain(&open), "abcdefghij");
    EXPECT_EQ(open.getKind(), outer.getKind());

    ErrorCapture errors;
    Object d4 = nullDict();
    EXPECT_EQ(open.makeSubStream(0, 0, 0, &d4), nullptr);
    d4.free();
    EXPECT_EQ(open.getStart(), 0u);
    open.setPos(3);
    open.moveStart(1);
    EXPECT_EQ(errors.count("Called makeSubStream() on EmbedStream"), 1);
    EXPECT_EQ(errors.count("Called getStart() on EmbedStream"), 1);
    EXPECT_EQ(errors.count("Called setPos() on EmbedStream"), 1);
    EXPECT_EQ(errors.count("Called moveStart() on EmbedStream"), 1);
    for (const CapturedError& e : errors.errors) {
        EXPECT_EQ(e.category, catInternal);
        EXPECT_EQ(e.pos, -1);
    }
}
