// Streams of a file that are decoded again and again (fonts, maps, forms used on many pages)
// are read from the file's cache of decoded bytes after their second decode. What a reader
// gets must not change: the same bytes, the same reports for damaged data, predictors and
// chains of filters on top, and partial reads never kept as if they were whole.
#include "filters/FlateStream.h"
#include "filters/StreamPredictor.h"
#include "pdf/StreamDecodeCache.h"
#include "support/DeflateFixtures.h"
#include "support/FilterTestSupport.h"
#include "support/PdfBuilder.h"

#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace filtertest;

namespace {

class FlateCacheTest : public ::testing::Test {
protected:
    // Lays out the pieces one after another in a file; window(i) is piece i.
    void writeFile(const std::vector<std::string>& pieces) {
        std::string all;
        for (const std::string& p : pieces) {
            starts.push_back((unsigned)all.size());
            lengths.push_back((unsigned)p.size());
            all += p + "\nendstream\n";
        }
        path = PdfBuilder::writeTempFile(all, ".bin");
        ASSERT_FALSE(path.empty());
        f = fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        Object noDict;
        noDict.initNull();
        file.reset(new FileStream(f, 0, 0, 0, &noDict));
    }
    void TearDown() override {
        file.reset();
        if (f) {
            fclose(f);
        }
        if (!path.empty()) {
            unlink(path.c_str());
        }
    }
    Stream* window(size_t i) {
        Object noDict;
        noDict.initNull();
        return file->makeSubStream(starts[i], 1, lengths[i], &noDict);
    }
    // A fresh chain for piece i, as the parser builds one for every fetch of a stream.
    std::unique_ptr<Stream> flate(size_t i, int predictor = 1, int columns = 1) {
        return std::unique_ptr<Stream>(new FlateStream(window(i), predictor, columns, 1, 8));
    }
    StreamDecodeCache* cache() { return file->getDecodeCache(); }

    std::vector<unsigned> starts, lengths;
    std::string path;
    FILE* f = nullptr;
    std::unique_ptr<FileStream> file;
};

TEST_F(FlateCacheTest, RepeatedDecodesGiveTheSameBytes) {
    const std::string data = sampleData(50000, 3);
    // PNG "Up" rows of 10 bytes: the cache holds the inflated bytes, the predictor runs on.
    std::string rows;
    for (int r = 0; r < 300; ++r) {
        rows.push_back(2);
        for (int c = 0; c < 10; ++c) {
            rows.push_back((char)(c + r % 3));
        }
    }
    writeFile(
        {zlibCompress(data, 6), zlibCompress(rows, 6), zlibCompress(zlibCompress(data, 1), 6)});
    std::string predicted;
    for (int pass = 0; pass < 4; ++pass) {
        SCOPED_TRACE(pass);
        ErrorLog log;
        EXPECT_EQ(data, readByBlocks(flate(0).get(), 4096));
        EXPECT_EQ(data, readByChars(flate(0).get()));
        // The first pass decodes without the cache: later ones must agree with it.
        std::string got = readByBlocks(flate(1, 12, 10).get(), 77);
        if (pass == 0) {
            predicted = got;
            ASSERT_EQ(3000u, got.size());
        }
        EXPECT_EQ(predicted, got);
        // Two Flate filters over one window: each level is kept apart.
        std::unique_ptr<Stream> twice(
            new FlateStream(new FlateStream(window(2), 1, 1, 1, 8), 1, 1, 1, 8));
        EXPECT_EQ(data, readByBlocks(twice.get(), 1000));
        EXPECT_TRUE(log.messages().empty());
    }
    EXPECT_GT(cache()->totalBytes(), 2 * data.size());
}

// A reader that keeps what it made of the bytes (an object stream's objects) has its chain
// left out of the cache, every filter of it; other streams of the file are still kept.
TEST_F(FlateCacheTest, ExcludedChainsAreNeverKept) {
    const std::string data = sampleData(20000, 7);
    writeFile({zlibCompress(zlibCompress(data, 1), 6), zlibCompress(data, 6)});
    for (int pass = 0; pass < 3; ++pass) {
        std::unique_ptr<Stream> twice(
            new FlateStream(new FlateStream(window(0), 1, 1, 1, 8), 1, 1, 1, 8));
        StreamDecodeCache::excludeChain(twice.get());
        EXPECT_EQ(data, readByBlocks(twice.get(), 1000));
    }
    EXPECT_EQ(0u, cache()->totalBytes());
    for (int pass = 0; pass < 3; ++pass)
        EXPECT_EQ(data, readByBlocks(flate(1).get(), 1000));
    EXPECT_EQ(data.size(), cache()->totalBytes());
}

TEST_F(FlateCacheTest, DamagedDataIsReportedEveryTime) {
    const std::string full = zlibCompress(sampleData(30000, 4), 6);
    writeFile({full.substr(0, full.size() / 2)});
    std::string first;
    for (int pass = 0; pass < 3; ++pass) {
        ErrorLog log;
        std::string got = readByBlocks(flate(0).get(), 512);
        if (pass == 0) {
            first = got;
        }
        EXPECT_EQ(first, got);
        EXPECT_TRUE(log.has("Unexpected end of file in flate stream")) << "pass " << pass;
    }
    EXPECT_EQ(0u, cache()->totalBytes());
}

TEST_F(FlateCacheTest, PartialReadsAreNotKept) {
    const std::string data = sampleData(40000, 5);
    writeFile({zlibCompress(data, 6)});
    for (int pass = 0; pass < 3; ++pass) {
        // Type detection reads a few bytes of a font and lets it go.
        std::unique_ptr<Stream> str = flate(0);
        str->reset();
        char buf[100];
        ASSERT_EQ(100, str->getBlock(buf, 100));
        EXPECT_EQ(data.substr(0, 100), std::string(buf, 100));
        // Reset in the middle: the bytes before it count once.
        str->reset();
        ASSERT_EQ(100, str->getBlock(buf, 100));
        EXPECT_EQ(data.substr(0, 100), std::string(buf, 100));
    }
    EXPECT_EQ(0u, cache()->totalBytes());
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(data, readByBlocks(flate(0).get(), 999));
    }
    EXPECT_EQ(data.size(), cache()->totalBytes());
}

// A page surveyed before it converts: its content decoded in full while keeping for the next
// read is handed to that read, once, and given back; nothing else is kept for it (a font, a
// partial or damaged read, what the bounds have no room for), and the survey's own lookups
// leave it waiting.
TEST_F(FlateCacheTest, ContentIsKeptForItsNextReadOnly) {
    const std::string content = sampleData(60000, 2), font = sampleData(30000, 6);
    const std::string big = sampleData(StreamDecodeCache::maxTotalBytes - 50000, 9);
    const std::string cut = zlibCompress(sampleData(30000, 8), 6);
    writeFile({zlibCompress(content, 6), zlibCompress(font, 6), cut.substr(0, cut.size() / 2),
               zlibCompress(big, 1), zlibCompress(sampleData(20000, 3), 6)});
    // Opened as the lexer opens a page's content, then read to the end.
    auto contentRead = [&](size_t i) {
        std::unique_ptr<Stream> str = flate(i);
        {
            StreamDecodeCache::ContentOpening opening;
            str->reset();
        }
        std::string out;
        char buf[4096];
        for (int n; (n = str->getBlock(buf, sizeof(buf))) > 0;)
            out.append(buf, (size_t)n);
        return out;
    };
    {
        StreamDecodeCache::KeepForNextRead keep;
        EXPECT_EQ(content, contentRead(0));
        EXPECT_EQ(font, readByBlocks(flate(1).get(), 4096)); // not a content stream
        {
            ErrorLog log;
            contentRead(2);
            EXPECT_TRUE(log.has("Unexpected end of file in flate stream"));
        }
        EXPECT_EQ(content.size(), cache()->totalBytes());
        // The rest of the room is too small for this one; nothing is pushed out for it.
        EXPECT_EQ(big, contentRead(3));
        EXPECT_EQ(content.size(), cache()->totalBytes());
        // Read again by the keeping thread: still waiting for its read.
        EXPECT_EQ(content, contentRead(0));
        EXPECT_EQ(content.size(), cache()->totalBytes());
        std::unique_ptr<Stream> partial = flate(4);
        StreamDecodeCache::ContentOpening opening;
        partial->reset();
        char buf[10];
        EXPECT_EQ(10, partial->getBlock(buf, 10));
    }
    EXPECT_EQ(content.size(), cache()->totalBytes());
    ErrorLog log;
    EXPECT_EQ(content, readByChars(flate(0).get()));
    EXPECT_EQ(0u, cache()->totalBytes());
    EXPECT_EQ(content, readByBlocks(flate(0).get(), 999));
    EXPECT_TRUE(log.messages().empty());
}

TEST(StreamDecodeCache, BoundsAndOrder) {
    StreamDecodeCache cache;
    using Key = StreamDecodeCache::Key;
    EXPECT_FALSE(cache.noteDecode(Key(1, 2, 0)));
    EXPECT_TRUE(cache.noteDecode(Key(1, 2, 0)));
    EXPECT_FALSE(cache.noteDecode(Key(1, 2, 1))); // another filter of the same window

    // Too big for one entry: not kept.
    cache.store(Key(9, 9, 0), std::vector<unsigned char>(StreamDecodeCache::maxEntryBytes + 1));
    EXPECT_EQ(nullptr, cache.lookup(Key(9, 9, 0)));

    // Fill past the total; the least recently used go first, a looked-up entry stays.
    const size_t piece = StreamDecodeCache::maxEntryBytes / 2;
    const int n = (int)(StreamDecodeCache::maxTotalBytes / piece) + 3;
    for (int i = 0; i < n; ++i) {
        cache.store(Key((unsigned)i, 1, 0), std::vector<unsigned char>(piece, (unsigned char)i));
        StreamDecodeCache::Data first = cache.lookup(Key(0, 1, 0));
        ASSERT_NE(nullptr, first) << i;
        EXPECT_EQ(0, (*first)[0]);
        EXPECT_LE(cache.totalBytes(), StreamDecodeCache::maxTotalBytes);
    }
    EXPECT_EQ(nullptr, cache.lookup(Key(1, 1, 0)));
    StreamDecodeCache::Data last = cache.lookup(Key((unsigned)n - 1, 1, 0));
    ASSERT_NE(nullptr, last);
    EXPECT_EQ((unsigned char)(n - 1), (*last)[piece - 1]);
}

// A stream decoded again soon is worth keeping; one decoded again only after many others (a
// document repeated hundreds of pages on) is not, until it comes back soon after.
TEST(StreamDecodeCache, KeepsOnlyWhatIsDecodedAgainSoon) {
    StreamDecodeCache cache;
    using Key = StreamDecodeCache::Key;
    const Key font(1, 0, 0);
    EXPECT_FALSE(cache.noteDecode(font));
    cache.noteLength(font, 1234);
    for (unsigned i = 0; i + 1 < StreamDecodeCache::reuseWindow; ++i)
        cache.noteDecode(Key(100 + i, 0, 0));
    size_t length = 0;
    EXPECT_TRUE(cache.noteDecode(font, &length)); // the last decode within the window
    EXPECT_EQ(1234u, length);

    const Key page(2, 0, 0);
    EXPECT_FALSE(cache.noteDecode(page));
    for (unsigned i = 0; i < StreamDecodeCache::reuseWindow; ++i)
        cache.noteDecode(Key(5000 + i, 0, 0));
    EXPECT_FALSE(cache.noteDecode(page)); // one decode too far
    EXPECT_TRUE(cache.noteDecode(page));

    // Streams decoded once each, as a long document's content streams are, are forgotten
    // once out of the window instead of piling up page after page.
    for (unsigned i = 0; i < 20 * StreamDecodeCache::reuseWindow; ++i)
        cache.noteDecode(Key(100000 + i, 0, 0));
    EXPECT_LE(cache.seenKeys(), 2 * StreamDecodeCache::reuseWindow);
    EXPECT_FALSE(cache.noteDecode(font));
    EXPECT_TRUE(cache.noteDecode(font));
}

} // namespace

// Openings of one file by several threads share one cache: every thread reads the right bytes,
// what was decoded twice stays for all of them, and the bound holds for them all.
TEST_F(FlateCacheTest, OpeningsOnSeveralThreadsShareOneCache) {
    std::vector<std::string> data, pieces;
    size_t total = 0;
    for (int i = 0; i < 6; ++i) {
        data.push_back(sampleData(40000 + 1000 * i, i + 1));
        pieces.push_back(zlibCompress(data.back(), 6));
        total += data.back().size();
    }
    writeFile(pieces);
    auto shared = std::make_shared<StreamDecodeCache>();
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            FILE* own = fopen(path.c_str(), "rb");
            if (own == nullptr) {
                wrong++;
                return;
            }
            Object noDict;
            noDict.initNull();
            {
                FileStream opening(own, 0, false, 0, &noDict, shared);
                for (int pass = 0; pass < 3; ++pass) {
                    for (size_t k = 0; k < data.size(); ++k) {
                        size_t i = (k + t) % data.size();
                        std::unique_ptr<Stream> s(new FlateStream(
                            opening.makeSubStream(starts[i], 1, lengths[i], &noDict), 1, 1, 1, 8));
                        if (readByBlocks(s.get(), 4096) != data[i])
                            wrong++;
                    }
                }
            }
            fclose(own);
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(shared->totalBytes(), total);
    EXPECT_EQ(cache()->totalBytes(), 0u) << "another opening's cache is its own";
}
