// The widths of the families a face without a twin may be written as, built in so that the
// choice does not depend on the fonts of the machine that converts.
#pragma once

// Printable ASCII, 32 to 126.
constexpr int kJXStandInFirstCode = 32;
constexpr int kJXStandInCodes = 95;

struct JXStandInFace {
    const char* family;      // the family written
    const char* familyClass; // "roman", "swiss" or "modern"
    const char* measuredIn;  // the metric-compatible face the widths were measured in
    // Advance widths in thousandths of an em: regular, bold, italic, bold italic.
    short widths[4][kJXStandInCodes];
};

extern const JXStandInFace kJXStandInFaces[];
extern const int kJXStandInFaceCount;
