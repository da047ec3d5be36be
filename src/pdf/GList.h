// A growable array of untyped pointers. It never deletes its items.
#ifndef JX_PDF_GLIST_H
#define JX_PDF_GLIST_H

class GList {
public:
    GList();
    // 8 slots when capacity is 0 or below.
    GList(int capacity);
    ~GList();

    GList(const GList&) = delete;
    GList& operator=(const GList&) = delete;

    // Same items (not copied) in a new list.
    GList* copy();

    int getLength() { return length; }
    // Out-of-range i gives null.
    void* get(int i) { return (i >= 0 && i < length) ? items[i] : nullptr; }
    // Out-of-range i is ignored.
    void put(int i, void* p) {
        if (i >= 0 && i < length) {
            items[i] = p;
        }
    }

    void append(void* p);
    void append(GList* list);
    // i is clamped to 0..length.
    void insert(int i, void* p);
    // Removes and returns item i; null for an out-of-range i.
    void* del(int i);
    void sort(int (*cmp)(const void* ptr1, const void* ptr2));
    void reverse();
    // 0 or below: double when growing, halve when shrinking.
    void setAllocIncr(int incr) { allocIncr = incr; }

private:
    void expand();
    void shrink();

    void** items;
    int capacity;
    int length;
    int allocIncr;
};

#endif
