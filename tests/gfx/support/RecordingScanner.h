// A page scanner for tests: every event becomes one line of text, in order, and an optional
// abort answer stops the run.
#ifndef JX_TESTS_GFX_RECORDINGSCANNER_H
#define JX_TESTS_GFX_RECORDINGSCANNER_H

#include "gfx/PDXScannerCallbacks.h"

#include <string>
#include <vector>

class RecordingScanner : public PDXScannerCallbacks {
public:
    std::vector<std::string> events;
    // Answer of the abort callback; abortAfter >= 0 starts answering 1 after that many events.
    int abortAnswer = 0;
    int abortAfter = -1;
    // Throws an allocation failure from the event with this index (-1: never).
    int failAt = -1;
    // Copies of the states of the last events (only what tests read).
    double lastCTM[6] = {1, 0, 0, 1, 0, 0};
    int lastClipPathCount = 0;
    bool lastClipEmpty = false;
    double lastClipBox[4] = {0, 0, 0, 0};
    int lastClipType = 0;
    double lastLineX = 0, lastLineY = 0;
    float lastFormAlpha = 1;
    // For each event, the state's knockout group and "*" when that group is the innermost.
    std::vector<std::string> knockouts;
    double lastFillOpacity = 1;
    // The cell of the last tiling pattern a pattern path was filled (else stroked) with:
    // "unread", "undrawable", or its paints, each as "F r,g,b" / "S r,g,b w" in bytes and
    // points; and the pattern's space for that path.
    std::string lastCell;
    double lastPatternSpace[6] = {1, 0, 0, 1, 0, 0};

    static int abortCheck(void* data);

    int pdx_callBack_didScanText(GfxState* state, unsigned int* unicode, int count, double dx,
                                 double dy) override;
    int pdx_callBack_didScanFont(GfxState* state, GfxFont* font, float fontSize) override;
    int pdx_callBack_didScanPath(GfxState* state, bool stroke, bool fill, bool eoFill) override;
    int pdx_callBack_didScanPathPattern(GfxState* state, bool patternStroke, bool patternFill,
                                        bool eoFill, char* key) override;
    int pdx_callBack_didScanShadingFill(GfxState* state, GfxShading* shading, char* key) override;
    int pdx_callBack_didScanImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                                  GfxImageColorMap* colorMap, int* maskColors, int inlineImg,
                                  char* key) override;
    int pdx_callBack_didScanImageMasked(GfxState* state, Object* ref, Stream* str, int width,
                                        int height, GfxImageColorMap* colorMap, Stream* maskStr,
                                        int maskWidth, int maskHeight,
                                        GfxImageColorMap* maskColorMap, int maskInvert,
                                        char* key) override;
    int pdx_callBack_didScanImageMaskedSoft(GfxState* state, Object* ref, Stream* str, int width,
                                            int height, GfxImageColorMap* colorMap, Stream* maskStr,
                                            int maskWidth, int maskHeight,
                                            GfxImageColorMap* maskColorMap, double* matte,
                                            char* key) override;
    int pdx_callBack_didScanImageMask(GfxState* state, Object* ref, Stream* str, int width,
                                      int height, GfxImageColorMap* colorMap, int invert,
                                      int inlineImg, GfxRGB fillRGB, char* key) override;
    int pdx_callBack_didScanOperator(char* name, GfxState* state, Object* args,
                                     int numArgs) override;
    int pdx_callBack_didScanXObjectImage(GfxState* state, Object* ref, Stream* str, int inlineImg,
                                         char* key) override;

private:
    void note(GfxState* state);
};

#endif
