// The colour-space base, the device spaces and the CIE-based spaces.
#include "gfx/GfxColorSpace.h"

#include "pdf/Error.h"

#include <cmath>

namespace {

// getColorSpaceModeName indexes this table directly, so its order is the numbering of the modes. A
// new name also needs the literal 11 raised in the two functions that use it.
const char* const colorSpaceModeNames[] = {"DeviceGray", "CalGray", "DeviceRGB", "CalRGB",
                                           "DeviceCMYK", "Lab",     "ICCBased",  "Indexed",
                                           "Separation", "DeviceN", "Pattern"};

// Add 0.5 and truncate toward zero, then clip.
GfxColorComp roundClip(double v) {
    // Written as a negated test so that NaN gives 0 as well, instead of reaching the cast below,
    // where converting it to an integer would be undefined.
    if (!(v > 0)) {
        return 0;
    }
    // The upper limit is tested before the cast, so a huge value never has to fit the component
    // type.
    return v >= gfxColorComp1 ? gfxColorComp1 : (GfxColorComp)(v + 0.5);
}

// 1 - c, clipped; in 64 bits so that no component value can overflow.
GfxColorComp invClip(GfxColorComp c) {
    long long v = (long long)gfxColorComp1 - c;
    return v < 0 ? 0 : v > gfxColorComp1 ? gfxColorComp1 : (GfxColorComp)v;
}

// Moves all the grey the three inks share into black, so at least one of c, m and y ends at 0. On
// a 0 to 1 scale, RGB (0.8, 0.5, 0.2) inverts to (0.2, 0.5, 0.8) and becomes c 0, m 0.3, y 0.6, k
// 0.2. The inverted values are already clipped, so the differences stay in range.
void rgbToCMYK(const GfxRGB& rgb, GfxCMYK* cmyk) {
    GfxColorComp c = invClip(rgb.r);
    GfxColorComp m = invClip(rgb.g);
    GfxColorComp y = invClip(rgb.b);
    GfxColorComp k = c;
    if (m < k) {
        k = m;
    }
    if (y < k) {
        k = y;
    }
    cmyk->c = c - k;
    cmyk->m = m - k;
    cmyk->y = y - k;
    cmyk->k = k;
}

// Corner colours of the CMYK cube, indexed by C*8 + M*4 + Y*2 + K.
const double cmykCorners[16][3] = {
    {1, 1, 1},
    {0.1373, 0.1216, 0.1255},
    {1, 0.949, 0},
    {0.1098, 0.102, 0},
    {0.9255, 0, 0.549},
    {0.1412, 0, 0},
    {0.9294, 0.1098, 0.1412},
    {0.1333, 0, 0},
    {0, 0.6784, 0.9373},
    {0, 0.0588, 0.1412},
    {0, 0.651, 0.3137},
    {0, 0.0745, 0},
    {0.1804, 0.1922, 0.5725},
    {0, 0, 0.0078},
    {0.2118, 0.2119, 0.2235},
    {0, 0, 0},
};

// A number from an array element; anything else reads as 0.
double arrayNum(Array* arr, int i) {
    Object obj;
    arr->get(i, &obj);
    double v = obj.isNum() ? obj.getNum() : 0;
    obj.free();
    return v;
}

// Reads exactly n numbers from dict[key] when it is an array of that length.
bool readNumbers(Dict* dict, const char* key, double* out, int n) {
    Object obj;
    dict->lookup(key, &obj);
    // The length must match exactly, and out is not touched otherwise; callers rely on that to
    // keep their defaults. An element that is not a number still counts as read, with the value 0.
    bool ok = obj.isArray() && obj.arrayGetLength() == n;
    if (ok) {
        for (int i = 0; i < n; ++i) {
            out[i] = arrayNum(obj.getArray(), i);
        }
    }
    obj.free();
    return ok;
}

// The dictionary of [/Family dict]; null after reporting msg.
bool fetchCIEDict(Array* arr, Object* dictObj, const char* msg) {
    // On success the caller owns dictObj and must free it. On failure there is nothing left to
    // free.
    if (arr->getLength() < 2) {
        error(catSyntaxError, -1, msg);
        return false;
    }
    arr->get(1, dictObj);
    if (!dictObj->isDict()) {
        dictObj->free();
        error(catSyntaxError, -1, msg);
        return false;
    }
    return true;
}

// [/Family dict] for the CIE-based spaces: a new CS with its defaults, then readDict(cs, dict)
// for the family's own entries; null after reporting msg.
template <class CS, class ReadDict>
GfxColorSpace* parseCIEDict(Array* arr, const char* msg, ReadDict readDict) {
    Object dictObj;
    if (!fetchCIEDict(arr, &dictObj, msg)) {
        return nullptr;
    }
    // The constructor sets the defaults first, so readDict needs to store only the entries it
    // finds. The new space belongs to the caller.
    CS* cs = new CS();
    readDict(cs, dictObj.getDict());
    dictObj.free();
    return cs;
}

// Gray and RGB conversions shared by the device spaces and their calibrated twins.
void grayToRGB(GfxColor* color, GfxRGB* rgb) {
    rgb->r = rgb->g = rgb->b = clip01(color->c[0]);
}

void grayToCMYK(GfxColor* color, GfxCMYK* cmyk) {
    cmyk->c = cmyk->m = cmyk->y = 0;
    // All the darkness goes into black ink: a gray of 0.25 gives k = 0.75 and no colour inks.
    cmyk->k = invClip(color->c[0]);
}

void rgbToRGB(GfxColor* color, GfxRGB* rgb) {
    rgb->r = clip01(color->c[0]);
    rgb->g = clip01(color->c[1]);
    rgb->b = clip01(color->c[2]);
}

void rgbColorToCMYK(GfxColor* color, GfxCMYK* cmyk) {
    // The components may go in unclipped, because rgbToCMYK clips each one while inverting it: 1.2
    // gives no ink, the same as 1.
    GfxRGB rgb = {color->c[0], color->c[1], color->c[2]};
    rgbToCMYK(rgb, cmyk);
}

// 1 / denominator, or 1 when the white point makes the denominator 0.
double safeInverse(double d) {
    // An infinite or NaN denominator also gives 1, so a malformed white point cannot spread into
    // the factors.
    return (d == 0 || !std::isfinite(d)) ? 1 : 1 / d;
}

} // namespace

//------------------------------------------------------------------------ base

GfxColorSpace::GfxColorSpace() : overprintMask(0x0f) {}

GfxColorSpace::~GfxColorSpace() {}

// decodeRange is the width of the interval, not its upper end. This default covers components that
// run from 0 to 1; a space with other limits overrides it, as Lab does below. The second loop
// bound keeps the writes within gfxColorMaxComps entries.
void GfxColorSpace::getDefaultRanges(double* decodeLow, double* decodeRange, int maxImgPixel) {
    (void)maxImgPixel;
    for (int i = 0; i < getNComps() && i < gfxColorMaxComps; ++i) {
        decodeLow[i] = 0;
        decodeRange[i] = 1;
    }
}

int GfxColorSpace::getNumColorSpaceModes() {
    return 11;
}

const char* GfxColorSpace::getColorSpaceModeName(int idx) {
    // An index outside the table gives null, so callers must check before using the name.
    if (idx < 0 || idx >= 11) {
        return nullptr;
    }
    return colorSpaceModeNames[idx];
}

//------------------------------------------------------------------------ CIE points

GfxCIEPoints::GfxCIEPoints() : whiteX(1), whiteY(1), whiteZ(1), blackX(0), blackY(0), blackZ(0) {}

// Each point is taken whole or not at all: a missing array, or one without exactly three elements,
// leaves the constructor's white (1, 1, 1) or black (0, 0, 0) in place.
void GfxCIEPoints::readWhiteBlack(Dict* dict) {
    double v[3];
    if (readNumbers(dict, "WhitePoint", v, 3)) {
        whiteX = v[0];
        whiteY = v[1];
        whiteZ = v[2];
    }
    if (readNumbers(dict, "BlackPoint", v, 3)) {
        blackX = v[0];
        blackY = v[1];
        blackZ = v[2];
    }
}

//------------------------------------------------------------------------ DeviceGray

GfxDeviceGrayColorSpace::GfxDeviceGrayColorSpace() {}

GfxDeviceGrayColorSpace::~GfxDeviceGrayColorSpace() {}

GfxColorSpace* GfxDeviceGrayColorSpace::copy() {
    return new GfxDeviceGrayColorSpace();
}

void GfxDeviceGrayColorSpace::getGray(GfxColor* color, GfxGray* gray) {
    *gray = clip01(color->c[0]);
}

void GfxDeviceGrayColorSpace::getRGB(GfxColor* color, GfxRGB* rgb) {
    grayToRGB(color, rgb);
}

void GfxDeviceGrayColorSpace::getCMYK(GfxColor* color, GfxCMYK* cmyk) {
    grayToCMYK(color, cmyk);
}

void GfxDeviceGrayColorSpace::getDefaultColor(GfxColor* color) {
    color->c[0] = 0;
}

//------------------------------------------------------------------------ CalGray

GfxCalGrayColorSpace::GfxCalGrayColorSpace() : gamma(1) {}

GfxCalGrayColorSpace::~GfxCalGrayColorSpace() {}

GfxColorSpace* GfxCalGrayColorSpace::copy() {
    GfxCalGrayColorSpace* cs = new GfxCalGrayColorSpace();
    // Assigning through the base reference copies just the white and black points. The family's
    // own fields follow by hand, so a field added to the class must be added here too.
    static_cast<GfxCIEPoints&>(*cs) = *this;
    cs->gamma = gamma;
    return cs;
}

GfxColorSpace* GfxCalGrayColorSpace::parse(Array* arr, int recursion) {
    (void)recursion;
    auto readDict = [](GfxCalGrayColorSpace* cs, Dict* dict) {
        cs->readWhiteBlack(dict);
        Object obj;
        // lookup hands back the object it filled, which allows the test in place. Anything but a
        // number leaves gamma at 1, and the object is freed in both cases.
        if (dict->lookup("Gamma", &obj)->isNum()) {
            cs->gamma = obj.getNum();
        }
        obj.free();
    };
    return parseCIEDict<GfxCalGrayColorSpace>(arr, "Bad CalGray color space", readDict);
}

void GfxCalGrayColorSpace::getGray(GfxColor* color, GfxGray* gray) {
    *gray = clip01(color->c[0]);
}

// Converted just as DeviceGray is: the gamma and the white point are kept with the space but do
// not enter into the result.
void GfxCalGrayColorSpace::getRGB(GfxColor* color, GfxRGB* rgb) {
    grayToRGB(color, rgb);
}

void GfxCalGrayColorSpace::getCMYK(GfxColor* color, GfxCMYK* cmyk) {
    grayToCMYK(color, cmyk);
}

void GfxCalGrayColorSpace::getDefaultColor(GfxColor* color) {
    color->c[0] = 0;
}

//------------------------------------------------------------------------ DeviceRGB

GfxDeviceRGBColorSpace::GfxDeviceRGBColorSpace() {}

GfxDeviceRGBColorSpace::~GfxDeviceRGBColorSpace() {}

GfxColorSpace* GfxDeviceRGBColorSpace::copy() {
    return new GfxDeviceRGBColorSpace();
}

// The weights add up to 1, so equal components give that same gray. Components go in unclipped and
// only the sum is clipped, so an excess in one can offset a lack in another.
void GfxDeviceRGBColorSpace::getGray(GfxColor* color, GfxGray* gray) {
    *gray = roundClip(0.3 * color->c[0] + 0.59 * color->c[1] + 0.11 * color->c[2]);
}

void GfxDeviceRGBColorSpace::getRGB(GfxColor* color, GfxRGB* rgb) {
    rgbToRGB(color, rgb);
}

void GfxDeviceRGBColorSpace::getCMYK(GfxColor* color, GfxCMYK* cmyk) {
    rgbColorToCMYK(color, cmyk);
}

void GfxDeviceRGBColorSpace::getDefaultColor(GfxColor* color) {
    color->c[0] = color->c[1] = color->c[2] = 0;
}

//------------------------------------------------------------------------ CalRGB

GfxCalRGBColorSpace::GfxCalRGBColorSpace()
    : gammaR(1), gammaG(1), gammaB(1), mat{1, 0, 0, 0, 1, 0, 0, 0, 1} {}

GfxCalRGBColorSpace::~GfxCalRGBColorSpace() {}

GfxColorSpace* GfxCalRGBColorSpace::copy() {
    GfxCalRGBColorSpace* cs = new GfxCalRGBColorSpace();
    static_cast<GfxCIEPoints&>(*cs) = *this;
    cs->gammaR = gammaR;
    cs->gammaG = gammaG;
    cs->gammaB = gammaB;
    // The matrix is an array member, copied element by element.
    for (int i = 0; i < 9; ++i) {
        cs->mat[i] = mat[i];
    }
    return cs;
}

GfxColorSpace* GfxCalRGBColorSpace::parse(Array* arr, int recursion) {
    (void)recursion;
    auto readDict = [](GfxCalRGBColorSpace* cs, Dict* dict) {
        cs->readWhiteBlack(dict);
        double g[3];
        // Read into a local array first because the three gammas are separate fields. Unlike in
        // CalGray, Gamma must be an array here; a single number is ignored.
        if (readNumbers(dict, "Gamma", g, 3)) {
            cs->gammaR = g[0];
            cs->gammaG = g[1];
            cs->gammaB = g[2];
        }
        // Can be read straight into the space, and its result ignored, because a failed read
        // leaves the identity matrix as it was.
        readNumbers(dict, "Matrix", cs->mat, 9);
    };
    return parseCIEDict<GfxCalRGBColorSpace>(arr, "Bad CalRGB color space", readDict);
}

// The weights differ slightly from those of DeviceRGB: pure green gives 0.587 here and 0.59 there.
void GfxCalRGBColorSpace::getGray(GfxColor* color, GfxGray* gray) {
    *gray = roundClip(0.299 * color->c[0] + 0.587 * color->c[1] + 0.114 * color->c[2]);
}

void GfxCalRGBColorSpace::getRGB(GfxColor* color, GfxRGB* rgb) {
    rgbToRGB(color, rgb);
}

void GfxCalRGBColorSpace::getCMYK(GfxColor* color, GfxCMYK* cmyk) {
    rgbColorToCMYK(color, cmyk);
}

void GfxCalRGBColorSpace::getDefaultColor(GfxColor* color) {
    color->c[0] = color->c[1] = color->c[2] = 0;
}

//------------------------------------------------------------------------ DeviceCMYK

GfxDeviceCMYKColorSpace::GfxDeviceCMYKColorSpace() {}

GfxDeviceCMYKColorSpace::~GfxDeviceCMYKColorSpace() {}

GfxColorSpace* GfxDeviceCMYKColorSpace::copy() {
    return new GfxDeviceCMYKColorSpace();
}

// Starts from white and takes the inks away, black at full weight and the others by their share of
// luminosity: c = 0.5 with k = 0.2 gives 1 - 0.2 - 0.15 = 0.65. Heavy ink sums fall below 0 and
// are clipped to black. The cast makes the whole sum floating point, so it cannot overflow.
void GfxDeviceCMYKColorSpace::getGray(GfxColor* color, GfxGray* gray) {
    *gray = roundClip((double)gfxColorComp1 - color->c[3] - 0.3 * color->c[0] - 0.59 * color->c[1] -
                      0.11 * color->c[2]);
}

// Interpolates between the 16 corner colours, each weighted by how near the ink mix is to it. The
// weights add up to 1, as each ink contributes a factor and its complement. Half cyan alone takes
// half of corner 0 and half of corner 8: (0.5, 0.8392, 0.9687).
void GfxDeviceCMYKColorSpace::getRGB(GfxColor* color, GfxRGB* rgb) {
    // Components are not clipped before the blend; only the result is.
    double c = colToDbl(color->c[0]);
    double m = colToDbl(color->c[1]);
    double y = colToDbl(color->c[2]);
    double k = colToDbl(color->c[3]);
    double out[3] = {0, 0, 0};
    for (int corner = 0; corner < 16; ++corner) {
        // The bits must follow the table's index order, C as 8 down to K as 1.
        double w = ((corner & 8) ? c : 1 - c) * ((corner & 4) ? m : 1 - m) *
                   ((corner & 2) ? y : 1 - y) * ((corner & 1) ? k : 1 - k);
        // Just saves work: with pure inks most corners have no weight, and solid black uses a
        // single one.
        if (w == 0) {
            continue;
        }
        for (int j = 0; j < 3; ++j) {
            out[j] += w * cmykCorners[corner][j];
        }
    }
    // A component outside 0 to 1 gives some corners negative weights, c = 1.2 for instance giving
    // white -0.2, so the sum can leave the range.
    rgb->r = clip01(dblToCol(out[0]));
    rgb->g = clip01(dblToCol(out[1]));
    rgb->b = clip01(dblToCol(out[2]));
}

void GfxDeviceCMYKColorSpace::getCMYK(GfxColor* color, GfxCMYK* cmyk) {
    cmyk->c = clip01(color->c[0]);
    cmyk->m = clip01(color->c[1]);
    cmyk->y = clip01(color->c[2]);
    cmyk->k = clip01(color->c[3]);
}

void GfxDeviceCMYKColorSpace::getDefaultColor(GfxColor* color) {
    color->c[0] = color->c[1] = color->c[2] = 0;
    // Black is full K with no other ink. All zeros would be white, unlike in the gray and RGB
    // spaces.
    color->c[3] = gfxColorComp1;
}

//------------------------------------------------------------------------ Lab

GfxLabColorSpace::GfxLabColorSpace()
    : aMin(-100), aMax(100), bMin(-100), bMax(100), kr(1), kg(1), kb(1) {
    // The base class has already set the white point to (1, 1, 1), so the factors can be computed
    // here, replacing the placeholder 1s.
    computeFactors();
}

GfxLabColorSpace::~GfxLabColorSpace() {}

GfxColorSpace* GfxLabColorSpace::copy() {
    GfxLabColorSpace* cs = new GfxLabColorSpace();
    static_cast<GfxCIEPoints&>(*cs) = *this;
    cs->aMin = aMin;
    cs->aMax = aMax;
    cs->bMin = bMin;
    cs->bMax = bMax;
    cs->kr = kr;
    cs->kg = kg;
    cs->kb = kb;
    return cs;
}

// Each factor is the inverse of what the white point yields in that channel of the matrix getRGB
// uses, so that white comes out as 1 in all three. For the default white, the red denominator is
// 1.204782 and kr about 0.83. The factors depend on the white point, so this must run again
// whenever it changes.
void GfxLabColorSpace::computeFactors() {
    kr = safeInverse(3.240449 * whiteX - 1.537136 * whiteY - 0.498531 * whiteZ);
    kg = safeInverse(-0.969265 * whiteX + 1.876011 * whiteY + 0.041556 * whiteZ);
    kb = safeInverse(0.055643 * whiteX - 0.204026 * whiteY + 1.057229 * whiteZ);
}

GfxColorSpace* GfxLabColorSpace::parse(Array* arr, int recursion) {
    (void)recursion;
    auto readDict = [](GfxLabColorSpace* cs, Dict* dict) {
        cs->readWhiteBlack(dict);
        double range[4];
        if (readNumbers(dict, "Range", range, 4)) {
            cs->aMin = range[0];
            cs->aMax = range[1];
            cs->bMin = range[2];
            cs->bMax = range[3];
        }
        // Must come after readWhiteBlack, since the constructor's factors belong to the default
        // white point.
        cs->computeFactors();
    };
    return parseCIEDict<GfxLabColorSpace>(arr, "Bad Lab color space", readDict);
}

// Goes from Lab to XYZ, scaled by the white point, then to linear RGB, then through a square root
// as gamma. The components hold L, a and b in their own units, not 0 to 1. For L = 50 with a = b =
// 0, all three t values are about 0.569, their cube is 0.184, and each channel ends near 0.429.
void GfxLabColorSpace::getRGB(GfxColor* color, GfxRGB* rgb) {
    double t1 = (colToDbl(color->c[0]) + 16) / 116;
    double t2 = t1 + colToDbl(color->c[1]) / 500;
    double t3 = t1 - colToDbl(color->c[2]) / 200;
    auto f = [](double t) {
        // The cube and the straight line meet at t = 6/29, where both give about 0.00886. L = 0
        // gives t = 4/29, which the line maps to 0, so black has no light.
        return t >= 6.0 / 29.0 ? t * t * t : (108.0 / 841.0) * (t - 4.0 / 29.0);
    };
    double X = whiteX * f(t2);
    double Y = whiteY * f(t1);
    double Z = whiteZ * f(t3);
    double r = 3.240449 * X - 1.537136 * Y - 0.498531 * Z;
    double g = -0.969265 * X + 1.876011 * Y + 0.041556 * Z;
    double b = 0.055643 * X - 0.204026 * Y + 1.057229 * Z;
    auto finish = [](double v, double k) {
        v *= k;
        // Clipping comes before the root because colours outside the RGB gamut give negative
        // values here, whose root would be NaN. The negated test catches a NaN input too.
        if (!(v > 0)) {
            v = 0;
        } else if (v > 1) {
            v = 1;
        }
        return dblToCol(sqrt(v));
    };
    rgb->r = finish(r, kr);
    rgb->g = finish(g, kg);
    rgb->b = finish(b, kb);
}

// Works on the RGB result, so the gray already reflects the white scaling and the clipping done
// there.
void GfxLabColorSpace::getGray(GfxColor* color, GfxGray* gray) {
    GfxRGB rgb;
    getRGB(color, &rgb);
    *gray = roundClip(0.299 * rgb.r + 0.587 * rgb.g + 0.114 * rgb.b);
}

void GfxLabColorSpace::getCMYK(GfxColor* color, GfxCMYK* cmyk) {
    GfxRGB rgb;
    getRGB(color, &rgb);
    rgbToCMYK(rgb, cmyk);
}

void GfxLabColorSpace::getDefaultColor(GfxColor* color) {
    color->c[0] = 0;
    // The default is 0 moved to the nearest end of the range when the range excludes it: 10 to 50
    // gives 10, and -50 to -5 gives -5.
    double a = aMin > 0 ? aMin : aMax < 0 ? aMax : 0;
    double b = bMin > 0 ? bMin : bMax < 0 ? bMax : 0;
    color->c[1] = dblToCol(a);
    color->c[2] = dblToCol(b);
}

void GfxLabColorSpace::getDefaultRanges(double* decodeLow, double* decodeRange, int maxImgPixel) {
    (void)maxImgPixel;
    // L spans 0 to 100 and a and b their own Range, as a low end and a width: the default -100 to
    // 100 is stored as -100 and 200. Both arrays need room for three entries.
    decodeLow[0] = 0;
    decodeRange[0] = 100;
    decodeLow[1] = aMin;
    decodeRange[1] = aMax - aMin;
    decodeLow[2] = bMin;
    decodeRange[2] = bMax - bMin;
}
