/*
 * Holds a colour as float components and turns it into text or a darker shade. The byte and int
 * constructors divide by 255; the hex and integer texts and the darkening go back through byteOf,
 * which truncates to whole numbers. Comparison stays on the floats and uses a tolerance.
 */
#include "foundation/JXColor.h"

#include "foundation/JXString.h"

#include <climits>
#include <cmath>

namespace {

// The truncation of component * 255 (a float product). Out-of-range values are clamped to
// the int range, NaN gives 0, so no float-to-int conversion is undefined.
int byteOf(float component) {
    float v = component * 255.0f;
    if (std::isnan(v)) {
        return 0;
    }
    // 2147483520 is the largest float below 2^31; the next one up no longer fits an int. Ordinary
    // input passes both bounds: 0.5 gives 127.5 and so 127.
    if (v >= 2147483520.0f) {
        return INT_MAX;
    }
    if (v <= -2147483520.0f) {
        return INT_MIN;
    }
    return static_cast<int>(v);
}

} // namespace

JXColor::JXColor() : kind(0), red(0), green(0), blue(0), alpha(1), extra{0, 0, 0, 0} {}

// Starts from the default constructor, so null gives opaque black and the JXObject part begins
// fresh instead of being copied.
JXColor::JXColor(JXColor* other) : JXColor() {
    if (other != nullptr) {
        kind = other->kind;
        red = other->red;
        green = other->green;
        blue = other->blue;
        alpha = other->alpha;
        for (int i = 0; i < 4; i++) {
            extra[i] = other->extra[i];
        }
    }
}

JXColor::JXColor(JXColor& other) : JXColor(&other) {}

JXColor::JXColor(unsigned char r, unsigned char g, unsigned char b, unsigned char a)
    : kind(0), red(r / 255.0f), green(g / 255.0f), blue(b / 255.0f),
      alpha(a / 255.0f), extra{0, 0, 0, 0} {}

// The argument type picks the scale: four times 1 lands here and means 1/255 each, while four
// times 1.0 is opaque white. Values are not clamped, so 510 gives 2.0.
JXColor::JXColor(int r, int g, int b, int a)
    : kind(0), red(static_cast<float>(r) / 255.0f), green(static_cast<float>(g) / 255.0f),
      blue(static_cast<float>(b) / 255.0f),
      alpha(static_cast<float>(a) / 255.0f), extra{0, 0, 0, 0} {}

JXColor::JXColor(float r, float g, float b, float a)
    : kind(0), red(r), green(g), blue(b), alpha(a), extra{0, 0, 0, 0} {}

JXColor::JXColor(double r, double g, double b, double a)
    : kind(0), red(static_cast<float>(r)), green(static_cast<float>(g)),
      blue(static_cast<float>(b)), alpha(static_cast<float>(a)), extra{0, 0, 0, 0} {}

JXColor::~JXColor() = default;

JXColor* JXColor::retain() {
    JXObject::retain();
    return this;
}

const char* JXColor::idClassName() {
    return "P7JXColor";
}

const char* JXColor::className() {
    return "JXColor";
}

const char* JXColor::descriptionN(int) {
    return idClassName();
}

bool JXColor::isEqual(JXColor* other) {
    if (other == nullptr || kind != other->kind) {
        return false;
    }
    const float mine[8] = {red, green, blue, alpha, extra[0], extra[1], extra[2], extra[3]};
    const float theirs[8] = {other->red,      other->green,    other->blue,     other->alpha,
                             other->extra[0], other->extra[1], other->extra[2], other->extra[3]};
    for (int i = 0; i < 8; i++) {
        // The negated <= makes a NaN difference count as unequal. Equality does not carry over: 0
        // and 0.008 match, as do 0.008 and 0.016, but 0 and 0.016 do not.
        if (!(std::fabs(mine[i] - theirs[i]) <= 0.01f)) {
            return false;
        }
    }
    return true;
}

bool JXColor::isEqual(JXColor other) {
    return isEqual(&other);
}

bool JXColor::isRedColor() {
    // Alpha, kind and extra play no part. The bounds use the same division as the byte
    // constructor, so 230, 20, 20 still counts as red.
    return red >= 230.0f / 255.0f && green <= 20.0f / 255.0f && blue <= 20.0f / 255.0f;
}

JXString* JXColor::rgbHexString() {
    return _JXString("%02X%02X%02X", byteOf(red), byteOf(green), byteOf(blue));
}

const char* JXColor::rgbHexChars() {
    return rgbHexString()->buffer;
}

const char* JXColor::rgbHHexChars() {
    return _JXString("#%02X%02X%02X", byteOf(red), byteOf(green), byteOf(blue))->buffer;
}

const char* JXColor::rgbIntChars() {
    return _JXString("%d, %d, %d", byteOf(red), byteOf(green), byteOf(blue))->buffer;
}

const char* JXColor::rgbFloatChars() {
    // Prints the floats rounded, without byteOf: 0.5 appears as 0.50 here but as 127 in
    // rgbIntChars.
    return _JXString("%0.2f, %0.2f, %0.2f", red, green, blue)->buffer;
}

JXString* JXColor2HexString(JXColor* color) {
    if (color == nullptr) {
        return nullptr;
    }
    return color->rgbHexString();
}

float JXDarkenColorCalculateLuminance(int r, int g, int b) {
    return static_cast<float>(0.299 * r + 0.587 * g + 0.114 * b);
}

void JXDarkenColorByPercentageIfNeed(JXColor* color, float fraction) {
    if (color == nullptr) {
        return;
    }
    int r = byteOf(color->red);
    int g = byteOf(color->green);
    int b = byteOf(color->blue);
    float luminance = static_cast<float>(0.587 * g + 0.299 * r + 0.114 * b);
    if (!(luminance > 200)) {
        return;
    }
    float keep = 1 - fraction;
    // White with fraction 0.2 has luminance 255 and becomes 255 * 0.8 / 255 = 0.8. fmax stops at
    // black when a fraction above 1 makes keep negative.
    color->red = std::fmax(static_cast<float>(r) * keep, 0.0f) / 255.0f;
    color->green = std::fmax(static_cast<float>(g) * keep, 0.0f) / 255.0f;
    color->blue = std::fmax(static_cast<float>(b) * keep, 0.0f) / 255.0f;
}
