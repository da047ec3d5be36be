// Parsed pattern resources: tiling patterns (a content stream repeated over the filled area)
// and shading patterns (a shading). Patterns are data for the rest of the system; nothing
// here paints.
#ifndef JX_GFX_GFXPATTERN_H
#define JX_GFX_GFXPATTERN_H

#include "pdf/Object.h"

class GfxShading;

class GfxPattern {
public:
    // Set by the parser to "TilingPattern" or "ShadingPattern", then by the resource lookup
    // to the resource name; at most 63 characters and the terminator.
    char name[64];

    explicit GfxPattern(int typeA);
    virtual ~GfxPattern();
    GfxPattern(const GfxPattern&) = delete;
    GfxPattern& operator=(const GfxPattern&) = delete;

    // A pattern dictionary or stream; a new pattern owned by the caller, or null.
    static GfxPattern* parse(Object* obj);

    virtual GfxPattern* copy() = 0;
    int getType() { return type; }
    // Copies at most 63 bytes of nameA; null gives "".
    void setName(const char* nameA);

private:
    int type;
};

class GfxTilingPattern : public GfxPattern {
public:
    // Null unless patObj is a stream; other faults are repaired with defaults.
    static GfxTilingPattern* parse(Object* patObj);
    // Copies resDictA and contentStreamA (shared counts) and the name.
    GfxTilingPattern(int paintTypeA, int tilingTypeA, double* bboxA, double xStepA, double yStepA,
                     Object* resDictA, double* matrixA, Object* contentStreamA, const char* nameA);
    ~GfxTilingPattern() override;
    GfxPattern* copy() override;

    int getPaintType() { return paintType; }
    int getTilingType() { return tilingType; }
    double* getBBox() { return bbox; }
    double getXStep() { return xStep; }
    double getYStep() { return yStep; }
    // Null when the pattern has no resource dictionary.
    Dict* getResDict() { return resDict.isDict() ? resDict.getDict() : nullptr; }
    double* getMatrix() { return matrix; }
    Object* getContentStream() { return &contentStream; }

private:
    int paintType;
    int tilingType;
    double bbox[4];
    double xStep, yStep;
    Object resDict;
    double matrix[6];
    Object contentStream;
};

class GfxShadingPattern : public GfxPattern {
public:
    // Null unless patObj is a dictionary whose Shading parses.
    static GfxShadingPattern* parse(Object* patObj);
    // Takes shadingA over.
    GfxShadingPattern(GfxShading* shadingA, double* matrixA, const char* nameA);
    ~GfxShadingPattern() override;
    GfxPattern* copy() override;

    GfxShading* getShading() { return shading; }
    double* getMatrix() { return matrix; }

private:
    GfxShading* shading;
    double matrix[6];
};

#endif
