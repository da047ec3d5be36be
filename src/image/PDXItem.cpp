/*
 * Holds the state of drawable page items and settles who owns what: strings and colours are
 * duplicated for their item, while paths, clip arrays and dash arrays are shared by reference
 * count. The null-tolerant helpers at the top carry that rule for the constructors, copies,
 * setters and destructors. A copy starts from a freshly constructed item and then overwrites
 * chosen fields, so whatever a copy() does not name keeps the constructor's default.
 */
#include "image/PDXItem.h"

#include "foundation/JXArray.h"
#include "foundation/JXColor.h"
#include "foundation/JXNumber.h"
#include "foundation/JXPath.h"
#include "foundation/JXString.h"

namespace {

// Clears the field after dropping its reference, so a second call on the same field does nothing.
template <class T> void releaseField(T*& field) {
    if (field) {
        field->release();
        field = nullptr;
    }
}

template <class T> T* retainField(T* field) {
    if (field) {
        field->retain();
    }
    return field;
}

JXString* copyString(JXString* s) {
    return s ? static_cast<JXString*>(s->copy()) : nullptr;
}

} // namespace

PDXItem::PDXItem()
    : transform(JXTransformIdentity), displaySize{0, 0}, displayOrigin{0, 0}, opacity(1.0f) {}

PDXItem::~PDXItem() {}

JXObject* PDXItem::copy() {
    PDXItem* c = new PDXItem();
    c->transform = transform;
    c->displaySize = displaySize;
    c->displayOrigin = displayOrigin;
    c->opacity = opacity;
    return c;
}

PDXItem* PDXItem::retain() {
    JXObject::retain();
    return this;
}

const char* PDXItem::idClassName() {
    return "P7PDXItem";
}
const char* PDXItem::className() {
    return "PDXItem";
}
const char* PDXItem::descriptionN(int) {
    return idClassName();
}

JXRect PDXItem::displayRect() {
    return JXRect{displayOrigin, displaySize};
}

PDXImageFile::PDXImageFile()
    : filePath(nullptr), relationshipId(nullptr), title(nullptr), value(0), rotation(0),
      flipX(false), flipY(false), resolution{72, 72} {}

PDXImageFile::PDXImageFile(JXString* path) : PDXImageFile() {
    filePath = copyString(path);
}

PDXImageFile::~PDXImageFile() {
    releaseField(filePath);
    releaseField(relationshipId);
    releaseField(title);
}

JXObject* PDXImageFile::copy() {
    // The constructor already duplicates the path string; assigning filePath again here would leak
    // that duplicate.
    PDXImageFile* c = new PDXImageFile(filePath);
    c->relationshipId = copyString(relationshipId);
    c->title = copyString(title);
    c->value = value;
    c->opacity = opacity;
    c->rotation = rotation;
    c->flipX = flipX;
    c->flipY = flipY;
    c->resolution[0] = resolution[0];
    c->resolution[1] = resolution[1];
    return c;
}

PDXImageFile* PDXImageFile::retain() {
    JXObject::retain();
    return this;
}

const char* PDXImageFile::idClassName() {
    return "P12PDXImageFile";
}
const char* PDXImageFile::className() {
    return "PDXImageFile";
}
const char* PDXImageFile::descriptionN(int) {
    return idClassName();
}

PDXShapePath::PDXShapePath()
    : fillColor(nullptr), strokeColor(nullptr), path(nullptr), clipPaths(nullptr), fillAlpha(1.0f),
      strokeAlpha(1.0f), filled(false), stroked(false), strokeWeight(0.1f), lineCap(0),
      dashLengths(nullptr), dashPhase(0) {}

PDXShapePath::PDXShapePath(JXPath* p) : PDXShapePath() {
    path = retainField(p);
}

PDXShapePath::~PDXShapePath() {
    releaseField(path);
    releaseField(clipPaths);
    releaseField(dashLengths);
    releaseField(fillColor);
    releaseField(strokeColor);
}

JXObject* PDXShapePath::copy() {
    // The constructor takes another reference on path, which the copy's destructor gives back, so
    // original and copy can be released in either order.
    PDXShapePath* c = new PDXShapePath(path);
    c->clipPaths = retainField(clipPaths);
    // A phase without dash lengths is not carried over: the copy then reads 0.
    if (dashLengths) {
        c->dashLengths = retainField(dashLengths);
        c->dashPhase = dashPhase;
    }
    // The setters build separate JXColor objects, and a null colour in the source becomes a
    // default one in the copy.
    c->setFillcolor(fillColor);
    c->setStrokecolor(strokeColor);
    c->strokeWeight = strokeWeight;
    c->fillAlpha = fillAlpha;
    c->strokeAlpha = strokeAlpha;
    return c;
}

PDXShapePath* PDXShapePath::retain() {
    JXObject::retain();
    return this;
}

const char* PDXShapePath::idClassName() {
    return "P12PDXShapePath";
}
const char* PDXShapePath::className() {
    return "PDXShapePath";
}
const char* PDXShapePath::descriptionN(int) {
    return idClassName();
}

void PDXShapePath::setFillcolor(JXColor* color) {
    // Builds the new colour before releasing the old one, so passing the item's own fillColor
    // still reads a live object.
    JXColor* next = color ? new JXColor(color) : new JXColor();
    releaseField(fillColor);
    fillColor = next;
}

void PDXShapePath::setStrokecolor(JXColor* color) {
    JXColor* next = color ? new JXColor(color) : new JXColor();
    releaseField(strokeColor);
    strokeColor = next;
}

void PDXShapePath::setStrokeDash(double* lengths, int count, double phase) {
    // The old dash array goes even when no new one follows, so null lengths or a count of 0 leave
    // dashLengths null.
    releaseField(dashLengths);
    if (lengths && count >= 1) {
        dashLengths = new JXArray();
        for (int i = 0; i < count; ++i) {
            dashLengths->addObject(lengths[i]);
        }
    }
    dashPhase = phase;
}
