// Lengths in the HTML output: points converted to the unit the document was set to write.
#pragma once

#include "foundation/JXGeometry.h"
#include "ooxml/JXPDFOpenXMLNameSpace.h"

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

} // namespace jxhtml
