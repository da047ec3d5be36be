// The pictures of a document's images, made once for all its pages: the pages' threads share
// one store, and the second page that draws an image is handed the file the first one made.
// A file keeps a name made of the image's key, so the same image is one picture in the output
// whatever thread made it.
#ifndef JX_SCAN_PDXIMAGESTORE_H
#define JX_SCAN_PDXIMAGESTORE_H

#include "foundation/JXGeometry.h"
#include "image/PDXImageKit.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class JXDictionary;
class JXString;

// The store's folder inside a conversion's work folder; the output writers leave it out of the
// package (its pictures are listed one by one) and remove it with the work folder.
constexpr const char* kPDXImageStoreFolder = "/sharedMedia";

class PDXImageStore {
public:
    // Pictures are written into folder (made with the first one).
    explicit PDXImageStore(const char* folder);
    ~PDXImageStore();
    PDXImageStore(const PDXImageStore&) = delete;
    PDXImageStore& operator=(const PDXImageStore&) = delete;

    // The right to make one key's picture, or the picture already made. While one thread makes
    // a key's picture, others asking for it wait for the result.
    class Claim {
    public:
        Claim(Claim&& other) noexcept;
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;
        // An unfinished claim gives the key up: a later ask makes the picture again.
        ~Claim();
        // The stored picture (valid while the store lives), or null when this claim is to make
        // it and then call finish.
        JXString* file() const { return file_; }
        // Stores the made picture under the key's own name and returns its new path (null for
        // a missing file; the claim is then given up).
        JXString* finish(JXString* made);

    private:
        friend class PDXImageStore;
        Claim(PDXImageStore* store, std::string key, JXString* file);
        PDXImageStore* store_;
        std::string key_;
        JXString* file_;
        bool open_;
    };
    // key: letters, digits, "_" and "-" only (it names the file).
    Claim claim(const std::string& key);

    JXString* folder() const { return folder_; }
    // Whether path names a picture of this store.
    bool holds(const char* path);

    // The first picture file handed here whose bytes are those of path's file, or path itself
    // when it is the first (kept until the store goes): a document's pages then share one part
    // for pictures they made apart. Files are found by their length and a 128-bit hash of their
    // bytes, read once for each path, and a file of the same hash is the same picture only when
    // its bytes are. Null when the file cannot be read.
    JXString* sameContent(JXString* path);
    // Whether the file at path must stay until the store goes: a picture of the store, or the
    // first file of its bytes, which later files of the same hash are compared with.
    bool keepsFile(const char* path);
    // Keeps only the bits of the mask in each half of the hash: with 0, every file of a length
    // has the same hash, as two files whose hashes collide would.
    void setHashMaskForTesting(uint64_t mask) { hashMask_ = mask; }

private:
    void settle(const std::string& key, JXString* file);
    JXString* folder_;
    std::mutex mutex_;
    std::condition_variable settled_;
    // Key -> its picture; null while being made.
    std::map<std::string, JXString*> files_;
    std::set<std::string> paths_;
    // Length and hash of a file's bytes -> the first file of each bytes of that hash; path ->
    // the first file of its bytes.
    struct Content {
        uint64_t length, hash1, hash2;
        bool operator<(const Content& o) const {
            return length != o.length ? length < o.length
                   : hash1 != o.hash1 ? hash1 < o.hash1
                                      : hash2 < o.hash2;
        }
    };
    std::map<Content, std::vector<JXString*>> contents_;
    std::set<std::string> firstFiles_;
    std::map<std::string, JXString*> sameContents_;
    uint64_t hashMask_ = ~uint64_t(0);
};

// The pictures cut from images (PDXCutPicture) for the part a page shows of them, and those
// turned upside down for the images a page shows mirrored, which the Word and HTML writers place
// unmirrored: each made once for the document where the store holds the image's picture, else
// once until reset. A background drawn past the edge of every page is cut once, not decoded and
// encoded again for each page. One page's scan uses it, on its own thread.
class PDXCutPictures {
public:
    PDXCutPictures() = default;
    ~PDXCutPictures();
    PDXCutPictures(const PDXCutPictures&) = delete;
    PDXCutPictures& operator=(const PDXCutPictures&) = delete;

    // Forgets the pictures made so far (a page's writer may move them): the next ones go into
    // the store (may be null) or, for pictures not its own, into folder.
    void reset(PDXImageStore* store, JXString* folder);
    // The picture file turned upside down; null when it cannot be made.
    JXString* turned(JXString* file, int quality);
    // The part *crop of the picture file, turned upside down when asked, as PDXCutPicture makes
    // it (name names a picture not in the store): *crop becomes the part cut. Null when it
    // cannot be made.
    JXString* cut(JXString* file, JXRect* crop, bool upsideDown, const char* name, int quality);

    // What names the part of a picture that cut makes (turned or not, and at the quality)
    // beside the picture's own name: pictures made elsewhere for the same part take the
    // same name, and one is made for both.
    static std::string cutUse(const PDXPixelPart& part, bool upsideDown, int quality);

private:
    // The picture made for one use of file, named by what sets it apart: from the store's key
    // for a stored file, else from the files made until reset.
    template <class Make> JXString* made(JXString* file, const std::string& use, Make&& make);
    PDXImageStore* store_ = nullptr;
    JXString* folder_ = nullptr;
    // Picture path and use -> the picture made, for pictures not in the store.
    std::map<std::string, JXString*> made_;
};

#endif
