/*
 * Evaluates a function of m inputs and n outputs from a table of samples, interpolating linearly
 * between the grid points around the input. The constructor checks the dictionary, then reads the
 * stream into samples scaled to 0..1 and precomputes what transform() needs: cornerOffsets for the
 * corners of a cell and inputMultiplier for mapping an input onto the grid. transform() first
 * tries the cached last result; on a miss it locates the cell, blends its corners in
 * interpolationBuffer, maps the blend through decode and stores the result in the cache. An object
 * is usable only if ok is 1.
 */
#include "pdf/Stream.h"
#include "gfx/Function.h"
#include "gfx/internal/FunctionArrays.h"
#include "pdf/Dict.h"
#include "pdf/Error.h"
#include "pdf/Object.h"
#include "pdf/gmem.h"

#include <cstring>

// A constructor cannot return a failure, so ok stays 0 through each early return and becomes 1
// only at the end. The pointers start as null so that a half-built object can still be destroyed
// or copied.
SampledFunction::SampledFunction(Object* funcObj, Dict* dict)
    : cornerOffsets(nullptr), samples(nullptr), sampleCount(0), interpolationBuffer(nullptr),
      ok(0) {
    memset(sampleSize, 0, sizeof(sampleSize));
    memset(encode, 0, sizeof(encode));
    memset(decode, 0, sizeof(decode));
    memset(inputMultiplier, 0, sizeof(inputMultiplier));
    memset(lastInput, 0, sizeof(lastInput));
    memset(lastOutput, 0, sizeof(lastOutput));

    if (!init(dict)) {
        return;
    }
    if (!hasRange) {
        error(catSyntaxError, -1, "Type 0 function is missing range");
        return;
    }
    if (m > sampledFuncMaxInputs) {
        error(catSyntaxError, -1, "Sampled functions with more than {0:d} inputs are unsupported",
              sampledFuncMaxInputs);
        return;
    }
    // Scratch for the 2^m corners of one cell. The limit on m has to be checked first, because m
    // is a shift count here and the index into the fixed-size arrays below.
    interpolationBuffer = (double*)gmallocn(1 << m, sizeof(double));

    if (!funcObj->isStream()) {
        error(catSyntaxError, -1, "Type 0 function isn't a stream");
        return;
    }
    Stream* str = funcObj->getStream();

    Object obj1, obj2;
    if (!dict->lookup("Size", &obj1)->isArray() || obj1.arrayGetLength() != m) {
        error(catSyntaxError, -1, "Function has missing or invalid size array");
        obj1.free();
        return;
    }
    for (int i = 0; i < m; ++i) {
        if (!obj1.arrayGet(i, &obj2)->isInt()) {
            error(catSyntaxError, -1, "Illegal value in function size array");
            obj2.free();
            obj1.free();
            return;
        }
        sampleSize[i] = obj2.getInt();
        obj2.free();
        if (sampleSize[i] <= 0) {
            error(catSyntaxError, -1, "Illegal non-positive value in function size array");
            obj1.free();
            return;
        }
    }
    obj1.free();

    // The product is taken in 64 bits and bounded before anything is allocated: the offsets
    // and indexes below are ints.
    long long count = n;
    for (int i = 0; i < m; ++i) {
        count *= sampleSize[i];
        if (count > maxSampleCount) {
            error(catSyntaxError, -1, "Sampled function has too many samples");
            return;
        }
    }
    sampleCount = (int)count;

    cornerOffsets = (int*)gmallocn(1 << m, sizeof(int));
    // Bit d of j says whether corner j lies one step further along input d. With sizes 4 and 5 and
    // n = 3, the strides are 1 and 4, so the four offsets are 0, 3, 12 and 15. An input with a
    // single sample has no next step, and both of its corners use the same sample.
    for (int j = 0; j < (1 << m); ++j) {
        int offset = 0;
        int stride = 1;
        for (int d = 0; d < m; ++d) {
            if ((j & (1 << d)) && sampleSize[d] > 1) {
                offset += stride;
            }
            stride *= sampleSize[d];
        }
        cornerOffsets[j] = n * offset;
    }

    if (!dict->lookup("BitsPerSample", &obj1)->isInt() || obj1.getInt() < 1 || obj1.getInt() > 32) {
        error(catSyntaxError, -1, "Function has missing or invalid BitsPerSample");
        obj1.free();
        return;
    }
    int sampleBits = obj1.getInt();
    obj1.free();
    // Scales the largest sample value to 1, so 8-bit samples are divided by 255. The 32-bit
    // maximum is written out because shifting a 32-bit value by 32 is undefined.
    double sampleMul = 1.0 / ((double)(sampleBits == 32 ? 0xffffffffu : (1u << sampleBits) - 1));

    // An array that is absent or of the wrong length falls back to the whole grid, 0 to size - 1.
    // One of the right length with a bad element fails the load instead.
    if (dict->lookup("Encode", &obj1)->isArray() && obj1.arrayGetLength() == 2 * m) {
        if (!readFunctionNumberPairs(&obj1, m, encode, "Illegal value in function encode array")) {
            obj1.free();
            return;
        }
    } else {
        for (int i = 0; i < m; ++i) {
            encode[i][0] = 0;
            encode[i][1] = sampleSize[i] - 1;
        }
    }
    obj1.free();
    for (int i = 0; i < m; ++i) {
        // Grid steps per unit of input. For a domain of 0..1 and 5 samples with the default
        // encoding this is 4, so transform() takes 0.3 to position 1.2: cell 1 with weights 0.8
        // and 0.2.
        inputMultiplier[i] = (encode[i][1] - encode[i][0]) / (domain[i][1] - domain[i][0]);
    }

    if (dict->lookup("Decode", &obj1)->isArray() && obj1.arrayGetLength() == 2 * n) {
        if (!readFunctionNumberPairs(&obj1, n, decode, "Illegal value in function decode array")) {
            obj1.free();
            return;
        }
    } else {
        for (int i = 0; i < n; ++i) {
            decode[i][0] = range[i][0];
            decode[i][1] = range[i][1];
        }
    }
    obj1.free();

    samples = (double*)gmallocn(sampleCount, sizeof(double));
    str->reset();
    unsigned long long bitBuf = 0; // up to 7 spare bits and 32 wanted
    int bits = 0;
    for (int i = 0; i < sampleCount; ++i) {
        unsigned int s;
        if (sampleBits == 8) {
            s = (unsigned int)str->getChar();
        } else if (sampleBits == 16) {
            s = (unsigned int)str->getChar();
            s = (s << 8) + (unsigned int)str->getChar();
        } else if (sampleBits == 32) {
            s = (unsigned int)str->getChar();
            s = (s << 8) + (unsigned int)str->getChar();
            s = (s << 8) + (unsigned int)str->getChar();
            s = (s << 8) + (unsigned int)str->getChar();
        } else {
            // Samples of other widths are packed without gaps. At 12 bits the first sample takes
            // two bytes and leaves 4 bits, and the second needs only one more byte. Bits already
            // used stay in the upper part of bitBuf; the mask removes them.
            while (bits < sampleBits) {
                bitBuf = (bitBuf << 8) | ((unsigned int)str->getChar() & 0xff);
                bits += 8;
            }
            s = (unsigned int)((bitBuf >> (bits - sampleBits)) & ((1u << sampleBits) - 1));
            bits -= sampleBits;
        }
        samples[i] = (double)s * sampleMul;
    }
    str->close();

    primeCache(lastInput, lastOutput);
    ok = 1;
}

// Makes a deep copy, also of a function whose loading failed: tables that are null stay null. The
// scratch buffer is allocated but not copied, since transform() fills it before reading it.
SampledFunction::SampledFunction(SampledFunction* func) : Function(*func) {
    memcpy(sampleSize, func->sampleSize, sizeof(sampleSize));
    memcpy(encode, func->encode, sizeof(encode));
    memcpy(decode, func->decode, sizeof(decode));
    memcpy(inputMultiplier, func->inputMultiplier, sizeof(inputMultiplier));
    memcpy(lastInput, func->lastInput, sizeof(lastInput));
    memcpy(lastOutput, func->lastOutput, sizeof(lastOutput));
    sampleCount = func->sampleCount;
    ok = func->ok;
    cornerOffsets = nullptr;
    samples = nullptr;
    interpolationBuffer = nullptr;
    if (func->cornerOffsets) {
        cornerOffsets = (int*)gmallocn(1 << m, sizeof(int));
        memcpy(cornerOffsets, func->cornerOffsets, (1 << m) * sizeof(int));
    }
    if (func->samples) {
        samples = (double*)gmallocn(sampleCount, sizeof(double));
        memcpy(samples, func->samples, sampleCount * sizeof(double));
    }
    if (func->interpolationBuffer) {
        interpolationBuffer = (double*)gmallocn(1 << m, sizeof(double));
    }
}

SampledFunction::~SampledFunction() {
    gfree(cornerOffsets);
    gfree(samples);
    gfree(interpolationBuffer);
}

// A miss writes the cache and interpolationBuffer, so one object cannot serve two overlapping
// calls; each copy has its own.
void SampledFunction::transform(double* in, double* out) {
    if (readCache(lastInput, lastOutput, in, out)) {
        return;
    }

    int e[sampledFuncMaxInputs];
    double w0[sampledFuncMaxInputs], w1[sampledFuncMaxInputs];
    for (int i = 0; i < m; ++i) {
        double x = (in[i] - domain[i][0]) * inputMultiplier[i] + encode[i][0];
        if (!(x >= 0)) { // also NaN
            x = 0;
        } else if (x > sampleSize[i] - 1) {
            x = sampleSize[i] - 1;
        }
        e[i] = (int)x;
        if (e[i] == sampleSize[i] - 1 && sampleSize[i] > 1) {
            // The upper bound uses the last cell with weight 1.
            e[i] = sampleSize[i] - 2;
        }
        w1[i] = x - e[i];
        w0[i] = 1 - w1[i];
    }

    // The first input varies fastest in the table. For sizes 4 and 5 and cell (2, 3) the loop
    // gives 3, then 3 * 4 + 2 = 14; times n = 3 the cell starts at sample 42.
    int idx0 = 0;
    for (int i = m - 1; i >= 0; --i) {
        idx0 = idx0 * sampleSize[i] + e[i];
    }
    idx0 *= n;

    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < (1 << m); ++j) {
            interpolationBuffer[j] = samples[idx0 + cornerOffsets[j] + i];
        }
        // Each pass blends neighbouring pairs along input d and halves the count, 4 to 2 to 1 for
        // two inputs. The pair for input d always sits side by side because the previous pass
        // removed the lowest bit of the corner number. Working in place is possible because the
        // slot written, j >> 1, is never beyond the pair just read.
        for (int d = 0, t = 1 << m; d < m; ++d, t >>= 1) {
            for (int j = 0; j < t; j += 2) {
                interpolationBuffer[j >> 1] =
                    w0[d] * interpolationBuffer[j] + w1[d] * interpolationBuffer[j + 1];
            }
        }
        double r = interpolationBuffer[0];
        out[i] = decode[i][0] + r * (decode[i][1] - decode[i][0]);
        if (out[i] < range[i][0]) {
            out[i] = range[i][0];
        } else if (out[i] > range[i][1]) {
            out[i] = range[i][1];
        }
    }

    writeCache(lastInput, lastOutput, in, out);
}
