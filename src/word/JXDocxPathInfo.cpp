/*
 * Holds how a path is painted and turns it into the text and border values of a docx document.
 * Each colour is kept in two forms, an owned JXColor and a JXDocx_Color whose alpha comes from the
 * separate opacity, and the setters update them together. Assigning fillAlpha or strokeAlpha
 * directly would leave the docx form behind. The filled and stroked flags decide whether a colour
 * counts in the colour strings, the transparency test and the border style.
 */
#include "word/JXDocxPathInfo.h"

#include "foundation/JXArray.h"
#include "foundation/JXColor.h"
#include "foundation/JXNumber.h"
#include "word/JXDocxUtilities.h"
#include "word/internal/JXDocxColorText.h"
#include "word/internal/JXDocxPathHelpers.h"

#include <cmath>
#include <cstdio>

namespace {

// Anything this opaque or more counts as opaque.
constexpr float kOpaqueAlpha = 0.95f;
// Truncates, so 0.5 gives 127 and 0.999 gives 254. Nothing is clamped: alpha is expected to lie
// between 0 and 1.
int32_t alpha255(float alpha) {
    return static_cast<int32_t>(alpha * 255.0f);
}

} // namespace

JXDocxPathInfo::JXDocxPathInfo()
    : fillJXColor(nullptr), strokeJXColor(nullptr), fillAlpha(1.0f), strokeAlpha(1.0f),
      filled(false), stroked(false), strokeweight(0.1f), lineCap(0), strokeDash(nullptr),
      strokeDashPhase(0), strokeDocxColor{0, 0, 0, 0}, fillDocxColor{0, 0, 0, 0} {}

JXDocxPathInfo::~JXDocxPathInfo() {
    // A dash array may be shared with copies of this record, so this drops just the one reference
    // held here.
    for (JXObject* o : {static_cast<JXObject*>(strokeDash), static_cast<JXObject*>(fillJXColor),
                        static_cast<JXObject*>(strokeJXColor)}) {
        if (o != nullptr) {
            o->release();
        }
    }
}

JXObject* JXDocxPathInfo::copy() {
    JXDocxPathInfo* o = new JXDocxPathInfo();
    copyPictInfoTo(o);
    if (strokeDash != nullptr) {
        // Sharing the array is enough because setStrokeDash swaps in a new array instead of
        // editing the old one, so a new dash on one record does not reach the other.
        o->strokeDash = strokeDash->retain();
    }
    o->strokeDashPhase = strokeDashPhase;
    o->strokeweight = strokeweight;
    o->hairline = hairline;
    o->knockoutFrom = knockoutFrom;
    o->softMasked = softMasked;
    o->fillAlpha = fillAlpha;
    o->strokeAlpha = strokeAlpha;
    // The opacities must already be in place, as the colour setters read them. A null colour is
    // skipped because the setter would turn it into a real black one.
    if (strokeJXColor != nullptr) {
        o->setStrokecolor(strokeJXColor);
    }
    if (fillJXColor != nullptr) {
        o->setFillcolor(fillJXColor);
    }
    // Needed for a record without colours, where the setters above did not run and the alpha would
    // still be 0.
    o->strokeDocxColor.a = alpha255(strokeAlpha);
    o->fillDocxColor.a = alpha255(fillAlpha);
    return o;
}

void JXDocxPathInfo::setStrokecolor(JXColor* color) {
    // The new colour is made before the old one is released, so passing in the record's own colour
    // works.
    JXColor* next = color != nullptr ? new JXColor(color) : new JXColor();
    if (strokeJXColor != nullptr) {
        strokeJXColor->release();
    }
    strokeJXColor = next;
    strokeDocxColor = JXDocxUtilities::JXDocxColorFromJXColor(next);
    // Whatever alpha the conversion gave is replaced: opacity belongs to strokeAlpha, not to the
    // colour.
    strokeDocxColor.a = alpha255(strokeAlpha);
}

void JXDocxPathInfo::setFillcolor(JXColor* color) {
    JXColor* next = color != nullptr ? new JXColor(color) : new JXColor();
    if (fillJXColor != nullptr) {
        fillJXColor->release();
    }
    fillJXColor = next;
    fillDocxColor = JXDocxUtilities::JXDocxColorFromJXColor(next);
    fillDocxColor.a = alpha255(fillAlpha);
}

void JXDocxPathInfo::setFillAlpha(float alpha) {
    fillAlpha = alpha;
    fillDocxColor.a = alpha255(alpha);
}

void JXDocxPathInfo::setStrokeAlpha(float alpha) {
    strokeAlpha = alpha;
    strokeDocxColor.a = alpha255(alpha);
}

void JXDocxPathInfo::setStrokeDash(const double* lengths, int count, double phase) {
    if (strokeDash != nullptr) {
        strokeDash->release();
        strokeDash = nullptr;
    }
    if (count > 0 && lengths != nullptr) {
        strokeDash = new JXArray(count);
        for (int i = 0; i < count; i++) {
            strokeDash->addObject(lengths[i]);
        }
    }
    // Rounds toward zero, so 2.9 becomes 2 and -2.9 becomes -2. The phase is stored even when no
    // dash array was made.
    strokeDashPhase = static_cast<int64_t>(std::trunc(phase));
}

std::string JXDocxPathInfo::fillcolorString(bool withHash) {
    return jxcolortext::hexOrWhite(filled ? fillJXColor : nullptr, withHash);
}

std::string JXDocxPathInfo::strokecolorString(bool withHash) {
    return jxcolortext::hexOrWhite(stroked ? strokeJXColor : nullptr, withHash);
}

std::string JXDocxPathInfo::strokeDashPhaseString() {
    char buffer[32];
    snprintf(buffer, sizeof(buffer), "%ld", static_cast<long>(strokeDashPhase));
    return buffer;
}

bool JXDocxPathInfo::strokeDashPatternString(std::string* out) {
    if (strokeDash == nullptr) {
        return false;
    }
    std::string text;
    for (long i = 0; i < strokeDash->count; i++) {
        JXNumber* n = dynamic_cast<JXNumber*>(strokeDash->slots[i]);
        // An entry that is no JXNumber counts as 0 and is then raised to 1. Lengths 0.4 and 3.7
        // come out as "1 3".
        double v = n != nullptr ? n->value : 0;
        // Truncated in double precision, then bounded so the conversion cannot overflow.
        long length = v >= 1e9 ? 1000000000L : static_cast<long>(v);
        if (length < 1) {
            length = 1;
        }
        char buffer[32];
        snprintf(buffer, sizeof(buffer), i == 0 ? "%ld" : " %ld", length);
        text += buffer;
    }
    if (out != nullptr) {
        *out = text;
    }
    return true;
}

bool JXDocxPathInfo::isTransparent() {
    if (alpha < kOpaqueAlpha) {
        return true;
    }
    // One opaque part is enough to make the whole path count as opaque: a fill at 0.5 with a
    // stroke at 1.0 gives false.
    if (filled && stroked) {
        return fillAlpha < kOpaqueAlpha && strokeAlpha < kOpaqueAlpha;
    }
    if (filled) {
        return fillAlpha < kOpaqueAlpha;
    }
    if (stroked) {
        return strokeAlpha < kOpaqueAlpha;
    }
    return false;
}

int JXDocxPathInfo::BorderStyleForPathInfo(JXDocx_Color c) {
    if (stroked) {
        // The number of dash entries picks the style, not their lengths. An array with a single
        // entry is treated like a solid line.
        long entries = strokeDash != nullptr ? strokeDash->count : 0;
        if (entries > 1) {
            switch (entries) {
            case 2:
                return JXDocx_Border_Style_Dashed;
            case 3:
                return JXDocx_Border_Style_Dotted;
            case 4:
                return JXDocx_Border_Style_DotDash;
            default:
                return JXDocx_Border_Style_DotDotDash;
            }
        }
        // A line in the colour c would not stand out against it, so it gives no border.
        return IsEqualColor(strokeDocxColor, c) ? JXDocx_Border_Style_Nil
                                                : JXDocx_Border_Style_Single;
    }
    if (!filled) {
        return JXDocx_Border_Style_Nil;
    }
    // Rules are often painted as thin filled bars, so such a bar counts as a line if its colour
    // differs from c. Other filled shapes give no border.
    if (jxpath::isThinBar(displayRect()) && !IsEqualColor(fillDocxColor, c)) {
        return JXDocx_Border_Style_Single;
    }
    return JXDocx_Border_Style_Nil;
}
