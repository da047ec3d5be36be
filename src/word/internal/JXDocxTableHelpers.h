// Small helpers shared by the ruling-line, table-area and table-parser code.
#pragma once

#include "foundation/JXArray.h"
#include "foundation/JXGeometry.h"

#include <atomic>
#include <cmath>

namespace jxtable {

template <class T> T* at(JXArray* a, long i) {
    return static_cast<T*>(a->slots[i]);
}

inline long countOf(JXArray* a) {
    return a != nullptr ? a->count : 0;
}

inline void addOnce(JXArray* a, JXObject* o) {
    if (o != nullptr && !a->containObject(o)) {
        a->addObject(o);
    }
}

inline bool stopped(std::atomic<bool>* stop) {
    return stop != nullptr && stop->load();
}

// Three-way comparison of floats that is a strict weak order also with NaN (NaN sorts last).
inline int compareFloat(float a, float b) {
    bool na = std::isnan(a), nb = std::isnan(b);
    if (na || nb) {
        return na == nb ? 0 : (na ? 1 : -1);
    }
    return a < b ? -1 : (a > b ? 1 : 0);
}

inline float area(JXRect r) {
    return r.size.width * r.size.height;
}

} // namespace jxtable

namespace jxtable {

// a holds b, edges included; compared side by side so that float rounding of a union cannot
// turn a containment into a miss.
inline bool contains(JXRect a, JXRect b) {
    return a.origin.x <= b.origin.x && a.origin.y <= b.origin.y &&
           a.origin.x + a.size.width >= b.origin.x + b.size.width &&
           a.origin.y + a.size.height >= b.origin.y + b.size.height;
}

} // namespace jxtable
