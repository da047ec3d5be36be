/*
 * Models the clickable links of a PDF page: a Links object holds Link objects, and each Link pairs
 * a rectangle with one LinkAction. The action subclasses differ in what they carry, and getKind()
 * tells a caller holding a LinkAction pointer which subclass to cast to. Constructors cannot
 * return null, so a failed parse shows in isOk(), which has to be tested before the other getters
 * are relied on. The payload pointers start as null and most isOk() tests simply look at them.
 */
#ifndef JX_PDF_LINK_H
#define JX_PDF_LINK_H

#include "pdf/Object.h"

class GString;

// Each value is returned by the getKind() of exactly one subclass below, so a cast chosen by this
// tag is exact. A new subclass needs its own value here.
enum LinkActionKind {
    actionGoTo = 0,
    actionGoToR = 1,
    actionLaunch = 2,
    actionURI = 3,
    actionNamed = 4,
    actionMovie = 5,
    actionUnknown = 6
};

// The kind decides which coordinates of a LinkDest mean anything: destFitR uses all four edges,
// for example, while destFit uses none.
enum LinkDestKind {
    destXYZ = 0,
    destFit = 1,
    destFitH = 2,
    destFitV = 3,
    destFitR = 4,
    destFitB = 5,
    destFitBH = 6,
    destFitBV = 7
};

// An explicit destination array.
class LinkDest {
public:
    explicit LinkDest(Array* a);
    // Takes a pointer, so this is not the copy constructor; copy() goes through it, and the caller
    // owns the new object.
    explicit LinkDest(LinkDest* other);
    LinkDest* copy() { return new LinkDest(this); }

    bool isOk() const { return ok; }
    LinkDestKind getKind() const { return kind; }
    // Test this before choosing between getPageRef() and getPageNum(): a destination names its
    // page in one of the two ways.
    bool isPageRef() const { return pageIsRef; }
    int getPageNum() const { return pageNum; }
    Ref getPageRef() const { return pageRef; }
    double getLeft() const { return left; }
    double getBottom() const { return bottom; }
    double getRight() const { return right; }
    double getTop() const { return top; }
    double getZoom() const { return zoom; }
    // In an XYZ destination a null coordinate means "keep the current value", which a plain double
    // cannot express, hence separate flags beside the numbers.
    bool getChangeLeft() const { return changeLeft; }
    bool getChangeTop() const { return changeTop; }
    bool getChangeZoom() const { return changeZoom; }

private:
    LinkDestKind kind = destXYZ;
    bool pageIsRef = false;
    Ref pageRef = {0, 0};
    int pageNum = 0;
    double left = 0, bottom = 0, right = 0, top = 0, zoom = 0;
    bool changeLeft = false, changeTop = false, changeZoom = false;
    // Starts false, so a constructor that gives up early leaves the destination marked unusable.
    bool ok = false;
};

class LinkAction {
public:
    // Virtual, so that deleting through a LinkAction pointer runs the subclass's destructor.
    virtual ~LinkAction() = default;
    virtual bool isOk() = 0;
    virtual LinkActionKind getKind() = 0;

    // A LinkGoTo from a destination object, or null when it is not usable.
    static LinkAction* parseDest(Object* obj);
    // The action of an action dictionary, or null; `baseURI` may be null.
    static LinkAction* parseAction(Object* obj, GString* baseURI);
    // The file name of a file specification as a new string, or null.
    static GString* getFileSpecName(Object* fileSpecObj);
};

class LinkGoTo : public LinkAction {
public:
    explicit LinkGoTo(Object* destObj);
    ~LinkGoTo() override;
    // Either form of destination is enough; both pointers null means that nothing usable was
    // found.
    bool isOk() override { return dest || namedDest; }
    LinkActionKind getKind() override { return actionGoTo; }
    LinkDest* getDest() { return dest; }
    GString* getNamedDest() { return namedDest; }

private:
    LinkDest* dest = nullptr;
    GString* namedDest = nullptr;
};

class LinkGoToR : public LinkAction {
public:
    LinkGoToR(Object* fileSpecObj, Object* destObj);
    ~LinkGoToR() override;
    // A file name alone is not enough: without an explicit or named destination the action counts
    // as failed.
    bool isOk() override { return fileName && (dest || namedDest); }
    LinkActionKind getKind() override { return actionGoToR; }
    GString* getFileName() { return fileName; }
    LinkDest* getDest() { return dest; }
    GString* getNamedDest() { return namedDest; }

private:
    GString* fileName = nullptr;
    LinkDest* dest = nullptr;
    GString* namedDest = nullptr;
};

class LinkLaunch : public LinkAction {
public:
    explicit LinkLaunch(Object* actionObj);
    ~LinkLaunch() override;
    // The parameters are optional and do not count here, so getParams() may return null on a valid
    // action.
    bool isOk() override { return fileName != nullptr; }
    LinkActionKind getKind() override { return actionLaunch; }
    GString* getFileName() { return fileName; }
    GString* getParams() { return params; }

private:
    GString* fileName = nullptr;
    GString* params = nullptr;
};

class LinkURI : public LinkAction {
public:
    LinkURI(Object* uriObj, GString* baseURI);
    ~LinkURI() override;
    bool isOk() override { return uri != nullptr; }
    LinkActionKind getKind() override { return actionURI; }
    GString* getURI() { return uri; }

private:
    GString* uri = nullptr;
};

class LinkNamed : public LinkAction {
public:
    explicit LinkNamed(Object* nameObj);
    ~LinkNamed() override;
    bool isOk() override { return name != nullptr; }
    LinkActionKind getKind() override { return actionNamed; }
    GString* getName() { return name; }

private:
    GString* name = nullptr;
};

class LinkMovie : public LinkAction {
public:
    LinkMovie(Object* annotObj, Object* titleObj);
    ~LinkMovie() override;
    // A movie can be identified by annotation reference or by title; one of them suffices.
    bool isOk() override { return annotRef.num >= 0 || title != nullptr; }
    LinkActionKind getKind() override { return actionMovie; }
    bool hasAnnotRef() const { return annotRef.num >= 0; }
    // Points into this object, so it lives no longer than the action. Check hasAnnotRef() first,
    // as the reference otherwise holds -1, -1.
    Ref* getAnnotRef() { return &annotRef; }
    GString* getTitle() { return title; }

private:
    Ref annotRef = {-1, -1};
    GString* title = nullptr;
};

class LinkUnknown : public LinkAction {
public:
    explicit LinkUnknown(const char* actionA);
    ~LinkUnknown() override;
    bool isOk() override { return action != nullptr; }
    LinkActionKind getKind() override { return actionUnknown; }
    GString* getAction() { return action; }

private:
    GString* action = nullptr;
};

// One link annotation.
class Link {
public:
    Link(Dict* dict, GString* baseURI);
    ~Link();
    // Copying is barred because two links would otherwise hold the same raw action pointer.
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    bool isOk() const { return ok; }
    LinkAction* getAction() { return action; }
    void getRect(double* xa1, double* ya1, double* xa2, double* ya2) {
        *xa1 = x1;
        *ya1 = y1;
        *xa2 = x2;
        *ya2 = y2;
    }
    // The edges belong to the link: with corners (10, 10) and (50, 20), the point (50, 20) hits
    // and (51, 20) misses. The test needs x1 <= x2 and y1 <= y2, since swapped corners match no
    // point.
    bool inRect(double x, double y) const { return x1 <= x && x <= x2 && y1 <= y && y <= y2; }

private:
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    LinkAction* action = nullptr;
    bool ok = false;
};

// The link annotations of one page, in Annots order.
class Links {
public:
    Links(Object* annots, GString* baseURI);
    ~Links();
    Links(const Links&) = delete;
    Links& operator=(const Links&) = delete;

    int getNumLinks() const { return numLinks; }
    // The index is not checked: it must lie from 0 to getNumLinks() - 1.
    Link* getLink(int i) { return links[i]; }
    // The action of the last link containing the point, or null.
    LinkAction* find(double x, double y);
    bool onLink(double x, double y);

private:
    Link** links = nullptr;
    int size = 0;
    int numLinks = 0;
};

#endif
