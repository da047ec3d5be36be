#ifndef JX_GFX_GFX_H
#define JX_GFX_GFX_H

class PDFDoc;
class PDFRectangle;
class Dict;
class Object;
class GfxState;

// The content interpreter (placeholder: it keeps the state stack and interprets nothing).
class Gfx {
public:
    Gfx(PDFDoc* docA, int pageNumA, Dict* resDict, double hDPI, double vDPI, PDFRectangle* box,
        PDFRectangle* cropBox, int rotate, int (*abortCheckCbkA)(void*), void* abortCheckCbkDataA);
    ~Gfx();
    Gfx(const Gfx&) = delete;
    Gfx& operator=(const Gfx&) = delete;

    // Interprets a page content: a stream or an array of streams.
    void display(Object* obj, int topLevel = 1);
    GfxState* saveState();
    void restoreState();
    GfxState* getState() { return state; }
    PDFDoc* getDoc() { return doc; }
    // The page being displayed; the interpreter finds the page's scanner through it.
    int getPageNum() const { return pageNum; }
    // True when the abort callback asks to stop.
    bool checkAbort() { return abortCheckCbk && abortCheckCbk(abortCheckCbkData); }

private:
    PDFDoc* doc;
    int pageNum;
    GfxState* state;
    int (*abortCheckCbk)(void*);
    void* abortCheckCbkData;
};

#endif
