#include "pdf/Stream.h"

#include <cstring>

FileStream::FileStream(FILE* fA, unsigned int startA, int limitedA, unsigned int lengthA,
                       Object* dictA)
    : BaseStream(dictA), fileHandle(fA), rangeStart(startA), rangeLimited(limitedA != 0),
      rangeLength(lengthA), readPos(readBuf), readEnd(readBuf), readBufOffset(startA),
      savedOffset(0), offsetSaved(false) {}

FileStream::~FileStream() {
    close();
}

Stream* FileStream::makeSubStream(unsigned int startA, int limitedA, unsigned int lengthA,
                                  Object* dictA) {
    return new FileStream(fileHandle, startA, limitedA, lengthA, dictA);
}

void FileStream::reset() {
    savedOffset = ftell(fileHandle);
    offsetSaved = savedOffset >= 0;
    fseek(fileHandle, (long)rangeStart, SEEK_SET);
    readPos = readEnd = readBuf;
    readBufOffset = rangeStart;
}

void FileStream::close() {
    if (offsetSaved) {
        fseek(fileHandle, savedOffset, SEEK_SET);
        offsetSaved = false;
    }
}

bool FileStream::fillBuf() {
    readBufOffset += (unsigned int)(readEnd - readBuf);
    readPos = readEnd = readBuf;
    size_t n = sizeof(readBuf);
    if (rangeLimited) {
        // 64-bit so that a window ending past 4 GiB cannot wrap around.
        unsigned long long end = (unsigned long long)rangeStart + rangeLength;
        if (readBufOffset >= end) {
            return false;
        }
        if ((unsigned long long)readBufOffset + n > end) {
            n = (size_t)(end - readBufOffset);
        }
    }
    n = fread(readBuf, 1, n, fileHandle);
    readEnd = readBuf + n;
    return n > 0;
}

int FileStream::getBlock(char* blk, int size) {
    int n = 0;
    while (n < size) {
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
        fseek(fileHandle, (long)pos, SEEK_SET);
        readBufOffset = pos;
    } else {
        fseek(fileHandle, 0, SEEK_END);
        long size = ftell(fileHandle);
        if (size < 0) {
            size = 0;
        }
        if ((unsigned long)pos > (unsigned long)size) {
            pos = (unsigned int)size;
        }
        fseek(fileHandle, -(long)pos, SEEK_END);
        long off = ftell(fileHandle);
        readBufOffset = off < 0 ? 0 : (unsigned int)off;
    }
    readPos = readEnd = readBuf;
}

void FileStream::moveStart(int delta) {
    rangeStart += (unsigned int)delta;
    readPos = readEnd = readBuf;
    readBufOffset = rangeStart;
}
