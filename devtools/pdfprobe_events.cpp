// pdfprobe events and text: the interpreter's events of a page, and the text they spell.
#include "pdfprobe_events.h"

#include "fonts/BuiltinFont.h"
#include "fonts/GfxFont.h"
#include "fonts/GlobalParams.h"
#include "gfx/GfxState.h"
#include "gfx/PDXScannerCallbacks.h"
#include "pdf/Catalog.h"
#include "pdf/GString.h"
#include "pdf/PDFDoc.h"
#include "pdf/Page.h"
#include "pdf/gmem.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unistd.h>

namespace {

// Shows what the page interpreter reports through its scanner callbacks. Both commands hand a
// scanner to displayPage, which runs one page with it and then releases the page. EventPrinter
// writes a line as each event arrives, while TextCollector gathers the glyphs of a page in a
// string that probeText writes out after endPage. Both turn code points into bytes with appendUtf8
// and glyph positions into page positions with textToUser. probeSetupConfig fills the global
// globalParams before a page is displayed, and probeTeardownConfig deletes it at the end.
void appendUtf8(std::string& out, unsigned int u) {
    // Control codes other than tab are dropped, so a line feed or form feed in the file can't pass
    // for a break written by the text command.
    if (u < 0x20 && u != '\t') {
        return;
    }
    if (u < 0x80) {
        out += (char)u;
    } else if (u < 0x800) {
        // The top five bits go in the first byte and the low six in the second: U+00E9 becomes c3
        // a9.
        out += (char)(0xc0 | (u >> 6));
        out += (char)(0x80 | (u & 0x3f));
    } else if (u < 0x10000) {
        // Surrogate halves have no UTF-8 form and add nothing. Values from 0x110000 up match no
        // branch and add nothing either.
        if (u >= 0xd800 && u < 0xe000) {
            return;
        }
        out += (char)(0xe0 | (u >> 12));
        out += (char)(0x80 | ((u >> 6) & 0x3f));
        out += (char)(0x80 | (u & 0x3f));
    } else if (u < 0x110000) {
        out += (char)(0xf0 | (u >> 18));
        out += (char)(0x80 | ((u >> 12) & 0x3f));
        out += (char)(0x80 | ((u >> 6) & 0x3f));
        out += (char)(0x80 | (u & 0x3f));
    }
}

// A point of text space (x along the line, y across it, rise included) in user space.
void textToUser(GfxState* state, double tx, double ty, double* ux, double* uy) {
    double x1, y1;
    // The rise is added before the text matrix is applied, so it scales and turns with the line;
    // the next step goes through the page's own matrix.
    state->textTransform(tx, ty + state->getRise(), &x1, &y1);
    state->transform(x1, y1, ux, uy);
}

// Base class: keeps the glyph geometry common to both commands.
class ProbeScanner : public PDXScannerCallbacks {
public:
    // These defaults accept an event and do nothing, so a subclass overrides just the events it
    // wants. Text has no default here; both subclasses supply it.
    int pdx_callBack_didScanFont(GfxState*, GfxFont*, float) override { return 0; }
    int pdx_callBack_didScanPath(GfxState*, bool, bool, bool) override { return 0; }
    int pdx_callBack_didScanPathPattern(GfxState*, bool, bool, bool, char*) override { return 0; }
    int pdx_callBack_didScanShadingFill(GfxState*, GfxShading*, char*) override { return 0; }
    int pdx_callBack_didScanImage(GfxState*, Object*, Stream*, int, int, GfxImageColorMap*, int*,
                                  int, char*) override {
        return 0;
    }
    int pdx_callBack_didScanImageMasked(GfxState*, Object*, Stream*, int, int, GfxImageColorMap*,
                                        Stream*, int, int, GfxImageColorMap*, int, char*) override {
        return 0;
    }
    int pdx_callBack_didScanImageMaskedSoft(GfxState*, Object*, Stream*, int, int,
                                            GfxImageColorMap*, Stream*, int, int, GfxImageColorMap*,
                                            double*, char*) override {
        return 0;
    }
    int pdx_callBack_didScanImageMask(GfxState*, Object*, Stream*, int, int, GfxImageColorMap*, int,
                                      int, GfxRGB, char*) override {
        return 0;
    }
    // Neither subclass overrides this one or the next, so the events command prints no line for
    // operators.
    int pdx_callBack_didScanOperator(char*, GfxState*, Object*, int) override { return 0; }
    int pdx_callBack_didScanXObjectImage(GfxState*, Object*, Stream*, int, char*) override {
        return 0;
    }
};

// Keeps no state between callbacks, so the order of the lines is the order of the events.
class EventPrinter : public ProbeScanner {
public:
    int pdx_callBack_didScanText(GfxState* state, unsigned int* u, int n, double dx,
                                 double dy) override {
        // One event can carry several code points for a single advance. With n at zero the line is
        // still printed, with empty text.
        std::string text;
        for (int i = 0; i < n; ++i) {
            appendUtf8(text, u[i]);
        }
        double x, y;
        textToUser(state, state->getLineX(), state->getLineY(), &x, &y);
        GfxFont* font = state->getFont();
        // A dash means that no font is set, a question mark that the font has no name.
        const char* fontName =
            font && font->getName() ? font->getName()->getCString() : (font ? "?" : "-");
        printf("text flags=%d key=%s text=\"%s\" font=%s size=%g pos=%.2f,%.2f adv=%.3f,%.3f\n",
               state->getRender(), font ? font->resourceName : "", text.c_str(), fontName,
               state->getFontSize(), x, y, dx, dy);
        return 0;
    }
    int pdx_callBack_didScanFont(GfxState*, GfxFont* font, float size) override {
        printf("font key=%s name=%s size=%g\n", font->resourceName,
               font->getName() ? font->getName()->getCString() : "?", size);
        return 0;
    }
    int pdx_callBack_didScanPath(GfxState* state, bool stroke, bool fill, bool eo) override {
        printPath("path", state, stroke, fill, eo, nullptr);
        return 0;
    }
    int pdx_callBack_didScanPathPattern(GfxState* state, bool stroke, bool fill, bool eo,
                                        char* key) override {
        printPath("pattern-path", state, stroke, fill, eo, key);
        return 0;
    }
    int pdx_callBack_didScanShadingFill(GfxState*, GfxShading*, char* key) override {
        printf("shading key=%s\n", key);
        return 0;
    }
    int pdx_callBack_didScanImage(GfxState*, Object*, Stream*, int w, int h, GfxImageColorMap*,
                                  int* maskColors, int inlineImg, char* key) override {
        printf("image flags=%s%s key=%s size=%dx%d\n", inlineImg ? "inline" : "xobject",
               maskColors ? ",colorkey" : "", key, w, h);
        return 0;
    }
    int pdx_callBack_didScanImageMasked(GfxState*, Object*, Stream*, int w, int h,
                                        GfxImageColorMap*, Stream*, int mw, int mh,
                                        GfxImageColorMap*, int invert, char* key) override {
        printf("image-masked flags=invert:%d key=%s size=%dx%d mask=%dx%d\n", invert, key, w, h, mw,
               mh);
        return 0;
    }
    int pdx_callBack_didScanImageMaskedSoft(GfxState*, Object*, Stream*, int w, int h,
                                            GfxImageColorMap*, Stream*, int mw, int mh,
                                            GfxImageColorMap*, double* matte, char* key) override {
        printf("image-smask flags=%s key=%s size=%dx%d mask=%dx%d\n", matte ? "matte" : "-", key, w,
               h, mw, mh);
        return 0;
    }
    int pdx_callBack_didScanImageMask(GfxState*, Object*, Stream*, int w, int h, GfxImageColorMap*,
                                      int invert, int inlineImg, GfxRGB, char* key) override {
        printf("stencil flags=invert:%d%s key=%s size=%dx%d\n", invert, inlineImg ? ",inline" : "",
               key, w, h);
        return 0;
    }

private:
    // Each point is transformed before it is compared, because under a rotation the extreme points
    // of the path needn't be the extreme points on the page. Line width isn't counted, and a path
    // without points prints a box of zeros.
    void printPath(const char* kind, GfxState* state, bool stroke, bool fill, bool eo,
                   const char* key) {
        GfxPath* path = state->getPath();
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        // The first point sets all four bounds. Without this the starting zeros would count as a
        // point, and a path from 100,100 to 200,200 would print a box that begins at 0,0.
        bool first = true;
        for (int i = 0; i < path->getNumSubpaths(); ++i) {
            GfxSubpath* sp = path->getSubpath(i);
            for (int j = 0; j < sp->getNumPoints(); ++j) {
                double x, y;
                state->transform(sp->getX(j), sp->getY(j), &x, &y);
                if (first || x < x0) {
                    x0 = x;
                }
                if (first || y < y0) {
                    y0 = y;
                }
                if (first || x > x1) {
                    x1 = x;
                }
                if (first || y > y1) {
                    y1 = y;
                }
                first = false;
            }
        }
        // The flags add up: a path both stroked and filled with eo set prints SF*. The key stays
        // empty for a plain path.
        printf("%s flags=%s%s%s key=%s bbox=%.2f,%.2f,%.2f,%.2f\n", kind, stroke ? "S" : "",
               fill ? "F" : "", eo ? "*" : "", key ? key : "", x0, y0, x1, y1);
    }
};

// Joins glyphs in content order: a space where the pen jumps forward by more than a fraction
// of the font size, a line break where it leaves the line.
class TextCollector : public ProbeScanner {
public:
    // Grows over the callbacks of a page. Its last character also decides whether another space or
    // line break may be added.
    std::string text;

    int pdx_callBack_didScanText(GfxState* state, unsigned int* u, int n, double dx,
                                 double dy) override {
        // Returns before the pen state is touched, so the next glyph is still measured from the
        // last one that had text.
        if (n < 1) {
            return 0;
        }
        // The glyph's own extent: character spacing moves the pen but leaves a visible gap.
        if (state->getFont() && state->getFont()->getWMode()) {
            dy -= state->getCharSpace();
        } else {
            // Horizontal scaling applies to spacing along x only, hence its absence in the
            // vertical case. A spacing of 2 at a scaling of 0.5 takes 1 off dx.
            dx -= state->getCharSpace() * state->getHorizScaling();
        }
        double x, y, ex, ey;
        textToUser(state, state->getLineX(), state->getLineY(), &x, &y);
        textToUser(state, state->getLineX() + dx, state->getLineY() + dy, &ex, &ey);
        // Direction of the line and the glyph's size in user space.
        double sx, sy;
        // An upright vector as long as the font size is taken through both matrices without their
        // translation. Its length is the size as seen on the page: 12 under a text matrix that
        // doubles gives 24.
        state->textTransformDelta(0, state->getFontSize(), &sx, &sy);
        double ux, uy;
        state->transformDelta(sx, sy, &ux, &uy);
        double size = std::sqrt(ux * ux + uy * uy);
        double ax = ex - x, ay = ey - y;
        double alen = std::sqrt(ax * ax + ay * ay);
        // The direction normally follows the advance. A glyph with no advance, such as a combining
        // mark, takes the upright vector turned a quarter clockwise instead: 0,12 gives the
        // direction 1,0.
        double dirX = 1, dirY = 0;
        if (alen > 1e-9) {
            dirX = ax / alen;
            dirY = ay / alen;
        } else if (size > 1e-9) {
            dirX = uy / size;
            dirY = -ux / size;
        }
        // The size is the yardstick for the gaps below, and at zero the slightest shift could
        // count as a break. This has to follow the direction step, which needs the real size.
        if (size < 1e-9) {
            size = 1;
        }
        if (haveLast) {
            // The step from the previous glyph's end is split into parts along and across that
            // glyph's direction, so rotated lines work like level ones. At size 10, a step of 2
            // along exceeds 1.5 and gives a space, and 6 across exceeds 5 and gives a new line.
            double ddx = x - lastEndX, ddy = y - lastEndY;
            double along = ddx * lastDirX + ddy * lastDirY;
            double across = -ddx * lastDirY + ddy * lastDirX;
            // The larger size wins so that a small superscript stays on its line: size 6 raised by
            // 4 after size 10 is held against 5, not 3.
            double ref = std::max(size, lastSize);
            // Behind the previous glyph's origin: a new line or column. (Its end may lie far
            // ahead when character spacing is pulled back by the next shift.)
            double back = (x - lastX) * lastDirX + (y - lastY) * lastDirY;
            // A glyph printed over the previous one has a back of 0 and stays on the line.
            if (std::fabs(across) > 0.5 * ref || back < -0.5 * ref) {
                newline();
            } else if (along > 0.15 * ref && !lastWasSpace) {
                text += ' ';
                lastWasSpace = true;
            }
        }
        for (int i = 0; i < n; ++i) {
            if (u[i] == ' ' || u[i] == 0xa0) {
                // Runs of spaces shrink to one, and none is written at the start of a page or
                // line. The flag is set even when nothing was added.
                if (!lastWasSpace && !text.empty() && text.back() != '\n') {
                    text += ' ';
                }
                lastWasSpace = true;
            } else {
                // appendUtf8 may drop the code, and then the flag must stay as it was, or a
                // dropped code between two spaces would let both through.
                size_t before = text.size();
                appendUtf8(text, u[i]);
                if (text.size() > before) {
                    lastWasSpace = false;
                }
            }
        }
        haveLast = true;
        // The start is kept for the backward test and the end for the gap test.
        lastX = x;
        lastY = y;
        lastEndX = ex;
        lastEndY = ey;
        lastDirX = dirX;
        lastDirY = dirY;
        lastSize = size;
        return 0;
    }

    // Ends the last line and forgets the pen, so that a following page wouldn't be measured
    // against this one. The text itself is kept.
    void endPage() {
        if (!text.empty() && text.back() != '\n') {
            text += '\n';
        }
        haveLast = false;
        lastWasSpace = false;
    }

private:
    // Never doubles a break, and marks the line start as a space so that the line doesn't open
    // with one.
    void newline() {
        if (!text.empty() && text.back() != '\n') {
            text += '\n';
        }
        lastWasSpace = true;
    }

    bool haveLast = false;
    bool lastWasSpace = false;
    double lastX = 0, lastY = 0, lastEndX = 0, lastEndY = 0, lastDirX = 1, lastDirY = 0,
           lastSize = 1;
};

int neverAbort(void*) {
    return 0;
}

// Displays one page with the scanner; a failed allocation fails only the page.
bool displayPage(PDFDoc* doc, int pageNum, PDXScannerCallbacks* scanner) {
    Page* page = doc->getCatalog()->getPage(pageNum);
    if (!page) {
        return false;
    }
    // The page holds a bare pointer to the caller's local scanner, so it is cleared below after
    // either kind of memory failure too.
    page->scanner = scanner;
    bool ok = true;
    try {
        page->display(72, 72, 0, 0, 1, 0, &neverAbort, scanner, 1);
    } catch (GMemException&) {
        fprintf(stderr, "pdfprobe: page %d: out of memory\n", pageNum);
        ok = false;
    } catch (std::bad_alloc&) {
        fprintf(stderr, "pdfprobe: page %d: out of memory\n", pageNum);
        ok = false;
    }
    page->scanner = nullptr;
    doc->getCatalog()->doneWithPage(pageNum);
    return ok;
}

} // namespace

void probeSetupConfig(const char* argv0) {
    (void)argv0;
    if (globalParams) {
        return;
    }
    initBuiltinFontTables();
    char exe[4096];
    // readlink adds no terminator, so one byte is kept back for it. On failure cfg stays empty and
    // the defaults below apply.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    std::string cfg;
    if (n > 0) {
        exe[n] = '\0';
        std::string dir(exe);
        size_t slash = dir.rfind('/');
        dir = slash == std::string::npos ? "." : dir.substr(0, slash);
        cfg = dir + "/Resources.bundle/JXPDFParser.bundle/PDFCMap/cmapfile";
        if (access(cfg.c_str(), R_OK) != 0) {
            cfg.clear();
        }
    }
    if (!cfg.empty()) {
        GlobalParams::PDXSetupGlobalParams(cfg.c_str());
    }
    // Covers both an unreadable cmapfile and a setup call that left globalParams null.
    if (!globalParams) {
        globalParams = new GlobalParams(nullptr);
    }
    initBuiltinFontTables();
}

// Works without a prior setup too, since deleting null does nothing. The reset lets
// probeSetupConfig build a new configuration.
void probeTeardownConfig() {
    delete globalParams;
    globalParams = nullptr;
}

int probeEvents(PDFDoc* doc, int pageNum) {
    // Pages count from 1, and the command line lets 0 through, so it is turned away here.
    if (pageNum < 1 || pageNum > doc->getNumPages()) {
        fprintf(stderr, "pdfprobe: no page %d\n", pageNum);
        return 2;
    }
    EventPrinter printer;
    bool ok = displayPage(doc, pageNum, &printer);
    fflush(stdout);
    return ok ? 0 : 2;
}

int probeText(PDFDoc* doc) {
    bool ok = true;
    for (int i = 1; i <= doc->getNumPages(); ++i) {
        TextCollector collector;
        // displayPage stands left of the && so that later pages still run after one has failed.
        ok = displayPage(doc, i, &collector) && ok;
        collector.endPage();
        fwrite(collector.text.data(), 1, collector.text.size(), stdout);
        // Written for a failed page too, so the text of page n stays the nth piece of the output.
        printf("\f");
    }
    fflush(stdout);
    return ok ? 0 : 2;
}
