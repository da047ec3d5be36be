// Descriptions of image files and styled paths that the Word page model hands to the image kit
// when several runs are merged into one picture.
#ifndef JX_SCAN_PDXITEM_H
#define JX_SCAN_PDXITEM_H

#include "foundation/JXGeometry.h"
#include "foundation/JXObject.h"
#include "foundation/JXTransform.h"

class JXString;
class JXColor;
class JXPath;
class JXArray;

class PDXItem : public JXObject {
public:
    PDXItem();
    ~PDXItem() override = default;
    JXObject* copy() override;
    PDXItem* retain() override;
    char const* idClassName() override { return "P7PDXItem"; }
    char const* className() override { return "PDXItem"; }
    char const* descriptionN(int) override { return idClassName(); }

    JXRect displayRect() const;

    JXTransform transform;
    JXSize displaySize{0, 0};
    JXPoint displayOrigin{0, 0};
    float opacity = 1.0f;
};

class PDXImageFile : public PDXItem {
public:
    PDXImageFile() = default;
    // Keeps a copy of the path.
    explicit PDXImageFile(JXString* path);
    ~PDXImageFile() override;
    JXObject* copy() override;
    PDXImageFile* retain() override;
    char const* idClassName() override { return "P12PDXImageFile"; }
    char const* className() override { return "PDXImageFile"; }
    char const* descriptionN(int) override { return idClassName(); }

    JXString* filePath = nullptr;
    JXString* relationshipId = nullptr;
    JXString* title = nullptr;
    int64_t userValue = 0;
    float rotation = 0;
    bool flipX = false;
    bool flipY = false;
    double resolutionX = 72;
    double resolutionY = 72;
    // The part of the image file that shows, in the image's unit square (x along its rows, y up
    // from its last row); the transform and the display box place that part.
    JXRect crop{{0, 0}, {1, 1}};
};

class PDXShapePath : public PDXItem {
public:
    PDXShapePath() = default;
    explicit PDXShapePath(JXPath* path);
    ~PDXShapePath() override;
    JXObject* copy() override;
    PDXShapePath* retain() override;
    char const* idClassName() override { return "P12PDXShapePath"; }
    char const* className() override { return "PDXShapePath"; }
    char const* descriptionN(int) override { return idClassName(); }

    // A copy of the colour, or a default colour for null.
    void setFillcolor(JXColor* color);
    void setStrokecolor(JXColor* color);
    // No dash array for a count below 1; the phase is kept either way.
    void setStrokeDash(const double* lengths, int count, double phase);

    JXColor* fillColor = nullptr;
    JXColor* strokeColor = nullptr;
    JXPath* path = nullptr;
    JXArray* clipPaths = nullptr;
    float fillAlpha = 1.0f;
    float strokeAlpha = 1.0f;
    bool filled = false;
    bool stroked = false;
    float strokeWeight = 0.1f;
    // Drawn with a PDF line width of 0, the thinnest line the device can draw, whatever
    // strokeWeight says (the page models raise every weight to a tenth of a point).
    bool hairline = false;
    int lineCap = 0;
    JXArray* dashLengths = nullptr;
    double dashPhase = 0;
};

#endif
