// PDF functions: m inputs to n outputs, read from function dictionaries and streams (sampled,
// exponential, stitching and PostScript calculator functions, plus the "Identity" name).
// Functions are built by Function::parse, owned by the caller and deleted through the virtual
// destructor. transform() writes a result cache (and, for sampled functions, a scratch buffer),
// so one function object is used by one thread at a time. Nothing here throws except the
// allocation functions.
#ifndef JX_GFX_FUNCTION_H
#define JX_GFX_FUNCTION_H

class Dict;
class GString;
class Object;
class Stream;
struct PSEntry;
class PSStack;

#define funcMaxInputs 32
#define funcMaxOutputs 32
#define sampledFuncMaxInputs 16

class Function {
public:
    Function();
    virtual ~Function();

    // A new function built from an already fetched object (a dictionary, a stream or the name
    // "Identity"), or null after a report. recursion is the nesting depth of stitching
    // functions; callers outside this file pass 0.
    static Function* parse(Object* funcObj, int recursion = 0);

    // Reads Domain and Range into the base fields; false after a report.
    int init(Dict* dict);

    // A new, independent function of the same kind, owned by the caller.
    virtual Function* copy() = 0;
    // -1 identity, 0 sampled, 2 exponential, 3 stitching, 4 PostScript calculator.
    virtual int getType() = 0;
    // Reads m inputs and writes n outputs (32 for the identity).
    virtual void transform(double* in, double* out) = 0;
    virtual int isOk() = 0;

    int getInputSize() { return m; }
    int getOutputSize() { return n; }
    double getDomainMin(int i) { return domain[i][0]; }
    double getDomainMax(int i) { return domain[i][1]; }
    double getRangeMin(int i) { return range[i][0]; }
    double getRangeMax(int i) { return range[i][1]; }
    int getHasRange() { return hasRange; }

protected:
    // The result cache of the sampled and PostScript functions, which own its arrays.
    // True, with out filled, when in matches lastIn on every input (never without inputs:
    // construction would then never fill the cache).
    bool readCache(const double* lastIn, const double* lastOut, const double* in, double* out);
    void writeCache(double* lastIn, double* lastOut, const double* in, const double* out);
    // Fills the cache with the result at the lower corner of the domain.
    void primeCache(double* lastIn, double* lastOut);

    int m, n;
    double domain[funcMaxInputs][2];
    double range[funcMaxOutputs][2];
    int hasRange;
};

class IdentityFunction : public Function {
public:
    IdentityFunction();
    ~IdentityFunction() override;
    Function* copy() override { return new IdentityFunction(); }
    int getType() override { return -1; }
    // Copies 32 values.
    void transform(double* in, double* out) override;
    int isOk() override { return 1; }
};

class SampledFunction : public Function {
public:
    // Fewer samples than this (n times the product of the sizes) are accepted; more are refused
    // rather than allocated.
    static const long long maxSampleCount = 1 << 22;

    SampledFunction(Object* funcObj, Dict* dict);
    ~SampledFunction() override;
    Function* copy() override { return new SampledFunction(this); }
    int getType() override { return 0; }
    void transform(double* in, double* out) override;
    int isOk() override { return ok; }

    int getSampleSize(int i) { return sampleSize[i]; }
    double getEncodeMin(int i) { return encode[i][0]; }
    double getEncodeMax(int i) { return encode[i][1]; }
    double getDecodeMin(int i) { return decode[i][0]; }
    double getDecodeMax(int i) { return decode[i][1]; }
    double* getSamples() { return samples; }

private:
    SampledFunction(SampledFunction* func);

    int sampleSize[funcMaxInputs];
    double encode[funcMaxInputs][2];
    double decode[funcMaxOutputs][2];
    double inputMultiplier[funcMaxInputs];
    int* cornerOffsets;
    double* samples;
    int sampleCount;
    double* interpolationBuffer;
    double lastInput[funcMaxInputs];
    double lastOutput[funcMaxOutputs];
    int ok;
};

class ExponentialFunction : public Function {
public:
    ExponentialFunction(Object* funcObj, Dict* dict);
    ~ExponentialFunction() override;
    Function* copy() override { return new ExponentialFunction(this); }
    int getType() override { return 2; }
    void transform(double* in, double* out) override;
    int isOk() override { return ok; }

    double* getC0() { return c0; }
    double* getC1() { return c1; }
    double getE() { return e; }

private:
    ExponentialFunction(ExponentialFunction* func);

    double c0[funcMaxOutputs];
    double c1[funcMaxOutputs];
    double e;
    int ok;
};

class StitchingFunction : public Function {
public:
    StitchingFunction(Object* funcObj, Dict* dict, int recursion);
    ~StitchingFunction() override;
    Function* copy() override { return new StitchingFunction(this); }
    int getType() override { return 3; }
    // Writes as many outputs as the chosen subfunction gives.
    void transform(double* in, double* out) override;
    int isOk() override { return ok; }

    int getNumFuncs() { return k; }
    Function* getFunc(int i) { return funcs[i]; }
    double* getBounds() { return bounds; }
    double* getEncode() { return encode; }
    double* getScale() { return scale; }

private:
    StitchingFunction(StitchingFunction* func);

    int k;
    Function** funcs;
    double* bounds;
    double* encode;
    double* scale;
    int ok;
};

class PostScriptFunction : public Function {
public:
    PostScriptFunction(Object* funcObj, Dict* dict);
    ~PostScriptFunction() override;
    Function* copy() override { return new PostScriptFunction(this); }
    int getType() override { return 4; }
    void transform(double* in, double* out) override;
    int isOk() override { return ok; }

    // Every character read while the code was tokenised.
    GString* getCodeString() { return codeString; }

private:
    explicit PostScriptFunction(PostScriptFunction* func);
    // The next token, or null at the end of the stream; owned by the caller.
    GString* getToken(Stream* str);
    int parseCode(Stream* str, int* codePtr, int depth);
    void resizeCode(int newSize);
    void exec(PSStack* stack, int codePtr);

    GString* codeString;
    PSEntry* code;
    int codeSize;
    double lastInput[funcMaxInputs];
    double lastOutput[funcMaxOutputs];
    int ok;
};

#endif
