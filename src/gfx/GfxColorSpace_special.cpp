// ICCBased, Indexed, Separation, DeviceN and Pattern spaces, and the colour-space parser.
#include "pdf/Stream.h"
#include "gfx/Function.h"
#include "gfx/GfxColorSpace.h"
#include "pdf/Error.h"
#include "pdf/GString.h"
#include "pdf/gmem.h"

#include <cstring>

namespace {

// Builds colour spaces from PDF names and arrays and converts the colours of those that are
// defined through another space. The general parser picks a kind by name and hands the array to
// that kind's own parser, which calls the general one again for a nested space with recursion + 1.
// Conversions follow the same nesting: a colour is turned into one of the nested space (passed on
// as it is, looked up in a byte table, or run through a function), and that space delivers gray,
// RGB or CMYK. Pattern alone converts nothing. A space owns its nested spaces, names and function,
// so a parser must either hand such parts to a constructor or delete them before it returns null.
const int maxColorSpaceRecursion = 8;

// The second name is the abbreviation that inline images may use, such as G for DeviceGray. Kinds
// that have none leave b null, and the short-circuit keeps null from reaching the object.
bool isName(Object* obj, const char* a, const char* b = nullptr) {
    return obj->isName(a) || (b && obj->isName(b));
}

// Overprint bit of a process colorant, 0 for any other name.
unsigned int processColorantMask(const char* name) {
    // One bit per plate, so that masks can be combined with OR: Cyan and Yellow together give 1 |
    // 4 = 5, and all four give 0x0f. The match is exact, including case, and callers treat the
    // result 0 as "not a process colour".
    if (!strcmp(name, "Cyan")) {
        return 1;
    }
    if (!strcmp(name, "Magenta")) {
        return 2;
    }
    if (!strcmp(name, "Yellow")) {
        return 4;
    }
    if (!strcmp(name, "Black")) {
        return 8;
    }
    return 0;
}

// Elements 2 and 3 of a Separation or DeviceN array: the alternate space and the tint
// transform, whose outputs must fit a colour. False after a report (altMsg or funcMsg), with
// nothing left allocated.
bool parseAltAndFunc(Array* arr, int recursion, const char* altMsg, const char* funcMsg,
                     GfxColorSpace** altA, Function** funcA) {
    // Reads elements 2 and 3 without a length check, so the caller must have made sure that the
    // array has at least four elements. The results may be used only after true: on a later
    // failure *altA still holds the address of the space that was deleted here.
    Object obj1;
    arr->get(2, &obj1);
    *altA = GfxColorSpace::parse(&obj1, recursion + 1);
    obj1.free();
    if (!*altA) {
        error(catSyntaxError, -1, altMsg);
        return false;
    }
    arr->get(3, &obj1);
    *funcA = Function::parse(&obj1, 0);
    obj1.free();
    if (!*funcA) {
        delete *altA;
        return false;
    }
    // Callers pass the function an output buffer of gfxColorMaxComps doubles, so a function with
    // more outputs would write past its end.
    if ((*funcA)->getOutputSize() > gfxColorMaxComps) {
        error(catSyntaxError, -1, funcMsg);
        delete *funcA;
        delete *altA;
        return false;
    }
    return true;
}

// Tint-transform outputs to a colour of the alternate space.
void outputsToAltColor(const double* out, GfxColorSpace* alt, GfxColor* altColor) {
    // Writes just the components the alternate has and leaves the rest of altColor as they were.
    // Values are not clipped to 0..1, because an alternate such as Lab has larger ranges: 0.5
    // becomes 32768 and 50 becomes 3276800.
    int n = alt->getNComps();
    for (int i = 0; i < n && i < gfxColorMaxComps; ++i) {
        altColor->c[i] = dblToCol(out[i]);
    }
}

} // namespace

//------------------------------------------------------------------------ parser

GfxColorSpace* GfxColorSpace::parse(Object* csObj, int recursion) {
    // An array can contain itself through an indirect reference, which would recurse without end.
    // The outermost call has level 0, so levels 0 to 8 are accepted and the ninth nested space is
    // refused.
    if (recursion > maxColorSpaceRecursion) {
        error(catSyntaxError, -1, "Loop detected in color space objects");
        return nullptr;
    }
    // A bare name works only for spaces that need no parameters. A bare Pattern has no underlying
    // space, while a name such as Lab is reported as bad here because its dictionary would be
    // missing.
    if (csObj->isName()) {
        if (isName(csObj, "DeviceGray", "G")) {
            return new GfxDeviceGrayColorSpace();
        }
        if (isName(csObj, "DeviceRGB", "RGB")) {
            return new GfxDeviceRGBColorSpace();
        }
        if (isName(csObj, "DeviceCMYK", "CMYK")) {
            return new GfxDeviceCMYKColorSpace();
        }
        if (csObj->isName("Pattern")) {
            return new GfxPatternColorSpace(nullptr);
        }
        error(catSyntaxError, -1, "Bad color space '{0:s}'", csObj->getName());
        return nullptr;
    }
    if (csObj->isArray() && csObj->arrayGetLength() > 0) {
        Array* arr = csObj->getArray();
        Object obj1;
        // The first element selects the kind. The kind's parser gets the same recursion level,
        // since it still works on this array; the level rises only when it parses an element as a
        // space of its own.
        arr->get(0, &obj1);
        GfxColorSpace* cs = nullptr;
        if (!obj1.isName()) {
            error(catSyntaxError, -1, "Bad color space");
        } else if (isName(&obj1, "DeviceGray", "G")) {
            cs = new GfxDeviceGrayColorSpace();
        } else if (isName(&obj1, "DeviceRGB", "RGB")) {
            cs = new GfxDeviceRGBColorSpace();
        } else if (isName(&obj1, "DeviceCMYK", "CMYK")) {
            cs = new GfxDeviceCMYKColorSpace();
        } else if (obj1.isName("CalGray")) {
            cs = GfxCalGrayColorSpace::parse(arr, recursion);
        } else if (obj1.isName("CalRGB")) {
            cs = GfxCalRGBColorSpace::parse(arr, recursion);
        } else if (obj1.isName("Lab")) {
            cs = GfxLabColorSpace::parse(arr, recursion);
        } else if (obj1.isName("ICCBased")) {
            cs = GfxICCBasedColorSpace::parse(arr, recursion);
        } else if (isName(&obj1, "Indexed", "I")) {
            cs = GfxIndexedColorSpace::parse(arr, recursion);
        } else if (obj1.isName("Separation")) {
            cs = GfxSeparationColorSpace::parse(arr, recursion);
        } else if (obj1.isName("DeviceN")) {
            cs = GfxDeviceNColorSpace::parse(arr, recursion);
        } else if (obj1.isName("Pattern")) {
            cs = GfxPatternColorSpace::parse(arr, recursion);
        } else {
            error(catSyntaxError, -1, "Bad color space");
        }
        // The branches above only assign cs instead of returning, so that obj1 is freed on one
        // common path, whether cs is a new space or null.
        obj1.free();
        return cs;
    }
    error(catSyntaxError, -1, "Bad color space - expected name or array");
    return nullptr;
}

//------------------------------------------------------------------------ ICCBased

GfxICCBasedColorSpace::GfxICCBasedColorSpace(int nCompsA, GfxColorSpace* altA,
                                             Ref* iccProfileStreamA)
    : nComps(nCompsA), alt(altA) {
    if (iccProfileStreamA) {
        iccProfileStream = *iccProfileStreamA;
    } else {
        iccProfileStream.num = iccProfileStream.gen = 0;
    }
    for (int i = 0; i < 4; ++i) {
        rangeMin[i] = 0;
        rangeMax[i] = 1;
    }
}

GfxICCBasedColorSpace::~GfxICCBasedColorSpace() {
    delete alt;
}

// The constructor takes its alternate over, so the copy needs one of its own; sharing alt would
// delete it twice. The constructor also resets the ranges to 0..1, which is why they are copied
// afterwards.
GfxColorSpace* GfxICCBasedColorSpace::copy() {
    GfxICCBasedColorSpace* cs = new GfxICCBasedColorSpace(nComps, alt->copy(), &iccProfileStream);
    for (int i = 0; i < 4; ++i) {
        cs->rangeMin[i] = rangeMin[i];
        cs->rangeMax[i] = rangeMax[i];
    }
    return cs;
}

GfxColorSpace* GfxICCBasedColorSpace::parse(Array* arr, int recursion) {
    if (arr->getLength() < 2) {
        error(catSyntaxError, -1, "Bad ICCBased color space");
        return nullptr;
    }
    Ref iccRef = {0, 0};
    Object obj1;
    // The reference has to be read from the unresolved element, because get() below delivers the
    // stream itself. A stream without a reference keeps 0 0.
    if (arr->getNF(1, &obj1)->isRef()) {
        iccRef = obj1.getRef();
    }
    obj1.free();
    arr->get(1, &obj1);
    if (!obj1.isStream()) {
        error(catSyntaxError, -1, "Bad ICCBased color space (stream)");
        obj1.free();
        return nullptr;
    }
    // The dictionary comes from the stream in obj1, so obj1 is freed only after the last lookup,
    // that of Range, or on an early return.
    Dict* dict = obj1.streamGetDict();
    Object obj2;
    if (!dict->lookup("N", &obj2)->isInt()) {
        error(catSyntaxError, -1, "Bad ICCBased color space (N)");
        obj2.free();
        obj1.free();
        return nullptr;
    }
    int nCompsA = obj2.getInt();
    obj2.free();

    // A missing Alternate and one that fails to parse both leave altA null, and the device space
    // for N is then chosen below.
    GfxColorSpace* altA = nullptr;
    if (!dict->lookup("Alternate", &obj2)->isNull()) {
        altA = GfxColorSpace::parse(&obj2, recursion + 1);
    }
    obj2.free();
    // The range arrays hold four entries, so N is cut to 4 before it is used. With N = 5 and a
    // DeviceRGB alternate, the count becomes 4, the alternate's 3 no longer matches, and
    // DeviceCMYK takes its place.
    if (nCompsA > 4) {
        error(catSyntaxError, -1, "ICCBased color space with too many ({0:d} > 4) components",
              nCompsA);
        if (!altA) {
            altA = new GfxDeviceCMYKColorSpace();
        }
        nCompsA = 4;
    }
    // The profile's component count decides: an alternate that disagrees with it is replaced
    // by the device space of that count, and a count no device space has (0, 2, negative)
    // falls back to the alternate alone, so no consumer reads components that do not exist.
    if (altA && altA->getNComps() != nCompsA) {
        if (nCompsA == 1 || nCompsA == 3 || nCompsA == 4) {
            delete altA;
            altA = nullptr;
        } else {
            obj1.free();
            return altA;
        }
    }
    if (!altA) {
        if (nCompsA == 1) {
            altA = new GfxDeviceGrayColorSpace();
        } else if (nCompsA == 3) {
            altA = new GfxDeviceRGBColorSpace();
        } else if (nCompsA == 4) {
            altA = new GfxDeviceCMYKColorSpace();
        } else {
            error(catSyntaxError, -1, "Bad ICCBased color space - invalid N");
            obj1.free();
            return nullptr;
        }
    }
    GfxICCBasedColorSpace* cs = new GfxICCBasedColorSpace(nCompsA, altA, &iccRef);
    // Range holds a minimum and a maximum per component. Since nCompsA is at most 4 here, vals[8]
    // is large enough. The pairs are collected first and stored only if all are numbers, so one
    // bad element leaves all ranges at 0..1 instead of a mixture.
    if (dict->lookup("Range", &obj2)->isArray() && obj2.arrayGetLength() == 2 * nCompsA) {
        bool allNums = true;
        double vals[8];
        for (int i = 0; i < 2 * nCompsA; ++i) {
            Object obj3;
            obj2.arrayGet(i, &obj3);
            allNums = allNums && obj3.isNum();
            vals[i] = obj3.isNum() ? obj3.getNum() : 0;
            obj3.free();
        }
        if (allNums) {
            for (int i = 0; i < nCompsA; ++i) {
                cs->rangeMin[i] = vals[2 * i];
                cs->rangeMax[i] = vals[2 * i + 1];
            }
        }
    }
    obj2.free();
    obj1.free();
    return cs;
}

// The colour can be passed on unconverted, here and in the next two methods, because parse()
// accepts only an alternate with the same number of components.
void GfxICCBasedColorSpace::getGray(GfxColor* color, GfxGray* gray) {
    alt->getGray(color, gray);
}

void GfxICCBasedColorSpace::getRGB(GfxColor* color, GfxRGB* rgb) {
    alt->getRGB(color, rgb);
}

void GfxICCBasedColorSpace::getCMYK(GfxColor* color, GfxCMYK* cmyk) {
    alt->getCMYK(color, cmyk);
}

void GfxICCBasedColorSpace::getDefaultColor(GfxColor* color) {
    for (int i = 0; i < nComps && i < 4; ++i) {
        if (rangeMin[i] > 0) {
            color->c[i] = dblToCol(rangeMin[i]);
        } else if (rangeMax[i] < 0) {
            color->c[i] = dblToCol(rangeMax[i]);
        } else {
            color->c[i] = 0;
        }
    }
}

// Image decoding follows the alternate's ranges, not rangeMin and rangeMax, which affect only the
// default colour.
void GfxICCBasedColorSpace::getDefaultRanges(double* decodeLow, double* decodeRange,
                                             int maxImgPixel) {
    alt->getDefaultRanges(decodeLow, decodeRange, maxImgPixel);
}

//------------------------------------------------------------------------ Indexed

GfxIndexedColorSpace::GfxIndexedColorSpace(GfxColorSpace* baseA, int indexHighA)
    : base(baseA), indexHigh(indexHighA), lookup(nullptr) {
    // An index is painted as a colour of the base, so the base decides which plates are touched.
    overprintMask = base->getOverprintMask();
    int n = base->getNComps();
    int entries = indexHigh + 1;
    // Entries lie one after another with n bytes each: an indexHigh of 255 over three components
    // needs 256 * 3 = 768 bytes. The fallbacks to 1 keep the size positive when there are no
    // entries or no components.
    lookup = (unsigned char*)gmallocn(entries > 0 ? entries * (n > 0 ? n : 1) : 1, 1);
}

GfxIndexedColorSpace::~GfxIndexedColorSpace() {
    delete base;
    gfree(lookup);
}

// The copy's table is sized by the current indexHigh, which parse() may have lowered for short
// data, so exactly the usable entries are allocated and copied.
GfxColorSpace* GfxIndexedColorSpace::copy() {
    GfxIndexedColorSpace* cs = new GfxIndexedColorSpace(base->copy(), indexHigh);
    int n = base->getNComps();
    if (indexHigh >= 0 && n > 0) {
        memcpy(cs->lookup, lookup, (size_t)(indexHigh + 1) * (size_t)n);
    }
    return cs;
}

GfxColorSpace* GfxIndexedColorSpace::parse(Array* arr, int recursion) {
    if (arr->getLength() != 4) {
        error(catSyntaxError, -1, "Bad Indexed color space");
        return nullptr;
    }
    Object obj1;
    arr->get(1, &obj1);
    GfxColorSpace* baseA = GfxColorSpace::parse(&obj1, recursion + 1);
    obj1.free();
    // A base without components (a Pattern space) gives entries of no bytes.
    if (baseA && baseA->getNComps() <= 0) {
        delete baseA;
        baseA = nullptr;
    }
    if (!baseA) {
        error(catSyntaxError, -1, "Bad Indexed color space (base color space)");
        return nullptr;
    }
    if (!arr->get(2, &obj1)->isInt()) {
        error(catSyntaxError, -1, "Bad Indexed color space (hival)");
        obj1.free();
        delete baseA;
        return nullptr;
    }
    int indexHighA = obj1.getInt();
    obj1.free();
    if (indexHighA < 0 || indexHighA > 255) {
        error(catSyntaxError, -1, "Bad Indexed color space (invalid indexHigh value)");
        delete baseA;
        return nullptr;
    }
    // From here on cs owns baseA, so the error paths below delete cs alone. The table is allocated
    // for the full indexHighA; lowering cs->indexHigh later does not shrink it.
    GfxIndexedColorSpace* cs = new GfxIndexedColorSpace(baseA, indexHighA);
    int n = baseA->getNComps();
    arr->get(3, &obj1);
    if (obj1.isStream()) {
        obj1.streamReset();
        bool shortData = false;
        // The loop runs to indexHighA, not cs->indexHigh, which changes inside it. At the end of
        // the data the entry being read is filled up with 0xff but not counted, and the outer loop
        // stops. With three components and 10 bytes, entries 0 to 2 are complete, entry 3 breaks
        // off, and indexHigh becomes 2.
        for (int i = 0; i <= indexHighA && !shortData; ++i) {
            for (int j = 0; j < n; ++j) {
                int x = obj1.streamGetChar();
                if (x == EOF) {
                    error(catSyntaxError, -1,
                          "Bad Indexed color space (lookup table stream too short)");
                    x = 0xff;
                    if (!shortData) {
                        cs->indexHigh = i - 1;
                        shortData = true;
                    }
                }
                cs->lookup[i * n + j] = (unsigned char)x;
            }
        }
        obj1.streamClose();
    } else if (obj1.isString()) {
        int len = obj1.getString()->getLength();
        if (len < (indexHighA + 1) * n) {
            error(catSyntaxError, -1, "Bad Indexed color space (lookup table string too short)");
            // Division drops an incomplete last entry: 10 bytes with n = 3 give 10 / 3 - 1 = 2, so
            // 9 bytes are copied for entries 0 to 2. Two bytes give -1, which skips the copy and
            // is refused below. n cannot be 0, as bases without components were rejected above.
            cs->indexHigh = len / n - 1;
        }
        if (cs->indexHigh >= 0) {
            memcpy(cs->lookup, obj1.getString()->getCString(), (size_t)(cs->indexHigh + 1) * n);
        }
    } else {
        error(catSyntaxError, -1, "Bad Indexed color space (lookup table)");
        obj1.free();
        delete cs;
        return nullptr;
    }
    obj1.free();
    // A table without one complete entry has nothing to look up.
    if (cs->indexHigh < 0) {
        delete cs;
        return nullptr;
    }
    return cs;
}

// Adding 0.5 before the cast rounds to the nearest index, so 2.5 selects entry 3. Both limits are
// tested before the cast, which keeps idx inside the table for any colour. Each byte is then
// spread over the base's decode range: 128 in a range of 0..1 is 0.50196, or 32896 as a component.
GfxColor* GfxIndexedColorSpace::mapColorToBase(GfxColor* color, GfxColor* baseColor) {
    double low[gfxColorMaxComps], range[gfxColorMaxComps];
    int n = base->getNComps();
    base->getDefaultRanges(low, range, indexHigh);
    double v = colToDbl(color->c[0]) + 0.5;
    int idx = v <= 0 ? 0 : v >= indexHigh ? indexHigh : (int)v;
    const unsigned char* p = &lookup[idx * n];
    for (int i = 0; i < n; ++i) {
        baseColor->c[i] = dblToCol(low[i] + (p[i] / 255.0) * range[i]);
    }
    return baseColor;
}

void GfxIndexedColorSpace::getGray(GfxColor* color, GfxGray* gray) {
    GfxColor color2;
    base->getGray(mapColorToBase(color, &color2), gray);
}

void GfxIndexedColorSpace::getRGB(GfxColor* color, GfxRGB* rgb) {
    GfxColor color2;
    base->getRGB(mapColorToBase(color, &color2), rgb);
}

void GfxIndexedColorSpace::getCMYK(GfxColor* color, GfxCMYK* cmyk) {
    GfxColor color2;
    base->getCMYK(mapColorToBase(color, &color2), cmyk);
}

void GfxIndexedColorSpace::getDefaultColor(GfxColor* color) {
    color->c[0] = 0;
}

// A range as wide as the largest sample makes the decoded value equal to the sample, so samples
// serve directly as indices: for 4-bit samples, 7 / 15 * 15 = 7.
void GfxIndexedColorSpace::getDefaultRanges(double* decodeLow, double* decodeRange,
                                            int maxImgPixel) {
    decodeLow[0] = 0;
    decodeRange[0] = maxImgPixel;
}

//------------------------------------------------------------------------ Separation

GfxSeparationColorSpace::GfxSeparationColorSpace(GString* nameA, GfxColorSpace* altA,
                                                 Function* funcA)
    : name(nameA), alt(altA), func(funcA), nonMarking(0) {
    // cmp() gives 0 for equal strings, hence the negation. A name that is not a process colorant
    // gets all four plates, since its alternate colour may use any of them; Magenta gets just 2.
    nonMarking = !name->cmp("None");
    unsigned int mask = processColorantMask(name->getCString());
    overprintMask = mask ? mask : 0x0f;
}

GfxSeparationColorSpace::GfxSeparationColorSpace(GString* nameA, GfxColorSpace* altA,
                                                 Function* funcA, int nonMarkingA,
                                                 unsigned int overprintMaskA)
    : name(nameA), alt(altA), func(funcA), nonMarking(nonMarkingA) {
    overprintMask = overprintMaskA;
}

GfxSeparationColorSpace::~GfxSeparationColorSpace() {
    delete name;
    delete alt;
    delete func;
}

// Name, alternate and function are duplicated because each space deletes its own. The second
// constructor carries the flag and the mask over instead of deriving them from the name again.
GfxColorSpace* GfxSeparationColorSpace::copy() {
    return new GfxSeparationColorSpace(name->copy(), alt->copy(), func->copy(), nonMarking,
                                       overprintMask);
}

GfxColorSpace* GfxSeparationColorSpace::parse(Array* arr, int recursion) {
    if (arr->getLength() != 4) {
        error(catSyntaxError, -1, "Bad Separation color space");
        return nullptr;
    }
    Object obj1;
    if (!arr->get(1, &obj1)->isName()) {
        error(catSyntaxError, -1, "Bad Separation color space (name)");
        obj1.free();
        return nullptr;
    }
    GString* nameA = new GString(obj1.getName());
    obj1.free();
    GfxColorSpace* altA;
    Function* funcA;
    if (!parseAltAndFunc(arr, recursion, "Bad Separation color space (alternate color space)",
                         "Bad Separation color space (function)", &altA, &funcA)) {
        // parseAltAndFunc() has already cleaned up its own results, so only the name is left to
        // delete.
        delete nameA;
        return nullptr;
    }
    return new GfxSeparationColorSpace(nameA, altA, funcA);
}

// Both buffers have full size and start at zero, so a function with fewer outputs than the
// alternate has components leaves the remaining ones 0. Components of altColor beyond the
// alternate's count stay untouched, which is why the conversions below clear the colour first.
void GfxSeparationColorSpace::mapTintToAlt(double tint, GfxColor* altColor) {
    double in[gfxColorMaxComps] = {tint};
    double out[gfxColorMaxComps] = {0};
    func->transform(in, out);
    outputsToAltColor(out, alt, altColor);
}

void GfxSeparationColorSpace::getGray(GfxColor* color, GfxGray* gray) {
    GfxColor color2;
    memset(&color2, 0, sizeof(color2));
    mapTintToAlt(colToDbl(color->c[0]), &color2);
    alt->getGray(&color2, gray);
}

void GfxSeparationColorSpace::getRGB(GfxColor* color, GfxRGB* rgb) {
    GfxColor color2;
    memset(&color2, 0, sizeof(color2));
    mapTintToAlt(colToDbl(color->c[0]), &color2);
    alt->getRGB(&color2, rgb);
}

void GfxSeparationColorSpace::getCMYK(GfxColor* color, GfxCMYK* cmyk) {
    GfxColor color2;
    memset(&color2, 0, sizeof(color2));
    mapTintToAlt(colToDbl(color->c[0]), &color2);
    alt->getCMYK(&color2, cmyk);
}

// The initial tint is 1.0, full colorant, unlike the 0 that an Indexed space starts with.
void GfxSeparationColorSpace::getDefaultColor(GfxColor* color) {
    color->c[0] = gfxColorComp1;
}

//------------------------------------------------------------------------ DeviceN

GfxDeviceNColorSpace::GfxDeviceNColorSpace(int nCompsA, GString** namesA, GfxColorSpace* altA,
                                           Function* funcA)
    : nComps(nCompsA), alt(altA), func(funcA), nonMarking(1) {
    overprintMask = 0;
    // The pointers are copied out of namesA, so the caller's array may be a local one, but its
    // strings now belong to this space. nCompsA must not exceed gfxColorMaxComps, the size of
    // names.
    for (int i = 0; i < gfxColorMaxComps; ++i) {
        names[i] = i < nComps ? namesA[i] : nullptr;
    }
    // The space is non-marking only if no name differs from None. The mask gathers bits: Cyan and
    // Black give 1 | 8 = 9. Once it is 0x0f, a later process colorant cannot narrow it, so the
    // order of the names does not matter.
    for (int i = 0; i < nComps; ++i) {
        const char* n = names[i]->getCString();
        if (strcmp(n, "None")) {
            nonMarking = 0;
        }
        // A spot colorant (or None) may touch every plate.
        unsigned int mask = processColorantMask(n);
        overprintMask = mask ? (overprintMask | mask) : 0x0f;
    }
}

GfxDeviceNColorSpace::GfxDeviceNColorSpace(int nCompsA, GString** namesA, GfxColorSpace* altA,
                                           Function* funcA, int nonMarkingA,
                                           unsigned int overprintMaskA)
    : nComps(nCompsA), alt(altA), func(funcA), nonMarking(nonMarkingA) {
    overprintMask = overprintMaskA;
    for (int i = 0; i < gfxColorMaxComps; ++i) {
        names[i] = i < nComps ? namesA[i]->copy() : nullptr;
    }
}

GfxDeviceNColorSpace::~GfxDeviceNColorSpace() {
    for (int i = 0; i < nComps; ++i) {
        delete names[i];
    }
    delete alt;
    delete func;
}

// Passes its own names array, which is fine because this constructor duplicates the strings; with
// the constructor that takes them over, both spaces would delete the same ones.
GfxColorSpace* GfxDeviceNColorSpace::copy() {
    return new GfxDeviceNColorSpace(nComps, names, alt->copy(), func->copy(), nonMarking,
                                    overprintMask);
}

GfxColorSpace* GfxDeviceNColorSpace::parse(Array* arr, int recursion) {
    if (arr->getLength() != 4 && arr->getLength() != 5) {
        error(catSyntaxError, -1, "Bad DeviceN color space");
        return nullptr;
    }
    Object obj1;
    if (!arr->get(1, &obj1)->isArray()) {
        error(catSyntaxError, -1, "Bad DeviceN color space (names)");
        obj1.free();
        return nullptr;
    }
    int nCompsA = obj1.arrayGetLength();
    // Names beyond the limit are dropped and the space is still built, as namesA, names and
    // GfxColor have room for 32 components.
    if (nCompsA > gfxColorMaxComps) {
        error(catSyntaxError, -1, "DeviceN color space with too many ({0:d} > {1:d}) components",
              nCompsA, gfxColorMaxComps);
        nCompsA = gfxColorMaxComps;
    }
    GString* namesA[gfxColorMaxComps];
    for (int i = 0; i < nCompsA; ++i) {
        Object obj2;
        if (!obj1.arrayGet(i, &obj2)->isName()) {
            error(catSyntaxError, -1, "Bad DeviceN color space (names)");
            obj2.free();
            obj1.free();
            // Only the entries before i have been filled; the rest of namesA is uninitialised and
            // must not be deleted.
            for (int j = 0; j < i; ++j) {
                delete namesA[j];
            }
            return nullptr;
        }
        namesA[i] = new GString(obj2.getName());
        obj2.free();
    }
    obj1.free();
    // Needed only when the alternate or the function fails. After success the strings belong to
    // the new space, and freeing them here would leave it with dangling names.
    auto freeNames = [&]() {
        for (int i = 0; i < nCompsA; ++i) {
            delete namesA[i];
        }
    };
    GfxColorSpace* altA;
    Function* funcA;
    if (!parseAltAndFunc(arr, recursion, "Bad DeviceN color space (alternate color space)",
                         "Bad DeviceN color space (function)", &altA, &funcA)) {
        freeNames();
        return nullptr;
    }
    return new GfxDeviceNColorSpace(nCompsA, namesA, altA, funcA);
}

// Runs all components through the tint transform at once, after turning them from fixed point into
// reals (32768 becomes 0.5). Unlike mapTintToAlt(), it clears altColor itself, so its callers can
// pass an uninitialised colour.
void GfxDeviceNColorSpace::toAlt(GfxColor* color, GfxColor* altColor) {
    double in[gfxColorMaxComps] = {0};
    double out[gfxColorMaxComps] = {0};
    for (int i = 0; i < nComps; ++i) {
        in[i] = colToDbl(color->c[i]);
    }
    func->transform(in, out);
    memset(altColor, 0, sizeof(*altColor));
    outputsToAltColor(out, alt, altColor);
}

void GfxDeviceNColorSpace::getGray(GfxColor* color, GfxGray* gray) {
    GfxColor color2;
    toAlt(color, &color2);
    alt->getGray(&color2, gray);
}

void GfxDeviceNColorSpace::getRGB(GfxColor* color, GfxRGB* rgb) {
    GfxColor color2;
    toAlt(color, &color2);
    alt->getRGB(&color2, rgb);
}

void GfxDeviceNColorSpace::getCMYK(GfxColor* color, GfxCMYK* cmyk) {
    GfxColor color2;
    toAlt(color, &color2);
    alt->getCMYK(&color2, cmyk);
}

void GfxDeviceNColorSpace::getDefaultColor(GfxColor* color) {
    for (int i = 0; i < nComps; ++i) {
        color->c[i] = gfxColorComp1;
    }
}

//------------------------------------------------------------------------ Pattern

GfxPatternColorSpace::GfxPatternColorSpace(GfxColorSpace* underA) : under(underA) {}

GfxPatternColorSpace::~GfxPatternColorSpace() {
    delete under;
}

GfxColorSpace* GfxPatternColorSpace::copy() {
    return new GfxPatternColorSpace(under ? under->copy() : nullptr);
}

// One element means no underlying space, two mean that the second is the space for the colour of
// an uncoloured pattern. If that one fails to parse, the whole space is refused, because a null
// underA would turn it into a coloured pattern.
GfxColorSpace* GfxPatternColorSpace::parse(Array* arr, int recursion) {
    if (arr->getLength() != 1 && arr->getLength() != 2) {
        error(catSyntaxError, -1, "Bad Pattern color space");
        return nullptr;
    }
    GfxColorSpace* underA = nullptr;
    if (arr->getLength() == 2) {
        Object obj1;
        arr->get(1, &obj1);
        underA = GfxColorSpace::parse(&obj1, recursion + 1);
        obj1.free();
        if (!underA) {
            error(catSyntaxError, -1, "Bad Pattern color space (underlying color space)");
            return nullptr;
        }
    }
    return new GfxPatternColorSpace(underA);
}

void GfxPatternColorSpace::getGray(GfxColor* color, GfxGray* gray) {
    (void)color;
    *gray = 0;
}

void GfxPatternColorSpace::getRGB(GfxColor* color, GfxRGB* rgb) {
    (void)color;
    rgb->r = rgb->g = rgb->b = 0;
}

void GfxPatternColorSpace::getCMYK(GfxColor* color, GfxCMYK* cmyk) {
    (void)color;
    // Black is put on the K plate alone, with no ink on the other three.
    cmyk->c = cmyk->m = cmyk->y = 0;
    cmyk->k = gfxColorComp1;
}

// With 0 components there is nothing to set, so a caller must not expect color to be initialised
// afterwards.
void GfxPatternColorSpace::getDefaultColor(GfxColor* color) {
    (void)color;
}
