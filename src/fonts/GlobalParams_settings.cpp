// Settings that the configuration file can change but the system does not read, with their
// getters and setters.
#include "fonts/GlobalParams.h"
#include "pdf/GHash.h"
#include "pdf/GList.h"
#include "pdf/GString.h"

#include <cstring>

// Flags hold 0 or 1 whatever the caller passes.
void GlobalParams::setFlag(int* flag, int value) {
    // Callers must not hold the mutex: std::mutex is not recursive, so the setters that go through
    // here take no lock of their own. Both 5 and -1 are stored as 1.
    std::lock_guard<std::mutex> lock(mutex);
    *flag = value ? 1 : 0;
}

// "yes" or "no", as in the configuration file; false, and the flag unchanged, otherwise.
bool GlobalParams::setYesNo(char* token, int* flag) {
    std::lock_guard<std::mutex> lock(mutex);
    // Runs with the mutex held, so parseYesNo2 must not take it again.
    return parseYesNo2(token, flag);
}

// Gives -1 after setPSPaperSize("match"), so test for that before using it as a length. Width and
// height are read under separate locks and can come from two sizes if another thread sets them in
// between.
int GlobalParams::getPSPaperWidth() {
    std::lock_guard<std::mutex> lock(mutex);
    return psPaperWidth;
}

int GlobalParams::getPSPaperHeight() {
    std::lock_guard<std::mutex> lock(mutex);
    return psPaperHeight;
}

int GlobalParams::getPSCrop() {
    std::lock_guard<std::mutex> lock(mutex);
    return psCrop;
}

int GlobalParams::getPSExpandSmaller() {
    std::lock_guard<std::mutex> lock(mutex);
    return psExpandSmaller;
}

int GlobalParams::getPSShrinkLarger() {
    std::lock_guard<std::mutex> lock(mutex);
    return psShrinkLarger;
}

int GlobalParams::getPSCenter() {
    std::lock_guard<std::mutex> lock(mutex);
    return psCenter;
}

int GlobalParams::getPSDuplex() {
    std::lock_guard<std::mutex> lock(mutex);
    return psDuplex;
}

PSLevel GlobalParams::getPSLevel() {
    std::lock_guard<std::mutex> lock(mutex);
    return psLevel;
}

int GlobalParams::getPSEmbedType1() {
    std::lock_guard<std::mutex> lock(mutex);
    return psEmbedType1;
}

int GlobalParams::getPSEmbedTrueType() {
    std::lock_guard<std::mutex> lock(mutex);
    return psEmbedTrueType;
}

int GlobalParams::getPSEmbedCIDPostScript() {
    std::lock_guard<std::mutex> lock(mutex);
    return psEmbedCIDPostScript;
}

int GlobalParams::getPSEmbedCIDTrueType() {
    std::lock_guard<std::mutex> lock(mutex);
    return psEmbedCIDTrueType;
}

int GlobalParams::getPSFontPassthrough() {
    std::lock_guard<std::mutex> lock(mutex);
    return psFontPassthrough;
}

int GlobalParams::getPSPreload() {
    std::lock_guard<std::mutex> lock(mutex);
    return psPreload;
}

int GlobalParams::getPSOPI() {
    std::lock_guard<std::mutex> lock(mutex);
    return psOPI;
}

int GlobalParams::getPSASCIIHex() {
    std::lock_guard<std::mutex> lock(mutex);
    return psASCIIHex;
}

int GlobalParams::getPSUncompressPreloadedImages() {
    std::lock_guard<std::mutex> lock(mutex);
    return psUncompressPreloadedImages;
}

// A double need not be read in one step on every platform; the lock keeps a reader from seeing
// half of a write.
double GlobalParams::getPSRasterResolution() {
    std::lock_guard<std::mutex> lock(mutex);
    return psRasterResolution;
}

int GlobalParams::getPSRasterMono() {
    std::lock_guard<std::mutex> lock(mutex);
    return psRasterMono;
}

int GlobalParams::getPSAlwaysRasterize() {
    std::lock_guard<std::mutex> lock(mutex);
    return psAlwaysRasterize;
}

EndOfLineKind GlobalParams::getTextEOL() {
    std::lock_guard<std::mutex> lock(mutex);
    return textEOL;
}

int GlobalParams::getTextPageBreaks() {
    std::lock_guard<std::mutex> lock(mutex);
    return textPageBreaks;
}

int GlobalParams::getTextKeepTinyChars() {
    std::lock_guard<std::mutex> lock(mutex);
    return textKeepTinyChars;
}

int GlobalParams::getContinuousView() {
    std::lock_guard<std::mutex> lock(mutex);
    return continuousView;
}

int GlobalParams::getEnableT1lib() {
    std::lock_guard<std::mutex> lock(mutex);
    return enableT1lib;
}

int GlobalParams::getEnableFreeType() {
    std::lock_guard<std::mutex> lock(mutex);
    return enableFreeType;
}

int GlobalParams::getDisableFreeTypeHinting() {
    std::lock_guard<std::mutex> lock(mutex);
    return disableFreeTypeHinting;
}

int GlobalParams::getAntialias() {
    std::lock_guard<std::mutex> lock(mutex);
    return antialias;
}

int GlobalParams::getVectorAntialias() {
    std::lock_guard<std::mutex> lock(mutex);
    return vectorAntialias;
}

int GlobalParams::getAntialiasPrinting() {
    std::lock_guard<std::mutex> lock(mutex);
    return antialiasPrinting;
}

int GlobalParams::getStrokeAdjust() {
    std::lock_guard<std::mutex> lock(mutex);
    return strokeAdjust;
}

// The screen settings are read one getter and one lock at a time, so type, size and dot radius
// agree only if nothing sets them meanwhile.
ScreenType GlobalParams::getScreenType() {
    std::lock_guard<std::mutex> lock(mutex);
    return screenType;
}

int GlobalParams::getScreenSize() {
    std::lock_guard<std::mutex> lock(mutex);
    return screenSize;
}

int GlobalParams::getScreenDotRadius() {
    std::lock_guard<std::mutex> lock(mutex);
    return screenDotRadius;
}

double GlobalParams::getScreenGamma() {
    std::lock_guard<std::mutex> lock(mutex);
    return screenGamma;
}

double GlobalParams::getScreenBlackThreshold() {
    std::lock_guard<std::mutex> lock(mutex);
    return screenBlackThreshold;
}

double GlobalParams::getScreenWhiteThreshold() {
    std::lock_guard<std::mutex> lock(mutex);
    return screenWhiteThreshold;
}

double GlobalParams::getMinLineWidth() {
    std::lock_guard<std::mutex> lock(mutex);
    return minLineWidth;
}

void GlobalParams::setPSCrop(int v) {
    setFlag(&psCrop, v);
}

void GlobalParams::setPSExpandSmaller(int v) {
    setFlag(&psExpandSmaller, v);
}

void GlobalParams::setPSShrinkLarger(int v) {
    setFlag(&psShrinkLarger, v);
}

void GlobalParams::setPSCenter(int v) {
    setFlag(&psCenter, v);
}

void GlobalParams::setPSDuplex(int v) {
    setFlag(&psDuplex, v);
}

// Has its own lock and assignment because setFlag would squeeze the enum into 0 or 1.
void GlobalParams::setPSLevel(PSLevel v) {
    std::lock_guard<std::mutex> lock(mutex);
    psLevel = v;
}

void GlobalParams::setPSEmbedType1(int v) {
    setFlag(&psEmbedType1, v);
}

void GlobalParams::setPSEmbedTrueType(int v) {
    setFlag(&psEmbedTrueType, v);
}

void GlobalParams::setPSEmbedCIDPostScript(int v) {
    setFlag(&psEmbedCIDPostScript, v);
}

void GlobalParams::setPSEmbedCIDTrueType(int v) {
    setFlag(&psEmbedCIDTrueType, v);
}

void GlobalParams::setPSFontPassthrough(int v) {
    setFlag(&psFontPassthrough, v);
}

void GlobalParams::setPSPreload(int v) {
    setFlag(&psPreload, v);
}

void GlobalParams::setPSOPI(int v) {
    setFlag(&psOPI, v);
}

void GlobalParams::setPSASCIIHex(int v) {
    setFlag(&psASCIIHex, v);
}

void GlobalParams::setTextPageBreaks(int v) {
    setFlag(&textPageBreaks, v);
}

void GlobalParams::setTextKeepTinyChars(int v) {
    setFlag(&textKeepTinyChars, v);
}

void GlobalParams::setContinuousView(int v) {
    setFlag(&continuousView, v);
}

void GlobalParams::setScreenType(ScreenType v) {
    std::lock_guard<std::mutex> lock(mutex);
    screenType = v;
}

void GlobalParams::setScreenSize(int v) {
    std::lock_guard<std::mutex> lock(mutex);
    screenSize = v;
}

void GlobalParams::setScreenDotRadius(int v) {
    std::lock_guard<std::mutex> lock(mutex);
    screenDotRadius = v;
}

void GlobalParams::setScreenGamma(double v) {
    std::lock_guard<std::mutex> lock(mutex);
    screenGamma = v;
}

// The two thresholds are stored independently, with no check of their range or of which is the
// larger.
void GlobalParams::setScreenBlackThreshold(double v) {
    std::lock_guard<std::mutex> lock(mutex);
    screenBlackThreshold = v;
}

void GlobalParams::setScreenWhiteThreshold(double v) {
    std::lock_guard<std::mutex> lock(mutex);
    screenWhiteThreshold = v;
}

void GlobalParams::setMapNumericCharNames(int v) {
    setFlag(&mapNumericCharNames, v);
}

void GlobalParams::setMapUnknownCharNames(int v) {
    setFlag(&mapUnknownCharNames, v);
}

void GlobalParams::setDrawAnnotations(int v) {
    setFlag(&drawAnnotations, v);
}

void GlobalParams::setPrintCommands(int v) {
    setFlag(&printCommands, v);
}

void GlobalParams::setErrQuiet(int v) {
    setFlag(&errQuiet, v);
}

// Returns a copy for the caller to delete; a bare pointer would dangle once setBaseDir deletes the
// old string. baseDir must not be null.
GString* GlobalParams::getBaseDir() {
    std::lock_guard<std::mutex> lock(mutex);
    return baseDir->copy();
}

// Null when no file is set. The test and the copy share one lock, or setPSFile could delete the
// string between them.
GString* GlobalParams::getPSFile() {
    std::lock_guard<std::mutex> lock(mutex);
    return psFile ? psFile->copy() : nullptr;
}

// One lock covers the four reads, so the box is not half of an update by setPSImageableArea. None
// of the pointers may be null.
void GlobalParams::getPSImageableArea(int* llx, int* lly, int* urx, int* ury) {
    std::lock_guard<std::mutex> lock(mutex);
    *llx = psImageableLLX;
    *lly = psImageableLLY;
    *urx = psImageableURX;
    *ury = psImageableURY;
}

// Returns a copy of the name that psFonts holds for fontName, for the caller to delete, or null
// when the table has no such font.
GString* GlobalParams::getPSResidentFont(GString* fontName) {
    std::lock_guard<std::mutex> lock(mutex);
    GString* psName = static_cast<GString*>(psFonts->lookup(fontName));
    return psName ? psName->copy() : nullptr;
}

// Collects the values of psFonts, not the keys, so two fonts that map to one name give it twice.
// The caller owns the list and its strings; an empty table gives an empty list, not null.
GList* GlobalParams::getPSResidentFonts() {
    std::lock_guard<std::mutex> lock(mutex);
    GList* names = new GList();
    GHashIter* iter;
    GString* key;
    void* val;
    psFonts->startIter(&iter);
    while (psFonts->getNext(&iter, &key, &val)) {
        names->append(static_cast<GString*>(val)->copy());
    }
    return names;
}

// Takes no lock, so the caller must hold the mutex. The first record wins when two have the same
// name and wMode.
static PSFontParam16* findParam16(GList* list, GString* name, int wMode) {
    for (int i = 0; i < list->getLength(); ++i) {
        PSFontParam16* p = static_cast<PSFontParam16*>(list->get(i));
        // cmp gives 0 for equal names. A record with the right name but wMode 0 is passed over
        // when 1 is asked for.
        if (!p->name->cmp(name) && p->wMode == wMode) {
            return p;
        }
    }
    return nullptr;
}

// Returns the list's own record, not a copy as getPSResidentFont does, so the caller must not
// delete it. The same holds for getPSResidentFontCC.
PSFontParam16* GlobalParams::getPSResidentFont16(GString* fontName, int wMode) {
    std::lock_guard<std::mutex> lock(mutex);
    return findParam16(psNamedFonts16, fontName, wMode);
}

PSFontParam16* GlobalParams::getPSResidentFontCC(GString* collection, int wMode) {
    std::lock_guard<std::mutex> lock(mutex);
    return findParam16(psFonts16, collection, wMode);
}

GString* GlobalParams::getTextEncodingName() {
    std::lock_guard<std::mutex> lock(mutex);
    return textEncoding->copy();
}

GString* GlobalParams::getInitialZoom() {
    std::lock_guard<std::mutex> lock(mutex);
    return initialZoom->copy();
}

// Returns the commands of the first binding in list order that fits; a later one for the same key
// is not reached. The caller frees the new list and its strings; null means no binding.
GList* GlobalParams::getKeyBinding(int code, int mods, int context) {
    std::lock_guard<std::mutex> lock(mutex);
    // The shift bit is ignored for printable keys, whose code already says it.
    int modMask = code >= 0x100 ? ~0 : ~JXKeyModShift;
    for (int i = 0; i < keyBindings->getLength(); ++i) {
        KeyBinding* b = static_cast<KeyBinding*>(keyBindings->get(i));
        // Bits set in the binding's context must also be set in the caller's. Binding 0x5 with
        // context 0x7 gives ~0x5 | 0x7, which is all ones, and fits; with context 0x3, bit 2 stays
        // 0 and it fails. A binding context of 0 fits any state.
        if (b->code == code && (b->mods & modMask) == (mods & modMask) &&
            (~b->context | context) == ~0) {
            GList* cmds = new GList();
            for (int j = 0; j < b->cmds->getLength(); ++j) {
                cmds->append(static_cast<GString*>(b->cmds->get(j))->copy());
            }
            return cmds;
        }
    }
    return nullptr;
}

void GlobalParams::setBaseDir(char* dir) {
    delete baseDir;
    baseDir = new GString(dir);
}

// Keeps a copy of file, which must not point into the string held now, as that is freed before the
// copy is made.
void GlobalParams::setPSFile(char* file) {
    std::lock_guard<std::mutex> lock(mutex);
    delete psFile;
    psFile = new GString(file);
}

// Sizes are in points, 72 to the inch: "letter" is 8.5 by 11 inches, so 612 by 792. Case counts,
// so "a4" is refused; a refused name returns false and changes nothing.
bool GlobalParams::setPSPaperSize(char* size) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!strcmp(size, "match")) {
        // -1 is a mark, not a length; the imageable area below then becomes 0, 0, -1, -1.
        psPaperWidth = psPaperHeight = -1;
    } else if (!strcmp(size, "letter")) {
        psPaperWidth = 612;
        psPaperHeight = 792;
    } else if (!strcmp(size, "legal")) {
        psPaperWidth = 612;
        psPaperHeight = 1008;
    } else if (!strcmp(size, "A4")) {
        psPaperWidth = 595;
        psPaperHeight = 842;
    } else if (!strcmp(size, "A3")) {
        psPaperWidth = 842;
        psPaperHeight = 1190;
    } else {
        return false;
    }
    // A new paper size resets the imageable area to the whole sheet, so setPSImageableArea must be
    // called afterwards to last. "A4" gives 0, 0, 595, 842.
    psImageableLLX = psImageableLLY = 0;
    psImageableURX = psPaperWidth;
    psImageableURY = psPaperHeight;
    return true;
}

// Resets only the horizontal edges: a box of 18, 18, 577, 824 becomes 0, 18, 612, 824 for a width
// of 612.
void GlobalParams::setPSPaperWidth(int width) {
    std::lock_guard<std::mutex> lock(mutex);
    psPaperWidth = width;
    psImageableLLX = 0;
    psImageableURX = psPaperWidth;
}

// Resets only the vertical edges, so setting width and height in either order ends with the whole
// sheet.
void GlobalParams::setPSPaperHeight(int height) {
    std::lock_guard<std::mutex> lock(mutex);
    psPaperHeight = height;
    psImageableLLY = 0;
    psImageableURY = psPaperHeight;
}

void GlobalParams::setPSImageableArea(int llx, int lly, int urx, int ury) {
    std::lock_guard<std::mutex> lock(mutex);
    psImageableLLX = llx;
    psImageableLLY = lly;
    psImageableURX = urx;
    psImageableURY = ury;
}

void GlobalParams::setTextEncoding(char* encodingName) {
    std::lock_guard<std::mutex> lock(mutex);
    delete textEncoding;
    textEncoding = new GString(encodingName);
}

// Case counts here too: "DOS" returns false and textEOL keeps its value.
bool GlobalParams::setTextEOL(char* s) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!strcmp(s, "unix")) {
        textEOL = eolUnix;
    } else if (!strcmp(s, "dos")) {
        textEOL = eolDOS;
    } else if (!strcmp(s, "mac")) {
        textEOL = eolMac;
    } else {
        return false;
    }
    return true;
}

void GlobalParams::setInitialZoom(char* s) {
    std::lock_guard<std::mutex> lock(mutex);
    delete initialZoom;
    initialZoom = new GString(s);
}

// Takes no lock itself, since setYesNo holds the mutex while it parses and stores.
bool GlobalParams::setEnableT1lib(char* s) {
    return setYesNo(s, &enableT1lib);
}

bool GlobalParams::setEnableFreeType(char* s) {
    return setYesNo(s, &enableFreeType);
}

bool GlobalParams::setAntialias(char* s) {
    return setYesNo(s, &antialias);
}

bool GlobalParams::setVectorAntialias(char* s) {
    return setYesNo(s, &vectorAntialias);
}

// The two strings go to the hash as passed, with no copy made here, unlike the setters that build
// a GString from a char*.
void GlobalParams::addFontFile(GString* fontName, GString* path) {
    std::lock_guard<std::mutex> lock(mutex);
    fontFiles->add(fontName, path);
}

void GlobalParams::addSecurityHandler(PdxSecurityHandler*) {}

PdxSecurityHandler* GlobalParams::getSecurityHandler(char*) {
    return nullptr;
}
