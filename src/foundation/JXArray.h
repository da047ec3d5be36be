// The ordered container of the object model: a growable list of JXObject pointers that retains
// what it stores and releases what it drops. An array is used by one thread at a time.
#ifndef JX_FOUNDATION_JXARRAY_H
#define JX_FOUNDATION_JXARRAY_H

#include "foundation/JXGeometry.h"
#include "foundation/JXObject.h"

class JXArray : public JXObject {
public:
    // Number of stored objects; read directly by the converters.
    long count;
    // Number of slots allocated; 8 for a new array.
    long capacity;
    // Slots 0 .. count-1 hold non-null objects, each retained once by the array. Up to
    // kInlineSlots of them sit in the array object itself.
    JXObject** slots;

    // Every constructor gives reference count 1; none autoreleases.
    JXArray();
    // Capacity n; 8 when n < 1.
    explicit JXArray(int n);
    // The same objects, retained again; a null source gives an empty array.
    explicit JXArray(JXArray const* source);
    // Inline, so that the deleting destructor has the body in place instead of calling it: a
    // page drops hundreds of thousands of arrays.
    ~JXArray() override {
        // Detach first: an element's destructor must never find a half-released array.
        JXObject** old = slots;
        long n = count;
        long oldCapacity = capacity;
        slots = nullptr;
        count = 0;
        capacity = 0;
        // Slots never hold null (every insertion skips it): a page's teardown passes here for
        // each of the many arrays that hold each run.
        JXObject::releaseEach(old, n);
        if (old != inlineSlots_)
            freeSlots(old, oldCapacity);
    }

    // A new array (count 1) of the given objects in argument order, nulls skipped.
    static JXArray* NewArrayWithObjects(JXObject* o1, JXObject* o2 = nullptr,
                                        JXObject* o3 = nullptr);

    JXObject* copy() override;
    JXArray* retain() override;
    const char* idClassName() override;
    const char* className() override;
    const char* descriptionN(int level) override;

    // Nothing is retained for the caller; null for an index outside 0 .. count-1.
    // Inline, like the other accessors below: the layout reads elements millions of times.
    JXObject* objectAtIndex(int index) const {
        return index < 0 || index >= count ? nullptr : slots[index];
    }
    // Element j of the JXArray stored at index i; null when an index is out of range or the
    // element at i is not exactly a JXArray.
    JXObject* objectAtIndex(int i, int j) const;
    JXObject* firstObject() const { return count > 0 ? slots[0] : nullptr; }
    JXObject* lastObject() const { return count > 0 ? slots[count - 1] : nullptr; }
    // An index outside 0 .. count-1 is reported on standard error and yields a null slot.
    JXObject* const& operator[](int index) const;
    // A new autoreleased array of the objects in the range; indexes outside the array are
    // skipped.
    JXArray* subarrayWithRange(_JXRange range);
    // Index of the first identical element, or -1. With byValue, an equal JXString or
    // JXNumber also matches when no identical element exists.
    int indexOfObject(JXObject* object, bool byValue = false);
    bool containObject(JXObject* object, bool byValue = false);

    // Each added object is retained once; a null object is ignored. The base retain is
    // called directly: subclasses override retain only to narrow its result type.
    void addObject(JXObject* object) {
        if (object == nullptr)
            return;
        if (count >= capacity)
            growTo(count + 1);
        slots[count++] = object->JXObject::retain();
    }
    // Appends without retaining: the caller's own reference passes to the array, which spares
    // the retain and release of a new object made only to be stored here.
    void addObjectTakingOwnership(JXObject* object) {
        if (object == nullptr)
            return;
        if (count >= capacity)
            growTo(count + 1);
        slots[count++] = object;
    }
    void addObjectsFromArray(JXArray* other);
    // A negative index is taken as 0, one above the count as the count (append).
    void insertObjectAtIndex(long index, JXObject* object);
    // Boxed into a new JXNumber that the array alone holds.
    void addObject(int v);
    void addObject(long v);
    void addObject(float v);
    void addObject(double v);
    void addObject(bool v);
    // A new JXString of the text; an empty or null text adds nothing.
    void addObject(char const* text);
    void addObject(char const* text, long length);

    // Every removed object is released once.
    void removeObject(JXObject* object, bool byValue = false, bool shrink = false);
    // False, removing nothing, when the index lies outside 0 .. count-1.
    bool removeObjectAtIndex(long index, bool shrink = false);
    // True, also when the array was empty.
    bool removeLastObject();
    // For each object of the other array, removes the first identical element here. False,
    // doing nothing, when either array is empty or the other is null.
    bool removeObjectsInArray(JXArray* other);
    // False when the array was already empty.
    bool removeAllObjects();
    // Drops the element at every index i (0 .. count-1) whose drop[i] is non-zero, keeping
    // the others in order without moving any twice, and releases the dropped ones once, in
    // index order, after the array has closed up. Returns how many were dropped; the
    // capacity stays.
    long removeObjectsAtFlaggedIndexes(char const* drop);

    // Sorts in place; the comparator receives pointers to two slots. Elements that compare
    // equal keep their relative order.
    void sortUsingComparator(int (*comparator)(void const*, void const*));
    void reverseOrder();

private:
    // Most arrays a page makes hold a few runs or lines: their slots come with the object
    // instead of from an allocation of their own.
    static constexpr long kInlineSlots = 8;
    JXObject* inlineSlots_[kInlineSlots];

    // The object's own slots for a capacity of up to kInlineSlots.
    JXObject** allocateSlots(long tableCapacity);
    // Nothing for the object's own slots.
    void freeSlots(JXObject** table, long tableCapacity);
    // The stored objects where a release cannot overwrite them: the slots themselves, or a
    // copy in kept (kInlineSlots long) of those held in the object.
    JXObject** takeSlotsOut(JXObject** kept);
    // The slots move to a table of newCapacity.
    void resizeSlots(long newCapacity);
    void growTo(long needed);
    void shrinkStep();
    void releaseAt(long index);
};

// qsort comparators over the pointed-to values themselves (not array slots).
int JXSortComparator_int(void const* a, void const* b);
int JXSortComparator_double(void const* a, void const* b);
int JXSortComparator_char(void const* a, void const* b);
int JXSortComparator_string(void const* a, void const* b);
int JXSortComparator_JXNumber(void const* a, void const* b);
int JXSortComparator_JXString(void const* a, void const* b);

#endif
