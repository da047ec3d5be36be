/*
 * Decides which optional content (layers) of a document is visible and builds the tree in which
 * the layers are listed. The constructor reads the groups first, then switches off those in the
 * default configuration's OFF array, then parses its Order array into display nodes; both later
 * steps find groups through findOCG, so they depend on the first. Groups are identified by object
 * reference, which is why references are looked up before they are resolved. Evaluation reads each
 * group's current state, so changes made with setState take effect at the next call.
 */
#include "pdf/OptionalContent.h"

#include "pdf/Catalog.h"
#include "pdf/Error.h"
#include "pdf/GList.h"
#include "pdf/PDFDoc.h"
#include "pdf/PDFDocEncoding.h"
#include "pdf/XRef.h"
#include "pdf/gmem.h"

#include <cstring>

namespace {

// Shared limit for visibility expressions and order arrays, either of which can contain itself
// through a reference. Depths 0 to 50 are processed and depth 51 is refused.
const int kMaxRecursion = 50;

// Tells three cases apart: the name ON gives on, any other name gives off, and a missing or
// mistyped entry gives unset.
OCUsageState readUsage(Dict* usage, const char* key, const char* stateKey) {
    Object sub, st;
    OCUsageState result = ocUsageUnset;
    if (usage->lookup(key, &sub)->isDict() && sub.dictLookup(stateKey, &st)->isName()) {
        result = st.isName("ON") ? ocUsageOn : ocUsageOff;
    }
    // If the first lookup was not a dictionary, st was never filled; it is then still kindNone and
    // freeing it does nothing.
    st.free();
    sub.free();
    return result;
}

} // namespace

OptionalContent::OptionalContent(PDFDoc* doc)
    : xref(doc->getXRef()), ocgs(new GList()), displayRoot(nullptr) {
    Object* ocProps = doc->getCatalog()->getOCProperties();
    Object ocgList;
    if (ocProps->isDict() && ocProps->dictLookup("OCGs", &ocgList)->isArray()) {
        for (int i = 0; i < ocgList.arrayGetLength(); ++i) {
            Object ref, obj;
            // An entry written directly in the array is skipped, as it has no reference by which
            // it could be found later.
            if (ocgList.arrayGetNF(i, &ref)->isRef()) {
                Ref r = ref.getRef();
                ref.fetch(xref, &obj);
                OptionalContentGroup* ocg = OptionalContentGroup::parse(&r, &obj);
                // parse() returns null for an entry that is no dictionary or has no Name string.
                // Such a group is left out, and later references to it are treated as unknown.
                if (ocg) {
                    ocgs->append(ocg);
                }
            }
            obj.free();
            ref.free();
        }
        Object defView;
        if (ocProps->dictLookup("D", &defView)->isDict()) {
            Object off, order;
            if (defView.dictLookup("OFF", &off)->isArray()) {
                for (int i = 0; i < off.arrayGetLength(); ++i) {
                    Object ref;
                    if (off.arrayGetNF(i, &ref)->isRef()) {
                        Ref r = ref.getRef();
                        OptionalContentGroup* ocg = findOCG(&r);
                        if (ocg) {
                            // Groups are created switched on, so the OFF array only has to clear
                            // the state of those it lists.
                            ocg->setState(0);
                        } else {
                            error(catSyntaxError, -1,
                                  "Invalid OCG reference in OFF array in default viewing OCCD");
                        }
                    }
                    ref.free();
                }
            }
            off.free();
            if (defView.dictLookupNF("Order", &order)->isRef()) {
                // The order is parsed from its resolved value.
                Object resolved;
                order.fetch(xref, &resolved);
                order.free();
                // Moves the value by plain assignment: order now holds what resolved held, so only
                // order is freed. Freeing both would release the array twice.
                order = resolved;
            }
            if (order.isArray()) {
                displayRoot = OCDisplayNode::parse(&order, this, xref, 0);
            }
            order.free();
        } else {
            error(catSyntaxError, -1, "Missing or invalid default viewing OCCD");
        }
        defView.free();
    }
    ocgList.free();
    // Also covers an Order that could not be parsed, so after construction displayRoot is never
    // null.
    if (!displayRoot) {
        displayRoot = new OCDisplayNode();
    }
}

OptionalContent::~OptionalContent() {
    for (int i = 0; i < ocgs->getLength(); ++i) {
        // The list stores untyped pointers, so each group is deleted through a cast before the
        // list itself. Display nodes do not delete the groups they point to.
        delete (OptionalContentGroup*)ocgs->get(i);
    }
    delete ocgs;
    delete displayRoot;
}

int OptionalContent::getNumOCGs() {
    return ocgs->getLength();
}

OptionalContentGroup* OptionalContent::getOCG(int idx) {
    return (OptionalContentGroup*)ocgs->get(idx);
}

// Linear search by reference; null means that the reference is not one of the document's listed
// groups.
OptionalContentGroup* OptionalContent::findOCG(Ref* ref) {
    for (int i = 0; i < ocgs->getLength(); ++i) {
        OptionalContentGroup* ocg = (OptionalContentGroup*)ocgs->get(i);
        if (ocg->matches(ref)) {
            return ocg;
        }
    }
    return nullptr;
}

// The return value says whether obj is optional content that could be judged; on false, *visible
// is left untouched. A reference to a known group answers with that group's state. Otherwise obj
// must resolve to an OCMD dictionary, where an array under VE takes precedence over the P and OCGs
// entries.
bool OptionalContent::evalOCObject(Object* obj, int* visible) {
    if (obj->isNull()) {
        return false;
    }
    if (obj->isRef()) {
        Ref r = obj->getRef();
        OptionalContentGroup* ocg = findOCG(&r);
        if (ocg) {
            *visible = ocg->getState();
            return true;
        }
    }
    Object dict;
    obj->fetch(xref, &dict);
    if (!dict.isDict("OCMD")) {
        dict.free();
        return false;
    }
    Object ve;
    if (dict.dictLookupNF("VE", &ve)->isRef()) {
        Object resolved;
        ve.fetch(xref, &resolved);
        ve.free();
        ve = resolved;
    }
    if (ve.isArray()) {
        *visible = evalOCVisibilityExpr(&ve, 0);
        ve.free();
        dict.free();
        return true;
    }
    ve.free();

    // AnyOn is the default and also applies when P is missing or holds an unknown name.
    enum { allOn, anyOn, anyOff, allOff } policy = anyOn;
    Object p;
    if (dict.dictLookup("P", &p)->isName()) {
        if (p.isName("AllOn")) {
            policy = allOn;
        } else if (p.isName("AnyOff")) {
            policy = anyOff;
        } else if (p.isName("AllOff")) {
            policy = allOff;
        }
    }
    p.free();

    Object ocgsObj;
    // Looked up unresolved, because OCGs may be a reference to a single group, and the reference
    // is what identifies it.
    dict.dictLookupNF("OCGs", &ocgsObj);
    OptionalContentGroup* single = nullptr;
    if (ocgsObj.isRef()) {
        Ref r = ocgsObj.getRef();
        single = findOCG(&r);
    }
    if (single) {
        // With one group, "all" and "any" mean the same, so the four policies shrink to its state
        // or the opposite.
        bool on = single->getState();
        *visible = (policy == allOn || policy == anyOn) ? on : !on;
    } else {
        Object arr;
        ocgsObj.fetch(xref, &arr);
        // Stays true when OCGs is no array or names no known group, so such content is shown.
        bool result = true;
        if (arr.isArray()) {
            // One pass gathers the answers for all four policies. With one group on and one off,
            // anyOnSeen and anyOffSeen end true while allOnSeen and allOffSeen end false.
            bool allOnSeen = true, allOffSeen = true, anyOnSeen = false, anyOffSeen = false;
            bool known = false;
            for (int i = 0; i < arr.arrayGetLength(); ++i) {
                Object ref;
                if (arr.arrayGetNF(i, &ref)->isRef()) {
                    Ref r = ref.getRef();
                    OptionalContentGroup* ocg = findOCG(&r);
                    if (ocg) {
                        known = true;
                        if (ocg->getState()) {
                            anyOnSeen = true;
                            allOffSeen = false;
                        } else {
                            anyOffSeen = true;
                            allOnSeen = false;
                        }
                    }
                }
                ref.free();
            }
            // Without this test an empty array would give false under AnyOn and hide the content.
            if (known) {
                switch (policy) {
                case allOn:
                    result = allOnSeen;
                    break;
                case anyOn:
                    result = anyOnSeen;
                    break;
                case anyOff:
                    result = anyOffSeen;
                    break;
                case allOff:
                    result = allOffSeen;
                    break;
                }
            }
        }
        arr.free();
        *visible = result;
    }
    ocgsObj.free();
    dict.free();
    return true;
}

// Evaluates a group reference or an array of an operator followed by operands, calling itself for
// each operand. [/And A [/Not B]] with A on and B off gives true: A yields true, and Not turns B's
// false into true. An expression that is malformed or too deep is reported and counts as true.
bool OptionalContent::evalOCVisibilityExpr(Object* expr, int recursion) {
    if (recursion > kMaxRecursion) {
        error(catSyntaxError, -1, "Loop detected in optional content visibility expression");
        return true;
    }
    // Has to precede the fetch: a resolved group is a dictionary and would be rejected below as
    // not being an array.
    if (expr->isRef()) {
        Ref r = expr->getRef();
        OptionalContentGroup* ocg = findOCG(&r);
        if (ocg) {
            return ocg->getState();
        }
    }
    Object expr2;
    expr->fetch(xref, &expr2);
    if (!expr2.isArray() || expr2.arrayGetLength() < 1) {
        error(catSyntaxError, -1, "Invalid optional content visibility expression");
        expr2.free();
        return true;
    }
    Object op;
    expr2.arrayGet(0, &op);
    bool result = true;
    if (op.isName("Not")) {
        // Not takes exactly one operand, so the array must have two elements; otherwise result
        // keeps its initial true.
        if (expr2.arrayGetLength() == 2) {
            Object sub;
            expr2.arrayGetNF(1, &sub);
            result = !evalOCVisibilityExpr(&sub, recursion + 1);
            sub.free();
        } else {
            error(catSyntaxError, -1, "Invalid optional content visibility expression");
        }
    } else if (op.isName("And")) {
        result = true;
        // Stops at the first false operand, and later ones are not even checked for errors. With
        // no operands the result is true.
        for (int i = 1; i < expr2.arrayGetLength() && result; ++i) {
            Object sub;
            expr2.arrayGetNF(i, &sub);
            result = evalOCVisibilityExpr(&sub, recursion + 1);
            sub.free();
        }
    } else if (op.isName("Or")) {
        result = false;
        // Mirror image of And: stops at the first true operand, and gives false when there are
        // none.
        for (int i = 1; i < expr2.arrayGetLength() && !result; ++i) {
            Object sub;
            expr2.arrayGetNF(i, &sub);
            result = evalOCVisibilityExpr(&sub, recursion + 1);
            sub.free();
        }
    } else {
        error(catSyntaxError, -1, "Invalid optional content visibility expression");
    }
    op.free();
    expr2.free();
    return result;
}

//------------------------------------------------------------------------

OptionalContentGroup* OptionalContentGroup::parse(Ref* refA, Object* obj) {
    if (!obj->isDict()) {
        return nullptr;
    }
    Object nameObj;
    if (!obj->dictLookup("Name", &nameObj)->isString()) {
        error(catSyntaxError, -1, "Missing or invalid Name in OCG");
        nameObj.free();
        return nullptr;
    }
    int nameLenA = 0;
    // The decoded array passes to the new group, whose destructor releases it with gfree.
    unsigned int* nameA = decodePDFTextString(nameObj.getString(), &nameLenA);
    nameObj.free();

    OCUsageState viewStateA = ocUsageUnset, printStateA = ocUsageUnset;
    Object usage;
    if (obj->dictLookup("Usage", &usage)->isDict()) {
        viewStateA = readUsage(usage.getDict(), "View", "ViewState");
        printStateA = readUsage(usage.getDict(), "Print", "PrintState");
    }
    usage.free();
    return new OptionalContentGroup(refA, nameA, nameLenA, viewStateA, printStateA);
}

// Copies the reference, as the caller's Ref is a local that ends with its loop turn, but takes
// nameA over.
OptionalContentGroup::OptionalContentGroup(Ref* refA, unsigned int* nameA, int nameLenA,
                                           OCUsageState viewStateA, OCUsageState printStateA)
    : ref(*refA), name(nameA), nameLen(nameLenA), viewState(viewStateA), printState(printStateA),
      state(true) {}

OptionalContentGroup::~OptionalContentGroup() {
    gfree(name);
}

//------------------------------------------------------------------------

OCDisplayNode* OCDisplayNode::parse(Object* obj, OptionalContent* oc, XRef* xref, int recursion) {
    if (recursion > kMaxRecursion) {
        error(catSyntaxError, -1, "Loop detected in optional content order");
        return nullptr;
    }
    // A reference to a known group becomes a leaf; any other reference is resolved below and only
    // counts if it leads to an array.
    if (obj->isRef()) {
        Ref r = obj->getRef();
        OptionalContentGroup* ocg = oc->findOCG(&r);
        if (ocg) {
            return new OCDisplayNode(ocg);
        }
    }
    Object arr;
    obj->fetch(xref, &arr);
    if (!arr.isArray()) {
        arr.free();
        // Null tells the calling level to skip this element, so one bad entry does not spoil the
        // rest of the list.
        return nullptr;
    }
    OCDisplayNode* node;
    int i = 0;
    Object first;
    // A leading string labels the whole array and is not a child, so the loop then starts at 1.
    // arrayGet resolves references, so the label may be an indirect object.
    if (arr.arrayGetLength() >= 1 && arr.arrayGet(0, &first)->isString()) {
        node = new OCDisplayNode(first.getString());
        i = 1;
    } else {
        node = new OCDisplayNode();
    }
    // Only now, because the labelled node decodes the string that first holds. For an empty array
    // first is still kindNone and this does nothing.
    first.free();
    for (; i < arr.arrayGetLength(); ++i) {
        Object elem;
        arr.arrayGetNF(i, &elem);
        OCDisplayNode* child = parse(&elem, oc, xref, recursion + 1);
        elem.free();
        if (!child) {
            continue;
        }
        // An unlabelled nested array lists the children of the item before it.
        if (!child->ocg && !child->name && node->getNumChildren() > 0) {
            // [A [B C] D] gives two children, A and D: the nested array parses to a node without
            // group or name, and its children B and C move under A. They must be taken out before
            // the emptied node is deleted, or its destructor would delete them too.
            node->getChild(node->getNumChildren() - 1)->addChildren(child->takeChildren());
            delete child;
        } else {
            // Also reached by an unlabelled array with no item before it, which then stays as a
            // nameless node.
            node->addChild(child);
        }
    }
    arr.free();
    return node;
}

OCDisplayNode::OCDisplayNode() = default;

OCDisplayNode::OCDisplayNode(GString* label) {
    name = decodePDFTextString(label, &nameLen);
}

// Keeps its own copy of the name, because node and group each release theirs. The group itself is
// only pointed to and must outlive the node's use of it.
OCDisplayNode::OCDisplayNode(OptionalContentGroup* ocgA) : ocg(ocgA) {
    nameLen = ocgA->getNameLength();
    if (nameLen > 0) {
        name = (unsigned int*)gmallocn(nameLen, sizeof(unsigned int));
        memcpy(name, ocgA->getName(), nameLen * sizeof(unsigned int));
    }
}

OCDisplayNode::~OCDisplayNode() {
    gfree(name);
    if (children) {
        for (int i = 0; i < children->getLength(); ++i) {
            // Deletes the whole subtree, since each child's destructor does the same for its own
            // children.
            delete (OCDisplayNode*)children->get(i);
        }
        delete children;
    }
}

int OCDisplayNode::getNumChildren() {
    return children ? children->getLength() : 0;
}

OCDisplayNode* OCDisplayNode::getChild(int idx) {
    return children ? (OCDisplayNode*)children->get(idx) : nullptr;
}

// Takes child over. The list is created with the first child, so a leaf has none and
// getNumChildren() reports 0 for it.
void OCDisplayNode::addChild(OCDisplayNode* child) {
    if (!children) {
        children = new GList();
    }
    children->append(child);
}

// Takes over both the list and the nodes in it: the nodes move to this one and just the
// emptied-out list is deleted. Null is what takeChildren() returns for a node without children.
void OCDisplayNode::addChildren(GList* kids) {
    if (!kids) {
        return;
    }
    for (int i = 0; i < kids->getLength(); ++i) {
        addChild((OCDisplayNode*)kids->get(i));
    }
    delete kids;
}

GList* OCDisplayNode::takeChildren() {
    GList* kids = children;
    // Forgetting the list passes ownership to the caller and keeps this node's destructor from
    // deleting the children.
    children = nullptr;
    return kids;
}
