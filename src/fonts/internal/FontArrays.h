#pragma once

#include "pdf/Dict.h"
#include "pdf/Object.h"

// Copies the first n numbers of the array entry `key` of dict, times scale, into out. Slots whose
// element is missing or not a number keep their value, and so does everything without the entry.
inline void readNumberArray(Dict* dict, const char* key, int n, double scale, double* out) {
    Object array, element;
    if (dict->lookup(key, &array)->isArray()) {
        for (int i = 0; i < n && i < array.arrayGetLength(); ++i) {
            if (array.arrayGet(i, &element)->isNum()) {
                out[i] = scale * element.getNum();
            }
            element.free();
        }
    }
    array.free();
}
