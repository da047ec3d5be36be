/*
 * Reads bytes out of another stream in place, with an optional limit on how many may be taken.
 * Both share one position, so what is read here is consumed from the outer stream too. Positioning
 * calls are only reported as errors.
 */
#include "pdf/Stream.h"
#include "pdf/Error.h"

EmbedStream::EmbedStream(Stream* strA, Object* dictA, int limitedA, unsigned int lengthA)
    : BaseStream(dictA), outer(strA), rangeLimited(limitedA != 0), remaining(lengthA) {}

EmbedStream::~EmbedStream() {}

int EmbedStream::getChar() {
    if (rangeLimited) {
        if (remaining == 0) {
            return -1;
        }
        --remaining;
    }
    return outer->getChar();
}

int EmbedStream::lookChar() {
    // Peeking leaves remaining alone, so the getChar that follows counts the byte once.
    if (rangeLimited && remaining == 0) {
        return -1;
    }
    return outer->lookChar();
}

int EmbedStream::getBlock(char* blk, int size) {
    if (size <= 0) {
        return 0;
    }
    if (rangeLimited && (unsigned int)size > remaining) {
        size = (int)remaining;
    }
    int n = outer->getBlock(blk, size);
    // Counts what was delivered, not what was asked for: a short read leaves the rest of the range
    // available.
    if (rangeLimited && n > 0) {
        remaining -= (unsigned int)n;
    }
    return n;
}

void EmbedStream::setPos(unsigned int, int) {
    error(catInternal, -1, "Called setPos() on EmbedStream");
}

Stream* EmbedStream::makeSubStream(unsigned int, int, unsigned int, Object* dictA) {
    (void)dictA;
    error(catInternal, -1, "Called makeSubStream() on EmbedStream");
    return nullptr;
}

unsigned int EmbedStream::getStart() {
    error(catInternal, -1, "Called getStart() on EmbedStream");
    return 0;
}

void EmbedStream::moveStart(int) {
    error(catInternal, -1, "Called moveStart() on EmbedStream");
}
