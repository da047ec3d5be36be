/*
 * Answers file reads from a limited set of blocks held in memory, each starting at a multiple of
 * blockSize. read loads a missing block and keeps it, replacing the least recently used one when
 * the set is full, while readKept answers from blocks already held. The mutex covers the block
 * list and the use counter; disk reads and copies run outside it, and the shared pointer keeps a
 * block's bytes alive if its slot is refilled meanwhile.
 */
#include "pdf/internal/FileBlockCache.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

// The caller must hold the mutex. A short block from the end of the file matches for its whole
// blockSize range, so callers check the offset against the real size.
FileBlockCache::Bytes FileBlockCache::findLocked(unsigned long long pos,
                                                 unsigned long long* start) {
    for (Block& b : blocks) {
        if (pos >= b.start && pos - b.start < blockSize) {
            b.lastUse = ++useCount;
            *start = b.start;
            return b.bytes;
        }
    }
    return nullptr;
}

bool FileBlockCache::readKept(unsigned long long pos, char* buf, size_t n) {
    unsigned long long start = 0;
    Bytes bytes;
    {
        std::lock_guard<std::mutex> lock(mutex);
        bytes = findLocked(pos, &start);
    }
    if (!bytes || pos - start + n > bytes->size()) {
        return false;
    }
    memcpy(buf, bytes->data() + (pos - start), n);
    return true;
}

size_t FileBlockCache::read(int fd, unsigned long long pos, char* buf, size_t n) {
    unsigned long long start = pos - pos % blockSize;
    Bytes bytes;
    {
        std::lock_guard<std::mutex> lock(mutex);
        bytes = findLocked(pos, &start);
    }
    if (!bytes) {
        // Read without the lock: another thread may read the same block meanwhile, and the
        // later one is kept.
        auto fresh = std::make_shared<std::vector<char>>(blockSize);
        ssize_t got;
        do {
            got = pread(fd, fresh->data(), blockSize, (off_t)start);
        } while (got < 0 && errno == EINTR);
        if (got <= 0) {
            return 0;
        }
        fresh->resize((size_t)got);
        bytes = fresh;
        std::lock_guard<std::mutex> lock(mutex);
        Block* slot = nullptr;
        for (Block& b : blocks) {
            if (b.start == start) {
                slot = &b;
                break;
            }
        }
        if (!slot && (int)blocks.size() < maxBlocks) {
            blocks.emplace_back();
            slot = &blocks.back();
        }
        if (!slot) {
            slot = &blocks[0];
            for (Block& b : blocks) {
                if (b.lastUse < slot->lastUse) {
                    slot = &b;
                }
            }
        }
        slot->start = start;
        slot->bytes = bytes;
        slot->lastUse = ++useCount;
    }
    unsigned long long offset = pos - start;
    if (offset >= bytes->size()) {
        return 0;
    }
    // One call stops at the end of its block, so a caller wanting more has to call again.
    size_t k = bytes->size() - (size_t)offset;
    if (k > n) {
        k = n;
    }
    memcpy(buf, bytes->data() + offset, k);
    return k;
}
