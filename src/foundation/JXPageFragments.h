// Page fragments of the documents whose pages are converted on several threads and pasted into
// one output in the order of the request. A page writes its fragment into memory; the fragment
// then waits in the queue until its turn. Making, filling and removing a file for every page
// cost more than writing its content, so only fragments beyond the queue's memory budget wait
// in files: a slow page cannot make memory grow with the document's length.
#pragma once

#include <cstddef>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

// Bytes of one fragment, owned. While the stream of open() is open the buffer must not move.
class JXFragmentBuffer {
public:
    JXFragmentBuffer() = default;
    ~JXFragmentBuffer();
    JXFragmentBuffer(JXFragmentBuffer&& other) noexcept;
    JXFragmentBuffer& operator=(JXFragmentBuffer&& other) noexcept;
    JXFragmentBuffer(const JXFragmentBuffer&) = delete;
    JXFragmentBuffer& operator=(const JXFragmentBuffer&) = delete;

    // A stream that writes into this buffer, growing it; null when none could be made. Whoever
    // writes closes it with fclose, which reports a failed growth; data() and size() hold the
    // bytes from then on.
    FILE* open();
    // Replaces the bytes with the whole content of the file; false when it cannot be read.
    bool readFile(const char* path);
    // Writes the bytes to a new file at the path; a failed write leaves no file behind.
    bool writeFile(const char* path) const;
    void reset();

    char* data() { return data_; }
    const char* data() const { return data_; }
    size_t size() const { return size_; }
    // Keeps the first n bytes (n <= size()), after the bytes were edited in place.
    void truncate(size_t n);

private:
    char* data_ = nullptr;
    size_t size_ = 0;
};

// Finished fragments by their position in the request (1 ..), until the in-order merge takes
// them. Any thread; positions are unique.
class JXPageFragmentQueue {
public:
    static constexpr size_t kDefaultMemoryBudget = size_t(32) << 20;

    explicit JXPageFragmentQueue(size_t memoryBudget = kDefaultMemoryBudget);
    // Frees what still waits and removes the files it wrote.
    ~JXPageFragmentQueue();
    JXPageFragmentQueue(const JXPageFragmentQueue&) = delete;
    JXPageFragmentQueue& operator=(const JXPageFragmentQueue&) = delete;

    // Takes the fragment of the page at the position. It waits in memory while all that waits
    // in memory stays within the budget, else in a new file at spillPath, whose folder is made
    // when missing. False, with nothing kept for the position, when that file could not be
    // written.
    bool put(int position, JXFragmentBuffer&& fragment, const std::string& spillPath);
    bool contains(int position);

    enum class Take { Missing, Taken, Unreadable };
    // Hands over the fragment of the position and forgets it; one that waited in a file is read
    // back and its file removed. Unreadable also forgets the position.
    Take take(int position, JXFragmentBuffer* out);
    // Frees every waiting fragment and removes the files.
    void clear();

    size_t memoryBytes();
    bool waitsInFile(int position);

private:
    struct Waiting {
        JXFragmentBuffer bytes; // empty when the fragment waits in a file
        std::string file;
        bool inFile = false;
    };
    std::mutex mutex_;
    std::map<int, Waiting> waiting_;
    size_t budget_;
    size_t memoryBytes_ = 0;
};
