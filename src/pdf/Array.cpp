/*
 * Keeps the elements in one block that doubles when full, starting at 8, and answers an index out
 * of range with a null object instead of an error.
 */
#include "pdf/Array.h"

#include "pdf/gmem.h"
#include "pdf/internal/ElementBlocks.h"

Array::Array(XRef* xrefA)
    : xref(xrefA), elements(nullptr), capacity(0), length(0), holderCount(1) {}

Array::~Array() {
    for (int i = 0; i < length; ++i) {
        elements[i].free();
    }
    releaseElementBlock(elements, capacity, (int)sizeof(Object));
}

void Array::grow() {
    // Doubling 0x3fffffff still fits an int; doubling 0x40000000 would give 2^31 and overflow.
    if (capacity > 0x3fffffff) {
        throw GMemException();
    }
    int newCapacity = capacity == 0 ? 8 : 2 * capacity;
    elements = (Object*)growElementBlock(elements, capacity, newCapacity, (int)sizeof(Object));
    capacity = newCapacity;
}

Object* Array::get(int i, Object* obj) {
    if (i < 0 || i >= length) {
        return obj->initNull();
    }
    return elements[i].fetch(xref, obj);
}

Object* Array::getNF(int i, Object* obj) {
    if (i < 0 || i >= length) {
        return obj->initNull();
    }
    return elements[i].copy(obj);
}
