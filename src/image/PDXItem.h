// Page items that the Word page model hands to the picture merge: an image file and a styled
// vector path. They live in jx_image because the merge draws them and jx_driver links jx_image.
// Reference counted (JXObject rules): created with a count of 1, released by their owner;
// each is used by one worker thread.
#ifndef JX_IMAGE_PDXITEM_H
#define JX_IMAGE_PDXITEM_H

#include "foundation/JXGeometry.h"
#include "foundation/JXObject.h"
#include "foundation/JXTransform.h"

#include <cstdint>

class JXArray;
class JXColor;
class JXPath;
class JXString;

class PDXItem : public JXObject {
public:
    PDXItem();
    ~PDXItem() override;
    JXObject* copy() override;
    PDXItem* retain() override;
    const char* idClassName() override;
    const char* className() override;
    const char* descriptionN(int level) override;

    // Display origin and size as one rectangle.
    JXRect displayRect();

    JXTransform transform;
    JXSize displaySize;
    JXPoint displayOrigin;
    float opacity;
};

class PDXImageFile : public PDXItem {
public:
    PDXImageFile();
    // Keeps a copy of path (not the given string).
    explicit PDXImageFile(JXString* path);
    ~PDXImageFile() override;
    // Copies of path, relationship id and title, the same value, opacity, rotation, flips and
    // resolution; transform and display rectangle keep their defaults.
    JXObject* copy() override;
    PDXImageFile* retain() override;
    const char* idClassName() override;
    const char* className() override;
    const char* descriptionN(int level) override;

    JXString* filePath;
    JXString* relationshipId;
    JXString* title;
    int64_t value;
    // Not 0: placed by mapping the unit square through the transform.
    float rotation;
    bool flipX;
    bool flipY;
    double resolution[2];
};

class PDXShapePath : public PDXItem {
public:
    PDXShapePath();
    // Retains path.
    explicit PDXShapePath(JXPath* path);
    ~PDXShapePath() override;
    // Shares path, clip paths and dash array; new colours; same weight and alphas. The item
    // part, the flags and the line cap keep their defaults.
    JXObject* copy() override;
    PDXShapePath* retain() override;
    const char* idClassName() override;
    const char* className() override;
    const char* descriptionN(int level) override;

    // A copy of color, or a default colour for null.
    void setFillcolor(JXColor* color);
    void setStrokecolor(JXColor* color);
    // count lengths as numbers (no array below 1); the phase is kept either way.
    void setStrokeDash(double* lengths, int count, double phase);

    JXColor* fillColor;
    JXColor* strokeColor;
    JXPath* path;
    JXArray* clipPaths;
    float fillAlpha;
    float strokeAlpha;
    bool filled;
    bool stroked;
    float strokeWeight;
    int lineCap;
    JXArray* dashLengths;
    double dashPhase;
};

#endif
