/*
 * Builds a font object from a PDF font dictionary and finds out what its embedded program is and
 * whether that program is damaged. makeFont drives the work: getFontType settles the type from the
 * dictionary, the descriptor and the program's own bytes, the type picks the class to construct,
 * and checkEmbeddedProgram then reads the program through or an earlier result is replayed. Damage
 * is noted on the font rather than reported as failure, so a font with a broken program is still
 * returned. The rest is the base class shared by simple and CID fonts: descriptor reading,
 * ToUnicode and font file loading, and the names and flags that a scanner may replace, store and
 * put back. Replacing names renews a stamp and ends the font's fresh state.
 */
#include "fonts/GfxFont.h"

#include "fonts/FoFiIdentifier.h"
#include "fonts/internal/FontArrays.h"
#include "pdf/Array.h"
#include "pdf/Dict.h"
#include "pdf/Error.h"
#include "pdf/GString.h"
#include "pdf/Lexer.h"
#include "pdf/Parser.h"
#include "pdf/Stream.h"
#include "pdf/gmem.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace {

// The least weight a descriptor gives a bold face: 600 is semibold, 400 regular and 500 medium.
constexpr double kBoldFontWeightMin = 600;

// Callback form of getChar for FoFiIdentifier. It moves the stream forward, so the stream must be
// reset before identification starts.
int readFromStream(void* data) {
    return ((Stream*)data)->getChar();
}

} // namespace

// The new font takes nameA over and frees it in its destructor. The name is null when BaseFont is
// missing or is not a name.
GfxFont* GfxFont::makeFont(XRef* xref, char* tagA, Ref idA, Dict* fontDict,
                           ProgramCheck* check) {
    GString* nameA = nullptr;
    Object obj1;
    fontDict->lookup("BaseFont", &obj1);
    if (obj1.isName()) {
        // All its bytes: a name in UTF-16 holds NUL bytes.
        const char* n = obj1.getName();
        int length = (int)obj1.getNameLength();
        // Only what follows the first star is kept: for "AB*Times", length is 8 and star + 1 - n
        // is 3, so 5 bytes, "Times", remain. strchr stops at a NUL, so a star behind one is not
        // found and the name is kept whole.
        const char* star = strchr(n, '*');
        nameA = star ? new GString(star + 1, length - (int)(star + 1 - n)) : new GString(n, length);
    }
    obj1.free();

    Ref embID;
    GfxFontType typeA = getFontType(xref, fontDict, &embID);
    // The choice rests on the order of GfxFontType: the values after fontTrueTypeOT (6) are the
    // CID types. A type inserted in the wrong half of the enum would be built as the wrong class.
    // fontUnknownType is 0 and so gives a Gfx8BitFont.
    GfxFont* font = typeA > fontTrueTypeOT
                        ? (GfxFont*)new GfxCIDFont(xref, tagA, idA, nameA, typeA, embID, fontDict)
                        : (GfxFont*)new Gfx8BitFont(xref, tagA, idA, nameA, typeA, embID, fontDict);
    // A known check with a null part means the program was read before and nothing was found, so
    // nothing is noted and nothing is read.
    if (check && check->known) {
        if (check->part)
            font->noteDamage(check->part, check->how);
    } else {
        // This has to follow construction, because for a Type 3 font it walks the glyph procedures
        // held by the finished Gfx8BitFont.
        font->checkEmbeddedProgram(xref, check);
    }
    return font;
}

namespace {

// How a glyph procedure breaks off inside a string, array or dictionary, which takes the rest
// of the glyph with it; null for one read to its end. Inline image data is not read as tokens:
// a procedure that holds a picture counts as read.
const char* unclosedInProcedure(XRef* xref, Object* proc) {
    // The lexer pointer is kept because it is asked after the loop whether its last token was left
    // open, which the parser's own answer does not cover.
    Lexer* lexer = new Lexer(xref, proc);
    lexer->setReadAhead();
    Parser parser(xref, lexer, 0);
    parser.setOperatorsEndCollections();
    Object token;
    while (!parser.getObj(&token)->isEOF()) {
        // The test comes before free(), which gives up the token's content.
        const bool inlineImage = token.isCmd("ID");
        token.free();
        if (inlineImage) {
            return nullptr;
        }
    }
    token.free();
    // An open collection is reported ahead of an open token, so a string that breaks off within an
    // array counts as the array's damage.
    const char* kind =
        parser.unclosedCollection() ? parser.unclosedCollection() : lexer->unclosedToken();
    if (kind == nullptr) {
        return nullptr;
    }
    // The kind is turned into fixed literals because the damage fields store the bare pointer and
    // nothing copies or frees the text. Any kind not matched here falls through to the dictionary
    // wording.
    if (strcmp(kind, "string") == 0) {
        return "break off inside a string";
    }
    if (strcmp(kind, "hex string") == 0) {
        return "break off inside a hex string";
    }
    if (strcmp(kind, "array") == 0) {
        return "break off inside an array";
    }
    return "break off inside a dictionary";
}

} // namespace

// Works in stages, each of which may end the check: Type 3 glyph procedures, decoding of the
// embedded file, the sfnt table directory, and last the declared length. The font must be fully
// constructed, since its type decides the cast to Gfx8BitFont.
void GfxFont::checkEmbeddedProgram(XRef* xref, ProgramCheck* check) {
    ProgramCheck found;
    found.known = true;
    // The result for the caller is gathered apart from the font's own damage fields. The font may
    // already carry ToUnicode damage from its construction, which makes its noteDamage ignore
    // later calls, yet the program's damage still has to reach check.
    auto noteDamage = [&](const char* part, const char* how) {
        if (!found.part) {
            found.part = part;
            found.how = how;
        }
        this->noteDamage(part, how);
    };
    // Filled on every return, the program reading the same each time; a read cut off by what
    // it threw (memory running out) tells nothing.
    struct Keep {
        ProgramCheck* check;
        ProgramCheck& found;
        // The count at entry is compared with the count at destruction: equal means a normal
        // return, higher means this call is being unwound. Comparing with zero instead would fail
        // if the call itself ran during another unwinding.
        int thrown = std::uncaught_exceptions();
        ~Keep() {
            if (check && std::uncaught_exceptions() == thrown)
                *check = found;
        }
    } keep{check, found};
    // A Type 3 font's program is its glyph procedures.
    Dict* procs = type == fontType3 ? ((Gfx8BitFont*)this)->getCharProcs() : nullptr;
    // Setting procs to null in the body ends the loop at the first damaged procedure, as one
    // finding is enough.
    for (int i = 0; procs && i < procs->getLength(); ++i) {
        Object proc;
        if (procs->getVal(i, &proc)->isStream()) {
            Stream* str = proc.getStream();
            str->reset();
            char block[4096];
            // The bytes are thrown away. The reading is there to make the filters decode
            // everything, after which they can say whether they met damage.
            while (str->getBlock(block, (int)sizeof(block)) > 0) {
            }
            bool damaged = FilterStream::chainMetDamage(str);
            str->close();
            if (damaged) {
                noteDamage("glyph procedures", "could not all be decoded to their end");
                procs = nullptr;
            } else if (const char* how = unclosedInProcedure(xref, &proc)) {
                // Syntax is looked at only when the data decoded properly, so a decoding fault is
                // not reported as an unclosed string or array.
                noteDamage("glyph procedures", how);
                procs = nullptr;
            }
        }
        proc.free();
    }
    if (embeddedFontID.num < 0 || !xref) {
        return;
    }
    Object refObj, strObj;
    refObj.initRef(embeddedFontID.num, embeddedFontID.gen);
    if (!refObj.fetch(xref, &strObj)->isStream()) {
        strObj.free();
        refObj.free();
        return;
    }
    // Read through to its end: a changed byte in compressed data shows only at the end, where
    // the checksum is. Only the head of the program is kept, for the sfnt table directory.
    Stream* str = strObj.getStream();
    Object length1;
    // Stays -1 when Length1 is missing or not an integer, which turns off the length comparison at
    // the end.
    long long declared = -1;
    if (str->getDict() && str->getDict()->lookup("Length1", &length1)->isInt()) {
        declared = length1.getInt();
    }
    length1.free();
    str->reset();
    std::string head;
    const size_t headMax = 4096;
    long long total = 0;
    char block[16384];
    int n;
    while ((n = str->getBlock(block, (int)sizeof(block))) > 0) {
        // With a first block of 16384 bytes, head takes 4096 and later blocks add only to total.
        if (head.size() < headMax) {
            head.append(block, std::min((size_t)n, headMax - head.size()));
        }
        total += n;
        if (total > maxEmbeddedFontFileSize) {
            break;
        }
    }
    bool decodeDamaged = FilterStream::chainMetDamage(str);
    str->close();
    strObj.free();
    refObj.free();
    if (decodeDamaged) {
        noteDamage("program", "could not be decoded to its end");
        return;
    }
    // An sfnt program whose tables reach past its end was cut short; so was one shorter than
    // the length its dictionary gives (which counts the program's own bytes).
    auto u16 = [&](size_t at) {
        // The casts to unsigned char matter where char is signed: a byte of 0x80 or more would
        // otherwise turn negative and spoil the result. Bytes 0x01 0x02 give 0x0102, or 258.
        // Callers must make sure that at + 1 lies within head.
        return ((unsigned)(unsigned char)head[at] << 8) | (unsigned char)head[at + 1];
    };
    // The 64-bit result keeps the later sum of offset and length from wrapping: 0xFFFFFFF0 + 0x20
    // would come to just 0x10 in 32 bits and look as if it fitted.
    auto u32 = [&](size_t at) { return ((unsigned long long)u16(at) << 16) | u16(at + 2); };
    // The size test must stay first, since u32(0) and u16(4) index into head without a check of
    // their own. Twelve bytes is the sfnt header, and the table records start right after it.
    bool sfnt = head.size() >= 12 && (u32(0) == 0x00010000 || head.compare(0, 4, "true") == 0 ||
                                      head.compare(0, 4, "OTTO") == 0);
    if (sfnt) {
        size_t tables = u16(4);
        // Each record takes 16 bytes, and the bound keeps the whole record inside head. A full
        // head of 4096 bytes covers 255 records, and any beyond that are not looked at.
        for (size_t i = 0; i < tables && 12 + 16 * (i + 1) <= head.size(); i++) {
            size_t record = 12 + 16 * i;
            // The record holds the table's offset at byte 8 and its length at byte 12. An offset
            // of 5000 and a length of 300 in a program of 5200 bytes give 5300 > 5200, so the
            // table's end is missing.
            if (u32(record + 8) + u32(record + 12) > (unsigned long long)total) {
                noteDamage("program", "is cut short");
                return;
            }
        }
    }
    // The last condition leaves out a read that stopped at the size limit, where total is not the
    // program's real length. An empty program or a Length1 of 0 is not judged either.
    if (declared > 0 && total > 0 && total < declared && total <= maxEmbeddedFontFileSize) {
        noteDamage("program", "is cut short");
    }
}

// Evidence is taken in rising order of weight: the dictionary's Subtype, the descriptor's font
// file key, then the format recognised in the file's bytes, which overrides the others.
// Disagreement leads to one warning at the end and does not stop the font from being used.
GfxFontType GfxFont::getFontType(XRef* xref, Dict* fontDict, Ref* embID) {
    GfxFontType t = fontUnknownType;
    bool err = false;
    bool isType0 = false;
    Object subtype, fontDict2, obj1, obj2, fontDesc;

    embID->num = embID->gen = -1;

    fontDict->lookup("Subtype", &subtype);
    if (subtype.isName("Type1") || subtype.isName("MMType1")) {
        t = fontType1;
    } else if (subtype.isName("Type1C")) {
        t = fontType1C;
    } else if (subtype.isName("Type3")) {
        t = fontType3;
    } else if (subtype.isName("TrueType")) {
        t = fontTrueType;
    } else if (subtype.isName("Type0")) {
        isType0 = true;
    } else {
        error(catSyntaxWarning, -1, "Unknown font type: '{0:s}'",
              subtype.isName() ? subtype.getName() : "???");
    }
    subtype.free();

    // For a composite font the descriptor belongs to the descendant, so dict is moved there below.
    // It then points into fontDict2, which is why fontDict2 is freed only after the descriptor has
    // been read.
    Dict* dict = fontDict;
    fontDict->lookup("DescendantFonts", &obj1);
    if (obj1.isArray()) {
        if (obj1.arrayGetLength() == 0) {
            error(catSyntaxWarning, -1, "Empty DescendantFonts array in font");
        } else if (obj1.arrayGet(0, &fontDict2)->isDict()) {
            if (!isType0) {
                error(catSyntaxWarning, -1, "Non-CID font with DescendantFonts array");
            }
            dict = fontDict2.getDict();
            dict->lookup("Subtype", &subtype);
            // A descendant of neither subtype leaves the type unknown, and makeFont would then
            // build a Gfx8BitFont unless the embedded file settles the type.
            if (isType0) {
                if (subtype.isName("CIDFontType0")) {
                    t = fontCIDType0;
                } else if (subtype.isName("CIDFontType2")) {
                    t = fontCIDType2;
                }
            }
            subtype.free();
        }
    }
    obj1.free();

    if (dict->lookup("FontDescriptor", &fontDesc)->isDict()) {
        Dict* fd = fontDesc.getDict();
        // The entry is looked up unresolved because the reference itself is the result. The first
        // of the three keys that holds a reference wins, and a value given in place leaves embID
        // at -1.
        if (fd->lookupNF("FontFile", &obj2)->isRef()) {
            *embID = obj2.getRef();
            if (t != fontType1) {
                err = true;
            }
        } else if (obj2.free(), fd->lookupNF("FontFile2", &obj2)->isRef()) {
            *embID = obj2.getRef();
            if (isType0) {
                t = fontCIDType2;
            } else if (t != fontTrueType) {
                err = true;
            }
        } else if (obj2.free(), fd->lookupNF("FontFile3", &obj2)->isRef()) {
            *embID = obj2.getRef();
            // FontFile3 covers several formats, so the stream's own Subtype has to be read. Where
            // it contradicts the type so far, isType0 picks between the CID and the simple form:
            // Type1C becomes fontCIDType0C in a Type0 font and fontType1C otherwise.
            Object stream3, sub3;
            if (obj2.fetch(xref, &stream3)->isStream()) {
                stream3.getStream()->getDict()->lookup("Subtype", &sub3);
                if (sub3.isName("Type1")) {
                    if (t != fontType1) {
                        err = true;
                        t = isType0 ? fontCIDType0 : fontType1;
                    }
                } else if (sub3.isName("Type1C")) {
                    if (t == fontType1 || t == fontType1C) {
                        t = fontType1C;
                    } else {
                        err = true;
                        t = isType0 ? fontCIDType0C : fontType1C;
                    }
                } else if (sub3.isName("TrueType")) {
                    if (t != fontTrueType) {
                        err = true;
                        t = isType0 ? fontCIDType2 : fontTrueType;
                    }
                } else if (sub3.isName("CIDFontType0C")) {
                    if (t == fontCIDType0) {
                        t = fontCIDType0C;
                    } else {
                        err = true;
                        t = isType0 ? fontCIDType0C : fontType1C;
                    }
                } else if (sub3.isName("OpenType")) {
                    if (t == fontTrueType) {
                        t = fontTrueTypeOT;
                    } else if (t == fontType1) {
                        t = fontType1COT;
                    } else if (t == fontCIDType0) {
                        t = fontCIDType0COT;
                    } else if (t == fontCIDType2) {
                        t = fontCIDType2OT;
                    } else {
                        err = true;
                    }
                } else {
                    error(catSyntaxError, -1, "Unknown font type '{0:s}'",
                          sub3.isName() ? sub3.getName() : "???");
                }
                sub3.free();
            } else {
                error(catSyntaxError, -1, "Unknown font type '{0:s}'", "???");
            }
            stream3.free();
        }
        obj2.free();
    }
    fontDesc.free();
    fontDict2.free();

    // obj1 was freed above and is used again here for the stream.
    if (embID->num >= 0) {
        Object embObj;
        Ref r = *embID;
        if (xref && embObj.initRef(r.num, r.gen)->fetch(xref, &obj1)->isStream()) {
            Stream* str = obj1.getStream();
            str->reset();
            int kind = FoFiIdentifier::identifyStream(&readFromStream, str);
            str->close();
            GfxFontType found = fontUnknownType;
            bool known = true;
            switch (kind) {
            case fofiKindType1PFA:
            case fofiKindType1PFB:
                found = fontType1;
                break;
            case fofiKindCFF8Bit:
                // The same 8-bit CFF data serves both kinds of font, so the dictionary decides.
                // The CID-keyed cases below ignore isType0: such a program gives a CID type, and
                // thus a GfxCIDFont, even under a simple Subtype.
                found = isType0 ? fontCIDType0C : fontType1C;
                break;
            case fofiKindCFFCID:
                found = fontCIDType0C;
                break;
            case fofiKindTrueType:
            case fofiKindTrueTypeCollection:
                found = isType0 ? fontCIDType2 : fontTrueType;
                break;
            case fofiKindOpenTypeCFF8Bit:
                found = isType0 ? fontCIDType0COT : fontType1COT;
                break;
            case fofiKindOpenTypeCFFCID:
                found = fontCIDType0COT;
                break;
            default:
                error(catSyntaxError, -1, "Embedded font file may be invalid");
                // Unrecognised bytes leave the type worked out from the dictionary in place, and
                // embID stays set.
                known = false;
                break;
            }
            if (known && found != t) {
                err = true;
                t = found;
            }
        }
        obj1.free();
        embObj.free();
    }

    if (err) {
        error(catSyntaxWarning, -1, "Mismatch between font type and embedded font file");
    }
    return t;
}

// The tag is copied, while nameA is taken over. ok starts at 0, so isOk() is false until
// construction of a derived class succeeds in setting it.
GfxFont::GfxFont(char* tagA, Ref idA, GString* nameA, GfxFontType typeA, Ref embeddedFontIDA)
    : tag(new GString(tagA)), id(idA), name(nameA), nameReplace(nullptr), type(typeA), flags(0),
      embeddedFontName(nullptr), charSet(nullptr), embeddedFontID(embeddedFontIDA), missingWidth(0),
      ascent(0), descent(0), ok(0), toUnicode(nullptr), blankSpaceWidth(0), fontLanguage(0),
      textSpaceEm(1), fresh(true), namesStamp(newNamesStamp()) {
    resourceName[0] = '\0';
    // The identity matrix, [1 0 0 1 0 0], which holds unless a font supplies its own.
    for (int i = 0; i < 6; ++i) {
        fontMatrix[i] = (i == 0 || i == 3) ? 1 : 0;
    }
    for (int i = 0; i < 4; ++i) {
        fontBBox[i] = 0;
    }
}

GfxFont::~GfxFont() {
    delete tag;
    delete name;
    delete nameReplace;
    delete embeddedFontName;
    delete charSet;
    delete scanNames.name;
    delete scanNames.nameReplace;
}

bool GfxFont::matches(char* tagA) {
    return tagA && !tag->cmp(tagA);
}

// Fonts live on different worker threads, so the counter is atomic. Relaxed order is enough
// because the stamps only have to differ and do not guard other data. Counting starts at 1, which
// leaves 0 free to mean that no stamp has been taken.
unsigned long long GfxFont::newNamesStamp() {
    static std::atomic<unsigned long long> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

void GfxFont::setName(GString* nameA) {
    // Passing the string the font already holds must not free it. The stamp is renewed even then,
    // so a reader works its results out again.
    if (nameA != name) {
        delete name;
        name = nameA;
    }
    namesStamp = newNamesStamp();
    fresh = false;
}

void GfxFont::setNameReplace(GString* nameA) {
    if (nameA != nameReplace) {
        delete nameReplace;
        nameReplace = nameA;
    }
    namesStamp = newNamesStamp();
    fresh = false;
}

// Copies are stored because the setters free the live strings, which would leave shared pointers
// dangling. An earlier stored set is freed first, so the method can be called again.
void GfxFont::keepScanNames() {
    delete scanNames.name;
    delete scanNames.nameReplace;
    scanNames.name = name ? name->copy() : nullptr;
    scanNames.nameReplace = nameReplace ? nameReplace->copy() : nullptr;
    scanNames.flags = flags;
    scanNames.valid = true;
}

bool GfxFont::applyScanNames() {
    if (!scanNames.valid) {
        return false;
    }
    // The setters take ownership, so they are given copies and the stored set stays usable for the
    // next call. ownFlags is left as the descriptor gave it.
    setName(scanNames.name ? scanNames.name->copy() : nullptr);
    setNameReplace(scanNames.nameReplace ? scanNames.nameReplace->copy() : nullptr);
    flags = scanNames.flags;
    fresh = false;
    return true;
}

bool GfxFont::getEmbeddedFontID(Ref* embID) {
    *embID = embeddedFontID;
    // Also false once readEmbFontFile has found that the reference does not lead to a stream, as
    // it then resets the number to -1.
    return embeddedFontID.num >= 0;
}

// Fills flags, names and metrics from the descriptor. An entry that is missing, of the wrong type
// or out of range leaves the earlier value alone, so a font without a descriptor ends up with the
// serif flag and zero metrics.
void GfxFont::readFontDescriptor(XRef* xref, Dict* fontDict) {
    (void)xref;
    flags = fontSerif;
    missingWidth = 0;

    Object fontDesc, obj1, obj2;
    if (fontDict->lookup("FontDescriptor", &fontDesc)->isDict()) {
        Dict* fd = fontDesc.getDict();
        if (fd->lookup("Flags", &obj1)->isInt()) {
            flags = obj1.getInt();
        }
        obj1.free();
        // Makers that leave the bold flag out give the weight.
        if (fd->lookup("FontWeight", &obj1)->isNum() && obj1.getNum() >= kBoldFontWeightMin) {
            // The bit is added to whatever Flags gave: 32 with a weight of 700 becomes 262176
            // (0x40020). A low weight does not clear a bold bit already set.
            flags |= fontBold;
        }
        obj1.free();
        if (fd->lookup("FontName", &obj1)->isName()) {
            delete embeddedFontName;
            embeddedFontName = new GString(obj1.getName(), (int)obj1.getNameLength());
        }
        obj1.free();
        fd->lookup("CharSet", &obj1);
        if (obj1.isName() || obj1.isString()) {
            delete charSet;
            charSet = obj1.isName() ? new GString(obj1.getName()) : obj1.getString()->copy();
        }
        obj1.free();
        if (fd->lookup("MissingWidth", &obj1)->isNum()) {
            missingWidth = obj1.getNum();
        }
        obj1.free();
        // A slant of 90 degrees or more, or a value that is not finite, is dropped and the angle
        // stays 0.
        if (fd->lookup("ItalicAngle", &obj1)->isNum() && std::isfinite(obj1.getNum()) &&
            std::fabs(obj1.getNum()) < 90) {
            italicAngle = obj1.getNum();
        }
        obj1.free();

        if (fd->lookup("Ascent", &obj1)->isNum()) {
            // The descriptor counts in thousandths of an em, so 750 becomes 0.75. A wrong sign is
            // turned round, -718 giving 0.718, while 0 and anything from 3 em up is ignored.
            double t = 0.001 * obj1.getNum();
            if (t < 0) {
                t = -t;
            }
            if (t != 0 && t < 3) {
                ascent = t;
            }
        }
        obj1.free();
        if (fd->lookup("Descent", &obj1)->isNum()) {
            double t = 0.001 * obj1.getNum();
            // The mirror image of the ascent: the result is kept negative, so both 212 and -212
            // give -0.212.
            if (t > 0) {
                t = -t;
            }
            if (t != 0 && t > -3) {
                descent = t;
            }
        }
        obj1.free();
        readNumberArray(fd, "FontBBox", 4, 0.001, fontBBox);
    }
    fontDesc.free();
    // Taken after the weight has had its say on the bold bit and before anything later completes
    // the flags.
    ownFlags = flags;
}

// With ctu the stream's mappings are merged into that map and it is returned; without it a new map
// is parsed. Null means there was no ToUnicode stream, and a ctu passed in is then untouched and
// still the caller's to deal with.
CharCodeToUnicode* GfxFont::readToUnicodeCMap(Dict* fontDict, int nBits, CharCodeToUnicode* ctu) {
    Object obj1;
    if (!fontDict->lookup("ToUnicode", &obj1)->isStream()) {
        obj1.free();
        return nullptr;
    }
    GString* buf = new GString();
    Stream* str = obj1.getStream();
    str->reset();
    char block[4096];
    int n;
    while ((n = str->getBlock(block, sizeof(block))) > 0) {
        buf->append(block, n);
        if (buf->getLength() > maxEmbeddedFontFileSize) {
            break; // no real ToUnicode map comes near this
        }
    }
    // Damage is only noted, and the part that did decode is still used for the map.
    if (FilterStream::chainMetDamage(str)) {
        noteDamage("ToUnicode map", "could not be decoded to its end");
    }
    str->close();
    obj1.free();
    if (ctu) {
        ctu->mergeCMap(buf, nBits);
    } else {
        ctu = CharCodeToUnicode::parseCMap(buf, nBits);
    }
    delete buf;
    return ctu;
}

char* GfxFont::readEmbFontFile(XRef* xref, int* len) {
    *len = 0;
    Object refObj, strObj;
    refObj.initRef(embeddedFontID.num, embeddedFontID.gen);
    if (!xref || !refObj.fetch(xref, &strObj)->isStream()) {
        error(catSyntaxError, -1, "Embedded font file is not a stream");
        strObj.free();
        refObj.free();
        // Marks the font as having no embedded file, so getEmbeddedFontID answers false from here
        // on.
        embeddedFontID.num = -1;
        return nullptr;
    }
    Stream* str = strObj.getStream();
    str->reset();
    char* buf = nullptr;
    int size = 0, n = 0;
    bool tooLarge = false;
    while (true) {
        // A full buffer is the signal to grow, and as both counts start at 0 the first pass
        // allocates 4096 bytes. Fourteen doublings from there reach the limit of 64 MB exactly.
        if (n == size) {
            if (size >= maxEmbeddedFontFileSize) {
                // One more character tells a file of exactly the limit, which is accepted, from a
                // longer one.
                tooLarge = str->getChar() != EOF;
                break;
            }
            // Doubling keeps large programs from being copied thousands of times.
            size = size ? size * 2 : 4096;
            if (size > maxEmbeddedFontFileSize) {
                size = maxEmbeddedFontFileSize;
            }
            buf = (char*)grealloc(buf, size);
        }
        // A short block is not taken as the end; reading goes on until a call returns nothing.
        int got = str->getBlock(buf + n, size - n);
        if (got <= 0) {
            break;
        }
        n += got;
    }
    str->close();
    strObj.free();
    refObj.free();
    if (tooLarge) {
        // A font program this big is damage or an attack; the font keeps its other data.
        error(catSyntaxError, -1, "Embedded font file is too large");
        gfree(buf);
        return nullptr;
    }
    *len = n;
    // An empty stream gives a buffer that is not null with a length of 0, so callers have to look
    // at the length as well as the pointer.
    return buf;
}
