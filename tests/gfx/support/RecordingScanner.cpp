/*
 * Turns the interpreter's callbacks into lines of text that tests can compare. Each callback that
 * records an event first hands the state to note(), which may throw on request and otherwise
 * copies the values tests read, and then appends exactly one line to events. The length of that
 * list drives both controls: abortCheck compares it with abortAfter, and note() compares it with
 * failAt. The operator and XObject image callbacks record nothing, so they move neither count. All
 * callbacks that return answer 0.
 */
#include "RecordingScanner.h"

#include "fonts/GfxFont.h"
#include "gfx/GfxPattern.h"
#include "gfx/GfxState.h"
#include "pdf/GString.h"
#include "pdf/gmem.h"

#include <cstdio>
#include <cstring>

namespace {

// f must take exactly one double. Output beyond 63 characters is cut off by snprintf, not written
// past the buffer.
std::string fmt(const char* f, double v) {
    char buf[64];
    snprintf(buf, sizeof(buf), f, v);
    return buf;
}

// Values within 1e-9 of zero print as "0", so that rounding noise such as -3e-17, or a negative
// zero, does not change an expected line. Others keep six significant digits: a third prints as
// 0.333333 and 12.0 as 12.
std::string num(double v) {
    if (v > -1e-9 && v < 1e-9) {
        v = 0;
    }
    return fmt("%g", v);
}

} // namespace

// data must be the scanner itself, passed as the callback's user pointer. With abortAfter at 3 the
// answer turns to 1 once three events are recorded, and with 0 it is 1 from the first call; until
// then abortAnswer decides.
int RecordingScanner::abortCheck(void* data) {
    RecordingScanner* s = static_cast<RecordingScanner*>(data);
    if (s->abortAfter >= 0 && (int)s->events.size() >= s->abortAfter) {
        return 1;
    }
    return s->abortAnswer;
}

// Must run before the event's line is appended, because events.size() is then the index of the
// event being recorded. With failAt at 2 the third event throws: two lines stay in the list, and
// the last* copies still describe the second event.
void RecordingScanner::note(GfxState* state) {
    if (failAt >= 0 && (int)events.size() == failAt) {
        throw GMemException();
    }
    memcpy(lastCTM, state->getCTM(), sizeof(lastCTM));
    lastClipPathCount = state->getClipPathCount();
    lastClipEmpty = state->isClipEmpty();
    state->getClipBBox(&lastClipBox[0], &lastClipBox[1], &lastClipBox[2], &lastClipBox[3]);
    lastClipType = state->getPath()->clipType;
    lastLineX = state->getLineX();
    lastLineY = state->getLineY();
    lastFormAlpha = state->formAlpha;
    // One entry goes in for each event line, so knockouts[i] belongs to events[i]. An innermost
    // group 2 gives "2*", otherwise "2".
    knockouts.push_back(std::to_string(state->knockoutGroup) + (state->knocksOut ? "*" : ""));
    lastFillOpacity = state->getFillOpacity();
}

int RecordingScanner::pdx_callBack_didScanText(GfxState* state, unsigned int* unicode, int count,
                                               double dx, double dy) {
    note(state);
    // The codes are written in hexadecimal and joined with commas, so 0x41 and 0x42 give "text
    // 41,42"; an empty run gives "-" to keep the line's fields in place.
    std::string s = "text ";
    for (int i = 0; i < count; ++i) {
        // A comma, eight hex digits and the terminator need 10 bytes at most.
        char b[16];
        snprintf(b, sizeof(b), i ? ",%X" : "%X", unicode[i]);
        s += b;
    }
    if (count < 1) {
        s += "-";
    }
    s += " x=" + num(state->getLineX()) + " dx=" + num(dx) + " dy=" + num(dy);
    events.push_back(s);
    return 0;
}

int RecordingScanner::pdx_callBack_didScanFont(GfxState* state, GfxFont* font, float fontSize) {
    note(state);
    events.push_back(std::string("font ") + font->resourceName + " " + num(fontSize));
    return 0;
}

int RecordingScanner::pdx_callBack_didScanPath(GfxState* state, bool stroke, bool fill,
                                               bool eoFill) {
    note(state);
    events.push_back(std::string("path") + (stroke ? " S" : "") + (fill ? " F" : "") +
                     (eoFill ? " EO" : ""));
    return 0;
}

int RecordingScanner::pdx_callBack_didScanPathPattern(GfxState* state, bool patternStroke,
                                                      bool patternFill, bool eoFill, char* key) {
    note(state);
    // When both flags are set the fill pattern is the one examined, and the stroke pattern leaves
    // no trace beyond the " S" in the line.
    GfxPattern* pattern = patternFill ? state->getFillPattern() : state->getStrokePattern();
    // The type check is what makes the cast below valid. For any other pattern lastCell and
    // lastPatternSpace keep the values of an earlier tiling pattern, so a test should read them
    // only after a tiling one.
    if (pattern != nullptr && pattern->getType() == 1) {
        auto* tiling = static_cast<GfxTilingPattern*>(pattern);
        const GfxTilingCell* cell = tiling->getCell();
        // An empty string here means a drawable cell, which the loop then fills in; a drawable
        // cell with no paints therefore stays "".
        lastCell = cell == nullptr ? "unread" : !cell->drawable ? "undrawable" : "";
        for (size_t i = 0; cell != nullptr && cell->drawable && i < cell->paints.size(); ++i) {
            const GfxTilingCellPaint& p = cell->paints[i];
            char part[96];
            if (p.fill) {
                // The separating space depends on lastCell being empty, so only the very first
                // part goes without it. A paint with both a red fill and a black stroke 2 wide
                // gives "F 255,0,0 S 0,0,0 2".
                snprintf(part, sizeof part, "%sF %d,%d,%d", lastCell.empty() ? "" : " ",
                         colToByte(p.fillRGB.r), colToByte(p.fillRGB.g), colToByte(p.fillRGB.b));
                lastCell += part;
            }
            if (p.stroke) {
                snprintf(part, sizeof part, "%sS %d,%d,%d %g", lastCell.empty() ? "" : " ",
                         colToByte(p.strokeRGB.r), colToByte(p.strokeRGB.g),
                         colToByte(p.strokeRGB.b), p.lineWidth);
                lastCell += part;
            }
        }
        for (int i = 0; i < 6; ++i)
            lastPatternSpace[i] = tiling->getSpace()[i];
    }
    events.push_back(std::string("pattern-path") + (patternStroke ? " S" : "") +
                     (patternFill ? " F" : "") + (eoFill ? " EO" : "") + " key=" + key);
    return 0;
}

int RecordingScanner::pdx_callBack_didScanShadingFill(GfxState* state, GfxShading*, char* key) {
    note(state);
    events.push_back(std::string("shading key=") + key);
    return 0;
}

int RecordingScanner::pdx_callBack_didScanImage(GfxState* state, Object* ref, Stream*, int width,
                                                int height, GfxImageColorMap*, int* maskColors,
                                                int inlineImg, char* key) {
    note(state);
    std::string s = "image " + std::to_string(width) + "x" + std::to_string(height) +
                    (inlineImg ? " inline" : "") + (ref ? " ref" : "") + " key=" + key;
    // Only the first two entries are written, so {0, 15, ...} shows as "colorkey=0-15" and a
    // difference in later entries would not show in the event.
    if (maskColors) {
        s += " colorkey=" + std::to_string(maskColors[0]) + "-" + std::to_string(maskColors[1]);
    }
    events.push_back(s);
    return 0;
}

int RecordingScanner::pdx_callBack_didScanImageMasked(GfxState* state, Object*, Stream*, int width,
                                                      int height, GfxImageColorMap*, Stream*,
                                                      int maskWidth, int maskHeight,
                                                      GfxImageColorMap*, int maskInvert,
                                                      char* key) {
    note(state);
    // The image and the mask may differ in size, so both are written. The streams are not read
    // here, and the line says nothing about the pixels.
    events.push_back("image-masked " + std::to_string(width) + "x" + std::to_string(height) +
                     " mask " + std::to_string(maskWidth) + "x" + std::to_string(maskHeight) +
                     " invert=" + std::to_string(maskInvert) + " key=" + key);
    return 0;
}

int RecordingScanner::pdx_callBack_didScanImageMaskedSoft(GfxState* state, Object*, Stream*,
                                                          int width, int height, GfxImageColorMap*,
                                                          Stream*, int maskWidth, int maskHeight,
                                                          GfxImageColorMap*, double* matte,
                                                          char* key) {
    note(state);
    // Only the presence of a matte is recorded, not its values.
    events.push_back("image-smask " + std::to_string(width) + "x" + std::to_string(height) +
                     " mask " + std::to_string(maskWidth) + "x" + std::to_string(maskHeight) +
                     (matte ? " matte" : "") + " key=" + key);
    return 0;
}

int RecordingScanner::pdx_callBack_didScanImageMask(GfxState* state, Object*, Stream*, int width,
                                                    int height, GfxImageColorMap*, int invert,
                                                    int inlineImg, GfxRGB, char* key) {
    note(state);
    // The fill colour passed in is left out of the line, so a test of a stencil's colour cannot
    // rely on this event.
    events.push_back("stencil " + std::to_string(width) + "x" + std::to_string(height) +
                     " invert=" + std::to_string(invert) + (inlineImg ? " inline" : "") +
                     " key=" + key);
    return 0;
}

// Without a note() call this leaves the last* copies, knockouts and the failAt index as they were.
int RecordingScanner::pdx_callBack_didScanOperator(char*, GfxState*, Object*, int) {
    return 0;
}

int RecordingScanner::pdx_callBack_didScanXObjectImage(GfxState*, Object*, Stream*, int, char*) {
    return 0;
}
