// Function handling shared by the shading types.
#ifndef JX_GFX_INTERNAL_SHADINGFUNCS_H
#define JX_GFX_INTERNAL_SHADINGFUNCS_H

#include "gfx/GfxShading.h"

class Dict;
class Function;
class Object;

namespace shadingfuncs {

// Reads the Function entry (one function or an array of at most 32) into funcs; with
// optional, an absent entry gives none. False after a report, with nothing left allocated.
int read(Dict* dict, Function** funcs, int* nFuncs, bool optional);
// Deletes the functions and sets the count to 0.
void release(Function** funcs, int* nFuncs);
// Function i writes its outputs into the colour from component i on; the rest stay zero.
void eval(Function** funcs, int nFuncs, double* in, int nIn, GfxColor* color);
// Both fill all gfxShadingMaxFuncs slots of dst, the unused ones with null: adopt takes the
// first nFuncs functions of src over, copyAll copies them.
void adopt(Function** dst, Function** src, int nFuncs);
void copyAll(Function** dst, Function** src, int nFuncs);
// Element i of an array as a number, or dflt when it is none.
double number(Object* arr, int i, double dflt);

} // namespace shadingfuncs

#endif
