/*
 * Keeps pointers in one contiguous array that grows on append and insert and gives slots back on
 * del. Both changes of size go through expand and shrink, which step by allocIncr when it is
 * positive and otherwise by doubling and halving. The pointers are moved about as plain values, so
 * the objects behind them remain the caller's concern.
 */
#include "pdf/GList.h"

#include "pdf/gmem.h"

#include <cstdlib>
#include <cstring>

GList::GList() : GList(8) {}

GList::GList(int capacityA) {
    capacity = capacityA > 0 ? capacityA : 8;
    items = (void**)gmallocn(capacity, sizeof(void*));
    length = 0;
    allocIncr = 0;
}

GList::~GList() {
    gfree(items);
}

GList* GList::copy() {
    GList* ret = new GList(length);
    if (length > 0) {
        memcpy(ret->items, items, length * sizeof(void*));
    }
    ret->length = length;
    ret->allocIncr = allocIncr;
    return ret;
}

void GList::append(void* p) {
    if (length >= capacity) {
        expand();
    }
    items[length++] = p;
}

void GList::append(GList* list) {
    // One growth step may not be enough for a long list, hence the loop.
    while (length + list->length > capacity) {
        expand();
    }
    for (int i = 0; i < list->length; ++i) {
        items[length++] = list->items[i];
    }
}

void GList::insert(int i, void* p) {
    if (length >= capacity) {
        expand();
    }
    if (i < 0) {
        i = 0;
    } else if (i > length) {
        i = length;
    }
    if (i < length) {
        memmove(items + i + 1, items + i, (length - i) * sizeof(void*));
    }
    items[i] = p;
    ++length;
}

void* GList::del(int i) {
    if (i < 0 || i >= length) {
        return nullptr;
    }
    void* p = items[i];
    if (i < length - 1) {
        memmove(items + i, items + i + 1, (length - i - 1) * sizeof(void*));
    }
    --length;
    shrink();
    return p;
}

void GList::sort(int (*cmp)(const void* obj1, const void* obj2)) {
    if (length > 1) {
        // cmp receives the addresses of two slots, not the items, so it must dereference once to
        // reach each pointer.
        qsort(items, length, sizeof(void*), cmp);
    }
}

void GList::reverse() {
    for (int i = 0, j = length - 1; i < j; ++i, --j) {
        void* t = items[i];
        items[i] = items[j];
        items[j] = t;
    }
}

void GList::expand() {
    // greallocn throws before capacity grows past what an int count can address.
    int newCapacity;
    // -1 marks a capacity that would overflow an int. By default 8 grows to 16, then 32.
    if (allocIncr > 0) {
        newCapacity = capacity > 0x7fffffff - allocIncr ? -1 : capacity + allocIncr;
    } else {
        newCapacity = capacity > 0x3fffffff ? -1 : 2 * capacity;
    }
    if (newCapacity < 0) {
        throw GMemException();
    }
    items = (void**)greallocn(items, newCapacity, sizeof(void*));
    capacity = newCapacity;
}

void GList::shrink() {
    int step = allocIncr > 0 ? allocIncr : capacity / 2;
    // A step is given back only when that many slots are free, so capacity never drops below
    // length. At capacity 16 the default step is 8, taken when length falls to 8.
    if (step > 0 && capacity - length >= step) {
        int newCapacity = capacity - step;
        if (newCapacity <= 0) {
            // Keep a slot array: greallocn of 0 would free it.
            return;
        }
        items = (void**)greallocn(items, newCapacity, sizeof(void*));
        capacity = newCapacity;
    }
}
