#include "gfx/Gfx.h"

#include "gfx/GfxState.h"
#include "pdf/Error.h"
#include "pdf/Object.h"
#include "pdf/Page.h"
#include "pdf/gmem.h"

Gfx::Gfx(PDFDoc* docA, int pageNumA, Dict* resDict, double hDPI, double vDPI, PDFRectangle* box,
         PDFRectangle* cropBox, int rotate, int (*abortCheckCbkA)(void*), void* abortCheckCbkDataA)
    : doc(docA), pageNum(pageNumA), state(new GfxState(hDPI, vDPI, box, rotate, 1)),
      abortCheckCbk(abortCheckCbkA), abortCheckCbkData(abortCheckCbkDataA) {
    (void)resDict;
    (void)cropBox;
}

Gfx::~Gfx() {
    while (state->saved) {
        restoreState();
    }
    delete state;
}

void Gfx::display(Object* obj, int topLevel) {
    (void)topLevel;
    bool good = obj->isStream();
    if (obj->isArray()) {
        good = true;
        for (int i = 0; i < obj->arrayGetLength(); ++i) {
            Object elem;
            if (!obj->arrayGet(i, &elem)->isStream()) {
                good = false;
            }
            elem.free();
        }
    }
    if (!good) {
        error(catSyntaxError, -1, "Weird page contents");
        return;
    }
    // Nothing is interpreted yet; a stop request is still honoured before any work.
    (void)checkAbort();
}

GfxState* Gfx::saveState() {
    GfxState* newState = state->copy();
    newState->saved = state;
    state = newState;
    return state;
}

void Gfx::restoreState() {
    if (!state->saved) {
        return;
    }
    GfxState* old = state;
    state = state->saved;
    delete old;
}
