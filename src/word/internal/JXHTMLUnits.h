// Lengths in the HTML output: points converted to the unit the document was set to write.
#pragma once

#include "foundation/JXGeometry.h"
#include "ooxml/JXPDFOpenXMLNameSpace.h"
#include "scan/JXPDFOptions.h"

namespace jxhtml {

// The document's unit, or rem when the setting is out of range.
inline JXUnitType unitType() {
    return _g_unitType >= JXUnitTypePx && _g_unitType <= JXUnitTypeRem
               ? static_cast<JXUnitType>(_g_unitType)
               : JXUnitTypeRem;
}

inline const char* unit() {
    return JXUnitTypeStringArray[unitType()];
}

// Points in the document's unit.
inline float conv(double points) {
    return JXPixel2UnitType(points, unitType());
}

// The two HTML layouts (-l): exact page layout and text flow.
enum Layout { kExactLayout = 0, kTextFlowLayout = 1 };

// The layout the options ask for; the exact layout without options.
inline int layoutOf(const JXDED2IdirOptions* options) {
    return options != nullptr ? options->htmlLayoutMode : kExactLayout;
}

} // namespace jxhtml
