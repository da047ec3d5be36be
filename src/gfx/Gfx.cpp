// The interpreter object, its operator table, the operator loop, the state stack and the
// event senders.
#include "gfx/Gfx.h"

#include "fonts/GfxFont.h"
#include "fonts/GfxFontCache.h"
#include "fonts/GlobalParams.h"
#include "gfx/GfxPattern.h"
#include "gfx/GfxResources.h"
#include "gfx/PDXScannerCallbacks.h"
#include "pdf/Catalog.h"
#include "pdf/Error.h"
#include "pdf/GList.h"
#include "pdf/Lexer.h"
#include "pdf/PDFDoc.h"
#include "pdf/Page.h"
#include "pdf/Parser.h"
#include "pdf/Stream.h"
#include "pdf/gmem.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#define N_ argNone
#define NONE8 N_, N_, N_, N_, N_, N_, N_, N_
#define NONE32 NONE8, NONE8, NONE8, NONE8
// Four of these and one more argSCN make the 33 operand types that SCN and scn declare with their
// count of -33.
#define S8 argSCN, argSCN, argSCN, argSCN, argSCN, argSCN, argSCN, argSCN

// Sorted by strcmp of the names: execOp searches it by bisection.
GfxOperator Gfx::opTab[] = {
    {"\"", 3, {argNum, argNum, argString}, &Gfx::opMoveSetShowText},
    {"'", 1, {argString}, &Gfx::opMoveShowText},
    {"B", 0, {N_}, &Gfx::opFillStroke},
    {"B*", 0, {N_}, &Gfx::opEOFillStroke},
    {"BDC", 2, {argName, argProps}, &Gfx::opBeginMarkedContent},
    {"BI", 0, {N_}, &Gfx::opBeginImage},
    {"BMC", 1, {argName}, &Gfx::opBeginMarkedContent},
    {"BT", 0, {N_}, &Gfx::opBeginText},
    {"BX", 0, {N_}, &Gfx::opBeginIgnoreUndef},
    {"CS", 1, {argName}, &Gfx::opSetStrokeColorSpace},
    {"DP", 2, {argName, argProps}, &Gfx::opMarkPoint},
    {"Do", 1, {argName}, &Gfx::opXObject},
    {"EI", 0, {N_}, &Gfx::opEndImage},
    {"EMC", 0, {N_}, &Gfx::opEndMarkedContent},
    {"ET", 0, {N_}, &Gfx::opEndText},
    {"EX", 0, {N_}, &Gfx::opEndIgnoreUndef},
    {"F", 0, {N_}, &Gfx::opFill},
    {"G", 1, {argNum}, &Gfx::opSetStrokeGray},
    {"ID", 0, {N_}, &Gfx::opImageData},
    {"J", 1, {argInt}, &Gfx::opSetLineCap},
    {"K", 4, {argNum, argNum, argNum, argNum}, &Gfx::opSetStrokeCMYKColor},
    {"M", 1, {argNum}, &Gfx::opSetMiterLimit},
    {"MP", 1, {argName}, &Gfx::opMarkPoint},
    {"Q", 0, {N_}, &Gfx::opRestore},
    {"RG", 3, {argNum, argNum, argNum}, &Gfx::opSetStrokeRGBColor},
    {"S", 0, {N_}, &Gfx::opStroke},
    {"SC", -4, {argNum, argNum, argNum, argNum}, &Gfx::opSetStrokeColor},
    {"SCN", -33, {S8, S8, S8, S8, argSCN}, &Gfx::opSetStrokeColorN},
    {"T*", 0, {N_}, &Gfx::opTextNextLine},
    {"TD", 2, {argNum, argNum}, &Gfx::opTextMoveSet},
    {"TJ", 1, {argArray}, &Gfx::opShowSpaceText},
    {"TL", 1, {argNum}, &Gfx::opSetTextLeading},
    {"Tc", 1, {argNum}, &Gfx::opSetCharSpacing},
    {"Td", 2, {argNum, argNum}, &Gfx::opTextMove},
    {"Tf", 2, {argName, argNum}, &Gfx::opSetFont},
    {"Tj", 1, {argString}, &Gfx::opShowText},
    {"Tm", 6, {argNum, argNum, argNum, argNum, argNum, argNum}, &Gfx::opSetTextMatrix},
    {"Tr", 1, {argInt}, &Gfx::opSetTextRender},
    {"Ts", 1, {argNum}, &Gfx::opSetTextRise},
    {"Tw", 1, {argNum}, &Gfx::opSetWordSpacing},
    {"Tz", 1, {argNum}, &Gfx::opSetHorizScaling},
    {"W", 0, {N_}, &Gfx::opClip},
    {"W*", 0, {N_}, &Gfx::opEOClip},
    {"b", 0, {N_}, &Gfx::opCloseFillStroke},
    {"b*", 0, {N_}, &Gfx::opCloseEOFillStroke},
    {"c", 6, {argNum, argNum, argNum, argNum, argNum, argNum}, &Gfx::opCurveTo},
    {"cm", 6, {argNum, argNum, argNum, argNum, argNum, argNum}, &Gfx::opConcat},
    {"cs", 1, {argName}, &Gfx::opSetFillColorSpace},
    {"d", 2, {argArray, argNum}, &Gfx::opSetDash},
    {"d0", 2, {argNum, argNum}, &Gfx::opSetCharWidth},
    {"d1", 6, {argNum, argNum, argNum, argNum, argNum, argNum}, &Gfx::opSetCacheDevice},
    {"f", 0, {N_}, &Gfx::opFill},
    {"f*", 0, {N_}, &Gfx::opEOFill},
    {"g", 1, {argNum}, &Gfx::opSetFillGray},
    {"gs", 1, {argName}, &Gfx::opSetExtGState},
    {"h", 0, {N_}, &Gfx::opClosePath},
    {"i", 1, {argNum}, &Gfx::opSetFlat},
    {"j", 1, {argInt}, &Gfx::opSetLineJoin},
    {"k", 4, {argNum, argNum, argNum, argNum}, &Gfx::opSetFillCMYKColor},
    {"l", 2, {argNum, argNum}, &Gfx::opLineTo},
    {"m", 2, {argNum, argNum}, &Gfx::opMoveTo},
    {"n", 0, {N_}, &Gfx::opEndPath},
    {"q", 0, {N_}, &Gfx::opSave},
    {"re", 4, {argNum, argNum, argNum, argNum}, &Gfx::opRectangle},
    {"rg", 3, {argNum, argNum, argNum}, &Gfx::opSetFillRGBColor},
    {"ri", 1, {argName}, &Gfx::opSetRenderingIntent},
    {"s", 0, {N_}, &Gfx::opCloseStroke},
    {"sc", -4, {argNum, argNum, argNum, argNum}, &Gfx::opSetFillColor},
    {"scn", -33, {S8, S8, S8, S8, argSCN}, &Gfx::opSetFillColorN},
    {"sh", 1, {argName}, &Gfx::opShFill},
    {"v", 4, {argNum, argNum, argNum, argNum}, &Gfx::opCurveTo1},
    {"w", 1, {argNum}, &Gfx::opSetLineWidth},
    {"y", 4, {argNum, argNum, argNum, argNum}, &Gfx::opCurveTo2},
};

// Taken from the table itself, so a new operator enters the index in findOp() without another
// change.
const int Gfx::numOps = (int)(sizeof(Gfx::opTab) / sizeof(Gfx::opTab[0]));

// data must point to a std::atomic<bool>. init() compares the callback with this function's
// address to learn that the data pointer may be read as such a flag.
int PDXAbortCheck_stopFlag(void* data) {
    return static_cast<const std::atomic<bool>*>(data)->load(std::memory_order_acquire) ? 1 : 0;
}

Gfx::Gfx(PDFDoc* docA, int pageNumA, Dict* resDict, double hDPI, double vDPI, PDFRectangle* box,
         PDFRectangle* cropBox, int rotate, int (*abortCheckCbkA)(void*), void* abortCheckCbkDataA)
    : state(new GfxState(hDPI, vDPI, box, rotate, 1)), abortCheck(abortCheckCbkA),
      abortCheckData(abortCheckCbkDataA), pageNum(pageNumA) {
    init(docA, resDict, cropBox);
}

// Runs content that belongs to no page: page number 0 keeps findScanner() from looking up a page,
// and the state is built at 72 dpi without rotation.
Gfx::Gfx(PDFDoc* docA, Dict* resDict, PDFRectangle* box, PDFRectangle* cropBox,
         int (*abortCheckCbkA)(void*), void* abortCheckCbkDataA)
    : state(new GfxState(72, 72, box, 0, 1)), abortCheck(abortCheckCbkA),
      abortCheckData(abortCheckCbkDataA), pageNum(0) {
    init(docA, resDict, cropBox);
}

void Gfx::init(PDFDoc* docA, Dict* resDict, PDFRectangle* cropBox) {
    doc = docA;
    // With any other callback the type behind the data pointer is unknown, so the flag is taken
    // only for this one. go() hands it to the stream stop scope.
    if (abortCheck == &PDXAbortCheck_stopFlag && abortCheckData != nullptr)
        stopFlag = static_cast<const std::atomic<bool>*>(abortCheckData);
    xref = doc ? doc->getXRef() : nullptr;
    printCommands = globalParams ? globalParams->getPrintCommands() : 0;
    fontCache = GfxFontCache::of(doc);
    resources = new GfxResources(xref, resDict, nullptr, fontCache);
    workCount = 0;
    pendingClip = clipNone;
    compatDepth = 0;
    // Copied before any content runs, so it keeps the initial matrix whatever the operators later
    // do to the state.
    memcpy(baseCTM, state->getCTM(), sizeof(baseCTM));
    formDepth = 0;
    contentVisible = 1;
    markedContentStack = new GList();
    parser = nullptr;
    inlineImageCount = 0;
    // Object numbers are never negative, so this cannot match a real reference.
    formRef.num = -1;
    formRef.gen = -1;
    // The crop box is drawn as an ordinary path and made the clip. The path is cleared afterwards,
    // or the first path of the content would begin with the crop rectangle.
    if (cropBox) {
        state->moveTo(cropBox->x1, cropBox->y1);
        state->lineTo(cropBox->x2, cropBox->y1);
        state->lineTo(cropBox->x2, cropBox->y2);
        state->lineTo(cropBox->x1, cropBox->y2);
        state->closePath();
        state->clip();
        state->clearPath();
    }
}

Gfx::~Gfx() {
    // The recorded soft masks hold shared clip paths, which are released rather than deleted
    // because others may still hold them.
    for (ToldSoftMask& mask : toldSoftMasks) {
        for (GfxState::SharedClipPath* clip : mask.clips) {
            GfxState::releaseClipPath(clip);
        }
    }
    // Each restore replaces state with the one saved before it. Unwinding first leaves a single
    // state for the delete below.
    while (state->hasSaves()) {
        restoreState();
    }
    delete state;
    // The link to the next entry is read before the entry that holds it is deleted.
    while (resources) {
        GfxResources* next = resources->getNext();
        delete resources;
        resources = next;
    }
    // The list holds untyped pointers, so its elements are deleted here through their real type;
    // deleting the list comes after.
    for (int i = 0; i < markedContentStack->getLength(); ++i) {
        delete (GfxMarkedContent*)markedContentStack->get(i);
    }
    delete markedContentStack;
    delete standInFonts;
}

namespace {

// The page's content is unreadable when more of its operators failed than ran, five at the
// least: garbage (binary data where content should be), not a page with a stray operator. It is
// judged at its end: a later stream of the page may still hold what it shows.
const int kUnreadableFailedOps = 5;

} // namespace

// Runs one stream, or an array of streams as one continuous content, and records how it ended for
// contentEnd(). An array is refused as a whole if any element is not a stream, before a single
// operator runs. The parser member is overwritten and left null, so a caller that displays content
// from within other content has to keep its own parser and put it back.
void Gfx::display(Object* obj, int topLevel) {
    if (obj->isArray()) {
        for (int i = 0; i < obj->arrayGetLength(); ++i) {
            Object elem;
            bool isStream = obj->arrayGet(i, &elem)->isStream();
            elem.free();
            if (!isStream) {
                error(catSyntaxError, -1, "Weird page contents");
                return;
            }
        }
    } else if (!obj->isStream()) {
        error(catSyntaxError, -1, "Weird page contents");
        return;
    }
    Lexer* lexer = new Lexer(xref, obj);
    lexer->setReadAhead();
    parser = new Parser(xref, lexer, 0);
    parser->setOperatorsEndCollections();
    try {
        go(topLevel);
        // A form the page draws that ends inside a string or array is damage to the page as
        // much as its own content is.
        if (!topLevelUnclosed) {
            topLevelUnclosed = parser->unclosedCollection() ? parser->unclosedCollection()
                                                            : lexer->unclosedToken();
        }
        // The first finding is kept for the life of the object, with an open string or array
        // taking precedence over an unfinished inline image.
        if (!topLevelUnclosed && inlineImageUnclosed) {
            topLevelUnclosed = "inline image";
        }
        if (topLevel) {
            // Both flags stay set once raised, and the operator counts add up over several
            // top-level calls. With 4 operators run and 6 failed the content is unreadable; with 5
            // and 5 it is not, because failures must outnumber successes.
            topLevelDecodeDamaged = topLevelDecodeDamaged || lexer->streamsWithDamage() > 0;
            topLevelUnreadable = topLevelUnreadable ||
                                 (topLevelOpsFailed >= kUnreadableFailedOps &&
                                  topLevelOpsFailed > topLevelOpsRun);
        }
    } catch (...) {
        // A failed allocation fails the run; the interpreter stays consistent for its owner.
        delete parser;
        parser = nullptr;
        throw;
    }
    delete parser;
    parser = nullptr;
}

// Condenses the flags left by display() into one answer, the gravest first. It means something
// only after display() has returned.
Gfx::ContentEnd Gfx::contentEnd() const {
    // A stream cut short or garbage mostly leaves a string open too: that is the lesser news.
    if (topLevelDecodeDamaged) {
        return ContentEnd::DecodeDamaged;
    }
    if (topLevelUnreadable) {
        return ContentEnd::Unreadable;
    }
    return topLevelUnclosed ? ContentEnd::Unclosed : ContentEnd::Read;
}

// Reads tokens until the end and runs the content in postfix order: operands collect in args until
// a command arrives. For "1 0 0 RG" three numbers are stored, then execOp() gets RG with numArgs 3
// and the operands are freed. Objects are released by hand on each way out, including exceptions.
void Gfx::go(int topLevel) {
    Object obj;
    Object args[maxOperands];
    int numArgs = 0;
    int lastPoll = 0;
    workCount = 1;
    // Pictures decoded while the content runs stop with it.
    StreamStopScope stopScope(stopFlag);

    try {
        parser->getObj(&obj);
        while (!obj.isEOF()) {
            if (obj.isCmd()) {
                // Operands do nothing until their operator runs: a stop is looked for before
                // each operator, not each token.
                if (checkAbort()) {
                    break;
                }
                if (printCommands) {
                    obj.print(stdout);
                    for (int i = 0; i < numArgs; ++i) {
                        printf(" ");
                        args[i].print(stdout);
                    }
                    printf("\n");
                    fflush(stdout);
                }
                const bool ran = execOp(&obj, args, numArgs);
                obj.free();
                // execOp() may narrow its own view to the last operands, but it receives the count
                // by value. The loop therefore still frees surplus ones at the front.
                for (int i = 0; i < numArgs; ++i) {
                    args[i].free();
                }
                numArgs = 0;
                if (topLevel) {
                    // An unknown operator inside BX ... EX counts as run, since execOp() returns
                    // true for it. Only top-level content is counted, so a form's operators do not
                    // sway the verdict on the page.
                    ++(ran ? topLevelOpsRun : topLevelOpsFailed);
                }
                // A soft mask's group is drawn no further once the scanner cannot tell it.
                if (__builtin_expect(state->inSoftMask != 0, 0) && getScanner() != nullptr &&
                    getScanner()->pdx_callBack_softMaskUntold()) {
                    break;
                }
                if (++workCount > 19999) {
                    workCount = 0;
                }
                if (workCount - lastPoll > 10) {
                    if (checkAbort()) {
                        break;
                    }
                    lastPoll = workCount;
                }
            } else if (numArgs < maxOperands) {
                // A plain copy hands the contents over to args. obj must then be reset to null, or
                // the free() below would release the string or array that args still refers to.
                args[numArgs++] = obj;
                obj.initNull();
            } else {
                // The operands already stored stay and the new one is dropped. Each dropped
                // operand counts as a failure, so a long run of bare tokens can make a page
                // unreadable even without a bad operator.
                error(catSyntaxError, getPos(), "Too many args in content stream");
                if (printCommands) {
                    printf("throwing away arg: ");
                    obj.print(stdout);
                    printf("\n");
                    fflush(stdout);
                }
                obj.free();
                if (topLevel) {
                    ++topLevelOpsFailed;
                }
            }
            // After a command obj has already been freed, and after a stored operand it is null,
            // so this relies on free() being repeatable.
            obj.free();
            parser->getObj(&obj);
        }
    } catch (...) {
        // Whatever a handler throws, the pending command and operands are released here before the
        // exception goes on to display(), which deletes the parser.
        obj.free();
        for (int i = 0; i < numArgs; ++i) {
            args[i].free();
        }
        throw;
    }
    obj.free();

    // Operands at the end with no operator to use them are reported and freed, but they do not add
    // to the failure count.
    if (numArgs > 0) {
        error(catSyntaxError, getPos(), "Leftover args in content stream");
        if (printCommands) {
            printf("%d leftovers:", numArgs);
            for (int i = 0; i < numArgs; ++i) {
                printf(" ");
                args[i].print(stdout);
            }
            printf("\n");
            fflush(stdout);
        }
        for (int i = 0; i < numArgs; ++i) {
            args[i].free();
        }
    }
}

// Looks up one operator, checks its operands and calls the handler. The result tells go() whether
// the operator counts as run; false means that the handler was not called.
bool Gfx::execOp(Object* cmd, Object args[], int numArgs) {
    char* name = cmd->getCmd();
    GfxOperator* op = findOp(name);
    if (!op) {
        if (compatDepth == 0) {
            error(catSyntaxError, getPos(), "Unknown operator '{0:s}'", name);
            return false;
        }
        // Inside BX ... EX an operator this interpreter does not know is allowed.
        return true;
    }
    Object* argPtr = args;
    // A count of zero or more is the exact number wanted; a negative one is an upper limit. The -4
    // of sc accepts 0 to 4 operands, so its handler must look at numArgs.
    if (op->argCount >= 0) {
        if (numArgs < op->argCount) {
            error(catSyntaxError, getPos(), "Too few ({0:d}) args to '{1:s}' operator", numArgs,
                  name);
            return false;
        }
        // The operands nearest the operator win. For "1 2 5 w" argPtr moves on by two and the
        // handler sees only the 5.
        if (numArgs > op->argCount) {
            argPtr += numArgs - op->argCount;
            numArgs = op->argCount;
        }
    } else if (numArgs > -op->argCount) {
        error(catSyntaxError, getPos(), "Too many ({0:d}) args to '{1:s}' operator", numArgs, name);
        return false;
    }
    // Only the operands present are checked, so a handler with a variable count can rely on the
    // types of the first numArgs entries and nothing beyond them.
    for (int i = 0; i < numArgs; ++i) {
        if (!checkArg(&argPtr[i], op->argTypes[i])) {
            error(catSyntaxError, getPos(), "Arg #{0:d} to '{1:s}' operator is wrong type ({2:s})",
                  i, name, argPtr[i].getTypeName());
            return false;
        }
    }
    (this->*op->handler)(argPtr, numArgs);
    return true;
}

namespace {

// Operator names are at most this long; a longer command is no operator.
const int kMaxOperatorLength = 4;

// The name's bytes packed into one integer (0 for a name too long to be an operator), so that
// the lookup of every operator of a content stream compares integers, not strings.
uint32_t operatorKey(const char* name) {
    // The first byte goes into the lowest position: "Tj" is 0x54 and 0x6A and packs to 0x6A54.
    // Different names of up to four bytes get different keys, so comparing keys is as exact as
    // comparing strings. The cast to unsigned char keeps bytes above 0x7F from spreading sign bits
    // over the rest of the key.
    uint32_t key = 0;
    for (int i = 0; i < kMaxOperatorLength; ++i) {
        // The name ended within the limit. An empty name returns 0 as well and is thus rejected by
        // findOp() along with the long ones.
        if (!name[i]) {
            return key;
        }
        key |= (uint32_t)(unsigned char)name[i] << (8 * i);
    }
    // Four bytes are in the key by now; a fifth means the name is too long, and its first four
    // bytes must not pass for a shorter operator.
    return name[kMaxOperatorLength] ? 0 : key;
}

// Operators by their keys in an open table of more than three slots per operator, so that one
// or two probes find any of them: the lookup runs for every operator of a content stream.
struct OperatorIndex {
    // The number of slots must be a power of two, because probing wraps with a mask. It must also
    // exceed the number of operators: the probing loops in findOp() stop only at an empty slot.
    static const int slotBits = 8;
    static const int slotCount = 1 << slotBits;
    // Meaningful only where ops holds an index; emptiness is judged by ops, not by a key of 0.
    uint32_t keys[slotCount];
    short ops[slotCount]; // index into opTab, -1 for an empty slot

    // The product wraps at 32 bits and its top 8 bits become the slot, 0 to 255. The upper bits of
    // a product depend on the lower bytes of the key too, so short names spread over the table.
    static int slotOf(uint32_t key) { return (int)((key * 0x9E3779B1u) >> (32 - slotBits)); }
};

} // namespace

// Returns the entry in opTab, or null if there is none. The index is built from the whole table,
// so the lookup does not depend on the order of its entries.
GfxOperator* Gfx::findOp(char* name) {
    // Built once; thread-safe as a function-local static.
    static const OperatorIndex index = [] {
        OperatorIndex ix;
        for (int i = 0; i < OperatorIndex::slotCount; ++i) {
            ix.keys[i] = 0;
            ix.ops[i] = -1;
        }
        for (int i = 0; i < numOps; ++i) {
            uint32_t key = operatorKey(opTab[i].name);
            int slot = OperatorIndex::slotOf(key);
            // On a collision the entry goes into the next free slot, wrapping from 255 to 0. The
            // search below must follow the same path.
            while (ix.ops[slot] >= 0) {
                slot = (slot + 1) & (OperatorIndex::slotCount - 1);
            }
            ix.keys[slot] = key;
            ix.ops[slot] = (short)i;
        }
        return ix;
    }();
    uint32_t key = operatorKey(name);
    if (key == 0) {
        return nullptr;
    }
    // Entries are never removed, so the first empty slot proves that the name is not in the table.
    for (int slot = OperatorIndex::slotOf(key); index.ops[slot] >= 0;
         slot = (slot + 1) & (OperatorIndex::slotCount - 1)) {
        // Neighbouring slots may hold operators that were pushed there by collisions, so the full
        // key decides.
        if (index.keys[slot] == key) {
            return &opTab[index.ops[slot]];
        }
    }
    return nullptr;
}

// Gives error messages their position; -1 stands for no position, as when no content is being
// parsed.
int Gfx::getPos() {
    return parser ? parser->getPos() : -1;
}

// The returned state is the new current one. Pointers to the state taken before the call no longer
// refer to the current state.
GfxState* Gfx::saveState() {
    state = state->save();
    return state;
}

void Gfx::restoreState() {
    state = state->restore();
}

// Puts a copy in place of the current state and gives the original to the caller, who must pass it
// to restoreStateStack(). Content run in between changes the copy, and the original stays as it
// was.
GfxState* Gfx::saveStateStack() {
    GfxState* oldState = state;
    state = state->copy(1);
    return oldState;
}

// Saves left open on the copy are unwound before the copy is deleted. oldState must come from the
// matching saveStateStack() call, with nested pairs closed in reverse order.
void Gfx::restoreStateStack(GfxState* oldState) {
    while (state->hasSaves()) {
        restoreState();
    }
    delete state;
    state = oldState;
}

// The new resources are linked in front of the current ones, which popResources() later brings
// back. Each push needs one pop.
void Gfx::pushResources(Dict* resDict) {
    resources = new GfxResources(xref, resDict, resources, fontCache);
}

// There must be an entry to remove, as the current one is dereferenced without a test. The link is
// fetched before the delete.
void Gfx::popResources() {
    GfxResources* next = resources->getNext();
    delete resources;
    resources = next;
}

void Gfx::opBeginIgnoreUndef(Object[], int) {
    // A depth rather than a flag, so that nested BX ... EX sections end only with the outermost
    // EX.
    ++compatDepth;
}

void Gfx::opEndIgnoreUndef(Object[], int) {
    // A stray EX is ignored. execOp() reports unknown operators only at a depth of exactly 0, so a
    // negative depth would silence those errors for the rest of the content.
    if (compatDepth > 0) {
        --compatDepth;
    }
}

//------------------------------------------------------------------------
// events

PDXScannerCallbacks* Gfx::findScanner() {
    // Page numbers start at 1; content run without a page has 0 and leaves pageScanner as it is.
    if (doc && doc->getCatalog() && pageNum >= 1) {
        Page* page = doc->getCatalog()->getPage(pageNum);
        pageScanner = page ? page->scanner : nullptr;
    }
    // Set even when no scanner was found, so a null pageScanner can be told from one not looked up
    // yet.
    pageScannerKnown = true;
    return pageScanner;
}

// key must have room for 1024 bytes, and pattern must take an int and two strings in that order.
// At form depth 2 in Fm1, image Im3 with "Depth%d_%s_%s" becomes "Depth2_Fm1_Im3". Outside forms
// the pattern is ignored and the key is the bare resource name, so an image and a shading of the
// same name then share a key.
void Gfx::buildKey(char* key, const char* pattern, const char* resName) {
    memset(key, 0, 1024);
    if (state->formDepth < 1) {
        // Cut to the buffer; the cleared buffer terminates it.
        strncpy(key, resName, 1023);
    } else {
        snprintf(key, 1024, pattern, state->formDepth, state->formName, resName);
    }
}

// Formats the key only if there is a scanner to receive it. On a null result key is left
// unwritten, so callers may read it only after testing the result.
PDXScannerCallbacks* Gfx::getKeyedScanner(char* key, const char* pattern, const char* resName) {
    PDXScannerCallbacks* scanner = getListeningScanner();
    if (scanner) {
        buildKey(key, pattern, resName);
    }
    return scanner;
}

void Gfx::sendCallback_didScanText(GfxState* st, unsigned int* u, int uLen, double dx, double dy) {
    // While a cell is being recorded, text is not sent: it marks the recording as not drawable and
    // ends there. The shading and image senders below do the same. The test comes first, so the
    // mark is set even for text that has no font.
    if (cellRecording != nullptr) {
        cellRecording->drawable = false;
        return;
    }
    if (checkAbort() || !st->getFont()) {
        return;
    }
    if (PDXScannerCallbacks* scanner = getScanner()) {
        scanner->pdx_callBack_didScanText(st, u, uLen, dx, dy);
    }
}

void Gfx::sendCallback_didScanFont(GfxState* st, GfxFont* font, float size) {
    if (PDXScannerCallbacks* scanner = getListeningScanner()) {
        scanner->pdx_callBack_didScanFont(st, font, size);
    }
}

// Unlike text, shadings and images, a path does not clear the drawable mark of a cell recording
// here.
void Gfx::sendCallback_didScanPath(GfxState* st, bool stroke, bool fill, bool eoFill) {
    if (PDXScannerCallbacks* scanner = getListeningScanner()) {
        scanner->pdx_callBack_didScanPath(st, stroke, fill, eoFill);
    }
}

void Gfx::sendCallback_didScanPathPattern(GfxState* st, bool stroke, bool fill, bool eoFill,
                                          char* name) {
    // The key lives in this stack frame, so a scanner that wants to keep it beyond the callback
    // has to copy the characters. The same holds for the other senders that build a key.
    char key[1024];
    if (PDXScannerCallbacks* scanner = getKeyedScanner(key, "Depth%d_%s_PathPattern_%s", name)) {
        scanner->pdx_callBack_didScanPathPattern(st, stroke, fill, eoFill, key);
    }
}

void Gfx::sendCallback_didScanShadingFill(GfxState* st, GfxShading* shading, char* name) {
    if (cellRecording != nullptr) {
        cellRecording->drawable = false;
        return;
    }
    char key[1024];
    // The pattern's middle part separates shading fills from path patterns and images of the same
    // name within a form.
    if (PDXScannerCallbacks* scanner = getKeyedScanner(key, "Depth%d_%s_ShadingFill_%s", name)) {
        scanner->pdx_callBack_didScanShadingFill(st, shading, key);
    }
}

void Gfx::sendCallback_didScanImage(GfxState* st, Object* ref, Stream* str, int width, int height,
                                    GfxImageColorMap* colorMap, int* maskColors, int inlineImg,
                                    char* name) {
    if (cellRecording != nullptr) {
        cellRecording->drawable = false;
        return;
    }
    char key[1024];
    // The four image senders share this pattern, so an image resource gets the same key whether or
    // not it comes with a mask.
    if (PDXScannerCallbacks* scanner = getKeyedScanner(key, "Depth%d_%s_%s", name)) {
        scanner->pdx_callBack_didScanImage(st, ref, str, width, height, colorMap, maskColors,
                                           inlineImg, key);
    }
}

void Gfx::sendCallback_didScanImageMasked(GfxState* st, Object* ref, Stream* str, int width,
                                          int height, GfxImageColorMap* colorMap, Stream* maskStr,
                                          int maskWidth, int maskHeight,
                                          GfxImageColorMap* maskColorMap, int maskInvert,
                                          char* name) {
    if (cellRecording != nullptr) {
        cellRecording->drawable = false;
        return;
    }
    char key[1024];
    if (PDXScannerCallbacks* scanner = getKeyedScanner(key, "Depth%d_%s_%s", name)) {
        // The mask travels as a second stream with its own size and colour map, because it need
        // not match the image's dimensions. maskInvert goes along for the scanner to apply;
        // nothing is inverted here.
        scanner->pdx_callBack_didScanImageMasked(st, ref, str, width, height, colorMap, maskStr,
                                                 maskWidth, maskHeight, maskColorMap, maskInvert,
                                                 key);
    }
}

void Gfx::sendCallback_didScanImageMaskedSoft(GfxState* st, Object* ref, Stream* str, int width,
                                              int height, GfxImageColorMap* colorMap,
                                              Stream* maskStr, int maskWidth, int maskHeight,
                                              GfxImageColorMap* maskColorMap, double* matte,
                                              char* name) {
    if (cellRecording != nullptr) {
        cellRecording->drawable = false;
        return;
    }
    char key[1024];
    if (PDXScannerCallbacks* scanner = getKeyedScanner(key, "Depth%d_%s_%s", name)) {
        // In place of an invert flag the soft variant carries matte, which is handed on as a
        // pointer; this function neither reads nor frees it.
        scanner->pdx_callBack_didScanImageMaskedSoft(st, ref, str, width, height, colorMap, maskStr,
                                                     maskWidth, maskHeight, maskColorMap, matte,
                                                     key);
    }
}

void Gfx::sendCallback_didScanImageMask(GfxState* st, Object* ref, Stream* str, int width,
                                        int height, GfxImageColorMap* colorMap, int invert,
                                        int inlineImg, GfxRGB rgb, char* name) {
    if (cellRecording != nullptr) {
        cellRecording->drawable = false;
        return;
    }
    char key[1024];
    if (PDXScannerCallbacks* scanner = getKeyedScanner(key, "Depth%d_%s_%s", name)) {
        // The colour is passed by value beside the stream, so the scanner gets the one chosen by
        // the caller even if the state changes later.
        scanner->pdx_callBack_didScanImageMask(st, ref, str, width, height, colorMap, invert,
                                               inlineImg, rgb, key);
    }
}
