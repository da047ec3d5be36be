#include "gfx/Annot.h"

#include "pdf/Error.h"
#include "pdf/GList.h"
#include "pdf/PDFDoc.h"
#include "pdf/gmem.h"

Annot::Annot(PDFDoc* docA, Dict* dict, Ref* refA) : doc(docA), ref(*refA), ok(dict != nullptr) {}

Annot::~Annot() = default;

void Annot::draw(Gfx* gfx, int printing, int index) {
    (void)gfx;
    (void)printing;
    (void)index;
}

Annots::Annots(PDFDoc* docA, Object* annotsObj) : doc(docA), annots(new GList()) {
    if (!annotsObj->isArray()) {
        return;
    }
    for (int i = 0; i < annotsObj->arrayGetLength(); ++i) {
        Object obj, objNF;
        if (annotsObj->arrayGet(i, &obj)->isDict()) {
            Ref ref = {-1, 0};
            if (annotsObj->arrayGetNF(i, &objNF)->isRef()) {
                ref = objNF.getRef();
            }
            Annot* annot = new Annot(doc, obj.getDict(), &ref);
            if (annot->isOk()) {
                annots->append(annot);
            } else {
                delete annot;
            }
        }
        objNF.free();
        obj.free();
    }
}

Annots::~Annots() {
    for (int i = 0; i < annots->getLength(); ++i) {
        delete (Annot*)annots->get(i);
    }
    delete annots;
}

void Annots::generateAppearances() {}

int Annots::getNumAnnots() {
    return annots->getLength();
}

Annot* Annots::getAnnot(int i) {
    return (Annot*)annots->get(i);
}
