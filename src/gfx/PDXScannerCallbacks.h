// What the content interpreter reports to the page scanner. The driver's page scanner derives
// from this class; tests and pdfprobe use recording implementations. No operation keeps the
// state, colour maps, streams, buffers or keys it is given beyond the call, nor deletes them.
#ifndef JX_GFX_PDXSCANNERCALLBACKS_H
#define JX_GFX_PDXSCANNERCALLBACKS_H

#include "gfx/GfxColorSpace.h"

#include <atomic>

class GfxState;
class GfxFont;
class GfxShading;
class GfxImageColorMap;
class Object;
class Stream;

// The abort callback: nonzero asks the interpreter to stop.
typedef int (*PDXAbortCheckFunc)(void* data);

// The abort callback whose data is a std::atomic<bool>: nonzero once it is set. The interpreter
// knows it and reads the flag itself, without a call before every operator.
int PDXAbortCheck_stopFlag(void* data);

class PDXScannerCallbacks {
public:
    virtual ~PDXScannerCallbacks() = default;

    // One glyph or one replacement text: Unicode units (count may be 0 or below: then the
    // buffer must not be read) and the advance in text space.
    virtual int pdx_callBack_didScanText(GfxState* state, unsigned int* unicode, int count,
                                         double dx, double dy) = 0;
    virtual int pdx_callBack_didScanFont(GfxState* state, GfxFont* font, float fontSize) = 0;
    // The state's current path was painted.
    virtual int pdx_callBack_didScanPath(GfxState* state, bool stroke, bool fill, bool eoFill) = 0;
    virtual int pdx_callBack_didScanPathPattern(GfxState* state, bool patternStroke,
                                                bool patternFill, bool eoFill, char* key) = 0;
    virtual int pdx_callBack_didScanShadingFill(GfxState* state, GfxShading* shading,
                                                char* key) = 0;
    virtual int pdx_callBack_didScanImage(GfxState* state, Object* ref, Stream* str, int width,
                                          int height, GfxImageColorMap* colorMap, int* maskColors,
                                          int inlineImg, char* key) = 0;
    virtual int pdx_callBack_didScanImageMasked(GfxState* state, Object* ref, Stream* str,
                                                int width, int height, GfxImageColorMap* colorMap,
                                                Stream* maskStr, int maskWidth, int maskHeight,
                                                GfxImageColorMap* maskColorMap, int maskInvert,
                                                char* key) = 0;
    virtual int pdx_callBack_didScanImageMaskedSoft(GfxState* state, Object* ref, Stream* str,
                                                    int width, int height,
                                                    GfxImageColorMap* colorMap, Stream* maskStr,
                                                    int maskWidth, int maskHeight,
                                                    GfxImageColorMap* maskColorMap, double* matte,
                                                    char* key) = 0;
    virtual int pdx_callBack_didScanImageMask(GfxState* state, Object* ref, Stream* str, int width,
                                              int height, GfxImageColorMap* colorMap, int invert,
                                              int inlineImg, GfxRGB fillRGB, char* key) = 0;
    // Never sent by the interpreter.
    virtual int pdx_callBack_didScanOperator(char* name, GfxState* state, Object* args,
                                             int numArgs) = 0;
    virtual int pdx_callBack_didScanXObjectImage(GfxState* state, Object* ref, Stream* str,
                                                 int inlineImg, char* key) = 0;
    // A soft mask's group is about to be drawn (its paint comes with the state's inSoftMask
    // set, to be seen by no writer); false when the scanner does not want it.
    virtual bool pdx_callBack_willDrawSoftMask(GfxState*) { return false; }
    // Whether the group being drawn has shown paint the scanner cannot tell: the rest need not
    // be drawn.
    virtual bool pdx_callBack_softMaskUntold() { return false; }
    // The group is drawn: the scanner's number for the mask, -1 when it cannot tell what the
    // mask lets through. luminosity false is an alpha mask; transfer, when not null, is the
    // mask's transfer function at 256 even steps of 0..1.
    virtual int pdx_callBack_didDrawSoftMask(GfxState*, bool /*luminosity*/, double /*backdrop*/,
                                             const float* /*transfer*/) {
        return -1;
    }
};

#endif
