/*
 * Builds, copies and frees the reference-counted descriptions of placed images and styled paths
 * that are drawn into merged pictures. Each object owns one reference to every member object it
 * points to and drops it in its destructor, so a pointer stored in a field from outside must bring
 * a reference of its own. Copying an image duplicates its strings, while copying a shape shares
 * its path, clip and dash objects and duplicates its colours.
 */
#include "scan/PDXItem.h"

#include "foundation/JXArray.h"
#include "foundation/JXColor.h"
#include "foundation/JXNumber.h"
#include "foundation/JXPath.h"
#include "foundation/JXString.h"

#include <initializer_list>

namespace {
template <typename T> T* retained(T* o) {
    if (o)
        o->retain();
    return o;
}
// copy returns a plain JXObject, so the result is cast back to the type it was made from; null
// stays null.
template <typename T> T* copied(T* o) {
    return o ? static_cast<T*>(o->copy()) : nullptr;
}
} // namespace

PDXItem::PDXItem() : transform(JXTransformIdentity) {}

JXObject* PDXItem::copy() {
    auto* item = new PDXItem();
    item->transform = transform;
    item->displaySize = displaySize;
    item->displayOrigin = displayOrigin;
    item->opacity = opacity;
    return item;
}

PDXItem* PDXItem::retain() {
    JXObject::retain();
    return this;
}

JXRect PDXItem::displayRect() const {
    return JXRect{displayOrigin, displaySize};
}

PDXImageFile::PDXImageFile(JXString* path) {
    filePath = copied(path);
}

PDXImageFile::~PDXImageFile() {
    for (JXObject* o : {(JXObject*)filePath, (JXObject*)relationshipId, (JXObject*)title})
        if (o)
            o->release();
}

JXObject* PDXImageFile::copy() {
    auto* item = new PDXImageFile();
    item->filePath = copied(filePath);
    item->relationshipId = copied(relationshipId);
    item->title = copied(title);
    item->userValue = userValue;
    item->opacity = opacity;
    item->rotation = rotation;
    item->flipX = flipX;
    item->flipY = flipY;
    item->resolutionX = resolutionX;
    item->resolutionY = resolutionY;
    item->crop = crop;
    return item;
}

PDXImageFile* PDXImageFile::retain() {
    JXObject::retain();
    return this;
}

PDXShapePath::PDXShapePath(JXPath* p) {
    path = retained(p);
}

PDXShapePath::~PDXShapePath() {
    for (JXObject* o : {(JXObject*)path, (JXObject*)clipPaths, (JXObject*)dashLengths,
                        (JXObject*)fillColor, (JXObject*)strokeColor})
        if (o)
            o->release();
}

JXObject* PDXShapePath::copy() {
    auto* shape = new PDXShapePath(path);
    shape->clipPaths = retained(clipPaths);
    if (dashLengths) {
        // The array itself is shared, so a change made inside it shows in both shapes.
        // setStrokeDash builds a new array and leaves the other shape's alone.
        shape->dashLengths = retained(dashLengths);
        shape->dashPhase = dashPhase;
    }
    // The setter makes a new colour, so the copy can be recoloured apart; a null colour here
    // becomes a default one in the copy.
    shape->setFillcolor(fillColor);
    shape->setStrokecolor(strokeColor);
    shape->strokeWeight = strokeWeight;
    shape->hairline = hairline;
    shape->fillAlpha = fillAlpha;
    shape->strokeAlpha = strokeAlpha;
    return shape;
}

PDXShapePath* PDXShapePath::retain() {
    JXObject::retain();
    return this;
}

void PDXShapePath::setFillcolor(JXColor* color) {
    // Made before the old colour is released, so that a shape's own fillColor can be passed in.
    JXColor* next = color ? new JXColor(color) : new JXColor();
    if (fillColor)
        fillColor->release();
    fillColor = next;
}

void PDXShapePath::setStrokecolor(JXColor* color) {
    JXColor* next = color ? new JXColor(color) : new JXColor();
    if (strokeColor)
        strokeColor->release();
    strokeColor = next;
}

void PDXShapePath::setStrokeDash(const double* lengths, int count, double phase) {
    if (dashLengths)
        dashLengths->release();
    dashLengths = nullptr;
    // Drawing reads the lengths in pairs of on and off, with 0 for a missing last off: {3, 2, 4}
    // gives 3 on, 2 off, 4 on, 0 off. Without an array the line is solid.
    if (count >= 1 && lengths) {
        dashLengths = new JXArray();
        for (int i = 0; i < count; ++i) {
            auto* n = new JXNumber(lengths[i]);
            dashLengths->addObject(n);
            // Drops the reference that new gave, leaving the number to the array.
            n->release();
        }
    }
    dashPhase = phase;
}
