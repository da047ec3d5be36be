#include "gfx/GfxPattern.h"

#include "gfx/GfxShading.h"
#include "gfx/internal/ObjectDict.h"
#include "pdf/Error.h"

#include <cstring>

namespace {

// Numbers of a matrix array of exactly 6 elements replace the identity position by position.
void readPatternMatrix(Dict* dict, double* matrix) {
    const double identity[6] = {1, 0, 0, 1, 0, 0};
    memcpy(matrix, identity, sizeof(identity));
    Object obj1;
    if (dict->lookup("Matrix", &obj1)->isArray() && obj1.arrayGetLength() == 6) {
        for (int i = 0; i < 6; ++i) {
            Object obj2;
            if (obj1.arrayGet(i, &obj2)->isNum()) {
                matrix[i] = obj2.getNum();
            }
            obj2.free();
        }
    }
    obj1.free();
}

} // namespace

GfxPattern::GfxPattern(int typeA) : type(typeA) {
    memset(name, 0, sizeof(name));
}

GfxPattern::~GfxPattern() {}

void GfxPattern::setName(const char* nameA) {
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
    Object obj1;

    int paintTypeA = 1;
    if (dict->lookup("PaintType", &obj1)->isInt()) {
        paintTypeA = obj1.getInt();
    } else {
        error(catSyntaxWarning, -1, "Invalid or missing PaintType in pattern");
    }
    obj1.free();

    int tilingTypeA = 1;
    if (dict->lookup("TilingType", &obj1)->isInt()) {
        tilingTypeA = obj1.getInt();
    } else {
        error(catSyntaxWarning, -1, "Invalid or missing TilingType in pattern");
    }
    obj1.free();

    double bboxA[4] = {0, 0, 1, 1};
    if (dict->lookup("BBox", &obj1)->isArray() && obj1.arrayGetLength() == 4) {
        for (int i = 0; i < 4; ++i) {
            Object obj2;
            if (obj1.arrayGet(i, &obj2)->isNum()) {
                bboxA[i] = obj2.getNum();
            }
            obj2.free();
        }
    } else {
        error(catSyntaxError, -1, "Invalid or missing BBox in pattern");
    }
    obj1.free();

    double xStepA = 1;
    if (dict->lookup("XStep", &obj1)->isNum()) {
        xStepA = obj1.getNum();
    } else {
        error(catSyntaxError, -1, "Invalid or missing XStep in pattern");
    }
    obj1.free();
    double yStepA = 1;
    if (dict->lookup("YStep", &obj1)->isNum()) {
        yStepA = obj1.getNum();
    } else {
        error(catSyntaxError, -1, "Invalid or missing YStep in pattern");
    }
    obj1.free();

    Object resDictA;
    if (!dict->lookup("Resources", &resDictA)->isDict()) {
        resDictA.free();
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
    resDictA->copy(&resDict);
    contentStreamA->copy(&contentStream);
    setName(nameA);
}

GfxTilingPattern::~GfxTilingPattern() {
    resDict.free();
    contentStream.free();
}

GfxPattern* GfxTilingPattern::copy() {
    return new GfxTilingPattern(paintType, tilingType, bbox, xStep, yStep, &resDict, matrix,
                                &contentStream, name);
}

//------------------------------------------------------------------------ shading

GfxShadingPattern* GfxShadingPattern::parse(Object* patObj) {
    if (!patObj->isDict()) {
        return nullptr;
    }
    Dict* dict = patObj->getDict();
    Object obj1;
    dict->lookup("Shading", &obj1);
    GfxShading* shadingA = GfxShading::parse(&obj1);
    obj1.free();
    if (!shadingA) {
        return nullptr;
    }
    double matrixA[6];
    readPatternMatrix(dict, matrixA);
    return new GfxShadingPattern(shadingA, matrixA, "ShadingPattern");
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
    return new GfxShadingPattern(shading ? shading->copy() : nullptr, matrix, name);
}
