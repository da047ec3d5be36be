/*
 * Decodes LZW data from the input stream into bytes, one code at a time. processNextCode takes a
 * code from getCode, expands it into sequence and adds a table entry; the raw reads and lookChar
 * serve bytes from sequence and ask for another code only once it is used up. With a predictor,
 * getChar, lookChar and getBlock go through it instead. The end flag starts set, so reset must
 * come before the first read.
 */
#include "filters/LZWStream.h"

#include "filters/StreamPredictor.h"
#include "pdf/Error.h"
#include "pdf/GString.h"

#include <cstring>

LZWStream::LZWStream(Stream* strA, int predictor, int columns, int colors, int bits,
                     int earlyChangeA)
    : FilterStream(strA), earlyChange(earlyChangeA) {
    if (predictor != 1) {
        rowPredictor = new StreamPredictor(this, predictor, columns, colors, bits);
        if (!rowPredictor->isOk()) {
            delete rowPredictor;
            rowPredictor = nullptr;
        }
    }
    memset(dictionary, 0, sizeof(dictionary));
    memset(sequence, 0, sizeof(sequence));
    clearTable();
}

LZWStream::~LZWStream() {
    delete rowPredictor;
    delete input;
}

StreamFilterKind LZWStream::getKind() {
    return strLZW;
}

GString* LZWStream::getPSFilter(int psLevel, const char* indent) {
    if (psLevel < 2 || rowPredictor) {
        return nullptr;
    }
    GString* s = input->getPSFilter(psLevel, indent);
    if (s) {
        s->append(indent)->append("<< ");
        // PostScript assumes 1 when the key is absent, so only 0 needs writing.
        if (earlyChange == 0) {
            s->append("/EarlyChange 0 ");
        }
        s->append(">> /LZWDecode filter\n");
    }
    return s;
}

bool LZWStream::isBinary(bool /*last*/) {
    return input->isBinary(true);
}

void LZWStream::reset() {
    input->reset();
    if (rowPredictor) {
        rowPredictor->reset();
    }
    atEnd = false;
    inputBuf = 0;
    inputBits = 0;
    prevCode = 0;
    firstByte = 0;
    clearTable();
}

// Old entries stay in memory but cannot be reached: processNextCode accepts only codes below
// nextCode, and none above 257 straight after a clear. Bytes of sequence not yet read are dropped.
void LZWStream::clearTable() {
    nextCode = 258;
    codeWidth = 9;
    sequenceLength = sequenceIndex = 0;
    afterClear = true;
}

// Codes are packed high bit first. At most 11 bits are left when a byte is added, so unread data
// never exceeds 19 bits of inputBuf. Returns -1 if the input ends before a full code.
int LZWStream::getCode() {
    while (inputBits < codeWidth) {
        int c = input->getChar();
        if (c < 0) {
            return -1;
        }
        inputBuf = (inputBuf << 8) | (unsigned int)c;
        inputBits += 8;
    }
    int code = (int)((inputBuf >> (inputBits - codeWidth)) & ((1u << codeWidth) - 1));
    inputBits -= codeWidth;
    return code;
}

bool LZWStream::processNextCode() {
    if (atEnd) {
        return false;
    }
    int code;
    for (;;) {
        code = getCode();
        if (code < 0 || code == 257) {
            atEnd = true;
            return false;
        }
        if (code != 256) {
            break;
        }
        clearTable();
    }
    // Entry 4096 took the last dictionary slot, so adding another would overrun the array. The
    // code already read then counts as the first after a clear: a plain byte is output, a higher
    // code ends the data.
    if (nextCode > 4096) {
        error(catSyntaxError, getPos(), "Bad LZW stream - expected clear-table code");
        clearTable();
    }

    int prevLength = sequenceLength;
    if (code < 256) {
        sequence[0] = (unsigned char)code;
        sequenceLength = 1;
    } else if (code < nextCode && !afterClear) {
        // An entry holds just its last byte and a prefix code, so the sequence is rebuilt from the
        // back. For length 3, two steps fill positions 2 and 1 and leave the first byte in j.
        int len = dictionary[code].length;
        int j = code;
        for (int i = len - 1; i > 0; --i) {
            sequence[i] = dictionary[j].last;
            j = dictionary[j].prefix;
        }
        sequence[0] = (unsigned char)j;
        sequenceLength = len;
    } else if (code == nextCode && !afterClear) {
        // The entry being defined: the previous sequence plus its own first byte.
        sequence[prevLength] = sequence[0];
        sequenceLength = prevLength + 1;
    } else {
        // Codes above 257 cannot follow a clear: no entry exists yet, so the previous
        // sequence would be stale data.
        error(catSyntaxError, getPos(), "Bad LZW stream - unexpected code");
        atEnd = true;
        return false;
    }
    firstByte = sequence[0];

    // The new entry is the previous sequence plus the first byte of this one, so the first code
    // after a clear adds none.
    if (!afterClear) {
        dictionary[nextCode].length = prevLength + 1;
        dictionary[nextCode].prefix = prevCode;
        dictionary[nextCode].last = (unsigned char)firstByte;
        ++nextCode;
        // With earlyChange 1 codes widen to 10 bits once nextCode is 511, with 0 once it is 512.
        if (nextCode + earlyChange == 512) {
            codeWidth = 10;
        } else if (nextCode + earlyChange == 1024) {
            codeWidth = 11;
        } else if (nextCode + earlyChange == 2048) {
            codeWidth = 12;
        }
    }
    afterClear = false;
    prevCode = code;
    sequenceIndex = 0;
    return true;
}

int LZWStream::getChar() {
    if (rowPredictor) {
        return rowPredictor->getChar();
    }
    return getRawChar();
}

int LZWStream::lookChar() {
    if (rowPredictor) {
        return rowPredictor->lookChar();
    }
    if (sequenceIndex >= sequenceLength && !processNextCode()) {
        return -1;
    }
    return sequence[sequenceIndex];
}

int LZWStream::getRawChar() {
    if (sequenceIndex >= sequenceLength && !processNextCode()) {
        return -1;
    }
    return sequence[sequenceIndex++];
}

int LZWStream::getBlock(char* buf, int size) {
    if (rowPredictor) {
        return rowPredictor->getBlock(buf, size);
    }
    return rawBlock(buf, size);
}

int LZWStream::rawBlock(char* buf, int size) {
    int n = 0;
    while (n < size) {
        if (sequenceIndex >= sequenceLength && !processNextCode()) {
            break;
        }
        int chunk = sequenceLength - sequenceIndex;
        if (chunk > size - n) {
            chunk = size - n;
        }
        memcpy(buf + n, sequence + sequenceIndex, chunk);
        sequenceIndex += chunk;
        n += chunk;
    }
    return n;
}
