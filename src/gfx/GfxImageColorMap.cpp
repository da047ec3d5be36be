/*
 * Precomputes the decoding of image samples so that converting a pixel is mostly table reads. The
 * constructor settles the decode ranges first, then fills one table per component from them, and
 * for Indexed and Separation spaces a second set already expressed in the base or alternate space.
 * The Gray, RGB and CMYK calls fetch a pixel's entries through toColor, which also names the space
 * that must do the conversion, and the line calls repeat this along a row. getColor alone skips
 * the tables and works from the decode ranges.
 */
#include "gfx/GfxImageColorMap.h"

#include "pdf/Error.h"
#include "pdf/gmem.h"

#include <cstring>

namespace {

// Samples reach the map one byte per component: depths up to 8 as they are, 16-bit samples
// as their high byte. Tables therefore have at most 256 entries, and entry k stands for the
// sample k (or k * 257 at 16 bits).
int tableSizeFor(int bits) {
    return bits <= 8 ? 1 << bits : 256;
}

// 257 stretches a byte over the full 16-bit range: 255 * 257 = 65535, so the top entry lands
// exactly on the upper end of the decode range.
int sampleScaleFor(int bits) {
    return bits <= 8 ? 1 : 257;
}

bool validBits(int bits) {
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16;
}

} // namespace

GfxImageColorMap::GfxImageColorMap(int bitsA, Object* decode, GfxColorSpace* colorSpaceA)
    : colorSpace(colorSpaceA), bits(bitsA), nComps(0), colorSpace2(nullptr), nComps2(0), ok(1) {
    // Done before the first early return, because the destructor hands every slot to gfree however
    // far construction got.
    for (int i = 0; i < gfxColorMaxComps; ++i) {
        lookup[i] = nullptr;
        lookup2[i] = nullptr;
        decodeLow[i] = 0;
        decodeRange[i] = 0;
    }
    if (!colorSpace || !validBits(bits)) {
        ok = 0;
        return;
    }
    int maxPixel = (1 << bits) - 1;
    int spaceComps = colorSpace->getNComps();
    if (spaceComps < 1 || spaceComps > gfxColorMaxComps) {
        ok = 0;
        return;
    }

    if (decode->isNull()) {
        nComps = spaceComps;
        colorSpace->getDefaultRanges(decodeLow, decodeRange, maxPixel);
    } else if (decode->isArray()) {
        // An odd trailing number is dropped by the division: 7 entries give 3 pairs. Too few pairs
        // fail the map, while surplus ones are only reported and ignored.
        nComps = decode->arrayGetLength() / 2;
        if (nComps < spaceComps) {
            ok = 0;
            return;
        }
        if (nComps > spaceComps) {
            error(catSyntaxWarning, -1, "Too many elements in Decode array");
            nComps = spaceComps;
        }
        for (int i = 0; i < nComps; ++i) {
            Object obj1, obj2;
            decode->arrayGet(2 * i, &obj1);
            decode->arrayGet(2 * i + 1, &obj2);
            bool nums = obj1.isNum() && obj2.isNum();
            if (nums) {
                decodeLow[i] = obj1.getNum();
                // Kept as a signed width, so an inverted pair works unchanged: [1 0] gives low 1
                // and range -1, taking sample 0 to 1 and the highest sample to 0.
                decodeRange[i] = obj2.getNum() - obj1.getNum();
            }
            // Both objects are released before the failure return below, so a non-numeric entry
            // leaks nothing.
            obj1.free();
            obj2.free();
            if (!nums) {
                ok = 0;
                return;
            }
        }
    } else {
        ok = 0;
        return;
    }

    int tableSize = tableSizeFor(bits);
    int scale = sampleScaleFor(bits);
    for (int i = 0; i < nComps; ++i) {
        lookup[i] = (GfxColorComp*)gmallocn(tableSize, sizeof(GfxColorComp));
        for (int k = 0; k < tableSize; ++k) {
            // With 4 bits, low 0 and range 1, entry 5 holds 5 / 15, a third. With 16 bits, entry
            // 128 stands for 32896 and holds 32896 / 65535, about 0.502.
            lookup[i][k] = dblToCol(decodeLow[i] + (double)(k * scale) * decodeRange[i] / maxPixel);
        }
    }

    if (colorSpace->getMode() == csIndexed) {
        GfxIndexedColorSpace* indexed = (GfxIndexedColorSpace*)colorSpace;
        int indexHigh = indexed->getIndexHigh();
        if (indexHigh < 0) {
            ok = 0;
            return;
        }
        // Borrowed from colorSpace, which stays the owner; the destructor must not delete it
        // separately.
        colorSpace2 = indexed->getBase();
        nComps2 = colorSpace2->getNComps();
        double low2[gfxColorMaxComps], range2[gfxColorMaxComps];
        colorSpace2->getDefaultRanges(low2, range2, indexHigh);
        unsigned char* palette = indexed->getLookup();
        for (int j = 0; j < nComps2; ++j) {
            lookup2[j] = (GfxColorComp*)gmallocn(tableSize, sizeof(GfxColorComp));
        }
        for (int k = 0; k < tableSize; ++k) {
            // Adding 0.5 makes the cast round to the nearest index. The clamp comes before the
            // cast and keeps x within 0..indexHigh: with 4 bits, decode 0 to 15 and indexHigh 9,
            // entry 3 gives 3.5 and so 3, while entry 12 gives 12.5 and so 9.
            double v = (double)(k * scale) * decodeRange[0] / maxPixel + decodeLow[0] + 0.5;
            int x = v <= 0 ? 0 : v >= indexHigh ? indexHigh : (int)v;
            for (int j = 0; j < nComps2; ++j) {
                // Palette rows are nComps2 bytes long, and a byte spans the base component's
                // range: 51 with low 0 and range 1 becomes 0.2.
                lookup2[j][k] = dblToCol(low2[j] + (palette[x * nComps2 + j] / 255.0) * range2[j]);
            }
        }
    } else if (colorSpace->getMode() == csSeparation) {
        GfxSeparationColorSpace* sep = (GfxSeparationColorSpace*)colorSpace;
        colorSpace2 = sep->getAlt();
        nComps2 = colorSpace2->getNComps();
        for (int j = 0; j < nComps2; ++j) {
            lookup2[j] = (GfxColorComp*)gmallocn(tableSize, sizeof(GfxColorComp));
        }
        for (int k = 0; k < tableSize; ++k) {
            double t = (double)(k * scale) * decodeRange[0] / maxPixel + decodeLow[0];
            GfxColor altColor;
            // Cleared so that a component mapTintToAlt leaves unset reads as 0.
            memset(&altColor, 0, sizeof(altColor));
            // The tint mapping runs once per table entry, at most 256 times, however many pixels
            // the image has.
            sep->mapTintToAlt(t, &altColor);
            for (int j = 0; j < nComps2; ++j) {
                lookup2[j][k] = altColor.c[j];
            }
        }
    }
}

GfxImageColorMap::GfxImageColorMap(GfxImageColorMap* colorMap)
    : colorSpace(nullptr), bits(colorMap->bits), nComps(colorMap->nComps), colorSpace2(nullptr),
      nComps2(colorMap->nComps2), ok(colorMap->ok) {
    for (int i = 0; i < gfxColorMaxComps; ++i) {
        lookup[i] = nullptr;
        lookup2[i] = nullptr;
        decodeLow[i] = colorMap->decodeLow[i];
        decodeRange[i] = colorMap->decodeRange[i];
    }
    colorSpace = colorMap->colorSpace ? colorMap->colorSpace->copy() : nullptr;
    if (colorSpace && colorMap->colorSpace2) {
        // The pointer is taken from this map's own copy of the space; the source map's pointer
        // would dangle once that map is deleted.
        if (colorSpace->getMode() == csIndexed) {
            colorSpace2 = ((GfxIndexedColorSpace*)colorSpace)->getBase();
        } else if (colorSpace->getMode() == csSeparation) {
            colorSpace2 = ((GfxSeparationColorSpace*)colorSpace)->getAlt();
        }
    }
    // A map with an invalid depth failed before any table was allocated, so size 0 is never used
    // for a copy.
    int tableSize = validBits(bits) ? tableSizeFor(bits) : 0;
    for (int i = 0; i < gfxColorMaxComps; ++i) {
        if (colorMap->lookup[i]) {
            lookup[i] = (GfxColorComp*)gmallocn(tableSize, sizeof(GfxColorComp));
            memcpy(lookup[i], colorMap->lookup[i], tableSize * sizeof(GfxColorComp));
        }
        if (colorMap->lookup2[i]) {
            lookup2[i] = (GfxColorComp*)gmallocn(tableSize, sizeof(GfxColorComp));
            memcpy(lookup2[i], colorMap->lookup2[i], tableSize * sizeof(GfxColorComp));
        }
    }
}

GfxImageColorMap::~GfxImageColorMap() {
    delete colorSpace;
    for (int i = 0; i < gfxColorMaxComps; ++i) {
        gfree(lookup[i]);
        gfree(lookup2[i]);
    }
}

int GfxImageColorMap::sampleIndex(unsigned char x) {
    int tableSize = tableSizeFor(bits);
    // In a 1-bit map a byte of 255 reads entry 1. At 8 and 16 bits the table has 256 entries and
    // no byte needs clamping.
    return x < tableSize ? x : tableSize - 1;
}

// The colour of one pixel as the tables give it, and the space that converts it.
void GfxImageColorMap::toColor(unsigned char* x, GfxColor* color, GfxColorSpace** space) {
    // Only x[0] is read here, so such an image supplies a single byte per pixel.
    if (colorSpace2) {
        int k = sampleIndex(x[0]);
        for (int j = 0; j < nComps2; ++j) {
            color->c[j] = lookup2[j][k];
        }
        *space = colorSpace2;
    } else {
        for (int i = 0; i < nComps; ++i) {
            color->c[i] = lookup[i][sampleIndex(x[i])];
        }
        *space = colorSpace;
    }
}

void GfxImageColorMap::getGray(unsigned char* x, GfxGray* gray) {
    GfxColor color;
    GfxColorSpace* space;
    toColor(x, &color, &space);
    // The components belong to the space toColor returned, which for Indexed and Separation images
    // is not colorSpace.
    space->getGray(&color, gray);
}

void GfxImageColorMap::getRGB(unsigned char* x, GfxRGB* rgb) {
    GfxColor color;
    GfxColorSpace* space;
    toColor(x, &color, &space);
    space->getRGB(&color, rgb);
}

void GfxImageColorMap::getCMYK(unsigned char* x, GfxCMYK* cmyk) {
    GfxColor color;
    GfxColorSpace* space;
    toColor(x, &color, &space);
    space->getCMYK(&color, cmyk);
}

// Applies the same formula as the first tables. For an Indexed image the result is therefore the
// decoded index, neither rounded nor limited to the palette, and not a palette colour.
void GfxImageColorMap::getColor(unsigned char* x, GfxColor* color) {
    int maxPixel = (1 << bits) - 1;
    int scale = sampleScaleFor(bits);
    for (int i = 0; i < nComps; ++i) {
        color->c[i] = dblToCol((double)(sampleIndex(x[i]) * scale) * decodeRange[i] / maxPixel +
                               decodeLow[i]);
    }
}

void GfxImageColorMap::getGrayByteLine(unsigned char* in, unsigned char* out, int n) {
    // Must match what toColor reads per pixel. Samples are packed without gaps, so in has to hold
    // n * step bytes.
    int step = colorSpace2 ? 1 : nComps;
    for (int i = 0; i < n; ++i, in += step) {
        GfxGray gray;
        getGray(in, &gray);
        out[i] = colToByte(gray);
    }
}

void GfxImageColorMap::getRGBByteLine(unsigned char* in, unsigned char* out, int n) {
    // Input and output can advance at different rates: with a step of 1, the first pixel written
    // in place would overwrite the next two samples before they are read.
    int step = colorSpace2 ? 1 : nComps;
    for (int i = 0; i < n; ++i, in += step, out += 3) {
        GfxRGB rgb;
        getRGB(in, &rgb);
        out[0] = colToByte(rgb.r);
        out[1] = colToByte(rgb.g);
        out[2] = colToByte(rgb.b);
    }
}

void GfxImageColorMap::getCMYKByteLine(unsigned char* in, unsigned char* out, int n) {
    int step = colorSpace2 ? 1 : nComps;
    // Each pixel fills four output bytes whatever the step, so out needs 4 * n bytes; an n of 0
    // writes nothing.
    for (int i = 0; i < n; ++i, in += step, out += 4) {
        GfxCMYK cmyk;
        getCMYK(in, &cmyk);
        out[0] = colToByte(cmyk.c);
        out[1] = colToByte(cmyk.m);
        out[2] = colToByte(cmyk.y);
        out[3] = colToByte(cmyk.k);
    }
}
