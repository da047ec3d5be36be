#include "gfx/internal/FunctionBridge.h"

#include "pdf/Error.h"

#if __has_include("gfx/Function.h")
#include "gfx/Function.h"
#define JX_GFX_HAVE_FUNCTION 1
#endif
#if __has_include("gfx/GfxShading.h")
#include "gfx/GfxShading.h"
#define JX_GFX_HAVE_SHADING 1
#endif

namespace gfxbridge {

#ifdef JX_GFX_HAVE_FUNCTION
Function* parseFunction(Object* obj) {
    return Function::parse(obj, 0);
}
Function* copyFunction(Function* func) {
    return func ? func->copy() : nullptr;
}
void deleteFunction(Function* func) {
    // The full class definition must be visible here: deleting a merely declared type would not
    // run its destructor.
    delete func;
}
// Unlike copying and deleting, this needs a non-null function.
int functionOutputSize(Function* func) {
    return func->getOutputSize();
}
void transformFunction(Function* func, double* in, double* out) {
    func->transform(in, out);
}
#else
// Without function support no function can exist: parsing fails and the rest is unreachable.
Function* parseFunction(Object*) {
    error(catUnimplemented, -1, "PDF functions are not supported");
    return nullptr;
}
Function* copyFunction(Function*) {
    return nullptr;
}
void deleteFunction(Function*) {}
int functionOutputSize(Function*) {
    return 0;
}
// Fills the whole 32-value buffer, so a caller never reads undefined numbers.
void transformFunction(Function*, double*, double* out) {
    for (int i = 0; i < 32; ++i) {
        out[i] = 0;
    }
}
#endif

#ifdef JX_GFX_HAVE_SHADING
GfxShading* parseShading(Object* obj) {
    return GfxShading::parse(obj);
}
GfxShading* copyShading(GfxShading* shading) {
    return shading ? shading->copy() : nullptr;
}
void deleteShading(GfxShading* shading) {
    delete shading;
}
#else
GfxShading* parseShading(Object*) {
    error(catUnimplemented, -1, "Shadings are not supported");
    return nullptr;
}
GfxShading* copyShading(GfxShading*) {
    return nullptr;
}
void deleteShading(GfxShading*) {}
#endif

} // namespace gfxbridge
