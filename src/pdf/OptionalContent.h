#ifndef JX_PDF_OPTIONALCONTENT_H
#define JX_PDF_OPTIONALCONTENT_H

#include "pdf/Object.h"

class GList;
class GString;
class PDFDoc;
class XRef;
class OptionalContentGroup;
class OCDisplayNode;

enum OCUsageState { ocUsageOn = 0, ocUsageOff = 1, ocUsageUnset = 2 };

// The optional-content groups of a document and the display order of its default
// configuration.
class OptionalContent {
public:
    explicit OptionalContent(PDFDoc* doc);
    ~OptionalContent();
    OptionalContent(const OptionalContent&) = delete;
    OptionalContent& operator=(const OptionalContent&) = delete;

    int getNumOCGs();
    OptionalContentGroup* getOCG(int idx);
    // The group with that reference, or null.
    OptionalContentGroup* findOCG(Ref* ref);
    OCDisplayNode* getDisplayRoot() { return displayRoot; }

    // Judges an (unresolved) OC entry: false, leaving *visible alone, when it cannot; else
    // true with the verdict in *visible.
    bool evalOCObject(Object* obj, int* visible);

private:
    bool evalOCVisibilityExpr(Object* expr, int recursion);

    XRef* xref;
    GList* ocgs;
    OCDisplayNode* displayRoot;
};

class OptionalContentGroup {
public:
    // A group from its resolved dictionary, or null.
    static OptionalContentGroup* parse(Ref* refA, Object* obj);
    // Takes over `nameA` (gmallocn'd).
    OptionalContentGroup(Ref* refA, unsigned int* nameA, int nameLenA, OCUsageState viewStateA,
                         OCUsageState printStateA);
    ~OptionalContentGroup();
    OptionalContentGroup(const OptionalContentGroup&) = delete;
    OptionalContentGroup& operator=(const OptionalContentGroup&) = delete;

    bool matches(Ref* refA) const { return refA->num == ref.num && refA->gen == ref.gen; }
    unsigned int* getName() { return name; }
    int getNameLength() const { return nameLen; }
    OCUsageState getViewState() const { return viewState; }
    OCUsageState getPrintState() const { return printState; }
    bool getState() const { return state; }
    void setState(int stateA) { state = stateA != 0; }

private:
    Ref ref;
    unsigned int* name;
    int nameLen;
    OCUsageState viewState;
    OCUsageState printState;
    bool state;
};

class OCDisplayNode {
public:
    static OCDisplayNode* parse(Object* obj, OptionalContent* oc, XRef* xref, int recursion = 0);
    OCDisplayNode();
    explicit OCDisplayNode(GString* label);
    explicit OCDisplayNode(OptionalContentGroup* ocgA);
    ~OCDisplayNode();
    OCDisplayNode(const OCDisplayNode&) = delete;
    OCDisplayNode& operator=(const OCDisplayNode&) = delete;

    unsigned int* getName() { return name; }
    int getNameLength() const { return nameLen; }
    OptionalContentGroup* getOCG() { return ocg; }
    int getNumChildren();
    OCDisplayNode* getChild(int idx);

    void addChild(OCDisplayNode* child);
    // Appends every node of `kids` and deletes the list; null adds nothing.
    void addChildren(GList* kids);
    // The child list (the caller owns it); the node is left without one.
    GList* takeChildren();

private:
    unsigned int* name = nullptr;
    int nameLen = 0;
    OptionalContentGroup* ocg = nullptr;
    GList* children = nullptr;
};

#endif
