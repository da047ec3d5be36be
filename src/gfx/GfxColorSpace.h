// Colour values and colour spaces. Nothing is rendered: a colour space turns the state's
// colours, shading colours and image samples into gray, RGB or CMYK components. Components
// are 16.16 fixed point (1.0 = 65536). CalGray and CalRGB convert like their device
// counterparts; only Lab applies a real transformation. ICCBased converts through its
// alternate, Separation and DeviceN through their tint transform.
#ifndef JX_GFX_GFXCOLORSPACE_H
#define JX_GFX_GFXCOLORSPACE_H

#include "pdf/Object.h"

class Function;
class GString;

#define gfxColorMaxComps 32

typedef int GfxColorComp;
typedef GfxColorComp GfxColorComponent;
typedef GfxColorComp GfxGray;

struct GfxColor {
    GfxColorComp c[gfxColorMaxComps];
};

struct GfxRGB {
    GfxColorComp r, g, b;
};

struct GfxCMYK {
    GfxColorComp c, m, y, k;
};

// 1.0 as a component.
#define gfxColorComp1 0x10000

// Real to component: truncation toward zero. Values beyond +-2^14 (and NaN, as 0) saturate,
// so that sums and differences of components never overflow; conversions clip to 0..1 anyway.
static inline GfxColorComp dblToCol(double x) {
    double v = x * gfxColorComp1;
    if (v >= 1073741824.0) {
        return 1073741824;
    }
    if (v <= -1073741824.0) {
        return -1073741824;
    }
    return v == v ? (GfxColorComp)v : 0;
}
static inline double colToDbl(GfxColorComp x) {
    return (double)x / (double)gfxColorComp1;
}
// Component to byte, rounded.
static inline unsigned char colToByte(GfxColorComp x) {
    return (unsigned char)(((long long)x * 255 + 0x8000) >> 16);
}
static inline GfxColorComp clip01(GfxColorComp x) {
    return (x < 0) ? 0 : (x > gfxColorComp1) ? gfxColorComp1 : x;
}

enum GfxColorSpaceMode {
    csDeviceGray = 0,
    csCalGray = 1,
    csDeviceRGB = 2,
    csCalRGB = 3,
    csDeviceCMYK = 4,
    csLab = 5,
    csICCBased = 6,
    csIndexed = 7,
    csSeparation = 8,
    csDeviceN = 9,
    csPattern = 10
};
typedef GfxColorSpaceMode GfxColorSpaceKind;

class GfxColorSpace {
public:
    GfxColorSpace();
    virtual ~GfxColorSpace();
    GfxColorSpace(const GfxColorSpace&) = delete;
    GfxColorSpace& operator=(const GfxColorSpace&) = delete;

    // A new, independent space of the same kind; the caller owns it.
    virtual GfxColorSpace* copy() = 0;
    virtual GfxColorSpaceMode getMode() = 0;

    // Any PDF colour-space object (name or array). A new space owned by the caller, or null
    // after an error report. Nested spaces are parsed with recursion + 1; above 8 is refused.
    static GfxColorSpace* parse(Object* csObj, int recursion = 0);

    virtual void getGray(GfxColor* color, GfxGray* gray) = 0;
    virtual void getRGB(GfxColor* color, GfxRGB* rgb) = 0;
    virtual void getCMYK(GfxColor* color, GfxCMYK* cmyk) = 0;
    virtual int getNComps() = 0;
    // The colour a space starts with when selected.
    virtual void getDefaultColor(GfxColor* color) = 0;
    // Image decode ranges used when an image has no /Decode: 0..1 per component here.
    virtual void getDefaultRanges(double* decodeLow, double* decodeRange, int maxImgPixel);
    virtual bool isNonMarking() { return false; }

    unsigned int getOverprintMask() { return overprintMask; }

    static int getNumColorSpaceModes();
    // "DeviceGray" ... "Pattern" for 0..10; null outside that range.
    static const char* getColorSpaceModeName(int idx);

protected:
    unsigned int overprintMask;
};

class GfxDeviceGrayColorSpace : public GfxColorSpace {
public:
    GfxDeviceGrayColorSpace();
    ~GfxDeviceGrayColorSpace() override;
    GfxColorSpace* copy() override;
    GfxColorSpaceMode getMode() override { return csDeviceGray; }

    void getGray(GfxColor* color, GfxGray* gray) override;
    void getRGB(GfxColor* color, GfxRGB* rgb) override;
    void getCMYK(GfxColor* color, GfxCMYK* cmyk) override;
    int getNComps() override { return 1; }
    void getDefaultColor(GfxColor* color) override;
};

// The white and black points that CalGray, CalRGB and Lab share.
class GfxCIEPoints {
public:
    double getWhiteX() { return whiteX; }
    double getWhiteY() { return whiteY; }
    double getWhiteZ() { return whiteZ; }
    double getBlackX() { return blackX; }
    double getBlackY() { return blackY; }
    double getBlackZ() { return blackZ; }

protected:
    // White (1, 1, 1) and black (0, 0, 0).
    GfxCIEPoints();
    // /WhitePoint and /BlackPoint of a CIE dictionary, each taken only as an array of exactly
    // 3 numbers; otherwise the point stays as it was.
    void readWhiteBlack(Dict* dict);

    double whiteX, whiteY, whiteZ;
    double blackX, blackY, blackZ;
};

class GfxCalGrayColorSpace : public GfxColorSpace, public GfxCIEPoints {
public:
    GfxCalGrayColorSpace();
    ~GfxCalGrayColorSpace() override;
    GfxColorSpace* copy() override;
    GfxColorSpaceMode getMode() override { return csCalGray; }

    // From [/CalGray dict]; null after "Bad CalGray color space".
    static GfxColorSpace* parse(Array* arr, int recursion);

    void getGray(GfxColor* color, GfxGray* gray) override;
    void getRGB(GfxColor* color, GfxRGB* rgb) override;
    void getCMYK(GfxColor* color, GfxCMYK* cmyk) override;
    int getNComps() override { return 1; }
    void getDefaultColor(GfxColor* color) override;

    double getGamma() { return gamma; }

private:
    double gamma;
};

class GfxDeviceRGBColorSpace : public GfxColorSpace {
public:
    GfxDeviceRGBColorSpace();
    ~GfxDeviceRGBColorSpace() override;
    GfxColorSpace* copy() override;
    GfxColorSpaceMode getMode() override { return csDeviceRGB; }

    void getGray(GfxColor* color, GfxGray* gray) override;
    void getRGB(GfxColor* color, GfxRGB* rgb) override;
    void getCMYK(GfxColor* color, GfxCMYK* cmyk) override;
    int getNComps() override { return 3; }
    void getDefaultColor(GfxColor* color) override;
};

class GfxCalRGBColorSpace : public GfxColorSpace, public GfxCIEPoints {
public:
    GfxCalRGBColorSpace();
    ~GfxCalRGBColorSpace() override;
    GfxColorSpace* copy() override;
    GfxColorSpaceMode getMode() override { return csCalRGB; }

    // From [/CalRGB dict]; null after "Bad CalRGB color space".
    static GfxColorSpace* parse(Array* arr, int recursion);

    void getGray(GfxColor* color, GfxGray* gray) override;
    void getRGB(GfxColor* color, GfxRGB* rgb) override;
    void getCMYK(GfxColor* color, GfxCMYK* cmyk) override;
    int getNComps() override { return 3; }
    void getDefaultColor(GfxColor* color) override;

    double getGammaR() { return gammaR; }
    double getGammaG() { return gammaG; }
    double getGammaB() { return gammaB; }
    // The 3x3 matrix, 9 numbers.
    double* getMatrix() { return mat; }

private:
    double gammaR, gammaG, gammaB;
    double mat[9];
};

class GfxDeviceCMYKColorSpace : public GfxColorSpace {
public:
    GfxDeviceCMYKColorSpace();
    ~GfxDeviceCMYKColorSpace() override;
    GfxColorSpace* copy() override;
    GfxColorSpaceMode getMode() override { return csDeviceCMYK; }

    void getGray(GfxColor* color, GfxGray* gray) override;
    void getRGB(GfxColor* color, GfxRGB* rgb) override;
    void getCMYK(GfxColor* color, GfxCMYK* cmyk) override;
    int getNComps() override { return 4; }
    void getDefaultColor(GfxColor* color) override;
};

class GfxLabColorSpace : public GfxColorSpace, public GfxCIEPoints {
public:
    GfxLabColorSpace();
    ~GfxLabColorSpace() override;
    GfxColorSpace* copy() override;
    GfxColorSpaceMode getMode() override { return csLab; }

    // From [/Lab dict]; null after "Bad Lab color space".
    static GfxColorSpace* parse(Array* arr, int recursion);

    void getGray(GfxColor* color, GfxGray* gray) override;
    void getRGB(GfxColor* color, GfxRGB* rgb) override;
    void getCMYK(GfxColor* color, GfxCMYK* cmyk) override;
    int getNComps() override { return 3; }
    void getDefaultColor(GfxColor* color) override;
    void getDefaultRanges(double* decodeLow, double* decodeRange, int maxImgPixel) override;

    double getAMin() { return aMin; }
    double getAMax() { return aMax; }
    double getBMin() { return bMin; }
    double getBMax() { return bMax; }

private:
    void computeFactors();

    double aMin, aMax, bMin, bMax;
    double kr, kg, kb;
};

class GfxICCBasedColorSpace : public GfxColorSpace {
public:
    // Takes altA over; ranges start at 0..1. iccProfileStreamA may be null (0 0).
    GfxICCBasedColorSpace(int nCompsA, GfxColorSpace* altA, Ref* iccProfileStreamA);
    ~GfxICCBasedColorSpace() override;
    GfxColorSpace* copy() override;
    GfxColorSpaceMode getMode() override { return csICCBased; }

    // From [/ICCBased stream]; the profile data is never read.
    static GfxColorSpace* parse(Array* arr, int recursion);

    void getGray(GfxColor* color, GfxGray* gray) override;
    void getRGB(GfxColor* color, GfxRGB* rgb) override;
    void getCMYK(GfxColor* color, GfxCMYK* cmyk) override;
    int getNComps() override { return nComps; }
    void getDefaultColor(GfxColor* color) override;
    void getDefaultRanges(double* decodeLow, double* decodeRange, int maxImgPixel) override;

    GfxColorSpace* getAlt() { return alt; }
    Ref getICCProfileStreamRef() { return iccProfileStream; }

private:
    int nComps;
    GfxColorSpace* alt;
    double rangeMin[4];
    double rangeMax[4];
    Ref iccProfileStream;
};

class GfxIndexedColorSpace : public GfxColorSpace {
public:
    // Takes baseA over and allocates an unfilled table of (indexHighA + 1) entries.
    GfxIndexedColorSpace(GfxColorSpace* baseA, int indexHighA);
    ~GfxIndexedColorSpace() override;
    GfxColorSpace* copy() override;
    GfxColorSpaceMode getMode() override { return csIndexed; }

    // From [/Indexed base hival lookup]; a table with no complete entry is refused.
    static GfxColorSpace* parse(Array* arr, int recursion);

    void getGray(GfxColor* color, GfxGray* gray) override;
    void getRGB(GfxColor* color, GfxRGB* rgb) override;
    void getCMYK(GfxColor* color, GfxCMYK* cmyk) override;
    int getNComps() override { return 1; }
    void getDefaultColor(GfxColor* color) override;
    void getDefaultRanges(double* decodeLow, double* decodeRange, int maxImgPixel) override;

    GfxColorSpace* getBase() { return base; }
    int getIndexHigh() { return indexHigh; }
    unsigned char* getLookup() { return lookup; }
    // Fills and returns baseColor; the index is rounded and clamped to 0..indexHigh.
    GfxColor* mapColorToBase(GfxColor* color, GfxColor* baseColor);

private:
    GfxColorSpace* base;
    int indexHigh;
    unsigned char* lookup;
};

class GfxSeparationColorSpace : public GfxColorSpace {
public:
    // Takes the three over; non-marking and the overprint mask follow from the name.
    GfxSeparationColorSpace(GString* nameA, GfxColorSpace* altA, Function* funcA);
    GfxSeparationColorSpace(GString* nameA, GfxColorSpace* altA, Function* funcA, int nonMarkingA,
                            unsigned int overprintMaskA);
    ~GfxSeparationColorSpace() override;
    GfxColorSpace* copy() override;
    GfxColorSpaceMode getMode() override { return csSeparation; }

    // From [/Separation name alternate tintTransform].
    static GfxColorSpace* parse(Array* arr, int recursion);

    void getGray(GfxColor* color, GfxGray* gray) override;
    void getRGB(GfxColor* color, GfxRGB* rgb) override;
    void getCMYK(GfxColor* color, GfxCMYK* cmyk) override;
    int getNComps() override { return 1; }
    void getDefaultColor(GfxColor* color) override;
    bool isNonMarking() override { return nonMarking != 0; }

    GString* getName() { return name; }
    GfxColorSpace* getAlt() { return alt; }
    Function* getFunc() { return func; }
    // The alternate-space colour of a tint (the tint transform's outputs).
    void mapTintToAlt(double tint, GfxColor* altColor);

private:
    GString* name;
    GfxColorSpace* alt;
    Function* func;
    int nonMarking;
};

class GfxDeviceNColorSpace : public GfxColorSpace {
public:
    // Takes the name strings, the alternate and the function over.
    GfxDeviceNColorSpace(int nCompsA, GString** namesA, GfxColorSpace* alt, Function* func);
    // Copies the name strings; takes the alternate and the function over.
    GfxDeviceNColorSpace(int nCompsA, GString** namesA, GfxColorSpace* alt, Function* func,
                         int nonMarkingA, unsigned int overprintMaskA);
    ~GfxDeviceNColorSpace() override;
    GfxColorSpace* copy() override;
    GfxColorSpaceMode getMode() override { return csDeviceN; }

    // From [/DeviceN names alternate tintTransform attributes?].
    static GfxColorSpace* parse(Array* arr, int recursion);

    void getGray(GfxColor* color, GfxGray* gray) override;
    void getRGB(GfxColor* color, GfxRGB* rgb) override;
    void getCMYK(GfxColor* color, GfxCMYK* cmyk) override;
    int getNComps() override { return nComps; }
    void getDefaultColor(GfxColor* color) override;
    bool isNonMarking() override { return nonMarking != 0; }

    // No index check: 0 <= i < getNComps().
    GString* getColorantName(int i) { return names[i]; }
    GfxColorSpace* getAlt() { return alt; }
    Function* getTintTransformFunc() { return func; }

private:
    void toAlt(GfxColor* color, GfxColor* altColor);

    int nComps;
    GString* names[gfxColorMaxComps];
    GfxColorSpace* alt;
    Function* func;
    int nonMarking;
};

class GfxPatternColorSpace : public GfxColorSpace {
public:
    // Takes underA over; null for a coloured pattern.
    explicit GfxPatternColorSpace(GfxColorSpace* underA);
    ~GfxPatternColorSpace() override;
    GfxColorSpace* copy() override;
    GfxColorSpaceMode getMode() override { return csPattern; }

    // From [/Pattern] or [/Pattern under].
    static GfxColorSpace* parse(Array* arr, int recursion);

    // Black in every model.
    void getGray(GfxColor* color, GfxGray* gray) override;
    void getRGB(GfxColor* color, GfxRGB* rgb) override;
    void getCMYK(GfxColor* color, GfxCMYK* cmyk) override;
    int getNComps() override { return 0; }
    // Leaves the colour unchanged.
    void getDefaultColor(GfxColor* color) override;

    GfxColorSpace* getUnder() { return under; }

private:
    GfxColorSpace* under;
};

#endif
