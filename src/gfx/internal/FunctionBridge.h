// The few operations of functions and shadings that colour spaces, patterns and the state
// need, in one place, so that those files do not depend on the function and shading headers.
#ifndef JX_GFX_INTERNAL_FUNCTIONBRIDGE_H
#define JX_GFX_INTERNAL_FUNCTIONBRIDGE_H

class Function;
class GfxShading;
class Object;

namespace gfxbridge {

// A new function owned by the caller, or null after a report.
Function* parseFunction(Object* obj);
Function* copyFunction(Function* func);
void deleteFunction(Function* func);
int functionOutputSize(Function* func);
// out must hold 32 values.
void transformFunction(Function* func, double* in, double* out);

// A new shading owned by the caller, or null after a report.
GfxShading* parseShading(Object* obj);
GfxShading* copyShading(GfxShading* shading);
void deleteShading(GfxShading* shading);

} // namespace gfxbridge

#endif
