// The dictionary behind an object that may be written either as a dictionary or as a stream.
#ifndef JX_GFX_INTERNAL_OBJECTDICT_H
#define JX_GFX_INTERNAL_OBJECTDICT_H

#include "pdf/Object.h"

// Borrowed from obj; null when obj is neither a dictionary nor a stream.
inline Dict* dictOrStreamDict(Object* obj) {
    if (obj->isDict()) {
        return obj->getDict();
    }
    if (obj->isStream()) {
        return obj->streamGetDict();
    }
    return nullptr;
}

#endif
