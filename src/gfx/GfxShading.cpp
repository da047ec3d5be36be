/*
 * Parses shading dictionaries into GfxShading objects and computes their colours.
 * GfxShading::parse picks the subclass by ShadingType; the subclass reads its geometry and
 * functions, builds the object, and then the entries common to all types are read by init. The
 * helpers in shadingfuncs carry the function arrays through this: read allocates them, adopt moves
 * them into the new shading, copyAll duplicates them for a copy and release deletes them in the
 * destructor. getColor passes its parameters to eval, which runs the functions and gathers their
 * outputs into one colour.
 */
#include "gfx/GfxShading.h"

#include "gfx/Function.h"
#include "gfx/internal/ObjectDict.h"
#include "gfx/internal/ShadingFuncs.h"
#include "pdf/Dict.h"
#include "pdf/Error.h"
#include "pdf/Object.h"

#include <algorithm>
#include <cstring>

//------------------------------------------------------------------------ shared helpers

namespace shadingfuncs {

// Accepts one function or an array of up to gfxShadingMaxFuncs, and returns 1 on success. On a
// return of 0 the count is 0 and nothing stays allocated, so callers can leave at once. An empty
// array succeeds with a count of 0, as does a null entry when optional is set.
int read(Dict* dict, Function** funcs, int* nFuncs, bool optional) {
    *nFuncs = 0;
    Object obj1, obj2;
    dict->lookup("Function", &obj1);
    if (optional && obj1.isNull()) {
        return 1;
    }
    if (obj1.isArray()) {
        int len = obj1.arrayGetLength();
        if (len > gfxShadingMaxFuncs) {
            error(catSyntaxError, -1, "Invalid Function array in shading dictionary");
            obj1.free();
            return 0;
        }
        for (int i = 0; i < len; ++i) {
            Function* f = Function::parse(obj1.arrayGet(i, &obj2), 0);
            obj2.free();
            if (!f) {
                // Functions parsed before the failing one are deleted here: if the third of four
                // fails, the first two go and the count returns to 0.
                release(funcs, nFuncs);
                obj1.free();
                return 0;
            }
            funcs[(*nFuncs)++] = f;
        }
    } else {
        Function* f = Function::parse(&obj1, 0);
        if (!f) {
            obj1.free();
            return 0;
        }
        funcs[(*nFuncs)++] = f;
    }
    obj1.free();
    return 1;
}

// Clears the pointers and the count as well, so a second call on the same array does nothing.
void release(Function** funcs, int* nFuncs) {
    for (int i = 0; i < *nFuncs; ++i) {
        delete funcs[i];
        funcs[i] = nullptr;
    }
    *nFuncs = 0;
}

// How many values a function writes: a stitching function writes those of its subfunctions.
static int outputCount(Function* f) {
    // The first subfunction speaks for all of them, and it may be a stitching function itself, so
    // the loop descends. The limit of 16 steps makes it end however deep the nesting goes. A
    // stitching function without subfunctions counts as writing nothing.
    for (int depth = 0; f->getType() == 3 && depth < 16; ++depth) {
        StitchingFunction* sf = (StitchingFunction*)f;
        if (sf->getNumFuncs() < 1) {
            return 0;
        }
        f = sf->getFunc(0);
    }
    return f->getOutputSize();
}

// Runs the functions on the same inputs and sets every component of color, so the caller need not
// clear it beforehand.
void eval(Function** funcs, int nFuncs, double* in, int nIn, GfxColor* color) {
    double work[gfxColorMaxComps];
    for (int i = 0; i < gfxColorMaxComps; ++i) {
        work[i] = 0;
    }
    // Functions are handed full-size arrays, so one that takes more inputs than given reads
    // zeros and one with more outputs than the colour holds has the excess dropped.
    double args[funcMaxInputs];
    for (int i = 0; i < funcMaxInputs; ++i) {
        args[i] = i < nIn ? in[i] : 0;
    }
    // Components past the last one a function wrote stay zero: they are set without a
    // conversion, as most shadings fill three or four of the colour's components.
    int written = 0;
    for (int i = 0; i < nFuncs; ++i) {
        double out[funcMaxOutputs];
        for (int j = 0; j < funcMaxOutputs; ++j) {
            out[j] = 0;
        }
        funcs[i]->transform(args, out);
        int count = outputCount(funcs[i]);
        // The outputs of function i start at component i. Three functions of one output each fill
        // components 0, 1 and 2, and so does a single function of three outputs. With two
        // functions of two outputs each, the second overwrites component 1 and adds component 2,
        // so written ends at 3.
        for (int j = 0; j < count && i + j < gfxColorMaxComps; ++j) {
            work[i + j] = out[j];
            written = std::max(written, i + j + 1);
        }
    }
    for (int i = 0; i < written; ++i) {
        color->c[i] = dblToCol(work[i]);
    }
    for (int i = written; i < gfxColorMaxComps; ++i) {
        color->c[i] = 0;
    }
}

// Moves ownership: dst takes the pointers themselves, and the caller must not release src
// afterwards. Only the first nFuncs entries of src are read, as the parsers leave the rest unset;
// the remaining slots of dst become null.
void adopt(Function** dst, Function** src, int nFuncs) {
    for (int i = 0; i < gfxShadingMaxFuncs; ++i) {
        dst[i] = i < nFuncs ? src[i] : nullptr;
    }
}

// Each function is duplicated because both shadings release theirs in their destructors.
void copyAll(Function** dst, Function** src, int nFuncs) {
    for (int i = 0; i < gfxShadingMaxFuncs; ++i) {
        dst[i] = i < nFuncs ? src[i]->copy() : nullptr;
    }
}

// Reads one array element, freeing the temporary object, and gives dflt for anything that is not a
// number.
double number(Object* arr, int i, double dflt) {
    Object obj;
    double v = arr->arrayGet(i, &obj)->isNum() ? obj.getNum() : dflt;
    obj.free();
    return v;
}

} // namespace shadingfuncs

using namespace shadingfuncs;

//------------------------------------------------------------------------ base

GfxShading::GfxShading(int typeA)
    : type(typeA), colorSpace(nullptr), hasBackground(0), xMin(0), yMin(0), xMax(0), yMax(0),
      hasBBox(0) {
    memset(name, 0, sizeof(name));
    memset(&background, 0, sizeof(background));
}

// Copies the common part only; each subclass adds its own fields. The colour space is duplicated,
// as the destructor deletes it. The name is not carried over: the copy starts with an empty one.
GfxShading::GfxShading(GfxShading* shading) {
    memset(name, 0, sizeof(name));
    type = shading->type;
    colorSpace = shading->colorSpace ? shading->colorSpace->copy() : nullptr;
    background = shading->background;
    hasBackground = shading->hasBackground;
    xMin = shading->xMin;
    yMin = shading->yMin;
    xMax = shading->xMax;
    yMax = shading->yMax;
    hasBBox = shading->hasBBox;
}

GfxShading::~GfxShading() {
    delete colorSpace;
}

GfxShading* GfxShading::parse(Object* obj) {
    Dict* dict = dictOrStreamDict(obj);
    if (!dict) {
        return nullptr;
    }

    Object obj1;
    if (!dict->lookup("ShadingType", &obj1)->isInt()) {
        error(catSyntaxError, -1, "Invalid ShadingType in shading dictionary");
        obj1.free();
        return nullptr;
    }
    // The type is saved before obj1 is freed, as the switch and its messages still need it.
    int typeA = obj1.getInt();
    obj1.free();

    switch (typeA) {
    case 1:
        return GfxFunctionShading::parse(dict);
    case 2:
        return GfxAxialShading::parse(dict);
    case 3:
        return GfxRadialShading::parse(dict);
    case 4:
    case 5:
    case 6:
    case 7:
        // These types read their mesh from stream data, so a plain dictionary is refused. Types 1
        // to 3 are described by the dictionary alone and may come as either kind of object.
        if (!obj->isStream()) {
            error(catSyntaxError, -1, "Invalid Type {0:d} shading object", typeA);
            return nullptr;
        }
        if (typeA <= 5) {
            return GfxGouraudTriangleShading::parse(typeA, dict, obj->getStream());
        }
        return GfxPatchMeshShading::parse(typeA, dict, obj->getStream());
    default:
        error(catSyntaxError, -1, "Unknown shading type {0:d}", typeA);
        return nullptr;
    }
}

// Meant to run once on a newly built shading, whose colour space is still null: the assignment
// below does not delete an earlier one. It returns 0 only for a bad colour space; a faulty
// Background or BBox is reported and left out.
int GfxShading::init(Dict* dict) {
    Object obj1;
    dict->lookup("ColorSpace", &obj1);
    colorSpace = GfxColorSpace::parse(&obj1, 0);
    obj1.free();
    if (!colorSpace) {
        error(catSyntaxError, -1, "Bad color space in shading dictionary");
        return 0;
    }

    memset(&background, 0, sizeof(background));
    hasBackground = 0;
    if (dict->lookup("Background", &obj1)->isArray()) {
        // The colour space has to be parsed by now, as its component count decides whether
        // Background fits: with three components, an array of four numbers is reported and
        // hasBackground stays 0.
        int nComps = colorSpace->getNComps();
        if (obj1.arrayGetLength() == nComps && nComps <= gfxColorMaxComps) {
            hasBackground = 1;
            for (int i = 0; i < nComps; ++i) {
                background.c[i] = dblToCol(number(&obj1, i, 0));
            }
        } else {
            error(catSyntaxError, -1, "Bad Background in shading dictionary");
        }
    }
    obj1.free();

    xMin = yMin = xMax = yMax = 0;
    hasBBox = 0;
    if (dict->lookup("BBox", &obj1)->isArray()) {
        if (obj1.arrayGetLength() == 4) {
            // The numbers are stored in array order, and an element that is not a number becomes
            // 0.
            hasBBox = 1;
            xMin = number(&obj1, 0, 0);
            yMin = number(&obj1, 1, 0);
            xMax = number(&obj1, 2, 0);
            yMax = number(&obj1, 3, 0);
        } else {
            error(catSyntaxError, -1, "Bad BBox in shading dictionary");
        }
    }
    obj1.free();
    return 1;
}

//------------------------------------------------------------------------ function-based

GfxFunctionShading::GfxFunctionShading(double x0A, double y0A, double x1A, double y1A,
                                       double* matrixA, Function** funcsA, int nFuncsA)
    : GfxShading(1), x0(x0A), y0(y0A), x1(x1A), y1(y1A), nFuncs(nFuncsA) {
    // The matrix is copied, but the functions are taken over, so after this call the destructor is
    // what deletes them.
    memcpy(matrix, matrixA, sizeof(matrix));
    adopt(funcs, funcsA, nFuncs);
}

GfxFunctionShading::GfxFunctionShading(GfxFunctionShading* shading) : GfxShading(shading) {
    x0 = shading->x0;
    y0 = shading->y0;
    x1 = shading->x1;
    y1 = shading->y1;
    memcpy(matrix, shading->matrix, sizeof(matrix));
    nFuncs = shading->nFuncs;
    copyAll(funcs, shading->funcs, nFuncs);
}

GfxFunctionShading::~GfxFunctionShading() {
    release(funcs, &nFuncs);
}

GfxShading* GfxFunctionShading::copy() {
    return new GfxFunctionShading(this);
}

// A missing or malformed Domain or Matrix falls back silently to the unit square or the identity;
// only the functions can make this part fail. They are read last, so no earlier step has to
// release them.
GfxFunctionShading* GfxFunctionShading::parse(Dict* dict) {
    double x0A = 0, y0A = 0, x1A = 1, y1A = 1;
    Object obj1;
    if (dict->lookup("Domain", &obj1)->isArray() && obj1.arrayGetLength() == 4) {
        // Domain lists both x limits before the y limits, unlike the constructor's parameters: [0
        // 2 0 3] gives x0 = 0, x1 = 2, y0 = 0 and y1 = 3.
        x0A = number(&obj1, 0, 0);
        x1A = number(&obj1, 1, 1);
        y0A = number(&obj1, 2, 0);
        y1A = number(&obj1, 3, 1);
    }
    obj1.free();

    double matrixA[6] = {1, 0, 0, 1, 0, 0};
    if (dict->lookup("Matrix", &obj1)->isArray() && obj1.arrayGetLength() == 6) {
        for (int i = 0; i < 6; ++i) {
            // The default is the identity's value at the same position, so one bad element does
            // not disturb the others.
            matrixA[i] = number(&obj1, i, matrixA[i]);
        }
    }
    obj1.free();

    Function* funcsA[gfxShadingMaxFuncs];
    int nFuncsA;
    if (!read(dict, funcsA, &nFuncsA, false)) {
        return nullptr;
    }
    GfxFunctionShading* shading =
        new GfxFunctionShading(x0A, y0A, x1A, y1A, matrixA, funcsA, nFuncsA);
    return initOrDelete(shading, dict);
}

// x and y reach the functions as given; neither the matrix nor the domain is applied here, so the
// caller passes coordinates in the shading's domain.
void GfxFunctionShading::getColor(double x, double y, GfxColor* color) {
    double in[2] = {x, y};
    eval(funcs, nFuncs, in, 2, color);
}

//------------------------------------------------------------------------ axial and radial

namespace {

// What the axial and radial types read alike.
struct AxialParams {
    // Only the first nCoords elements are filled; for an axial shading the last two stay unset and
    // must not be read.
    double coords[6];
    double t0, t1;
    // Plain pointers that this struct does not delete: after a successful parse they belong to the
    // caller until a shading's constructor adopts them.
    Function* funcs[gfxShadingMaxFuncs];
    int nFuncs;
    int extend0, extend1;
};

// Coords (exactly nCoords numbers), Domain (t0, t1), Function and Extend; false after a
// report, with no function left allocated.
int parseAxialParams(Dict* dict, int nCoords, AxialParams* p) {
    Object obj1, obj2;
    if (!dict->lookup("Coords", &obj1)->isArray() || obj1.arrayGetLength() != nCoords) {
        error(catSyntaxError, -1, "Missing or invalid Coords in shading dictionary");
        obj1.free();
        return 0;
    }
    for (int i = 0; i < nCoords; ++i) {
        p->coords[i] = number(&obj1, i, 0);
    }
    obj1.free();

    // Domain is optional: without an array of two elements the range is 0 to 1, and within one an
    // element that is not a number takes the default of its own end.
    p->t0 = 0;
    p->t1 = 1;
    if (dict->lookup("Domain", &obj1)->isArray() && obj1.arrayGetLength() == 2) {
        p->t0 = number(&obj1, 0, 0);
        p->t1 = number(&obj1, 1, 1);
    }
    obj1.free();

    // Nothing after this point can fail, so the functions need no release on a later exit.
    if (!read(dict, p->funcs, &p->nFuncs, false)) {
        return 0;
    }

    p->extend0 = p->extend1 = 0;
    if (dict->lookup("Extend", &obj1)->isArray() && obj1.arrayGetLength() == 2) {
        // Anything but a boolean counts as false: [true 1] extends at the start and not at the
        // end. obj2 is freed between the two reads because it is used again.
        p->extend0 = obj1.arrayGet(0, &obj2)->isBool() && obj2.getBool();
        obj2.free();
        p->extend1 = obj1.arrayGet(1, &obj2)->isBool() && obj2.getBool();
        obj2.free();
    }
    obj1.free();
    return 1;
}

} // namespace

GfxAxialShading::GfxAxialShading(double x0A, double y0A, double x1A, double y1A, double t0A,
                                 double t1A, Function** funcsA, int nFuncsA, int extend0A,
                                 int extend1A)
    : GfxShading(2), x0(x0A), y0(y0A), x1(x1A), y1(y1A), t0(t0A), t1(t1A), nFuncs(nFuncsA),
      extend0(extend0A), extend1(extend1A) {
    adopt(funcs, funcsA, nFuncs);
}

// The base constructor copies the colour space, background and box; what follows is the axial
// part, with functions of its own.
GfxAxialShading::GfxAxialShading(GfxAxialShading* shading) : GfxShading(shading) {
    x0 = shading->x0;
    y0 = shading->y0;
    x1 = shading->x1;
    y1 = shading->y1;
    t0 = shading->t0;
    t1 = shading->t1;
    nFuncs = shading->nFuncs;
    copyAll(funcs, shading->funcs, nFuncs);
    extend0 = shading->extend0;
    extend1 = shading->extend1;
}

GfxAxialShading::~GfxAxialShading() {
    release(funcs, &nFuncs);
}

GfxShading* GfxAxialShading::copy() {
    return new GfxAxialShading(this);
}

GfxAxialShading* GfxAxialShading::parse(Dict* dict) {
    AxialParams p;
    if (!parseAxialParams(dict, 4, &p)) {
        return nullptr;
    }
    const double* c = p.coords;
    // The constructor adopts the functions from p, which may then go out of scope without
    // releasing them.
    return initOrDelete(new GfxAxialShading(c[0], c[1], c[2], c[3], p.t0, p.t1, p.funcs, p.nFuncs,
                                            p.extend0, p.extend1),
                        dict);
}

// t is passed on unscaled, so it has to lie in the terms of Domain already: halfway through a
// Domain of 2 to 4 is 3, not 0.5. A function that takes more inputs reads zeros for them.
void GfxAxialShading::getColor(double t, GfxColor* color) {
    eval(funcs, nFuncs, &t, 1, color);
}

GfxRadialShading::GfxRadialShading(double x0A, double y0A, double r0A, double x1A, double y1A,
                                   double r1A, double t0A, double t1A, Function** funcsA,
                                   int nFuncsA, int extend0A, int extend1A)
    : GfxShading(3), x0(x0A), y0(y0A), r0(r0A), x1(x1A), y1(y1A), r1(r1A), t0(t0A), t1(t1A),
      nFuncs(nFuncsA), extend0(extend0A), extend1(extend1A) {
    adopt(funcs, funcsA, nFuncs);
}

GfxRadialShading::GfxRadialShading(GfxRadialShading* shading) : GfxShading(shading) {
    x0 = shading->x0;
    y0 = shading->y0;
    r0 = shading->r0;
    x1 = shading->x1;
    y1 = shading->y1;
    r1 = shading->r1;
    t0 = shading->t0;
    t1 = shading->t1;
    nFuncs = shading->nFuncs;
    // nFuncs has to be set before this call, which uses it to tell the slots to duplicate from
    // those to set to null.
    copyAll(funcs, shading->funcs, nFuncs);
    extend0 = shading->extend0;
    extend1 = shading->extend1;
}

GfxRadialShading::~GfxRadialShading() {
    release(funcs, &nFuncs);
}

GfxShading* GfxRadialShading::copy() {
    return new GfxRadialShading(this);
}

GfxRadialShading* GfxRadialShading::parse(Dict* dict) {
    AxialParams p;
    if (!parseAxialParams(dict, 6, &p)) {
        return nullptr;
    }
    const double* c = p.coords;
    // Coords holds each circle as centre and radius, in the constructor's own order: [0 0 5 10 0
    // 20] gives r0 = 5, a second centre of (10, 0) and r1 = 20.
    return initOrDelete(new GfxRadialShading(c[0], c[1], c[2], c[3], c[4], c[5], p.t0, p.t1,
                                             p.funcs, p.nFuncs, p.extend0, p.extend1),
                        dict);
}

// As with the axial type, t is a value within Domain; finding the circle through a given point,
// and applying the extend flags, is left to the caller.
void GfxRadialShading::getColor(double t, GfxColor* color) {
    eval(funcs, nFuncs, &t, 1, color);
}
