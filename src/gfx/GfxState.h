#ifndef JX_GFX_GFXSTATE_H
#define JX_GFX_GFXSTATE_H

class PDFRectangle;

// Graphics state: the page transform and the annotation flag (placeholder until the
// interpreter lands).
class GfxState {
public:
    // Upside-down maps the page with y growing downwards, as the page scanner expects.
    GfxState(double hDPI, double vDPI, PDFRectangle* pageBox, int rotate, int upsideDown);
    GfxState(const GfxState& other) = default;
    ~GfxState() = default;

    const double* getCTM() const { return ctm; }
    GfxState* copy() const { return new GfxState(*this); }

    // Set while annotation appearances are drawn.
    int inAnnotation = 0;
    GfxState* saved = nullptr;

private:
    double ctm[6];
};

#endif
