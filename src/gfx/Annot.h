#ifndef JX_GFX_ANNOT_H
#define JX_GFX_ANNOT_H

#include "pdf/Object.h"

class PDFDoc;
class Gfx;
class GList;

// One annotation (placeholder: it keeps its dictionary and draws nothing).
class Annot {
public:
    Annot(PDFDoc* docA, Dict* dict, Ref* refA);
    ~Annot();
    Annot(const Annot&) = delete;
    Annot& operator=(const Annot&) = delete;

    bool isOk() const { return ok; }
    Ref getRef() const { return ref; }
    PDFDoc* getDoc() { return doc; }
    void draw(Gfx* gfx, int printing, int index);

private:
    PDFDoc* doc;
    Ref ref;
    bool ok;
};

// The annotations of one page, in Annots order.
class Annots {
public:
    Annots(PDFDoc* docA, Object* annotsObj);
    ~Annots();
    Annots(const Annots&) = delete;
    Annots& operator=(const Annots&) = delete;

    void generateAppearances();
    int getNumAnnots();
    Annot* getAnnot(int i);

private:
    PDFDoc* doc;
    GList* annots;
};

#endif
