#include "gfx/internal/FunctionBridge.h"

#include "gfx/Function.h"
#include "gfx/GfxShading.h"

namespace gfxbridge {

bool functionsAvailable() {
    return true;
}

Function* parseFunction(Object* obj) {
    return Function::parse(obj, 0);
}

Function* copyFunction(Function* func) {
    return func ? func->copy() : nullptr;
}

void deleteFunction(Function* func) {
    delete func;
}

int functionOutputSize(Function* func) {
    return func->getOutputSize();
}

void transformFunction(Function* func, double* in, double* out) {
    func->transform(in, out);
}

GfxShading* parseShading(Object* obj) {
    return GfxShading::parse(obj);
}

GfxShading* copyShading(GfxShading* shading) {
    return shading ? shading->copy() : nullptr;
}

void deleteShading(GfxShading* shading) {
    delete shading;
}

} // namespace gfxbridge
