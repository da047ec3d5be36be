#include "pdf/Stream.h"
#include "pdf/StreamDecodeCache.h"
#include "pdf/gmem.h"
#include "pdf/internal/FileBlockCache.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

FileStream::FileStream(FILE* fA, unsigned int startA, int limitedA, unsigned int lengthA,
                       Object* dictA)
    : BaseStream(dictA), fileHandle(fA), rangeStart(startA), rangeLimited(limitedA != 0),
      rangeLength(lengthA), readBuf(nullptr), readBufCapacity(0), readPos(nullptr),
      readEnd(nullptr), readBufOffset(startA), decodeCache(std::make_shared<StreamDecodeCache>()) {}

FileStream::FileStream(FILE* fA, unsigned int startA, bool limitedA, unsigned int lengthA,
                       Object* dictA, std::shared_ptr<StreamDecodeCache> cacheA)
    : BaseStream(dictA), fileHandle(fA), rangeStart(startA), rangeLimited(limitedA),
      rangeLength(lengthA), readBuf(nullptr), readBufCapacity(0), readPos(nullptr),
      readEnd(nullptr), readBufOffset(startA),
      decodeCache(cacheA ? std::move(cacheA) : std::make_shared<StreamDecodeCache>()) {}

FileStream::~FileStream() {
    gfree(readBuf);
}

Stream* FileStream::makeSubStream(unsigned int startA, int limitedA, unsigned int lengthA,
                                  Object* dictA) {
    return new FileStream(fileHandle, startA, limitedA != 0, lengthA, dictA, decodeCache);
}

bool FileStream::getWindowLength(unsigned int* length) {
    if (!rangeLimited) {
        return false;
    }
    *length = rangeLength;
    return true;
}

unsigned long long FileStream::windowEnd() const {
    // 64-bit so that a window ending past 4 GiB cannot wrap around.
    if (rangeLimited) {
        return (unsigned long long)rangeStart + rangeLength;
    }
    return 1ULL << 32;
}

void FileStream::seekTo(unsigned int pos) {
    fillSize = firstFillSize;
    unsigned int held = (unsigned int)(readEnd - readBuf);
    if (readBuf && pos >= readBufOffset && pos - readBufOffset <= held) {
        // Streams are reset and re-read, and the parser steps back and forth over the
        // bytes it just read: no need to read them again.
        readPos = readBuf + (pos - readBufOffset);
        return;
    }
    readBufOffset = pos;
    readPos = readEnd = readBuf;
}

void FileStream::reset() {
    seekTo(rangeStart);
}

void FileStream::close() {}

bool FileStream::fillBuf() {
    readBufOffset += (unsigned int)(readEnd - readBuf);
    readPos = readEnd = readBuf;
    unsigned long long end = windowEnd();
    if (readBufOffset >= end) {
        return false;
    }
    size_t n;
    if (rangeLimited) {
        unsigned long long want = end - rangeStart;
        n = want < bufSize ? (size_t)want : bufSize;
    } else {
        // An object fetched through an open-ended window is mostly a few hundred bytes:
        // start small and read more as the reader goes on.
        n = fillSize;
        fillSize = fillSize * 4 < bufSize ? fillSize * 4 : bufSize;
    }
    if (readBufCapacity < n) {
        // The buffer grows with the reads: a small one comes cheaply from the allocator's
        // caches, and most windows never need more. The bytes it held are all read.
        gfree(readBuf);
        readBuf = readPos = readEnd = nullptr;
        readBufCapacity = 0;
        readBuf = (char*)gmalloc((int)n);
        readBufCapacity = (unsigned int)n;
        readPos = readEnd = readBuf;
    }
    if ((unsigned long long)readBufOffset + n > end) {
        n = (size_t)(end - readBufOffset);
    }
    FileBlockCache& blocks = decodeCache->fileBlocks();
    if (!rangeLimited) {
        // Objects come from the file's kept blocks: the same ones are fetched again and
        // again, and neighbours mostly lie in the same block.
        size_t got = blocks.read(fileno(fileHandle), readBufOffset, readBuf, n);
        readEnd = readBuf + got;
        return got > 0;
    }
    // A stream's data is read where it stands unless a kept block holds it already: reading
    // it through the blocks would push the objects' blocks out.
    if (blocks.readKept(readBufOffset, readBuf, n)) {
        readEnd = readBuf + n;
        return true;
    }
    ssize_t got;
    do {
        got = pread(fileno(fileHandle), readBuf, n, (off_t)readBufOffset);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        // A failing read is simply the end of the data.
        return false;
    }
    readEnd = readBuf + got;
    return true;
}

int FileStream::getBlock(char* blk, int size) {
    int n = 0;
    while (n < size) {
        if (readPos == readEnd && !rangeLimited) {
            // An object's window read in blocks (by a lexer reading ahead): straight from the
            // file's kept blocks into the caller's buffer, without a buffer of its own between.
            readBufOffset += (unsigned int)(readEnd - readBuf);
            readPos = readEnd = readBuf;
            size_t got = decodeCache->fileBlocks().read(fileno(fileHandle), readBufOffset, blk + n,
                                                        (size_t)(size - n));
            if (got == 0) {
                break;
            }
            readBufOffset += (unsigned int)got;
            n += (int)got;
            continue;
        }
        if (readPos == readEnd && !fillBuf()) {
            break;
        }
        int k = (int)(readEnd - readPos);
        if (k > size - n) {
            k = size - n;
        }
        memcpy(blk + n, readPos, k);
        readPos += k;
        n += k;
    }
    return n;
}

void FileStream::setPos(unsigned int pos, int dir) {
    if (dir >= 0) {
        seekTo(pos);
        return;
    }
    struct stat st;
    unsigned long long size = 0;
    if (fstat(fileno(fileHandle), &st) == 0 && st.st_size > 0) {
        size = (unsigned long long)st.st_size;
    }
    if (size > 0xffffffffULL) {
        size = 0xffffffffULL;
    }
    if (pos > size) {
        pos = (unsigned int)size;
    }
    seekTo((unsigned int)(size - pos));
}

void FileStream::moveStart(int delta) {
    rangeStart += (unsigned int)delta;
    readBufOffset = rangeStart;
    readPos = readEnd = readBuf;
}
