// Page items the scanner hands to the page parsers.
#ifndef JX_SCAN_PDXXOBJECT_H
#define JX_SCAN_PDXXOBJECT_H

#include "foundation/JXGeometry.h"
#include "foundation/JXObject.h"
#include "foundation/JXTransform.h"

class JXString;

class PDXXObject : public JXObject {
public:
    PDXXObject();
    ~PDXXObject() override;
    PDXXObject* retain() override;
    char const* idClassName() override { return "P10PDXXObject"; }
    char const* className() override { return "PDXXObject"; }

    // Copies at most 255 bytes of the name, literally.
    void setName(const char* text);

    char name[256];
    JXTransform transform;
};

// An image the scanner exported to a file.
class PDXXObjectImage : public PDXXObject {
public:
    PDXXObjectImage() = default;
    ~PDXXObjectImage() override;
    PDXXObjectImage* retain() override;
    char const* idClassName() override { return "P15PDXXObjectImage"; }
    char const* className() override { return "PDXXObjectImage"; }

    // Retains the path and releases the previous one.
    void setFilePath(JXString* path);

    JXString* filePath = nullptr;
    // The file holds only the part cut of the image's picture (its unit square: x along its
    // rows, y up from its last row), made at the delegate's ask (see
    // PDXScannerDelegate_imageCutAtEdge): the whole picture was not made.
    bool isCut = false;
    JXRect cut = {{0, 0}, {1, 1}};
};

// Whether the picture file of an image is a JPEG, as the exporters name one: its name ends in
// ".jpg" or ".jpeg", in any case. False for null.
bool PDXIsJPEGFile(JXString* file);

#endif
