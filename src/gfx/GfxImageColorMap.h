// Turns image samples into colours: the image's colour space, bits per component and decode
// ranges, with a table per component of the colour every possible sample stands for. Indexed
// and Separation images get a second set of tables that go straight to the base or
// alternate space's components.
#ifndef JX_GFX_GFXIMAGECOLORMAP_H
#define JX_GFX_GFXIMAGECOLORMAP_H

#include "gfx/GfxColorSpace.h"

class GfxImageColorMap {
public:
    // Takes colorSpaceA over even when the map is not ok. bitsA outside 1, 2, 4, 8, 16 and a
    // bad /Decode give a map that is not ok; test isOk() before any other use.
    GfxImageColorMap(int bitsA, Object* decode, GfxColorSpace* colorSpaceA);
    // Deep copy of a map that is ok.
    explicit GfxImageColorMap(GfxImageColorMap* colorMap);
    ~GfxImageColorMap();
    GfxImageColorMap(const GfxImageColorMap&) = delete;
    GfxImageColorMap& operator=(const GfxImageColorMap&) = delete;

    GfxImageColorMap* copy() { return new GfxImageColorMap(this); }

    bool isOk() { return ok != 0; }
    GfxColorSpace* getColorSpace() { return colorSpace; }
    int getNumPixelComps() { return nComps; }
    int getBits() { return bits; }
    // No index checks: 0 <= i < getNumPixelComps().
    double getDecodeLow(int i) { return decodeLow[i]; }
    double getDecodeHigh(int i) { return decodeLow[i] + decodeRange[i]; }

    // One pixel, one byte per component. Samples above 2^bits - 1 are clamped; for 16-bit
    // maps a byte is scaled to the 16-bit range.
    void getGray(unsigned char* x, GfxGray* gray);
    void getRGB(unsigned char* x, GfxRGB* rgb);
    void getCMYK(unsigned char* x, GfxCMYK* cmyk);
    // The decoded colour in the image's own space.
    void getColor(unsigned char* x, GfxColor* color);

    // A row of n pixels to 1, 3 or 4 bytes per pixel.
    void getGrayByteLine(unsigned char* in, unsigned char* out, int n);
    void getRGBByteLine(unsigned char* in, unsigned char* out, int n);
    void getCMYKByteLine(unsigned char* in, unsigned char* out, int n);

private:
    int sampleIndex(unsigned char x);
    void toColor(unsigned char* x, GfxColor* color, GfxColorSpace** space);

    GfxColorSpace* colorSpace;
    int bits;
    int nComps;
    GfxColorSpace* colorSpace2;
    int nComps2;
    GfxColorComp* lookup[gfxColorMaxComps];
    GfxColorComp* lookup2[gfxColorMaxComps];
    double decodeLow[gfxColorMaxComps];
    double decodeRange[gfxColorMaxComps];
    int ok;
};

#endif
