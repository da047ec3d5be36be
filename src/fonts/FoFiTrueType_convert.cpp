// PostScript forms of a TrueType font: Type 42, CIDFontType 2 and Type 0 over Type 42
// descendants, each carrying the font's tables as an /sfnts array of hex strings. OpenType
// CFF fonts are handed to the CFF converters.
#include "fonts/FoFiTrueType.h"
#include "fonts/FoFiType1C.h"
#include "fonts/internal/FoFiOutput.h"
#include "pdf/GString.h"
#include "pdf/gmem.h"

#include <algorithm>
#include <cstdio>
#include <vector>

using fofi::put;
using fofi::putf;
using fofi::round4;

namespace {

// Each TrueType conversion wraps a PostScript dictionary around an /sfnts array built by cvtSfnts.
// There readLoca reads the glyph offsets, fofiRebuildLoca turns them into lengths and packed
// offsets, and one pass sizes and sums the tables before a second dumps them, because the
// directory comes ahead of the data. The composite form defines that array once and its descendant
// fonts share it by name. The CFF conversions at the end go through withCFF instead, so
// openTypeCFF decides which group can write anything.
struct T42Table {
    const char* tag;
    // A required table gets a directory entry even when the font lacks it, with length and
    // checksum 0; an optional one is listed just when the font has it or cvtSfnts builds it.
    bool required;
};

// The tables an /sfnts array may carry, in the order written.
const T42Table t42Tables[] = {
    {"cvt ", true}, {"fpgm", true},  {"glyf", true},  {"head", true},
    {"hhea", true}, {"hmtx", true},  {"loca", true},  {"maxp", true},
    {"prep", true}, {"vhea", false}, {"vmtx", false},
};
// Must equal the number of rows above, and the indexes below must follow any change in row order,
// because cvtSfnts picks data by row. The rows stand in ascending tag order, as the sfnt directory
// requires.
const int nT42Tables = 11;
const int t42GlyfTable = 2;
const int t42HeadTable = 3;
const int t42LocaTable = 6;
const int t42VheaTable = 9;
const int t42VmtxTable = 10;

void storeBE32(unsigned char* p, unsigned int v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

void storeBE16(unsigned char* p, unsigned int v) {
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}

} // namespace

// Shared with the font writer: also declared in FoFiTrueType_write.cpp.
void fofiRebuildLoca(TrueTypeLoca* locaTable, int n) {
    // In order of source offset, the distance to the next entry is a length even when the font
    // stores its glyphs out of order. Ties go by index, so of several entries at one offset all
    // but the last come out empty.
    std::sort(locaTable, locaTable + n, [](const TrueTypeLoca& a, const TrueTypeLoca& b) {
        return a.sourceOffset < b.sourceOffset ||
               (a.sourceOffset == b.sourceOffset && a.idx < b.idx);
    });
    // With source offsets 0, 100, 60, 160 for entries 0 to 3, file order is 0, 2, 1, 3 and the
    // lengths are 60 for entry 0, 40 for entry 2 and 60 for entry 1.
    for (int i = 0; i < n - 1; ++i) {
        locaTable[i].length = locaTable[i + 1].sourceOffset - locaTable[i].sourceOffset;
    }
    // The entry at the highest offset has nothing after it to measure against; in a well-formed
    // table it is the end marker, which has no outline.
    if (n > 0) {
        locaTable[n - 1].length = 0;
    }
    std::sort(locaTable, locaTable + n,
              [](const TrueTypeLoca& a, const TrueTypeLoca& b) { return a.idx < b.idx; });
    // Packs in glyph order, each length rounded up to four bytes: lengths 60, 60, 40, 0 give new
    // offsets 0, 60, 120, 160. Code that writes the outlines must pad them the same way.
    int pos = 0;
    for (int i = 0; i < n; ++i) {
        locaTable[i].newOffset = pos;
        pos += round4(locaTable[i].length);
    }
}

// Reads one entry more than there are glyphs, because the last glyph needs an end offset. Lengths
// and new offsets stay 0 until fofiRebuildLoca runs. Without a 'loca' table every offset is 0, so
// every glyph comes out empty.
TrueTypeLoca* FoFiTrueType::readLoca(bool clampToGlyf) {
    int n = glyphCount + 1;
    TrueTypeLoca* locaTable = static_cast<TrueTypeLoca*>(gmallocn(n, sizeof(TrueTypeLoca)));
    int i = seekTable("loca");
    int g = seekTable("glyf");
    int glyfLen = g >= 0 ? tables[g].length : 0;
    for (int j = 0; j < n; ++j) {
        int ok = 1;
        int off = 0;
        if (i >= 0) {
            // Short entries hold half the offset, so a stored 50 means byte 100; long entries hold
            // the byte offset itself.
            off = locaFormat ? getS32BE(tables[i].offset + 4 * j, &ok)
                             : 2 * getU16BE(tables[i].offset + 2 * j, &ok);
        }
        if (!ok) {
            off = 0;
        }
        // Keeps lengths worked out from the offsets from running past the end of 'glyf': in a
        // table of 5000 bytes, an offset of 7000 becomes 5000.
        if (clampToGlyf && off > glyfLen) {
            off = glyfLen;
        }
        locaTable[j].idx = j;
        locaTable[j].sourceOffset = off;
        locaTable[j].newOffset = 0;
        locaTable[j].length = 0;
    }
    return locaTable;
}

// Adds up big-endian 32-bit words, wrapping modulo 2^32. Pieces that each start on a four-byte
// boundary can be summed apart and their sums added, which cvtSfnts and writeTTF rely on for
// 'glyf' and for the whole font.
unsigned int FoFiTrueType::computeTableChecksum(unsigned char* data, int length) {
    unsigned int checksum = 0;
    int i;
    for (i = 0; i + 3 < length; i += 4) {
        checksum += (static_cast<unsigned int>(data[i]) << 24) | (data[i + 1] << 16) |
                    (data[i + 2] << 8) | data[i + 3];
    }
    // One to three leftover bytes count as a word filled with zeros on the right, matching the
    // padding written after a table: bytes 12 34 add 0x12340000.
    if (length & 3) {
        unsigned int word = 0;
        int rest = length & 3;
        for (int k = 0; k < 4; ++k) {
            word = (word << 8) | (k < rest ? data[i + k] : 0);
        }
        checksum += word;
    }
    return checksum;
}

// Writes 32 bytes to a line and splits after 65504 bytes, which is 2047 full lines: the line that
// starts at 65472 closes the string. Data of exactly that length is followed by a string holding
// just the final zero byte.
void FoFiTrueType::dumpString(unsigned char* s, int length, FoFiOutputFunc outputFunc,
                              void* outputStream) {
    put(outputFunc, outputStream, "<");
    static const char hex[] = "0123456789abcdef";
    char line[65];
    for (int i = 0; i < length; i += 32) {
        int n = 0;
        for (int j = 0; j < 32 && i + j < length; ++j) {
            line[n++] = hex[s[i + j] >> 4];
            line[n++] = hex[s[i + j] & 0x0f];
        }
        (*outputFunc)(outputStream, line, n);
        // A PostScript string holds at most 65535 bytes: start a new one in time.
        if (i % 65504 == 65472) {
            put(outputFunc, outputStream, ">\n<");
        } else if (i + 32 < length) {
            put(outputFunc, outputStream, "\n");
        }
    }
    // Pads to a multiple of four, as the directory offsets assume, then adds one byte that they do
    // not count. A 54-byte table gets two and then one, so its string holds 57 bytes.
    if (length & 3) {
        for (int j = 0; j < 4 - (length & 3); ++j) {
            put(outputFunc, outputStream, "00");
        }
    }
    put(outputFunc, outputStream, "00>\n");
}

// Without an encoding, code 65 is named c41, after its hex value. cvtCharStrings makes up the same
// names, and the two must stay in step or codes lead to no glyph.
void FoFiTrueType::cvtEncoding(char** encoding, FoFiOutputFunc outputFunc, void* outputStream) {
    put(outputFunc, outputStream, "/Encoding 256 array\n");
    for (int i = 0; i < 256; ++i) {
        if (encoding) {
            putf(outputFunc, outputStream, "dup {0:d} /", i);
            put(outputFunc, outputStream, encoding[i] ? encoding[i] : ".notdef");
            put(outputFunc, outputStream, " put\n");
        } else {
            putf(outputFunc, outputStream, "dup {0:d} /c{1:02x} put\n", i, i);
        }
    }
    put(outputFunc, outputStream, "readonly def\n");
}

// Links the names from cvtEncoding to glyph indexes; an index below 1 or not below glyphCount gets
// no entry. A font without character maps gets just .notdef and codeToGID is not read; otherwise
// it must hold 256 values.
void FoFiTrueType::cvtCharStrings(char** encoding, int* codeToGID, FoFiOutputFunc outputFunc,
                                  void* outputStream) {
    put(outputFunc, outputStream, "/CharStrings 256 dict dup begin\n");
    put(outputFunc, outputStream, "/.notdef 0 def\n");
    if (cmapCount > 0) {
        char buf[16];
        // Downwards, so the lowest code is the last definition of a name used twice.
        for (int i = 255; i >= 0; --i) {
            const char* name;
            if (encoding) {
                name = encoding[i];
            } else {
                snprintf(buf, sizeof(buf), "c%02x", i);
                name = buf;
            }
            if (name && strcmp(name, ".notdef") != 0) {
                int gid = codeToGID[i];
                if (gid > 0 && gid < glyphCount) {
                    put(outputFunc, outputStream, "/");
                    put(outputFunc, outputStream, name);
                    putf(outputFunc, outputStream, " {0:d} def\n", gid);
                }
            }
        }
    }
    put(outputFunc, outputStream, "end readonly def\n");
}

// Writes the tables as one array, called name when that is given and /sfnts otherwise, and reports
// the highest glyph index that has an outline. Without a readable 'head' it returns before writing
// anything or setting *lastUsedGlyph, so callers preset that to -1.
void FoFiTrueType::cvtSfnts(FoFiOutputFunc outputFunc, void* outputStream, GString* name,
                            int wantVerticalMetrics, int* lastUsedGlyph) {
    int headIdx = seekTable("head");
    if (headIdx < 0 || !checkRegion(tables[headIdx].offset, 54)) {
        return;
    }
    unsigned char headData[54];
    memcpy(headData, file + tables[headIdx].offset, 54);
    // The adjustment field must be zero while the sums are taken; its final value goes in once the
    // directory is complete.
    storeBE32(headData + 8, 0);
    // readLoca takes any format other than 0 as long offsets, so the copied 'head' has to say 1,
    // or a reader would misread the 'loca' built below.
    if (locaFormat != 0 && locaFormat != 1) {
        headData[50] = 0;
        headData[51] = 1;
    }
    bool longLoca = locaFormat != 0;

    int nLoca = glyphCount + 1;
    TrueTypeLoca* locaTable = readLoca(true);
    fofiRebuildLoca(locaTable, nLoca);
    *lastUsedGlyph = -1;
    for (int i = 0; i < nLoca; ++i) {
        if (locaTable[i].length > 0) {
            *lastUsedGlyph = i;
        }
    }
    int locaEntrySize = longLoca ? 4 : 2;
    std::vector<unsigned char> locaData(static_cast<size_t>(nLoca) * locaEntrySize);
    for (int i = 0; i < nLoca; ++i) {
        if (longLoca) {
            storeBE32(&locaData[4 * i], static_cast<unsigned int>(locaTable[i].newOffset));
        } else {
            // Halving loses nothing, because the new offsets are multiples of four.
            storeBE16(&locaData[2 * i], static_cast<unsigned int>(locaTable[i].newOffset / 2));
        }
    }

    bool needVhea = false, needVmtx = false;
    int advance = 0;
    if (wantVerticalMetrics) {
        needVhea = seekTable("vhea") < 0;
        needVmtx = seekTable("vmtx") < 0;
        if (needVhea || needVmtx) {
            int ok = 1;
            // Bytes 18 and 19 of 'head' hold the units per em, used as the advance height when
            // vertical metrics have to be made up.
            advance = getU16BE(tables[headIdx].offset + 18, &ok);
        }
    }
    // A minimal 'vhea': version 1.0, the largest advance at byte 10, a caret slope run of 1 at
    // byte 20 and a count of one full metric record at byte 34.
    unsigned char vheaData[36] = {};
    storeBE32(vheaData, 0x00010000);
    storeBE16(vheaData + 10, static_cast<unsigned int>(advance));
    storeBE16(vheaData + 20, 1);
    storeBE16(vheaData + 34, 1);
    // One four-byte record of advance and bearing, then a two-byte bearing for each further glyph:
    // 4 + 2 * (glyphCount - 1) equals 2 * nLoca. For 100 glyphs that is 202 bytes.
    std::vector<unsigned char> vmtxData(2 * static_cast<size_t>(nLoca), 0);
    storeBE16(&vmtxData[0], static_cast<unsigned int>(advance));

    int glyfIdx = seekTable("glyf");
    struct Entry {
        int row;
        TrueTypeTable t;
    };
    std::vector<Entry> entries;
    // First pass: settles lengths and checksums. Offsets have to wait until the number of tables,
    // and with it the size of the directory, is known.
    for (int k = 0; k < nT42Tables; ++k) {
        int idx = seekTable(t42Tables[k].tag);
        bool built = (k == t42VheaTable && needVhea) || (k == t42VmtxTable && needVmtx);
        if (!t42Tables[k].required && idx < 0 && !built) {
            continue;
        }
        Entry e;
        e.row = k;
        e.t.tag =
            (static_cast<unsigned int>(static_cast<unsigned char>(t42Tables[k].tag[0])) << 24) |
            (static_cast<unsigned char>(t42Tables[k].tag[1]) << 16) |
            (static_cast<unsigned char>(t42Tables[k].tag[2]) << 8) |
            static_cast<unsigned char>(t42Tables[k].tag[3]);
        e.t.sourceOffset = idx >= 0 ? tables[idx].offset : 0;
        if (k == t42HeadTable) {
            e.t.length = 54;
            e.t.checksum = computeTableChecksum(headData, 54);
        } else if (k == t42LocaTable) {
            e.t.length = static_cast<int>(locaData.size());
            e.t.checksum = computeTableChecksum(locaData.data(), e.t.length);
        } else if (k == t42GlyfTable) {
            // Glyphs are summed and padded one by one, as they are dumped below, so the total
            // agrees with the packed offsets. Glyphs of 57 and 30 bytes give 60 + 32 = 92.
            e.t.length = 0;
            e.t.checksum = 0;
            for (int i = 0; i < glyphCount; ++i) {
                e.t.length += round4(locaTable[i].length);
                int pos = glyfIdx >= 0 ? tables[glyfIdx].offset + locaTable[i].sourceOffset : -1;
                if (glyfIdx >= 0 && checkRegion(pos, locaTable[i].length)) {
                    e.t.checksum += computeTableChecksum(file + pos, locaTable[i].length);
                }
            }
        } else if (idx >= 0) {
            e.t.length = tables[idx].length;
            e.t.checksum = checkRegion(tables[idx].offset, tables[idx].length)
                               ? computeTableChecksum(file + tables[idx].offset, e.t.length)
                               : 0;
        } else if (k == t42VheaTable && needVhea) {
            e.t.length = 36;
            e.t.checksum = computeTableChecksum(vheaData, 36);
        } else if (k == t42VmtxTable && needVmtx) {
            e.t.length = static_cast<int>(vmtxData.size());
            e.t.checksum = computeTableChecksum(vmtxData.data(), e.t.length);
        } else {
            e.t.length = 0;
            e.t.checksum = 0;
        }
        entries.push_back(e);
    }

    int n = static_cast<int>(entries.size());
    int pos = 12 + 16 * n;
    for (auto& e : entries) {
        e.t.offset = pos;
        pos += round4(e.t.length);
    }
    std::vector<unsigned char> dir(12 + 16 * static_cast<size_t>(n));
    storeBE32(&dir[0], 0x00010000);
    storeBE16(&dir[4], static_cast<unsigned int>(n));
    // Binary search fields. Nine required rows and two optional ones keep n between 9 and 11, so
    // the largest power of two is 8: 16 * 8 = 128, its logarithm 3, and a remainder of 32 for ten
    // tables.
    storeBE16(&dir[6], 128);
    storeBE16(&dir[8], 3);
    storeBE16(&dir[10], static_cast<unsigned int>(16 * n - 128));
    for (int i = 0; i < n; ++i) {
        unsigned char* p = &dir[12 + 16 * i];
        storeBE32(p, entries[i].t.tag);
        storeBE32(p + 4, entries[i].t.checksum);
        storeBE32(p + 8, static_cast<unsigned int>(entries[i].t.offset));
        storeBE32(p + 12, static_cast<unsigned int>(entries[i].t.length));
    }
    // The whole font must add up to 0xB1B0AFBA, so the adjustment is that constant minus the sum
    // of directory and tables. The directory must be complete here, and its entry for 'head' keeps
    // the sum taken with a zero field.
    unsigned int checksum = computeTableChecksum(dir.data(), static_cast<int>(dir.size()));
    for (const auto& e : entries) {
        checksum += e.t.checksum;
    }
    storeBE32(headData + 8, 0xB1B0AFBA - checksum);

    if (name) {
        put(outputFunc, outputStream, "/");
        put(outputFunc, outputStream, name);
        put(outputFunc, outputStream, " [\n");
    } else {
        put(outputFunc, outputStream, "/sfnts [\n");
    }
    dumpString(dir.data(), static_cast<int>(dir.size()), outputFunc, outputStream);
    // Second pass, in directory order, so that the strings line up with the offsets given there.
    for (const auto& e : entries) {
        if (e.row == t42HeadTable) {
            dumpString(headData, 54, outputFunc, outputStream);
        } else if (e.row == t42LocaTable) {
            dumpString(locaData.data(), static_cast<int>(locaData.size()), outputFunc,
                       outputStream);
        } else if (e.row == t42GlyfTable) {
            for (int i = 0; i < glyphCount && glyfIdx >= 0; ++i) {
                int gpos = tables[glyfIdx].offset + locaTable[i].sourceOffset;
                if (locaTable[i].length > 0 && checkRegion(gpos, locaTable[i].length)) {
                    dumpString(file + gpos, locaTable[i].length, outputFunc, outputStream);
                }
            }
        } else if (e.t.length > 0) {
            int idx = seekTable(t42Tables[e.row].tag);
            if (idx >= 0) {
                if (checkRegion(tables[idx].offset, tables[idx].length)) {
                    dumpString(file + tables[idx].offset, tables[idx].length, outputFunc,
                               outputStream);
                }
            } else if (e.row == t42VheaTable) {
                dumpString(vheaData, 36, outputFunc, outputStream);
            } else if (e.row == t42VmtxTable) {
                dumpString(vmtxData.data(), static_cast<int>(vmtxData.size()), outputFunc,
                           outputStream);
            }
        }
    }
    put(outputFunc, outputStream, "] def\n");
    gfree(locaTable);
}

// The first line of every Type 42 font: the sfnt version as a fixed-point number.
void FoFiTrueType::cvtVersionComment(FoFiOutputFunc outputFunc, void* outputStream) {
    int ok = 1;
    // A font that starts with 00 01 00 00 gives 65536 / 65536, so the line ends in 1.
    putf(outputFunc, outputStream, "%!PS-TrueTypeFont-{0:2g}\n",
         static_cast<double>(getS32BE(0, &ok)) / 65536.0);
}

// Glyph space is the font's own unit square; the box comes from 'head'.
void FoFiTrueType::cvtMatrixBBox(FoFiOutputFunc outputFunc, void* outputStream) {
    put(outputFunc, outputStream, "/FontMatrix [1 0 0 1 0 0] def\n");
    putf(outputFunc, outputStream, "/FontBBox [{0:d} {1:d} {2:d} {3:d}] def\n", fontBBox[0],
         fontBBox[1], fontBBox[2], fontBBox[3]);
    put(outputFunc, outputStream, "/PaintType 0 def\n");
}

// Makes a font for one-byte codes: /Encoding turns a code into a name and /CharStrings turns the
// name into a glyph index. A null encoding gives made-up names in both.
void FoFiTrueType::convertToType42(char* psFontName, char** encoding, int* codeToGID,
                                   FoFiOutputFunc outputFunc, void* outputStream) {
    if (openTypeCFF) {
        return;
    }
    cvtVersionComment(outputFunc, outputStream);
    put(outputFunc, outputStream, "10 dict begin\n");
    put(outputFunc, outputStream, "/FontName /");
    put(outputFunc, outputStream, psFontName);
    put(outputFunc, outputStream, " def\n");
    put(outputFunc, outputStream, "/FontType 42 def\n");
    cvtMatrixBBox(outputFunc, outputStream);
    cvtEncoding(encoding, outputFunc, outputStream);
    cvtCharStrings(encoding, codeToGID, outputFunc, outputStream);
    int lastUsed = -1;
    cvtSfnts(outputFunc, outputStream, nullptr, 0, &lastUsed);
    put(outputFunc, outputStream, "FontName currentdict end definefont pop\n");
}

// Makes a CID font whose /CIDMap holds a two-byte glyph index for each CID, high byte first. With
// a null cidMap each CID is its own glyph index, and glyphCount is used in place of nCIDs.
void FoFiTrueType::convertToCIDType2(char* psFontName, int* cidMap, int nCIDs,
                                     int wantVerticalMetrics, FoFiOutputFunc outputFunc,
                                     void* outputStream) {
    if (openTypeCFF) {
        return;
    }
    cvtVersionComment(outputFunc, outputStream);
    put(outputFunc, outputStream, "20 dict begin\n");
    put(outputFunc, outputStream, "/CIDFontName /");
    put(outputFunc, outputStream, psFontName);
    put(outputFunc, outputStream, " def\n");
    put(outputFunc, outputStream, "/CIDFontType 2 def\n");
    put(outputFunc, outputStream, "/FontType 42 def\n");
    put(outputFunc, outputStream, "/CIDSystemInfo 3 dict dup begin\n");
    put(outputFunc, outputStream, "  /Registry (Adobe) def\n");
    put(outputFunc, outputStream, "  /Ordering (Identity) def\n");
    put(outputFunc, outputStream, "  /Supplement 0 def\n");
    put(outputFunc, outputStream, "  end def\n");
    put(outputFunc, outputStream, "/GDBytes 2 def\n");
    if (cidMap) {
        putf(outputFunc, outputStream, "/CIDCount {0:d} def\n", nCIDs);
        auto writeLines = [&](int from, int to) {
            for (int i = from; i < to; i += 16) {
                GString* line = new GString("  ");
                for (int j = 0; j < 16 && i + j < to; ++j) {
                    int g = cidMap[i + j];
                    line->appendf("{0:02x}{1:02x}", (g >> 8) & 0xff, g & 0xff);
                }
                line->append("\n");
                put(outputFunc, outputStream, line);
                delete line;
            }
        };
        // At two bytes each, 32767 CIDs take 65534 bytes and one more would pass the 65535-byte
        // limit on a string. Larger maps become an array of strings of up to 32752 CIDs, which is
        // 2047 full lines or 65504 bytes.
        if (nCIDs > 32767) {
            put(outputFunc, outputStream, "/CIDMap [");
            for (int i = 0; i < nCIDs; i += 32752) {
                put(outputFunc, outputStream, "<\n");
                writeLines(i, std::min(nCIDs, i + 32752));
                put(outputFunc, outputStream, "  >");
            }
            put(outputFunc, outputStream, "\n");
            put(outputFunc, outputStream, "] def\n");
        } else {
            put(outputFunc, outputStream, "/CIDMap <\n");
            writeLines(0, nCIDs);
            put(outputFunc, outputStream, "> def\n");
        }
    } else {
        putf(outputFunc, outputStream, "/CIDCount {0:d} def\n", glyphCount);
        if (glyphCount > 32767) {
            put(outputFunc, outputStream, "/CIDMap [\n");
            // Lets the PostScript interpreter fill in the identity map instead of spelling it out.
            // For each j the two puts store the high and low byte of i + j at 2j and 2j + 1. In
            // the second string j = 1 is CID 32768, stored as 80 00.
            for (int i = 0; i < glyphCount; i += 32767) {
                int k = std::min(32767, glyphCount - i);
                putf(outputFunc, outputStream, "  {0:d} string 0 1 {1:d} {{\n", 2 * k, k - 1);
                putf(outputFunc, outputStream,
                     "    2 copy dup 2 mul exch {0:d} add -8 bitshift put\n", i);
                putf(outputFunc, outputStream,
                     "    1 index exch dup 2 mul 1 add exch {0:d} add 255 and put\n", i);
                put(outputFunc, outputStream, "  } for\n");
            }
            put(outputFunc, outputStream, "] def\n");
        } else {
            putf(outputFunc, outputStream, "/CIDMap {0:d} string\n", 2 * glyphCount);
            putf(outputFunc, outputStream, "  0 1 {0:d} {{\n", glyphCount - 1);
            put(outputFunc, outputStream, "    2 copy dup 2 mul exch -8 bitshift put\n");
            put(outputFunc, outputStream, "    1 index exch dup 2 mul 1 add exch 255 and put\n");
            put(outputFunc, outputStream, "  } for\n");
            put(outputFunc, outputStream, "def\n");
        }
    }
    cvtMatrixBBox(outputFunc, outputStream);
    put(outputFunc, outputStream, "/Encoding [] readonly def\n");
    // Glyphs are chosen through /CIDMap, so no names besides .notdef are needed.
    put(outputFunc, outputStream, "/CharStrings 1 dict dup begin\n");
    put(outputFunc, outputStream, "  /.notdef 0 def\n");
    put(outputFunc, outputStream, "  end readonly def\n");
    int lastUsed = -1;
    cvtSfnts(outputFunc, outputStream, nullptr, wantVerticalMetrics, &lastUsed);
    put(outputFunc, outputStream, "CIDFontName currentdict end /CIDFont defineresource pop\n");
}

// Makes a composite font for two-byte codes out of Type 42 fonts of up to 256 glyphs. The shared
// array comes first, because the descendants refer to it by name and because building it reports
// the last used glyph, which limits how many descendants follow.
void FoFiTrueType::convertToType0(char* psFontName, int* cidMap, int nCIDs, int wantVerticalMetrics,
                                  FoFiOutputFunc outputFunc, void* outputStream) {
    if (openTypeCFF) {
        return;
    }
    GString* sfntsName = new GString(psFontName);
    sfntsName->append("_sfnts");
    // Stays -1 when no sfnts array could be written (a damaged 'head').
    int lastUsed = -1;
    cvtSfnts(outputFunc, outputStream, sfntsName, wantVerticalMetrics, &lastUsed);
    delete sfntsName;

    // Without a cidMap, trailing empty glyphs are left out once there are at least 256 of them:
    // with 60000 glyphs and 999 the last one used, n is 1000 and four descendants do instead of
    // 235.
    int n;
    if (cidMap) {
        n = nCIDs;
    } else if (glyphCount > lastUsed + 256) {
        n = lastUsed <= 255 ? 256 : lastUsed + 1;
    } else {
        n = glyphCount;
    }
    for (int i = 0; i < n; i += 256) {
        put(outputFunc, outputStream, "10 dict begin\n");
        put(outputFunc, outputStream, "/FontName /");
        put(outputFunc, outputStream, psFontName);
        putf(outputFunc, outputStream, "_{0:02x} def\n", i >> 8);
        put(outputFunc, outputStream, "/FontType 42 def\n");
        cvtMatrixBBox(outputFunc, outputStream);
        put(outputFunc, outputStream, "/sfnts ");
        put(outputFunc, outputStream, psFontName);
        put(outputFunc, outputStream, "_sfnts def\n");
        put(outputFunc, outputStream, "/Encoding 256 array\n");
        for (int j = 0; j < 256 && i + j < n; ++j) {
            putf(outputFunc, outputStream, "dup {0:d} /c{1:02x} put\n", j, j);
        }
        put(outputFunc, outputStream, "readonly def\n");
        // Room for 256 code names and .notdef.
        put(outputFunc, outputStream, "/CharStrings 257 dict dup begin\n");
        put(outputFunc, outputStream, "/.notdef 0 def\n");
        for (int j = 0; j < 256 && i + j < n; ++j) {
            putf(outputFunc, outputStream, "/c{0:02x} {1:d} def\n", j,
                 cidMap ? cidMap[i + j] : i + j);
        }
        put(outputFunc, outputStream, "end readonly def\n");
        put(outputFunc, outputStream, "FontName currentdict end definefont pop\n");
    }
    put(outputFunc, outputStream, "16 dict begin\n");
    put(outputFunc, outputStream, "/FontName /");
    put(outputFunc, outputStream, psFontName);
    put(outputFunc, outputStream, " def\n");
    put(outputFunc, outputStream, "/FontType 0 def\n");
    put(outputFunc, outputStream, "/FontMatrix [1 0 0 1 0 0] def\n");
    // Mapping type 2 takes the first byte of a code as an index into /Encoding and the second as
    // the character in the chosen font. Without a cidMap, code 0x0102 leads to font _01, name c02
    // and glyph 258.
    put(outputFunc, outputStream, "/FMapType 2 def\n");
    put(outputFunc, outputStream, "/Encoding [\n");
    for (int i = 0; i < n; i += 256) {
        putf(outputFunc, outputStream, "{0:d}\n", i >> 8);
    }
    put(outputFunc, outputStream, "] def\n");
    put(outputFunc, outputStream, "/FDepVector [\n");
    // Must follow the order of the blocks above, since the numbers in /Encoding index this vector.
    for (int i = 0; i < n; i += 256) {
        put(outputFunc, outputStream, "/");
        put(outputFunc, outputStream, psFontName);
        putf(outputFunc, outputStream, "_{0:02x} findfont\n", i >> 8);
    }
    put(outputFunc, outputStream, "] def\n");
    put(outputFunc, outputStream, "FontName currentdict end definefont pop\n");
}

namespace {

// Runs one CFF conversion over the 'CFF ' table of an OpenType CFF font.
template <typename F> void withCFF(FoFiTrueType* tt, F convert) {
    char* start;
    int length;
    if (!tt->getCFFBlock(&start, &length)) {
        return;
    }
    FoFiType1C* ff = FoFiType1C::make(start, length);
    if (!ff) {
        return;
    }
    convert(ff);
    delete ff;
}

} // namespace

// Capturing by reference works because withCFF runs the lambda before it returns.
void FoFiTrueType::convertToType1(char* psFontName, const char** newEncoding, int ascii,
                                  FoFiOutputFunc outputFunc, void* outputStream) {
    withCFF(this, [&](FoFiType1C* ff) {
        ff->convertToType1(psFontName, newEncoding, ascii, outputFunc, outputStream);
    });
}

void FoFiTrueType::convertToCIDType0(char* psFontName, int* codeMap, int nCodes,
                                     FoFiOutputFunc outputFunc, void* outputStream) {
    withCFF(this, [&](FoFiType1C* ff) {
        ff->convertToCIDType0(psFontName, codeMap, nCodes, outputFunc, outputStream);
    });
}

// Told apart from the conversion for TrueType outlines by its argument list, which has no
// wantVerticalMetrics. Each of the two writes nothing for the other kind of font, so callers
// choose by isOpenTypeCFF.
void FoFiTrueType::convertToType0(char* psFontName, int* codeMap, int nCodes,
                                  FoFiOutputFunc outputFunc, void* outputStream) {
    withCFF(this, [&](FoFiType1C* ff) {
        ff->convertToType0(psFontName, codeMap, nCodes, outputFunc, outputStream);
    });
}
