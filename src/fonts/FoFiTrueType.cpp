/*
 * Parses a TrueType or OpenType font held in a FoFiBase buffer and answers questions about
 * character codes, glyph names and embedding rights. The constructor runs parse, which fills the
 * table directory, cmap list, glyph count, font name and glyph-name map, and the factories discard
 * the object when parseOk ends up 0. Later queries read the buffer again at the offsets kept from
 * parsing, so its contents must not change during the object's life. CFF questions go to a
 * short-lived FoFiType1C built over the CFF table. The UTF16 helpers join surrogate pairs into
 * code points, and readName uses one of them.
 */
#include "fonts/FoFiTrueType.h"

#include "fonts/FoFiType1C.h"
#include "fonts/internal/FoFiTables.h"
#include "foundation/jx_utf8.h"
#include "pdf/GHash.h"
#include "pdf/GString.h"
#include "pdf/gmem.h"

#include <cstring>
#include <vector>

namespace {

unsigned int tagValue(const char* tag) {
    // Packs the tag in the order getU32BE reads it, so "glyf" gives 0x676C7966. Going through
    // unsigned char stops a character above 0x7F from being sign-extended into the higher bytes.
    return (static_cast<unsigned int>(static_cast<unsigned char>(tag[0])) << 24) |
           (static_cast<unsigned char>(tag[1]) << 16) | (static_cast<unsigned char>(tag[2]) << 8) |
           static_cast<unsigned char>(tag[3]);
}

bool isHigh(unsigned short u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool isLow(unsigned short u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

} // namespace

// Stops at the first unpaired surrogate and keeps what was converted up to there. utf8 needs room
// for three bytes per unit plus the NUL: a unit that is no surrogate takes at most three bytes,
// and a pair of units takes four.
int UTF16::toUTF8(const unsigned short* utf16, int count, unsigned char* utf8) {
    int n = 0;
    for (int i = 0; i < count; ++i) {
        unsigned short u = utf16[i];
        unsigned int c;
        if (isHigh(u)) {
            if (i + 1 >= count || !isLow(utf16[i + 1])) {
                break;
            }
            // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            c = 0x10000 + ((u - 0xD800u) << 10) + (utf16[i + 1] - 0xDC00u);
            ++i;
        } else if (isLow(u)) {
            break;
        } else {
            c = u;
        }
        n += jx_utf8_encode(c, utf8 + n);
    }
    utf8[n] = '\0';
    return n;
}

int UTF16::toUTF8(const unsigned short* utf16, unsigned char* utf8) {
    unsigned short u = utf16[0];
    if (isHigh(u)) {
        // The second unit is read only after a high surrogate, so in that case the caller must
        // supply two units.
        if (!isLow(utf16[1])) {
            return -1;
        }
        return jx_utf8_encode(0x10000 + ((u - 0xD800u) << 10) + (utf16[1] - 0xDC00u), utf8);
    }
    if (isLow(u)) {
        return -1;
    }
    return jx_utf8_encode(u, utf8);
}

int UTF16::toUCS4(const unsigned short* utf16, unsigned short* ucs4) {
    unsigned short u = utf16[0];
    unsigned int c;
    int used = 1;
    if (isHigh(u)) {
        if (!isLow(utf16[1])) {
            return -1;
        }
        c = 0x10000 + ((u - 0xD800u) << 10) + (utf16[1] - 0xDC00u);
        used = 2;
    } else if (isLow(u)) {
        return -1;
    } else {
        c = u;
    }
    // Low half first: 0x1F600 is stored as F600, 0001. The return value tells how many units were
    // used.
    ucs4[0] = static_cast<unsigned short>(c & 0xFFFF);
    ucs4[1] = static_cast<unsigned short>(c >> 16);
    return used;
}

FoFiTrueType* FoFiTrueType::make(char* buffer, int length) {
    if (length < 0 || length > maxFontFileLength) {
        return nullptr;
    }
    FoFiTrueType* ff = new FoFiTrueType(buffer, length, 0);
    if (!ff->parseOk) {
        delete ff;
        return nullptr;
    }
    return ff;
}

FoFiTrueType* FoFiTrueType::load(char* fileName) {
    int length = 0;
    char* buffer = readFile(fileName, &length);
    if (!buffer) {
        return nullptr;
    }
    FoFiTrueType* ff = new FoFiTrueType(buffer, length, 1);
    if (!ff->parseOk) {
        delete ff;
        return nullptr;
    }
    return ff;
}

FoFiTrueType::FoFiTrueType(char* buffer, int length, int ownsBuffer)
    : FoFiBase(buffer, length, ownsBuffer), tables(nullptr), tableCount(0), cmaps(nullptr),
      cmapCount(0), glyphCount(0), locaFormat(0), fontBBox{0, 0, 0, 0}, glyphNameToGID(nullptr),
      openTypeCFF(0), parseOk(0), fontName(nullptr) {
    // The members already have values here, so parse may return early at any point and the
    // destructor still finds only null or allocated pointers.
    parse();
}

FoFiTrueType::~FoFiTrueType() {
    delete fontName;
    gfree(tables);
    gfree(cmaps);
    delete glyphNameToGID;
}

char* FoFiTrueType::getName() {
    return fontName ? fontName->getCString() : nullptr;
}

int FoFiTrueType::seekTable(const char* tag) {
    unsigned int t = tagValue(tag);
    // The result is an index into tables, not a file offset; with duplicate tags the first kept
    // entry wins.
    for (int i = 0; i < tableCount; ++i) {
        if (tables[i].tag == t) {
            return i;
        }
    }
    return -1;
}

int FoFiTrueType::findCmap(int platform, int encoding) {
    for (int i = 0; i < cmapCount; ++i) {
        if (cmaps[i].platform == platform && cmaps[i].encoding == encoding) {
            return i;
        }
    }
    return -1;
}

// Looks c up in cmap number i, an index such as findCmap returns. Glyph 0 stands for each kind of
// failure: a bad index, an unmapped code, an unsupported format or a read outside the buffer.
int FoFiTrueType::mapCodeToGID(int i, int c) {
    if (i < 0 || i >= cmapCount) {
        return 0;
    }
    int ok = 1;
    int p = cmaps[i].offset;
    int gid = 0;
    switch (cmaps[i].format) {
    case 0:
        if (c < 0 || c >= cmaps[i].length - 6) {
            return 0;
        }
        gid = getU8(p + 6 + c, &ok);
        break;
    case 4: {
        int segCnt = getU16BE(p + 6, &ok) / 2;
        if (!ok || segCnt == 0) {
            return 0;
        }
        if (c > getU16BE(p + 14 + 2 * (segCnt - 1), &ok)) {
            return 0;
        }
        // Finds the first segment whose end code is at least c. The check above ensures that the
        // last one qualifies, so hi always does; lo marks a segment ending before c, with -1 as an
        // imaginary one. Once they are adjacent, hi is the answer.
        int lo = -1;
        int hi = segCnt - 1;
        while (hi - lo > 1 && ok) {
            int m = (lo + hi) / 2;
            if (getU16BE(p + 14 + 2 * m, &ok) < c) {
                lo = m;
            } else {
                hi = m;
            }
        }
        // The arrays lie one after another, segCnt words each, with two bytes of padding after the
        // end codes; hence 16 here and 14 above. With segCnt 2 the start codes begin at p + 20,
        // the deltas at p + 24 and the range offsets at p + 28.
        int segStart = getU16BE(p + 16 + 2 * segCnt + 2 * hi, &ok);
        int segDelta = getU16BE(p + 16 + 4 * segCnt + 2 * hi, &ok);
        int rangePos = p + 16 + 6 * segCnt + 2 * hi;
        int segOffset = getU16BE(rangePos, &ok);
        if (c < segStart) {
            return 0;
        }
        if (segOffset == 0) {
            // The sum wraps at 16 bits, which lets a delta act as negative: 0x41 + 0xFFE3 =
            // 0x10024, masked to glyph 0x24.
            gid = (c + segDelta) & 0xFFFF;
        } else {
            // A range offset counts from its own position in the file, so rangePos is the base. A
            // stored 0 means no glyph and must not have the delta added.
            gid = getU16BE(rangePos + segOffset + 2 * (c - segStart), &ok);
            if (gid != 0) {
                gid = (gid + segDelta) & 0xFFFF;
            }
        }
        break;
    }
    case 6: {
        int first = getU16BE(p + 6, &ok);
        int count = getU16BE(p + 8, &ok);
        if (!ok || c < first || c >= first + count) {
            return 0;
        }
        gid = getU16BE(p + 10 + 2 * (c - first), &ok);
        break;
    }
    default:
        return 0;
    }
    return ok ? gid : 0;
}

int FoFiTrueType::mapNameToGID(char* name) {
    if (!glyphNameToGID) {
        return 0;
    }
    return glyphNameToGID->lookupInt(name);
}

int FoFiTrueType::getCFFBlock(char** start, int* length) {
    if (!openTypeCFF) {
        return 0;
    }
    int i = seekTable("CFF ");
    if (i < 0 || !checkRegion(tables[i].offset, tables[i].length)) {
        return 0;
    }
    *start = reinterpret_cast<char*>(file) + tables[i].offset;
    *length = tables[i].length;
    return 1;
}

int* FoFiTrueType::getCIDToGIDMap(int* nCIDs) {
    *nCIDs = 0;
    char* start;
    int length;
    if (!getCFFBlock(&start, &length)) {
        return nullptr;
    }
    FoFiType1C* ff = FoFiType1C::make(start, length);
    if (!ff) {
        return nullptr;
    }
    int* map = ff->getCIDToGIDMap(nCIDs);
    delete ff;
    return map;
}

// mat keeps its former contents when there is no CFF table or it cannot be parsed, so the caller
// has to set a default first.
void FoFiTrueType::getFontMatrix(double* mat) {
    char* start;
    int length;
    if (!getCFFBlock(&start, &length)) {
        return;
    }
    FoFiType1C* ff = FoFiType1C::make(start, length);
    if (!ff) {
        return;
    }
    ff->getFontMatrix(mat);
    delete ff;
}

// The bits are tested from the most permissive down, so 0x000C gives 2 and 0x0006 gives 1. A
// result of 3 means that none of the three bits is set, and 4 covers a missing or unreadable
// field.
int FoFiTrueType::getEmbeddingRights() {
    int i = seekTable("OS/2");
    if (i < 0) {
        return 4;
    }
    int ok = 1;
    int fsType = getU16BE(tables[i].offset + 8, &ok);
    if (!ok) {
        return 4;
    }
    if (fsType & 0x0008) {
        return 2;
    }
    if (fsType & 0x0004) {
        return 1;
    }
    if (fsType & 0x0002) {
        return 0;
    }
    return 3;
}

// Runs once, from the constructor. A failed read clears parseOk and nothing later sets it again,
// so one test can follow a batch of reads. Damage found here or in readName rejects the font,
// while readPostTable keeps a flag of its own.
void FoFiTrueType::parse() {
    parseOk = 1;
    int pos = 0;
    unsigned int topTag = getU32BE(0, &parseOk);
    if (!parseOk) {
        return;
    }
    if (topTag == tagValue("ttcf")) {
        // A collection: its first font only.
        pos = getS32BE(12, &parseOk);
        if (!parseOk) {
            return;
        }
    }
    openTypeCFF = getU32BE(pos, &parseOk) == tagValue("OTTO");
    int nTables = getU16BE(pos + 4, &parseOk);
    if (!parseOk) {
        return;
    }
    tables =
        static_cast<TrueTypeTable*>(gmallocn(nTables > 0 ? nTables : 1, sizeof(TrueTypeTable)));
    pos += 12;
    int j = 0;
    for (int i = 0; i < nTables; ++i) {
        TrueTypeTable t;
        t.tag = getU32BE(pos, &parseOk);
        t.checksum = getU32BE(pos + 4, &parseOk);
        // Read as signed, so an offset or length of 2^31 or more turns negative and the entry is
        // dropped by checkRegion below.
        t.offset = getS32BE(pos + 8, &parseOk);
        t.length = getS32BE(pos + 12, &parseOk);
        t.sourceOffset = 0;
        if (!parseOk) {
            return;
        }
        // Entries pointing outside the file are dropped, leaving no gap.
        if (checkRegion(t.offset, t.length)) {
            tables[j++] = t;
        }
        pos += 16;
    }
    tableCount = j;
    if (tableCount == 0) {
        parseOk = 0;
        return;
    }

    const char* required[] = {"head", "hhea", "maxp", "hmtx"};
    for (const char* tag : required) {
        if (seekTable(tag) < 0) {
            parseOk = 0;
            return;
        }
    }
    if (openTypeCFF ? seekTable("CFF ") < 0 : (seekTable("loca") < 0 || seekTable("glyf") < 0)) {
        parseOk = 0;
        return;
    }

    int i = seekTable("cmap");
    if (i >= 0) {
        int cmapBase = tables[i].offset;
        int n = getU16BE(cmapBase + 2, &parseOk);
        if (!parseOk) {
            return;
        }
        cmaps = static_cast<TrueTypeCmap*>(gmallocn(n > 0 ? n : 1, sizeof(TrueTypeCmap)));
        for (int k = 0; k < n; ++k) {
            int rec = cmapBase + 4 + 8 * k;
            TrueTypeCmap& cm = cmaps[k];
            cm.platform = getU16BE(rec, &parseOk);
            cm.encoding = getU16BE(rec + 2, &parseOk);
            long long off = static_cast<long long>(cmapBase) + getU32BE(rec + 4, &parseOk);
            // An offset past the end becomes -1, which keeps the cast within int and makes the
            // next read fail, so the font is rejected.
            cm.offset = off > len ? -1 : static_cast<int>(off);
            cm.format = getU16BE(cm.offset, &parseOk);
            cm.length = getU16BE(cm.offset + 2, &parseOk);
            if (!parseOk) {
                return;
            }
            // Counted only once the entry is complete, so cmapCount never covers an unfilled one.
            cmapCount = k + 1;
        }
    }

    i = seekTable("maxp");
    glyphCount = getU16BE(tables[i].offset + 4, &parseOk);
    i = seekTable("head");
    for (int k = 0; k < 4; ++k) {
        fontBBox[k] = getS16BE(tables[i].offset + 36 + 2 * k, &parseOk);
    }
    locaFormat = getS16BE(tables[i].offset + 50, &parseOk);
    if (!parseOk) {
        return;
    }

    readName();
    if (!parseOk) {
        return;
    }

    if (!openTypeCFF) {
        int entrySize = locaFormat ? 4 : 2;
        i = seekTable("loca");
        int locaLen = tables[i].length;
        // loca holds one entry more than there are glyphs, because a glyph ends where the next
        // begins. A short table lowers the count: 10 bytes of 2-byte entries leave 10 / 2 - 1 = 4
        // glyphs.
        if (static_cast<long long>(glyphCount + 1) * entrySize > locaLen) {
            glyphCount = locaLen / entrySize - 1;
            if (glyphCount < 0) {
                glyphCount = 0;
            }
        }
        for (int k = 0; k <= glyphCount; ++k) {
            long long v = locaFormat ? getS32BE(tables[i].offset + 4 * k, &parseOk)
                                     : getU16BE(tables[i].offset + 2 * k, &parseOk);
            if (v < 0 || v > len) {
                parseOk = 0;
            }
        }
        if (!parseOk) {
            return;
        }
    }

    // Comes last because it relies on glyphCount as corrected above.
    readPostTable();
}

// Takes the name from US English records (0x409). The full name, nameID 4, ends the search;
// otherwise the last match with 1 or 6 stays. A missing table is accepted and leaves fontName
// null, but a read outside the buffer clears parseOk.
void FoFiTrueType::readName() {
    int i = seekTable("name");
    if (i < 0) {
        return;
    }
    int base = tables[i].offset;
    getS16BE(base, &parseOk); // format, unused
    int n = getS16BE(base + 2, &parseOk);
    int stringBase = getS16BE(base + 4, &parseOk);
    if (!parseOk) {
        return;
    }
    for (int k = 0; k < n; ++k) {
        int rec = base + 6 + 12 * k;
        int platform = getS16BE(rec, &parseOk);
        int encoding = getS16BE(rec + 2, &parseOk);
        int language = getS16BE(rec + 4, &parseOk);
        int nameID = getS16BE(rec + 6, &parseOk);
        int length = getS16BE(rec + 8, &parseOk);
        int offset = getS16BE(rec + 10, &parseOk);
        if (!parseOk) {
            return;
        }
        if (language != 0x409 || (nameID != 1 && nameID != 4 && nameID != 6)) {
            continue;
        }
        if (length < 1) {
            length = 1;
        }
        int pos = base + stringBase + offset;
        bool utf16 = (platform == 3 && (encoding == 0 || encoding == 1 || encoding == 10)) ||
                     (platform == 0 && encoding >= 0 && encoding <= 4);
        GString* text;
        if (utf16) {
            int nUnits = (length + 1) / 2;
            std::vector<unsigned short> units(nUnits);
            for (int u = 0; u < nUnits; ++u) {
                units[u] = static_cast<unsigned short>(getU16BE(pos + 2 * u, &parseOk));
            }
            if (!parseOk) {
                return;
            }
            std::vector<unsigned char> utf8(3 * static_cast<size_t>(nUnits) + 1);
            int nBytes = UTF16::toUTF8(units.data(), nUnits, utf8.data());
            text = new GString(reinterpret_cast<char*>(utf8.data()), nBytes);
        } else {
            if (!checkRegion(pos, length)) {
                parseOk = 0;
                return;
            }
            text = new GString(reinterpret_cast<char*>(file) + pos, length);
        }
        // Cut at the first NUL.
        int cut = static_cast<int>(strlen(text->getCString()));
        if (cut < text->getLength()) {
            text->del(cut, text->getLength() - cut);
        }
        delete fontName;
        fontName = text;
        if (nameID == 4) {
            break;
        }
    }
}

void FoFiTrueType::readPostTable() {
    int i = seekTable("post");
    if (i < 0) {
        return;
    }
    int base = tables[i].offset;
    // A local flag instead of parseOk, so a damaged table costs the glyph names but not the font.
    int ok = 1;
    unsigned int format = getU32BE(base, &ok);
    if (!ok) {
        return;
    }
    GHash* map = new GHash(1);
    // Setting map to null also ends the loop over the glyphs and leaves glyphNameToGID null, so a
    // partly filled map is never kept.
    auto drop = [&]() {
        delete map;
        map = nullptr;
    };
    auto enter = [&](GString* name, int gid) { map->replace(name, gid); };

    if (format == 0x00010000) {
        for (int j = 0; j < 258; ++j) {
            enter(new GString(macGlyphNames[j]), j);
        }
    } else if (format == 0x00020000) {
        int n = getU16BE(base + 32, &ok);
        if (!ok) {
            drop();
        } else {
            if (n > glyphCount) {
                n = glyphCount;
            }
            int stringsStart = base + 34 + 2 * n;
            // Start offsets of the strings walked so far, extended on demand, so that names
            // in any order cost one walk in all.
            std::vector<int> starts(1, stringsStart);
            for (int j = 0; j < n && map; ++j) {
                ok = 1;
                int m = getU16BE(base + 34 + 2 * j, &ok);
                if (!ok) {
                    m = 0;
                }
                // Indexes below 258 pick a standard name; higher ones pick a string stored in the
                // table, so 260 is string 2.
                if (m < 258) {
                    enter(new GString(macGlyphNames[m]), j);
                    continue;
                }
                m -= 258;
                while (static_cast<int>(starts.size()) <= m) {
                    // A string is a length byte and its characters: from position 100 with length
                    // 5, the next one starts at 106.
                    int at = starts.back();
                    ok = 1;
                    int l = getU8(at, &ok);
                    if (!ok || !checkRegion(at + 1, l)) {
                        break;
                    }
                    starts.push_back(at + 1 + l);
                }
                // The break above leaves only the walk, so this test catches a string list that
                // ended before m.
                if (static_cast<int>(starts.size()) <= m) {
                    drop();
                    break;
                }
                int at = starts[m];
                ok = 1;
                int l = getU8(at, &ok);
                if (!ok || !checkRegion(at + 1, l)) {
                    drop();
                    break;
                }
                enter(new GString(reinterpret_cast<char*>(file) + at + 1, l), j);
            }
        }
    } else if (format == 0x00028000) {
        for (int j = 0; j < glyphCount; ++j) {
            int off = getS8(base + 32 + j, &ok);
            if (!ok) {
                drop();
                break;
            }
            // The signed byte is relative to the glyph's own number: glyph 40 with -3 takes
            // standard name 37. A result outside the list leaves the glyph without a name.
            int idx = j + off;
            if (idx >= 0 && idx < 258) {
                enter(new GString(macGlyphNames[idx]), j);
            }
        }
    } else {
        drop();
    }
    glyphNameToGID = map;
}
