// XObject dispatch, form XObjects and annotation appearances.
#include "gfx/Annot.h"
#include "gfx/Function.h"
#include "gfx/Gfx.h"
#include "gfx/GfxResources.h"
#include "pdf/Error.h"
#include "pdf/GList.h"
#include "pdf/OptionalContent.h"
#include "pdf/PDFDoc.h"
#include "pdf/gmem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Bounded copy into a buffer of size bytes.
void copyName(char* dst, const char* src, size_t size) {
    // strncpy writes no terminator when src fills the buffer, so at most size - 1 characters are
    // copied and the last byte is set by hand. With size 4, "Form1" becomes "For". size must be at
    // least 1, since size - 1 is unsigned.
    strncpy(dst, src, size - 1);
    dst[size - 1] = '\0';
}

// Writes all n values whatever the array holds: an element that is missing or not a number counts
// as 0, and elements past n are ignored. [10 /a 30] with n = 4 gives 10, 0, 30, 0.
void readNums(Object* arr, double* out, int n) {
    for (int i = 0; i < n; ++i) {
        Object obj;
        out[i] = (i < arr->arrayGetLength() && arr->arrayGet(i, &obj)->isNum()) ? obj.getNum() : 0;
        obj.free();
    }
}

// /BBox and /Matrix (the identity when absent) of a form dictionary; false, with nothing
// read, when the BBox is not an array.
bool readFormBBoxAndMatrix(Dict* dict, double* bbox, double* m) {
    Object obj;
    if (!dict->lookup("BBox", &obj, 0)->isArray()) {
        obj.free();
        return false;
    }
    readNums(&obj, bbox, 4);
    obj.free();
    const double identity[6] = {1, 0, 0, 1, 0, 0};
    memcpy(m, identity, sizeof(identity));
    // A Matrix array replaces all six identity values, so one with four elements such as [2 0 0 2]
    // gets zeros for its last two.
    if (dict->lookup("Matrix", &obj, 0)->isArray()) {
        readNums(&obj, m, 6);
    }
    obj.free();
    return true;
}

} // namespace

// Paints a named XObject by its Subtype. An image goes to doImage with a key made here; a form
// goes to doForm, which gets the form's reference through the formRef member and not as an
// argument.
void Gfx::opXObject(Object args[], int) {
    char name[128];
    Object obj1, obj2, refObj;
    if (!resources->lookupXObject(args[0].getName(), &obj1)) {
        return;
    }
    copyName(name, args[0].getName(), sizeof(name));
    if (!obj1.isStream()) {
        error(catSyntaxError, getPos(), "XObject '{0:s}' is wrong type", name);
        obj1.free();
        return;
    }
    try {
        obj1.streamGetDict()->lookup("Subtype", &obj2, 0);
        if (!obj2.isName()) {
            error(catSyntaxError, getPos(), "XObject subtype is missing or wrong type");
        } else if (obj2.isName("Image")) {
            // obj1 is the resolved stream; this lookup keeps the reference itself, which supplies
            // the numbers for the key. Name Im0 with reference 12 0 gives "Im0_12_0", while a
            // direct object has just its name as key.
            resources->lookupXObjectNF(name, &refObj);
            // The object number and generation make the key unique to the image.
            char key[160];
            if (refObj.isRef()) {
                snprintf(key, sizeof(key), "%s_%d_%d", name, refObj.getRefNum(),
                         refObj.getRefGen());
            } else {
                copyName(key, name, sizeof(key));
            }
            doImage(refObj.isNull() ? nullptr : &refObj, obj1.getStream(), 0, key);
            refObj.free();
        } else if (obj2.isName("Form")) {
            resources->lookupXObjectNF(name, &refObj);
            if (refObj.isRef()) {
                formRef = refObj.getRef();
            }
            refObj.free();
            doForm(&obj1, name);
            // doForm clears formRef itself once it has read it, but its depth check returns before
            // that. Without this reset the reference would be taken for that of the next form
            // drawn.
            formRef.num = formRef.gen = -1;
        } else if (obj2.isName("PS")) {
            Object level1;
            obj1.streamGetDict()->lookup("Level1", &level1, 0);
            level1.free();
        } else {
            error(catSyntaxError, getPos(), "Unknown XObject subtype '{0:s}'", obj2.getName());
        }
    } catch (...) {
        // Objects are released by hand here, so an exception from the drawing calls has to pass
        // through this block before it goes on to the caller.
        refObj.free();
        obj2.free();
        obj1.free();
        throw;
    }
    obj2.free();
    obj1.free();
}

// Draws a form XObject: refuses runaway nesting, works out visibility, resources and group flags,
// records the form in state and formChain, lets drawForm run the content, then undoes the records.
// A form met at depth 100 is still drawn, one met at 101 is not.
void Gfx::doForm(Object* str, char* name) {
    if (formDepth > 100) {
        return;
    }
    // A form already being drawn would draw itself again and again.
    Ref ref = formRef;
    // The reference is taken and cleared before anything is drawn, so a direct form inside this
    // one does not pass for this one.
    formRef.num = formRef.gen = -1;
    if (ref.num >= 0) {
        // formChain holds the forms now being drawn, outermost first. If 7 0 draws 9 0 and that
        // draws 7 0 again, the chain is 7 0, 9 0 and the third call stops here. Using the same
        // form twice in a row is fine, as the first use has left the chain by then.
        for (const Ref& r : formChain) {
            if (r.num == ref.num && r.gen == ref.gen) {
                error(catSyntaxError, getPos(), "Form '{0:s}' draws itself", name);
                return;
            }
        }
    }
    Dict* dict = str->streamGetDict();
    Object obj1, obj2;
    // An unknown FormType is reported, but the form is drawn all the same. A missing one is
    // accepted without a message.
    if (!dict->lookup("FormType", &obj1, 0)->isNull() && (!obj1.isInt() || obj1.getInt() != 1)) {
        error(catSyntaxError, getPos(), "Unknown form type");
    }
    obj1.free();

    int savedVisible = contentVisible;
    dict->lookupNF("OC", &obj1);
    int visible = 1;
    OptionalContent* oc = doc ? doc->getOptionalContent() : nullptr;
    // Visibility is only ever lowered here, so a visible form inside a hidden one stays hidden.
    // savedVisible brings the old value back on the way out.
    if (!obj1.isNull() && oc && oc->evalOCObject(&obj1, &visible) && !visible) {
        contentVisible = 0;
    }
    obj1.free();

    double bbox[4], m[6];
    if (!readFormBBoxAndMatrix(dict, bbox, m)) {
        error(catSyntaxError, getPos(), "Bad form bounding box");
        // Nothing but contentVisible has been changed at this point, so this exit needs no more
        // undoing than that; the depth and the chain are raised further down.
        contentVisible = savedVisible;
        return;
    }

    Object resObj;
    // resDict points into resObj, so resObj has to live until drawForm is done; leaveForm frees
    // it. resDict is null when the form has no resource dictionary.
    dict->lookup("Resources", &resObj, 0);
    Dict* resDict = resObj.isDict() ? resObj.getDict() : nullptr;

    int transpGroup = 0;
    bool knockout = false;
    if (dict->lookup("Group", &obj1, 0)->isDict()) {
        if (obj1.dictLookup("S", &obj2)->isName("Transparency")) {
            transpGroup = 1;
            Object cs;
            if (!obj1.dictLookup("CS", &cs)->isNull()) {
                delete GfxColorSpace::parse(&cs, 0);
            }
            cs.free();
            Object k;
            knockout = obj1.dictLookup("K", &k)->isBool() && k.getBool();
            k.free();
        }
        obj2.free();
    }
    obj1.free();

    // The enclosing form's name comes back after this one.
    char savedName[sizeof(state->formName)];
    memcpy(savedName, state->formName, sizeof(savedName));
    ++formDepth;
    state->formDepth = formDepth;
    copyName(state->formName, name, sizeof(state->formName));
    // Direct forms are pushed too, with number -1, so that the pop in leaveForm has its match. The
    // test above skips negative numbers, so such an entry stops no other form.
    formChain.push_back(ref);
    // A group's elements are what it draws, forms and groups within it included.
    const int savedKnockoutGroup = state->knockoutGroup;
    const bool savedKnocksOut = state->knocksOut;
    // A knockout group takes a fresh number from the counter. A group without knockout keeps the
    // enclosing group's number and only clears knocksOut, and a form that is no group leaves both
    // as they were.
    if (transpGroup) {
        if (knockout) {
            state->knockoutGroup = ++knockoutGroups;
        }
        state->knocksOut = knockout;
    }

    // Run whether the form ends normally or by an exception.
    auto leaveForm = [&]() {
        formChain.pop_back();
        state->knockoutGroup = savedKnockoutGroup;
        state->knocksOut = savedKnocksOut;
        memcpy(state->formName, savedName, sizeof(savedName));
        --formDepth;
        state->formDepth = formDepth;
        resObj.free();
        contentVisible = savedVisible;
    };
    try {
        drawForm(str, resDict, m, bbox, transpGroup);
    } catch (...) {
        leaveForm();
        throw;
    }
    leaveForm();
}

// A soft mask as the graphics state set it, kept until it is needed and shared by reference count.
// The count starts at 1 for the creator. told is kUndrawn until the first use, then the scanner's
// number, or -1 when the mask is not known.
struct GfxSoftMaskSource {
    int refs = 1;
    Object form;
    Ref group = {-1, -1};
    bool luminosity = true;
    double backdrop = 0;
    Function* transfer = nullptr;
    // The CTM at the time the mask was set. The group is drawn later, when the state's matrix may
    // be another one.
    double ctm[6] = {1, 0, 0, 1, 0, 0};
    // The scanner's number for the mask once drawn; kUndrawn before.
    static constexpr int kUndrawn = -2;
    int told = kUndrawn;
    // The destructor frees form, so it has to hold a valid null object even if nothing is ever
    // copied into it.
    GfxSoftMaskSource() { form.initNull(); }
    ~GfxSoftMaskSource() {
        form.free();
        delete transfer;
    }
    // A copy would delete the same transfer function a second time, so sharing goes through the
    // reference count.
    GfxSoftMaskSource(const GfxSoftMaskSource&) = delete;
    GfxSoftMaskSource& operator=(const GfxSoftMaskSource&) = delete;
};

// Adds a holder; each call needs a matching gfxReleaseSoftMaskSource. Null is accepted by both, so
// a state without a mask needs no test.
void gfxRetainSoftMaskSource(GfxSoftMaskSource* source) {
    if (source != nullptr) {
        ++source->refs;
    }
}

// Gives up one hold and deletes the source with the last one, so the caller must not use the
// pointer afterwards.
void gfxReleaseSoftMaskSource(GfxSoftMaskSource* source) {
    if (source != nullptr && --source->refs == 0) {
        delete source;
    }
}

// Records a soft mask without drawing it; seeSoftMask does that later. Ownership of transfer
// passes in on every path: the unique_ptr deletes it when null is returned, otherwise the source
// has it. The result carries one reference, which the caller must release.
GfxSoftMaskSource* Gfx::keepSoftMask(Object* mask, Object* form, Object* ref, Function* transfer) {
    std::unique_ptr<Function> transferOwned(transfer);
    // A mask met while a mask is drawn, or in a tiling cell, is not told.
    if (getListeningScanner() == nullptr || state->inSoftMask || cellRecording != nullptr ||
        !form->isStream()) {
        return nullptr;
    }
    Object obj;
    const bool luminosity = mask->dictLookup("S", &obj)->isName("Luminosity");
    const bool alpha = obj.isName("Alpha");
    obj.free();
    if (!luminosity && !alpha) {
        return nullptr;
    }
    auto* source = new GfxSoftMaskSource();
    form->copy(&source->form);
    source->group = ref->isRef() ? ref->getRef() : Ref{-1, -1};
    source->luminosity = luminosity;
    source->transfer = transferOwned.release();
    memcpy(source->ctm, state->getCTM(), sizeof(source->ctm));
    // What lies under the group where it paints nothing: black unless the backdrop colour
    // says otherwise (by its grey, RGB or CMYK components), for luminosity; none, for alpha.
    if (luminosity && mask->dictLookup("BC", &obj)->isArray()) {
        double c[4] = {0, 0, 0, 0};
        const int n = obj.arrayGetLength();
        // Only four components are stored, but n keeps the real length, so an array of five is not
        // mistaken for CMYK below. An element that is not a number stays 0.
        for (int i = 0; i < n && i < 4; ++i) {
            Object v;
            if (obj.arrayGet(i, &v)->isNum()) {
                c[i] = std::clamp(v.getNum(), 0.0, 1.0);
            }
            v.free();
        }
        // RGB (1, 0.5, 0) gives 0.3 + 0.295 = 0.595, and CMYK (0, 0, 0, 0.25) gives 1 - 0.25 =
        // 0.75. Any other number of components counts as white.
        if (n == 1) {
            source->backdrop = c[0];
        } else if (n == 3) {
            source->backdrop = 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2];
        } else if (n == 4) {
            source->backdrop = 1 - std::min(1.0, 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2] + c[3]);
        } else {
            source->backdrop = 1;
        }
    }
    obj.free();
    return source;
}

// Draws the mask in force on first use and keeps the answer in the source, so states sharing the
// source share one drawing. softMaskSource must not be null. If the drawing throws, told stays -1
// and the mask is not tried again.
void Gfx::seeSoftMask() {
    GfxSoftMaskSource* source = state->softMaskSource;
    if (source->told == GfxSoftMaskSource::kUndrawn) {
        // Told as not known while it is drawn: text within the group meets no mask of its own.
        source->told = -1;
        source->told = drawSoftMask(source);
    }
    state->softMask = source->told;
}

// Returns the scanner's number for the mask, or -1 when it is not known. An equal mask told before
// is reused; otherwise the group runs through doForm between the scanner's willDraw and didDraw
// callbacks, with the text and marked content state set aside.
int Gfx::drawSoftMask(GfxSoftMaskSource* source) {
    // Masks drawn on a page at most: each is its group drawn once more.
    constexpr int kSoftMasksMax = 64;
    PDXScannerCallbacks* scanner = getListeningScanner();
    if (scanner == nullptr || state->inSoftMask || cellRecording != nullptr) {
        return -1;
    }
    const Ref group = source->group;
    // A group the scanner once gave no number for is not drawn again. A direct group has no number
    // to recognise it by, so it is neither found here nor kept below.
    for (const Ref& r : untoldSoftMasks) {
        if (group.num >= 0 && r.num == group.num && r.gen == group.gen) {
            return -1;
        }
    }
    float table[256];
    if (source->transfer != nullptr) {
        // The transfer function is sampled at 256 even steps: entry 51 holds its value at 51 / 255
        // = 0.2, so a function 1 - x gives 0.8 there. A result that is not finite counts as 1.
        for (int i = 0; i < 256; ++i) {
            double in = i / 255.0, out = 1;
            source->transfer->transform(&in, &out);
            table[i] = (float)(std::isfinite(out) ? std::clamp(out, 0.0, 1.0) : 1.0);
        }
    }
    const int clipCount = state->getClipPathCount();
    double clipBox[4];
    state->getClipBBox(&clipBox[0], &clipBox[1], &clipBox[2], &clipBox[3]);
    if (group.num >= 0) {
        for (const ToldSoftMask& told : toldSoftMasks) {
            // The group alone does not settle the result: type, backdrop, transfer table, matrix
            // and clip must match as well, since a change in one of them can change what the mask
            // lets through.
            if (told.group.num != group.num || told.group.gen != group.gen ||
                told.luminosity != source->luminosity || told.backdrop != source->backdrop ||
                told.transfer.empty() != (source->transfer == nullptr) ||
                (source->transfer != nullptr &&
                 !std::equal(told.transfer.begin(), told.transfer.end(), table)) ||
                !std::equal(told.ctm, told.ctm + 6, source->ctm) ||
                !std::equal(told.clipBox, told.clipBox + 4, clipBox) ||
                (int)told.clips.size() != clipCount) {
                continue;
            }
            bool sameClip = true;
            // Clip paths are compared by address. That holds because a kept entry retains its
            // paths, so their memory cannot be reused for another path while the entry exists.
            for (int i = 0; i < clipCount && sameClip; ++i) {
                sameClip = told.clips[(size_t)i] == state->clipPathArray[i];
            }
            if (sameClip) {
                return told.told;
            }
        }
    }
    // The limit is tested first, so the scanner is not asked about a mask that will not be drawn.
    // Once it has agreed, both exits below call didDrawSoftMask to close the pair. Reused masks do
    // not count towards the limit.
    if (softMasksSeen >= kSoftMasksMax || !scanner->pdx_callBack_willDrawSoftMask(state)) {
        return -1;
    }
    ++softMasksSeen;
    // The group is drawn where the gs set the mask, as the mask sees it: at full opacity in the
    // normal blend mode, under no mask of its own. The text being shown keeps its spans and
    // marked content: the group's own are its alone.
    saveState();
    GList* outerMarks = markedContentStack;
    markedContentStack = new GList();
    GfxMarkedContent* outerText = outerActualText;
    outerActualText = nullptr;
    const HeldSpanText outerHeld = heldSpanText;
    heldSpanText = HeldSpanText{};
    const bool outerArray = showingTextArray;
    showingTextArray = false;
    const int outerTextObjects = textObjects;
    const bool outerClipping = clippingGlyphsShown;
    const int outerVisible = contentVisible;
    // Deletes the marked content the group left open together with its list, then gives back the
    // outer values. It runs on the normal and on the exception path, before the scanner's closing
    // callback.
    auto restore = [&]() {
        for (int i = 0; i < markedContentStack->getLength(); ++i) {
            delete (GfxMarkedContent*)markedContentStack->get(i);
        }
        delete markedContentStack;
        markedContentStack = outerMarks;
        outerActualText = outerText;
        heldSpanText = outerHeld;
        showingTextArray = outerArray;
        textObjects = outerTextObjects;
        clippingGlyphsShown = outerClipping;
        contentVisible = outerVisible;
        restoreState();
    };
    // Raised after saveState, so restoreState lowers it again. While it is set, keepSoftMask
    // records no masks and drawSoftMask draws none.
    ++state->inSoftMask;
    state->softMasked = false;
    state->softMask = -1;
    gfxReleaseSoftMaskSource(state->softMaskSource);
    state->softMaskSource = nullptr;
    state->setCTM(source->ctm[0], source->ctm[1], source->ctm[2], source->ctm[3], source->ctm[4],
                  source->ctm[5]);
    state->setFillOpacity(1);
    state->setStrokeOpacity(1);
    state->setBlendMode(gfxBlendNormal);
    // Handed to doForm like the reference of any other form, so a mask group that draws itself is
    // caught by formChain.
    formRef = group;
    char name[] = "SMask";
    try {
        doForm(&source->form, name);
    } catch (...) {
        restore();
        // The scanner was told that a mask begins, so it must hear the end even when the drawing
        // failed.
        scanner->pdx_callBack_didDrawSoftMask(state, source->luminosity, source->backdrop, nullptr);
        throw;
    }
    restore();
    const int told = scanner->pdx_callBack_didDrawSoftMask(
        state, source->luminosity, source->backdrop, source->transfer != nullptr ? table : nullptr);
    // A negative answer marks the group as not worth drawing again; any other is kept with all the
    // values compared above.
    if (told < 0 && group.num >= 0) {
        untoldSoftMasks.push_back(group);
    } else if (group.num >= 0) {
        ToldSoftMask kept;
        kept.group = group;
        kept.luminosity = source->luminosity;
        kept.backdrop = source->backdrop;
        if (source->transfer != nullptr) {
            kept.transfer.assign(table, table + 256);
        }
        std::copy(source->ctm, source->ctm + 6, kept.ctm);
        std::copy(clipBox, clipBox + 4, kept.clipBox);
        for (int i = 0; i < clipCount; ++i) {
            kept.clips.push_back(GfxState::retainClipPath(state->clipPathArray[i]));
        }
        kept.told = told;
        toldSoftMasks.push_back(std::move(kept));
    }
    return told;
}

// Runs a form's content in its own resources and state: matrix first, then the clip to the box,
// then display. Both exits undo the steps, so callers get their state, parser and base matrix
// back.
void Gfx::drawForm(Object* str, Dict* resDict, double* matrix, double* bbox, int transpGroup) {
    pushResources(resDict);
    GfxState* savedState = saveStateStack();
    state->clearPath();
    Parser* oldParser = parser;

    // The box is given in form space, so the matrix has to be in force before the clip path is
    // built.
    state->concatCTM(matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5]);
    state->moveTo(bbox[0], bbox[1]);
    state->lineTo(bbox[2], bbox[1]);
    state->lineTo(bbox[2], bbox[3]);
    state->lineTo(bbox[0], bbox[3]);
    state->closePath();
    state->clip();
    state->saveClipPath(clipNonZero);
    state->clearPath();

    if (transpGroup && state->formAlpha > 0.8f) {
        state->formAlpha = 0.8f;
    }
    // For a group the cap comes before this product: formAlpha 1 at fill opacity 0.5 becomes 0.8
    // and then 0.4, while a plain form gets 0.5.
    state->formAlpha = (float)(state->formAlpha * state->getFillOpacity());
    // A group is composed at the opacity in force as a whole; a form without one only runs its
    // operators, each painting at the opacity in force when it paints (which the form may set
    // anew).
    if (transpGroup) {
        state->groupAlpha = (float)(state->groupAlpha * state->getFillOpacity());
        // The group is composed with the fill opacity; strokes within it start opaque. (The
        // fill opacity stays in force for the writers, which read it with formAlpha.)
        state->setStrokeOpacity(1);
    }

    double oldBaseMatrix[6];
    memcpy(oldBaseMatrix, baseCTM, sizeof(baseCTM));
    // While the content runs, the base matrix is the CTM with the form's matrix applied. Nested
    // forms save and restore it in turn.
    memcpy(baseCTM, state->getCTM(), sizeof(baseCTM));

    try {
        display(str, 0);
    } catch (...) {
        memcpy(baseCTM, oldBaseMatrix, sizeof(baseCTM));
        parser = oldParser;
        restoreStateStack(savedState);
        popResources();
        throw;
    }

    memcpy(baseCTM, oldBaseMatrix, sizeof(baseCTM));
    parser = oldParser;
    restoreStateStack(savedState);
    popResources();
}

void Gfx::drawAnnotBorder(AnnotBorderStyle* borderStyle, double xMin, double yMin, double xMax,
                          double yMax) {
    if (!borderStyle || borderStyle->getWidth() <= 0) {
        return;
    }
    // The colour set below has red, green and blue components, so a stroke colour space of another
    // kind, or a pattern, has to go first.
    if (state->getStrokeColorSpace()->getMode() != csDeviceRGB) {
        state->setStrokePattern(nullptr);
        state->setStrokeColorSpace(new GfxDeviceRGBColorSpace());
    }
    double r, g, b;
    borderStyle->getColor(&r, &g, &b);
    GfxColor color = *state->getStrokeColor();
    color.c[0] = dblToCol(r);
    color.c[1] = dblToCol(g);
    color.c[2] = dblToCol(b);
    state->setStrokeColor(&color);
    state->setLineWidth(borderStyle->getWidth());
    double* dash;
    int dashLength;
    borderStyle->getDash(&dash, &dashLength);
    if (borderStyle->getType() == annotBorderDashed && dash && dashLength > 0) {
        // The dash array belongs to the border style, so the state is given a copy of its own.
        double* dash2 = (double*)gmallocn(dashLength, (int)sizeof(double));
        memcpy(dash2, dash, (size_t)dashLength * sizeof(double));
        state->setLineDash(dash2, dashLength, 0);
    }
    state->clearPath();
    state->moveTo(xMin, yMin);
    state->lineTo(xMax, yMin);
    // An underline is the bottom edge alone; the other types go round all four sides.
    if (borderStyle->getType() != annotBorderUnderlined) {
        state->lineTo(xMax, yMax);
        state->lineTo(xMin, yMax);
        state->closePath();
    }
    sendCallback_didScanPath(state, true, false, false);
}

// Fits an annotation's appearance stream into its rectangle and draws the border over it. Without
// a stream only the border is drawn, and a rectangle with no width or height draws nothing.
void Gfx::drawAnnot(Object* str, AnnotBorderStyle* borderStyle, double xMin, double yMin,
                    double xMax, double yMax, char* name) {
    if (xMin == xMax || yMin == yMax) {
        return;
    }
    if (str->isStream()) {
        Dict* dict = str->streamGetDict();
        double bbox[4], m[6];
        if (!readFormBBoxAndMatrix(dict, bbox, m)) {
            error(catSyntaxError, getPos(), "Bad form bounding box");
            return;
        }

        double xs[4] = {bbox[0], bbox[0], bbox[2], bbox[2]};
        double ys[4] = {bbox[1], bbox[3], bbox[1], bbox[3]};
        double formX0 = 0, formY0 = 0, formX1 = 0, formY1 = 0;
        // All four corners are transformed, as a rotation can turn any of them into an extreme.
        // Box 0 0 100 50 under matrix [0 1 -1 0 0 0] covers x from -50 to 0 and y from 0 to 100.
        for (int i = 0; i < 4; ++i) {
            double x = m[0] * xs[i] + m[2] * ys[i] + m[4];
            double y = m[1] * xs[i] + m[3] * ys[i] + m[5];
            if (i == 0 || x < formX0) {
                formX0 = x;
            }
            if (i == 0 || x > formX1) {
                formX1 = x;
            }
            if (i == 0 || y < formY0) {
                formY0 = y;
            }
            if (i == 0 || y > formY1) {
                formY1 = y;
            }
        }
        // The form's matrix is followed by a scale and a shift onto the rectangle. For the box
        // above and rectangle 10 20 60 220, sx is 1 and sy is 2, so corner (0, 0) lands on (60,
        // 20) and (100, 50) on (10, 220). A flat box keeps scale 1 to avoid dividing by zero.
        double sx = formX1 == formX0 ? 1 : (xMax - xMin) / (formX1 - formX0);
        double sy = formY1 == formY0 ? 1 : (yMax - yMin) / (formY1 - formY0);
        double fm[6] = {m[0] * sx,
                        m[1] * sy,
                        m[2] * sx,
                        m[3] * sy,
                        (m[4] - formX0) * sx + xMin,
                        (m[5] - formY0) * sy + yMin};

        Object resObj;
        dict->lookup("Resources", &resObj, 0);
        Dict* resDict = resObj.isDict() ? resObj.getDict() : nullptr;

        char savedName[sizeof(state->formName)];
        memcpy(savedName, state->formName, sizeof(savedName));
        // The appearance counts as one level of nesting, so forms inside it reach doForm's limit
        // one step earlier.
        ++formDepth;
        state->formDepth = formDepth;
        copyName(state->formName, name ? name : "", sizeof(state->formName));
        try {
            drawForm(str, resDict, fm, bbox, 0);
        } catch (...) {
            memcpy(state->formName, savedName, sizeof(savedName));
            --formDepth;
            state->formDepth = formDepth;
            resObj.free();
            throw;
        }
        memcpy(state->formName, savedName, sizeof(savedName));
        --formDepth;
        state->formDepth = formDepth;
        resObj.free();
    }
    drawAnnotBorder(borderStyle, xMin, yMin, xMax, yMax);
}
