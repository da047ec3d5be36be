/*
 * Keeps each grid point's hold on its shared line array balanced, and orders points by one
 * coordinate for array sorts.
 */
#include "word/JXDocxTablePoint.h"

#include "foundation/JXArray.h"
#include "internal/JXDocxTableHelpers.h"

JXDocxTablePoint::JXDocxTablePoint() : type(0), point{0, 0}, interTableLines(nullptr) {}

JXDocxTablePoint::~JXDocxTablePoint() {
    if (interTableLines != nullptr) {
        interTableLines->release();
    }
}

JXObject* JXDocxTablePoint::copy() {
    auto* c = new JXDocxTablePoint();
    c->type = type;
    c->point = point;
    c->setInterTableLines(interTableLines);
    return c;
}

// The new array is retained before the old one is released, so passing the array already held
// can't free it in between.
void JXDocxTablePoint::setInterTableLines(JXArray* lines) {
    if (lines != nullptr) {
        lines->retain();
    }
    if (interTableLines != nullptr) {
        interTableLines->release();
    }
    interTableLines = lines;
}

namespace {

// The comparators receive the address of an array slot, not the object, hence the extra
// dereference.
JXDocxTablePoint* slotPoint(const void* p) {
    return *static_cast<JXDocxTablePoint* const*>(p);
}

} // namespace

int Comparator_SortTablePointsByPointX(const void* a, const void* b) {
    return jxtable::compareFloat(slotPoint(a)->point.x, slotPoint(b)->point.x);
}

int Comparator_SortTablePointsByPointY(const void* a, const void* b) {
    return jxtable::compareFloat(slotPoint(a)->point.y, slotPoint(b)->point.y);
}
