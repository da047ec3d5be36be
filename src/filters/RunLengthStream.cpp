/*
 * Expands run-length data from the input stream, one run at a time. fillBuf decodes a run into
 * runBuf, and the reading methods serve the bytes between runPos and runEnd, calling it again when
 * none are left. The end flag starts set, so reset must come before the first read.
 */
#include "filters/RunLengthStream.h"

#include "pdf/GString.h"

#include <cstring>

RunLengthStream::RunLengthStream(Stream* strA) : FilterStream(strA) {
    runPos = runEnd = runBuf;
}

RunLengthStream::~RunLengthStream() {
    delete input;
}

StreamFilterKind RunLengthStream::getKind() {
    return strRunLength;
}

GString* RunLengthStream::getPSFilter(int psLevel, const char* indent) {
    if (psLevel < 2) {
        return nullptr;
    }
    GString* s = input->getPSFilter(psLevel, indent);
    if (s) {
        s->append(indent)->append("/RunLengthDecode filter\n");
    }
    return s;
}

bool RunLengthStream::isBinary(bool /*last*/) {
    return input->isBinary(true);
}

void RunLengthStream::reset() {
    input->reset();
    runPos = runEnd = runBuf;
    atEnd = false;
}

bool RunLengthStream::fillBuf() {
    if (atEnd) {
        return false;
    }
    int c = input->getChar();
    if (c < 0 || c == 128) {
        atEnd = true;
        return false;
    }
    int n;
    // A literal run: length byte 2 is followed by 3 bytes to copy.
    if (c < 128) {
        n = c + 1;
        for (int i = 0; i < n; ++i) {
            // A cut run is completed with the end-of-data value cut to a byte.
            runBuf[i] = (unsigned char)input->getChar();
        }
    } else {
        // A repeated byte: 254 gives 3 copies. Lengths run from 2 for 255 to 128 for 129, so
        // either kind of run fits runBuf.
        n = 257 - c;
        memset(runBuf, (unsigned char)input->getChar(), n);
    }
    runPos = runBuf;
    runEnd = runBuf + n;
    return true;
}

int RunLengthStream::getChar() {
    if (runPos >= runEnd && !fillBuf()) {
        return -1;
    }
    return *runPos++;
}

int RunLengthStream::lookChar() {
    if (runPos >= runEnd && !fillBuf()) {
        return -1;
    }
    return *runPos;
}

// Copies whole stretches of a run, which may continue in the next call. A count below size means
// the data has ended.
int RunLengthStream::getBlock(char* buf, int size) {
    int n = 0;
    while (n < size) {
        if (runPos >= runEnd && !fillBuf()) {
            break;
        }
        int chunk = (int)(runEnd - runPos);
        if (chunk > size - n) {
            chunk = size - n;
        }
        memcpy(buf + n, runPos, chunk);
        runPos += chunk;
        n += chunk;
    }
    return n;
}
