/*
 * Builds clickable links from an annotation array and answers which link lies under a point. Links
 * picks out the Link annotations, Link reads the rectangle and gets an action from LinkAction, and
 * the action classes hand explicit page positions to LinkDest. Constructors return no status, so
 * the code here that creates one of these objects tests isOk() and deletes a failed one. Text and
 * numbers are copied out of the parsed Objects, which can then be freed at once. Ownership runs
 * downwards: Links deletes its Link objects, a Link its action, and an action its strings and
 * destination.
 */
#include "pdf/Link.h"

#include "pdf/Error.h"
#include "pdf/gmem.h"

#include <cstring>

// Parses an array such as [page /XYZ left top zoom]. ok is assigned only in the last statement, so
// the early returns leave the destination unaccepted.
LinkDest::LinkDest(Array* a) {
    if (a->getLength() < 2) {
        error(catSyntaxWarning, -1, "Annotation destination array is too short");
        return;
    }
    Object obj;
    // Fetched without resolving: a page given by reference must stay a reference, since its number
    // is what gets stored.
    a->getNF(0, &obj);
    if (obj.isInt()) {
        // Integer pages count from 0 in the array and from 1 in pageNum, so 0 becomes 1.
        pageNum = obj.getInt() + 1;
        pageIsRef = false;
    } else if (obj.isRef()) {
        pageRef = obj.getRef();
        pageIsRef = true;
    } else {
        error(catSyntaxWarning, -1, "Bad annotation destination");
        obj.free();
        return;
    }
    obj.free();

    // Reads element i as an optional position: null leaves it unchanged.
    auto readOptional = [a](int i, double* value, bool* change) -> bool {
        Object v;
        bool good = true;
        if (i >= a->getLength()) {
            *change = false;
        } else if (a->get(i, &v)->isNull()) {
            *change = false;
        } else if (v.isNum()) {
            *value = v.getNum();
            *change = true;
        } else {
            // Neither null nor a number. Both outputs keep their old values and the caller decides
            // whether the destination survives.
            good = false;
        }
        v.free();
        return good;
    };

    a->get(1, &obj);
    if (!obj.isName()) {
        error(catSyntaxWarning, -1, "Unknown annotation destination type");
        obj.free();
        return;
    }
    // type points into the name held by obj, so obj may be freed only after the last comparison.
    const char* type = obj.getName();
    bool good = true;
    if (!strcmp(type, "XYZ")) {
        kind = destXYZ;
        // Missing trailing elements count as unchanged: [page /XYZ 10] sets left to 10 and clears
        // changeTop and changeZoom. An element of a wrong type rejects the whole destination.
        if (!readOptional(2, &left, &changeLeft) || !readOptional(3, &top, &changeTop) ||
            !readOptional(4, &zoom, &changeZoom)) {
            error(catSyntaxWarning, -1, "Bad annotation destination position");
            good = false;
        }
    } else if (!strcmp(type, "Fit")) {
        kind = destFit;
    } else if (!strcmp(type, "FitB")) {
        kind = destFitB;
    } else if (!strcmp(type, "FitH") || !strcmp(type, "FitBH") || !strcmp(type, "FitV") ||
               !strcmp(type, "FitBV")) {
        bool vertical = !strcmp(type, "FitV") || !strcmp(type, "FitBV");
        // The character at index 3 tells the two families apart: it is 'B' in FitBH and FitBV, but
        // 'H' or 'V' in FitH and FitV.
        bool bounded = type[3] == 'B';
        kind = vertical ? (bounded ? destFitBV : destFitV) : (bounded ? destFitBH : destFitH);
        // Unlike XYZ, these types need their position element to be present. It may be null, which
        // leaves the position unchanged.
        if (a->getLength() < 3) {
            error(catSyntaxWarning, -1, "Annotation destination array is too short");
            good = false;
        } else if (!(vertical ? readOptional(2, &left, &changeLeft)
                              : readOptional(2, &top, &changeTop))) {
            error(catSyntaxWarning, -1, "Bad annotation destination position");
            // The page is still usable, so a bad coordinate falls back to showing the whole page;
            // good stays true and the destination is accepted.
            kind = destFit;
        }
    } else if (!strcmp(type, "FitR")) {
        kind = destFitR;
        if (a->getLength() < 6) {
            error(catSyntaxWarning, -1, "Annotation destination array is too short");
            good = false;
        } else {
            // The array order is left, bottom, right, top, in elements 2 to 5. A bad element
            // leaves its field alone and turns the kind into destFit, while the loop goes on with
            // the others.
            double* fields[4] = {&left, &bottom, &right, &top};
            for (int i = 0; i < 4; ++i) {
                Object v;
                if (a->get(2 + i, &v)->isNum()) {
                    *fields[i] = v.getNum();
                } else {
                    error(catSyntaxWarning, -1, "Bad annotation destination position");
                    kind = destFit;
                }
                v.free();
            }
        }
    } else {
        error(catSyntaxWarning, -1, "Unknown annotation destination type");
        good = false;
    }
    obj.free();
    ok = good;
}

// Copies the fields and sets ok without consulting other, so other must be a destination that
// parsed successfully.
LinkDest::LinkDest(LinkDest* other)
    : kind(other->kind), pageIsRef(other->pageIsRef), pageRef(other->pageRef),
      pageNum(other->pageNum), left(other->left), bottom(other->bottom), right(other->right),
      top(other->top), zoom(other->zoom), changeLeft(other->changeLeft),
      changeTop(other->changeTop), changeZoom(other->changeZoom), ok(true) {}

//------------------------------------------------------------------------

LinkAction* LinkAction::parseDest(Object* obj) {
    // A bare destination behaves like a GoTo action, so it becomes one. The caller owns the
    // result; null means it could not be used.
    LinkAction* action = new LinkGoTo(obj);
    if (!action->isOk()) {
        delete action;
        return nullptr;
    }
    return action;
}

// Chooses the action class by the name under S. The caller owns the result, which is null when the
// dictionary has no such name or the action turns out not ok.
LinkAction* LinkAction::parseAction(Object* obj, GString* baseURI) {
    Object s;
    if (!obj->isDict() || !obj->dictLookup("S", &s)->isName()) {
        // s may be unfilled here, when obj is no dictionary and the lookup was skipped; freeing it
        // is harmless.
        s.free();
        error(catSyntaxWarning, -1, "Bad annotation action");
        return nullptr;
    }
    LinkAction* action;
    // name belongs to s, so s is freed only after the branches below, the last of which passes
    // name on.
    const char* name = s.getName();
    Object a, b;
    if (!strcmp(name, "GoTo")) {
        action = new LinkGoTo(obj->dictLookup("D", &a));
    } else if (!strcmp(name, "GoToR")) {
        obj->dictLookup("F", &a);
        obj->dictLookup("D", &b);
        action = new LinkGoToR(&a, &b);
    } else if (!strcmp(name, "Launch")) {
        action = new LinkLaunch(obj);
    } else if (!strcmp(name, "URI")) {
        action = new LinkURI(obj->dictLookup("URI", &a), baseURI);
    } else if (!strcmp(name, "Named")) {
        action = new LinkNamed(obj->dictLookup("N", &a));
    } else if (!strcmp(name, "Movie")) {
        // Looked up without resolving, because LinkMovie accepts the annotation only as a
        // reference.
        obj->dictLookupNF("Annot", &a);
        obj->dictLookup("T", &b);
        action = new LinkMovie(&a, &b);
    } else {
        action = new LinkUnknown(name);
    }
    a.free();
    b.free();
    s.free();
    if (!action->isOk()) {
        delete action;
        return nullptr;
    }
    return action;
}

// Accepts a plain string or a dictionary, where a string under Unix takes precedence over F.
// Returns a new string owned by the caller, or null after a warning.
GString* LinkAction::getFileSpecName(Object* fileSpecObj) {
    GString* name = nullptr;
    if (fileSpecObj->isString()) {
        name = new GString(fileSpecObj->getString());
    } else if (fileSpecObj->isDict()) {
        Object obj;
        if (!fileSpecObj->dictLookup("Unix", &obj)->isString()) {
            obj.free();
            fileSpecObj->dictLookup("F", &obj);
        }
        if (obj.isString()) {
            name = new GString(obj.getString());
        }
        obj.free();
    }
    if (!name) {
        error(catSyntaxWarning, -1, "Illegal file spec in link");
    }
    return name;
}

//------------------------------------------------------------------------

namespace {

// The destination part shared by GoTo and GoToR.
void readDest(Object* destObj, LinkDest** dest, GString** namedDest) {
    if (destObj->isName()) {
        *namedDest = new GString(destObj->getName());
    } else if (destObj->isString()) {
        *namedDest = new GString(destObj->getString());
    } else if (destObj->isArray()) {
        LinkDest* d = new LinkDest(destObj->getArray());
        if (d->isOk()) {
            *dest = d;
        } else {
            delete d;
        }
    } else {
        error(catSyntaxWarning, -1, "Illegal annotation destination");
    }
}

} // namespace

LinkGoTo::LinkGoTo(Object* destObj) {
    readDest(destObj, &dest, &namedDest);
}

LinkGoTo::~LinkGoTo() {
    delete dest;
    delete namedDest;
}

// File and destination are read independently, so a failure in one does not stop the other from
// being stored.
LinkGoToR::LinkGoToR(Object* fileSpecObj, Object* destObj) {
    fileName = getFileSpecName(fileSpecObj);
    readDest(destObj, &dest, &namedDest);
}

LinkGoToR::~LinkGoToR() {
    delete fileName;
    delete dest;
    delete namedDest;
}

// F at the top level wins. Only when it is absent or null is the Unix dictionary tried, and only
// that path can fill params.
LinkLaunch::LinkLaunch(Object* actionObj) {
    if (!actionObj->isDict()) {
        return;
    }
    Object obj1, obj2;
    if (!actionObj->dictLookup("F", &obj1)->isNull()) {
        fileName = getFileSpecName(&obj1);
    } else {
        obj1.free();
        if (actionObj->dictLookup("Unix", &obj1)->isDict()) {
            obj1.dictLookup("F", &obj2);
            fileName = getFileSpecName(&obj2);
            obj2.free();
            if (obj1.dictLookup("P", &obj2)->isString()) {
                params = new GString(obj2.getString());
            }
            obj2.free();
        } else {
            error(catSyntaxWarning, -1, "Bad launch-type link action");
        }
    }
    obj1.free();
}

LinkLaunch::~LinkLaunch() {
    delete fileName;
    delete params;
}

LinkURI::LinkURI(Object* uriObj, GString* baseURI) {
    if (!uriObj->isString()) {
        error(catSyntaxWarning, -1, "Illegal URI-type link");
        return;
    }
    GString* s = uriObj->getString();
    int n = 0;
    // Stops at the first slash or colon. A colon reached first marks a scheme, as in "mailto:x",
    // where n is 6; "a/b:c" stops at the slash with n at 1 and counts as relative.
    while (n < s->getLength() && s->getChar(n) != '/' && s->getChar(n) != ':') {
        ++n;
    }
    if (n < s->getLength() && s->getChar(n) == ':') {
        uri = new GString(s);
    } else if (s->getLength() >= 4 && !strncmp(s->getCString(), "www.", 4)) {
        uri = new GString("http://");
        uri->append(s);
    } else if (baseURI) {
        uri = new GString(baseURI);
        int len = uri->getLength();
        // Exactly one slash should join the parts: "dir" and "/p" give "dir/p". A base ending in
        // '?' gets none, so "q?" and "a=1" give "q?a=1". Testing len first keeps an empty base
        // from being indexed at -1.
        if (len == 0 || (uri->getChar(len - 1) != '/' && uri->getChar(len - 1) != '?')) {
            uri->append('/');
        }
        if (s->getLength() > 0 && s->getChar(0) == '/') {
            uri->append(s->getCString() + 1, s->getLength() - 1);
        } else {
            uri->append(s);
        }
    } else {
        uri = new GString(s);
    }
}

LinkURI::~LinkURI() {
    delete uri;
}

LinkNamed::LinkNamed(Object* nameObj) {
    if (nameObj->isName()) {
        name = new GString(nameObj->getName());
    }
}

LinkNamed::~LinkNamed() {
    delete name;
}

LinkMovie::LinkMovie(Object* annotObj, Object* titleObj) {
    // The annotation reference takes precedence; the title is read only without one.
    if (annotObj->isRef()) {
        annotRef = annotObj->getRef();
    } else if (titleObj->isString()) {
        title = new GString(titleObj->getString());
    } else {
        error(catSyntaxError, -1, "Movie action is missing both the Annot and T keys");
    }
}

LinkMovie::~LinkMovie() {
    delete title;
}

LinkUnknown::LinkUnknown(const char* actionA) : action(new GString(actionA)) {}

LinkUnknown::~LinkUnknown() {
    delete action;
}

//------------------------------------------------------------------------

Link::Link(Dict* dict, GString* baseURI) {
    Object obj1, obj2;
    if (!dict->lookup("Rect", &obj1)->isArray()) {
        error(catSyntaxError, -1, "Annotation rectangle is wrong type");
        obj1.free();
        return;
    }
    double v[4];
    for (int i = 0; i < 4; ++i) {
        if (!obj1.arrayGet(i, &obj2)->isNum()) {
            error(catSyntaxError, -1, "Bad annotation rectangle");
            obj2.free();
            obj1.free();
            return;
        }
        v[i] = obj2.getNum();
        obj2.free();
    }
    obj1.free();
    // The two corners may come in any order. Sorting them makes x1 <= x2 and y1 <= y2: 10 20 5 40
    // becomes x from 5 to 10 and y from 20 to 40.
    x1 = v[0] < v[2] ? v[0] : v[2];
    x2 = v[0] < v[2] ? v[2] : v[0];
    y1 = v[1] < v[3] ? v[1] : v[3];
    y2 = v[1] < v[3] ? v[3] : v[1];

    // Dest takes precedence over A. If Dest is present but unusable, A is not tried and the link
    // is not ok.
    if (!dict->lookup("Dest", &obj1)->isNull()) {
        action = LinkAction::parseDest(&obj1);
    } else {
        obj1.free();
        if (dict->lookup("A", &obj1)->isDict()) {
            action = LinkAction::parseAction(&obj1, baseURI);
        }
    }
    obj1.free();
    ok = action != nullptr;
}

Link::~Link() {
    delete action;
}

Links::Links(Object* annots, GString* baseURI) {
    if (!annots->isArray()) {
        return;
    }
    for (int i = 0; i < annots->arrayGetLength(); ++i) {
        Object obj1, obj2;
        // Entries that are not Link annotations are skipped silently. For an entry that is no
        // dictionary obj2 is never filled, yet it is freed below all the same.
        if (annots->arrayGet(i, &obj1)->isDict() &&
            obj1.dictLookup("Subtype", &obj2)->isName("Link")) {
            Link* link = new Link(obj1.getDict(), baseURI);
            if (link->isOk()) {
                // Room grows by 16 pointers at a time. The first numLinks entries are the valid
                // ones, and only links that are ok get in.
                if (numLinks >= size) {
                    size += 16;
                    links = (Link**)greallocn(links, size, sizeof(Link*));
                }
                links[numLinks++] = link;
            } else {
                delete link;
            }
        }
        obj2.free();
        obj1.free();
    }
}

Links::~Links() {
    for (int i = 0; i < numLinks; ++i) {
        delete links[i];
    }
    // The array came from greallocn, so it goes back through gfree, after the links it points to.
    gfree(links);
}

// Searches backwards so that where links overlap the later one in the array wins. The action
// returned still belongs to its link and lives only as long as this object; null means no link was
// hit.
LinkAction* Links::find(double x, double y) {
    for (int i = numLinks - 1; i >= 0; --i) {
        if (links[i]->inRect(x, y)) {
            return links[i]->getAction();
        }
    }
    return nullptr;
}

bool Links::onLink(double x, double y) {
    // Direction does not matter here, as any hit gives the same answer.
    for (int i = 0; i < numLinks; ++i) {
        if (links[i]->inRect(x, y)) {
            return true;
        }
    }
    return false;
}
