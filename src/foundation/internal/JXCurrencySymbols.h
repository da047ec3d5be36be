// The currency symbols as strings, built once per process and never released.
#pragma once

#include "foundation/JXString.h"

namespace jx_internal {
// 54 strings in table order.
JXString* const* currencySymbolStrings();
} // namespace jx_internal
