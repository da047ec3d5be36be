/*
 * Builds evaluators from PDF function objects and maps arrays of doubles through them.
 * Function::parse picks a subclass by FunctionType and returns it only if isOk() holds. The
 * exponential and stitching constructors call init first, because their later checks depend on the
 * m, n, domain and hasRange it sets, and they set ok last. Their transform methods then rely on
 * those tables without validating them again. A stitching function parses its subfunctions through
 * the same entry point and hands each evaluation to one of them. The cache helpers keep one
 * earlier input and its result in buffers passed in by the caller.
 */
#include "gfx/Function.h"

#include "gfx/internal/FunctionArrays.h"
#include "gfx/internal/ObjectDict.h"
#include "pdf/Dict.h"
#include "pdf/Error.h"
#include "pdf/Object.h"
#include "pdf/gmem.h"

#include <cmath>
#include <cstring>

// Stitching functions nest their subfunctions; deeper chains are taken for reference loops.
static const int maxFunctionRecursion = 8;

// With m at zero, readCache reports a miss until a subclass has set the real sizes.
Function::Function() : m(0), n(0), hasRange(0) {
    memset(domain, 0, sizeof(domain));
    memset(range, 0, sizeof(range));
}

Function::~Function() {}

// A hit needs exact equality on all m inputs, so a NaN input never matches. On a miss, out is left
// untouched.
bool Function::readCache(const double* lastIn, const double* lastOut, const double* in,
                         double* out) {
    // With no inputs the comparison loop would find no difference and report a false hit.
    if (m <= 0) {
        return false;
    }
    for (int i = 0; i < m; ++i) {
        if (in[i] != lastIn[i]) {
            return false;
        }
    }
    for (int i = 0; i < n; ++i) {
        out[i] = lastOut[i];
    }
    return true;
}

void Function::writeCache(double* lastIn, double* lastOut, const double* in, const double* out) {
    for (int i = 0; i < m; ++i) {
        lastIn[i] = in[i];
    }
    for (int i = 0; i < n; ++i) {
        lastOut[i] = out[i];
    }
}

// Gives the cache a consistent first entry before any real evaluation. It calls transform, so the
// domain and the subclass's own tables must already be filled in.
void Function::primeCache(double* lastIn, double* lastOut) {
    for (int i = 0; i < m; ++i) {
        // The key lies one below the domain minimum while the stored result is computed at the
        // minimum itself. For a domain of 0 to 1 the key is -1 and the result is that of 0, which
        // is also what a transform that clamps to its domain gives for -1.
        lastIn[i] = domain[i][0] - 1;
    }
    double in[funcMaxInputs];
    for (int i = 0; i < m; ++i) {
        in[i] = domain[i][0];
    }
    transform(in, lastOut);
}

// Returns a new object that the caller must delete, or null after an error. The recursion argument
// is the nesting depth: 8 is still accepted and 9 is refused, which ends a chain of stitching
// functions that refers back to itself.
Function* Function::parse(Object* funcObj, int recursion) {
    if (recursion > maxFunctionRecursion) {
        error(catSyntaxError, -1, "Loop detected in function objects");
        return nullptr;
    }
    Dict* dict = dictOrStreamDict(funcObj);
    if (!dict) {
        // The identity function is given as a bare name, so it can only be recognised once the
        // object has turned out to have no dictionary.
        if (funcObj->isName("Identity")) {
            return new IdentityFunction();
        }
        error(catSyntaxError, -1, "Expected function dictionary or stream");
        return nullptr;
    }

    Object obj1;
    if (!dict->lookup("FunctionType", &obj1)->isInt()) {
        error(catSyntaxError, -1, "Function type is missing or wrong type");
        obj1.free();
        return nullptr;
    }
    int funcType = obj1.getInt();
    obj1.free();

    Function* func;
    switch (funcType) {
    case 0:
        func = new SampledFunction(funcObj, dict);
        break;
    case 2:
        func = new ExponentialFunction(funcObj, dict);
        break;
    case 3:
        // Only this type contains other functions, so only it needs the depth to pass on.
        func = new StitchingFunction(funcObj, dict, recursion);
        break;
    case 4:
        func = new PostScriptFunction(funcObj, dict);
        break;
    default:
        error(catSyntaxError, -1, "Unimplemented function type ({0:d})", funcType);
        return nullptr;
    }
    // A constructor cannot return a failure, so it leaves ok at zero and the partly built object
    // is deleted here. Destructors must therefore cope with an early exit from the constructor.
    if (!func->isOk()) {
        delete func;
        return nullptr;
    }
    return func;
}

// Does not compare count with the array's length, so callers check that first. On failure the
// entries before the bad one have already been written to out.
bool readFunctionNumbers(Object* arr, int count, double* out, const char* msg) {
    for (int i = 0; i < count; ++i) {
        Object obj;
        if (!arr->arrayGet(i, &obj)->isNum()) {
            error(catSyntaxError, -1, msg);
            obj.free();
            return false;
        }
        out[i] = obj.getNum();
        obj.free();
    }
    return true;
}

// Reads a flat array as pairs: elements 2i and 2i+1 become out[i][0] and out[i][1], so [0 1 -1 1]
// gives the intervals 0 to 1 and -1 to 1.
bool readFunctionNumberPairs(Object* arr, int count, double (*out)[2], const char* msg) {
    for (int i = 0; i < count; ++i) {
        for (int j = 0; j < 2; ++j) {
            Object obj;
            if (!arr->arrayGet(2 * i + j, &obj)->isNum()) {
                error(catSyntaxError, -1, msg);
                obj.free();
                return false;
            }
            out[i][j] = obj.getNum();
            obj.free();
        }
    }
    return true;
}

// Returns 1 on success and 0 on error. Range is optional here: without it n stays 0 and hasRange
// stays 0, and the exponential constructor then takes n from C0.
int Function::init(Dict* dict) {
    Object obj1;
    if (!dict->lookup("Domain", &obj1)->isArray()) {
        error(catSyntaxError, -1, "Function is missing domain");
        obj1.free();
        return 0;
    }
    int len = obj1.arrayGetLength();
    // The extra 1 lets an odd trailing number through, since the division below drops it: five
    // numbers give m = 2. The check must come before the read because domain has a fixed size.
    if (len > 2 * funcMaxInputs + 1) {
        error(catSyntaxError, -1, "Functions with more than {0:d} inputs are unsupported",
              funcMaxInputs);
        obj1.free();
        return 0;
    }
    m = len / 2;
    bool good = readFunctionNumberPairs(&obj1, m, domain, "Illegal value in function domain array");
    obj1.free();
    if (!good) {
        return 0;
    }

    n = 0;
    hasRange = 0;
    if (dict->lookup("Range", &obj1)->isArray()) {
        hasRange = 1;
        len = obj1.arrayGetLength();
        if (len > 2 * funcMaxOutputs + 1) {
            error(catSyntaxError, -1, "Functions with more than {0:d} outputs are unsupported",
                  funcMaxOutputs);
            obj1.free();
            return 0;
        }
        n = len / 2;
        good = readFunctionNumberPairs(&obj1, n, range, "Illegal value in function range array");
    }
    obj1.free();
    return good ? 1 : 0;
}

//------------------------------------------------------------------------ identity

IdentityFunction::IdentityFunction() {
    // There is no dictionary to take sizes from, so the maximum counts are reported.
    m = funcMaxInputs;
    n = funcMaxOutputs;
    for (int i = 0; i < funcMaxInputs; ++i) {
        domain[i][0] = 0;
        domain[i][1] = 1;
    }
    hasRange = 0;
}

IdentityFunction::~IdentityFunction() {}

// Copies funcMaxOutputs values whatever the caller actually uses, without clamping to the domain,
// so both buffers must be that long.
void IdentityFunction::transform(double* in, double* out) {
    for (int i = 0; i < funcMaxOutputs; ++i) {
        out[i] = in[i];
    }
}

//------------------------------------------------------------------------ exponential

ExponentialFunction::ExponentialFunction(Object*, Dict* dict) : e(0), ok(0) {
    memset(c0, 0, sizeof(c0));
    memset(c1, 0, sizeof(c1));
    if (!init(dict)) {
        return;
    }
    if (m != 1) {
        error(catSyntaxError, -1, "Exponential function with more than one input");
        return;
    }

    Object obj1;
    if (dict->lookup("C0", &obj1)->isArray()) {
        // If Range was given, C0 must agree with its output count; otherwise the length of C0
        // decides n.
        int len = obj1.arrayGetLength();
        // The arrays hold 32 values; longer ones would overrun them.
        if ((hasRange && len != n) || len > funcMaxOutputs) {
            error(catSyntaxError, -1, "Function's C0 array is wrong length");
            obj1.free();
            return;
        }
        n = len;
        if (!readFunctionNumbers(&obj1, n, c0, "Illegal value in function C0 array")) {
            obj1.free();
            return;
        }
    } else {
        // A missing C0 stands for the single value 0, which fits only a function with one output.
        if (hasRange && n != 1) {
            error(catSyntaxError, -1, "Function's C0 array is wrong length");
            obj1.free();
            return;
        }
        n = 1;
        c0[0] = 0;
    }
    obj1.free();

    if (dict->lookup("C1", &obj1)->isArray()) {
        // Since n was already limited through C0, this equality also keeps C1 within its array.
        if (obj1.arrayGetLength() != n) {
            error(catSyntaxError, -1, "Function's C1 array is wrong length");
            obj1.free();
            return;
        }
        if (!readFunctionNumbers(&obj1, n, c1, "Illegal value in function C1 array")) {
            obj1.free();
            return;
        }
    } else {
        if (n != 1) {
            error(catSyntaxError, -1, "Function's C1 array is wrong length");
            obj1.free();
            return;
        }
        c1[0] = 1;
    }
    obj1.free();

    if (!dict->lookup("N", &obj1)->isNum()) {
        error(catSyntaxError, -1, "Function has missing or invalid N");
        obj1.free();
        return;
    }
    e = obj1.getNum();
    obj1.free();
    ok = 1;
}

ExponentialFunction::ExponentialFunction(ExponentialFunction* func) : Function(*func) {
    memcpy(c0, func->c0, sizeof(c0));
    memcpy(c1, func->c1, sizeof(c1));
    e = func->e;
    ok = func->ok;
}

ExponentialFunction::~ExponentialFunction() {}

// Interpolates from c0 to c1 by x raised to e, then clamps to the range if there is one. With c0 =
// 0.2, c1 = 1 and e = 2, an input of 0.5 gives p = 0.25 and an output of 0.2 + 0.25 * 0.8 = 0.4.
void ExponentialFunction::transform(double* in, double* out) {
    double x = in[0];
    if (x < domain[0][0]) {
        x = domain[0][0];
    } else if (x > domain[0][1]) {
        x = domain[0][1];
    }
    // The same power serves every output.
    const double p = pow(x, e);
    for (int i = 0; i < n; ++i) {
        out[i] = c0[i] + p * (c1[i] - c0[i]);
        if (hasRange) {
            if (out[i] < range[i][0]) {
                out[i] = range[i][0];
            } else if (out[i] > range[i][1]) {
                out[i] = range[i][1];
            }
        }
    }
}

//------------------------------------------------------------------------ stitching

StitchingFunction::StitchingFunction(Object*, Dict* dict, int recursion)
    : k(0), funcs(nullptr), bounds(nullptr), encode(nullptr), scale(nullptr), ok(0) {
    if (!init(dict)) {
        return;
    }
    if (m != 1) {
        error(catSyntaxError, -1, "Stitching function with more than one input");
        return;
    }

    Object obj1, obj2;
    if (!dict->lookup("Functions", &obj1)->isArray()) {
        error(catSyntaxError, -1, "Missing 'Functions' entry in stitching function");
        obj1.free();
        return;
    }
    k = obj1.arrayGetLength();
    funcs = (Function**)gmallocn(k, sizeof(Function*));
    bounds = (double*)gmallocn(k + 1, sizeof(double));
    encode = (double*)gmallocn(2 * k, sizeof(double));
    scale = (double*)gmallocn(k, sizeof(double));
    // All slots are cleared before any parsing, because a failure part way makes the destructor
    // delete all k entries.
    for (int i = 0; i < k; ++i) {
        funcs[i] = nullptr;
    }
    for (int i = 0; i < k; ++i) {
        funcs[i] = Function::parse(obj1.arrayGet(i, &obj2), recursion + 1);
        obj2.free();
        if (!funcs[i]) {
            obj1.free();
            return;
        }
        // transform passes the address of a single double, so a subfunction must take exactly one
        // input. The first subfunction sets the output count the others must match.
        if (funcs[i]->getInputSize() != 1 ||
            (i > 0 && funcs[i]->getOutputSize() != funcs[0]->getOutputSize())) {
            error(catSyntaxError, -1, "Incompatible subfunctions in stitching function");
            obj1.free();
            return;
        }
    }
    obj1.free();

    // k intervals have k - 1 inner limits. This also rejects an empty Functions array, as no array
    // has length -1.
    if (!dict->lookup("Bounds", &obj1)->isArray() || obj1.arrayGetLength() != k - 1) {
        error(catSyntaxError, -1, "Missing or invalid 'Bounds' entry in stitching function");
        obj1.free();
        return;
    }
    // The domain ends frame the inner limits, so interval i always runs from bounds[i] to bounds[i
    // + 1]. A domain of 0 to 1 with Bounds [0.4] gives 0, 0.4, 1.
    bounds[0] = domain[0][0];
    if (!readFunctionNumbers(&obj1, k - 1, bounds + 1,
                             "Invalid type in 'Bounds' array in stitching function")) {
        obj1.free();
        return;
    }
    bounds[k] = domain[0][1];
    obj1.free();

    if (!dict->lookup("Encode", &obj1)->isArray() || obj1.arrayGetLength() != 2 * k) {
        error(catSyntaxError, -1, "Missing or invalid 'Encode' entry in stitching function");
        obj1.free();
        return;
    }
    if (!readFunctionNumbers(&obj1, 2 * k, encode,
                             "Invalid type in 'Encode' array in stitching function")) {
        obj1.free();
        return;
    }
    obj1.free();

    for (int i = 0; i < k; ++i) {
        // An interval of zero width would divide by zero. With scale 0 its input maps to the start
        // of its encode pair.
        if (bounds[i] == bounds[i + 1]) {
            scale[i] = 0;
        } else {
            scale[i] = (encode[2 * i + 1] - encode[2 * i]) / (bounds[i + 1] - bounds[i]);
        }
    }
    ok = 1;
}

// Makes a deep copy: each object deletes its own subfunctions and frees its own arrays, so sharing
// the pointers would release them twice.
StitchingFunction::StitchingFunction(StitchingFunction* func) : Function(*func) {
    k = func->k;
    ok = func->ok;
    funcs = (Function**)gmallocn(k, sizeof(Function*));
    for (int i = 0; i < k; ++i) {
        funcs[i] = func->funcs[i] ? func->funcs[i]->copy() : nullptr;
    }
    bounds = (double*)gmallocn(k + 1, sizeof(double));
    memcpy(bounds, func->bounds, (k + 1) * sizeof(double));
    encode = (double*)gmallocn(2 * k, sizeof(double));
    memcpy(encode, func->encode, 2 * k * sizeof(double));
    scale = (double*)gmallocn(k, sizeof(double));
    memcpy(scale, func->scale, k * sizeof(double));
}

StitchingFunction::~StitchingFunction() {
    // funcs is still null if the constructor returned before allocating.
    if (funcs) {
        for (int i = 0; i < k; ++i) {
            delete funcs[i];
        }
    }
    gfree(funcs);
    gfree(bounds);
    gfree(encode);
    gfree(scale);
}

void StitchingFunction::transform(double* in, double* out) {
    double x = in[0];
    if (x < domain[0][0]) {
        x = domain[0][0];
    } else if (x > domain[0][1]) {
        x = domain[0][1];
    }
    int i;
    // A value equal to an inner limit belongs to the upper interval. The last interval is not
    // tested, so the domain maximum falls into it and i never exceeds k - 1.
    for (i = 0; i < k - 1; ++i) {
        if (x < bounds[i + 1]) {
            break;
        }
    }
    // Maps x linearly from its interval to the encode pair. With bounds 0, 0.4, 1 and Encode [0 1
    // 1 0], x = 0.7 selects i = 1 and becomes 1 + 0.3 * (-1 / 0.6) = 0.5.
    x = encode[2 * i] + (x - bounds[i]) * scale[i];
    funcs[i]->transform(&x, out);
}
