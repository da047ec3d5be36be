/*
 * Builds the attributes of page-tree nodes and the pages that use them, and maps a slice of a
 * displayed page back to a box in user space. Each PageAttrs starts from its parent's values and
 * reads its own dictionary over them, so a tree is walked from the root down. A Page then takes
 * over one finished PageAttrs, clips its boxes in place and holds Annots and Contents unresolved
 * until a getter fetches them through the document's xref.
 */
#include "pdf/Page.h"

#include "pdf/Catalog.h"
#include "pdf/Error.h"
#include "pdf/Link.h"
#include "pdf/PDFDoc.h"
#include "pdf/XRef.h"
#include "pdf/gmem.h"

#include <cstdio>
#include <memory>

namespace {

double clampTo(double v, double lo, double hi) {
    if (v < lo) {
        return lo;
    }
    if (v > hi) {
        return hi;
    }
    return v;
}

// The C++ remainder keeps the sign of the dividend, so -90 stays -90 and needs the added turn to
// become 270; 450 becomes 90. The result is within 0 to 359 but need not be a multiple of 90.
int normaliseRotation(int r) {
    r %= 360;
    return r < 0 ? r + 360 : r;
}

} // namespace

// Expects the edges of rect in ascending order. A box wholly outside collapses onto the nearest
// edge: x from 700 to 800 clipped to 0 to 612 becomes 612 to 612, a width of zero.
void PDFRectangle::clipTo(PDFRectangle* rect) {
    x1 = clampTo(x1, rect->x1, rect->x2);
    x2 = clampTo(x2, rect->x1, rect->x2);
    y1 = clampTo(y1, rect->y1, rect->y2);
    y2 = clampTo(y2, rect->y1, rect->y2);
}

//------------------------------------------------------------------------

PageAttrs::PageAttrs(PageAttrs* parent, Dict* dict) {
    if (parent) {
        mediaBox = parent->mediaBox;
        cropBox = parent->cropBox;
        cropped = parent->cropped;
        rotate = parent->rotate;
        // Each node holds its own copy because each destructor frees its resources.
        parent->resources.copy(&resources);
    } else {
        // US Letter in points, used when neither this node nor one above it gives a MediaBox.
        mediaBox = PDFRectangle(0, 0, 612, 792);
        cropBox = PDFRectangle();
        cropped = false;
        rotate = 0;
        resources.initNull();
    }

    readBox(dict, "MediaBox", &mediaBox);
    if (readBox(dict, "CropBox", &cropBox)) {
        // The flag is inherited with the box. A child with only a MediaBox keeps a CropBox set
        // above it, but without one anywhere its crop box follows its own new MediaBox.
        cropped = true;
    } else if (!cropped) {
        cropBox = mediaBox;
    }
    // Bleed, trim and art boxes are never inherited.
    bleedBox = cropBox;
    readBox(dict, "BleedBox", &bleedBox);
    trimBox = cropBox;
    readBox(dict, "TrimBox", &trimBox);
    artBox = cropBox;
    readBox(dict, "ArtBox", &artBox);

    Object obj;
    // An entry that is missing or not an integer leaves the inherited rotation in force.
    if (dict->lookup("Rotate", &obj)->isInt()) {
        rotate = obj.getInt();
    }
    obj.free();
    rotate = normaliseRotation(rotate);

    dict->lookup("LastModified", &lastModified);
    dict->lookup("BoxColorInfo", &boxColorInfo);
    dict->lookup("Group", &group);
    dict->lookup("Metadata", &metadata);
    dict->lookup("PieceInfo", &pieceInfo);
    dict->lookup("SeparationInfo", &separationInfo);
    // A node's own Resources replace the inherited ones whole; the two are not merged. The
    // assignment hands the contents of obj over, so obj is freed only in the other branch.
    if (dict->lookup("Resources", &obj)->isDict()) {
        resources.free();
        resources = obj;
    } else {
        obj.free();
    }
}

PageAttrs::PageAttrs()
    : mediaBox(0, 0, 50, 50), cropBox(0, 0, 50, 50), cropped(false), bleedBox(0, 0, 50, 50),
      trimBox(0, 0, 50, 50), artBox(0, 0, 50, 50), rotate(0) {
    lastModified.initNull();
    boxColorInfo.initNull();
    group.initNull();
    metadata.initNull();
    pieceInfo.initNull();
    separationInfo.initNull();
    resources.initNull();
}

PageAttrs::~PageAttrs() {
    lastModified.free();
    boxColorInfo.free();
    group.free();
    metadata.free();
    pieceInfo.free();
    separationInfo.free();
    resources.free();
}

// Kept out of the constructor, so a tree node passes its crop box on unclipped and a child with a
// larger media box can still use all of it.
void PageAttrs::clipBoxes() {
    cropBox.clipTo(&mediaBox);
    bleedBox.clipTo(&mediaBox);
    trimBox.clipTo(&mediaBox);
    artBox.clipTo(&mediaBox);
}

// Writes to box only when the entry is an array of exactly four numbers, so the caller's inherited
// or default value survives a bad one. Opposite corners may come in either order: [612 792 0 0] is
// stored as 0, 0, 612, 792.
bool PageAttrs::readBox(Dict* dict, const char* key, PDFRectangle* box) {
    Object arr;
    bool ok = false;
    if (dict->lookup(key, &arr)->isArray() && arr.arrayGetLength() == 4) {
        double v[4];
        ok = true;
        for (int i = 0; i < 4; ++i) {
            Object n;
            if (arr.arrayGet(i, &n)->isNum()) {
                v[i] = n.getNum();
            } else {
                ok = false;
            }
            n.free();
        }
        if (ok) {
            box->x1 = v[0] < v[2] ? v[0] : v[2];
            box->x2 = v[0] < v[2] ? v[2] : v[0];
            box->y1 = v[1] < v[3] ? v[1] : v[3];
            box->y2 = v[1] < v[3] ? v[3] : v[1];
        }
    }
    arr.free();
    return ok;
}

// The pointer is borrowed, here and in the getters below: the attributes still own the object.
GString* PageAttrs::getLastModified() {
    return lastModified.isString() ? lastModified.getString() : nullptr;
}
Dict* PageAttrs::getBoxColorInfo() {
    return boxColorInfo.isDict() ? boxColorInfo.getDict() : nullptr;
}
Dict* PageAttrs::getGroup() {
    return group.isDict() ? group.getDict() : nullptr;
}
Stream* PageAttrs::getMetadata() {
    return metadata.isStream() ? metadata.getStream() : nullptr;
}
Dict* PageAttrs::getPieceInfo() {
    return pieceInfo.isDict() ? pieceInfo.getDict() : nullptr;
}
Dict* PageAttrs::getSeparationInfo() {
    return separationInfo.isDict() ? separationInfo.getDict() : nullptr;
}
Dict* PageAttrs::getResourceDict() {
    return resources.isDict() ? resources.getDict() : nullptr;
}

//------------------------------------------------------------------------

Page::Page(PDFDoc* docA, int numA, Dict* pageDict, PageAttrs* attrsA)
    : scanner(nullptr), doc(docA), xref(docA->getXRef()), num(numA), attrs(attrsA), ok(true) {
    attrs->clipBoxes();

    pageDict->lookupNF("Annots", &annots);
    if (!(annots.isRef() || annots.isArray() || annots.isDict() || annots.isNull())) {
        error(catSyntaxError, -1, "Page annotations object (page {0:d}) is wrong type ({1:s})", num,
              annots.getTypeName());
        annots.free();
        annots.initNull();
        // This path returns before Contents is looked up, yet the destructor and getContents still
        // use the member.
        contents.initNull();
        ok = false;
        return;
    }
    pageDict->lookupNF("Contents", &contents);
    if (!(contents.isRef() || contents.isArray() || contents.isDict() || contents.isNull())) {
        error(catSyntaxError, -1, "Page contents object (page {0:d}) is wrong type ({1:s})", num,
              contents.getTypeName());
        contents.free();
        contents.initNull();
        ok = false;
    }
}

// Accepts a null document, which leaves xref null too. The page counts as ok, so callers tell it
// from a real one by standIn().
Page::Page(PDFDoc* docA, int numA, StandIn why)
    : scanner(nullptr), doc(docA), xref(docA ? docA->getXRef() : nullptr), num(numA),
      attrs(new PageAttrs()), ok(true), standInFor(why) {
    annots.initNull();
    contents.initNull();
}

Page::~Page() {
    delete attrs;
    annots.free();
    contents.free();
}

Object* Page::getAnnots(Object* obj) {
    return annots.fetch(xref, obj);
}

Object* Page::getContents(Object* obj) {
    return contents.fetch(xref, obj);
}

Links* Page::getLinks() {
    Object obj;
    Links* links = new Links(annots.fetch(xref, &obj), doc->getCatalog()->getBaseURI());
    obj.free();
    return links;
}

// The slice is in device pixels of the page as rotated; a negative width or height asks for the
// whole box. Only 90, 180 and 270 are told apart, so rotate must be normalised first: -90 would be
// treated as 0. crop is cleared only when the whole crop box is returned, and is otherwise left as
// the caller set it.
void Page::makeBox(double hDPI, double vDPI, int rotate, int useMediaBox, int upsideDown,
                   double sliceX, double sliceY, double sliceW, double sliceH, PDFRectangle* box,
                   int* crop) {
    if (sliceW >= 0 && sliceH >= 0) {
        PDFRectangle* base = useMediaBox ? getMediaBox() : getCropBox();
        // Points per pixel: at 144 dpi a pixel is 0.5 point, so a slice 200 pixels wide covers 100
        // points.
        double kx = 72.0 / hDPI, ky = 72.0 / vDPI;
        double bx1 = base->x1, by1 = base->y1, bx2 = base->x2, by2 = base->y2;
        // On a quarter turn the device axes swap: sliceY with ky gives the x edges and sliceX with
        // kx the y edges. For a 612 by 792 box at 72 dpi, slice 0, 0, 100, 50 without upsideDown
        // gives x 562 to 612 and y 0 to 100.
        if (rotate == 90) {
            if (upsideDown) {
                box->x1 = bx1 + ky * sliceY;
                box->x2 = bx1 + ky * (sliceY + sliceH);
            } else {
                box->x1 = bx2 - ky * (sliceY + sliceH);
                box->x2 = bx2 - ky * sliceY;
            }
            box->y1 = by1 + kx * sliceX;
            box->y2 = by1 + kx * (sliceX + sliceW);
        } else if (rotate == 180) {
            // A half turn keeps the axes but counts sliceX from the right edge: the same slice
            // gives x 512 to 612.
            box->x1 = bx2 - kx * (sliceX + sliceW);
            box->x2 = bx2 - kx * sliceX;
            if (upsideDown) {
                box->y1 = by1 + ky * sliceY;
                box->y2 = by1 + ky * (sliceY + sliceH);
            } else {
                box->y1 = by2 - ky * (sliceY + sliceH);
                box->y2 = by2 - ky * sliceY;
            }
        } else if (rotate == 270) {
            if (upsideDown) {
                box->x1 = bx2 - ky * (sliceY + sliceH);
                box->x2 = bx2 - ky * sliceY;
            } else {
                box->x1 = bx1 + ky * sliceY;
                box->x2 = bx1 + ky * (sliceY + sliceH);
            }
            // Here sliceX counts down from the top edge, the reverse of the 90 degree case: the
            // same slice gives y 692 to 792.
            box->y1 = by2 - kx * (sliceX + sliceW);
            box->y2 = by2 - kx * sliceX;
        } else {
            box->x1 = bx1 + kx * sliceX;
            box->x2 = bx1 + kx * (sliceX + sliceW);
            // upsideDown measures sliceY from the top of the box, giving y 742 to 792 for that
            // slice instead of 0 to 50.
            if (upsideDown) {
                box->y1 = by2 - ky * (sliceY + sliceH);
                box->y2 = by2 - ky * sliceY;
            } else {
                box->y1 = by1 + ky * sliceY;
                box->y2 = by1 + ky * (sliceY + sliceH);
            }
        }
    } else if (useMediaBox) {
        *box = *getMediaBox();
    } else {
        *box = *getCropBox();
        *crop = 0;
    }
}
