/*
 * Turns a Type 0 font dictionary into a font object that decodes strings into CIDs, Unicode and
 * glyph metrics, and builds the table of fonts that a resource dictionary names. The GfxCIDFont
 * constructor reads the descendant font, Unicode map, encoding CMap, CID-to-glyph table and widths
 * in turn, and sets ok once all of that is done. Width exceptions are sorted after loading because
 * getNextChar finds them by binary search. GfxFontDict fills its slots from a cache or by making
 * fonts, and a flag per slot records whether the font goes back to the cache or is deleted.
 * Lookups by tag then scan those slots, some of which may be null.
 */
#include "fonts/CMap_pdf.h"
#include "fonts/GfxFont.h"
#include "fonts/GfxFontCache.h"
#include "fonts/GlobalParams.h"
#include "pdf/Array.h"
#include "pdf/Dict.h"
#include "pdf/Error.h"
#include "pdf/GString.h"
#include "pdf/Stream.h"
#include "pdf/gmem.h"

#include <algorithm>
#include <cstring>

namespace {

// Orders horizontal width entries by the first CID of their range, the order that the binary
// search in getNextChar depends on.
struct cmpWidthExcepFunctor {
    bool operator()(const GfxFontCIDWidthExcep& w1, const GfxFontCIDWidthExcep& w2) const {
        return w1.first < w2.first;
    }
};

// The same ordering for vertical entries, which live in a separate array with its own element
// type.
struct cmpWidthExcepVFunctor {
    bool operator()(const GfxFontCIDWidthExcepV& w1, const GfxFontCIDWidthExcepV& w2) const {
        return w1.first < w2.first;
    }
};

// Array sizes rounded up to a multiple of 16, with overflow refused.
int roundUp16(long long n) {
    // Adding 15 and clearing the low four bits rounds up: 1 gives 16, 16 stays 16 and 17 gives 32.
    // The sum is done in 64 bits, so the limit is tested before the value is narrowed to int.
    long long r = (n + 15) & ~15LL;
    if (r > 0x7FFFFFF) {
        throw GMemException();
    }
    return (int)r;
}

// Reads `count` numbers of `array` from index `at`; false when one of them is not a number.
bool readNumbers(Object* array, int at, int count, double* values) {
    // A non-number doesn't end the loop, so on a false result the values may be partly written and
    // callers must not use them.
    bool ok = true;
    for (int k = 0; k < count; ++k) {
        Object obj;
        if (array->arrayGet(at + k, &obj)->isNum()) {
            values[k] = obj.getNum();
        } else {
            ok = false;
        }
        obj.free();
    }
    return ok;
}

// These two overloads let the readWidthExceps template store either kind of entry. PDF gives the
// metrics in thousandths of a text unit, so 500 becomes 0.5.
void setWidthValues(GfxFontCIDWidthExcep* e, const double* v) {
    e->width = v[0] * 0.001;
}

// The three numbers come in W2 order: vertical advance, then the x and y of the position vector.
// For example, -1000 500 880 gives height -1, vx 0.5 and vy 0.88.
void setWidthValues(GfxFontCIDWidthExcepV* e, const double* v) {
    e->height = v[0] * 0.001;
    e->vx = v[1] * 0.001;
    e->vy = v[2] * 0.001;
}

// Appends the exceptions of a W array (`group` 1: a width) or a W2 array (`group` 3: height
// and position vector): "first last values" covers a range of codes, "first [values ...]"
// consecutive codes. Elements out of place are reported with `bad` and passed over.
template <typename Excep>
void readWidthExceps(Object* array, int group, const char* bad, Excep** exceps, int* nExceps) {
    // Capacity is tracked locally and starts at zero, so the caller must pass a null array and a
    // zero count. Growth may move the array, which is why entry pointers are taken only after
    // reserve has run.
    int excepsSize = 0;
    auto reserve = [&](long long need) {
        if (need > excepsSize) {
            excepsSize = roundUp16(need);
            *exceps = (Excep*)greallocn(*exceps, excepsSize, sizeof(Excep));
        }
    };
    double v[3];
    Object obj2, obj3;
    int n = array->arrayGetLength();
    int i = 0;
    // An entry needs at least two elements, so a lone trailing element ends the loop without a
    // report.
    while (i + 1 < n) {
        array->arrayGet(i, &obj2);
        array->arrayGet(i + 1, &obj3);
        if (obj2.isInt() && obj3.isInt()) {
            // The last value of a range entry sits at index i + 1 + group and must lie inside the
            // array. With W = [1 5 500], i is 0 and 2 < 3 holds, so CIDs 1 to 5 get width 0.5 and
            // i moves on to 3.
            if (i + 1 + group < n) {
                if (readNumbers(array, i + 2, group, v)) {
                    reserve((long long)*nExceps + 1);
                    Excep* e = &(*exceps)[*nExceps];
                    e->first = (CharCode)obj2.getInt();
                    e->last = (CharCode)obj3.getInt();
                    setWidthValues(e, v);
                    ++*nExceps;
                } else {
                    error(catSyntaxError, -1, bad);
                }
                i += 2 + group;
            } else {
                error(catSyntaxError, -1, bad);
                ++i;
            }
        } else if (obj2.isInt() && obj3.isArray()) {
            // One reservation covers every group the inner array can hold, so the loop below
            // appends without checking capacity. For example, 10 [500 600] yields two entries: CID
            // 10 with 0.5 and CID 11 with 0.6.
            int m = obj3.arrayGetLength();
            reserve((long long)*nExceps + m / group);
            CharCode c = (CharCode)obj2.getInt();
            // A final incomplete group, such as two leftover numbers in a W2 list, is ignored.
            for (int j = 0; j + group <= m; j += group) {
                if (readNumbers(&obj3, j, group, v)) {
                    Excep* e = &(*exceps)[*nExceps];
                    e->first = e->last = c;
                    setWidthValues(e, v);
                    ++*nExceps;
                    ++c;
                } else {
                    error(catSyntaxError, -1, bad);
                }
            }
            i += 2;
        } else {
            error(catSyntaxError, -1, bad);
            // Advancing by one element lets the second of the pair start the next entry. In [/X 3
            // [500]] the pair /X, 3 is rejected, and then 3 [500] is read normally.
            ++i;
        }
        obj3.free();
        obj2.free();
    }
}

} // namespace

GfxCIDFont::GfxCIDFont(XRef* xref, char* tagA, Ref idA, GString* nameA, GfxFontType typeA,
                       Ref embeddedFontIDA, Dict* fontDict)
    : GfxFont(tagA, idA, nameA, typeA, embeddedFontIDA), collection(nullptr), cMap(nullptr),
      hasToUnicode(1), cidToGID(nullptr), cidToGIDLen(0) {
    // These defaults hold when DW, DW2, W and W2 are absent. They are set ahead of the first early
    // return because the destructor frees both exception arrays whichever way construction ended.
    widths.defWidth = 1.0;
    widths.defHeight = -1.0;
    widths.defVY = 0.880;
    widths.exceps = nullptr;
    widths.nExceps = 0;
    widths.excepsV = nullptr;
    widths.nExcepsV = 0;
    ascent = 0.95;
    descent = -0.35;

    Object obj1, desFontDictObj, obj2, obj3;

    // Descendant font.
    if (!fontDict->lookup("DescendantFonts", &obj1)->isArray() || obj1.arrayGetLength() == 0) {
        error(catSyntaxError, -1, "Missing or empty DescendantFonts entry in Type 0 font");
        obj1.free();
        return;
    }
    if (!obj1.arrayGet(0, &desFontDictObj)->isDict()) {
        error(catSyntaxError, -1, "Bad descendant font in Type 0 font");
        desFontDictObj.free();
        obj1.free();
        return;
    }
    obj1.free();
    Dict* desFontDict = desFontDictObj.getDict();

    readFontDescriptor(xref, desFontDict);

    // Character collection.
    if (!desFontDict->lookup("CIDSystemInfo", &obj1)->isDict()) {
        error(catSyntaxError, -1, "Missing CIDSystemInfo dictionary in Type 0 descendant font");
        obj1.free();
        desFontDictObj.free();
        return;
    }
    obj1.getDict()->lookup("Registry", &obj2);
    obj1.getDict()->lookup("Ordering", &obj3);
    if (!obj2.isString() || !obj3.isString()) {
        error(catSyntaxError, -1, "Invalid CIDSystemInfo dictionary in Type 0 descendant font");
        obj3.free();
        obj2.free();
        obj1.free();
        desFontDictObj.free();
        return;
    }
    // The name is joined as Registry-Ordering, for instance Adobe-Japan1. It selects the Unicode
    // map below and is also handed to the CMap parser, so it has to exist before either step.
    collection = obj2.getString()->copy()->append('-')->append(obj3.getString());
    obj3.free();
    obj2.free();
    obj1.free();

    // Unicode map: the font's ToUnicode keyed by code, else a collection map keyed by CID. A
    // CMap's codes run to four bytes (UTF-8 code spaces among them), and so do the ToUnicode
    // map's: its ranges are not cut at two bytes.
    if (!(toUnicode = readToUnicodeCMap(fontDict, 32, nullptr))) {
        // Remembers which key the map takes: with the font's own ToUnicode, getNextChar looks up
        // the character code, otherwise the CID.
        hasToUnicode = 0;
        if (!collection->cmp("Adobe-Identity") || !collection->cmp("Adobe-UCS")) {
            toUnicode = CharCodeToUnicode::makeIdentityMapping();
        } else if (globalParams && (toUnicode = globalParams->getCIDToUnicode(collection))) {
            // a counted reference of the configuration's cached map
        } else {
            error(catSyntaxError, -1, "Unknown character collection '{0:t}'", collection);
        }
    }

    // Unicode-to-Unicode remapping configured for the font name. The map may be a cached one
    // that other fonts and threads read, so the remapping goes into a private copy.
    CharCodeToUnicode* utu =
        (name && globalParams) ? globalParams->getUnicodeToUnicode(name) : nullptr;
    if (utu) {
        if (toUnicode) {
            if (toUnicode->isIdentity()) {
                // The identity map has no table to remap; the configured map replaces it.
                toUnicode->decRefCnt();
                // Ownership of the reference moves to toUnicode. Clearing utu keeps the decRefCnt
                // below from releasing it a second time.
                toUnicode = utu;
                utu = nullptr;
            } else {
                CharCodeToUnicode* own = toUnicode->copy();
                toUnicode->decRefCnt();
                toUnicode = own;
                Unicode uBuf[8], uBuf2[8];
                for (CharCode c = 0; c < toUnicode->getLength(); ++c) {
                    if (toUnicode->mapToUnicode(c, uBuf, 8) > 0) {
                        // Only the first character of a code's current mapping is looked up. Codes
                        // with no mapping, or whose first character the configured map doesn't
                        // cover, keep what they had.
                        int n = utu->mapToUnicode(uBuf[0], uBuf2, 8);
                        if (n > 0) {
                            toUnicode->setMapping(c, uBuf2, n);
                        }
                    }
                }
            }
        } else {
            toUnicode = utu;
            utu = nullptr;
        }
        if (utu) {
            utu->decRefCnt();
        }
    }

    // Encoding CMap.
    if (fontDict->lookup("Encoding", &obj1)->isNull()) {
        error(catSyntaxError, -1, "Missing Encoding entry in Type 0 font");
        obj1.free();
        desFontDictObj.free();
        return;
    }
    // From here on cMap may be set, and the remaining steps assume it is. An early return before
    // this point leaves it null, which getWMode, getNextChar and getCollection each handle.
    cMap = CMap_pdf::parse(nullptr, collection, &obj1);
    obj1.free();
    if (!cMap) {
        desFontDictObj.free();
        return;
    }

    // CIDToGIDMap (TrueType-based fonts only).
    if (type == fontCIDType2 || type == fontCIDType2OT) {
        // Identity or a missing entry leaves cidToGID null with length 0, so no table is built for
        // the one-to-one case.
        desFontDict->lookup("CIDToGIDMap", &obj1);
        if (obj1.isStream()) {
            int size = 64;
            cidToGID = (int*)gmallocn(size, sizeof(int));
            cidToGIDLen = 0;
            Stream* str = obj1.getStream();
            str->reset();
            int c1, c2;
            // Each glyph index is two bytes, high byte first, and its position in the stream is
            // the CID: bytes 0x01 0x02 give glyph 258. An odd last byte is dropped.
            while ((c1 = str->getChar()) != -1 && (c2 = str->getChar()) != -1) {
                if (cidToGIDLen == size) {
                    if (size >= 0x1000000) {
                        break; // 16 million CIDs: far past any real font
                    }
                    size *= 2;
                    cidToGID = (int*)greallocn(cidToGID, size, sizeof(int));
                }
                cidToGID[cidToGIDLen++] = (c1 << 8) + c2;
            }
            str->close();
        } else if (!obj1.isName("Identity") && !obj1.isNull()) {
            error(catSyntaxError, -1, "Invalid CIDToGIDMap entry in CID font");
        }
        obj1.free();
    }

    readWidths(xref, desFontDict);
    readVerticalWidths(xref, desFontDict);

    desFontDictObj.free();
    // Set last, so a constructor that returned early never reaches it. GfxFontDict::fill tests
    // isOk and deletes a newly made font that fails.
    ok = 1;
}

void GfxCIDFont::readWidths(XRef* xref, Dict* desFontDict) {
    (void)xref;
    Object obj1;
    if (desFontDict->lookup("DW", &obj1)->isInt()) {
        widths.defWidth = obj1.getInt() * 0.001;
    }
    obj1.free();
    if (desFontDict->lookup("W", &obj1)->isArray()) {
        readWidthExceps(&obj1, 1, "Bad widths array in Type 0 font", &widths.exceps,
                        &widths.nExceps);
        // Entries may appear in any order in the file, while getNextChar needs them ascending by
        // first CID.
        std::sort(widths.exceps, widths.exceps + widths.nExceps, cmpWidthExcepFunctor());
    }
    obj1.free();
    // A default width of 0 that no entry of W overrides: the content places each glyph.
    zeroWidths = widths.defWidth == 0;
    for (int i = 0; i < widths.nExceps && zeroWidths; ++i) {
        zeroWidths = widths.exceps[i].width == 0;
    }
}

void GfxCIDFont::readVerticalWidths(XRef* xref, Dict* desFontDict) {
    (void)xref;
    Object obj1, obj2;
    if (desFontDict->lookup("DW2", &obj1)->isArray() && obj1.arrayGetLength() == 2) {
        // DW2 holds the origin's vertical position first and the vertical advance second. [880
        // -1000] gives defVY 0.88 and defHeight -1, and an element that isn't a number leaves its
        // default in place.
        if (obj1.arrayGet(0, &obj2)->isNum()) {
            widths.defVY = obj2.getNum() * 0.001;
        }
        obj2.free();
        if (obj1.arrayGet(1, &obj2)->isNum()) {
            widths.defHeight = obj2.getNum() * 0.001;
        }
        obj2.free();
    }
    obj1.free();
    if (desFontDict->lookup("W2", &obj1)->isArray()) {
        readWidthExceps(&obj1, 3, "Bad widths (W2) array in Type 0 font", &widths.excepsV,
                        &widths.nExcepsV);
        std::sort(widths.excepsV, widths.excepsV + widths.nExcepsV, cmpWidthExcepVFunctor());
    }
    obj1.free();
}

// The Unicode map and the CMap are counted references, possibly shared with other holders, so they
// are released rather than deleted. The collection string and the three arrays belong to this font
// alone.
GfxCIDFont::~GfxCIDFont() {
    delete collection;
    if (cMap) {
        cMap->decRefCnt();
    }
    if (toUnicode) {
        toUnicode->decRefCnt();
    }
    gfree(widths.exceps);
    gfree(widths.excepsV);
    gfree(cidToGID);
}

int GfxCIDFont::getWMode() {
    return cMap ? cMap->getWMode() : 0;
}

// Decodes one character from s and returns the number of bytes it took. The code handed back is
// the CID, not the raw character code, and the metrics are looked up by that CID too.
int GfxCIDFont::getNextChar(char* s, int len, CharCode* code, Unicode* u, int uSize, int* uLen,
                            double* dx, double* dy, double* ox, double* oy) {
    if (!cMap) {
        *code = 0;
        *uLen = 0;
        *dx = *dy = 0;
        // Reporting one byte consumed lets a loop over the string keep advancing.
        return 1;
    }
    CharCode c;
    int n;
    CharCode cid = cMap->getCID(s, len, &c, &n);
    *code = cid;
    if (toUnicode) {
        *uLen = toUnicode->mapToUnicode(hasToUnicode ? c : cid, u, uSize);
    } else {
        *uLen = 0;
        if (uSize > 0) {
            u[0] = cid;
        }
    }
    // When the configuration asks for it, a character with no Unicode value is reported as its own
    // CID number instead of as nothing.
    if (uSize > 0 && *uLen == 0 && globalParams && globalParams->getMapUnknownCharNames()) {
        u[0] = cid;
        *uLen = 1;
    }

    double w, h, vx, vy;
    if (cMap->getWMode() == 0) {
        w = widths.defWidth;
        h = vx = vy = 0;
        // Testing the first entry establishes the search invariant: entry a starts at or before
        // cid, and entry b, if there is one, starts after it. With starts 1, 10, 20 and cid 12, a
        // goes to 1, b goes to 2, and the search stops on the entry starting at 10.
        if (widths.nExceps > 0 && cid >= widths.exceps[0].first) {
            int a = 0, b = widths.nExceps;
            while (b - a > 1) {
                int m = (a + b) / 2;
                if (widths.exceps[m].first <= cid) {
                    a = m;
                } else {
                    b = m;
                }
            }
            // The search compared only range starts, so a CID in the gap after this range still
            // has to be ruled out; it keeps the default width.
            if (cid <= widths.exceps[a].last) {
                w = widths.exceps[a].width;
            }
        }
    } else {
        // In vertical writing the pen moves by h alone, and (vx, vy) gives the glyph's origin
        // offset. The search is the same as above, on the vertical entries.
        w = 0;
        h = widths.defHeight;
        vx = widths.defWidth / 2;
        vy = widths.defVY;
        if (widths.nExcepsV > 0 && cid >= widths.excepsV[0].first) {
            int a = 0, b = widths.nExcepsV;
            while (b - a > 1) {
                int m = (a + b) / 2;
                if (widths.excepsV[m].first <= cid) {
                    a = m;
                } else {
                    b = m;
                }
            }
            if (cid <= widths.excepsV[a].last) {
                h = widths.excepsV[a].height;
                vx = widths.excepsV[a].vx;
                vy = widths.excepsV[a].vy;
            }
        }
    }
    *dx = w;
    *dy = h;
    *ox = vx;
    *oy = vy;
    return n;
}

// The caller gets its own counted reference, to be released with decRefCnt. Null means the font
// has no Unicode map.
CharCodeToUnicode* GfxCIDFont::getToUnicode() {
    if (toUnicode) {
        toUnicode->incRefCnt();
    }
    return toUnicode;
}

GString* GfxCIDFont::getCollection() {
    return cMap ? cMap->getCollection() : nullptr;
}

//------------------------------------------------------------------------------------------------

GfxFontDict::GfxFontDict(XRef* xref, Ref* fontDictRef, Dict* fontDict, GfxFontCache* cacheA)
    : cache(cacheA) {
    numFonts = fontDict->getLength();
    // The trailing parentheses zero both arrays. If fill throws halfway, release then finds null
    // and false in the slots not yet reached.
    fonts = numFonts > 0 ? new GfxFont*[numFonts]() : nullptr;
    kept = numFonts > 0 ? new bool[numFonts]() : nullptr;
    try {
        fill(xref, fontDictRef, fontDict);
    } catch (...) {
        // The destructor will not run: give back what was made or borrowed so far.
        release();
        throw;
    }
}

void GfxFontDict::fill(XRef* xref, Ref* fontDictRef, Dict* fontDict) {
    for (int i = 0; i < numFonts; ++i) {
        Object obj1, obj2;
        // Fetches the entry without resolving it, because the reference itself identifies the font
        // in the cache.
        fontDict->getValNF(i, &obj1);
        // A kept font was made from this object's dictionary: it is not read again.
        if (cache && obj1.isRef()) {
            if (GfxFont* font = cache->takeKept(fontDict->getKey(i), obj1.getRef())) {
                kept[i] = true;
                fonts[i] = font;
                obj1.free();
                continue;
            }
        }
        obj1.fetch(xref, &obj2);
        if (!obj2.isDict()) {
            error(catSyntaxError, -1, "font resource is not a dictionary");
        } else {
            Ref r;
            if (obj1.isRef()) {
                r = obj1.getRef();
            } else if (fontDictRef) {
                // A font written directly in the dictionary has no object number, so an ID is made
                // from its position and its dictionary's number. The entry at index 2 of
                // dictionary object 57 gets num 2, gen 100057.
                r.num = i;
                r.gen = 100000 + fontDictRef->num;
            } else {
                r.num = i;
                r.gen = GfxFont::unplacedFontGen;
            }
            GfxFont* font;
            // Only an indirect font is the same object on every page that names it.
            if (cache && obj1.isRef()) {
                font = cache->take(xref, fontDict->getKey(i), r, obj2.getDict(), &kept[i]);
            } else {
                font = GfxFont::makeFont(xref, fontDict->getKey(i), r, obj2.getDict());
            }
            // A kept font belongs to the cache and must not be deleted here. A new font that
            // failed to load leaves a null slot, which lookup skips.
            if (font && !kept[i] && !font->isOk()) {
                delete font;
                font = nullptr;
            }
            fonts[i] = font;
        }
        obj2.free();
        obj1.free();
    }
}

GfxFontDict::~GfxFontDict() {
    release();
}

// Shared by the destructor and the constructor's failure path. A kept flag is set only where cache
// is non-null, so giveBack needs no check of its own.
void GfxFontDict::release() {
    for (int i = 0; i < numFonts; ++i) {
        if (kept[i]) {
            cache->giveBack(fonts[i]);
        } else {
            delete fonts[i];
        }
    }
    delete[] fonts;
    delete[] kept;
    fonts = nullptr;
    kept = nullptr;
    numFonts = 0;
}

GfxFont* GfxFontDict::lookup(char* tag) {
    if (!tag) {
        return nullptr;
    }
    // Every Tf comes here: the tag's length is taken once and each font's tag compared in
    // place, which is what matches() tells, without two calls per font. Tags of one length
    // mostly differ in their last byte (F1, F2, ...), so that is looked at first.
    size_t len = strlen(tag);
    // An empty tag is handled apart because tag[len - 1] below would read before the start of the
    // string.
    if (len == 0) {
        for (int i = 0; i < numFonts; ++i) {
            if (fonts[i] && fonts[i]->getTag()->getLength() == 0) {
                return fonts[i];
            }
        }
        return nullptr;
    }
    char last = tag[len - 1];
    for (int i = 0; i < numFonts; ++i) {
        GfxFont* font = fonts[i];
        if (font) {
            GString* t = font->getTag();
            // The length test comes first, since it makes index len - 1 valid in the font's tag.
            // For F12 the order is length 3, last byte 2, then the two bytes F1. The first
            // matching slot wins.
            if ((size_t)t->getLength() == len && t->getCString()[len - 1] == last &&
                memcmp(t->getCString(), tag, len - 1) == 0) {
                return font;
            }
        }
    }
    return nullptr;
}
