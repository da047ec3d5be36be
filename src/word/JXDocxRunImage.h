// A floating picture of the Word page model: an image exported from the PDF or a picture
// rendered from shadings, patterns, clips or groups of paths. Written to docx as a VML shape
// inside a run; a picture writes no plain text.
#pragma once

#include "word/JXDocxObject.h"

class JXString;
class JXDocxImageInfo;

class JXDocxRunImage : public JXDocxRunPict {
public:
    JXDocxRunImage();
    ~JXDocxRunImage() override;

    // Same drawing order, properties and placement, copies of the texts and the info; stacking
    // order, anchor and flags start afresh.
    JXObject* copy() override;
    const char* idClassName() override { return "P14JXDocxRunImage"; }
    const char* className() override { return "JXDocxRunImage"; }
    const char* descriptionN(int) override { return idClassName(); }

    void writeWithXMLWriter(JXXMLFileWriter* writer) override;
    // An img placed by the layout; the file is linked under images/ or embedded.
    void writeWithWriter_HTML(JXHTMLFileWriter* writer, bool lastSection) override;
    // The box of the unit square under the info's transform for a rotated picture, else the
    // info's display box; zero without an info.
    JXRect displayRect() override;
    JXDocxRunPictInfo* getPictInfo() override;

    // Takes a reference to the info (releasing the previous one).
    void setImageInfo(JXDocxImageInfo* info);
    bool isImagePathUsedInOtherImages(JXArray* images);
    // The first run of the array this picture overlaps (strict: only non-shading neighbours in
    // drawing order take part), or null. Borrowed.
    JXDocxRunImage* isIntersectWithOtherImages(JXArray* images, bool strict);

    static bool IsIntersect(JXDocxRunImage* a, JXDocxRunImage* b, bool strict);
    // The run of largest display area (the earlier on ties); null for null or empty. Borrowed.
    static JXDocxRun* FindBigRectRunImage(JXArray* runs);
    // One picture drawn from all the images, as a new run owned by the caller; null for fewer
    // than two runs or when drawing fails. The resolution is limited to 72..600 dpi.
    static JXDocxRunImage* MergeRunImageArray2RunImage(JXArray* images, JXSize pageSize,
                                                       int resolution);
    // A new array of PDXImageFile items, one per image run.
    static JXArray* _CreatePDXImageFromRunImageArray(JXArray* images);

    // Owned; null until set.
    JXDocxImageInfo* imageInfo;
    JXString* runImageTitle;
    // Relationship id of the media part, written as r:id.
    JXString* relationshipId;
    JXString* imagePath;
};

class JXDocxImageInfo : public JXDocxRunPictInfo {
public:
    JXDocxImageInfo();
    ~JXDocxImageInfo() override;

    JXObject* copy() override;
    const char* idClassName() override { return "P15JXDocxImageInfo"; }
    const char* className() override { return "JXDocxImageInfo"; }
    const char* descriptionN(int) override { return idClassName(); }

    // Inside the outline of the four corners (even-odd crossing test).
    bool isPointInImage(JXPoint p);

    // The image name; owned, null until set.
    JXString* imageID;
    // Last path component of the picture file; owned, null until set.
    JXString* fileName;
    int32_t width, height; // pixels
    float rotation;        // degrees
    bool flipX, flipY;
    double hres, vres; // dots per inch
    JXPoint corners[4];
    bool isSoftMask;
    // The part of the picture file that shows, in its unit square (x along its rows, y up from
    // its last row); the transform, the display box and the corners place that part.
    JXRect crop;
    bool isCropped() const;
};
