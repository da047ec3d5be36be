// Runs the input bytes as the content stream of a one-page document whose resources hold a
// font, an image, a form, a pattern, a shading and a graphics-state dictionary, with a scanner
// that looks at every event.

#include "FuzzPdf.h"
#include "pdf/Stream.h"
#include "fonts/BuiltinFont.h"
#include "fonts/GlobalParams.h"
#include "gfx/GfxState.h"
#include "gfx/PDXScannerCallbacks.h"
#include "pdf/Catalog.h"
#include "pdf/PDFDoc.h"
#include "pdf/Page.h"
#include "pdf/gmem.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

namespace {

// Wraps the input in a small PDF held in memory, opens it and displays its only page. The input
// becomes the page's content stream, so its operators decide which callbacks of the scanner run.
// The callbacks read the graphics state, keys and image bytes they are handed and add them to a
// sum, which brings a bad pointer or count to light as a crash or a sanitizer report. globalParams
// is built on the first run and shared by the later ones.
class TouchingScanner : public PDXScannerCallbacks {
public:
    // The total isn't compared with anything; adding to it is just a way to read the values.
    double sink = 0;

    // Walks the current path on text and image events too, so a path left in a bad state is
    // noticed at whichever event comes next.
    void touch(GfxState* state) {
        sink += state->getCTM()[0] + state->getLineX() + state->getClipPathCount();
        GfxPath* path = state->getPath();
        for (int i = 0; i < path->getNumSubpaths(); ++i) {
            GfxSubpath* sp = path->getSubpath(i);
            for (int j = 0; j < sp->getNumPoints(); ++j) {
                sink += sp->getX(j);
            }
        }
    }
    int pdx_callBack_didScanText(GfxState* s, unsigned int* u, int n, double dx, double) override {
        touch(s);
        // Reads all n code points, so a count larger than the array shows up here.
        for (int i = 0; i < n; ++i) {
            sink += u[i];
        }
        sink += dx;
        return 0;
    }
    int pdx_callBack_didScanFont(GfxState* s, GfxFont*, float size) override {
        touch(s);
        sink += size;
        return 0;
    }
    int pdx_callBack_didScanPath(GfxState* s, bool, bool, bool) override {
        touch(s);
        return 0;
    }
    int pdx_callBack_didScanPathPattern(GfxState* s, bool, bool, bool, char* key) override {
        touch(s);
        // Needs a real string: an empty key adds its terminator, 0, but a null one would end the
        // run.
        sink += key[0];
        return 0;
    }
    int pdx_callBack_didScanShadingFill(GfxState* s, GfxShading*, char* key) override {
        touch(s);
        sink += key[0];
        return 0;
    }
    int pdx_callBack_didScanImage(GfxState* s, Object*, Stream* str, int, int, GfxImageColorMap*,
                                  int* mask, int, char* key) override {
        touch(s);
        readSome(str);
        // The mask array is optional, and its first entry stands for the rest.
        sink += key[0] + (mask ? mask[0] : 0);
        return 0;
    }
    int pdx_callBack_didScanImageMasked(GfxState* s, Object*, Stream* str, int, int,
                                        GfxImageColorMap*, Stream* maskStr, int, int,
                                        GfxImageColorMap*, int, char* key) override {
        touch(s);
        readSome(str);
        // The mask is read only after the image, so the two streams are used one after the other,
        // not interleaved.
        readSome(maskStr);
        sink += key[0];
        return 0;
    }
    int pdx_callBack_didScanImageMaskedSoft(GfxState* s, Object*, Stream* str, int, int,
                                            GfxImageColorMap*, Stream* maskStr, int, int,
                                            GfxImageColorMap*, double* matte, char* key) override {
        touch(s);
        readSome(str);
        readSome(maskStr);
        sink += key[0] + (matte ? matte[0] : 0);
        return 0;
    }
    int pdx_callBack_didScanImageMask(GfxState* s, Object*, Stream* str, int, int,
                                      GfxImageColorMap*, int, int, GfxRGB rgb, char* key) override {
        touch(s);
        readSome(str);
        sink += key[0] + rgb.r;
        return 0;
    }
    int pdx_callBack_didScanOperator(char*, GfxState*, Object*, int) override { return 0; }
    int pdx_callBack_didScanXObjectImage(GfxState*, Object*, Stream*, int, char*) override {
        return 0;
    }

private:
    // The scanner may read the image data; inline images are read from the content itself.
    void readSome(Stream* str) {
        // Reading starts from a fresh reset. The limit of 64 bytes keeps events cheap when the
        // content draws many images; Im0 holds four bytes, so its end comes first.
        str->reset();
        for (int i = 0; i < 64; ++i) {
            int c = str->getChar();
            if (c < 0) {
                break;
            }
            sink += c;
        }
    }
};

int neverAbort(void*) {
    return 0;
}

using fuzzpdf::addObject;

// Objects are numbered by the order of these calls, while references such as 10 0 R are written by
// hand. A new object must go at the end, or the references after it must change.
std::string buildDocument(const uint8_t* data, size_t size) {
    std::string pdf = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    // Has to come first, because finish names object 1 as the root. Group 9 is listed as off, so
    // content marked with /oc meets the hidden-content path.
    addObject(pdf, offsets,
              "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [9 0 R] "
              "/D << /OFF [9 0 R] >> >> >>");
    addObject(pdf, offsets, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    // The input reaches the other objects through these resource names, for example /Im0 Do or /F1
    // 12 Tf.
    addObject(pdf, offsets,
              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 10 0 R "
              "/Resources << /Font << /F1 4 0 R >> /XObject << /Im0 5 0 R /Fm0 6 0 R >> "
              "/Pattern << /P0 7 0 R >> /Shading << /Sh0 8 0 R >> /Properties << /oc 9 0 R >> "
              "/ExtGState << /G0 << /ca 0.5 /LW 2 /D [[2 1] 0] >> >> "
              "/ColorSpace << /CS0 [/Indexed /DeviceRGB 1 <000000FFFFFF>] >> >> >>");
    addObject(pdf, offsets, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    // Two by two pixels of one 8-bit component need 4 bytes, which matches the length and the
    // data.
    addObject(pdf, offsets,
              "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
              "/BitsPerComponent 8 /Length 4 >>\nstream\nabcd\nendstream");
    // The form draws the image and then itself, so the interpreter's guard against endless nesting
    // is put to use. Its length of 15 is the exact size of the two operators.
    addObject(pdf, offsets,
              "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << "
              "/Fm0 6 0 R /Im0 5 0 R >> >> /Length 15 >>\nstream\n/Im0 Do /Fm0 Do\nendstream");
    addObject(pdf, offsets,
              "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4 "
              "/Resources << >> /Length 0 >>\nstream\n\nendstream");
    addObject(pdf, offsets,
              "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 10 0] /BBox [0 0 5 5] "
              "/Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >> >>");
    addObject(pdf, offsets, "<< /Type /OCG /Name (oc) >>");
    // The length is the true input size, and the string is built from pointer and size, so zero
    // bytes in the input are kept.
    addObject(pdf, offsets,
              "<< /Length " + std::to_string(size) + " >>\nstream\n" +
                  std::string(reinterpret_cast<const char*>(data), size) + "\nendstream");
    return fuzzpdf::finish(pdf, offsets);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exactly 65536 bytes still run; longer inputs are skipped to keep runs short.
    if (size > 1 << 16) {
        return 0;
    }
    if (!globalParams) {
        initBuiltinFontTables();
        globalParams = new GlobalParams(nullptr);
        initBuiltinFontTables();
    }
    // Declared outside the try block so that the bytes outlive the document, whose stream points
    // into them.
    std::string pdf = buildDocument(data, size);
    try {
        Object dict;
        dict.initNull();
        PDFDoc doc(new MemStream(&pdf[0], 0, (unsigned int)pdf.size(), &dict));
        if (doc.isOk()) {
            Page* page = doc.getCatalog()->getPage(1);
            if (page) {
                TouchingScanner scanner;
                page->scanner = &scanner;
                page->display(72, 72, 0, 0, 1, 0, &neverAbort, &scanner, 1);
                // The scanner is destroyed before the document, so the page must not keep its
                // address.
                page->scanner = nullptr;
            }
        }
    } catch (GMemException&) {
    } catch (std::bad_alloc&) {
    }
    // A document that doesn't open and an allocation that is refused are both normal results.
    return 0;
}
