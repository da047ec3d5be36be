// Freeform shapes: a page path written as a DrawingML custom geometry with a solid fill, a
// line and an empty text body.
#pragma once

#include "foundation/JXPath.h"
#include "pptx/JXPPTXShape.h"

#include <vector>

class JXColor;

// Widest line written, points.
constexpr float kJXPPTXLineWidthMax = 960;
// Values the dash writer treats as unset (the interpreter's sentinel) or as too short.
constexpr double kJXPPTXDashUnsetValue = 4000000000.0;
constexpr double kJXPPTXDashDotLimit = 0.5;
constexpr double kJXPPTXDashEvenRatioLow = 0.8;
constexpr double kJXPPTXDashEvenRatioHigh = 1.2;
// Dash values a path keeps.
constexpr int kJXPPTXDashCountMax = 20;

class JXPPTXFreeformInfo : public JXObject {
public:
    JXPPTXFreeformInfo() = default;
    ~JXPPTXFreeformInfo() override;
    JXPPTXFreeformInfo* retain() override;
    const char* idClassName() override { return "P18JXPPTXFreeformInfo"; }
    const char* className() override { return "JXPPTXFreeformInfo"; }

    // Store a copy of the colour, black for null.
    void setFillcolor(JXColor* color);
    void setStrokecolor(JXColor* color);
    void setFillAlpha(float a) { fillAlpha = a; }
    void setStrokeAlpha(float a) { strokeAlpha = a; }
    // Keeps the values in slide points; none for a count of 0 or below.
    void setStrokeDash(const double* values, int count, double phase);
    void setDisplayRect(JXRect r);
    JXRect displayRect() const { return {{x, y}, {width, height}}; }
    JXPoint displayOrigin() const { return {x, y}; }

    // "000000" when the matching flag is clear or no colour is held.
    const char* fillcolorString();
    const char* strokecolorString();
    // "flat", "rnd", "sq", or "" for other caps.
    const char* lineCapString() const;

    bool hasFill = false;
    bool hasStroke = false;
    JXColor* fillcolor = nullptr;
    JXColor* strokecolor = nullptr;
    float fillAlpha = 1;
    float strokeAlpha = 1;
    float lineWidth = 0;
    // Stroked with a PDF line width of 0: a picture draws it one device pixel wide.
    bool hairline = false;
    std::vector<double> strokeDashPattern;
    long strokeDashPhase = 0;
    int lineCap = 0;
    float width = 0;
    float height = 0;
    float x = 0;
    float y = 0;
    float opacity = 1;

private:
    char colorText_[2][8] = {};
};

class JXPPTXPathElement : public JXObject {
public:
    explicit JXPPTXPathElement(const JXPathElement& e);
    ~JXPPTXPathElement() override = default;
    const char* idClassName() override { return "P17JXPPTXPathElement"; }
    const char* className() override { return "JXPPTXPathElement"; }

    void setWithJXPathElement(const JXPathElement& e);
    void writeGuideList(JXXMLFileWriter* w, char* ns, JXPoint origin, int index, const char* width,
                        const char* height);
    void writePathList(JXXMLFileWriter* w, char* ns, JXPoint origin);
    void writeClosePath(JXXMLFileWriter* w, char* ns);

    JXPathElementType elementType = kJXPathElementTypeMoveToPoint;
    int pointCount = 0;
    JXPoint points[3] = {};
};

class JXPPTXFreeform : public JXPPTXShape {
public:
    JXPPTXFreeform() : JXPPTXShape(JXPPTX_Shape_Freeform) {}
    explicit JXPPTXFreeform(JXPPTX_Shape_Type type) : JXPPTXShape(type) {}
    ~JXPPTXFreeform() override;
    JXPPTXFreeform* retain() override;
    const char* idClassName() override { return "P14JXPPTXFreeform"; }
    const char* className() override { return "JXPPTXFreeform"; }

    void write_nvSpPr() override;
    void write_spPr() override;
    void write_style() override;
    void write_txBody() override;

    // One element per path element, in order; the caller owns the elements (one reference).
    static std::vector<JXPPTXPathElement*> CreatePPTXPathElementsWithJXPath(JXPath* path);

    // Each retains its argument and releases the previous value.
    void setPath(JXPath* value);
    void setFreeformInfo(JXPPTXFreeformInfo* value);

    JXPath* path = nullptr;
    JXPPTXFreeformInfo* freeformInfo = nullptr;

private:
    void writeCustomGeometry();
    void writeFill();
    void writeLine();
    void writeDash();
};
