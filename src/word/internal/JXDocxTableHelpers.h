// Small helpers shared by the ruling-line, table-area and table-parser code.
#pragma once

#include "foundation/JXArray.h"
#include "foundation/JXGeometry.h"

#include <atomic>
#include <cmath>
#include <unordered_set>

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

// addOnce for many additions to one array: a set mirrors its members, so that adding does not
// scan the array, which grew with the square of the runs of a long table. Only while nothing
// else changes the array.
class OnceAdder {
public:
    explicit OnceAdder(JXArray* a) : array(a) {
        for (long i = 0; i < countOf(a); i++)
            members.insert(a->slots[i]);
    }
    void add(JXObject* o) {
        if (o != nullptr && members.insert(o).second)
            array->addObject(o);
    }
    bool holds(JXObject* o) const { return members.count(o) != 0; }

private:
    JXArray* array;
    std::unordered_set<JXObject*> members;
};

// The members of arrays, for look-ups that would scan them.
class Members {
public:
    void addArray(JXArray* a) {
        for (long i = 0; i < countOf(a); i++)
            set.insert(a->slots[i]);
    }
    bool holds(JXObject* o) const { return set.count(o) != 0; }

private:
    std::unordered_set<JXObject*> set;
};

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

namespace jxtable {

// The groups that JXDocxTableLine::FindIntersectLines grows one after the other from the first
// line left, each group's lines taken out before the next: the same groups, their lines in the
// same order, in far fewer comparisons. A new array of new arrays.
JXArray* touchingGroups(JXArray* lines, std::atomic<bool>* stop);

} // namespace jxtable
