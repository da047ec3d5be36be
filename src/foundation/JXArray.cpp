#include "foundation/JXArray.h"

#include "foundation/JXNumber.h"
#include "foundation/JXString.h"
#include "foundation/jx_alloc.h"
#include "foundation/jx_small_alloc.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <typeinfo>
#include <vector>

namespace {

const long kDefaultCapacity = 8;

// Slot tables of up to kJXSmallAllocMax bytes come from the small-block cache: a page makes
// tens of thousands of short arrays. Larger ones keep the C allocator and its size checks.
bool smallSlots(long capacity) {
    return static_cast<unsigned long>(capacity) <= kJXSmallAllocMax / sizeof(JXObject*);
}

bool isExactly(JXObject* object, std::type_info const& type) {
    return object != nullptr && object->isKindOfClass(type);
}

} // namespace

JXArray::JXArray() : count(0), capacity(kDefaultCapacity), slots(inlineSlots_) {}

JXArray::JXArray(int n)
    : count(0), capacity(n < 1 ? kDefaultCapacity : n), slots(allocateSlots(capacity)) {}

JXArray::JXArray(JXArray const* source) : count(0), capacity(kDefaultCapacity), slots(nullptr) {
    if (source != nullptr && source->capacity > 0) {
        capacity = std::max(source->capacity, source->count);
    }
    slots = allocateSlots(capacity);
    if (source != nullptr) {
        JXObject::retainEach(source->slots, slots, source->count);
        count = source->count;
    }
}

JXObject** JXArray::allocateSlots(long tableCapacity) {
    if (tableCapacity <= kInlineSlots)
        return inlineSlots_;
    if (smallSlots(tableCapacity))
        return static_cast<JXObject**>(jx_small_alloc(tableCapacity * sizeof(JXObject*)));
    return static_cast<JXObject**>(jxmallocn(tableCapacity, sizeof(JXObject*)));
}

void JXArray::freeSlots(JXObject** table, long tableCapacity) {
    if (table == inlineSlots_)
        return;
    if (smallSlots(tableCapacity))
        jx_small_free(table, tableCapacity * sizeof(JXObject*));
    else
        jxfree(table);
}

void JXArray::resizeSlots(long newCapacity) {
    bool wasInline = slots == inlineSlots_;
    if (!wasInline && newCapacity > kInlineSlots) {
        // Both outside the object: the allocators may resize in place.
        if (!smallSlots(capacity) && !smallSlots(newCapacity))
            slots = static_cast<JXObject**>(jxreallocn(slots, newCapacity, sizeof(JXObject*)));
        else
            slots = static_cast<JXObject**>(jx_small_realloc(slots, capacity * sizeof(JXObject*),
                                                             newCapacity * sizeof(JXObject*)));
        return;
    }
    if (wasInline && newCapacity <= kInlineSlots)
        return;
    JXObject** old = slots;
    long oldCapacity = capacity;
    JXObject** fresh = allocateSlots(newCapacity);
    long keep = std::min(count, newCapacity);
    if (keep > 0)
        memmove(fresh, old, static_cast<size_t>(keep) * sizeof(JXObject*));
    slots = fresh;
    freeSlots(old, oldCapacity);
}

JXObject** JXArray::takeSlotsOut(JXObject** kept) {
    if (slots != inlineSlots_)
        return slots;
    for (long i = 0; i < count; i++)
        kept[i] = slots[i];
    return kept;
}

JXArray* JXArray::NewArrayWithObjects(JXObject* o1, JXObject* o2, JXObject* o3) {
    JXArray* array = new JXArray();
    array->addObject(o1);
    array->addObject(o2);
    array->addObject(o3);
    return array;
}

JXObject* JXArray::copy() {
    JXArray* array = new JXArray();
    array->addObjectsFromArray(this);
    return array;
}

JXArray* JXArray::retain() {
    JXObject::retain();
    return this;
}

const char* JXArray::idClassName() {
    return "P7JXArray";
}

const char* JXArray::className() {
    return "JXArray";
}

const char* JXArray::descriptionN(int) {
    return idClassName();
}

JXObject* JXArray::objectAtIndex(int i, int j) const {
    JXObject* inner = objectAtIndex(i);
    if (!isExactly(inner, typeid(JXArray))) {
        return nullptr;
    }
    return static_cast<JXArray*>(inner)->objectAtIndex(j);
}

JXObject* const& JXArray::operator[](int index) const {
    static JXObject* const outOfRange = nullptr;
    if (index < 0 || index >= count) {
        fputs("JXArray: Outof range\n", stderr);
        return outOfRange;
    }
    return slots[index];
}

JXArray* JXArray::subarrayWithRange(_JXRange range) {
    JXArray* array = new JXArray();
    if (range.length > 0) {
        // Clamp before adding so that a huge length cannot overflow the end index.
        int64_t start = std::max<int64_t>(range.location, 0);
        int64_t end =
            range.location > INT64_MAX - range.length ? INT64_MAX : range.location + range.length;
        end = std::min<int64_t>(end, count);
        for (int64_t i = start; i < end; i++) {
            array->addObject(slots[i]);
        }
    }
    array->autorelease();
    return array;
}

int JXArray::indexOfObject(JXObject* object, bool byValue) {
    if (object == nullptr) {
        return -1;
    }
    for (long i = 0; i < count; i++) {
        if (slots[i] == object) {
            return static_cast<int>(i);
        }
    }
    if (!byValue) {
        return -1;
    }
    if (isExactly(object, typeid(JXString))) {
        JXString* text = static_cast<JXString*>(object);
        for (long i = 0; i < count; i++) {
            if (isExactly(slots[i], typeid(JXString)) &&
                static_cast<JXString*>(slots[i])->isEqualToString(text)) {
                return static_cast<int>(i);
            }
        }
    } else if (isExactly(object, typeid(JXNumber))) {
        JXNumber* number = static_cast<JXNumber*>(object);
        for (long i = 0; i < count; i++) {
            if (isExactly(slots[i], typeid(JXNumber)) &&
                static_cast<JXNumber*>(slots[i])->isEqualToNumber(number)) {
                return static_cast<int>(i);
            }
        }
    }
    return -1;
}

bool JXArray::containObject(JXObject* object, bool byValue) {
    return indexOfObject(object, byValue) >= 0;
}

void JXArray::growTo(long needed) {
    if (needed <= capacity) {
        return;
    }
    long newCapacity = capacity < 1 ? 1 : capacity;
    while (newCapacity < needed) {
        newCapacity *= 2;
    }
    resizeSlots(newCapacity);
    capacity = newCapacity;
}

void JXArray::shrinkStep() {
    long half = capacity / 2;
    if (half > 0 && capacity - count >= half) {
        resizeSlots(capacity - half);
        capacity -= half;
    }
}

void JXArray::addObjectsFromArray(JXArray* other) {
    if (other == nullptr || other->count == 0) {
        return;
    }
    // Bound taken before growing, so that appending an array to itself appends the elements
    // it had at the start.
    long n = other->count;
    growTo(count + n);
    // After growing: the other array may be this one, whose slots may have moved. Its first n
    // slots and the n after the count do not overlap.
    JXObject::retainEach(other->slots, slots + count, n);
    count += n;
}

void JXArray::insertObjectAtIndex(long index, JXObject* object) {
    if (object == nullptr) {
        return;
    }
    if (index < 0) {
        index = 0;
    }
    if (index > count) {
        index = count;
    }
    growTo(count + 1);
    memmove(slots + index + 1, slots + index, static_cast<size_t>(count - index) * sizeof *slots);
    slots[index] = object->JXObject::retain();
    count++;
}

static void addOwned(JXArray* array, JXObject* object) {
    array->addObjectTakingOwnership(object);
}

void JXArray::addObject(int v) {
    addOwned(this, new JXNumber(v));
}

void JXArray::addObject(long v) {
    addOwned(this, new JXNumber(v));
}

void JXArray::addObject(float v) {
    addOwned(this, new JXNumber(v));
}

void JXArray::addObject(double v) {
    addOwned(this, new JXNumber(v));
}

void JXArray::addObject(bool v) {
    addOwned(this, new JXNumber(v));
}

void JXArray::addObject(char const* text) {
    addObject(text, -1);
}

void JXArray::addObject(char const* text, long length) {
    if (text == nullptr || text[0] == '\0') {
        return;
    }
    addOwned(this, new JXString(length, text));
}

void JXArray::releaseAt(long index) {
    JXObject* object = slots[index];
    memmove(slots + index, slots + index + 1,
            static_cast<size_t>(count - index - 1) * sizeof *slots);
    count--;
    // Released after the slots are consistent again, in case its destructor looks here.
    if (!JXObject::IsDestroy(object)) {
        object->release(true);
    }
}

void JXArray::removeObject(JXObject* object, bool byValue, bool shrink) {
    if (object == nullptr || count == 0) {
        return;
    }
    // Keep the object alive while searching again after each release.
    object->retain();
    for (int i = indexOfObject(object, byValue); i >= 0; i = indexOfObject(object, byValue)) {
        releaseAt(i);
        if (shrink) {
            shrinkStep();
        }
    }
    object->release(true);
}

bool JXArray::removeObjectAtIndex(long index, bool shrink) {
    if (index < 0 || index >= count) {
        return false;
    }
    releaseAt(index);
    if (shrink) {
        shrinkStep();
    }
    return true;
}

bool JXArray::removeLastObject() {
    if (count > 0) {
        releaseAt(count - 1);
        shrinkStep();
    }
    return true;
}

bool JXArray::removeObjectsInArray(JXArray* other) {
    if (other == nullptr || other->count == 0 || count == 0) {
        return false;
    }
    if (other->count == 1) {
        long i = indexOfObject(other->slots[0]);
        if (i >= 0) {
            releaseAt(i);
        }
        shrinkStep();
        return true;
    }
    // The other array may be this one, or lose elements as they are released: its pointers
    // are taken first. An object named c times there takes its first c slots here, so one
    // pass over the slots does what a search and a shift per element did, which grew with
    // the square of the array on long pages. The counts sit in an open-addressed table keyed
    // by address: the layout calls this on arrays of thousands of runs.
    std::vector<JXObject*> wanted(other->slots, other->slots + other->count);
    struct Budget {
        JXObject* object;
        long named;
        long taken;
    };
    size_t tableSize = 16;
    while (tableSize < wanted.size() * 2)
        tableSize <<= 1;
    std::vector<Budget> table(tableSize, Budget{nullptr, 0, 0});
    size_t mask = tableSize - 1;
    // Slots never hold null, so a null key marks a free entry.
    auto budgetOf = [&table, mask](JXObject* o) -> Budget* {
        size_t h = (reinterpret_cast<uintptr_t>(o) >> 4) * 0x9E3779B97F4A7C15ull >> 20;
        for (;; h++) {
            Budget* b = &table[h & mask];
            if (b->object == o || b->object == nullptr)
                return b;
        }
    };
    for (JXObject* o : wanted) {
        if (o == nullptr)
            continue;
        Budget* b = budgetOf(o);
        b->object = o;
        b->named++;
    }
    long kept = 0;
    long left = static_cast<long>(wanted.size());
    long i = 0;
    for (; i < count && left > 0; i++) {
        Budget* b = budgetOf(slots[i]);
        if (b->object != nullptr && b->taken < b->named) {
            b->taken++;
            left--;
        } else {
            slots[kept++] = slots[i];
        }
    }
    // Everything named is found: the rest stays as it is, moved up in one piece.
    if (i < count && kept < i) {
        memmove(slots + kept, slots + i, static_cast<size_t>(count - i) * sizeof *slots);
    }
    count = kept + (count - i);
    // Released after the slots are consistent again, in the other array's order as before.
    for (JXObject* o : wanted) {
        Budget* b = o != nullptr ? budgetOf(o) : nullptr;
        if (b != nullptr && b->taken > 0) {
            b->taken--;
            if (!JXObject::IsDestroy(o)) {
                o->release(true);
            }
        }
    }
    shrinkStep();
    return true;
}

long JXArray::removeObjectsAtFlaggedIndexes(char const* drop) {
    if (drop == nullptr || count == 0) {
        return 0;
    }
    std::vector<JXObject*> dropped;
    long kept = 0;
    for (long i = 0; i < count; i++) {
        if (drop[i]) {
            dropped.push_back(slots[i]);
        } else {
            slots[kept++] = slots[i];
        }
    }
    count = kept;
    // Released after the slots are consistent again, in case a destructor looks here.
    for (JXObject* o : dropped) {
        o->release(true);
    }
    return static_cast<long>(dropped.size());
}

bool JXArray::removeAllObjects() {
    if (count == 0) {
        return false;
    }
    // The fresh slots may be the very ones the released objects sat in, and a destructor may
    // add to this array: those are copied out first.
    JXObject* kept[kInlineSlots];
    JXObject** table = slots;
    JXObject** old = takeSlotsOut(kept);
    long n = count;
    long oldCapacity = capacity;
    slots = inlineSlots_;
    capacity = kDefaultCapacity;
    count = 0;
    for (long i = 0; i < n; i++) {
        if (!JXObject::IsDestroy(old[i])) {
            old[i]->release(true);
        }
    }
    freeSlots(table, oldCapacity);
    return true;
}

void JXArray::sortUsingComparator(int (*comparator)(void const*, void const*)) {
    if (count < 2 || comparator == nullptr) {
        return;
    }
    // A stable sort: qsort would reorder equal runs, glyphs or cells at random.
    std::stable_sort(slots, slots + count, [comparator](JXObject* const& a, JXObject* const& b) {
        return comparator(&a, &b) < 0;
    });
}

void JXArray::reverseOrder() {
    if (count > 1) {
        std::reverse(slots, slots + count);
    }
}

template <typename T> static int compareValues(T x, T y) {
    return (x > y) - (x < y);
}

int JXSortComparator_int(void const* a, void const* b) {
    return compareValues(*static_cast<int const*>(a), *static_cast<int const*>(b));
}

int JXSortComparator_double(void const* a, void const* b) {
    return compareValues(*static_cast<double const*>(a), *static_cast<double const*>(b));
}

int JXSortComparator_char(void const* a, void const* b) {
    return compareValues(*static_cast<unsigned char const*>(a),
                         *static_cast<unsigned char const*>(b));
}

int JXSortComparator_string(void const* a, void const* b) {
    return strcmp(static_cast<char const*>(a), static_cast<char const*>(b));
}

int JXSortComparator_JXNumber(void const* a, void const* b) {
    return compareValues(static_cast<JXNumber const*>(a)->value,
                         static_cast<JXNumber const*>(b)->value);
}

int JXSortComparator_JXString(void const* a, void const* b) {
    JXString* x = const_cast<JXString*>(static_cast<JXString const*>(a));
    JXString* y = const_cast<JXString*>(static_cast<JXString const*>(b));
    return x->compareString(y);
}
