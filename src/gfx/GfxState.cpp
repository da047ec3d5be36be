#include "gfx/GfxState.h"

#include "pdf/Error.h"
#include "pdf/gmem.h"

GfxState::GfxState(double hDPI, double vDPI, PDFRectangle* pageBox, int rotate, int upsideDown) {
    // The interpreter's own transform arrives with it; until then the state is the identity.
    (void)hDPI;
    (void)vDPI;
    (void)pageBox;
    (void)rotate;
    (void)upsideDown;
    ctm[0] = 1;
    ctm[1] = 0;
    ctm[2] = 0;
    ctm[3] = 1;
    ctm[4] = 0;
    ctm[5] = 0;
}
