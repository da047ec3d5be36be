// Writes a parsed TrueType font back as a TrueType file, repairing what printers and
// rasterisers reject: unsorted or tiny-glyph 'loca' tables, short 'cmap' tables, short
// 'hmtx' tables and missing required tables.
#include "fonts/FoFiTrueType.h"
#include "pdf/gmem.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Works in three stages: writeTTF inspects the parsed tables and sets flags for the repairs
// needed, builds replacement tables in local vectors, then lays out, sums and writes a list of
// entries. With no flag set and neither a name nor a map given, the input goes out unchanged.
// Lengths and checksums are settled before the first byte is written, since the directory and the
// adjustment in 'head' depend on them. Glyph lengths and packed offsets come from fofiRebuildLoca,
// shared with the PostScript converter.
void fofiRebuildLoca(TrueTypeLoca* locaTable, int n);

namespace {

// Both records point at the one subtable at byte 20. Its single segment covers 0xFFFF, where the
// delta of 1 wraps to glyph 0, so it maps no character to a real glyph.
const unsigned char cmapTab[44] = {
    0,    0,    0, 2,                                       // version, two records
    0,    1,    0, 0,  0,    0,    0, 20,                   // Macintosh Roman
    0,    3,    0, 1,  0,    0,    0, 20,                   // Windows Unicode
    0,    4,    0, 24, 0,    0,    0, 2,  0, 2, 0, 0, 0, 0, // format 4 header
    0xff, 0xff, 0, 0,  0xff, 0xff, 0, 1,  0, 0,             // end, pad, start, delta, range
};

// No records, string storage at byte 6, and two bytes that fill the table up to a multiple of
// four.
const unsigned char nameTab[8] = {0, 0, 0, 0, 0, 6, 0, 0};

// Version 1.0; the bytes not listed are zero by the rules of the language.
const unsigned char postTab[32] = {0, 1, 0, 0};

const unsigned char os2Tab[86] = {
    0,    1,    // version
    0,    1,    // xAvgCharWidth
    0x01, 0x90, // usWeightClass 400
    0,    5,    // usWidthClass
    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 8..31
    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 32..55
    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                   // 56..73
    0x20, 0x00,       // usWinAscent 8192
    0x20, 0x00,       // usWinDescent 8192
    0,    0,    0, 1, // ulCodePageRange1
    0,    0,    0, 0, // ulCodePageRange2
};

// The first character goes in the top byte, so comparing values orders tags as their characters
// do; "cmap" is 0x636D6170. The casts keep a character above 0x7F from being sign-extended over
// the others.
unsigned int tagOf(const char* t) {
    return (static_cast<unsigned int>(static_cast<unsigned char>(t[0])) << 24) |
           (static_cast<unsigned char>(t[1]) << 16) | (static_cast<unsigned char>(t[2]) << 8) |
           static_cast<unsigned char>(t[3]);
}

void storeBE16(unsigned char* p, unsigned int v) {
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}

void storeBE32(unsigned char* p, unsigned int v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// Must round as fofiRebuildLoca does, since the padding written here has to match the offsets
// worked out there.
int round4(int x) {
    return (x + 3) & ~3;
}

// Where an entry's bytes come from when written.
enum EntrySource { fromFile, fromHead, fromData, fromLoca, fromGlyf };

struct NewTable {
    // At layout, offset becomes the position in the new file, while sourceOffset keeps the
    // position in the input.
    TrueTypeTable t;
    EntrySource source;
    // Not owned: points at a constant table or into a vector local to writeTTF, which must not be
    // resized before the entry is written.
    const unsigned char* data; // fromData
};

} // namespace

// A given name replaces the whole 'name' table and a given codeToGID the whole 'cmap', ahead of
// any repair to them; either may be null.
void FoFiTrueType::writeTTF(FoFiOutputFunc outputFunc, void* outputStream, char* name,
                            int* codeToGID) {
    if (openTypeCFF) {
        return;
    }
    bool missingCmap = seekTable("cmap") < 0;
    bool missingName = seekTable("name") < 0;
    bool missingPost = seekTable("post") < 0;
    bool missingOS2 = seekTable("OS/2") < 0;

    int nLoca = glyphCount + 1;
    TrueTypeLoca* locaTable = readLoca(false);
    // Stands for any reason to rebuild 'loca' and 'glyf', not just for wrong order.
    bool unsortedLoca = false;
    for (int i = 0; i + 1 < nLoca; ++i) {
        int next = locaTable[i + 1].sourceOffset;
        if (next < locaTable[i].sourceOffset) {
            unsortedLoca = true;
        } else if (next - locaTable[i].sourceOffset > 0 && next - locaTable[i].sourceOffset < 12) {
            // Glyphs this short cannot be valid and upset some rasterisers: empty them.
            locaTable[i].sourceOffset = next;
            unsortedLoca = true;
        }
    }

    bool dropped = false;
    std::vector<int> kept;
    for (int i = 0; i < tableCount; ++i) {
        unsigned int tag = tables[i].tag;
        // Empty tables and those with a tag byte below 0x20 are left out. An empty 'cmap', 'name',
        // 'post' or 'OS/2' then counts as missing, so a table built here takes its place.
        bool badTag = (tag >> 24) < 0x20 || ((tag >> 16) & 0xff) < 0x20 ||
                      ((tag >> 8) & 0xff) < 0x20 || (tag & 0xff) < 0x20;
        if (tables[i].length == 0 || badTag) {
            dropped = true;
            missingCmap = missingCmap || tag == tagOf("cmap");
            missingName = missingName || tag == tagOf("name");
            missingPost = missingPost || tag == tagOf("post");
            missingOS2 = missingOS2 || tag == tagOf("OS/2");
        } else {
            kept.push_back(i);
        }
    }

    bool emptyCmap = false, badCmapLen = false;
    int cmapLen = 0;
    int cmapIdx = seekTable("cmap");
    if (!missingCmap && cmapIdx >= 0) {
        if (cmapCount == 0) {
            emptyCmap = true;
        } else {
            // Finds how far the subtables reach, in 64 bits so that offset plus length cannot
            // overflow. With the table at 1000 and 200 bytes long, a subtable at 1100 of 300 bytes
            // needs 400, so the length is raised to 400.
            long long need = 0;
            for (int i = 0; i < cmapCount; ++i) {
                need = std::max(need, static_cast<long long>(cmaps[i].offset) + cmaps[i].length);
            }
            need -= tables[cmapIdx].offset;
            if (need > tables[cmapIdx].length && need <= len) {
                badCmapLen = true;
                cmapLen = static_cast<int>(need);
            }
        }
    }

    int ok = 1;
    int hheaIdx = seekTable("hhea");
    int hmtxIdx = seekTable("hmtx");
    int nHMetrics = getU16BE(tables[hheaIdx].offset + 34, &ok);
    // 'hmtx' may stop giving full records early and let the remaining glyphs share the last
    // advance; such a table is expanded below.
    bool abbrevHMTX = nHMetrics < glyphCount;

    // Nothing to repair or replace: the input goes out byte for byte, with its own checksums.
    if (!missingCmap && !missingName && !missingPost && !missingOS2 && !unsortedLoca &&
        !emptyCmap && !badCmapLen && !abbrevHMTX && !dropped && !name && !codeToGID) {
        (*outputFunc)(outputStream, reinterpret_cast<char*>(file), len);
        gfree(locaTable);
        return;
    }

    // Rebuilt 'loca' and 'glyf'.
    bool longLoca = locaFormat != 0;
    std::vector<unsigned char> locaData;
    int glyfLen = 0;
    unsigned int glyfChecksum = 0;
    int glyfIdx = seekTable("glyf");
    if (unsortedLoca) {
        fofiRebuildLoca(locaTable, nLoca);
        locaData.resize(static_cast<size_t>(nLoca) * (longLoca ? 4 : 2));
        for (int i = 0; i < nLoca; ++i) {
            if (longLoca) {
                storeBE32(&locaData[4 * i], static_cast<unsigned int>(locaTable[i].newOffset));
            } else {
                storeBE16(&locaData[2 * i], static_cast<unsigned int>(locaTable[i].newOffset / 2));
            }
        }
        for (int i = 0; i < glyphCount; ++i) {
            // The rounded length matches the padding written after each glyph. A glyph outside the
            // file adds nothing to the sum, which agrees with the zeros written in its place.
            glyfLen += round4(locaTable[i].length);
            int pos = tables[glyfIdx].offset + locaTable[i].sourceOffset;
            if (locaTable[i].length > 0 && checkRegion(pos, locaTable[i].length)) {
                glyfChecksum += computeTableChecksum(file + pos, locaTable[i].length);
            }
        }
    }

    // New 'name' table.
    std::vector<unsigned char> newNameTab;
    if (name) {
        int n = static_cast<int>(strlen(name));
        // 54 bytes of header and records, three copies of the name at two bytes a character and 14
        // bytes for "Regular" make 6 * n + 68, rounded up to a multiple of four. For n = 5 that is
        // 98, so 100.
        newNameTab.assign(static_cast<size_t>((6 * n + 71) & ~3), 0);
        unsigned char* p = newNameTab.data();
        storeBE16(p, 0);
        storeBE16(p + 2, 4);
        storeBE16(p + 4, 54);
        const int ids[4] = {1, 2, 3, 4};
        const int lens[4] = {2 * n, 14, 2 * n, 2 * n};
        // Positions counted from byte 54 for family, style, unique name and full name: 0, 10, 24
        // and 34 for n = 5.
        const int offs[4] = {0, 2 * n, 2 * n + 14, 4 * n + 14};
        for (int k = 0; k < 4; ++k) {
            unsigned char* r = p + 6 + 12 * k;
            storeBE16(r, 3);
            storeBE16(r + 2, 1);
            storeBE16(r + 4, 0x0409);
            storeBE16(r + 6, static_cast<unsigned int>(ids[k]));
            storeBE16(r + 8, static_cast<unsigned int>(lens[k]));
            storeBE16(r + 10, static_cast<unsigned int>(offs[k]));
        }
        const char* regular = "Regular";
        for (int k = 0; k < 7; ++k) {
            p[54 + 2 * n + 2 * k + 1] = static_cast<unsigned char>(regular[k]);
        }
        // The text is UTF-16 with the high byte left 0, so each byte of name becomes the character
        // with that code.
        for (int k = 0; k < n; ++k) {
            unsigned char c = static_cast<unsigned char>(name[k]);
            p[54 + 2 * k + 1] = c;
            p[54 + 2 * n + 14 + 2 * k + 1] = c;
            p[54 + 4 * n + 14 + 2 * k + 1] = c;
        }
    }

    // New 'cmap' table mapping codes 0..255 through codeToGID.
    std::vector<unsigned char> newCmapTab;
    if (codeToGID) {
        // 12 bytes of header and record plus a format 4 subtable of 544: 32 bytes of fields and
        // 256 two-byte glyph indexes.
        newCmapTab.assign(556, 0);
        unsigned char* p = newCmapTab.data();
        storeBE16(p + 2, 1);
        storeBE16(p + 4, 3);
        storeBE16(p + 6, 1);
        storeBE32(p + 8, 12);
        unsigned char* s = p + 12;
        // Two segments: codes 0 to 0xFF, and the closing one at 0xFFFF. The first one's range
        // offset of 4 stands at byte 28 of the subtable and so points to byte 32, where the
        // indexes begin. Code 65 is read at 32 + 130 = 162.
        const unsigned int head[16] = {4,      544, 0, 4,      4, 1, 0, 0x00FF,
                                       0xFFFF, 0,   0, 0xFFFF, 0, 1, 4, 0};
        for (int k = 0; k < 16; ++k) {
            storeBE16(s + 2 * k, head[k]);
        }
        for (int c = 0; c < 256; ++c) {
            storeBE16(s + 32 + 2 * c,
                      codeToGID[c] < 0 ? 0u : static_cast<unsigned int>(codeToGID[c]));
        }
    }

    // Complete 'hhea' and 'hmtx' tables.
    std::vector<unsigned char> newHheaTab, newHmtxTab;
    if (abbrevHMTX) {
        newHheaTab.assign(36, 0);
        if (checkRegion(tables[hheaIdx].offset, 36)) {
            memcpy(newHheaTab.data(), file + tables[hheaIdx].offset, 36);
        }
        // Every glyph now has a full record, and this count must say so or readers would divide
        // 'hmtx' in the wrong place.
        storeBE16(&newHheaTab[34], static_cast<unsigned int>(glyphCount));
        newHmtxTab.assign(4 * static_cast<size_t>(glyphCount), 0);
        int hmtx = tables[hmtxIdx].offset;
        int lastAdvance = nHMetrics > 0 ? getU16BE(hmtx + 4 * (nHMetrics - 1), &ok) : 0;
        // With five glyphs and two full records, glyph 3 takes the advance of record 1 and the
        // bearing at byte 8 + 2 * (3 - 2) = 10 of the old table. The new table has 4 * 5 = 20
        // bytes.
        for (int i = 0; i < glyphCount; ++i) {
            int adv, lsb;
            if (i < nHMetrics) {
                adv = getU16BE(hmtx + 4 * i, &ok);
                lsb = getU16BE(hmtx + 4 * i + 2, &ok);
            } else {
                adv = lastAdvance;
                lsb = getU16BE(hmtx + 4 * nHMetrics + 2 * (i - nHMetrics), &ok);
            }
            storeBE16(&newHmtxTab[4 * i], static_cast<unsigned int>(adv));
            storeBE16(&newHmtxTab[4 * i + 2], static_cast<unsigned int>(lsb));
        }
    }

    std::vector<NewTable> out;
    auto setData = [&](NewTable& e, const unsigned char* data, int length) {
        e.source = fromData;
        e.data = data;
        e.t.length = length;
        e.t.checksum = computeTableChecksum(const_cast<unsigned char*>(data), length);
    };
    for (int i : kept) {
        NewTable e;
        e.t = tables[i];
        e.t.sourceOffset = tables[i].offset;
        e.source = fromFile;
        e.data = nullptr;
        // Summed afresh from the bytes; the value in the old directory is not used.
        e.t.checksum = checkRegion(e.t.offset, e.t.length)
                           ? computeTableChecksum(file + e.t.offset, e.t.length)
                           : 0;
        unsigned int tag = e.t.tag;
        if (tag == tagOf("head")) {
            e.source = fromHead;
            // Takes the old adjustment out of the sum, which must be formed as if that field were
            // zero.
            e.t.checksum -= getU32BE(e.t.offset + 8, &ok);
        } else if (tag == tagOf("cmap")) {
            if (codeToGID) {
                setData(e, newCmapTab.data(), 556);
            } else if (emptyCmap) {
                setData(e, cmapTab, 44);
            } else if (badCmapLen) {
                e.t.length = cmapLen;
                e.t.checksum = checkRegion(e.t.offset, cmapLen)
                                   ? computeTableChecksum(file + e.t.offset, cmapLen)
                                   : 0;
            }
        } else if (tag == tagOf("loca") && unsortedLoca) {
            e.source = fromLoca;
            e.t.length = static_cast<int>(locaData.size());
            e.t.checksum = computeTableChecksum(locaData.data(), e.t.length);
        } else if (tag == tagOf("glyf") && unsortedLoca) {
            e.source = fromGlyf;
            e.t.length = glyfLen;
            e.t.checksum = glyfChecksum;
        } else if (tag == tagOf("name") && name) {
            setData(e, newNameTab.data(), static_cast<int>(newNameTab.size()));
        } else if (tag == tagOf("hhea") && abbrevHMTX) {
            setData(e, newHheaTab.data(), 36);
        } else if (tag == tagOf("hmtx") && abbrevHMTX) {
            setData(e, newHmtxTab.data(), static_cast<int>(newHmtxTab.size()));
        }
        out.push_back(e);
    }
    auto append = [&](const char* tag, const unsigned char* data, int length) {
        NewTable e;
        e.t.tag = tagOf(tag);
        e.t.offset = 0;
        e.t.sourceOffset = 0;
        setData(e, data, length);
        out.push_back(e);
    };
    if (missingCmap) {
        if (codeToGID) {
            append("cmap", newCmapTab.data(), 556);
        } else {
            append("cmap", cmapTab, 44);
        }
    }
    if (missingName) {
        if (name) {
            append("name", newNameTab.data(), static_cast<int>(newNameTab.size()));
        } else {
            append("name", nameTab, 8);
        }
    }
    if (missingPost) {
        append("post", postTab, 32);
    }
    if (missingOS2) {
        append("OS/2", os2Tab, 86);
    }

    // The directory must be in ascending tag order for lookup by binary search, and the tables
    // just appended stand at the end.
    std::stable_sort(out.begin(), out.end(),
                     [](const NewTable& a, const NewTable& b) { return a.t.tag < b.t.tag; });
    int n = static_cast<int>(out.size());
    // Positions can be given out only after sorting. Data starts behind the directory, at 12 + 208
    // = 220 for 13 tables.
    int pos = 12 + 16 * n;
    for (auto& e : out) {
        e.t.offset = pos;
        pos += round4(e.t.length);
    }

    std::vector<unsigned char> dir(12 + 16 * static_cast<size_t>(n));
    storeBE32(&dir[0], 0x00010000);
    storeBE16(&dir[4], static_cast<unsigned int>(n));
    // Finds the largest power of two not above n. For 13 tables it is 8, which gives the fields
    // 128, 3 and 208 - 128 = 80.
    int power = 1, log2 = 0;
    while (power * 2 <= n) {
        power *= 2;
        ++log2;
    }
    storeBE16(&dir[6], static_cast<unsigned int>(16 * power));
    storeBE16(&dir[8], static_cast<unsigned int>(log2));
    storeBE16(&dir[10], static_cast<unsigned int>(16 * n - 16 * power));
    for (int i = 0; i < n; ++i) {
        unsigned char* p = &dir[12 + 16 * i];
        storeBE32(p, out[i].t.tag);
        storeBE32(p + 4, out[i].t.checksum);
        storeBE32(p + 8, static_cast<unsigned int>(out[i].t.offset));
        storeBE32(p + 12, static_cast<unsigned int>(out[i].t.length));
    }
    unsigned int checksum = computeTableChecksum(dir.data(), static_cast<int>(dir.size()));
    for (const auto& e : out) {
        checksum += e.t.checksum;
    }
    // Brings the sum over the whole file to 0xB1B0AFBA. It is written into 'head' but not counted
    // in that table's own checksum.
    unsigned int checksumAdjustment = 0xB1B0AFBA - checksum;

    (*outputFunc)(outputStream, reinterpret_cast<char*>(dir.data()), static_cast<int>(dir.size()));
    static const char zeros[4] = {0, 0, 0, 0};
    std::vector<char> blank;
    // Null data stands for bytes that cannot be read and is written as zeros, so that the tables
    // after it stay at their offsets.
    auto writeBytes = [&](const unsigned char* data, int length) {
        if (data) {
            (*outputFunc)(outputStream, reinterpret_cast<const char*>(data), length);
        } else if (length > 0) {
            blank.assign(static_cast<size_t>(length), 0);
            (*outputFunc)(outputStream, blank.data(), length);
        }
    };
    auto pad = [&](int length) {
        if (length & 3) {
            (*outputFunc)(outputStream, zeros, 4 - (length & 3));
        }
    };
    for (const auto& e : out) {
        int l = e.t.length;
        switch (e.source) {
        case fromHead:
            // The adjustment replaces bytes 8 to 11, so the table goes out in pieces of 8, 4 and l
            // - 12 bytes.
            if (checkRegion(e.t.sourceOffset, l) && l >= 12) {
                unsigned char adj[4];
                storeBE32(adj, checksumAdjustment);
                writeBytes(file + e.t.sourceOffset, 8);
                writeBytes(adj, 4);
                writeBytes(file + e.t.sourceOffset + 12, l - 12);
            } else {
                writeBytes(nullptr, l);
            }
            break;
        case fromData:
            writeBytes(e.data, l);
            break;
        case fromLoca:
            writeBytes(locaData.data(), l);
            break;
        case fromGlyf:
            // Glyph order and padding after each glyph reproduce the new offsets in 'loca'. The
            // total is a multiple of four, so the pad after the switch adds nothing here.
            for (int i = 0; i < glyphCount; ++i) {
                int gl = locaTable[i].length;
                if (gl <= 0) {
                    continue;
                }
                int gpos = tables[glyfIdx].offset + locaTable[i].sourceOffset;
                writeBytes(checkRegion(gpos, gl) ? file + gpos : nullptr, gl);
                pad(gl);
            }
            break;
        case fromFile:
            writeBytes(checkRegion(e.t.sourceOffset, l) ? file + e.t.sourceOffset : nullptr, l);
            break;
        }
        pad(l);
    }
    gfree(locaTable);
}
