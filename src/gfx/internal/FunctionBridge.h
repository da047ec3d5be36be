// Thin forwarders to functions and shadings for code that only holds forward declarations.
// New code may include "gfx/Function.h" and "gfx/GfxShading.h" and call them directly.
#ifndef JX_GFX_INTERNAL_FUNCTIONBRIDGE_H
#define JX_GFX_INTERNAL_FUNCTIONBRIDGE_H

class Function;
class GfxShading;
class Object;

namespace gfxbridge {

// Always true now that PDF functions are built.
bool functionsAvailable();

// A new function owned by the caller, or null after a report.
Function* parseFunction(Object* obj);
// Null for null.
Function* copyFunction(Function* func);
void deleteFunction(Function* func);
int functionOutputSize(Function* func);
// out must hold 32 values.
void transformFunction(Function* func, double* in, double* out);

// A new shading owned by the caller, or null after a report.
GfxShading* parseShading(Object* obj);
// Null for null.
GfxShading* copyShading(GfxShading* shading);
void deleteShading(GfxShading* shading);

} // namespace gfxbridge

#endif
