/*
 * Lets the threads of one document share pictures. A thread claims a key, makes the picture if no
 * other has, and finishes the claim, which moves the file to its keyed name and wakes the threads
 * waiting for it. Pictures made apart are matched afterwards by a hash of their bytes, then by
 * comparing them in full. One mutex guards the maps behind both ways, while making and hashing a
 * picture run outside it. The cutting class turns a source picture and a use of it into a key, and
 * keeps a map of its own for pictures the store does not hold.
 */
#include "scan/PDXImageStore.h"

#include "foundation/JXFileManager.h"
#include "foundation/JXString.h"
#include "foundation/jx_utf8.h"
#include "image/PDXImageKit.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

PDXImageStore::PDXImageStore(const char* folder)
    : folder_(new JXString(-1L, folder ? folder : "")) {}

// Every claim must be gone before the store, since an open one settles its key through store_ when
// it ends.
PDXImageStore::~PDXImageStore() {
    for (auto& entry : files_)
        if (entry.second)
            entry.second->release();
    // These vectors own one reference to each first file; sameContents_ points at the same objects
    // without owning them, so it has nothing to release.
    for (auto& entry : contents_)
        for (JXString* file : entry.second)
            file->release();
    folder_->release();
}

PDXImageStore::Claim::Claim(PDXImageStore* store, std::string key, JXString* file)
    : store_(store), key_(std::move(key)), file_(file), open_(file == nullptr) {}

PDXImageStore::Claim::Claim(Claim&& other) noexcept
    : store_(other.store_), key_(std::move(other.key_)), file_(other.file_), open_(other.open_) {
    // The claim moved from must not settle the key as well: that would erase it while the new
    // claim is still making the picture.
    other.open_ = false;
}

PDXImageStore::Claim::~Claim() {
    if (open_)
        store_->settle(key_, nullptr);
}

JXString* PDXImageStore::Claim::finish(JXString* made) {
    if (!open_)
        return file_;
    // Closed before settling, so that the destructor does not settle again and erase the entry
    // just stored.
    open_ = false;
    bool isFolder = false;
    if (made == nullptr || !JXFileManagerIsExistItemS(made, &isFolder) || isFolder) {
        store_->settle(key_, nullptr);
        return nullptr;
    }
    // The key names the file; the suffix stays, in lower case, as content types go by it.
    const char* path = made->UTF8String();
    const char* slash = strrchr(path, '/');
    const char* dot = strrchr(path, '.');
    // A dot counts only after the last slash: "/a.b/pic" has no suffix, "/a.b/pic.PNG" has ".PNG".
    std::string suffix = dot && (!slash || dot > slash) ? dot : "";
    for (char& c : suffix)
        c = (char)tolower((unsigned char)c);
    // With the key "im7", "/tmp/x.PNG" becomes "im7.png" in the store's folder.
    auto* stable =
        new JXString("%s/%s%s", store_->folder_->UTF8String(), key_.c_str(), suffix.c_str());
    // When the move fails the picture stays where it was made, and the key is settled with that
    // path instead.
    if (!JXFileManagerMoveItem(path, stable->UTF8String())) {
        stable->release();
        stable = made->retain();
    }
    store_->settle(key_, stable);
    file_ = stable;
    stable->release(); // the store holds it
    return file_;
}

// Puts a null entry in files_ for the first thread to ask, which marks the key as being made;
// later threads sleep until it is settled. A thread must not ask again for a key it holds an open
// claim on, as it would wait for itself.
PDXImageStore::Claim PDXImageStore::claim(const std::string& key) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        auto found = files_.find(key);
        if (found == files_.end()) {
            files_.emplace(key, nullptr);
            return Claim(this, key, nullptr);
        }
        if (found->second != nullptr)
            return Claim(this, key, found->second);
        // The wait frees the mutex so that settle can run. The key is then looked up afresh: it
        // may have been given up and erased, in which case this thread becomes the maker.
        settled_.wait(lock);
    }
}

// A key given up is forgotten, so the next ask makes it again.
void PDXImageStore::settle(const std::string& key, JXString* file) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (file == nullptr) {
            files_.erase(key);
        } else {
            files_[key] = file->retain();
            paths_.insert(file->UTF8String());
        }
    }
    // Threads waiting for different keys share this condition, so all are woken and each checks
    // its own key.
    settled_.notify_all();
}

bool PDXImageStore::holds(const char* path) {
    if (path == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(mutex_);
    return paths_.count(path) > 0;
}

bool PDXImageStore::keepsFile(const char* path) {
    if (path == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(mutex_);
    return paths_.count(path) > 0 || firstFiles_.count(path) > 0;
}

namespace {

// MurmurHash3's 128-bit mixing of 16-byte blocks, fed from a file a buffer at a time: fast
// enough that hashing a picture costs less than reading it.
class ContentHash {
public:
    // Splits the input into 16-byte blocks, whatever the sizes it arrives in, and holds back a
    // remainder of at most 15 bytes for the next call or finish.
    void add(const unsigned char* data, size_t n) {
        length_ += n;
        if (held_ > 0) {
            // With 10 bytes held and 30 arriving, 6 complete the block, 16 are mixed straight from
            // data and 8 are held.
            size_t take = std::min(n, sizeof block_ - held_);
            memcpy(block_ + held_, data, take);
            held_ += take;
            data += take;
            n -= take;
            if (held_ < sizeof block_)
                return;
            mixBlock(block_);
            held_ = 0;
        }
        for (; n >= sizeof block_; data += sizeof block_, n -= sizeof block_)
            mixBlock(data);
        memcpy(block_, data, n);
        held_ = n;
    }
    // The length and the two halves of the hash.
    void finish(uint64_t* length, uint64_t* hash1, uint64_t* hash2) {
        // The held bytes fill the two words from the lowest byte up: of 10 bytes, 8 go into k[0]
        // and 2 into the bottom of k[1]. An empty word mixes to 0 and changes nothing. The state
        // is altered here, so finish is called once, after the last add.
        uint64_t k[2] = {0, 0};
        for (size_t i = 0; i < held_; ++i)
            k[i / 8] |= (uint64_t)block_[i] << (8 * (i % 8));
        h1_ ^= rotl(k[0] * c1, 31) * c2;
        h2_ ^= rotl(k[1] * c2, 33) * c1;
        h1_ ^= length_;
        h2_ ^= length_;
        h1_ += h2_;
        h2_ += h1_;
        h1_ = fmix(h1_);
        h2_ = fmix(h2_);
        h1_ += h2_;
        h2_ += h1_;
        *length = length_;
        *hash1 = h1_;
        *hash2 = h2_;
    }

private:
    static constexpr uint64_t c1 = 0x87c37b91114253d5ull;
    static constexpr uint64_t c2 = 0x4cf5ad432745937full;
    static uint64_t rotl(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }
    static uint64_t fmix(uint64_t k) {
        k ^= k >> 33;
        k *= 0xff51afd7ed558ccdull;
        k ^= k >> 33;
        k *= 0xc4ceb9fe1a85ec53ull;
        return k ^ (k >> 33);
    }
    void mixBlock(const unsigned char* p) {
        uint64_t k1, k2;
        memcpy(&k1, p, 8);
        memcpy(&k2, p + 8, 8);
        h1_ ^= rotl(k1 * c1, 31) * c2;
        h1_ = (rotl(h1_, 27) + h2_) * 5 + 0x52dce729;
        h2_ ^= rotl(k2 * c2, 33) * c1;
        h2_ = (rotl(h2_, 31) + h1_) * 5 + 0x38495ab5;
    }
    uint64_t h1_ = 0, h2_ = 0, length_ = 0;
    unsigned char block_[16];
    size_t held_ = 0;
};

// Whether the two files have the same bytes; false when either cannot be read.
bool sameBytes(const char* a, const char* b) {
    FILE* fa = jx_fopen_utf8(a, "rb");
    FILE* fb = fa ? jx_fopen_utf8(b, "rb") : nullptr;
    bool same = fa && fb;
    std::vector<unsigned char> ba(size_t(1) << 16), bb(ba.size());
    while (same) {
        size_t na = fread(ba.data(), 1, ba.size(), fa);
        size_t nb = fread(bb.data(), 1, bb.size(), fb);
        // Files of exactly 65536 bytes match on the first round, then both read 0 bytes on the
        // second, which ends the loop.
        same = na == nb && memcmp(ba.data(), bb.data(), na) == 0;
        if (na < ba.size()) {
            // A short read can be an error as well as the end of the file, so equal bytes up to
            // here are not enough.
            same = same && ferror(fa) == 0 && ferror(fb) == 0;
            break;
        }
    }
    if (fa)
        fclose(fa);
    if (fb)
        fclose(fb);
    return same;
}

} // namespace

// Works in three steps: the answer remembered for the path, the hash of the file, then a
// comparison with the first files of that hash. The string returned belongs to the store.
JXString* PDXImageStore::sameContent(JXString* path) {
    if (path == nullptr || path->byteLength == 0)
        return nullptr;
    const std::string name = path->UTF8String();
    {
        // A known path is answered without opening its file, so later changes to that file go
        // unnoticed.
        std::lock_guard<std::mutex> lock(mutex_);
        auto known = sameContents_.find(name);
        if (known != sameContents_.end())
            return known->second;
    }
    // Read outside the lock: pages hash their pictures at the same time.
    FILE* f = jx_fopen_utf8(name.c_str(), "rb");
    if (f == nullptr)
        return nullptr;
    ContentHash hash;
    std::vector<unsigned char> buffer(size_t(1) << 16);
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), f)) > 0)
        hash.add(buffer.data(), n);
    bool read = ferror(f) == 0;
    fclose(f);
    if (!read)
        return nullptr;
    Content content;
    hash.finish(&content.length, &content.hash1, &content.hash2);
    content.hash1 &= hashMask_;
    content.hash2 &= hashMask_;
    // The files of the same hash are compared outside the lock too; those handed in meanwhile
    // under it. The first files stay (see keepsFile), so they can be read.
    std::vector<JXString*> seen;
    {
        // Copying the pointers is enough, as the store keeps its references to them until it is
        // destroyed.
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = contents_.find(content);
        if (found != contents_.end())
            seen = found->second;
    }
    JXString* same = nullptr;
    for (JXString* file : seen)
        if (sameBytes(file->UTF8String(), name.c_str())) {
            same = file;
            break;
        }
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<JXString*>& files = contents_[content];
    // Files are only ever appended, so those before seen.size() have been compared already. If
    // seen had 2 and another thread has added a third, only index 2 is read here. Holding the lock
    // from this check to push_back keeps two threads from both adding the same bytes.
    for (size_t i = seen.size(); same == nullptr && i < files.size(); ++i)
        if (sameBytes(files[i]->UTF8String(), name.c_str()))
            same = files[i];
    if (same == nullptr) {
        same = path->retain();
        files.push_back(same);
        firstFiles_.insert(name);
    }
    sameContents_[name] = same;
    return same;
}

PDXCutPictures::~PDXCutPictures() {
    reset(nullptr, nullptr);
}

void PDXCutPictures::reset(PDXImageStore* store, JXString* folder) {
    for (auto& entry : made_)
        entry.second->release();
    made_.clear();
    // Retained before the old folder is released, as both may be the same object.
    if (folder)
        folder->retain();
    if (folder_)
        folder_->release();
    folder_ = folder;
    store_ = store;
}

// For a stored picture "im7.png" and the use "-turned", the key is "im7-turned" and any thread's
// result serves. Other files go by made_, which lasts until reset.
template <class Make>
JXString* PDXCutPictures::made(JXString* file, const std::string& use, Make&& make) {
    const char* path = file->UTF8String();
    const char* slash = strrchr(path, '/');
    std::string base = slash ? slash + 1 : path;
    base = base.substr(0, base.rfind('.'));
    if (store_ && store_->holds(path)) {
        // A stored picture's name is its key, of letters, digits, "_" and "-".
        PDXImageStore::Claim claim = store_->claim(base + use);
        // make runs only when the claim brings no file, and without the store's mutex, so other
        // keys can be made meanwhile.
        return claim.file() ? claim.file() : claim.finish(make(base, true, store_->folder()));
    }
    if (!folder_)
        return nullptr;
    // The whole path is in the key, since files in different folders may share a base name.
    const std::string key = std::string(path) + "|" + use;
    auto found = made_.find(key);
    if (found != made_.end())
        return found->second;
    JXString* made = make(base, false, folder_);
    // A failure is not remembered, so the next ask tries again.
    if (made)
        made_.emplace(key, made->retain());
    return made;
}

JXString* PDXCutPictures::turned(JXString* file, int quality) {
    if (!file || file->byteLength == 0)
        return nullptr;
    return made(file, "-turned", [&](const std::string& base, bool, JXString* folder) {
        return PDXTurnPictureUpsideDown(file, base.c_str(), folder, quality);
    });
}

JXString* PDXCutPictures::cut(JXString* file, JXRect* crop, bool upsideDown, const char* name,
                              int quality) {
    if (!file || file->byteLength == 0 || !crop)
        return nullptr;
    // The part is named by its pixels, which the file's header gives without decoding it.
    int width = 0, height = 0;
    PDXPixelPart part;
    // Without a pixel size or a pixel part there is nothing to name the cut by, so it is made
    // directly and not kept for reuse.
    if (!PDXPictureFilePixels(file, &width, &height) ||
        !PDXPixelPartOfCrop(width, height, *crop, &part))
        return PDXCutPicture(file, crop, upsideDown, name, folder_, quality);
    auto make = [&](const std::string& base, bool stored, JXString* folder) {
        // PDXCutPicture gets a copy of the crop, so *crop stays as asked if no picture comes back.
        JXRect asked = *crop;
        return PDXCutPicture(file, &asked, upsideDown, stored ? base.c_str() : name, folder,
                             quality);
    };
    JXString* picture = made(file, cutUse(part, upsideDown, quality), make);
    // Worked out from the pixel part, so the caller gets the same crop whether the picture was
    // just made or found.
    if (picture)
        *crop = PDXCropOfPixelPart(width, height, part);
    return picture;
}

std::string PDXCutPictures::cutUse(const PDXPixelPart& part, bool upsideDown, int quality) {
    char use[96];
    // Columns 0 to 100 and rows 20 to 80, turned, at quality 85 give
    // "-cut-0-100-20-80-turned-q85". Six parts of the longest 32-bit values come to 72 characters
    // at most, within the buffer.
    snprintf(use, sizeof use, "-cut-%d-%d-%d-%d%s-q%d", part.x0, part.x1, part.r0, part.r1,
             upsideDown ? "-turned" : "", quality);
    return use;
}
