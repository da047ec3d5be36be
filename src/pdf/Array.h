// A PDF array: owned elements, shared between Objects by a plain count.
#ifndef JX_PDF_ARRAY_H
#define JX_PDF_ARRAY_H

#include "foundation/jx_small_alloc.h"
#include "pdf/Object.h"

#include <cstddef>

class XRef;

class Array {
public:
    // Empty, count 1.
    Array(XRef* xrefA);
    // Frees every element.
    ~Array();

    Array(const Array&) = delete;
    Array& operator=(const Array&) = delete;

    // Made and dropped for every array a page's contents hold: the small-block cache
    // serves them for less than the C allocator.
    static void* operator new(size_t size) { return jx_small_alloc(size); }
    static void operator delete(void* p, size_t size) { jx_small_free(p, size); }

    int incRef() { return ++holderCount; }
    int decRef() { return --holderCount; }

    int getLength() { return length; }
    // Takes *elem over by plain assignment: the caller must not free elem afterwards. Inline:
    // every operand of a text array a page shows comes here.
    void add(Object* elem) {
        if (length == capacity) {
            grow();
        }
        elements[length++] = *elem;
    }
    // Element i resolved through the table; out of range gives a null object.
    Object* get(int i, Object* obj);
    // Element i copied without resolving; out of range gives a null object.
    Object* getNF(int i, Object* obj);
    // Element i itself, neither resolved nor copied, for reading while the array is held
    // unchanged; null out of range.
    Object* peekNF(int i) { return i >= 0 && i < length ? &elements[i] : nullptr; }

private:
    // Doubles the room for elements.
    void grow();

    XRef* xref;
    Object* elements;
    int capacity;
    int length;
    int holderCount;
};

inline void Object::arrayAdd(Object* elem) {
    array->add(elem);
}

#endif
