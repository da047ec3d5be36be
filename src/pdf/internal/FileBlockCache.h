#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

// The last blocks read from one file, for the windows that parse its objects: each such
// window reads a little at a time from where its object starts, and the same objects (a
// colour space, a font dictionary) are fetched again for many pages. Shared by the openings
// of the file on several threads; any thread.
class FileBlockCache {
public:
    static constexpr unsigned int blockSize = 16384;
    static constexpr int maxBlocks = 8;

    // Copies up to n bytes from pos on into buf, reading through fd the aligned block that
    // holds pos when it is not kept; the bytes stop at that block's end. Returns the bytes
    // copied: 0 at the end of the file or on a failing read.
    size_t read(int fd, unsigned long long pos, char* buf, size_t n);
    // As read, but only from a kept block and only when it holds all n bytes; false, copying
    // nothing, otherwise.
    bool readKept(unsigned long long pos, char* buf, size_t n);

private:
    using Bytes = std::shared_ptr<const std::vector<char>>;
    struct Block {
        unsigned long long start = 0;
        Bytes bytes;
        unsigned long long lastUse = 0;
    };
    // The kept block holding pos, or null; marks it used. The caller holds the lock.
    Bytes findLocked(unsigned long long pos, unsigned long long* start);

    std::mutex mutex;
    std::vector<Block> blocks;
    unsigned long long useCount = 0;
};
