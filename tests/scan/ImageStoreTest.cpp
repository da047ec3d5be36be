// The document's store of image pictures: one picture per key, made by the first page that asks,
// waited for by the others, and given up when its maker fails.
#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXString.h"
#include "image/ImageSavers.h"
#include "scan/PDXImageStore.h"
#include "testsupport/TempFolder.h"

#include <atomic>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string readBytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A picture as an export writes it: a random name with an upper-case suffix.
JXString* madeFile(const std::string& folder, const std::string& name, const std::string& bytes) {
    std::string path = folder + "/" + name;
    writeBytes(path, bytes);
    return new JXString(-1L, path.c_str());
}

// Runs body(t) for t below n on n threads at once, each inside an autorelease pool.
void onThreads(int n, const std::function<void(int)>& body) {
    std::vector<std::thread> threads;
    for (int t = 0; t < n; ++t)
        threads.emplace_back([&body, t] {
            JXAutoReleasePoolManager::SharedInstance()->beginPool();
            body(t);
            JXAutoReleasePoolManager::SharedInstance()->endPool();
        });
    for (std::thread& t : threads)
        t.join();
}

// A store over a fresh folder.
struct StoreFolder {
    jx_test::TempFolder root{"jx_store_"};
    std::string folder = root.file("shared");
    PDXImageStore store{(mkdir(folder.c_str(), 0700), folder.c_str())};
};

} // namespace

TEST(ImageStore, KeepsOnePictureUnderTheKeysName) {
    StoreFolder s;
    const std::string& folder = s.folder;
    PDXImageStore& store = s.store;
    {
        PDXImageStore::Claim first = store.claim("image-5-0-i");
        ASSERT_EQ(first.file(), nullptr);
        JXString* made = madeFile(folder, "IMG_Im1_X7.JPEG", "jpeg");
        JXString* kept = first.finish(made);
        made->release();
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(std::string(kept->UTF8String()), folder + "/image-5-0-i.jpeg");
        EXPECT_EQ(readBytes(kept->UTF8String()), "jpeg");
        EXPECT_TRUE(store.holds(kept->UTF8String()));
    }
    PDXImageStore::Claim again = store.claim("image-5-0-i");
    ASSERT_NE(again.file(), nullptr);
    EXPECT_EQ(std::string(again.file()->UTF8String()), folder + "/image-5-0-i.jpeg");
    EXPECT_FALSE(store.holds((folder + "/other.png").c_str()));
}

// A maker that fails (no file, or gone without finishing) gives the key up: the next asker
// makes the picture.
TEST(ImageStore, AFailedMakerGivesTheKeyUp) {
    StoreFolder s;
    PDXImageStore& store = s.store;
    {
        PDXImageStore::Claim c = store.claim("k");
        EXPECT_EQ(c.finish(nullptr), nullptr);
    }
    { PDXImageStore::Claim dropped = store.claim("k"); }
    PDXImageStore::Claim c = store.claim("k");
    EXPECT_EQ(c.file(), nullptr);
}

// Threads asking for one key at once: one makes the picture, all get it.
TEST(ImageStore, ThreadsWaitForTheOneMaker) {
    StoreFolder s;
    const std::string& folder = s.folder;
    PDXImageStore& store = s.store;
    std::atomic<int> made{0};
    const int kThreads = 6;
    std::vector<std::string> got(kThreads);
    onThreads(kThreads, [&](int t) {
        PDXImageStore::Claim c = store.claim("image-7-0-s");
        JXString* file = c.file();
        if (!file) {
            ++made;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            JXString* m = madeFile(folder, "IMG_" + std::to_string(t) + ".PNG", "png");
            file = c.finish(m);
            m->release();
        }
        got[t] = file ? file->UTF8String() : "";
    });
    EXPECT_EQ(made.load(), 1);
    for (const std::string& g : got)
        EXPECT_EQ(g, folder + "/image-7-0-s.png");
}

// Files of the same bytes are one picture: the first handed in, whichever thread hands in the
// others; bytes that differ anywhere, of the same length or not, are pictures of their own,
// even where their hashes are the same.
TEST(ImageStore, FilesOfTheSameBytesAreTheFirstOfThem) {
    std::string big(200000, 'x');
    std::string late = big;
    late[199990] = 'y'; // past the hash's whole blocks
    const struct {
        const char* name;
        std::string bytes;
        const char* same; // the earlier file it is, or null for itself
    } files[] = {
        {"a.png", big, nullptr},     {"b.png", late, nullptr},
        {"c.png", big, "a.png"},     {"d.png", big.substr(1), nullptr},
        {"e.png", "short", nullptr}, {"f.png", "shorT", nullptr},
        {"g.png", "short", "e.png"}, {"h.png", std::string(), nullptr},
    };
    for (uint64_t mask : {~uint64_t(0), uint64_t(0)}) {
        // With the mask 0 every two files of a length have the same hash: their bytes tell.
        SCOPED_TRACE(mask);
        StoreFolder s;
        const std::string& folder = s.folder;
        PDXImageStore& store = s.store;
        store.setHashMaskForTesting(mask);
        for (const auto& f : files) {
            SCOPED_TRACE(f.name);
            JXString* path = madeFile(folder, f.name, f.bytes);
            JXString* kept = store.sameContent(path);
            ASSERT_NE(kept, nullptr);
            EXPECT_EQ(std::string(kept->UTF8String()), folder + "/" + (f.same ? f.same : f.name));
            // The first file of its bytes stays for later files to be compared with. Asked
            // again, a copy gets the same answer without being read: it is gone now.
            EXPECT_EQ(store.keepsFile(path->UTF8String()), f.same == nullptr);
            if (f.same != nullptr) {
                unlink(path->UTF8String());
                EXPECT_EQ(store.sameContent(path), kept);
            }
            path->release();
        }
    }
    StoreFolder s;
    const std::string& folder = s.folder;
    PDXImageStore& store = s.store;
    JXString* missing = new JXString(-1L, (folder + "/missing.png").c_str());
    EXPECT_EQ(store.sameContent(missing), nullptr);
    missing->release();

    // Threads handing in copies of one picture at once all get one of them.
    const int kThreads = 6;
    std::vector<std::string> got(kThreads);
    onThreads(kThreads, [&](int t) {
        JXString* copy = madeFile(folder, "copy" + std::to_string(t) + ".png", "copied");
        JXString* kept = store.sameContent(copy);
        got[t] = kept ? kept->UTF8String() : "";
        copy->release();
    });
    EXPECT_FALSE(got[0].empty());
    for (const std::string& g : got)
        EXPECT_EQ(g, got[0]);
}

// A part of a picture is cut once for the document where the store holds the picture: every
// page that shows the same pixels of it gets the one file and the same crop; another part, or
// the part turned, is a file of its own. A picture of a page's own is cut once until reset.
TEST(ImageStore, PartsOfPicturesAreCutOnce) {
    StoreFolder s;
    PDXImageStore& store = s.store;
    const int w = 40, h = 20;
    std::vector<unsigned char> px((size_t)w * h * 3);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = (unsigned char)(i * 7);
    JXString* stored = nullptr;
    {
        PDXImageStore::Claim claim = store.claim("image-3-0-i");
        const std::string made = s.root.file("IMG_Im1_A.PNG");
        ASSERT_TRUE(png_utils_save_buffer_to_png(made.c_str(), px.data(), w, h,
                                                 JXImagePixelFormatRGB));
        JXString* path = new JXString(-1L, made.c_str());
        stored = claim.finish(path);
        path->release();
    }
    ASSERT_NE(stored, nullptr);
    const std::string pageOwn = s.root.file("own.png");
    ASSERT_TRUE(png_utils_save_buffer_to_png(pageOwn.c_str(), px.data(), w, h,
                                             JXImagePixelFormatRGB));
    JXString* own = new JXString(-1L, pageOwn.c_str());
    mkdir(s.root.file("page1").c_str(), 0700);
    mkdir(s.root.file("page2").c_str(), 0700);
    JXString* folder1 = new JXString(-1L, s.root.file("page1").c_str());
    JXString* folder2 = new JXString(-1L, s.root.file("page2").c_str());
    JXAutoReleasePoolManager::SharedInstance()->beginPool();
    PDXCutPictures page1, page2;
    page1.reset(&store, folder1);
    page2.reset(&store, folder2);
    auto cut = [](PDXCutPictures& cuts, JXString* file, JXRect crop, bool turned, JXRect* got) {
        JXString* made = cuts.cut(file, &crop, turned, "Im1", 90);
        *got = crop;
        return made ? std::string(made->UTF8String()) : std::string();
    };
    const JXRect inner = {{0.1f, 0.1f}, {0.8f, 0.8f}};
    JXRect first{}, second{}, other{}, turned{};
    const std::string a = cut(page1, stored, inner, false, &first);
    // The same pixels asked for from a nearby crop.
    const std::string b = cut(page2, stored, {{0.101f, 0.099f}, {0.8f, 0.8f}}, false, &second);
    const std::string c = cut(page2, stored, {{0, 0}, {0.5f, 1}}, false, &other);
    const std::string d = cut(page1, stored, inner, true, &turned);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a.rfind(s.folder + "/", 0), 0u) << a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(first.origin.x, second.origin.x);
    EXPECT_EQ(first.origin.y, second.origin.y);
    EXPECT_EQ(first.size.width, second.size.width);
    EXPECT_EQ(first.size.height, second.size.height);
    EXPECT_FLOAT_EQ(first.origin.x, 0.1f);
    EXPECT_FLOAT_EQ(first.size.height, 0.8f);
    EXPECT_NE(c, a);
    EXPECT_FLOAT_EQ(other.size.width, 0.5f);
    EXPECT_NE(d, a);
    EXPECT_NE(d, c);
    for (const std::string& f : {a, c, d})
        EXPECT_TRUE(store.holds(f.c_str())) << f;

    // A page's own picture: one cut until the page is done.
    JXRect mine{}, again{}, later{};
    const std::string e = cut(page1, own, inner, false, &mine);
    const std::string f = cut(page1, own, inner, false, &again);
    ASSERT_FALSE(e.empty());
    EXPECT_EQ(e.rfind(s.root.file("page1") + "/", 0), 0u) << e;
    EXPECT_EQ(e, f);
    EXPECT_EQ(mine.origin.x, again.origin.x);
    EXPECT_FALSE(store.holds(e.c_str()));
    page1.reset(&store, folder1);
    EXPECT_NE(cut(page1, own, inner, false, &later), e);
    JXAutoReleasePoolManager::SharedInstance()->endPool();
    own->release();
    folder1->release();
    folder2->release();
}
