// Type 4 functions: the calculator program is compiled once into a flat array of entries and
// run on a 100-entry stack for every evaluation.
#include "pdf/Stream.h"
#include "gfx/Function.h"
#include "pdf/Dict.h"
#include "pdf/Error.h"
#include "pdf/GString.h"
#include "pdf/Object.h"
#include "pdf/gmem.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Compiles the program text of a calculator function and evaluates it. The constructor checks the
// dictionary, then getToken and parseCode turn the stream into PSEntry items, with the blocks of
// if and ifelse laid out in line behind jump targets. transform answers from the result cache when
// it can; otherwise it pushes the inputs on a fresh PSStack, lets exec walk the entries, and pops
// and clamps the outputs. Entries refer to each other by index, so the array may move while it
// grows. Stack errors are reported and evaluation goes on with zeros, while a compile error leaves
// ok at 0.
enum PSObjectType { psBool = 0, psInt = 1, psReal = 2, psOperator = 3, psBlock = 4 };

// The values up to psOpXor are indexes into psOpNames: parseCode stores the index it finds as the
// opcode. A new named operator has to go in at the same position in both lists. The last three
// have no name in the table and are emitted by parseCode itself.
enum PSOp {
    psOpAbs,
    psOpAdd,
    psOpAnd,
    psOpAtan,
    psOpBitshift,
    psOpCeiling,
    psOpCopy,
    psOpCos,
    psOpCvi,
    psOpCvr,
    psOpDiv,
    psOpDup,
    psOpEq,
    psOpExch,
    psOpExp,
    psOpFalse,
    psOpFloor,
    psOpGe,
    psOpGt,
    psOpIdiv,
    psOpIndex,
    psOpLe,
    psOpLn,
    psOpLog,
    psOpLt,
    psOpMod,
    psOpMul,
    psOpNe,
    psOpNeg,
    psOpNot,
    psOpOr,
    psOpPop,
    psOpRoll,
    psOpRound,
    psOpSin,
    psOpSqrt,
    psOpSub,
    psOpTrue,
    psOpTruncate,
    psOpXor,
    psOpIf,
    psOpIfelse,
    psOpReturn
};

// Sorted by byte value: looked up by bisection.
static const char* psOpNames[] = {
    "abs",   "add", "and",  "atan",  "bitshift", "ceiling", "copy",  "cos",  "cvi",      "cvr",
    "div",   "dup", "eq",   "exch",  "exp",      "false",   "floor", "ge",   "gt",       "idiv",
    "index", "le",  "ln",   "log",   "lt",       "mod",     "mul",   "ne",   "neg",      "not",
    "or",    "pop", "roll", "round", "sin",      "sqrt",    "sub",   "true", "truncate", "xor"};
// Also the exclusive upper bound of the bisection in parseCode. With 40 names it equals psOpIf,
// the first opcode outside the table.
static const int nPSOps = (int)(sizeof(psOpNames) / sizeof(char*));

// Blocks nest at most this deep; the compiler and the evaluator recurse once per level.
static const int psMaxBlockNesting = 100;

// One tagged value, used both for compiled code and for the evaluation stack; type says which
// union member may be read. Code holds integers, reals, operators and block targets, while the
// stack holds only booleans, integers and reals.
struct PSEntry {
    PSObjectType type;
    union {
        int booln;
        int intg;
        double real;
        int op;
        // Index into the code array, not a pointer, so it stays valid when resizeCode moves the
        // array and when the array is copied.
        int blk;
    };
};

#define psStackSize 100

// Operand stack that grows downwards: a push decrements sp, and deeper entries have higher
// indexes. With three entries sp is 97, the top is stack[97] and the bottom is stack[99]. A failed
// operation reports or does nothing, but never moves sp outside 0 to psStackSize.
class PSStack {
public:
    PSStack() : sp(psStackSize) {}
    void pushBool(int booln);
    void pushInt(int intg);
    void pushReal(double real);
    int popBool();
    int popInt();
    double popNum();
    int empty() { return sp == psStackSize; }
    int topIsInt() { return sp < psStackSize && stack[sp].type == psInt; }
    // The bound sp < psStackSize - 1 means at least two entries, so sp + 1 is still inside the
    // array. The arithmetic operators use this test to choose integer arithmetic; one real operand
    // is enough to make the result real.
    int topTwoAreInts() {
        return sp < psStackSize - 1 && stack[sp].type == psInt && stack[sp + 1].type == psInt;
    }
    int topIsReal() { return sp < psStackSize && stack[sp].type == psReal; }
    int topTwoAreNums() {
        return sp < psStackSize - 1 && (stack[sp].type == psInt || stack[sp].type == psReal) &&
               (stack[sp + 1].type == psInt || stack[sp + 1].type == psReal);
    }
    void copy(int n);
    void roll(int n, int j);
    void index(int i);
    void pop();
    void dup();
    void exch();

private:
    // Tells whether n more entries fit; it reserves nothing, so the caller still moves sp.
    int checkOverflow(int n = 1);
    int checkUnderflow();
    int checkType(PSObjectType t1, PSObjectType t2);

    PSEntry stack[psStackSize];
    int sp; // index of the top entry; psStackSize when empty
};

int PSStack::checkOverflow(int n) {
    if (sp - n < 0) {
        error(catSyntaxError, -1, "Stack overflow in PostScript function");
        return 0;
    }
    return 1;
}

int PSStack::checkUnderflow() {
    if (sp == psStackSize) {
        error(catSyntaxError, -1, "Stack underflow in PostScript function");
        return 0;
    }
    return 1;
}

// Reads stack[sp] without a bounds test, so callers run checkUnderflow first and rely on && to
// stop there. Passing the same type twice asks for exactly that type.
int PSStack::checkType(PSObjectType t1, PSObjectType t2) {
    if (stack[sp].type != t1 && stack[sp].type != t2) {
        error(catSyntaxError, -1, "Type mismatch in PostScript function");
        return 0;
    }
    return 1;
}

// On a full stack the value is dropped after the report and the stack stays as it was; the other
// two pushes behave alike.
void PSStack::pushBool(int booln) {
    if (checkOverflow()) {
        stack[--sp].type = psBool;
        stack[sp].booln = booln;
    }
}

void PSStack::pushInt(int intg) {
    if (checkOverflow()) {
        stack[--sp].type = psInt;
        stack[sp].intg = intg;
    }
}

void PSStack::pushReal(double real) {
    if (checkOverflow()) {
        stack[--sp].type = psReal;
        stack[sp].real = real;
    }
}

// On an empty stack or a wrong type the result is 0, and a mismatched entry is left in place
// rather than discarded. popInt and popNum follow the same rule.
int PSStack::popBool() {
    if (checkUnderflow() && checkType(psBool, psBool)) {
        return stack[sp++].booln;
    }
    return 0;
}

int PSStack::popInt() {
    if (checkUnderflow() && checkType(psInt, psInt)) {
        return stack[sp++].intg;
    }
    return 0;
}

double PSStack::popNum() {
    if (checkUnderflow() && checkType(psInt, psReal)) {
        double ret = stack[sp].type == psInt ? (double)stack[sp].intg : stack[sp].real;
        ++sp;
        return ret;
    }
    return 0;
}

// Duplicates the top n entries in their order. With sp at 97 and n = 2, entries 98 and 97 go to 96
// and 95, and sp becomes 95. A count of 0 changes nothing.
void PSStack::copy(int n) {
    // A negative count or more entries than the stack holds address nothing.
    if (n < 0 || n > psStackSize - sp) {
        error(catSyntaxError, -1, "Stack underflow in PostScript function");
        return;
    }
    // Comes after the check on n, which keeps sp - n within a small range.
    if (!checkOverflow(n)) {
        return;
    }
    for (int i = sp + n - 1; i >= sp; --i) {
        stack[i - n] = stack[i];
    }
    sp -= n;
}

// Rotates the top n entries by j places, where a positive j moves entries from the top towards the
// bottom of the group. With a b c and c on top, n = 3 and j = 1 give c a b. A group larger than
// the stack's contents leaves the stack unchanged.
void PSStack::roll(int n, int j) {
    if (n <= 0 || n > psStackSize) {
        return;
    }
    // Reduce before negating: -j overflows for the most negative int.
    j %= n;
    // Turns a downward rotation into the equal upward one: for n = 3, j = -1 becomes 2. From here
    // j lies between 0 and n - 1.
    if (j < 0) {
        j += n;
    }
    if (j == 0 || sp + n > psStackSize) {
        return;
    }
    // Each pass takes the top entry, shifts the other n - 1 up by one and puts the saved one at
    // the bottom of the group. At most 99 passes over 100 entries are needed, so no scratch array
    // is used.
    for (int i = 0; i < j; ++i) {
        PSEntry obj = stack[sp];
        for (int k = sp; k < sp + n - 1; ++k) {
            stack[k] = stack[k + 1];
        }
        stack[sp + n - 1] = obj;
    }
}

// Pushes a copy of the entry i places below the top; 0 addresses the top itself, like dup.
void PSStack::index(int i) {
    // Only entries on the stack can be addressed.
    if (i < 0 || i >= psStackSize - sp) {
        error(catSyntaxError, -1, "Stack underflow in PostScript function");
        return;
    }
    if (!checkOverflow()) {
        return;
    }
    --sp;
    // sp has already moved, so the entry that was at sp + i before the push is now at sp + 1 + i.
    stack[sp] = stack[sp + 1 + i];
}

void PSStack::pop() {
    if (checkUnderflow()) {
        ++sp;
    }
}

void PSStack::dup() {
    if (checkUnderflow() && checkOverflow()) {
        --sp;
        stack[sp] = stack[sp + 1];
    }
}

// With fewer than two entries the stack is left as it is, without a report.
void PSStack::exch() {
    if (sp < psStackSize - 1) {
        PSEntry obj = stack[sp];
        stack[sp] = stack[sp + 1];
        stack[sp + 1] = obj;
    }
}

//------------------------------------------------------------------------ construction

PostScriptFunction::PostScriptFunction(Object* funcObj, Dict* dict)
    : codeString(nullptr), code(nullptr), codeSize(0), ok(0) {
    memset(lastInput, 0, sizeof(lastInput));
    memset(lastOutput, 0, sizeof(lastOutput));
    if (!init(dict)) {
        return;
    }
    // Range is mandatory here because transform clamps every output against it.
    if (!hasRange) {
        error(catSyntaxError, -1, "Type 4 function is missing range");
        return;
    }
    if (!funcObj->isStream()) {
        error(catSyntaxError, -1, "Type 4 function isn't a stream");
        return;
    }
    Stream* str = funcObj->getStream();
    // Must exist before the first getToken call, which appends each character it reads to it.
    codeString = new GString();
    str->reset();

    // The outermost brace is consumed here because parseCode expects to start just inside a block.
    // It returns at the matching closing brace, so anything after that in the stream is not read.
    GString* tok = getToken(str);
    if (!tok || tok->getLength() != 1 || tok->getChar(0) != '{') {
        error(catSyntaxError, -1, "Expected '{{' at start of PostScript function");
        delete tok;
        str->close();
        return;
    }
    delete tok;
    int codePtr = 0;
    // On failure the partly built code and codeString stay in the object for the destructor to
    // free, and ok remains 0.
    if (!parseCode(str, &codePtr, 0)) {
        str->close();
        return;
    }
    str->close();

    // Evaluates the program, so it can run only once the code is complete.
    primeCache(lastInput, lastOutput);
    ok = 1;
}

// Deep copy: code and codeString are duplicated because each object's destructor frees its own.
// The cached result is carried over as well, and so is ok, so a copy of a failed function is also
// marked as failed.
PostScriptFunction::PostScriptFunction(PostScriptFunction* func) : Function(*func) {
    codeSize = func->codeSize;
    code = (PSEntry*)gmallocn(codeSize, sizeof(PSEntry));
    // A function that failed before compiling has no code array, so there is nothing to copy from.
    if (codeSize > 0) {
        memcpy(code, func->code, codeSize * sizeof(PSEntry));
    }
    codeString = func->codeString ? func->codeString->copy() : nullptr;
    memcpy(lastInput, func->lastInput, sizeof(lastInput));
    memcpy(lastOutput, func->lastOutput, sizeof(lastOutput));
    ok = func->ok;
}

PostScriptFunction::~PostScriptFunction() {
    gfree(code);
    delete codeString;
}

// Skips white space and comments, then collects one token: a single brace, a run of number
// characters, or a character followed by letters and digits. Skipped characters go into codeString
// too.
GString* PostScriptFunction::getToken(Stream* str) {
    int c;
    bool comment = false;
    while (true) {
        if ((c = str->getChar()) == EOF) {
            return nullptr;
        }
        codeString->append((char)c);
        if (comment) {
            // A comment ends at either line-ending character, and the ending itself is dropped
            // like other white space.
            if (c == '\x0a' || c == '\x0d') {
                comment = false;
            }
        } else if (c == '%') {
            comment = true;
        } else if (!isspace(c)) {
            break;
        }
    }
    GString* s = new GString();
    s->append((char)c);
    if (c == '{' || c == '}') {
        return s;
    }
    if (isdigit(c) || c == '.' || c == '-') {
        // Peeks with lookChar and consumes only characters that belong to the token, so the one
        // that ends it is left for the next call. That lets "2mul" split into "2" and "mul", and
        // "dup}" into "dup" and the brace.
        while ((c = str->lookChar()) != EOF && (isdigit(c) || c == '.' || c == '-')) {
            str->getChar();
            s->append((char)c);
            codeString->append((char)c);
        }
    } else {
        while ((c = str->lookChar()) != EOF && isalnum(c)) {
            str->getChar();
            s->append((char)c);
            codeString->append((char)c);
        }
    }
    return s;
}

// Makes index newSize usable; despite its name the argument is an index, hence >=. A single step
// of 64 is enough because callers ask for at most two entries beyond the current end. Any call may
// move the array, so no pointer into code may be held across it.
void PostScriptFunction::resizeCode(int newSize) {
    if (newSize >= codeSize) {
        codeSize += 64;
        code = (PSEntry*)greallocn(code, codeSize, sizeof(PSEntry));
    }
}

// Compiles up to and including the closing brace of the current block, whose opening brace the
// caller has consumed. codePtr is the next free entry and is shared by all nesting levels, so
// inner blocks land directly behind the entries reserved for them. Returns 0 after a report.
int PostScriptFunction::parseCode(Stream* str, int* codePtr, int depth) {
    // The outermost block has depth 0, so depths 0 to 99 are accepted. exec recurses only into
    // blocks compiled here, so this limit bounds its recursion too.
    if (depth >= psMaxBlockNesting) {
        error(catSyntaxError, -1, "PostScript function blocks nested too deeply");
        return 0;
    }
    while (true) {
        GString* tok = getToken(str);
        if (!tok) {
            error(catSyntaxError, -1, "Unexpected end of PostScript function stream");
            return 0;
        }
        const char* p = tok->getCString();
        if (isdigit((unsigned char)*p) || *p == '.' || *p == '-') {
            resizeCode(*codePtr);
            // The decimal point alone decides the type: 5 is an integer and 5.0 a real. This
            // matters later, since operators such as idiv and bitshift take only integers.
            if (strchr(p, '.')) {
                code[*codePtr].type = psReal;
                code[*codePtr].real = strtod(p, nullptr);
            } else {
                long v = strtol(p, nullptr, 10);
                // Out-of-range literals saturate rather than wrap.
                if (v > INT_MAX) {
                    v = INT_MAX;
                } else if (v < INT_MIN) {
                    v = INT_MIN;
                }
                code[*codePtr].type = psInt;
                code[*codePtr].intg = (int)v;
            }
            ++*codePtr;
            delete tok;
        } else if (!strcmp(p, "{")) {
            delete tok;
            // Reserves three entries ahead of the block: the operator, the else target and the
            // target to continue at. They are filled in later because neither the operator nor the
            // targets are known until the blocks are compiled.
            int opPtr = *codePtr;
            *codePtr += 3;
            resizeCode(opPtr + 2);
            if (!parseCode(str, codePtr, depth + 1)) {
                return 0;
            }
            // Stays -1 unless a second block follows, which is how the code below tells if from
            // ifelse.
            int elsePtr = -1;
            tok = getToken(str);
            if (!tok) {
                error(catSyntaxError, -1, "Unexpected end of PostScript function stream");
                return 0;
            }
            if (!strcmp(tok->getCString(), "{")) {
                elsePtr = *codePtr;
                delete tok;
                if (!parseCode(str, codePtr, depth + 1)) {
                    return 0;
                }
                tok = getToken(str);
                if (!tok) {
                    error(catSyntaxError, -1, "Unexpected end of PostScript function stream");
                    return 0;
                }
            }
            if (!strcmp(tok->getCString(), "if")) {
                if (elsePtr >= 0) {
                    error(catSyntaxError, -1,
                          "Got 'if' operator with two blocks in PostScript function");
                    delete tok;
                    return 0;
                }
                // For { dup 0 lt { neg } if } the entries are 0 dup, 1 the integer 0, 2 lt, 3 if,
                // 4 unused target, 5 target 8, 6 neg, 7 return, 8 return. The block always starts
                // three entries after its operator, so its position is not stored.
                code[opPtr].type = psOperator;
                code[opPtr].op = psOpIf;
                code[opPtr + 1].type = psBlock; // no else block
                code[opPtr + 1].blk = 0;
                code[opPtr + 2].type = psBlock;
                code[opPtr + 2].blk = *codePtr;
            } else if (!strcmp(tok->getCString(), "ifelse")) {
                if (elsePtr < 0) {
                    error(catSyntaxError, -1,
                          "Got 'ifelse' operator with one block in PostScript function");
                    delete tok;
                    return 0;
                }
                // With the operator at 5, { 2 } { 3 } ifelse puts the first block at 8 and 9 and
                // the second at 10 and 11, so the targets are 10 and 12. Targets always point
                // forward, so a program cannot loop.
                code[opPtr].type = psOperator;
                code[opPtr].op = psOpIfelse;
                code[opPtr + 1].type = psBlock;
                code[opPtr + 1].blk = elsePtr;
                code[opPtr + 2].type = psBlock;
                code[opPtr + 2].blk = *codePtr;
            } else {
                error(catSyntaxError, -1, "Expected if/ifelse operator in PostScript function");
                delete tok;
                return 0;
            }
            delete tok;
        } else if (!strcmp(p, "}")) {
            delete tok;
            // Every block ends in a return entry, which is what makes exec come back to its caller
            // or finish the program.
            resizeCode(*codePtr);
            code[*codePtr].type = psOperator;
            code[*codePtr].op = psOpReturn;
            ++*codePtr;
            return 1;
        } else {
            // The search ends with cmp 0 exactly when a name matched. For "add" it probes 19 idiv,
            // 9 cvr, 4 bitshift and then 1 add, which is psOpAdd. The names if and ifelse are not
            // in the table, so they are accepted only straight after a block.
            int a = -1, b = nPSOps, mid = 0, cmp = 1;
            // invariant: psOpNames[a] < tok < psOpNames[b]
            while (b - a > 1) {
                mid = (a + b) / 2;
                cmp = strcmp(p, psOpNames[mid]);
                if (cmp > 0) {
                    a = mid;
                } else if (cmp < 0) {
                    b = mid;
                } else {
                    a = b = mid;
                }
            }
            if (cmp != 0) {
                error(catSyntaxError, -1, "Unknown operator '{0:t}' in PostScript function", tok);
                delete tok;
                return 0;
            }
            delete tok;
            resizeCode(*codePtr);
            code[*codePtr].type = psOperator;
            code[*codePtr].op = a;
            ++*codePtr;
        }
    }
}

//------------------------------------------------------------------------ evaluation

void PostScriptFunction::transform(double* in, double* out) {
    if (readCache(lastInput, lastOutput, in, out)) {
        return;
    }

    PSStack stack;
    for (int i = 0; i < m; ++i) {
        stack.pushReal(in[i]);
    }
    exec(&stack, 0);
    // The last output is on top of the stack, so the outputs are popped from n - 1 down to 0. If
    // the program left too few values, popNum supplies 0, which is then clamped like any other
    // result.
    for (int i = n - 1; i >= 0; --i) {
        out[i] = stack.popNum();
        if (out[i] < range[i][0]) {
            out[i] = range[i][0];
        } else if (out[i] > range[i][1]) {
            out[i] = range[i][1];
        }
    }
    writeCache(lastInput, lastOutput, in, out);
}

// Wrap-around arithmetic without signed overflow.
static int wrapInt(unsigned int v) {
    // Keeps the 32-bit pattern: 4294967295 becomes -1, and 2147483647 + 1 computed unsigned
    // becomes -2147483648.
    return (int)v;
}

// A real as an integer, truncated toward zero; out-of-range values saturate, NaN gives 0.
static int realToInt(double r) {
    if (!(r == r)) {
        return 0;
    }
    if (r >= 2147483647.0) {
        return INT_MAX;
    }
    if (r <= -2147483648.0) {
        return INT_MIN;
    }
    // The tests above leave only values that fit, since converting an out-of-range double to int
    // is undefined. 2.7 gives 2 and -2.7 gives -2.
    return (int)r;
}

// Runs entries from codePtr until the return of that block. codePtr is passed by value, so a
// nested call works on the shared stack but leaves the caller's position alone.
void PostScriptFunction::exec(PSStack* stack, int codePtr) {
    int i1, i2;
    double r1, r2;
    int b1, b2;

    while (true) {
        switch (code[codePtr].type) {
        case psInt:
            stack->pushInt(code[codePtr++].intg);
            break;
        case psReal:
            stack->pushReal(code[codePtr++].real);
            break;
        case psOperator:
            // codePtr moves past the operator before the switch, so cases that share code read
            // their opcode at codePtr - 1, and if and ifelse find their targets at codePtr and
            // codePtr + 1.
            switch (code[codePtr++].op) {
            case psOpAbs:
                if (stack->topIsInt()) {
                    i1 = stack->popInt();
                    stack->pushInt(i1 < 0 ? wrapInt(0u - (unsigned int)i1) : i1);
                } else {
                    stack->pushReal(fabs(stack->popNum()));
                }
                break;
            case psOpAdd:
                if (stack->topTwoAreInts()) {
                    // The second operand is on top and is popped first; the order matters for sub,
                    // div, idiv, mod, exp and the comparisons.
                    i2 = stack->popInt();
                    i1 = stack->popInt();
                    stack->pushInt(wrapInt((unsigned int)i1 + (unsigned int)i2));
                } else {
                    r2 = stack->popNum();
                    r1 = stack->popNum();
                    stack->pushReal(r1 + r2);
                }
                break;
            case psOpAnd:
                if (stack->topTwoAreInts()) {
                    i2 = stack->popInt();
                    i1 = stack->popInt();
                    stack->pushInt(i1 & i2);
                } else {
                    b2 = stack->popBool();
                    b1 = stack->popBool();
                    stack->pushBool(b1 && b2);
                }
                break;
            case psOpAtan:
                r2 = stack->popNum();
                r1 = stack->popNum();
                r1 = atan2(r1, r2) * 180.0 / M_PI;
                // atan2 gives -180 to 180 degrees, and negative angles are moved up one turn: -1 0
                // atan gives -90 and then 270.
                if (r1 < 0) {
                    r1 += 360.0;
                }
                stack->pushReal(r1);
                break;
            case psOpBitshift:
                i2 = stack->popInt();
                i1 = stack->popInt();
                // Shifts of 32 or more move every bit out.
                if (i2 >= 32 || i2 <= -32) {
                    stack->pushInt(0);
                } else if (i2 > 0) {
                    stack->pushInt(wrapInt((unsigned int)i1 << i2));
                } else if (i2 < 0) {
                    // The shift is on an unsigned value, so zeros enter from the left even for
                    // negative numbers: -1 shifted by -28 gives 15. Negating i2 cannot overflow
                    // after the range test above.
                    stack->pushInt(wrapInt((unsigned int)i1 >> -i2));
                } else {
                    stack->pushInt(i1);
                }
                break;
            case psOpCeiling:
                // An integer is already whole and keeps its type; floor and truncate skip integers
                // in the same way.
                if (!stack->topIsInt()) {
                    stack->pushReal(ceil(stack->popNum()));
                }
                break;
            case psOpCopy:
                // The count is popped while the argument is evaluated, so copy sees the stack
                // without it; index works alike.
                stack->copy(stack->popInt());
                break;
            case psOpCos:
                stack->pushReal(cos(stack->popNum() * M_PI / 180.0));
                break;
            case psOpCvi:
                if (!stack->topIsInt()) {
                    stack->pushInt(realToInt(stack->popNum()));
                }
                break;
            case psOpCvr:
                if (!stack->topIsReal()) {
                    stack->pushReal(stack->popNum());
                }
                break;
            case psOpDiv:
                r2 = stack->popNum();
                r1 = stack->popNum();
                // The result is real even for two integers: 7 2 div gives 3.5, while 7 2 idiv
                // gives 3.
                stack->pushReal(r1 / r2);
                break;
            case psOpDup:
                stack->dup();
                break;
            case psOpEq:
            case psOpNe: {
                int eq;
                if (stack->topTwoAreInts()) {
                    i2 = stack->popInt();
                    i1 = stack->popInt();
                    eq = i1 == i2;
                } else if (stack->topTwoAreNums()) {
                    r2 = stack->popNum();
                    r1 = stack->popNum();
                    eq = r1 == r2;
                } else {
                    b2 = stack->popBool();
                    b1 = stack->popBool();
                    eq = b1 == b2;
                }
                stack->pushBool(code[codePtr - 1].op == psOpEq ? eq : !eq);
                break;
            }
            case psOpExch:
                stack->exch();
                break;
            case psOpExp:
                r2 = stack->popNum();
                r1 = stack->popNum();
                stack->pushReal(pow(r1, r2));
                break;
            case psOpFalse:
                stack->pushBool(0);
                break;
            case psOpFloor:
                if (!stack->topIsInt()) {
                    stack->pushReal(floor(stack->popNum()));
                }
                break;
            case psOpGe:
            case psOpGt:
            case psOpLe:
            case psOpLt: {
                int op = code[codePtr - 1].op;
                int res;
                if (stack->topTwoAreInts()) {
                    i2 = stack->popInt();
                    i1 = stack->popInt();
                    res = op == psOpGe   ? i1 >= i2
                          : op == psOpGt ? i1 > i2
                          : op == psOpLe ? i1 <= i2
                                         : i1 < i2;
                } else {
                    r2 = stack->popNum();
                    r1 = stack->popNum();
                    res = op == psOpGe   ? r1 >= r2
                          : op == psOpGt ? r1 > r2
                          : op == psOpLe ? r1 <= r2
                                         : r1 < r2;
                }
                stack->pushBool(res);
                break;
            }
            case psOpIdiv:
                i2 = stack->popInt();
                i1 = stack->popInt();
                if (i2 == 0) {
                    stack->pushInt(0);
                } else if (i2 == -1) {
                    // Dividing the most negative int by -1 overflows, so this divisor is handled
                    // as a wrapping negation. mod gives 0 for it for the same reason.
                    stack->pushInt(wrapInt(0u - (unsigned int)i1));
                } else {
                    stack->pushInt(i1 / i2);
                }
                break;
            case psOpIndex:
                stack->index(stack->popInt());
                break;
            case psOpLn:
                stack->pushReal(log(stack->popNum()));
                break;
            case psOpLog:
                stack->pushReal(log10(stack->popNum()));
                break;
            case psOpMod:
                i2 = stack->popInt();
                i1 = stack->popInt();
                if (i2 == 0) {
                    stack->pushInt(i1);
                } else if (i2 == -1) {
                    stack->pushInt(0);
                } else {
                    // The remainder takes the sign of the dividend: -7 3 mod gives -1.
                    stack->pushInt(i1 % i2);
                }
                break;
            case psOpMul:
                if (stack->topTwoAreInts()) {
                    i2 = stack->popInt();
                    i1 = stack->popInt();
                    stack->pushInt(wrapInt((unsigned int)i1 * (unsigned int)i2));
                } else {
                    r2 = stack->popNum();
                    r1 = stack->popNum();
                    stack->pushReal(r1 * r2);
                }
                break;
            case psOpNeg:
                if (stack->topIsInt()) {
                    stack->pushInt(wrapInt(0u - (unsigned int)stack->popInt()));
                } else {
                    stack->pushReal(-stack->popNum());
                }
                break;
            case psOpNot:
                if (stack->topIsInt()) {
                    // Integers are inverted bit by bit, so 5 becomes -6, while booleans are
                    // negated logically.
                    stack->pushInt(~stack->popInt());
                } else {
                    stack->pushBool(!stack->popBool());
                }
                break;
            case psOpOr:
                if (stack->topTwoAreInts()) {
                    i2 = stack->popInt();
                    i1 = stack->popInt();
                    stack->pushInt(i1 | i2);
                } else {
                    b2 = stack->popBool();
                    b1 = stack->popBool();
                    stack->pushBool(b1 || b2);
                }
                break;
            case psOpPop:
                stack->pop();
                break;
            case psOpRoll:
                // The shift amount is on top and the group size below it, the reverse of roll's
                // parameter order.
                i2 = stack->popInt();
                i1 = stack->popInt();
                stack->roll(i1, i2);
                break;
            case psOpRound:
                if (!stack->topIsInt()) {
                    r1 = stack->popNum();
                    stack->pushReal(r1 >= 0 ? floor(r1 + 0.5) : ceil(r1 - 0.5));
                }
                break;
            case psOpSin:
                stack->pushReal(sin(stack->popNum() * M_PI / 180.0));
                break;
            case psOpSqrt:
                stack->pushReal(sqrt(stack->popNum()));
                break;
            case psOpSub:
                if (stack->topTwoAreInts()) {
                    i2 = stack->popInt();
                    i1 = stack->popInt();
                    stack->pushInt(wrapInt((unsigned int)i1 - (unsigned int)i2));
                } else {
                    r2 = stack->popNum();
                    r1 = stack->popNum();
                    stack->pushReal(r1 - r2);
                }
                break;
            case psOpTrue:
                stack->pushBool(1);
                break;
            case psOpTruncate:
                if (!stack->topIsInt()) {
                    r1 = stack->popNum();
                    stack->pushReal(r1 < 0 ? ceil(r1) : floor(r1));
                }
                break;
            case psOpXor:
                if (stack->topTwoAreInts()) {
                    i2 = stack->popInt();
                    i1 = stack->popInt();
                    stack->pushInt(i1 ^ i2);
                } else {
                    b2 = stack->popBool();
                    b1 = stack->popBool();
                    // A bitwise operator works here because booleans on the stack are only ever 0
                    // or 1.
                    stack->pushBool(b1 ^ b2);
                }
                break;
            case psOpIf:
                b1 = stack->popBool();
                if (b1) {
                    // codePtr is at the else target, so two entries on is the start of the block.
                    // Whether it ran or not, control continues at the stored target behind it.
                    exec(stack, codePtr + 2);
                }
                codePtr = code[codePtr + 1].blk;
                break;
            case psOpIfelse:
                b1 = stack->popBool();
                if (b1) {
                    exec(stack, codePtr + 2);
                } else {
                    // The second block's start is stored because it depends on the length of the
                    // first.
                    exec(stack, code[codePtr].blk);
                }
                codePtr = code[codePtr + 1].blk;
                break;
            case psOpReturn:
                return;
            }
            break;
        // Block targets are stepped over by the jumps above, and true and false are compiled as
        // operators, so neither type is met here in code built by parseCode.
        default:
            error(catSyntaxError, -1, "Internal: bad object in PostScript function code");
            return;
        }
    }
}
