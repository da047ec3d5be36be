// The colour of text runs, paths, fills, strokes and cells: RGBA components from 0 to 1.
#ifndef JX_FOUNDATION_JXCOLOR_H
#define JX_FOUNDATION_JXCOLOR_H

#include "foundation/JXObject.h"

class JXString;

class JXColor : public JXObject {
public:
    // 0 in every colour the system makes; copied and compared like the components.
    int kind;
    float red;
    float green;
    float blue;
    float alpha;
    // Four further components, 0 in every colour the system makes.
    float extra[4];

    // Opaque black.
    JXColor();
    explicit JXColor(JXColor* other);
    JXColor(JXColor& other);
    // Components 0 to 255, each divided by 255.
    JXColor(unsigned char r, unsigned char g, unsigned char b, unsigned char a);
    JXColor(int r, int g, int b, int a);
    // Components 0 to 1.
    JXColor(float r, float g, float b, float a);
    JXColor(double r, double g, double b, double a);
    ~JXColor() override;

    JXColor* retain() override;
    const char* idClassName() override;
    const char* className() override;
    const char* descriptionN(int level) override;

    using JXObject::isEqual;
    // False for null; true when the kinds match and every component differs by at most 0.01.
    bool isEqual(JXColor* other);
    bool isEqual(JXColor other);
    bool isRedColor();

    // Each component printed as the truncation of component * 255; alpha is not printed.
    // The texts belong to autoreleased strings, valid until the calling thread's pool ends.
    const char* rgbHexChars();   // "FF8000"
    const char* rgbHHexChars();  // "#FF8000"
    const char* rgbIntChars();   // "255, 128, 0"
    const char* rgbFloatChars(); // "1.00, 0.50, 0.00"
    // A new autoreleased string of the rgbHexChars text.
    JXString* rgbHexString();
};

JXString* JXColor2HexString(JXColor* color);
// 0.299 r + 0.587 g + 0.114 b of 0..255 components.
float JXDarkenColorCalculateLuminance(int r, int g, int b);
// When the colour's luminance is above 200, scales red, green and blue by (1 - fraction),
// in place; alpha is kept.
void JXDarkenColorByPercentageIfNeed(JXColor* color, float fraction);

#endif
