// Lookups of the configuration: folders and files searched, and the caches of parsed maps.
#include "fonts/CMap_pdf.h"
#include "fonts/CharCodeToUnicode.h"
#include "fonts/GlobalParams.h"
#include "fonts/UnicodeMap.h"
#include "pdf/Error.h"
#include "pdf/GHash.h"
#include "pdf/GList.h"
#include "pdf/GString.h"
#include "pdf/gfile.h"

#include <cctype>
#include <cstring>

namespace {

// setupBaseFonts searches for t1FileName. ttFileName is null for Symbol and ZapfDingbats, so it
// has to be tested before use.
struct DisplayFontTabEntry {
    const char* name;
    const char* t1FileName;
    const char* ttFileName;
};

const DisplayFontTabEntry displayFontTab[] = {
    {"Courier", "n022003l.pfb", "cour.ttf"},
    {"Courier-Bold", "n022004l.pfb", "courbd.ttf"},
    {"Courier-BoldOblique", "n022024l.pfb", "courbi.ttf"},
    {"Courier-Oblique", "n022023l.pfb", "couri.ttf"},
    {"Helvetica", "n019003l.pfb", "arial.ttf"},
    {"Helvetica-Bold", "n019004l.pfb", "arialbd.ttf"},
    {"Helvetica-BoldOblique", "n019024l.pfb", "arialbi.ttf"},
    {"Helvetica-Oblique", "n019023l.pfb", "ariali.ttf"},
    {"Symbol", "s050000l.pfb", nullptr},
    {"Times-Bold", "n021004l.pfb", "timesbd.ttf"},
    {"Times-BoldItalic", "n021024l.pfb", "timesbi.ttf"},
    {"Times-Italic", "n021023l.pfb", "timesi.ttf"},
    {"Times-Roman", "n021003l.pfb", "times.ttf"},
    {"ZapfDingbats", "d050000l.pfb", nullptr},
};

// Searched from first to last, after the folder given to setupBaseFonts.
const char* const displayFontDirs[] = {
    "/usr/share/ghostscript/fonts",   "/usr/local/share/ghostscript/fonts",
    "/usr/share/fonts/default/Type1", "/usr/share/fonts/default/ghostscript",
    "/usr/share/fonts/type1/gsfonts",
};

// The order decides which file findFontFile takes when one folder holds several for the same font.
const char* const exts[] = {".pfa", ".pfb", ".ttf", ".ttc"};

bool endsWith(GString* s, const char* suffix) {
    int n = static_cast<int>(strlen(suffix));
    // The length test must come first, or the pointer could lie before the start of the string.
    return s->getLength() >= n && !strcmp(s->getCString() + s->getLength() - n, suffix);
}

bool equalIgnoringCase(GString* a, GString* b) {
    if (a->getLength() != b->getLength()) {
        return false;
    }
    for (int i = 0; i < a->getLength(); ++i) {
        // The casts matter for bytes from 0x80 up: where char is signed they would be negative,
        // which tolower does not allow.
        if (tolower(static_cast<unsigned char>(a->getChar(i))) !=
            tolower(static_cast<unsigned char>(b->getChar(i)))) {
            return false;
        }
    }
    return true;
}

} // namespace

//------------------------------------------------------------------------

SysFontInfo::SysFontInfo(GString* nameA, int boldA, int italicA, GString* pathA, SysFontType typeA,
                         int fontNumA)
    : name(nameA), bold(boldA), italic(italicA), path(pathA), type(typeA), fontNum(fontNumA) {}

// The object owns both strings, so code that hands out the path beyond its lifetime has to copy
// it, as findSystemFontFile does.
SysFontInfo::~SysFontInfo() {
    delete name;
    delete path;
}

// The flags are compared as numbers, and find asks with 0 or 1, so entries have to be stored with
// exactly these values.
bool SysFontInfo::match(SysFontInfo* fi) {
    return equalIgnoringCase(name, fi->name) && bold == fi->bold && italic == fi->italic;
}

bool SysFontInfo::match(GString* nameA, int boldA, int italicA) {
    return equalIgnoringCase(name, nameA) && bold == boldA && italic == italicA;
}

SysFontList::SysFontList() : fonts(new GList()) {}

// The list owns its entries; a pointer returned by find is dead after this.
SysFontList::~SysFontList() {
    for (int i = 0; i < fonts->getLength(); ++i) {
        delete static_cast<SysFontInfo*>(fonts->get(i));
    }
    delete fonts;
}

void SysFontList::addFont(SysFontInfo* fi) {
    fonts->append(fi);
}

// Reduces the name to a bare family plus two flags and then searches with growing tolerance.
// Stored names are matched against the reduced form, so an entry whose name contains a blank,
// comma or hyphen is not found. The result stays owned by the list.
SysFontInfo* SysFontList::find(GString* name) {
    GString* name2 = name->copy();
    // Deleting moves the next character to position i, so i advances only when a character is
    // kept.
    for (int i = 0; i < name2->getLength();) {
        char c = name2->getChar(i);
        if (c == ' ' || c == ',' || c == '-') {
            name2->del(i);
        } else {
            ++i;
        }
    }
    int bold = 0, italic = 0;
    struct Suffix {
        const char* text;
        int* flag;
    } suffixes[] = {{"MT", nullptr}, {"Regular", nullptr}, {"Italic", &italic},   {"Bold", &bold},
                    {"MT", nullptr}, {"PS", nullptr},      {"IdentityH", nullptr}};
    // One pass in table order: "TimesNewRomanPS-BoldMT" has already lost its hyphen, then loses
    // MT, Bold and PS, leaving "TimesNewRoman" with bold set. MT is listed twice for names like
    // "ArialMT-Bold", where it appears only once Bold is gone. The > keeps a name that consists of
    // nothing but a suffix from becoming empty.
    for (const Suffix& s : suffixes) {
        int n = static_cast<int>(strlen(s.text));
        if (name2->getLength() > n && endsWith(name2, s.text)) {
            name2->del(name2->getLength() - n, n);
            if (s.flag) {
                *s.flag = 1;
            }
        }
    }
    SysFontInfo* fi = nullptr;
    auto search = [&](int b, int it) -> SysFontInfo* {
        for (int i = 0; i < fonts->getLength(); ++i) {
            SysFontInfo* f = static_cast<SysFontInfo*>(fonts->get(i));
            if (f->match(name2, b, it)) {
                return f;
            }
        }
        return nullptr;
    };
    // Bold italic is tried as such, then as italic, then as plain. Bold alone or italic alone
    // falls back to plain.
    fi = search(bold, italic);
    if (!fi && bold) {
        fi = search(0, italic);
    }
    if (!fi && (bold || italic)) {
        fi = search(0, 0);
    }
    delete name2;
    return fi;
}

//------------------------------------------------------------------------

CharCodeToUnicode* GlobalParams::getCIDToUnicode(GString* collection) {
    std::lock_guard<std::mutex> lock(mutex);
    CharCodeToUnicode* ctu = cidToUnicodeCache->getCharCodeToUnicode(collection);
    if (ctu) {
        return ctu;
    }
    // A cidToUnicode file from the configuration takes precedence over an inverted CMap. A failed
    // load is not cached, so the next call tries again.
    if (GString* fileName = static_cast<GString*>(cidToUnicodes->lookup(collection))) {
        ctu = CharCodeToUnicode::parseCIDToUnicode(fileName, collection);
    } else if (GString* cMap = static_cast<GString*>(unicodeCMapInverses->lookup(collection))) {
        ctu = CharCodeToUnicode::parseInvertedUnicodeCMap(cMap, collection);
    }
    if (ctu) {
        cidToUnicodeCache->add(ctu);
    }
    return ctu;
}

CharCodeToUnicode* GlobalParams::getUnicodeToUnicode(GString* fontName) {
    std::lock_guard<std::mutex> lock(mutex);
    GHashIter* iter;
    GString* key;
    void* val;
    GString* fileName = nullptr;
    unicodeToUnicodes->startIter(&iter);
    while (unicodeToUnicodes->getNext(&iter, &key, &val)) {
        // The key may occur anywhere in the font name. If several keys fit, the first one the hash
        // iteration delivers wins, so overlapping keys have no defined priority.
        if (strstr(fontName->getCString(), key->getCString())) {
            // The loop is left before the iteration has run out, so the iterator has to be ended
            // by hand.
            unicodeToUnicodes->killIter(&iter);
            fileName = static_cast<GString*>(val);
            break;
        }
    }
    if (!fileName) {
        return nullptr;
    }
    // Cached under the file name, not the font name, so fonts that match the same entry share one
    // table.
    CharCodeToUnicode* ctu = unicodeToUnicodeCache->getCharCodeToUnicode(fileName);
    if (!ctu && (ctu = CharCodeToUnicode::parseUnicodeToUnicode(fileName))) {
        unicodeToUnicodeCache->add(ctu);
    }
    return ctu;
}

CMap_pdf* GlobalParams::getCMap(GString* collection, GString* cMapName) {
    // Uses a lock of its own because findCMapFile takes mutex, and a std::mutex must not be locked
    // twice by one thread. A load from within the cache can thus reach findCMapFile.
    std::lock_guard<std::mutex> lock(cMapCacheMutex);
    return cMapCache->getCMap(collection, cMapName);
}

// Takes no lock itself; both callers already hold mutex. dirs is null for a collection without
// folders. A name refused by isSafeName is never joined to a folder. The caller closes the
// returned file.
FILE* GlobalParams::findFileInDirs(GList* dirs, GString* name) {
    if (!dirs || !CMap_pdf::isSafeName(name)) {
        return nullptr;
    }
    for (int i = 0; i < dirs->getLength(); ++i) {
        GString* fileName =
            appendToPath(static_cast<GString*>(dirs->get(i))->copy(), name->getCString());
        FILE* f = openFile(fileName->getCString(), "r");
        delete fileName;
        if (f) {
            return f;
        }
    }
    return nullptr;
}

FILE* GlobalParams::findCMapFile(GString* collection, GString* cMapName) {
    std::lock_guard<std::mutex> lock(mutex);
    return findFileInDirs(static_cast<GList*>(cMapDirs->lookup(collection)), cMapName);
}

FILE* GlobalParams::findToUnicodeFile(GString* name) {
    std::lock_guard<std::mutex> lock(mutex);
    return findFileInDirs(toUnicodeDirs, name);
}

FILE* GlobalParams::getUnicodeMapFile(GString* encodingName) {
    std::lock_guard<std::mutex> lock(mutex);
    GString* fileName = static_cast<GString*>(unicodeMaps->lookup(encodingName));
    return fileName ? openFile(fileName->getCString(), "r") : nullptr;
}

UnicodeMap* GlobalParams::getResidentUnicodeMap(GString* encodingName) {
    UnicodeMap* map;
    {
        std::lock_guard<std::mutex> lock(mutex);
        map = static_cast<UnicodeMap*>(residentUnicodeMaps->lookup(encodingName));
    }
    // The caller receives a reference of its own to the resident map.
    if (map) {
        map->incRefCnt();
    }
    return map;
}

// Resident maps come first, so they hide a configured file of the same encoding name. The first
// lock is released before the cache lock is taken, and the two are not nested here.
UnicodeMap* GlobalParams::getUnicodeMap(GString* encodingName) {
    UnicodeMap* map = getResidentUnicodeMap(encodingName);
    if (!map) {
        std::lock_guard<std::mutex> lock(unicodeMapCacheMutex);
        map = unicodeMapCache->getUnicodeMap(encodingName);
    }
    return map;
}

UnicodeMap* GlobalParams::getUnicodeMap2(GString* encodingName) {
    return getUnicodeMap(encodingName);
}

UnicodeMap* GlobalParams::getTextEncoding() {
    return getUnicodeMap2(textEncoding);
}

// The caller owns the returned string. A fontFile entry is returned without testing that the file
// exists.
GString* GlobalParams::findFontFile(GString* fontName) {
    std::lock_guard<std::mutex> lock(mutex);
    GString* path = static_cast<GString*>(fontFiles->lookup(fontName));
    if (path) {
        return path->copy();
    }
    // Checked only after the table lookup, so a configured entry works with any name; the check
    // matters where the name becomes part of a path.
    if (!CMap_pdf::isSafeName(fontName)) {
        return nullptr;
    }
    for (int i = 0; i < fontDirs->getLength(); ++i) {
        GString* dir = static_cast<GString*>(fontDirs->get(i));
        for (const char* ext : exts) {
            GString* fileName = appendToPath(dir->copy(), fontName->getCString());
            fileName->append(ext);
            // Opened only to see whether the file can be read. All extensions are tried in one
            // folder before the next folder.
            FILE* f = openFile(fileName->getCString(), "rb");
            if (f) {
                fclose(f);
                return fileName;
            }
            delete fileName;
        }
    }
    return nullptr;
}

// The two outputs are written only when a font is found.
GString* GlobalParams::findSystemFontFile(GString* fontName, SysFontType* type, int* fontNum) {
    std::lock_guard<std::mutex> lock(mutex);
    SysFontInfo* fi = sysFonts->find(fontName);
    if (!fi) {
        return nullptr;
    }
    *type = fi->type;
    *fontNum = fi->fontNum;
    return fi->path->copy();
}

GString* GlobalParams::findCCFontFile(GString* collection) {
    std::lock_guard<std::mutex> lock(mutex);
    GString* path = static_cast<GString*>(ccFontFiles->lookup(collection));
    return path ? path->copy() : nullptr;
}

void GlobalParams::setupBaseFonts(char* dir) {
    for (const DisplayFontTabEntry& e : displayFontTab) {
        {
            // Entries from the configuration are left as they are. The lock covers just this
            // lookup and is not held while files are tried.
            std::lock_guard<std::mutex> lock(mutex);
            if (fontFiles->lookup(e.name)) {
                continue;
            }
        }
        GString* fileName = nullptr;
        FILE* f = nullptr;
        // Afterwards fileName and f are either both set or both null, so the next attempt can
        // start without leaking a path.
        auto tryDir = [&](const char* d) {
            fileName = appendToPath(new GString(d), e.t1FileName);
            if (!(f = fopen(fileName->getCString(), "rb"))) {
                f = pdx_fopen_utf8(fileName->getCString(), "rb");
            }
            if (!f) {
                delete fileName;
                fileName = nullptr;
            }
        };
        if (dir) {
            tryDir(dir);
        }
        for (const char* d : displayFontDirs) {
            // Tested at the start of each round, so a hit in the caller's folder skips this list
            // entirely.
            if (f) {
                break;
            }
            tryDir(d);
        }
        if (!f) {
            error(catConfig, -1, "No display font for '{0:s}'", e.name);
            continue;
        }
        fclose(f);
        std::lock_guard<std::mutex> lock(mutex);
        // The table takes over the path, which is why it is not deleted here.
        fontFiles->add(new GString(e.name), fileName);
    }
}
