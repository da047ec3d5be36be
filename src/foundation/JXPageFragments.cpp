/*
 * Owns page fragments in malloc'ed buffers and keeps them by position until the merge asks for
 * them. A page fills a buffer through open, put moves it into the map or writes it to a file, and
 * take hands it back in either case as a buffer. One mutex guards the map and memoryBytes_, which
 * equals the summed sizes of the fragments held in memory; one waiting in a file counts as zero
 * because its bytes are empty. The files themselves are written and read back outside that lock.
 */
#include "foundation/JXPageFragments.h"

#include "foundation/JXFileManager.h"
#include "foundation/JXOutputPath.h"
#include "foundation/jx_alloc.h"
#include "foundation/jx_utf8.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

JXFragmentBuffer::~JXFragmentBuffer() {
    free(data_);
}

JXFragmentBuffer::JXFragmentBuffer(JXFragmentBuffer&& other) noexcept
    : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
}

// The block held before is freed first, and the source is left empty so that its destructor does
// not free the same block again.
JXFragmentBuffer& JXFragmentBuffer::operator=(JXFragmentBuffer&& other) noexcept {
    if (this != &other) {
        free(data_);
        data_ = other.data_;
        size_ = other.size_;
        other.data_ = nullptr;
        other.size_ = 0;
    }
    return *this;
}

// open_memstream overwrites data_ and size_ through their addresses, so the old block is released
// first; otherwise its only pointer would be lost.
FILE* JXFragmentBuffer::open() {
    reset();
    FILE* stream = open_memstream(&data_, &size_);
    if (stream == nullptr) {
        JXFileNoteWriteError(errno);
    }
    return stream;
}

void JXFragmentBuffer::reset() {
    free(data_);
    data_ = nullptr;
    size_ = 0;
}

// Only the length shrinks; the block keeps its size, and a larger n changes nothing.
void JXFragmentBuffer::truncate(size_t n) {
    if (n < size_) {
        size_ = n;
    }
}

// An empty file succeeds with no block at all. After a failure the buffer is empty, never partly
// filled.
bool JXFragmentBuffer::readFile(const char* path) {
    reset();
    FILE* in = path != nullptr ? jx_fopen_utf8(path, "rb") : nullptr;
    if (in == nullptr) {
        return false;
    }
    bool good = fseek(in, 0, SEEK_END) == 0;
    long length = good ? ftell(in) : -1;
    good = length >= 0 && fseek(in, 0, SEEK_SET) == 0;
    // The file is one this process wrote from memory, so its length is one memory held.
    if (good && length > 0) {
        data_ = static_cast<char*>(jx_try_malloc(static_cast<size_t>(length)));
        good = data_ != nullptr &&
               fread(data_, 1, static_cast<size_t>(length), in) == static_cast<size_t>(length);
        size_ = good ? static_cast<size_t>(length) : 0;
    }
    // fclose stands first in the condition so that the stream is closed even when reading has
    // already failed.
    good = fclose(in) == 0 && good;
    if (!good) {
        reset();
    }
    return good;
}

bool JXFragmentBuffer::writeFile(const char* path) const {
    FILE* out = path != nullptr ? jx_fopen_utf8(path, "wb") : nullptr;
    if (out == nullptr) {
        JXFileNoteWriteError(errno);
        return false;
    }
    bool good = size_ == 0 || fwrite(data_, 1, size_, out) == size_;
    if (!good) {
        JXFileNoteWriteError(errno);
    }
    // The last buffered bytes may reach the disk only here, so a full disk can show up as a failed
    // close after a good fwrite.
    if (fclose(out) != 0) {
        JXFileNoteWriteError(errno);
        good = false;
    }
    if (!good) {
        jx_unlink_utf8(path);
    }
    return good;
}

JXPageFragmentQueue::JXPageFragmentQueue(size_t memoryBudget) : budget_(memoryBudget) {}

JXPageFragmentQueue::~JXPageFragmentQueue() {
    clear();
}

bool JXPageFragmentQueue::put(int position, JXFragmentBuffer&& fragment,
                              const std::string& spillPath) {
    size_t size = fragment.size();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A fragment put again replaces the one before.
        auto old = waiting_.find(position);
        if (old != waiting_.end()) {
            memoryBytes_ -= old->second.bytes.size();
            if (old->second.inFile) {
                jx_unlink_utf8(old->second.file.c_str());
            }
            waiting_.erase(old);
        }
        // The first test keeps a huge size from wrapping the sum in the second. With the default
        // budget of 32 MiB and 30 MiB waiting, 2 MiB more still fits and 3 MiB goes to a file.
        if (size <= budget_ && memoryBytes_ + size <= budget_) {
            Waiting& w = waiting_[position];
            w.bytes = std::move(fragment);
            memoryBytes_ += size;
            return true;
        }
    }
    // Written outside the lock: other pages go on being put and taken meanwhile.
    JXFragmentBuffer bytes = std::move(fragment);
    // The folder comes with the first page that waits in a file: most runs never need it.
    size_t slash = spillPath.rfind('/');
    if (slash != std::string::npos && slash > 0)
        JXFileManagerCreateDirectoryIfNeed(spillPath.substr(0, slash).c_str());
    if (!bytes.writeFile(spillPath.c_str())) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // The position is entered only once its file is complete, so take can never find one half
    // written; until then contains answers false.
    Waiting& w = waiting_[position];
    w.file = spillPath;
    w.inFile = true;
    return true;
}

bool JXPageFragmentQueue::contains(int position) {
    std::lock_guard<std::mutex> lock(mutex_);
    return waiting_.count(position) != 0;
}

JXPageFragmentQueue::Take JXPageFragmentQueue::take(int position, JXFragmentBuffer* out) {
    Waiting w;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = waiting_.find(position);
        if (found == waiting_.end()) {
            return Take::Missing;
        }
        w = std::move(found->second);
        waiting_.erase(found);
        memoryBytes_ -= w.bytes.size();
    }
    if (!w.inFile) {
        *out = std::move(w.bytes);
        return Take::Taken;
    }
    // The entry has already left the map, so no other thread can take this file and the read needs
    // no lock.
    bool good = out->readFile(w.file.c_str());
    // Removed even after a failed read, since nothing refers to the file any more.
    jx_unlink_utf8(w.file.c_str());
    return good ? Take::Taken : Take::Unreadable;
}

void JXPageFragmentQueue::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& entry : waiting_) {
        if (entry.second.inFile) {
            jx_unlink_utf8(entry.second.file.c_str());
        }
    }
    waiting_.clear();
    memoryBytes_ = 0;
}

size_t JXPageFragmentQueue::memoryBytes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return memoryBytes_;
}

bool JXPageFragmentQueue::waitsInFile(int position) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = waiting_.find(position);
    return found != waiting_.end() && found->second.inFile;
}
