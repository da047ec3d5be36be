// Shadings (the smooth fills of shading dictionaries and streams): the base class, its factory
// and the seven types. Shadings are data for the rest of the system; nothing here paints. A
// shading owns its colour space, functions and mesh arrays; parse results belong to the caller.
// Nothing here throws except the allocation functions. One shading is used by one thread.
#ifndef JX_GFX_GFXSHADING_H
#define JX_GFX_GFXSHADING_H

#include "gfx/GfxColorSpace.h"

class Dict;
class Function;
class Object;
class Stream;

#define gfxShadingMaxFuncs 32

class GfxShading {
public:
    explicit GfxShading(int typeA);
    explicit GfxShading(GfxShading* shading);
    virtual ~GfxShading();

    // A new shading, or null (after a report, except for an object that is neither a
    // dictionary nor a stream).
    static GfxShading* parse(Object* obj);

    virtual GfxShading* copy() = 0;

    int getType() { return type; }
    GfxColorSpace* getColorSpace() { return colorSpace; }
    GfxColor* getBackground() { return &background; }
    int getHasBackground() { return hasBackground; }
    void getBBox(double* xMinA, double* yMinA, double* xMaxA, double* yMaxA) {
        *xMinA = xMin;
        *yMinA = yMin;
        *xMaxA = xMax;
        *yMaxA = yMax;
    }
    int getHasBBox() { return hasBBox; }

    // The resource name the shading was found under; empty after construction and in copies.
    // At most 63 characters and the terminator.
    char name[64];

protected:
    // Reads ColorSpace, Background and BBox; false after a report.
    int init(Dict* dict);
    // A newly parsed shading after init: itself, or null (and deleted) when init fails.
    template <class S> static S* initOrDelete(S* shading, Dict* dict) {
        if (!shading->init(dict)) {
            delete shading;
            return nullptr;
        }
        return shading;
    }

    int type;
    GfxColorSpace* colorSpace;
    GfxColor background;
    int hasBackground;
    double xMin, yMin, xMax, yMax;
    int hasBBox;
};

class GfxFunctionShading : public GfxShading {
public:
    // Takes the functions over.
    GfxFunctionShading(double x0A, double y0A, double x1A, double y1A, double* matrixA,
                       Function** funcsA, int nFuncsA);
    explicit GfxFunctionShading(GfxFunctionShading* shading);
    ~GfxFunctionShading() override;
    static GfxFunctionShading* parse(Dict* dict);
    GfxShading* copy() override;

    void getDomain(double* x0A, double* y0A, double* x1A, double* y1A) {
        *x0A = x0;
        *y0A = y0;
        *x1A = x1;
        *y1A = y1;
    }
    double* getMatrix() { return matrix; }
    int getNFuncs() { return nFuncs; }
    Function* getFunc(int i) { return funcs[i]; }
    // Writes all 32 components.
    void getColor(double x, double y, GfxColor* color);

private:
    double x0, y0, x1, y1;
    double matrix[6];
    Function* funcs[gfxShadingMaxFuncs];
    int nFuncs;
};

class GfxAxialShading : public GfxShading {
public:
    GfxAxialShading(double x0A, double y0A, double x1A, double y1A, double t0A, double t1A,
                    Function** funcsA, int nFuncsA, int extend0A, int extend1A);
    explicit GfxAxialShading(GfxAxialShading* shading);
    ~GfxAxialShading() override;
    static GfxAxialShading* parse(Dict* dict);
    GfxShading* copy() override;

    void getCoords(double* x0A, double* y0A, double* x1A, double* y1A) {
        *x0A = x0;
        *y0A = y0;
        *x1A = x1;
        *y1A = y1;
    }
    double getDomain0() { return t0; }
    double getDomain1() { return t1; }
    int getExtend0() { return extend0; }
    int getExtend1() { return extend1; }
    int getNFuncs() { return nFuncs; }
    Function* getFunc(int i) { return funcs[i]; }
    // Any t (not clamped here); writes all 32 components and has no other effect.
    void getColor(double t, GfxColor* color);

private:
    double x0, y0, x1, y1;
    double t0, t1;
    Function* funcs[gfxShadingMaxFuncs];
    int nFuncs;
    int extend0, extend1;
};

class GfxRadialShading : public GfxShading {
public:
    GfxRadialShading(double x0A, double y0A, double r0A, double x1A, double y1A, double r1A,
                     double t0A, double t1A, Function** funcsA, int nFuncsA, int extend0A,
                     int extend1A);
    explicit GfxRadialShading(GfxRadialShading* shading);
    ~GfxRadialShading() override;
    static GfxRadialShading* parse(Dict* dict);
    GfxShading* copy() override;

    void getCoords(double* x0A, double* y0A, double* r0A, double* x1A, double* y1A, double* r1A) {
        *x0A = x0;
        *y0A = y0;
        *r0A = r0;
        *x1A = x1;
        *y1A = y1;
        *r1A = r1;
    }
    double getDomain0() { return t0; }
    double getDomain1() { return t1; }
    int getExtend0() { return extend0; }
    int getExtend1() { return extend1; }
    int getNFuncs() { return nFuncs; }
    Function* getFunc(int i) { return funcs[i]; }
    void getColor(double t, GfxColor* color);

private:
    double x0, y0, r0, x1, y1, r1;
    double t0, t1;
    Function* funcs[gfxShadingMaxFuncs];
    int nFuncs;
    int extend0, extend1;
};

// Reads numbers of 1 to 32 bits, most significant bit first. Resets the stream on construction
// and closes it on destruction; the stream stays with its owner.
class GfxShadingBitBuf {
public:
    explicit GfxShadingBitBuf(Stream* strA);
    ~GfxShadingBitBuf();
    // False at the end of the data (out is then not written).
    int getBits(int n, unsigned int* val);
    void flushBits();

private:
    Stream* str;
    int bitBuf;
    int nBits;
};

struct GfxGouraudVertex {
    double x, y;
    // With functions, component 0 holds the parametric value t.
    GfxColor color;
};

class GfxGouraudTriangleShading : public GfxShading {
public:
    // Takes the arrays (gmallocn) and the functions over.
    GfxGouraudTriangleShading(int typeA, GfxGouraudVertex* verticesA, int nVerticesA,
                              int (*trianglesA)[3], int nTrianglesA, Function** funcsA,
                              int nFuncsA);
    explicit GfxGouraudTriangleShading(GfxGouraudTriangleShading* shading);
    ~GfxGouraudTriangleShading() override;
    static GfxGouraudTriangleShading* parse(int typeA, Dict* dict, Stream* str);
    GfxShading* copy() override;

    int getNVertices() { return nVertices; }
    int getNTriangles() { return nTriangles; }
    int getNFuncs() { return nFuncs; }
    Function* getFunc(int i) { return funcs[i]; }
    // Triangle i (0 .. count-1, not range-tested): each corner's position and colour, with the
    // functions applied when there are any (components they do not write are zero).
    void getTriangle(int i, double* x0, double* y0, GfxColor* color0, double* x1, double* y1,
                     GfxColor* color1, double* x2, double* y2, GfxColor* color2);
    // Vertex indexes of triangle i.
    const int* getTriangleVertices(int i) { return triangles[i]; }
    GfxGouraudVertex* getVertex(int i) { return &vertices[i]; }

private:
    void getVertexColor(GfxGouraudVertex* v, GfxColor* color);

    GfxGouraudVertex* vertices;
    int nVertices;
    int (*triangles)[3];
    int nTriangles;
    Function* funcs[gfxShadingMaxFuncs];
    int nFuncs;
};

struct GfxPatch {
    // Control point p_ij is (x[i][j], y[i][j]).
    double x[4][4];
    double y[4][4];
    // [0][0] at p00, [0][1] at p03, [1][1] at p33, [1][0] at p30.
    GfxColor color[2][2];
};

class GfxPatchMeshShading : public GfxShading {
public:
    GfxPatchMeshShading(int typeA, GfxPatch* patchesA, int nPatchesA, Function** funcsA,
                        int nFuncsA);
    explicit GfxPatchMeshShading(GfxPatchMeshShading* shading);
    ~GfxPatchMeshShading() override;
    static GfxPatchMeshShading* parse(int typeA, Dict* dict, Stream* str);
    GfxShading* copy() override;

    int getNPatches() { return nPatches; }
    // Patch i (0 .. count-1, not range-tested).
    GfxPatch* getPatch(int i) { return &patches[i]; }
    int getNFuncs() { return nFuncs; }
    Function* getFunc(int i) { return funcs[i]; }

private:
    GfxPatch* patches;
    int nPatches;
    Function* funcs[gfxShadingMaxFuncs];
    int nFuncs;
};

#endif
