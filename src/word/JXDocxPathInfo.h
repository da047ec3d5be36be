// Style record of a vector-path run: how the path is painted (fill, stroke, colours, opacities,
// weight, cap, dash) and where it is shown (the display box of the base). Shared by reference
// between copies of a run; the merges and the writer change it in place.
#pragma once

#include "word/JXDocxObject.h"

#include <string>

class JXColor;

class JXDocxPathInfo : public JXDocxRunPictInfo {
public:
    JXDocxPathInfo();
    ~JXDocxPathInfo() override;

    // Box, alphas, weight, dash (shared) and copies of the colours; filled, stroked and the
    // cap start afresh.
    JXObject* copy() override;
    const char* idClassName() override { return "P14JXDocxPathInfo"; }
    const char* className() override { return "JXDocxPathInfo"; }
    const char* descriptionN(int) override { return idClassName(); }

    // Store a copy of the colour (opaque black for null) and refresh its docx form.
    void setStrokecolor(JXColor* color);
    void setFillcolor(JXColor* color);
    void setFillAlpha(float alpha);
    void setStrokeAlpha(float alpha);
    // Lengths in points; a count of 0 leaves the line solid. The phase is truncated.
    void setStrokeDash(const double* lengths, int count, double phase);

    // Six upper-case hex digits ('#' first when asked); white when not filled (stroked) or
    // without a colour. Each caller gets its own text.
    std::string fillcolorString(bool withHash);
    std::string strokecolorString(bool withHash);
    std::string strokeDashPhaseString();
    // Lengths truncated, at least 1, joined by spaces; null (false) without a dash array.
    bool strokeDashPatternString(std::string* out);
    bool isTransparent();
    // The border style one record gives against the colour c.
    int BorderStyleForPathInfo(JXDocx_Color c);

    JXColor* fillJXColor;
    JXColor* strokeJXColor;
    float fillAlpha;
    float strokeAlpha;
    bool filled;
    bool stroked;
    float strokeweight;
    // Stroked with a PDF line width of 0 (strokeweight holds the model's least weight):
    // pictures draw it one device pixel wide.
    bool hairline = false;
    int32_t lineCap; // PDF numbering: 0 butt, 1 round, 2 projecting square
    // Painted in a knockout group: the drawing order of the first thing the group drew, which
    // it covers wherever it paints, whatever its blend mode; -1 otherwise.
    int32_t knockoutFrom = -1;
    // Painted under a soft mask, which may let none of it show: it hides nothing.
    bool softMasked = false;
    JXArray* strokeDash;
    int64_t strokeDashPhase;
    JXDocx_Color strokeDocxColor;
    JXDocx_Color fillDocxColor;
};
