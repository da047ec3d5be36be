/*
 * Turns a pattern object from a resource dictionary into a GfxPattern. GfxPattern::parse reads
 * PatternType and hands the same object to the tiling or the shading subclass, whose parse reads
 * the entries, builds the pattern and gives it a first name; null comes back where the object
 * cannot be used. Missing numbers are replaced by defaults. copy rebuilds a pattern through its
 * constructor and then carries over the fields that the constructor does not take.
 */
#include "gfx/GfxPattern.h"

#include "gfx/GfxShading.h"
#include "gfx/internal/ObjectDict.h"
#include "pdf/Error.h"

#include <cstring>

namespace {

// When dict[key] is an array of exactly n elements, its numbers replace out position by
// position (other elements leave theirs) and the result is true; otherwise false.
bool overlayNumbers(Dict* dict, const char* key, double* out, int n) {
    Object obj1;
    // out must hold its defaults before the call. A Matrix of [2 0 0 2 /X 5] laid over the
    // identity gives 2 0 0 2 0 5, as the name leaves the 0 already there; an array of another
    // length changes nothing.
    bool ok = dict->lookup(key, &obj1)->isArray() && obj1.arrayGetLength() == n;
    for (int i = 0; ok && i < n; ++i) {
        Object obj2;
        if (obj1.arrayGet(i, &obj2)->isNum()) {
            out[i] = obj2.getNum();
        }
        obj2.free();
    }
    obj1.free();
    return ok;
}

// The pattern matrix: the identity, overlaid by a Matrix of 6 elements.
void readPatternMatrix(Dict* dict, double* matrix) {
    const double identity[6] = {1, 0, 0, 1, 0, 0};
    memcpy(matrix, identity, sizeof(identity));
    overlayNumbers(dict, "Matrix", matrix, 6);
}

// dict[key] when it is a number (an integer when integer is set), else dflt after reporting
// msg.
double numberOrReport(Dict* dict, const char* key, bool integer, double dflt,
                      ErrorCategory category, const char* msg) {
    Object obj;
    dict->lookup(key, &obj);
    double v = dflt;
    // The integer test turns away real numbers, so a PaintType of 2.0 is reported and becomes the
    // default.
    if (integer ? obj.isInt() : obj.isNum()) {
        v = obj.getNum();
    } else {
        error(category, -1, msg);
    }
    obj.free();
    return v;
}

} // namespace

GfxPattern::GfxPattern(int typeA) : type(typeA) {
    memset(name, 0, sizeof(name));
}

GfxPattern::~GfxPattern() {}

void GfxPattern::setName(const char* nameA) {
    // Clearing the whole buffer supplies the terminator, since strncpy adds none when the name
    // fills its 63 bytes. nameA must not point into this object's own buffer, which is already
    // empty when it is read.
    memset(name, 0, sizeof(name));
    if (nameA) {
        strncpy(name, nameA, sizeof(name) - 1);
    }
}

GfxPattern* GfxPattern::parse(Object* obj) {
    Dict* dict = dictOrStreamDict(obj);
    if (!dict) {
        return nullptr;
    }
    Object obj1;
    dict->lookup("PatternType", &obj1);
    GfxPattern* pattern = nullptr;
    // The whole object is passed on, not just dict, because each subclass tests its kind: a tiling
    // pattern has to be a stream and a shading pattern a dictionary. Any other PatternType gives
    // null without a report here.
    if (obj1.isInt() && obj1.getInt() == 1) {
        pattern = GfxTilingPattern::parse(obj);
    } else if (obj1.isInt() && obj1.getInt() == 2) {
        pattern = GfxShadingPattern::parse(obj);
    }
    obj1.free();
    return pattern;
}

//------------------------------------------------------------------------ tiling

GfxTilingPattern* GfxTilingPattern::parse(Object* patObj) {
    if (!patObj->isStream()) {
        return nullptr;
    }
    Dict* dict = patObj->streamGetDict();

    int paintTypeA = (int)numberOrReport(dict, "PaintType", true, 1, catSyntaxWarning,
                                         "Invalid or missing PaintType in pattern");
    int tilingTypeA = (int)numberOrReport(dict, "TilingType", true, 1, catSyntaxWarning,
                                          "Invalid or missing TilingType in pattern");

    double bboxA[4] = {0, 0, 1, 1};
    if (!overlayNumbers(dict, "BBox", bboxA, 4)) {
        error(catSyntaxError, -1, "Invalid or missing BBox in pattern");
    }

    double xStepA = numberOrReport(dict, "XStep", false, 1, catSyntaxError,
                                   "Invalid or missing XStep in pattern");
    double yStepA = numberOrReport(dict, "YStep", false, 1, catSyntaxError,
                                   "Invalid or missing YStep in pattern");

    Object resDictA;
    if (!dict->lookup("Resources", &resDictA)->isDict()) {
        resDictA.free();
        // A null object is still valid to copy, so the constructor call below needs no special
        // case and getResDict later returns null.
        resDictA.initNull();
        error(catSyntaxError, -1, "Invalid or missing Resources in pattern");
    }

    double matrixA[6];
    readPatternMatrix(dict, matrixA);

    GfxTilingPattern* pat = new GfxTilingPattern(paintTypeA, tilingTypeA, bboxA, xStepA, yStepA,
                                                 &resDictA, matrixA, patObj, "TilingPattern");
    resDictA.free();
    return pat;
}

GfxTilingPattern::GfxTilingPattern(int paintTypeA, int tilingTypeA, double* bboxA, double xStepA,
                                   double yStepA, Object* resDictA, double* matrixA,
                                   Object* contentStreamA, const char* nameA)
    : GfxPattern(1), paintType(paintTypeA), tilingType(tilingTypeA), xStep(xStepA), yStep(yStepA) {
    for (int i = 0; i < 4; ++i) {
        bbox[i] = bboxA[i];
    }
    for (int i = 0; i < 6; ++i) {
        matrix[i] = matrixA[i];
    }
    // The parser frees its resDictA right after construction, so the pattern holds copies of its
    // own, which the destructor frees.
    resDictA->copy(&resDict);
    contentStreamA->copy(&contentStream);
    setName(nameA);
}

GfxTilingPattern::~GfxTilingPattern() {
    resDict.free();
    contentStream.free();
}

GfxPattern* GfxTilingPattern::copy() {
    auto* twin = new GfxTilingPattern(paintType, tilingType, bbox, xStep, yStep, &resDict, matrix,
                                      &contentStream, name);
    // The constructor takes neither the cell nor the space, so both are set afterwards. The
    // recorded cell is shared rather than duplicated: it is const, and a later setCell on either
    // pattern replaces only that pattern's pointer.
    twin->cell = cell;
    twin->setSpace(space);
    return twin;
}

//------------------------------------------------------------------------ shading

GfxShadingPattern* GfxShadingPattern::parse(Object* patObj) {
    if (!patObj->isDict()) {
        return nullptr;
    }
    Dict* dict = patObj->getDict();
    Object obj1;
    dict->lookup("Shading", &obj1);
    // The shading comes first, as there is no pattern to build without it. obj1 is freed before
    // the test, so both outcomes leave it ready for reuse.
    GfxShading* shadingA = GfxShading::parse(&obj1);
    obj1.free();
    if (!shadingA) {
        return nullptr;
    }
    double matrixA[6];
    readPatternMatrix(dict, matrixA);
    auto* pattern = new GfxShadingPattern(shadingA, matrixA, "ShadingPattern");
    // Only presence counts: any value other than null sets the flag, and its contents are not
    // read.
    pattern->extGState = !dict->lookup("ExtGState", &obj1)->isNull();
    obj1.free();
    return pattern;
}

GfxShadingPattern::GfxShadingPattern(GfxShading* shadingA, double* matrixA, const char* nameA)
    : GfxPattern(2), shading(shadingA) {
    for (int i = 0; i < 6; ++i) {
        matrix[i] = matrixA[i];
    }
    setName(nameA);
}

GfxShadingPattern::~GfxShadingPattern() {
    delete shading;
}

GfxPattern* GfxShadingPattern::copy() {
    // Each pattern deletes its shading in the destructor, so the copy needs a shading of its own;
    // with a shared pointer it would be deleted twice.
    auto* pattern = new GfxShadingPattern(shading ? shading->copy() : nullptr, matrix, name);
    pattern->extGState = extGState;
    return pattern;
}
