#include "scan/PDXImageStore.h"

#include "foundation/JXFileManager.h"
#include "foundation/JXString.h"

#include <cctype>
#include <cstring>
#include <utility>

PDXImageStore::PDXImageStore(const char* folder)
    : folder_(new JXString(-1L, folder ? folder : "")) {}

PDXImageStore::~PDXImageStore() {
    for (auto& entry : files_)
        if (entry.second)
            entry.second->release();
    folder_->release();
}

PDXImageStore::Claim::Claim(PDXImageStore* store, std::string key, JXString* file)
    : store_(store), key_(std::move(key)), file_(file), open_(file == nullptr) {}

PDXImageStore::Claim::Claim(Claim&& other) noexcept
    : store_(other.store_), key_(std::move(other.key_)), file_(other.file_), open_(other.open_) {
    other.open_ = false;
}

PDXImageStore::Claim::~Claim() {
    if (open_)
        store_->settle(key_, nullptr);
}

JXString* PDXImageStore::Claim::finish(JXString* made) {
    if (!open_)
        return file_;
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
    std::string suffix = dot && (!slash || dot > slash) ? dot : "";
    for (char& c : suffix)
        c = (char)tolower((unsigned char)c);
    auto* stable =
        new JXString("%s/%s%s", store_->folder_->UTF8String(), key_.c_str(), suffix.c_str());
    if (!JXFileManagerMoveItem(path, stable->UTF8String())) {
        stable->release();
        stable = made->retain();
    }
    store_->settle(key_, stable);
    file_ = stable;
    stable->release(); // the store holds it
    return file_;
}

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
    settled_.notify_all();
}

bool PDXImageStore::holds(const char* path) {
    if (path == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(mutex_);
    return paths_.count(path) > 0;
}
