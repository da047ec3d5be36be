/*
 * Reads a PDF stream from a window of a memory buffer. The window is rangeStart and rangeLength,
 * counted from the start of the buffer, and cursor is the next byte to read, so seeking and block
 * reads only move a pointer. Substreams share the buffer rather than copy it.
 */
#include "pdf/Stream.h"
#include "pdf/gmem.h"

#include <cstring>

// ownsData starts false, so the caller's buffer must outlive this stream and its substreams.
MemStream::MemStream(char* bufA, unsigned int startA, unsigned int lengthA, Object* dictA)
    : BaseStream(dictA), data(bufA), rangeStart(startA), rangeLength(lengthA),
      dataEnd(bufA + startA + lengthA), cursor(bufA + startA), ownsData(false) {}

MemStream::~MemStream() {
    if (ownsData) {
        gfree(data);
    }
}

Stream* MemStream::makeSubStream(unsigned int startA, int limitedA, unsigned int lengthA,
                                 Object* dictA) {
    // The window never grows past this stream's own window.
    unsigned long long end = (unsigned long long)rangeStart + rangeLength;
    if (startA < rangeStart) {
        startA = rangeStart;
    } else if (startA > end) {
        startA = (unsigned int)end;
    }
    unsigned int newLength;
    // Summed in 64 bits so that a huge lengthA cannot wrap. With a window of 10 to 30, startA 25
    // and lengthA 10 give 35, past the end, so the substream gets the 5 bytes left.
    if (limitedA && (unsigned long long)startA + lengthA <= end) {
        newLength = lengthA;
    } else {
        newLength = (unsigned int)(end - startA);
    }
    return new MemStream(data, startA, newLength, dictA);
}

void MemStream::reset() {
    cursor = data + rangeStart;
}

int MemStream::getBlock(char* blk, int size) {
    if (size <= 0) {
        return 0;
    }
    long long left = dataEnd - cursor;
    int n = left < size ? (int)left : size;
    if (n > 0) {
        memcpy(blk, cursor, n);
        cursor += n;
    }
    return n > 0 ? n : 0;
}

void MemStream::setPos(unsigned int pos, int dir) {
    unsigned long long start = rangeStart;
    unsigned long long end = start + rangeLength;
    long long target;
    if (dir >= 0) {
        target = pos;
    } else {
        // A negative dir counts back from the window's end: with a window of 10 to 30, pos 5 gives
        // 25.
        target = (long long)end - (long long)pos;
    }
    if (target < (long long)start) {
        target = (long long)start;
    } else if (target > (long long)end) {
        target = (long long)end;
    }
    cursor = data + target;
}

void MemStream::moveStart(int delta) {
    // Keep the window inside the original buffer whatever delta says.
    long long d = delta;
    if (d > (long long)rangeLength) {
        d = rangeLength;
    } else if (d < -(long long)rangeStart) {
        d = -(long long)rangeStart;
    }
    // Start and length change by opposite amounts, so their sum, and with it dataEnd, stays put:
    // 10 and 20 with delta 5 become 15 and 15.
    rangeStart = (unsigned int)((long long)rangeStart + d);
    rangeLength = (unsigned int)((long long)rangeLength - d);
    cursor = data + rangeStart;
}
