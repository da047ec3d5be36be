// Parsed pattern resources: tiling patterns (a content stream repeated over the filled area)
// and shading patterns (a shading). Patterns are data for the rest of the system; nothing
// here paints.
#ifndef JX_GFX_GFXPATTERN_H
#define JX_GFX_GFXPATTERN_H

#include "gfx/GfxColorSpace.h"
#include "gfx/GfxPath.h"
#include "pdf/Object.h"

#include <memory>
#include <vector>

class GfxShading;

// One path a tiling pattern's cell paints: the path in the user space of the cell's content,
// which ctm maps into pattern space, and how it was painted.
struct GfxTilingCellPaint {
    std::unique_ptr<GfxPath> path;
    double ctm[6] = {1, 0, 0, 1, 0, 0};
    bool fill = false, stroke = false, eoFill = false;
    GfxRGB fillRGB{}, strokeRGB{};
    double fillOpacity = 1, strokeOpacity = 1;
    double lineWidth = 1, miterLimit = 10;
    int lineCap = 0, lineJoin = 0;
};

// What a tiling pattern's cell paints, as the interpreter read it. Only a cell that paints
// nothing but plain paths is drawable; text, pictures, shadings and patterns within it are not
// kept.
struct GfxTilingCell {
    std::vector<GfxTilingCellPaint> paints;
    bool drawable = true;
};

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

    // The cell as the interpreter recorded it when the pattern was first painted; null
    // before. An uncoloured pattern's cell carries the colour it was painted with.
    const GfxTilingCell* getCell() const { return cell.get(); }
    void setCell(std::shared_ptr<const GfxTilingCell> cellA) { cell = std::move(cellA); }
    // Pattern space to the user space of the path last painted with the pattern (the pattern
    // matrix lies on the page's or form's own space, not on the current transform).
    const double* getSpace() const { return space; }
    void setSpace(const double* m) {
        for (int i = 0; i < 6; ++i)
            space[i] = m[i];
    }

private:
    int paintType;
    int tilingType;
    double bbox[4];
    double xStep, yStep;
    Object resDict;
    double matrix[6];
    Object contentStream;
    std::shared_ptr<const GfxTilingCell> cell;
    double space[6] = {1, 0, 0, 1, 0, 0};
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
    // Whether the pattern names a graphics state of its own to paint in.
    bool hasExtGState() const { return extGState; }

private:
    GfxShading* shading;
    double matrix[6];
    bool extGState = false;
};

#endif
