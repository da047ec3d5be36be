// Mesh shadings: triangle meshes (types 4 and 5) and patch meshes (types 6 and 7), read from
// the packed data of the shading stream.
#include "pdf/Stream.h"
#include "gfx/Function.h"
#include "gfx/GfxShading.h"
#include "gfx/internal/ShadingFuncs.h"
#include "pdf/Dict.h"
#include "pdf/Error.h"
#include "pdf/Object.h"
#include "pdf/gmem.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

using namespace shadingfuncs;

//------------------------------------------------------------------------ bit reader

GfxShadingBitBuf::GfxShadingBitBuf(Stream* strA) : str(strA), bitBuf(0), nBits(0) {
    str->reset();
}

GfxShadingBitBuf::~GfxShadingBitBuf() {
    str->close();
}

// Leftover bits of the last byte are used first, then whole bytes, then the top part of one more
// byte, whose rest is kept for the next call. Reading 12 bits from the bytes AB CD (hex) gives ABC
// and leaves nBits at 4; a following 4-bit read gives D without touching the stream.
int GfxShadingBitBuf::getBits(int n, unsigned int* val) {
    unsigned int x;
    if (nBits >= n) {
        // nBits is at most 7, so this branch serves only short reads. The mask removes the higher
        // bits of bitBuf, which earlier reads have already used.
        x = ((unsigned int)bitBuf >> (nBits - n)) & ((1u << n) - 1);
        nBits -= n;
    } else {
        x = 0;
        if (nBits > 0) {
            // The leftover bits become the most significant part of the result, and n drops to the
            // number of bits still to fetch.
            x = (unsigned int)bitBuf & ((1u << nBits) - 1);
            n -= nBits;
            nBits = 0;
        }
        while (n > 0) {
            int c = str->getChar();
            if (c == EOF) {
                // Any bits gathered so far are lost, so a number cut short by the end of the data
                // counts as absent, not as a smaller value.
                nBits = 0;
                return 0;
            }
            if (n >= 8) {
                x = (x << 8) | (unsigned int)c;
                n -= 8;
            } else {
                // Fewer than 8 bits are wanted, so the byte is split: its top n bits finish the
                // number and its low 8 - n bits stay in bitBuf.
                x = (x << n) | ((unsigned int)c >> (8 - n));
                bitBuf = c;
                nBits = 8 - n;
                n = 0;
            }
        }
    }
    *val = x;
    return 1;
}

// Drops the unread rest of the current byte, at most 7 bits, so that the next getBits starts on a
// byte boundary. The mesh parsers call this after each complete vertex or patch.
void GfxShadingBitBuf::flushBits() {
    nBits = 0;
}

//------------------------------------------------------------------------ common head

namespace {

// What the head of a mesh shading dictionary gives: bit widths, decoding and functions.
struct MeshHead {
    // flagBits stays 0 for type 5, which has no edge flags, and verticesPerRow stays 0 for the
    // other types.
    int coordBits, compBits, flagBits, verticesPerRow;
    double xMin, xMul, yMin, yMul;
    double cMin[gfxColorMaxComps], cMul[gfxColorMaxComps];
    // Taken from the length of the Decode array, not from the colour space; it sets how many
    // components readColor takes from the data for each colour.
    int nComps;
    Function* funcs[gfxShadingMaxFuncs];
    int nFuncs;

    // A raw value of 0 gives the lower Decode bound and the largest raw value gives the upper one.
    // With 8 bits and bounds 0 and 100, xMul is 100/255, so 255 gives 100 and 51 gives 20.
    double x(unsigned int v) const { return xMin + xMul * (double)v; }
    double y(unsigned int v) const { return yMin + yMul * (double)v; }
    GfxColorComp comp(int k, unsigned int v) const {
        return dblToCol(cMin[k] + cMul[k] * (double)v);
    }
};

// An integer entry within [lo, hi]; the widths of the standard all lie within these bounds,
// and wider ones would overflow the bit reader and the divisors.
bool readWidth(Dict* dict, const char* key, int lo, int hi, int* out, const char* msg) {
    Object obj;
    // The type test must come first, since getInt is meaningful only for an integer object.
    bool good = dict->lookup(key, &obj)->isInt() && obj.getInt() >= lo && obj.getInt() <= hi;
    if (good) {
        *out = obj.getInt();
    } else {
        error(catSyntaxError, -1, msg);
    }
    obj.free();
    return good;
}

// Fills h for the parsers of both mesh kinds. On false, h may be only partly filled and the caller
// must give up.
bool readHead(int typeA, Dict* dict, MeshHead* h) {
    h->flagBits = 0;
    h->verticesPerRow = 0;
    // Set before the first early return, so h never carries an undefined function count.
    h->nFuncs = 0;
    if (!readWidth(dict, "BitsPerCoordinate", 1, 32, &h->coordBits,
                   "Missing or invalid BitsPerCoordinate in shading dictionary") ||
        !readWidth(dict, "BitsPerComponent", 1, 16, &h->compBits,
                   "Missing or invalid BitsPerComponent in shading dictionary")) {
        return false;
    }
    if (typeA == 5) {
        Object obj;
        if (!dict->lookup("VerticesPerRow", &obj)->isInt()) {
            error(catSyntaxError, -1, "Missing or invalid VerticesPerRow in shading dictionary");
            obj.free();
            return false;
        }
        // The value has no range test here; the triangle parser builds no triangles when it is
        // below 2.
        h->verticesPerRow = obj.getInt();
        obj.free();
    } else if (!readWidth(dict, "BitsPerFlag", 1, 8, &h->flagBits,
                          "Missing or invalid BitsPerFlag in shading dictionary")) {
        return false;
    }

    Object obj1;
    // Six numbers are the least that can work: a pair for x, a pair for y and a pair for one
    // colour component.
    if (!dict->lookup("Decode", &obj1)->isArray() || obj1.arrayGetLength() < 6) {
        error(catSyntaxError, -1, "Missing or invalid Decode array in shading dictionary");
        obj1.free();
        return false;
    }
    // Computed as a double because widths up to 32 are allowed and 2 to the power 32 does not fit
    // an int. The component divisor below can stay an int, as its width is at most 16.
    double coordDiv = pow(2.0, h->coordBits) - 1;
    h->xMin = number(&obj1, 0, 0);
    h->xMul = (number(&obj1, 1, 0) - h->xMin) / coordDiv;
    h->yMin = number(&obj1, 2, 0);
    h->yMul = (number(&obj1, 3, 0) - h->yMin) / coordDiv;
    int compDiv = (1 << h->compBits) - 1;
    int len = obj1.arrayGetLength();
    h->nComps = 0;
    // Takes only complete pairs after the first four numbers, up to the capacity of the arrays. A
    // length of 10 gives 3 components, and so does 11, whose last number has no partner.
    for (int k = 0; 5 + 2 * k < len && k < gfxColorMaxComps; ++k) {
        h->cMin[k] = number(&obj1, 4 + 2 * k, 0);
        h->cMul[k] = (number(&obj1, 5 + 2 * k, 0) - h->cMin[k]) / compDiv;
        h->nComps = k + 1;
    }
    obj1.free();

    // The functions come last, so the early returns above have none to release.
    return read(dict, h->funcs, &h->nFuncs, true) != 0;
}

// x then y; false at the end of the data.
bool readPoint(GfxShadingBitBuf* buf, const MeshHead& h, double* x, double* y) {
    // Both raw values are read before either result is written, so a point cut off after its x
    // leaves the outputs untouched.
    unsigned int vx, vy;
    if (!buf->getBits(h.coordBits, &vx) || !buf->getBits(h.coordBits, &vy)) {
        return false;
    }
    *x = h.x(vx);
    *y = h.y(vy);
    return true;
}

// On false, the components before the failing one have already been written, so the caller must
// discard the whole colour. Components from nComps on are not touched; the parsers zero them
// beforehand.
bool readColor(GfxShadingBitBuf* buf, const MeshHead& h, GfxColor* color) {
    for (int k = 0; k < h.nComps; ++k) {
        unsigned int v;
        if (!buf->getBits(h.compBits, &v)) {
            return false;
        }
        color->c[k] = h.comp(k, v);
    }
    return true;
}

} // namespace

//------------------------------------------------------------------------ triangle meshes

GfxGouraudTriangleShading::GfxGouraudTriangleShading(int typeA, GfxGouraudVertex* verticesA,
                                                     int nVerticesA, int (*trianglesA)[3],
                                                     int nTrianglesA, Function** funcsA,
                                                     int nFuncsA)
    : GfxShading(typeA), vertices(verticesA), nVertices(nVerticesA), triangles(trianglesA),
      nTriangles(nTrianglesA), nFuncs(nFuncsA) {
    // The function pointers move into the object's own array, while the mesh arrays were taken
    // over as plain pointers above. The caller must not free any of them afterwards.
    adopt(funcs, funcsA, nFuncs);
}

GfxGouraudTriangleShading::GfxGouraudTriangleShading(GfxGouraudTriangleShading* shading)
    : GfxShading(shading) {
    nVertices = shading->nVertices;
    // Sized by the count, so the spare capacity that parsing may have left in the source array is
    // not copied.
    vertices = (GfxGouraudVertex*)gmallocn(nVertices, sizeof(GfxGouraudVertex));
    // A mesh parsed from empty data has null arrays, and memcpy must not be given a null pointer
    // even for zero bytes.
    if (nVertices > 0) {
        memcpy(vertices, shading->vertices, nVertices * sizeof(GfxGouraudVertex));
    }
    nTriangles = shading->nTriangles;
    triangles = (int(*)[3])gmallocn(nTriangles, 3 * sizeof(int));
    if (nTriangles > 0) {
        memcpy(triangles, shading->triangles, nTriangles * 3 * sizeof(int));
    }
    nFuncs = shading->nFuncs;
    copyAll(funcs, shading->funcs, nFuncs);
}

GfxGouraudTriangleShading::~GfxGouraudTriangleShading() {
    gfree(vertices);
    gfree(triangles);
    release(funcs, &nFuncs);
}

GfxShading* GfxGouraudTriangleShading::copy() {
    return new GfxGouraudTriangleShading(this);
}

// Reads vertices until the data ends. Type 4 builds its triangles during reading, from the edge
// flags; type 5 builds them afterwards from the grid. Data that stops early is no error: the
// vertices read so far are kept, so the result can even have no triangles.
GfxGouraudTriangleShading* GfxGouraudTriangleShading::parse(int typeA, Dict* dict, Stream* str) {
    MeshHead h;
    if (!readHead(typeA, dict, &h)) {
        return nullptr;
    }

    GfxGouraudVertex* verticesA = nullptr;
    int nVerticesA = 0, vertSize = 0;
    int(*trianglesA)[3] = nullptr;
    int nTrianglesA = 0, triSize = 0;
    int state = 0;
    {
        // The enclosing block ends the reader's life, and so closes the stream, before the shading
        // is built and init reads the dictionary.
        GfxShadingBitBuf buf(str);
        while (true) {
            unsigned int flag = 0;
            if (typeA == 4 && !buf.getBits(h.flagBits, &flag)) {
                break;
            }
            GfxGouraudVertex v;
            // Components the data does not supply stay zero.
            memset(&v, 0, sizeof(v));
            // A vertex cut off by the end of the data is dropped whole, as it is stored only after
            // this test.
            if (!readPoint(&buf, h, &v.x, &v.y) || !readColor(&buf, h, &v.color)) {
                break;
            }
            if (nVerticesA == vertSize) {
                vertSize = vertSize == 0 ? 16 : 2 * vertSize;
                verticesA =
                    (GfxGouraudVertex*)greallocn(verticesA, vertSize, sizeof(GfxGouraudVertex));
            }
            verticesA[nVerticesA++] = v;
            // Each vertex starts on a byte boundary; without this, padding bits would be read as
            // the next flag or coordinate.
            buf.flushBits();
            if (typeA != 4) {
                continue;
            }
            int cur = nVerticesA - 1;
            int tri[3] = {0, 0, 0};
            bool make = false;
            // state counts the vertices of a triangle being started: 0 to 2 mean that many are
            // present, and 3 means a finished triangle exists that the next vertex may extend. The
            // flags of the second and third vertices are read but ignored.
            if (state == 0 || state == 1) {
                ++state;
            } else if (state == 2) {
                tri[0] = cur - 2;
                tri[1] = cur - 1;
                tri[2] = cur;
                make = true;
                state = 3;
            } else if (flag == 0) {
                // This vertex is the first of a separate triangle, so state goes to 1, not 0.
                state = 1;
            } else {
                // State 3 is reached only after a triangle was made, so index nTrianglesA - 1 is
                // valid. The corners are copied to tri before the array can grow, because growing
                // may move it and leave this pointer dangling.
                int* last = trianglesA[nTrianglesA - 1];
                // Flag 1 continues from the last triangle's second and third corners, any other
                // nonzero flag from its first and third. After triangle (0, 1, 2), vertex 3 with
                // flag 1 makes (1, 2, 3), and vertex 4 with flag 2 then makes (1, 3, 4).
                tri[0] = flag == 1 ? last[1] : last[0];
                tri[1] = last[2];
                tri[2] = cur;
                make = true;
            }
            if (make) {
                if (nTrianglesA == triSize) {
                    triSize = triSize == 0 ? 16 : 2 * triSize;
                    trianglesA = (int(*)[3])greallocn(trianglesA, triSize, 3 * sizeof(int));
                }
                memcpy(trianglesA[nTrianglesA++], tri, sizeof(tri));
            }
        }
    }

    // The lower bound also keeps zero and negative row lengths away from the division below.
    if (typeA == 5 && h.verticesPerRow >= 2) {
        int vpr = h.verticesPerRow;
        // Rounds down, so an incomplete last row adds no triangles, though its vertices stay in
        // the array.
        int rows = nVerticesA / vpr;
        for (int r = 0; r + 1 < rows; ++r) {
            for (int c = 0; c + 1 < vpr; ++c) {
                int i = r * vpr + c;
                int j = i + vpr;
                // The cell between two rows is split along the diagonal from i + 1 to j. With 3
                // vertices per row, the first cell gives (0, 1, 3) and (1, 3, 4).
                int pair[2][3] = {{i, i + 1, j}, {i + 1, j, j + 1}};
                for (auto& t : pair) {
                    if (nTrianglesA == triSize) {
                        triSize = triSize == 0 ? 16 : 2 * triSize;
                        trianglesA = (int(*)[3])greallocn(trianglesA, triSize, 3 * sizeof(int));
                    }
                    memcpy(trianglesA[nTrianglesA++], t, sizeof(t));
                }
            }
        }
    }

    // From here the shading owns the arrays and functions, so when init fails, deleting it frees
    // them too.
    GfxGouraudTriangleShading* shading = new GfxGouraudTriangleShading(
        typeA, verticesA, nVerticesA, trianglesA, nTrianglesA, h.funcs, h.nFuncs);
    return initOrDelete(shading, dict);
}

// The functions are applied to the stored t on each call and the vertex is left unchanged, so
// getVertex still gives the raw parametric value.
void GfxGouraudTriangleShading::getVertexColor(GfxGouraudVertex* v, GfxColor* color) {
    if (nFuncs > 0) {
        double t = colToDbl(v->color.c[0]);
        eval(funcs, nFuncs, &t, 1, color);
    } else {
        *color = v->color;
    }
}

void GfxGouraudTriangleShading::getTriangle(int i, double* x0, double* y0, GfxColor* color0,
                                            double* x1, double* y1, GfxColor* color1, double* x2,
                                            double* y2, GfxColor* color2) {
    GfxGouraudVertex* v0 = &vertices[triangles[i][0]];
    GfxGouraudVertex* v1 = &vertices[triangles[i][1]];
    GfxGouraudVertex* v2 = &vertices[triangles[i][2]];
    *x0 = v0->x;
    *y0 = v0->y;
    getVertexColor(v0, color0);
    *x1 = v1->x;
    *y1 = v1->y;
    getVertexColor(v1, color1);
    *x2 = v2->x;
    *y2 = v2->y;
    getVertexColor(v2, color2);
}

//------------------------------------------------------------------------ patch meshes

// Control points in the order the data gives them for a patch with flag 0: the boundary
// clockwise from p00, then (tensor-product patches only) the four interior points.
static const int patchOrder[16][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3},
                                      {3, 3}, {3, 2}, {3, 1}, {3, 0}, {2, 0}, {1, 0},
                                      {1, 1}, {1, 2}, {2, 2}, {2, 1}};

GfxPatchMeshShading::GfxPatchMeshShading(int typeA, GfxPatch* patchesA, int nPatchesA,
                                         Function** funcsA, int nFuncsA)
    : GfxShading(typeA), patches(patchesA), nPatches(nPatchesA), nFuncs(nFuncsA) {
    adopt(funcs, funcsA, nFuncs);
}

GfxPatchMeshShading::GfxPatchMeshShading(GfxPatchMeshShading* shading) : GfxShading(shading) {
    nPatches = shading->nPatches;
    patches = (GfxPatch*)gmallocn(nPatches, sizeof(GfxPatch));
    if (nPatches > 0) {
        memcpy(patches, shading->patches, nPatches * sizeof(GfxPatch));
    }
    nFuncs = shading->nFuncs;
    copyAll(funcs, shading->funcs, nFuncs);
}

GfxPatchMeshShading::~GfxPatchMeshShading() {
    gfree(patches);
    release(funcs, &nFuncs);
}

GfxShading* GfxPatchMeshShading::copy() {
    return new GfxPatchMeshShading(this);
}

// Reads patches until the data ends, dropping one that is cut off. A patch with a nonzero flag
// carries only its new points and colours; its first edge is copied from the last patch kept. For
// type 6 the interior points are computed at the end.
GfxPatchMeshShading* GfxPatchMeshShading::parse(int typeA, Dict* dict, Stream* str) {
    MeshHead h;
    if (!readHead(typeA, dict, &h)) {
        return nullptr;
    }

    GfxPatch* patchesA = nullptr;
    int nPatchesA = 0, patchSize = 0;
    bool badFlagReported = false;
    {
        GfxShadingBitBuf buf(str);
        while (true) {
            unsigned int flag;
            if (!buf.getBits(h.flagBits, &flag)) {
                break;
            }
            // A shared edge saves four points and two colours. Type 6 thus reads 12 or 8 points,
            // and type 7 reads 16 or 12.
            int nPts = (typeA == 6 ? 12 : 16) - (flag == 0 ? 0 : 4);
            int nCols = flag == 0 ? 4 : 2;
            // The first four entries of patchOrder are p00 to p03, the edge that a nonzero flag
            // takes from the previous patch, so reading then starts at p13.
            int first = flag == 0 ? 0 : 4;
            GfxPatch p;
            memset(&p, 0, sizeof(p));
            bool complete = true;
            for (int i = 0; i < nPts && complete; ++i) {
                const int* ij = patchOrder[first + i];
                complete = readPoint(&buf, h, &p.x[ij[0]][ij[1]], &p.y[ij[0]][ij[1]]);
            }
            // Colours go to p00, p03, p33, p30; a short patch reads only the last two.
            GfxColor* corners[4] = {&p.color[0][0], &p.color[0][1], &p.color[1][1], &p.color[1][0]};
            for (int i = 4 - nCols; i < 4 && complete; ++i) {
                complete = readColor(&buf, h, corners[i]);
            }
            if (!complete) {
                break;
            }
            buf.flushBits();

            if (flag != 0) {
                // A shared edge needs a previous patch, and only flags 1 to 3 name one.
                if (nPatchesA == 0 || flag > 3) {
                    if (!badFlagReported) {
                        error(catSyntaxError, -1, "Invalid edge flag in patch mesh shading");
                        badFlagReported = true;
                    }
                    // The patch has already been read in full, so skipping it keeps the reader in
                    // step. The next flag then refers to the last patch that was kept.
                    continue;
                }
                // Used only before the array grows below, since growing may move the patches.
                GfxPatch* prev = &patchesA[nPatchesA - 1];
                // The previous patch's edge, from the corner where the new patch starts.
                static const int edges[3][4][2] = {{{0, 3}, {1, 3}, {2, 3}, {3, 3}},
                                                   {{3, 3}, {3, 2}, {3, 1}, {3, 0}},
                                                   {{3, 0}, {2, 0}, {1, 0}, {0, 0}}};
                const int(*edge)[2] = edges[flag - 1];
                // The chosen edge becomes row 0 of the new patch. With flag 1, the previous p03,
                // p13, p23 and p33 become the new p00, p01, p02 and p03.
                for (int j = 0; j < 4; ++j) {
                    p.x[0][j] = prev->x[edge[j][0]][edge[j][1]];
                    p.y[0][j] = prev->y[edge[j][0]][edge[j][1]];
                }
                static const int colorCorners[3][2][2] = {
                    {{0, 1}, {1, 1}}, {{1, 1}, {1, 0}}, {{1, 0}, {0, 0}}};
                const int(*cc)[2] = colorCorners[flag - 1];
                // The two corners are the ends of the same edge in the same direction, so colours
                // and points stay matched.
                p.color[0][0] = prev->color[cc[0][0]][cc[0][1]];
                p.color[0][1] = prev->color[cc[1][0]][cc[1][1]];
            }

            if (nPatchesA == patchSize) {
                patchSize = patchSize == 0 ? 16 : 2 * patchSize;
                patchesA = (GfxPatch*)greallocn(patchesA, patchSize, sizeof(GfxPatch));
            }
            patchesA[nPatchesA++] = p;
        }
    }

    // Type 6 data has only the boundary, so the interior points are derived here. This can wait
    // until all patches are read, because a shared edge passes on boundary points only.
    if (typeA == 6) {
        for (int i = 0; i < nPatchesA; ++i) {
            GfxPatch* p = &patchesA[i];
            // The same formulas serve x and y; v points at the patch's own rows, so the results
            // are written in place.
            for (double(*v)[4] : {p->x, p->y}) {
                // The weights add up to 9, so moving the whole boundary moves the interior point
                // equally. For evenly spaced points with x equal to the column index, this is (0 +
                // 6 - 6 + 12 - 3) / 9 = 1, the expected column. The three formulas below are the
                // same one seen from the other corners.
                v[1][1] = (-4 * v[0][0] + 6 * (v[0][1] + v[1][0]) - 2 * (v[0][3] + v[3][0]) +
                           3 * (v[3][1] + v[1][3]) - v[3][3]) /
                          9;
                v[1][2] = (-4 * v[0][3] + 6 * (v[0][2] + v[1][3]) - 2 * (v[0][0] + v[3][3]) +
                           3 * (v[3][2] + v[1][0]) - v[3][0]) /
                          9;
                v[2][1] = (-4 * v[3][0] + 6 * (v[3][1] + v[2][0]) - 2 * (v[3][3] + v[0][0]) +
                           3 * (v[0][1] + v[2][3]) - v[0][3]) /
                          9;
                v[2][2] = (-4 * v[3][3] + 6 * (v[3][2] + v[2][3]) - 2 * (v[3][0] + v[0][3]) +
                           3 * (v[0][2] + v[2][0]) - v[0][0]) /
                          9;
            }
        }
    }

    // Ownership passes on as in the triangle parser: a failing init deletes the shading together
    // with its patches and functions.
    GfxPatchMeshShading* shading =
        new GfxPatchMeshShading(typeA, patchesA, nPatchesA, h.funcs, h.nFuncs);
    return initOrDelete(shading, dict);
}
