/*
 * Manages what page items own: a name copied into a fixed buffer and, for an image, a counted
 * reference to its path, taken by the setter and given back by the destructor.
 */
#include "scan/PDXXObject.h"

#include "foundation/JXString.h"

#include <cstring>
#include <strings.h>

PDXXObject::PDXXObject() : transform(JXTransformIdentity) {
    memset(name, 0, sizeof(name));
}

PDXXObject::~PDXXObject() {
    memset(name, 0, sizeof(name));
}

PDXXObject* PDXXObject::retain() {
    JXObject::retain();
    return this;
}

void PDXXObject::setName(const char* text) {
    // Zeroing the whole buffer keeps byte 255 zero, so a name cut at 255 bytes is still
    // terminated; null leaves an empty name.
    memset(name, 0, sizeof(name));
    if (text)
        strncpy(name, text, sizeof(name) - 1);
}

PDXXObjectImage::~PDXXObjectImage() {
    if (filePath)
        filePath->release();
}

PDXXObjectImage* PDXXObjectImage::retain() {
    JXObject::retain();
    return this;
}

void PDXXObjectImage::setFilePath(JXString* path) {
    // Retain first: if the same string is set again, releasing first could destroy it before it is
    // taken. Null just drops the held path.
    if (path)
        path->retain();
    if (filePath)
        filePath->release();
    filePath = path;
}

bool PDXIsJPEGFile(JXString* file) {
    const char* path = file ? file->UTF8String() : nullptr;
    const char* dot = path ? strrchr(path, '.') : nullptr;
    return dot && (strcasecmp(dot, ".jpg") == 0 || strcasecmp(dot, ".jpeg") == 0);
}
