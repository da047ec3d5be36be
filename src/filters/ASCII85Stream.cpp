/*
 * Turns base-85 text back into bytes, one group at a time. lookChar() collects up to five
 * characters in digits, converts them to as many as four groupBytes and serves the one at
 * groupIndex; getChar() returns the same byte and steps past it. A new stream has atEnd set, so
 * reads give -1 until reset() has run.
 */
#include "filters/ASCII85Stream.h"

#include "pdf/GString.h"

namespace {

// PDF white space (ISO 32000-1 table 1).
bool isPdfSpace(int c) {
    return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

} // namespace

ASCII85Stream::ASCII85Stream(Stream* strA) : FilterStream(strA) {}

ASCII85Stream::~ASCII85Stream() {
    delete input;
}

StreamFilterKind ASCII85Stream::getKind() {
    return strASCII85;
}

GString* ASCII85Stream::getPSFilter(int psLevel, const char* indent) {
    if (psLevel < 2) {
        return nullptr;
    }
    GString* s = input->getPSFilter(psLevel, indent);
    if (s) {
        s->append(indent)->append("/ASCII85Decode filter\n");
    }
    return s;
}

bool ASCII85Stream::isBinary(bool /*last*/) {
    return input->isBinary(false);
}

void ASCII85Stream::reset() {
    input->reset();
    groupIndex = groupLength = 0;
    atEnd = false;
}

int ASCII85Stream::nextNonSpace() {
    int c;
    do {
        c = input->getChar();
    } while (isPdfSpace(c));
    return c;
}

int ASCII85Stream::lookChar() {
    if (groupIndex < groupLength) {
        return groupBytes[groupIndex];
    }
    if (atEnd) {
        return -1;
    }
    groupIndex = 0;
    int c = nextNonSpace();
    if (c == '~' || c < 0) {
        atEnd = true;
        groupLength = 0;
        return -1;
    }
    if (c == 'z') {
        groupBytes[0] = groupBytes[1] = groupBytes[2] = groupBytes[3] = 0;
        groupLength = 4;
        return 0;
    }
    digits[0] = c;
    int k = 1;
    for (; k < 5; ++k) {
        c = nextNonSpace();
        if (c == '~' || c < 0) {
            break;
        }
        digits[k] = c;
    }
    if (k < 5) {
        for (int i = k; i < 5; ++i) {
            // Padding with the top digit 84 keeps the leading bytes right: "5l~>" has digits 20
            // and 75, sums to 0x41028C2F and yields the single byte 0x41, where padding with 0
            // would yield 0x40.
            digits[i] = 'u';
        }
        groupLength = k - 1;
        atEnd = true;
    } else {
        groupLength = 4;
    }
    unsigned int value = 0;
    for (int i = 0; i < 5; ++i) {
        value = value * 85u + (unsigned int)(digits[i] - 33);
    }
    for (int i = 3; i >= 0; --i) {
        groupBytes[i] = (int)(value & 0xff);
        value >>= 8;
    }
    // A last group of one digit holds no whole byte: k is 1 and groupLength 0.
    return groupLength > 0 ? groupBytes[0] : -1;
}

int ASCII85Stream::getChar() {
    int c = lookChar();
    if (c >= 0) {
        ++groupIndex;
    }
    return c;
}
