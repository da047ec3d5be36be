#include "filters/StreamPredictor.h"

#include "pdf/Stream.h"
#include "pdf/gmem.h"

#include <climits>
#include <cstdlib>
#include <cstring>

StreamPredictor::StreamPredictor(Stream* sourceA, int predictorA, int columnsA, int colorsA,
                                 int bitsA)
    : source(sourceA), predictorType(predictorA), columns(columnsA), components(colorsA),
      bitsPerComponent(bitsA) {
    // Every product is checked before it is formed, so a hostile DecodeParms cannot overflow the
    // row size.
    if (columns < 1 || bitsPerComponent < 1 || bitsPerComponent > 16 || components < 1 ||
        components > 32 || columns >= INT_MAX / components) {
        return;
    }
    valuesPerRow = columns * components;
    if (valuesPerRow >= 2147483640 / bitsPerComponent) {
        return;
    }
    pixelBytes = (components * bitsPerComponent + 7) / 8;
    long long bytes = pixelBytes + ((long long)valuesPerRow * bitsPerComponent + 7) / 8;
    if (bytes > INT_MAX) {
        return;
    }
    rowBytes = (int)bytes;
    rowBuffer = (unsigned char*)gmalloc(rowBytes);
    memset(rowBuffer, 0, rowBytes);
    rowIndex = rowBytes;
    valid = true;
}

StreamPredictor::~StreamPredictor() {
    gfree(rowBuffer);
}

void StreamPredictor::reset() {
    if (!valid) {
        return;
    }
    memset(rowBuffer, 0, rowBytes);
    rowIndex = rowBytes;
}

int StreamPredictor::lookChar() {
    if (rowIndex >= rowBytes && !getNextLine()) {
        return -1;
    }
    return rowBuffer[rowIndex];
}

int StreamPredictor::getChar() {
    if (rowIndex >= rowBytes && !getNextLine()) {
        return -1;
    }
    return rowBuffer[rowIndex++];
}

int StreamPredictor::getBlock(char* buf, int size) {
    int n = 0;
    while (n < size) {
        if (rowIndex >= rowBytes && !getNextLine()) {
            break;
        }
        int chunk = rowBytes - rowIndex;
        if (chunk > size - n) {
            chunk = size - n;
        }
        memcpy(buf + n, rowBuffer + rowIndex, chunk);
        rowIndex += chunk;
        n += chunk;
    }
    return n;
}

bool StreamPredictor::getNextLine() {
    int rowType = 10;
    if (predictorType >= 10) {
        int c = source->getRawChar();
        if (c < 0) {
            return false;
        }
        rowType = c + 10;
        if (rowType > 14) {
            rowType = 10;
        }
    }

    // The previous row's bytes at i - pixelBytes are overwritten before byte i is decoded, so
    // the last pixelBytes of them are kept aside for Paeth (at most 64 bytes).
    unsigned char upLeftRing[64];
    memset(upLeftRing, 0, sizeof(upLeftRing));
    for (int i = pixelBytes; i < rowBytes; ++i) {
        int c = source->getRawChar();
        if (c < 0) {
            if (i == pixelBytes) {
                return false;
            }
            // A cut row keeps the previous row's bytes where its data is missing.
            break;
        }
        int slot = i % pixelBytes;
        int upLeft = upLeftRing[slot];
        int up = rowBuffer[i];
        int left = rowBuffer[i - pixelBytes];
        upLeftRing[slot] = (unsigned char)up;
        int value;
        switch (rowType) {
        case 11:
            value = left + c;
            break;
        case 12:
            value = up + c;
            break;
        case 13:
            value = c + (left + up) / 2;
            break;
        case 14: {
            int p = left + up - upLeft;
            int pa = std::abs(p - left);
            int pb = std::abs(p - up);
            int pc = std::abs(p - upLeft);
            if (pa <= pb && pa <= pc) {
                value = c + left;
            } else if (pb <= pc) {
                value = c + up;
            } else {
                value = c + upLeft;
            }
            break;
        }
        default:
            value = c;
            break;
        }
        rowBuffer[i] = (unsigned char)value;
    }

    if (predictorType == 2) {
        undoTiffPredictor();
    }
    rowIndex = pixelBytes;
    return true;
}

void StreamPredictor::undoTiffPredictor() {
    unsigned char* row = rowBuffer + pixelBytes;
    if (bitsPerComponent == 8) {
        for (int i = components; i < valuesPerRow; ++i) {
            row[i] = (unsigned char)(row[i] + row[i - components]);
        }
        return;
    }
    // Other depths: values are packed most significant bit first; each one is read, summed with
    // the same component of the pixel to its left and written back in place. The left
    // neighbours of the last pixel are kept in a small ring (components is at most 32).
    unsigned int leftValues[32];
    const unsigned int mask = (1u << bitsPerComponent) - 1;
    long long bitPos = 0;
    for (int i = 0; i < valuesPerRow; ++i, bitPos += bitsPerComponent) {
        unsigned int coded = 0;
        for (int b = 0; b < bitsPerComponent; ++b) {
            long long p = bitPos + b;
            coded = (coded << 1) | ((row[p >> 3] >> (7 - (p & 7))) & 1);
        }
        int comp = i % components;
        unsigned int decoded = i < components ? coded : ((coded + leftValues[comp]) & mask);
        leftValues[comp] = decoded;
        for (int b = bitsPerComponent - 1; b >= 0; --b) {
            long long p = bitPos + (bitsPerComponent - 1 - b);
            unsigned char bit = (unsigned char)(0x80 >> (p & 7));
            if ((decoded >> b) & 1) {
                row[p >> 3] |= bit;
            } else {
                row[p >> 3] &= (unsigned char)~bit;
            }
        }
    }
}
