/*
 * Reads a document's outline one level at a time. The Outline constructor reads the top level
 * through OutlineItem::readItemList, which follows Next references from First until it has read
 * Last; an item's children are read the same way by open() and deleted again by close(). Items
 * keep the XRef pointer for that later read, so the XRef must outlive them.
 */
#include "pdf/Outline.h"

#include "pdf/Error.h"
#include "pdf/GList.h"
#include "pdf/Link.h"
#include "pdf/PDFDocEncoding.h"
#include "pdf/XRef.h"
#include "pdf/gmem.h"

#include <set>
#include <utility>

namespace {

void deleteItems(GList* items) {
    if (!items) {
        return;
    }
    for (int i = 0; i < items->getLength(); ++i) {
        delete (OutlineItem*)items->get(i);
    }
    delete items;
}

} // namespace

Outline::Outline(Object* outlineObj, XRef* xref) {
    if (!outlineObj->isDict()) {
        return;
    }
    Object first, last;
    outlineObj->dictLookupNF("First", &first);
    outlineObj->dictLookupNF("Last", &last);
    if (first.isRef() && last.isRef()) {
        items = OutlineItem::readItemList(&first, &last, xref);
    }
    first.free();
    last.free();
}

Outline::~Outline() {
    deleteItems(items);
}

OutlineItem::OutlineItem(Dict* dict, XRef* xrefA) : xref(xrefA) {
    Object obj;
    if (dict->lookup("Title", &obj)->isString()) {
        title = decodePDFTextString(obj.getString(), &titleLen);
    }
    obj.free();

    // Dest wins: the A action is looked at only when Dest is null.
    if (!dict->lookup("Dest", &obj)->isNull()) {
        action = LinkAction::parseDest(&obj);
    } else {
        obj.free();
        if (!dict->lookup("A", &obj)->isNull()) {
            action = LinkAction::parseAction(&obj, nullptr);
        }
    }
    obj.free();

    dict->lookupNF("First", &firstRef);
    dict->lookupNF("Last", &lastRef);
    dict->lookupNF("Next", &nextRef);

    // A Count of 3 marks the item as starting open; -3, 0 or no integer leaves it closed.
    if (dict->lookup("Count", &obj)->isInt() && obj.getInt() > 0) {
        startsOpen = true;
    }
    obj.free();
}

OutlineItem::~OutlineItem() {
    // Deleting the children runs this destructor on them too, so the whole opened subtree goes.
    close();
    gfree(title);
    delete action;
    firstRef.free();
    lastRef.free();
    nextRef.free();
}

GList* OutlineItem::readItemList(Object* firstItemRef, Object* lastItemRef, XRef* xrefA) {
    GList* items = new GList();
    if (!firstItemRef->isRef() || !lastItemRef->isRef()) {
        return items;
    }
    // Every reference met so far: a Next that returns to any of them is a loop.
    std::set<std::pair<int, int>> seen;
    Ref cur = firstItemRef->getRef();
    Ref last = lastItemRef->getRef();
    seen.insert({cur.num, cur.gen});
    for (;;) {
        Object obj;
        if (!xrefA->fetch(cur.num, cur.gen, &obj)->isDict()) {
            obj.free();
            break;
        }
        OutlineItem* item = new OutlineItem(obj.getDict(), xrefA);
        obj.free();
        items->append(item);
        if ((cur.num == last.num && cur.gen == last.gen) || !item->nextRef.isRef()) {
            break;
        }
        Ref next = item->nextRef.getRef();
        // With items 5, 6 and 7 where 7 points back to 5, the insert of 5 fails and the list ends
        // with three items.
        if (!seen.insert({next.num, next.gen}).second) {
            error(catSyntaxError, -1, "Loop detected in outline item list");
            break;
        }
        cur = next;
    }
    return items;
}

void OutlineItem::open() {
    if (!kids) {
        kids = readItemList(&firstRef, &lastRef, xref);
    }
}

void OutlineItem::close() {
    deleteItems(kids);
    kids = nullptr;
}
