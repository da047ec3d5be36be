// Graphics-state, colour and ExtGState operators.
#include "gfx/Function.h"
#include "gfx/Gfx.h"
#include "gfx/GfxResources.h"
#include "pdf/Error.h"
#include "pdf/gmem.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// The flatness operand is a real of any size; the state keeps an int. Out-of-range values
// saturate and NaN reads as 0, instead of an undefined conversion.
int flatnessOf(double v) {
    // NaN is the one value that does not equal itself.
    if (!(v == v)) {
        return 0;
    }
    // The bounds are tested before the cast, as casting a double outside the int range is
    // undefined. In range the cast drops the fraction: 3.9 gives 3, -3.9 gives -3, and 1e12 gives
    // INT_MAX.
    return v >= (double)INT_MAX ? INT_MAX : v <= (double)INT_MIN ? INT_MIN : (int)v;
}

} // namespace

void Gfx::opSave(Object[], int) {
    saveState();
}

void Gfx::opRestore(Object[], int) {
    restoreState();
}

// Only the state's CTM changes. baseCTM stays put, which is why patternSpace has to undo the CTM
// to place a pattern on the base space.
void Gfx::opConcat(Object args[], int) {
    state->concatCTM(args[0].getNum(), args[1].getNum(), args[2].getNum(), args[3].getNum(),
                     args[4].getNum(), args[5].getNum());
}

// Turns a dash array into a newly allocated one that the callers hand to setLineDash without
// freeing it. An empty array gives a null pointer and length 0, the same values
// prepareTilingPattern uses for a solid line. An entry that is not a number counts as 0, so the
// length is that of the source array: [3 /X 2] becomes 3, 0, 2.
void Gfx::readDash(Array* arr, double** dash, int* length) {
    int n = arr->getLength();
    *length = n;
    *dash = nullptr;
    if (n == 0) {
        return;
    }
    *dash = (double*)gmallocn(n, (int)sizeof(double));
    for (int i = 0; i < n; ++i) {
        Object obj;
        arr->get(i, &obj);
        (*dash)[i] = obj.isNum() ? obj.getNum() : 0;
        obj.free();
    }
}

void Gfx::opSetDash(Object args[], int) {
    double* dash;
    int length;
    readDash(args[0].getArray(), &dash, &length);
    state->setLineDash(dash, length, args[1].getNum());
}

void Gfx::opSetFlat(Object args[], int) {
    state->setFlatness(flatnessOf(args[0].getNum()));
}

void Gfx::opSetLineJoin(Object args[], int) {
    state->setLineJoin(args[0].getInt());
}

void Gfx::opSetLineCap(Object args[], int) {
    state->setLineCap(args[0].getInt());
}

void Gfx::opSetMiterLimit(Object args[], int) {
    state->setMiterLimit(args[0].getNum());
}

void Gfx::opSetLineWidth(Object args[], int) {
    state->setLineWidth(args[0].getNum());
}

// The match is exact and case-sensitive. Any other name, RelativeColorimetric included, falls
// through to relative colorimetric, the value PDF prescribes for unrecognised intents.
GfxRenderingIntent Gfx::parseRenderingIntent(const char* name) {
    if (!strcmp(name, "AbsoluteColorimetric")) {
        return gfxRenderingIntentAbsoluteColorimetric;
    }
    if (!strcmp(name, "Saturation")) {
        return gfxRenderingIntentSaturation;
    }
    if (!strcmp(name, "Perceptual")) {
        return gfxRenderingIntentPerceptual;
    }
    return gfxRenderingIntentRelativeColorimetric;
}

void Gfx::opSetRenderingIntent(Object args[], int) {
    if (state->getIgnoreColorOps()) {
        error(catSyntaxWarning, getPos(),
              "Ignoring rendering intent setting in uncolored Type 3 char or tiling pattern");
        return;
    }
    state->setRenderingIntent(parseRenderingIntent(args[0].getName()));
}

// Callers must ask before they touch the colour, space or pattern, and return if the answer is
// true. The flag is raised while an uncoloured tiling cell is read, so that the cell keeps the
// colour it was given. Each ignored operator is reported.
bool Gfx::colorOpsIgnored() {
    if (state->getIgnoreColorOps()) {
        error(catSyntaxWarning, getPos(),
              "Ignoring color setting in uncolored Type 3 char or tiling pattern");
        return true;
    }
    return false;
}

namespace {

// Writes the first n components and leaves the rest as they were. The count is capped at the size
// of the array, and an operand that is not a number is stored as 0.
void setComps(GfxColor* color, Object args[], int n) {
    for (int i = 0; i < n && i < gfxColorMaxComps; ++i) {
        color->c[i] = args[i].isNum() ? dblToCol(args[i].getNum()) : 0;
    }
}

} // namespace

// Serves the six gray, RGB and CMYK operators. A count of 1 means gray, 3 means RGB and anything
// else CMYK, so callers must pass 1, 3 or 4 and that many operands.
void Gfx::setDeviceColor(Object args[], int nComps, bool stroke) {
    if (colorOpsIgnored()) {
        return;
    }
    GfxColorSpaceMode mode = nComps == 1 ? csDeviceGray : nComps == 3 ? csDeviceRGB : csDeviceCMYK;
    GfxColorSpace* current = stroke ? state->getStrokeColorSpace() : state->getFillColorSpace();
    // A device space holds nothing of its own: the one in place, set by the last colour of
    // the same kind, serves again rather than a new one for every colour a page sets.
    GfxColorSpace* colorSpace = nullptr;
    // colorSpace stays null when the mode already matches, and the setters below are then skipped.
    // Of two RGB fill colours in a row, the second allocates nothing and only writes three
    // components.
    if (!current || current->getMode() != mode) {
        if (nComps == 1) {
            colorSpace = new GfxDeviceGrayColorSpace();
        } else if (nComps == 3) {
            colorSpace = new GfxDeviceRGBColorSpace();
        } else {
            colorSpace = new GfxDeviceCMYKColorSpace();
        }
    }
    // The components are written into the state's colour itself: a copy out and back of all
    // 32 of them cost more than the rest of the operator.
    if (stroke) {
        // A plain colour ends the use of any pattern.
        state->setStrokePattern(nullptr);
        if (colorSpace) {
            state->setStrokeColorSpace(colorSpace);
        }
        setComps(state->getStrokeColor(), args, nComps);
    } else {
        state->setFillPattern(nullptr);
        if (colorSpace) {
            state->setFillColorSpace(colorSpace);
        }
        setComps(state->getFillColor(), args, nComps);
        // The components went in through a pointer and not through setFillColor, so the state has
        // to be told that its fill colour changed.
        state->fillColorWritten();
    }
}

void Gfx::opSetFillGray(Object args[], int) {
    setDeviceColor(args, 1, false);
}

void Gfx::opSetStrokeGray(Object args[], int) {
    setDeviceColor(args, 1, true);
}

void Gfx::opSetFillCMYKColor(Object args[], int) {
    setDeviceColor(args, 4, false);
}

void Gfx::opSetStrokeCMYKColor(Object args[], int) {
    setDeviceColor(args, 4, true);
}

void Gfx::opSetFillRGBColor(Object args[], int) {
    setDeviceColor(args, 3, false);
}

void Gfx::opSetStrokeRGBColor(Object args[], int) {
    setDeviceColor(args, 3, true);
}

// Selects a space and resets the colour to that space's default. If the space cannot be parsed,
// the previous space and colour stay, but the pattern has already been cleared.
void Gfx::setColorSpace(Object args[], bool stroke) {
    if (colorOpsIgnored()) {
        return;
    }
    if (stroke) {
        state->setStrokePattern(nullptr);
    } else {
        state->setFillPattern(nullptr);
    }
    Object obj;
    resources->lookupColorSpace(args[0].getName(), &obj);
    // Names defined in the resources come first. One not found there is parsed as it stands, which
    // is how built-in names such as DeviceRGB are reached.
    GfxColorSpace* colorSpace =
        obj.isNull() ? GfxColorSpace::parse(&args[0], 0) : GfxColorSpace::parse(&obj, 0);
    obj.free();
    if (!colorSpace) {
        error(catSyntaxError, getPos(),
              stroke ? "Bad color space (stroke)" : "Bad color space (fill)");
        return;
    }
    // A space sets only the components it has, and a pattern space none: the rest stay zero,
    // not what the stack held, for those that read the colour's first components whatever
    // the space.
    GfxColor color{};
    colorSpace->getDefaultColor(&color);
    if (stroke) {
        state->setStrokeColorSpace(colorSpace);
        state->setStrokeColor(&color);
    } else {
        state->setFillColorSpace(colorSpace);
        state->setFillColor(&color);
    }
}

void Gfx::opSetFillColorSpace(Object args[], int) {
    setColorSpace(args, false);
}

void Gfx::opSetStrokeColorSpace(Object args[], int) {
    setColorSpace(args, true);
}

void Gfx::opSetFillColor(Object args[], int numArgs) {
    if (colorOpsIgnored()) {
        return;
    }
    // The operand count must match the current space exactly. On a mismatch nothing is changed,
    // the pattern included.
    if (numArgs != state->getFillColorSpace()->getNComps()) {
        error(catSyntaxError, getPos(), "Incorrect number of arguments in 'sc' command");
        return;
    }
    state->setFillPattern(nullptr);
    // Starting from the present colour keeps the components beyond numArgs, which setComps does
    // not write.
    GfxColor color = *state->getFillColor();
    setComps(&color, args, numArgs);
    state->setFillColor(&color);
}

void Gfx::opSetStrokeColor(Object args[], int numArgs) {
    // SC does not consult the uncoloured-glyph flag.
    if (numArgs != state->getStrokeColorSpace()->getNComps()) {
        error(catSyntaxError, getPos(), "Incorrect number of arguments in 'SC' command");
        return;
    }
    state->setStrokePattern(nullptr);
    GfxColor color = *state->getStrokeColor();
    setComps(&color, args, numArgs);
    state->setStrokeColor(&color);
}

// In a Pattern space the last operand names the pattern and any before it are a tint in the
// underlying space. With RGB underneath, 0.2 0.4 0.6 /P1 is four operands: three set the colour
// and the fourth selects the pattern. In other spaces all operands are components.
void Gfx::setColorN(Object args[], int numArgs, bool stroke) {
    if (colorOpsIgnored()) {
        return;
    }
    const char* msg = stroke ? "Incorrect number of arguments in 'SCN' command"
                             : "Incorrect number of arguments in 'scn' command";
    GfxColorSpace* cs = stroke ? state->getStrokeColorSpace() : state->getFillColorSpace();
    GfxColor color = stroke ? *state->getStrokeColor() : *state->getFillColor();
    if (cs->getMode() == csPattern) {
        if (numArgs > 1) {
            GfxColorSpace* under = ((GfxPatternColorSpace*)cs)->getUnder();
            // A tint is accepted only if there is an underlying space and the count without the
            // name equals its components. Otherwise neither the colour nor the pattern changes.
            if (!under || numArgs - 1 != under->getNComps()) {
                error(catSyntaxError, getPos(), msg);
                return;
            }
            setComps(&color, args, numArgs - 1);
            if (stroke) {
                state->setStrokeColor(&color);
            } else {
                state->setFillColor(&color);
            }
        }
        if (numArgs > 0 && args[numArgs - 1].isName()) {
            // A name that is not found leaves the earlier pattern in place, though a tint given
            // with it has been stored by now.
            if (GfxPattern* pattern = resources->lookupPattern(args[numArgs - 1].getName())) {
                if (stroke) {
                    state->setStrokePattern(pattern);
                } else {
                    state->setFillPattern(pattern);
                }
            }
        }
        return;
    }
    if (numArgs != cs->getNComps()) {
        error(catSyntaxError, getPos(), msg);
        return;
    }
    setComps(&color, args, numArgs);
    if (stroke) {
        // Reached only outside a Pattern space, so a pattern still set would no longer belong to
        // the colour.
        state->setStrokePattern(nullptr);
        state->setStrokeColor(&color);
    } else {
        state->setFillPattern(nullptr);
        state->setFillColor(&color);
    }
}

void Gfx::opSetFillColorN(Object args[], int numArgs) {
    setColorN(args, numArgs, false);
}

void Gfx::opSetStrokeColorN(Object args[], int numArgs) {
    setColorN(args, numArgs, true);
}

// Applies the entries of a named graphics-state dictionary one at a time. An entry that is absent
// or of the wrong type leaves its parameter unchanged. obj2 is reused for every lookup and must be
// freed before the next one. The order counts in places: op is read before OP, and ca before
// SMask.
void Gfx::opSetExtGState(Object args[], int) {
    char* name = args[0].getName();
    Object obj1, obj2;
    if (!resources->lookupGState(name, &obj1)) {
        return;
    }
    if (!obj1.isDict()) {
        error(catSyntaxError, getPos(), "ExtGState '{0:s}' is wrong type", name);
        obj1.free();
        return;
    }
    if (printCommands) {
        printf("  gfx state dict: ");
        obj1.print(stdout);
        printf("\n");
        fflush(stdout);
    }

    if (obj1.dictLookup("LW", &obj2)->isNum()) {
        state->setLineWidth(obj2.getNum());
    }
    obj2.free();
    if (obj1.dictLookup("LC", &obj2)->isInt()) {
        state->setLineCap(obj2.getInt());
    }
    obj2.free();
    if (obj1.dictLookup("LJ", &obj2)->isInt()) {
        state->setLineJoin(obj2.getInt());
    }
    obj2.free();
    if (obj1.dictLookup("ML", &obj2)->isNum()) {
        state->setMiterLimit(obj2.getNum());
    }
    obj2.free();
    // The entry is a pair, the dash array and its phase: [[3 2] 0] is a dash of 3 on and 2 off
    // from phase 0. It takes effect only when both parts have the right type.
    if (obj1.dictLookup("D", &obj2)->isArray() && obj2.arrayGetLength() == 2) {
        Object a, p;
        obj2.arrayGet(0, &a);
        obj2.arrayGet(1, &p);
        if (a.isArray() && p.isNum()) {
            double* dash;
            int length;
            readDash(a.getArray(), &dash, &length);
            state->setLineDash(dash, length, p.getNum());
        }
        a.free();
        p.free();
    }
    obj2.free();
    if (obj1.dictLookup("FL", &obj2)->isNum()) {
        state->setFlatness(flatnessOf(obj2.getNum()));
    }
    obj2.free();
    // Tested for presence and not for a type, since parseBlendMode judges the value itself and a
    // bad one is to be reported.
    if (!obj1.dictLookup("BM", &obj2)->isNull()) {
        GfxBlendMode mode;
        if (GfxState::parseBlendMode(&obj2, &mode)) {
            state->setBlendMode(mode);
        } else {
            error(catSyntaxError, getPos(), "Invalid blend mode in ExtGState");
        }
    }
    obj2.free();
    if (obj1.dictLookup("ca", &obj2)->isNum()) {
        double v = obj2.getNum();
        // Opacity is clamped to 0 through 1: 1.5 becomes 1 and -0.2 becomes 0.
        state->setFillOpacity(v < 0 ? 0 : v > 1 ? 1 : v);
    }
    obj2.free();
    if (obj1.dictLookup("CA", &obj2)->isNum()) {
        double v = obj2.getNum();
        state->setStrokeOpacity(v < 0 ? 0 : v > 1 ? 1 : v);
    }
    obj2.free();
    // Remembers whether op gave the fill its own value. OP alone sets both: OP true makes stroke
    // and fill true, while op false with OP true leaves the fill false.
    bool haveFillOP = false;
    if (obj1.dictLookup("op", &obj2)->isBool()) {
        state->setFillOverprint(obj2.getBool());
        haveFillOP = true;
    }
    obj2.free();
    if (obj1.dictLookup("OP", &obj2)->isBool()) {
        state->setStrokeOverprint(obj2.getBool());
        if (!haveFillOP) {
            state->setFillOverprint(obj2.getBool());
        }
    }
    obj2.free();
    if (obj1.dictLookup("OPM", &obj2)->isInt()) {
        state->setOverprintMode(obj2.getInt());
    }
    obj2.free();
    if (obj1.dictLookup("SA", &obj2)->isBool()) {
        state->setStrokeAdjust(obj2.getBool());
    }
    obj2.free();

    // transfer functions
    if (obj1.dictLookup("TR2", &obj2)->isNull()) {
        // TR2 takes precedence over TR, which is looked up only when TR2 is absent. Either way
        // obj2 holds the entry to examine from here on.
        obj2.free();
        obj1.dictLookup("TR", &obj2);
    }
    if (obj2.isName("Default") || obj2.isName("Identity")) {
        // Four null functions stand for no transfer at all.
        Function* funcs[4] = {nullptr, nullptr, nullptr, nullptr};
        state->setTransfer(funcs);
    } else if (obj2.isArray()) {
        if (obj2.arrayGetLength() == 4) {
            Function* funcs[4] = {nullptr, nullptr, nullptr, nullptr};
            bool ok = true;
            // Parsing stops at the first function that fails. The slots after it are still null,
            // so the cleanup loop can delete all four, deleting null being harmless. The state
            // receives the functions only as a complete set.
            for (int i = 0; i < 4 && ok; ++i) {
                Object f;
                obj2.arrayGet(i, &f);
                funcs[i] = Function::parse(&f);
                f.free();
                ok = funcs[i] != nullptr;
            }
            if (ok) {
                state->setTransfer(funcs);
            } else {
                for (int i = 0; i < 4; ++i) {
                    delete funcs[i];
                }
            }
        } else {
            error(catSyntaxError, getPos(), "Invalid transfer function in ExtGState");
        }
    } else if (obj2.isName() || obj2.isDict() || obj2.isStream()) {
        if (Function* f = Function::parse(&obj2)) {
            // A single function goes in the first slot with the others null. It is not deleted
            // here, as it passes to the state.
            Function* funcs[4] = {f, nullptr, nullptr, nullptr};
            state->setTransfer(funcs);
        }
    } else if (!obj2.isNull()) {
        error(catSyntaxError, getPos(), "Invalid transfer function in ExtGState");
    }
    obj2.free();

    // soft mask: examined, not composited; its only effect is a lower fill opacity
    if (!obj1.dictLookup("SMask", &obj2)->isNull()) {
        // Any SMask entry, None included, first drops the mask set before it. The old source is
        // released before the pointer is cleared, since nothing else here refers to it. An absent
        // entry leaves the earlier mask in force.
        state->softMask = -1;
        gfxReleaseSoftMaskSource(state->softMaskSource);
        state->softMaskSource = nullptr;
        if (obj2.isName("None")) {
            state->softMasked = false;
        } else if (obj2.isDict()) {
            state->softMasked = true;
            Object obj3;
            Function* transferFunc = nullptr;
            if (!obj2.dictLookup("TR", &obj3)->isNull() && !obj3.isName("Default") &&
                !obj3.isName("Identity")) {
                transferFunc = Function::parse(&obj3);
                bool good = transferFunc != nullptr;
                // A mask's transfer function maps one value to one value. The null test comes
                // first so that the sizes are not asked of a function that failed to parse. A bad
                // function is dropped, and the mask is still processed without it.
                good =
                    good && transferFunc->getInputSize() == 1 && transferFunc->getOutputSize() == 1;
                if (!good) {
                    error(catSyntaxError, getPos(),
                          "Invalid transfer function in soft mask in ExtGState");
                    delete transferFunc;
                    transferFunc = nullptr;
                }
            }
            obj3.free();
            if (obj2.dictLookup("G", &obj3)->isStream()) {
                Object group;
                if (obj3.streamGetDict()->lookup("Group", &group, 0)->isDict()) {
                    GfxColorSpace* blendingColorSpace = nullptr;
                    Object cs;
                    if (!group.dictLookup("CS", &cs)->isNull()) {
                        blendingColorSpace = GfxColorSpace::parse(&cs, 0);
                    }
                    cs.free();
                    // Limits how deeply nested forms may go on keeping masks. Beyond depth 20 the
                    // state is still marked as masked, but softMaskSource stays null.
                    if (formDepth <= 20) {
                        Dict* d = obj3.streamGetDict();
                        Object o;
                        // FormType may be missing, and 1 is the only value accepted without
                        // complaint. Another value is reported but does not stop the mask, whereas
                        // a BBox that is not an array does.
                        if (!d->lookup("FormType", &o, 0)->isNull() &&
                            (!o.isInt() || o.getInt() != 1)) {
                            error(catSyntaxError, getPos(), "Unknown form type");
                        }
                        o.free();
                        if (!d->lookup("BBox", &o, 0)->isArray()) {
                            error(catSyntaxError, getPos(), "Bad form bounding box");
                        } else {
                            Object ref;
                            // Fetches the entry without following it, so keepSoftMask gets the
                            // reference to the group as well as the resolved stream in obj3.
                            obj2.dictLookupNF("G", &ref);
                            state->softMaskSource = keepSoftMask(&obj2, &obj3, &ref, transferFunc);
                            // keepSoftMask has taken over the function, so the pointer is cleared
                            // to keep the delete at the end of this branch from freeing it a
                            // second time.
                            transferFunc = nullptr;
                            ref.free();
                            // Any ca in the same dictionary has been applied by now, so its value
                            // is the one halved: 0.6 becomes 0.3. A fully opaque fill stays at 1.
                            if (state->getFillOpacity() < 1) {
                                state->setFillOpacity(state->getFillOpacity() / 2);
                            }
                        }
                        o.free();
                    }
                    delete blendingColorSpace;
                } else {
                    error(catSyntaxError, getPos(),
                          "Invalid soft mask in ExtGState - missing group");
                }
                group.free();
            } else {
                error(catSyntaxError, getPos(), "Invalid soft mask in ExtGState - missing group");
            }
            obj3.free();
            // Frees the function on the paths where no mask was kept, such as a missing group or a
            // bad BBox. On the others the pointer is null and this does nothing.
            delete transferFunc;
        } else {
            error(catSyntaxError, getPos(), "Invalid soft mask in ExtGState");
        }
    }
    obj2.free();
    obj1.free();
}
