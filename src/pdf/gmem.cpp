#include "pdf/gmem.h"

#include <climits>
#include <cstdlib>
#include <cstring>

void* gmalloc(int size) {
    if (size < 0) {
        throw GMemException();
    }
    if (size == 0) {
        return nullptr;
    }
    void* p = malloc((size_t)size);
    if (!p) {
        throw GMemException();
    }
    return p;
}

void* grealloc(void* p, int size) {
    if (size < 0) {
        throw GMemException();
    }
    if (size == 0) {
        if (p) {
            free(p);
        }
        return nullptr;
    }
    void* q = p ? realloc(p, (size_t)size) : malloc((size_t)size);
    if (!q) {
        throw GMemException();
    }
    return q;
}

static void checkCount(int count, int itemSize) {
    if (itemSize <= 0 || count < 0 || count >= INT_MAX / itemSize) {
        throw GMemException();
    }
}

void* gmallocn(int count, int itemSize) {
    if (count == 0) {
        return nullptr;
    }
    checkCount(count, itemSize);
    return gmalloc(count * itemSize);
}

void* greallocn(void* p, int count, int itemSize) {
    if (count == 0) {
        if (p) {
            free(p);
        }
        return nullptr;
    }
    checkCount(count, itemSize);
    return grealloc(p, count * itemSize);
}

void gfree(void* p) {
    if (p) {
        free(p);
    }
}

char* copyString(const char* s) {
    size_t n = strlen(s);
    if (n >= (size_t)INT_MAX) {
        throw GMemException();
    }
    char* s1 = (char*)gmalloc((int)n + 1);
    memcpy(s1, s, n + 1);
    return s1;
}
