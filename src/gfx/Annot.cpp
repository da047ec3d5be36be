/*
 * Reads a page's annotations from their PDF dictionaries, draws them and has appearances generated
 * for those that are form fields. Annots builds an Annot for each dictionary in the page's array
 * and keeps those with a usable rectangle; the entries are parsed once, while the appearance stays
 * a reference that is fetched at each draw. generateAppearances ties annotations to the form: a
 * walk of the whole field tree records its leaves in the catalog's index, and a page then looks up
 * its own annotations there by object reference. The member recording switches that walk between
 * noting leaves and applying them at once.
 */
#include "gfx/Annot.h"

#include "gfx/Gfx.h"
#include "pdf/Catalog.h"
#include "pdf/Error.h"
#include "pdf/GString.h"
#include "pdf/OptionalContent.h"
#include "pdf/PDFDoc.h"
#include "pdf/XRef.h"
#include "pdf/gmem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Deeper field trees than this are taken as malformed.
const int maxFieldTreeDepth = 64;

// The caller owns the array, which comes from gmallocn and has to be released with gfree. An
// element that is not a number counts as 1 so that the others keep their places: [3 /x 2] gives 3,
// 1, 2. An empty array gives null and length 0.
double* readDash(Object* arr, int* len) {
    int n = arr->arrayGetLength();
    *len = n;
    if (n <= 0) {
        return nullptr;
    }
    double* dash = (double*)gmallocn(n, (int)sizeof(double));
    for (int i = 0; i < n; ++i) {
        Object obj;
        dash[i] = arr->arrayGet(i, &obj)->isNum() ? obj.getNum() : 1;
        obj.free();
    }
    return dash;
}

// Where the entries an annotation reads sit in its dictionary, found in one pass over it: a
// lookup for each walked the whole dictionary again, and a page of links has many of them.
// The first entry of a key counts, as with a lookup; -1 for a missing one.
struct AnnotEntries {
    // These are positions in the dictionary, good as long as it is not changed. The Annot
    // constructor passes them to getVal as they are, so -1 has to be accepted there as an absent
    // entry.
    int subtype = -1, rect = -1, flags = -1, bs = -1, border = -1, color = -1, as = -1,
        ap = -1, oc = -1;

    explicit AnnotEntries(Dict* dict) {
        for (int i = dict->getLength() - 1; i >= 0; --i) {
            const char* key = dict->getKey(i);
            int* slot = nullptr;
            // The first letter rules out most keys before any string comparison.
            switch (key[0]) {
            case 'S':
                slot = !strcmp(key, "Subtype") ? &subtype : nullptr;
                break;
            case 'R':
                slot = !strcmp(key, "Rect") ? &rect : nullptr;
                break;
            case 'F':
                // With the first letter known, a terminator right after it means the key is
                // exactly "F"; "C" is tested the same way.
                slot = !key[1] ? &flags : nullptr;
                break;
            case 'B':
                slot = !strcmp(key, "BS") ? &bs : !strcmp(key, "Border") ? &border : nullptr;
                break;
            case 'C':
                slot = !key[1] ? &color : nullptr;
                break;
            case 'A':
                slot = !strcmp(key, "AS") ? &as : !strcmp(key, "AP") ? &ap : nullptr;
                break;
            case 'O':
                slot = !strcmp(key, "OC") ? &oc : nullptr;
                break;
            default:
                break;
            }
            // Walked from the end, so that the first of repeated keys is the one left.
            if (slot) {
                *slot = i;
            }
        }
    }
};

} // namespace

//------------------------------------------------------------------------
// AnnotBorderStyle
//------------------------------------------------------------------------

AnnotBorderStyle::AnnotBorderStyle(AnnotBorderType typeA, double widthA, double* dashA,
                                   int dashLengthA, double rA, double gA, double bA)
    : type(typeA), width(widthA), dash(dashA), dashLength(dashLengthA), r(rA), g(gA), b(bA) {}

AnnotBorderStyle::~AnnotBorderStyle() {
    // The style owns the dash array handed to its constructor. That array comes from readDash,
    // hence gfree and not delete.
    gfree(dash);
}

//------------------------------------------------------------------------
// Annot
//------------------------------------------------------------------------

Annot::Annot(PDFDoc* docA, Dict* dict, Ref* refA)
    : doc(docA), xref(docA ? docA->getXRef() : nullptr), ref(*refA), type(nullptr),
      appearanceState(nullptr), appearBuf(nullptr), xMin(0), yMin(0), xMax(0), yMax(0), flags(0),
      borderStyle(nullptr), ok(true) {
    Object obj1, obj2, obj3;
    // Both objects need a valid state from the start: the dictionary may offer no appearance, yet
    // getAppearance and the destructor use the member in any case.
    appearance.initNull();
    ocObj.initNull();
    AnnotEntries at(dict);

    // Without a Subtype name type stays null, which is why draw tests it before comparing.
    if (dict->getVal(at.subtype, &obj1)->isName()) {
        type = new GString(obj1.getName());
    }
    obj1.free();

    // A missing or malformed Rect is what makes an annotation unusable. Parsing still goes on to
    // the end, so the object can be deleted normally by Annots. A coordinate that is not a number
    // stays 0.
    if (dict->getVal(at.rect, &obj1)->isArray() && obj1.arrayGetLength() == 4) {
        double* coords[4] = {&xMin, &yMin, &xMax, &yMax};
        for (int i = 0; i < 4; ++i) {
            if (obj1.arrayGet(i, &obj2)->isNum()) {
                *coords[i] = obj2.getNum();
            }
            obj2.free();
        }
        // The corners may come in either order and are sorted here: [100 50 20 80] gives x from 20
        // to 100 and y from 50 to 80.
        if (xMin > xMax) {
            double t = xMin;
            xMin = xMax;
            xMax = t;
        }
        if (yMin > yMax) {
            double t = yMin;
            yMin = yMax;
            yMax = t;
        }
    } else {
        error(catSyntaxError, -1, "Bad bounding box for annotation");
        ok = false;
    }
    obj1.free();

    dict->getVal(at.flags, &obj1)->getFlagBits(&flags);
    obj1.free();

    // Border style: BS wins over Border.
    AnnotBorderType borderType = annotBorderSolid;
    double borderWidth = 1;
    double* dash = nullptr;
    int dashLength = 0;
    if (dict->getVal(at.bs, &obj1)->isDict()) {
        if (obj1.dictLookup("S", &obj2)->isName()) {
            // The position in this list is cast to AnnotBorderType, so the two must keep the same
            // order. An unknown name leaves the border solid.
            static const char* const names[] = {"S", "D", "B", "I", "U"};
            for (int i = 0; i < 5; ++i) {
                if (obj2.isName(names[i])) {
                    borderType = (AnnotBorderType)i;
                }
            }
        }
        obj2.free();
        if (obj1.dictLookup("W", &obj2)->isNum()) {
            borderWidth = obj2.getNum();
        }
        obj2.free();
        // The dash is kept whatever style S names; it does not make the border dashed by itself,
        // unlike the array in Border.
        if (obj1.dictLookup("D", &obj2)->isArray()) {
            dash = readDash(&obj2, &dashLength);
        }
        obj2.free();
    } else {
        // obj1 is about to be filled again, so its first value is released here; the free after
        // the branches then serves both paths.
        obj1.free();
        // Just the third and fourth elements are used, the width and the dash. [0 0 2] gives a
        // solid border of width 2, and [0 0 2 [3]] a dashed one of the same width.
        if (dict->getVal(at.border, &obj1)->isArray() && obj1.arrayGetLength() >= 3) {
            if (obj1.arrayGet(2, &obj2)->isNum()) {
                borderWidth = obj2.getNum();
            }
            obj2.free();
            if (obj1.arrayGetLength() >= 4) {
                if (obj1.arrayGet(3, &obj2)->isArray()) {
                    borderType = annotBorderDashed;
                    dash = readDash(&obj2, &dashLength);
                } else {
                    // A fourth element that is not an array cancels the width read just before: [0
                    // 0 2 5] ends with width 0.
                    borderWidth = 0;
                }
                obj2.free();
            }
        }
    }
    obj1.free();
    double r = 0, g = 0, b = 1;
    // Three components are taken as RGB; with any other number the colour stays the default blue.
    // A component that is not a number falls back on its own, so [1 0 /x] gives 1, 0, 1.
    if (dict->getVal(at.color, &obj1)->isArray() && obj1.arrayGetLength() == 3) {
        double* comps[3] = {&r, &g, &b};
        const double fallback[3] = {0, 0, 1};
        for (int i = 0; i < 3; ++i) {
            *comps[i] = obj1.arrayGet(i, &obj2)->isNum() ? obj2.getNum() : fallback[i];
            obj2.free();
        }
    }
    obj1.free();
    // Ownership of dash passes to the style here.
    borderStyle = new AnnotBorderStyle(borderType, borderWidth, dash, dashLength, r, g, b);

    // Appearance state.
    if (dict->getVal(at.as, &obj1)->isName()) {
        appearanceState = new GString(obj1.getName());
    } else {
        obj1.free();
        if (dict->getVal(at.ap, &obj1)->isDict()) {
            // Without AS, a dictionary holding a single state leaves no doubt and that state is
            // taken. With several the choice is open, and "Off" is used below.
            if (obj1.dictLookup("N", &obj2)->isDict() && obj2.dictGetLength() == 1) {
                appearanceState = new GString(obj2.getDict()->getKey(0));
            }
            obj2.free();
        }
    }
    obj1.free();
    if (!appearanceState) {
        appearanceState = new GString("Off");
    }

    // Appearance stream: only an indirect one can serve.
    if (dict->getVal(at.ap, &obj1)->isDict()) {
        // dictLookup follows references, so a dictionary of states is recognised even when N
        // itself is indirect. A stream is not a dictionary and goes to the next branch, which
        // keeps the reference found in N.
        if (obj1.dictLookup("N", &obj2)->isDict()) {
            // Looked up without following the reference, since the reference is what gets stored.
            // A state missing from the dictionary leaves the appearance null.
            if (obj2.dictLookupNF(appearanceState->getCString(), &obj3)->isRef()) {
                obj3.copy(&appearance);
            }
            obj3.free();
        } else if (obj1.dictLookupNF("N", &obj3)->isRef()) {
            obj3.copy(&appearance);
            obj3.free();
        } else {
            obj3.free();
        }
        obj2.free();
    }
    obj1.free();

    // Kept unresolved, so that isVisible can hand evalOCObject the reference itself and not just
    // the dictionary it leads to.
    dict->getValNF(at.oc, &ocObj);
}

Annot::~Annot() {
    delete type;
    delete appearanceState;
    // The generated stream reads appearBuf: it goes first.
    appearance.free();
    delete appearBuf;
    delete borderStyle;
    ocObj.free();
}

bool Annot::isVisible(int printing) {
    // The Hidden flag wins in both modes. The two tests after it differ by mode: printing needs
    // the Print flag, while NoView hides on screen alone. So flags 0x24 print but do not show, and
    // flags 0 show but do not print.
    if (flags & 0x02) {
        return false;
    }
    if (printing && !(flags & 0x04)) {
        return false;
    }
    if (!printing && (flags & 0x20)) {
        return false;
    }
    OptionalContent* oc = doc ? doc->getOptionalContent() : nullptr;
    int visible = 1;
    // Content that can't be evaluated does not hide the annotation: it takes a successful
    // evaluation with a result of 0.
    if (oc && !ocObj.isNull() && oc->evalOCObject(&ocObj, &visible) && !visible) {
        return false;
    }
    return true;
}

void Annot::draw(Gfx* gfx, int printing, int index) {
    if (!isVisible(printing)) {
        return;
    }
    Object obj;
    // Fetched anew for each draw and released at the end. When there is no appearance the call to
    // drawAnnot still happens, so that a link can get its border.
    getAppearance(&obj);
    bool isLink = type && !type->cmp("Link");
    // Only an appearance stream is drawn under the annotation's name: most annotations of a
    // page of links have none, and formatting the name cost more than the rest of the draw.
    char name[128];
    if (obj.isStream()) {
        memset(name, 0, sizeof(name));
        snprintf(name, sizeof(name), "Annot%d", index);
    }
    // A highlight is laid over its text as a marker's ink is, multiplied with it, unless its
    // appearance sets a blend mode of its own.
    GfxState* state = gfx->getState();
    bool highlight = type && !type->cmp("Highlight") && state != nullptr;
    // Saved before the change, so that the multiply mode does not spill over into what is drawn
    // next.
    GfxBlendMode blend = highlight ? state->getBlendMode() : gfxBlendNormal;
    if (highlight)
        state->setBlendMode(gfxBlendMultiply);
    // Just links pass their border style on; other types are drawn from their appearance alone.
    gfx->drawAnnot(&obj, isLink ? borderStyle : nullptr, xMin, yMin, xMax, yMax,
                   obj.isStream() ? name : nullptr);
    if (highlight)
        gfx->getState()->setBlendMode(blend);
    obj.free();
}

Object* Annot::getObject(Object* obj) {
    // An annotation written directly in the page's array has no object number; its ref is -1 and
    // the result is a null object.
    if (ref.num < 0 || !xref) {
        return obj->initNull();
    }
    return xref->fetch(ref.num, ref.gen, obj);
}

// The caller must free obj. The member itself is left as it is, so the call can be repeated.
Object* Annot::getAppearance(Object* obj) {
    return appearance.fetch(xref, obj);
}

//------------------------------------------------------------------------
// Annots
//------------------------------------------------------------------------

Annots::Annots(PDFDoc* docA, Object* annotsObj) : doc(docA), annots(nullptr), nAnnots(0), size(0) {
    if (!annotsObj->isArray()) {
        return;
    }
    for (int i = 0; i < annotsObj->arrayGetLength(); ++i) {
        Object obj, objNF;
        Ref ref = {-1, -1};
        // Each element is read twice: unresolved for its object number, then resolved for the
        // dictionary. The number is what later ties the annotation to a form field; a direct
        // dictionary keeps -1 and can't be tied.
        if (annotsObj->arrayGetNF(i, &objNF)->isRef()) {
            ref = objNF.getRef();
        }
        objNF.free();
        if (annotsObj->arrayGet(i, &obj)->isDict()) {
            Annot* annot = new Annot(doc, obj.getDict(), &ref);
            if (annot->isOk()) {
                // The array grows by 16 places at a time; size is what is allocated and nAnnots
                // what is in use.
                if (nAnnots == size) {
                    size += 16;
                    annots = (Annot**)greallocn(annots, size, (int)sizeof(Annot*));
                }
                annots[nAnnots++] = annot;
            } else {
                // A rejected annotation was never stored, so it has to be deleted here.
                delete annot;
            }
        }
        obj.free();
    }
}

Annots::~Annots() {
    for (int i = 0; i < nAnnots; ++i) {
        delete annots[i];
    }
    // The elements were made with new and the array with greallocn, so each is released in its own
    // way.
    gfree(annots);
}

// If the array names the same object twice, the first annotation is the one found. It still
// belongs to Annots.
Annot* Annots::findAnnot(Ref* ref) {
    for (int i = 0; i < nAnnots; ++i) {
        if (annots[i]->match(ref)) {
            return annots[i];
        }
    }
    return nullptr;
}

namespace {

// The node a way leads to, fetched into obj; false (obj null) when it is gone.
bool fetchFieldWay(XRef* xref, const FormFieldWay& way, Dict* acroForm, Object* obj) {
    // The next position to follow. A way from an anchor uses all its positions as steps through
    // Kids; a way from the Fields array has spent its first one on that array. Positions 2, 0
    // without an anchor mean the third field, then its first kid.
    size_t at = 0;
    if (way.anchor.num >= 0) {
        xref->fetch(way.anchor.num, way.anchor.gen, obj);
    } else {
        // Below the Fields array: its first position is in that array.
        Object fields;
        if (way.positions.empty() || !acroForm->lookup("Fields", &fields)->isArray() ||
            way.positions[0] >= fields.arrayGetLength()) {
            fields.free();
            obj->initNull();
            return false;
        }
        fields.arrayGet(way.positions[0], obj);
        fields.free();
        at = 1;
    }
    for (; at < way.positions.size() && obj->isDict(); ++at) {
        Object kids;
        // The Kids array is held before its node is released, as obj is filled again with the next
        // node. A position out of range makes obj null, which ends the loop.
        obj->dictLookup("Kids", &kids);
        obj->free();
        if (kids.isArray() && way.positions[at] < kids.arrayGetLength()) {
            kids.arrayGet(way.positions[at], obj);
        } else {
            obj->initNull();
        }
        kids.free();
    }
    return obj->isDict();
}

// The way to the element at position i of an array of field nodes reached by `way` (null:
// the Fields array).
FormFieldWay wayBelow(const FormFieldWay* way, Ref elementRef, int i) {
    FormFieldWay below;
    // An indirect element can be fetched by its number, so the way starts afresh there and needs
    // no positions. A direct one adds its position to the way above it: kid 0 of the direct field
    // at position 2 gets 2, 0. This relies on a new FormFieldWay having a negative anchor number.
    if (elementRef.num >= 0) {
        below.anchor = elementRef;
    } else {
        if (way) {
            below = *way;
        }
        below.positions.push_back(i);
    }
    return below;
}

} // namespace

void Annots::generateAppearances() {
    Object* acroFormObj = doc ? doc->getCatalog()->getAcroForm() : nullptr;
    if (!acroFormObj || !acroFormObj->isDict()) {
        return;
    }
    Dict* acroForm = acroFormObj->getDict();
    FormFieldIndex* index = doc->getCatalog()->getFormFieldIndex();
    // The walk covers the fields of the whole document and not just this page's, because the index
    // belongs to the catalog and is shared by its pages.
    index->buildOnce([&](FormFieldIndex& building) {
        Object fields, obj, objNF;
        std::set<std::pair<int, int>> seen;
        // While this is set the scan only notes leaves. It must be cleared on both ways out, also
        // when an exception passes through: otherwise a later scan would go on recording into this
        // index and apply nothing.
        recording = &building;
        try {
            if (acroForm->lookup("Fields", &fields)->isArray()) {
                for (int i = 0; i < fields.arrayGetLength(); ++i) {
                    Ref ref = {-1, -1};
                    if (fields.arrayGetNF(i, &objNF)->isRef()) {
                        ref = objNF.getRef();
                    }
                    objNF.free();
                    if (fields.arrayGet(i, &obj)->isDict()) {
                        FormFieldWay way = wayBelow(nullptr, ref, i);
                        // seen is shared by all top-level fields, so a subtree reachable from two
                        // of them is walked once.
                        scanFieldAppearances(obj.getDict(), &ref, nullptr, acroForm, 0, &seen, &way,
                                             nullptr);
                    }
                    obj.free();
                }
            }
        } catch (...) {
            recording = nullptr;
            obj.free();
            fields.free();
            throw;
        }
        recording = nullptr;
        fields.free();
    });
    // Only the leaves naming this page's annotations, in the order of the walk, each read
    // for this page alone.
    std::vector<size_t> hits;
    for (int i = 0; i < nAnnots; ++i) {
        index->find(annots[i]->getRef(), &hits);
    }
    // Sorting the leaf numbers restores the order of the walk, which the lookups by annotation do
    // not follow. Duplicates go, so that an annotation listed twice on the page is not generated
    // twice.
    std::sort(hits.begin(), hits.end());
    hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
    XRef* xref = doc->getXRef();
    for (size_t i : hits) {
        const FormFieldLeaf& leaf = index->leaf(i);
        Ref ref = leaf.ref;
        Object node, parent;
        if (xref->fetch(ref.num, ref.gen, &node)->isDict()) {
            // A negative parentWay means the leaf needs no node from above. The result of
            // fetchFieldWay can be ignored because the next step tests parent itself.
            if (leaf.parentWay >= 0) {
                fetchFieldWay(xref, index->parentWay(leaf), acroForm, &parent);
            }
            applyFieldLeaf(node.getDict(), &ref, parent.isDict() ? parent.getDict() : nullptr,
                           acroForm);
        }
        // Released after applyFieldLeaf, which works on dictionaries that these two objects hold.
        parent.free();
        node.free();
    }
}

// Starts at one node with its own set of visited objects and no ways; with recording clear, leaves
// are applied directly.
void Annots::scanFieldAppearances(Dict* node, Ref* ref, Dict* parent, Dict* acroForm) {
    std::set<std::pair<int, int>> seen;
    scanFieldAppearances(node, ref, parent, acroForm, 0, &seen, nullptr, nullptr);
}

// A node with a Kids array is interior and its kids are visited; one without is a leaf, to be
// noted or applied. way leads to node and parentWay to parent, and both matter just while
// recording.
void Annots::scanFieldAppearances(Dict* node, Ref* ref, Dict* parent, Dict* acroForm, int depth,
                                  std::set<std::pair<int, int>>* seen, const FormFieldWay* way,
                                  const FormFieldWay* parentWay) {
    Object kids, obj, objNF;
    if (node->lookup("Kids", &kids)->isArray()) {
        // An interior node is walked once: this ends loops and keeps shared subtrees from
        // multiplying the work.
        bool walk = depth < maxFieldTreeDepth;
        if (!walk) {
            error(catSyntaxError, -1, "Form field tree is too deep");
        } else if (ref->num >= 0) {
            // The insertion fails on a second visit, which stops the walk. Direct nodes have no
            // number to remember and rely on the depth limit.
            walk = seen->insert(std::make_pair(ref->num, ref->gen)).second;
        }
        for (int i = 0; walk && i < kids.arrayGetLength(); ++i) {
            Ref kidRef = {-1, -1};
            if (kids.arrayGetNF(i, &objNF)->isRef()) {
                kidRef = objNF.getRef();
            }
            objNF.free();
            if (kids.arrayGet(i, &obj)->isDict()) {
                if (recording) {
                    FormFieldWay kidWay = wayBelow(way, kidRef, i);
                    scanFieldAppearances(obj.getDict(), &kidRef, node, acroForm, depth + 1, seen,
                                         &kidWay, way);
                } else {
                    scanFieldAppearances(obj.getDict(), &kidRef, node, acroForm, depth + 1, seen,
                                         nullptr, nullptr);
                }
            }
            obj.free();
        }
        kids.free();
        // An interior node ends here even when its kids were not walked; it is not treated as a
        // leaf instead.
        return;
    }
    kids.free();

    if (recording) {
        // Annotations are found by object number, so a direct leaf could not be matched to one and
        // is left out.
        if (ref->num >= 0) {
            // The node above matters only to a leaf without a Parent of its own.
            bool needsParent = parent && node->lookupNF("Parent", &objNF)->isNull();
            objNF.free();
            recording->addLeaf(*ref, needsParent ? parentWay : nullptr);
        }
        return;
    }
    applyFieldLeaf(node, ref, parent, acroForm);
}

void Annots::applyFieldLeaf(Dict* node, Ref* ref, Dict* parent, Dict* acroForm) {
    Object objNF;
    // In a direct scan most of the work stops here for leaves whose annotation is not on this
    // page.
    Annot* annot = ref->num >= 0 ? findAnnot(ref) : nullptr;
    if (!annot) {
        return;
    }
    node->lookupNF("Parent", &objNF);
    // The first argument is the node that stands for the field. A leaf with its own Parent entry,
    // or with no node above it, stands for itself; a leaf without that link gets the node whose
    // Kids array it was found in.
    if (!parent || !objNF.isNull()) {
        annot->generateFieldAppearance(node, node, acroForm);
    } else {
        annot->generateFieldAppearance(parent, node, acroForm);
    }
    objNF.free();
}
