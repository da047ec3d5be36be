#ifndef JX_PDF_OUTLINE_H
#define JX_PDF_OUTLINE_H

#include "pdf/Object.h"

class GList;
class XRef;
class LinkAction;

// The document outline; only the top level is read when it is built.
class Outline {
public:
    Outline(Object* outlineObj, XRef* xref);
    ~Outline();
    Outline(const Outline&) = delete;
    Outline& operator=(const Outline&) = delete;

    // The top-level OutlineItems, or null when the outline is not a dictionary.
    GList* getItems() { return items; }

private:
    GList* items = nullptr;
};

class OutlineItem {
public:
    OutlineItem(Dict* dict, XRef* xrefA);
    ~OutlineItem();
    OutlineItem(const OutlineItem&) = delete;
    OutlineItem& operator=(const OutlineItem&) = delete;

    // One level of items from First to Last; always a list, possibly empty.
    static GList* readItemList(Object* firstItemRef, Object* lastItemRef, XRef* xrefA);

    void open();
    void close();

    unsigned int* getTitle() { return title; }
    int getTitleLength() const { return titleLen; }
    LinkAction* getAction() { return action; }
    bool isOpen() const { return startsOpen; }
    bool hasKids() { return firstRef.isRef(); }
    // Null until open().
    GList* getKids() { return kids; }

private:
    XRef* xref;
    unsigned int* title = nullptr;
    int titleLen = 0;
    LinkAction* action = nullptr;
    Object firstRef;
    Object lastRef;
    Object nextRef;
    bool startsOpen = false;
    GList* kids = nullptr;

    friend class Outline;
};

#endif
