/*
 * Cuts a source stream's bytes into image rows and unpacks each row to one byte per component
 * value. The constructor fixes the row sizes and buffers; after a reset, rows are pulled whole, or
 * pixel by pixel through a cursor that fetches the next row when the current one is used up.
 */
#include "filters/ImageStream.h"

#include "pdf/Stream.h"
#include "pdf/gmem.h"

#include <climits>

ImageStream::ImageStream(Stream* sourceA, int widthA, int componentsA, int bitsPerComponentA)
    : source(sourceA), width(widthA), components(componentsA), bitsPerComponent(bitsPerComponentA) {
    // Dimensions come from the image dictionary: every product is checked before it is formed
    // and anything unrepresentable fails the image through the allocator's exception.
    if (width < 0 || components < 1 || bitsPerComponent < 1 || bitsPerComponent > 16 ||
        (width > 0 && components > INT_MAX / width)) {
        throw GMemException();
    }
    valuesPerRow = width * components;
    // Rows are padded to whole bytes: 10 one-bit values give 17 / 8 = 2 bytes.
    long long bits = (long long)valuesPerRow * bitsPerComponent + 7;
    if (bits / 8 > streamMaxAllocSize || valuesPerRow > streamMaxAllocSize - 7) {
        throw GMemException();
    }
    inputLineSize = (int)(bits / 8);
    inputLine = (unsigned char*)gmallocn(inputLineSize, 1);
    try {
        if (bitsPerComponent == 8) {
            imageLine = inputLine;
        } else if (bitsPerComponent == 1) {
            // Rounded up to a multiple of 8 because getLine writes eight values for each input
            // byte, padding bits included.
            imageLine = (unsigned char*)gmallocn((valuesPerRow + 7) & ~7, 1);
        } else {
            imageLine = (unsigned char*)gmallocn(valuesPerRow, 1);
        }
    } catch (...) {
        // The destructor does not run when a constructor throws, so the first buffer is released
        // here.
        gfree(inputLine);
        throw;
    }
    // Marks the row as used up, so the first getPixel fetches one.
    pixelIndex = valuesPerRow;
}

ImageStream::~ImageStream() {
    // At 8 bits both pointers share one buffer, which must be freed once.
    if (imageLine != inputLine) {
        gfree(imageLine);
    }
    gfree(inputLine);
}

void ImageStream::reset() {
    source->reset();
}

unsigned char* ImageStream::getLine() {
    if (inputLineSize <= 0) {
        return nullptr;
    }
    // A partly read row counts as the end of the data.
    if (source->getBlock(reinterpret_cast<char*>(inputLine), inputLineSize) < inputLineSize) {
        return nullptr;
    }
    if (bitsPerComponent == 8) {
        return inputLine;
    }
    if (bitsPerComponent == 1) {
        for (int i = 0, j = 0; i < inputLineSize; ++i, j += 8) {
            int c = inputLine[i];
            for (int b = 0; b < 8; ++b) {
                imageLine[j + b] = (unsigned char)((c >> (7 - b)) & 1);
            }
        }
        return imageLine;
    }
    if (bitsPerComponent == 16) {
        // One byte per value: the high byte of each big-endian sample.
        for (int i = 0; i < valuesPerRow; ++i) {
            imageLine[i] = inputLine[2 * i];
        }
        return imageLine;
    }
    // Other depths: MSB-first values; depths above 8 keep their high 8 bits.
    const unsigned int mask = (1u << bitsPerComponent) - 1;
    unsigned int buf = 0;
    int bufBits = 0;
    int in = 0;
    for (int i = 0; i < valuesPerRow; ++i) {
        while (bufBits < bitsPerComponent) {
            buf = (buf << 8) | inputLine[in++];
            bufBits += 8;
        }
        // At 12 bits, bytes AB CD EF give ABC, stored as AB; the four bits left then join EF as
        // DEF, stored as DE.
        unsigned int value = (buf >> (bufBits - bitsPerComponent)) & mask;
        bufBits -= bitsPerComponent;
        if (bitsPerComponent > 8) {
            value >>= bitsPerComponent - 8;
        }
        imageLine[i] = (unsigned char)value;
    }
    return imageLine;
}

bool ImageStream::getPixel(unsigned char* pix) {
    // A row holds a whole number of pixels, so no pixel straddles two rows.
    if (pixelIndex >= valuesPerRow) {
        if (!getLine()) {
            return false;
        }
        pixelIndex = 0;
    }
    for (int i = 0; i < components; ++i) {
        pix[i] = imageLine[pixelIndex++];
    }
    return true;
}

void ImageStream::skipLine() {
    if (inputLineSize > 0) {
        // Overwrites the input buffer, which at 8 bits is also the row getPixel reads.
        source->getBlock(reinterpret_cast<char*>(inputLine), inputLineSize);
    }
}
