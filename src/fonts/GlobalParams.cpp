/*
 * Builds, publishes and destroys the process-wide configuration object that the font and document
 * code reads. The constructor fills in a default for each setting, creates the tables and caches,
 * and only then reads a configuration file, so what the file says replaces or extends the
 * defaults. Setup then adds CMap folders found on the system for collections the file left
 * uncovered. Two once-flags limit creation and deletion of the shared object to one each per
 * process. Tables hold raw pointers, so the destructor has to mirror the constructor and free each
 * table according to what its values are.
 */
#include "fonts/GlobalParams.h"

#include "fonts/BuiltinFontTables.h"
#include "fonts/CMap_pdf.h"
#include "fonts/CharCodeToUnicode.h"
#include "fonts/FontEncodingTables.h"
#include "fonts/NameToCharCode.h"
#include "fonts/UnicodeMap.h"
#include "fonts/generated/NameToUnicodeTable.h"
#include "pdf/GHash.h"
#include "pdf/GList.h"
#include "pdf/GString.h"
#include "pdf/Object.h"
#include "pdf/gfile.h"
#include "pdf/gmem.h"

#include <cstring>
#include <iostream>
#include <unistd.h>

GlobalParams* globalParams = nullptr;

namespace {
// Neither flag is ever reset, so the shared object can't be rebuilt after it has been deleted,
// even though globalParams is null again by then.
std::once_flag setupOnce;
std::once_flag deleteOnce;

// Deletes a list with the T objects it holds.
template <typename T> void deleteListOf(GList* list) {
    // A null list is accepted, an empty one is simply deleted. The list stores untyped pointers,
    // so T must be the type the elements were created with; a wrong T would run the wrong
    // destructor.
    if (!list) {
        return;
    }
    for (int i = 0; i < list->getLength(); ++i) {
        delete static_cast<T*>(list->get(i));
    }
    delete list;
}

void deleteGStringList(GList* list) {
    deleteListOf<GString>(list);
}

// Deletes a hash after handing each of its values to dropValue.
template <typename Drop> void deleteHashOf(GHash* hash, Drop dropValue) {
    // Only the values are dropped here; the keys are the hash's own business. In
    // residentUnicodeMaps the keys belong to the maps and die with them during this loop, which is
    // why that hash is created without ownership of its keys.
    GHashIter* iter;
    GString* key;
    void* val;
    hash->startIter(&iter);
    while (hash->getNext(&iter, &key, &val)) {
        dropValue(val);
    }
    delete hash;
}

void deleteHashOfStrings(GHash* hash) {
    deleteHashOf(hash, [](void* val) { delete static_cast<GString*>(val); });
}

} // namespace

//------------------------------------------------------------------------

PSFontParam16::PSFontParam16(GString* nameA, int wModeA, GString* psFontNameA, GString* encodingA)
    : name(nameA), wMode(wModeA), psFontName(psFontNameA), encoding(encodingA) {}

PSFontParam16::~PSFontParam16() {
    delete name;
    delete psFontName;
    delete encoding;
}

// Each command gets its own heap string in a new list, so that the destructor can free the
// bindings from all three constructors in the same way.
KeyBinding::KeyBinding(int codeA, int modsA, int contextA, const char* cmd0)
    : code(codeA), mods(modsA), context(contextA), cmds(new GList()) {
    cmds->append(new GString(cmd0));
}

KeyBinding::KeyBinding(int codeA, int modsA, int contextA, const char* cmd0, const char* cmd1)
    : code(codeA), mods(modsA), context(contextA), cmds(new GList()) {
    cmds->append(new GString(cmd0));
    cmds->append(new GString(cmd1));
}

KeyBinding::KeyBinding(int codeA, int modsA, int contextA, GList* cmdsA)
    : code(codeA), mods(modsA), context(contextA), cmds(cmdsA) {}

KeyBinding::~KeyBinding() {
    deleteGStringList(cmds);
}

//------------------------------------------------------------------------

GlobalParams::GlobalParams(const char* cfgFileName) : includeDepth(0) {
    initBuiltinFontTables();

    macRomanReverseMap = new NameToCharCode();
    // From 255 down, so that a name found at two codes keeps the lower one.
    for (int i = 255; i >= 0; --i) {
        // Codes without a name have a null entry and are skipped. A name at both 32 and 202 is
        // added with 202 first and with 32 later, and the later add wins.
        if (MacRomanEncodingNames[i]) {
            macRomanReverseMap->add(MacRomanEncodingNames[i], static_cast<unsigned int>(i));
        }
    }
    baseDir = appendToPath(getHomeDir(), ".pdx");

    // The hashes made with 1 own their keys, so callers hand them a fresh string or a copy. These
    // containers must all exist before the configuration file is parsed, since its lines add to
    // them.
    nameToUnicode = new NameToCharCode(nameToUnicodeTab, nameToUnicodeByName, nameToUnicodeTabSize);
    cidToUnicodes = new GHash(1);
    unicodeCMapInverses = new GHash(1);
    unicodeToUnicodes = new GHash(1);
    residentUnicodeMaps = new GHash();
    unicodeMaps = new GHash(1);
    cMapDirs = new GHash(1);
    toUnicodeDirs = new GList();
    fontFiles = new GHash(1);
    fontDirs = new GList();
    ccFontFiles = new GHash(1);
    sysFonts = new SysFontList();

    psFile = nullptr;
    psPaperWidth = 612;
    psPaperHeight = 792;
    // The imageable area starts as the whole page, here 0,0 to 612,792. It is derived from the
    // paper size, so these lines must stay below the two that set it.
    psImageableLLX = psImageableLLY = 0;
    psImageableURX = psPaperWidth;
    psImageableURY = psPaperHeight;
    psCrop = 1;
    psExpandSmaller = 0;
    psShrinkLarger = 1;
    psCenter = 1;
    psDuplex = 0;
    psLevel = psLevel2;
    psFonts = new GHash(1);
    psNamedFonts16 = new GList();
    psFonts16 = new GList();
    psEmbedType1 = 1;
    psEmbedTrueType = 1;
    psEmbedCIDPostScript = 1;
    psEmbedCIDTrueType = 1;
    psFontPassthrough = 0;
    psPreload = 0;
    psOPI = 0;
    psASCIIHex = 0;
    psUncompressPreloadedImages = 0;
    psRasterResolution = 300;
    psRasterMono = 0;
    psAlwaysRasterize = 0;
    // String settings are heap objects even for defaults, because the destructor deletes them.
    // Those without a default are null, which delete accepts.
    textEncoding = new GString("Latin1");
    textEOL = eolUnix;
    textPageBreaks = 1;
    textKeepTinyChars = 0;
    initialZoom = new GString("125");
    continuousView = 0;
    enableT1lib = 1;
    enableFreeType = 1;
    disableFreeTypeHinting = 0;
    antialias = 1;
    vectorAntialias = 1;
    antialiasPrinting = 0;
    strokeAdjust = 1;
    screenType = screenUnset;
    screenSize = -1;
    screenDotRadius = -1;
    screenGamma = 1.0;
    screenBlackThreshold = 0.0;
    screenWhiteThreshold = 1.0;
    minLineWidth = 0.0;
    drawAnnotations = 1;
    overprintPreview = 0;
    launchCommand = nullptr;
    urlCommand = nullptr;
    movieCommand = nullptr;
    mapNumericCharNames = 1;
    mapUnknownCharNames = 0;
    keyBindings = new GList();
    // Appends to keyBindings, so the list has to be created first. Running before the file is read
    // lets bind and unbind lines work on the defaults.
    createDefaultKeyBindings();
    printCommands = 0;
    errQuiet = 0;

    cidToUnicodeCache = new CharCodeToUnicodeCache(4);
    unicodeToUnicodeCache = new CharCodeToUnicodeCache(4);
    unicodeMapCache = new UnicodeMapCache();
    cMapCache = new CMapCache();

    // The first four maps use range tables, the last two a conversion function. Each is keyed by
    // its own encoding name string, so a map must stay alive as long as its entry does.
    UnicodeMap* map;
    map = new UnicodeMap("Latin1", 0, latin1UnicodeMapRanges, latin1UnicodeMapLen);
    residentUnicodeMaps->add(map->getEncodingName(), map);
    map = new UnicodeMap("ASCII7", 0, ascii7UnicodeMapRanges, ascii7UnicodeMapLen);
    residentUnicodeMaps->add(map->getEncodingName(), map);
    map = new UnicodeMap("Symbol", 0, symbolUnicodeMapRanges, symbolUnicodeMapLen);
    residentUnicodeMaps->add(map->getEncodingName(), map);
    map =
        new UnicodeMap("ZapfDingbats", 0, zapfDingbatsUnicodeMapRanges, zapfDingbatsUnicodeMapLen);
    residentUnicodeMaps->add(map->getEncodingName(), map);
    map = new UnicodeMap("UTF-8", 1, &mapUTF8);
    residentUnicodeMaps->add(map->getEncodingName(), map);
    map = new UnicodeMap("UCS-2", 1, &mapUCS2);
    residentUnicodeMaps->add(map->getEncodingName(), map);

    // The named file, else the home folder's file. There is deliberately no fall-back to a
    // file in the working folder: whoever controls that folder would control the parser.
    FILE* f = nullptr;
    GString* fileName = nullptr;
    if (cfgFileName && cfgFileName[0]) {
        fileName = new GString(cfgFileName);
        if (!(f = fopen(fileName->getCString(), "r"))) {
            f = pdx_fopen_utf8(fileName->getCString(), "r");
        }
    }
    // Reached when no name was given and also when the named file could not be opened either way;
    // the latter falls back to the home folder without a message here. In the first case fileName
    // is still null and the delete does nothing.
    if (!f) {
        delete fileName;
        fileName = appendToPath(getHomeDir(), ".pdxrc");
        if (!(f = fopen(fileName->getCString(), "r"))) {
            f = pdx_fopen_utf8(fileName->getCString(), "r");
        }
    }
    if (f) {
        parseFile(fileName, f);
        fclose(f);
    }
    delete fileName;
    // Done last, once defaults and file settings are in place. A further object made while another
    // is registered leaves that one serving.
    if (!parserSettings) {
        parserSettings = this;
    }
}

// Tests each collection by whether its Unicode CMap is readable. With root "/r", Adobe-GB1 needs
// "/r/Adobe-GB1/UniGB-UTF32-H"; if that is absent, the collection gets neither a folder nor an
// inverse. A null or empty root changes nothing.
void GlobalParams::addSystemCMaps(const char* root) {
    // Adobe's collections with their Unicode CMaps: those the build bundles.
    static const struct {
        const char* collection;
        const char* unicodeCMap;
    } collections[] = {
        {"Adobe-CNS1", "UniCNS-UTF32-H"}, {"Adobe-GB1", "UniGB-UTF32-H"},
        {"Adobe-Japan1", "UniJIS-UTF32-H"}, {"Adobe-Korea1", "UniKS-UTF32-H"},
        {"Adobe-KR", "UniAKR-UTF32-H"},
    };
    if (!root || !root[0]) {
        return;
    }
    // Unlike the parsing of the file, this writes to the tables after construction, when other
    // threads may already be looking things up.
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& c : collections) {
        GString collection(c.collection);
        GString* folder = appendToPath(new GString(root), c.collection);
        // A copy is extended because folder itself is still needed below as the CMap folder.
        GString* unicodeCMap = appendToPath(folder->copy(), c.unicodeCMap);
        if (access(unicodeCMap->getCString(), R_OK) == 0) {
            // The two gaps are filled independently: a collection with a configured CMap folder
            // but no cidToUnicode file still gets the inverse. Existing entries are never
            // replaced, so on a second call with another root the first one keeps its collections.
            if (!cMapDirs->lookup(&collection)) {
                GList* list = new GList();
                list->append(folder->copy());
                cMapDirs->add(collection.copy(), list);
            }
            if (!cidToUnicodes->lookup(&collection) &&
                !unicodeCMapInverses->lookup(&collection)) {
                unicodeCMapInverses->add(collection.copy(), unicodeCMap);
                // The table now owns the string; clearing the pointer keeps the delete below from
                // freeing it.
                unicodeCMap = nullptr;
            }
        }
        delete unicodeCMap;
        delete folder;
    }
}

void GlobalParams::createDefaultKeyBindings() {
    // Viewer bindings kept for the configuration format's bind/unbind lines; nothing reads
    // them.
    const int ctxAny = 0;
    // The modifiers are part of what identifies a binding: code 0x1006 appears here once plain and
    // once with Ctrl, with different commands.
    keyBindings->append(new KeyBinding(0x1006, JXKeyModNone, ctxAny, "scrollToTopLeft"));
    keyBindings->append(new KeyBinding(0x1007, JXKeyModNone, ctxAny, "scrollToBottomRight"));
    keyBindings->append(new KeyBinding(0x1008, JXKeyModNone, ctxAny, "pageUp"));
    keyBindings->append(new KeyBinding(0x1009, JXKeyModNone, ctxAny, "pageDown"));
    keyBindings->append(new KeyBinding(0x100c, JXKeyModNone, ctxAny, "scrollUp(16)"));
    keyBindings->append(new KeyBinding(0x100d, JXKeyModNone, ctxAny, "scrollDown(16)"));
    keyBindings->append(new KeyBinding('+', JXKeyModNone, ctxAny, "zoomIn"));
    keyBindings->append(new KeyBinding('-', JXKeyModNone, ctxAny, "zoomOut"));
    keyBindings->append(new KeyBinding('n', JXKeyModNone, ctxAny, "nextPage"));
    keyBindings->append(new KeyBinding('p', JXKeyModNone, ctxAny, "prevPage"));
    keyBindings->append(new KeyBinding(0x1006, JXKeyModCtrl, ctxAny, "gotoPage(1)"));
    keyBindings->append(new KeyBinding('q', JXKeyModNone, ctxAny, "quit"));
    keyBindings->append(new KeyBinding('l', JXKeyModCtrl, ctxAny, "redraw", "scrollToTopLeft"));
}

GlobalParams::~GlobalParams() {
    // Unregisters first, so that the document layer isn't left with a pointer to a freed object.
    // If another object is registered, it stays.
    if (parserSettings == this) {
        parserSettings = nullptr;
    }
    freeBuiltinFontTables();

    delete macRomanReverseMap;
    delete baseDir;
    delete nameToUnicode;
    deleteHashOfStrings(cidToUnicodes);
    deleteHashOfStrings(unicodeCMapInverses);
    deleteHashOfStrings(unicodeToUnicodes);
    deleteHashOf(residentUnicodeMaps, [](void* val) { delete static_cast<UnicodeMap*>(val); });
    deleteHashOfStrings(unicodeMaps);
    // The values here are lists of folder strings, so each needs its strings freed as well as the
    // list itself.
    deleteHashOf(cMapDirs, [](void* val) { deleteGStringList(static_cast<GList*>(val)); });
    deleteGStringList(toUnicodeDirs);
    deleteHashOfStrings(fontFiles);
    deleteGStringList(fontDirs);
    deleteHashOfStrings(ccFontFiles);
    delete sysFonts;
    delete psFile;
    deleteHashOfStrings(psFonts);
    deleteListOf<PSFontParam16>(psNamedFonts16);
    deleteListOf<PSFontParam16>(psFonts16);
    delete textEncoding;
    delete initialZoom;
    delete launchCommand;
    delete urlCommand;
    delete movieCommand;
    deleteListOf<KeyBinding>(keyBindings);
    delete cidToUnicodeCache;
    delete unicodeToUnicodeCache;
    delete unicodeMapCache;
    delete cMapCache;
}

void GlobalParams::PDXSetupGlobalParams(const char* cfgFileName) {
    if (globalParams) {
        return;
    }
    // Threads that arrive together wait here until the one running the setup has finished, so they
    // all return with its result in place.
    std::call_once(setupOnce, [cfgFileName] { _PDXInitializeGlobalParams(cfgFileName); });
}

void GlobalParams::_PDXInitializeGlobalParams(const char* cfgFileName) {
    if (!cfgFileName) {
        std::cerr << "error, strMapFile == NULL.\n";
        return;
    }
    globalParams = new GlobalParams(cfgFileName);
    // Without the resource folder the program still reads CJK text in fonts that are not
    // embedded, from the CMaps the build took its own from.
    globalParams->addSystemCMaps(JX_SYSTEM_CMAP_DIR);
}

void GlobalParams::PDXDeleteGlobalParams() {
    // Returning before call_once matters: a call made before setup doesn't use up deleteOnce, and
    // a later one can still delete the object.
    if (!globalParams) {
        return;
    }
    std::call_once(deleteOnce, [] { _PDXDeleteGlobalParams(); });
}

void GlobalParams::_PDXDeleteGlobalParams() {
    delete globalParams;
    globalParams = nullptr;
    Object::memCheck(stderr);
}

//------------------------------------------------------------------------
// settings read by the system

int GlobalParams::getPrintCommands() {
    // The lock is held until the return value has been copied. The mutex isn't recursive, so code
    // that already holds it must read the field directly instead of calling this or the getters
    // below.
    std::lock_guard<std::mutex> lock(mutex);
    return printCommands;
}

int GlobalParams::getDrawAnnotations() {
    std::lock_guard<std::mutex> lock(mutex);
    return drawAnnotations;
}

int GlobalParams::getMapNumericCharNames() {
    std::lock_guard<std::mutex> lock(mutex);
    return mapNumericCharNames;
}

int GlobalParams::getMapUnknownCharNames() {
    std::lock_guard<std::mutex> lock(mutex);
    return mapUnknownCharNames;
}

Unicode GlobalParams::mapNameToUnicode(const char* charName) {
    return nameToUnicode->lookup(charName);
}

unsigned int GlobalParams::getMacRomanCharCode(char* charName) {
    return macRomanReverseMap->lookup(charName);
}
