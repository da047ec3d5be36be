// Running a page's content through the interpreter, and its default matrix taken from a
// graphics state. Declared with the page and the document, defined here so that the document
// layer does not depend on the interpreter above it.
#include "fonts/GlobalParams.h"
#include "gfx/Annot.h"
#include "gfx/Gfx.h"
#include "gfx/GfxState.h"
#include "pdf/Catalog.h"
#include "pdf/PDFDoc.h"
#include "pdf/Page.h"
#include "pdf/XRef.h"

#include <cstdio>
#include <memory>

void PDFDoc::displayPage(int page, double hDPI, double vDPI, int rotate, int useMediaBox, int crop,
                         int printing, int (*abortCheckCbk)(void*), void* abortCheckCbkData) {
    if (globalParams && globalParams->getPrintCommands()) {
        printf("***** page %d *****\n", page);
    }
    Page* p = catalog ? catalog->getPage(page) : nullptr;
    if (p) {
        p->display(hDPI, vDPI, rotate, useMediaBox, crop, printing, abortCheckCbk,
                   abortCheckCbkData, 1);
    }
}

void PDFDoc::displayPages(int firstPage, int lastPage, double hDPI, double vDPI, int rotate,
                          int useMediaBox, int crop, int printing, int (*abortCheckCbk)(void*),
                          void* abortCheckCbkData) {
    for (int page = firstPage; page <= lastPage; ++page) {
        displayPage(page, hDPI, vDPI, rotate, useMediaBox, crop, printing, abortCheckCbk,
                    abortCheckCbkData);
        if (catalog) {
            catalog->doneWithPage(page);
        }
        lastDisplayedPage = page;
    }
}

void PDFDoc::displayPageSlice(int page, double hDPI, double vDPI, int rotate, int useMediaBox,
                              int crop, int sliceX, int sliceY, int sliceW, int sliceH,
                              int printing, int (*abortCheckCbk)(void*), void* abortCheckCbkData) {
    Page* p = catalog ? catalog->getPage(page) : nullptr;
    if (p) {
        p->displaySlice(hDPI, vDPI, rotate, useMediaBox, crop, sliceX, sliceY, sliceW, sliceH,
                        printing, abortCheckCbk, abortCheckCbkData, 1);
    }
}

void Page::display(double hDPI, double vDPI, int rotate, int useMediaBox, int crop, int printing,
                   int (*abortCheck)(void*), void* abortData, int drawAnnots) {
    displaySlice(hDPI, vDPI, rotate, useMediaBox, crop, -1, -1, -1, -1, printing, abortCheck,
                 abortData, drawAnnots);
}

void Page::displaySlice(double hDPI, double vDPI, int rotate, int useMediaBox, int crop, int sliceX,
                        int sliceY, int sliceW, int sliceH, int printing, int (*abortCheck)(void*),
                        void* abortData, int drawAnnots) {
    rotate += getRotate();
    if (rotate >= 360) {
        rotate -= 360;
    } else if (rotate < 0) {
        rotate += 360;
    }

    PDFRectangle box;
    makeBox(hDPI, vDPI, rotate, useMediaBox, 1, sliceX, sliceY, sliceW, sliceH, &box, &crop);
    PDFRectangle* cropBox = getCropBox();

    bool printCommands = globalParams && globalParams->getPrintCommands();
    if (printCommands) {
        PDFRectangle* mediaBox = getMediaBox();
        printf("***** MediaBox = ll:%g,%g ur:%g,%g\n", mediaBox->x1, mediaBox->y1, mediaBox->x2,
               mediaBox->y2);
        printf("***** CropBox = ll:%g,%g ur:%g,%g\n", cropBox->x1, cropBox->y1, cropBox->x2,
               cropBox->y2);
        printf("***** Rotate = %d\n", attrs->getRotate());
    }

    // Owned here so that an allocation failure while the page runs does not leak it.
    std::unique_ptr<Gfx> gfxOwner(new Gfx(doc, num, attrs->getResourceDict(), hDPI, vDPI, &box,
                                          crop ? cropBox : nullptr, rotate, abortCheck,
                                          abortData));
    Gfx* gfx = gfxOwner.get();
    Object obj;
    contents.fetch(xref, &obj);
    if (!obj.isNull()) {
        try {
            gfx->saveState();
            gfx->display(&obj, 1);
            gfx->restoreState();
            switch (gfx->contentEnd()) {
            case Gfx::ContentEnd::DecodeDamaged:
                noteContentDamage(ContentDamage::DecodeDamaged);
                break;
            case Gfx::ContentEnd::Unreadable:
                noteContentDamage(ContentDamage::Unreadable);
                break;
            case Gfx::ContentEnd::Unclosed:
                noteContentDamage(ContentDamage::Unclosed, gfx->unclosedContent());
                break;
            case Gfx::ContentEnd::Read:
                break;
            }
        } catch (...) {
            // The page fails; the contents it held are released all the same.
            obj.free();
            throw;
        }
    }
    obj.free();

    // A stopped content stream stops the page: its annotations are not drawn either.
    bool stopped = abortCheck && abortCheck(abortData);
    if (!stopped && drawAnnots && globalParams && globalParams->getDrawAnnotations()) {
        GfxState* state = gfx->getState();
        state->inAnnotation = 1;
        annots.fetch(xref, &obj);
        std::unique_ptr<Annots> annotOwner(new Annots(doc, &obj));
        Annots* annotList = annotOwner.get();
        obj.free();
        Object* acroForm = doc->getCatalog()->getAcroForm();
        // The field tree is the whole document's: walking it for a page without annotations
        // would find nothing and make every page cost more in a long form.
        if (annotList->getNumAnnots() > 0 && acroForm->isDict()) {
            Object needAppearances;
            if (acroForm->dictLookup("NeedAppearances", &needAppearances)->isBool() &&
                needAppearances.getBool()) {
                annotList->generateAppearances();
            }
            needAppearances.free();
        }
        if (annotList->getNumAnnots() > 0) {
            if (printCommands) {
                printf("***** Annotations\n");
            }
            // A face that names a font (or other resource) it does not hold takes the form's
            // own of that name, before the page's: a tick drawn in /ZaDb shows where only the
            // form's DR defines that font. The level holds what it needs of DR.
            Object dr;
            const bool formResources =
                acroForm->isDict() && acroForm->dictLookup("DR", &dr)->isDict();
            if (formResources) {
                gfx->pushResources(dr.getDict());
            }
            dr.free();
            // Each annotation's events carry its index, so that the page parsers keep the
            // text of one field together and apart from its neighbours'.
            for (int i = 0; i < annotList->getNumAnnots(); ++i) {
                gfx->getState()->annotationIndex = i;
                annotList->getAnnot(i)->draw(gfx, printing, i);
            }
            gfx->getState()->annotationIndex = 0;
            if (formResources) {
                gfx->popResources();
            }
        }
        state->inAnnotation = 0;
    }
    // The fonts of the page's content and of its annotations' faces.
    noteFontDamage(gfx->damagedFontName(), gfx->damagedFontWhat(), gfx->damagedFontHow());
}

void Page::getDefaultCTM(double* ctm, double hDPI, double vDPI, int rotate, int useMediaBox,
                         int upsideDown) {
    rotate += getRotate();
    if (rotate >= 360) {
        rotate -= 360;
    } else if (rotate < 0) {
        rotate += 360;
    }
    GfxState* state =
        new GfxState(hDPI, vDPI, useMediaBox ? getMediaBox() : getCropBox(), rotate, upsideDown);
    for (int i = 0; i < 6; ++i) {
        ctm[i] = state->getCTM()[i];
    }
    delete state;
}
