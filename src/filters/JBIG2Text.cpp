// Symbol dictionaries and text regions.
#include "filters/JBIG2Stream.h"
#include "filters/internal/JBIG2MMRDecoder.h"
#include "filters/internal/JBIG2Segments.h"
#include "pdf/Error.h"
#include "pdf/GList.h"
#include "pdf/gmem.h"

#include <climits>
#include <memory>
#include <vector>

namespace {

// Bits needed for symbol numbers 0 .. n-1.
unsigned int symbolCodeLength(unsigned long long n, bool huff) {
    // With n = 5 the loop stops at 3, since 4 < 5 <= 8. A single symbol needs no bits in
    // arithmetic coding, but a Huffman-coded ID still takes one bit, so the two modes part here.
    if (n <= 1) {
        return huff ? 1 : 0;
    }
    unsigned int len = 0;
    while ((1ULL << len) < n) {
        ++len;
    }
    return len;
}

// Most symbols a dictionary or text region may hold; each is at least one pixel and one
// decision, so far more than any page can show.
const unsigned long long maxSymbols = 1 << 22;

// Work units of one Huffman-coded item (a symbol, an instance), which takes whole bits,
// against 32 for an arithmetic-coded one.
const unsigned int huffmanItemWork = 4096;

} // namespace

// Works in one pass over the segment: flags and counts, then the symbols of the referred-to
// dictionaries, then new symbols height class by height class, then the export runs. The finished
// dictionary joins segments only at the very end, so a failure on the way reports an error,
// returns false and leaves nothing half-built for later segments to refer to. Sizes beyond int
// throw GMemException instead. The length parameter is unnamed because the limits below use
// segDataLength.
bool JBIG2Stream::readSymbolDictSeg(unsigned int segNum, unsigned int, unsigned int* refSegs,
                                    unsigned int nRefSegs) {
    unsigned int flags, numExSyms, numNewSyms;
    int sdATX[4] = {0, 0, 0, 0}, sdATY[4] = {0, 0, 0, 0};
    int sdrATX[2] = {0, 0}, sdrATY[2] = {0, 0};

    if (!readUWord(&flags)) {
        error(catSyntaxError, getPos(), "Unexpected EOF in JBIG2 stream");
        return false;
    }
    int sdTemplate = (flags >> 10) & 3;
    int sdrTemplate = (flags >> 12) & 1;
    int huff = flags & 1;
    int refAgg = (flags >> 1) & 1;
    // The four table selectors matter only when huff is set. For the two-bit ones 0 and 1 pick a
    // standard table and other values take the next user table; for the one-bit ones only 0 is
    // standard.
    unsigned int huffDH = (flags >> 2) & 3;
    unsigned int huffDW = (flags >> 4) & 3;
    unsigned int huffBMSize = (flags >> 6) & 1;
    unsigned int huffAggInst = (flags >> 7) & 1;
    int contextUsed = (flags >> 8) & 1;
    int contextRetained = (flags >> 9) & 1;

    // Adaptive pixel offsets are present in arithmetic mode only: four pairs for template 0, one
    // for the others. Reading a different number would shift every field that follows.
    if (!huff) {
        int nAT = sdTemplate == 0 ? 4 : 1;
        for (int i = 0; i < nAT; ++i) {
            if (!readByte(&sdATX[i]) || !readByte(&sdATY[i])) {
                error(catSyntaxError, getPos(), "Unexpected EOF in JBIG2 stream");
                return false;
            }
        }
    }
    // Refinement template 0 alone carries adaptive pixels, two pairs; for template 1 the offsets
    // stay zero and nothing is read.
    if (refAgg && !sdrTemplate) {
        if (!readByte(&sdrATX[0]) || !readByte(&sdrATY[0]) || !readByte(&sdrATX[1]) ||
            !readByte(&sdrATY[1])) {
            error(catSyntaxError, getPos(), "Unexpected EOF in JBIG2 stream");
            return false;
        }
    }
    if (!readULong(&numExSyms) || !readULong(&numNewSyms)) {
        error(catSyntaxError, getPos(), "Unexpected EOF in JBIG2 stream");
        return false;
    }

    // Input symbols and user tables from the referred-to segments.
    JBIG2SymbolDict* inputSymbolDict = nullptr;
    unsigned long long numInputSyms = 0;
    std::vector<JBIG2CodeTable*> codeTables;
    for (unsigned int i = 0; i < nRefSegs; ++i) {
        // A reference that finds no segment is passed over here and in the copying loop further
        // down, so the count and the filled slots agree.
        JBIG2Segment* seg = findSegment(refSegs[i]);
        if (!seg) {
            continue;
        }
        if (seg->getType() == jbig2SegSymbolDict) {
            inputSymbolDict = (JBIG2SymbolDict*)seg;
            numInputSyms += inputSymbolDict->getSize();
        } else if (seg->getType() == jbig2SegCodeTable) {
            codeTables.push_back((JBIG2CodeTable*)seg);
        }
    }
    if (numInputSyms > 0xffffffffULL || numInputSyms + numNewSyms > 0xffffffffULL) {
        error(catSyntaxError, getPos(), "Too many input symbols in JBIG2 symbol dictionary");
        error(catSyntaxError, getPos(), "Unexpected EOF in JBIG2 stream");
        return false;
    }
    // Counts are checked before anything is sized by them.
    // Every Huffman-coded symbol takes at least one bit of the segment's data.
    if (numInputSyms + numNewSyms > maxSymbols || (huff && numNewSyms > 8ULL * segDataLength + 8)) {
        error(catSyntaxError, getPos(), "Too many symbols in JBIG2 symbol dictionary");
        return false;
    }
    // More exports than symbols can never be met; fail before sizing the export array.
    if (numExSyms > numInputSyms + numNewSyms) {
        error(catSyntaxError, getPos(), "Too few symbols in JBIG2 symbol dictionary");
        return false;
    }
    // The length counts inputs and all new symbols, made or not, so it stays the same throughout
    // the segment. With 3 inputs and 2 new symbols, IDs take 3 bits even while the first new
    // symbol is being decoded.
    unsigned int symCodeLen = symbolCodeLength(numInputSyms + numNewSyms, huff);

    // Inputs come first, in reference order, then the new symbols; this order defines the symbol
    // IDs. With 3 inputs and 2 new symbols, slots 0 to 2 are inputs and 3 and 4 are new. The
    // inputs are borrowed from their dictionaries, and new slots stay null until made.
    std::vector<JBIG2Bitmap*> bitmaps((size_t)(numInputSyms + numNewSyms), nullptr);
    {
        size_t k = 0;
        for (unsigned int i = 0; i < nRefSegs; ++i) {
            JBIG2Segment* seg = findSegment(refSegs[i]);
            if (seg && seg->getType() == jbig2SegSymbolDict) {
                JBIG2SymbolDict* dict = (JBIG2SymbolDict*)seg;
                for (unsigned int j = 0; j < dict->getSize(); ++j) {
                    bitmaps[k++] = dict->getBitmap(j);
                }
            }
        }
    }
    // New symbols belong to this reader until they are copied out for export.
    struct NewSymbols {
        std::vector<JBIG2Bitmap*>* all;
        size_t first;
        // Runs on every way out, including exceptions, and starts at first so that the borrowed
        // input bitmaps are left to their own dictionaries. Null slots are harmless to delete.
        ~NewSymbols() {
            for (size_t i = first; i < all->size(); ++i) {
                delete (*all)[i];
            }
        }
    } newSymbolsGuard{&bitmaps, (size_t)numInputSyms};

    const JBIG2HuffmanTable *huffDHTable = nullptr, *huffDWTable = nullptr;
    const JBIG2HuffmanTable *huffBMSizeTable = nullptr, *huffAggInstTable = nullptr;
    size_t nextTable = 0;
    if (huff) {
        // Each call hands out the next referred-to table, so the selectors must be evaluated in
        // the order height, width, bitmap size, instance count. If only width and instance count
        // are custom, width gets the first table and instance count the second. Null means the
        // segment refers to too few tables.
        auto userTable = [&]() -> const JBIG2HuffmanTable* {
            return nextTable < codeTables.size() ? codeTables[nextTable++]->getHuffTable()
                                                 : nullptr;
        };
        huffDHTable = huffDH == 0 ? huffTableD : huffDH == 1 ? huffTableE : userTable();
        huffDWTable = huffDW == 0 ? huffTableB : huffDW == 1 ? huffTableC : userTable();
        huffBMSizeTable = huffBMSize == 0 ? huffTableA : userTable();
        huffAggInstTable = huffAggInst == 0 ? huffTableA : userTable();
        if (!huffDHTable || !huffDWTable || !huffBMSizeTable || !huffAggInstTable) {
            error(catSyntaxError, getPos(), "Missing code table in JBIG2 symbol dictionary");
            return false;
        }
    }

    // All plain header fields have been read by this point; what follows is coded data. The
    // statistics are set up before the arithmetic decoder starts, either fresh or from the last
    // input dictionary.
    if (huff) {
        huffDecoder->reset();
    } else {
        resetGenericStats(sdTemplate, contextUsed && inputSymbolDict
                                          ? inputSymbolDict->getGenericRegionStats()
                                          : nullptr);
        resetIntStats(symCodeLen);
        arithDecoder->start();
    }
    // Done in Huffman mode too, because refinement bitmaps are arithmetic-coded even there. The
    // statistics are set once per segment and carry over from symbol to symbol, although the
    // decoder itself may be restarted for each.
    if (refAgg) {
        resetRefinementStats(sdrTemplate, contextUsed && inputSymbolDict
                                              ? inputSymbolDict->getRefinementRegionStats()
                                              : nullptr);
    }

    std::vector<unsigned int> symWidths;
    // Widths are needed later only where a whole height class arrives as one bitmap and has to be
    // cut apart.
    if (huff && !refAgg) {
        symWidths.resize(numNewSyms);
    }

    unsigned int symHeight = 0;
    size_t i = 0; // new symbols made so far
    // Each turn handles one height class: a height delta, then width deltas until the out-of-band
    // value. A class may be empty, so i need not advance; segmentDataEnded is what ends a run of
    // such classes.
    while (i < numNewSyms) {
        if (segmentDataEnded(huff ? huffmanItemWork : 32)) {
            error(catSyntaxError, getPos(), "Unexpected EOF in JBIG2 stream");
            return false;
        }
        int dh = 0;
        if (huff) {
            huffDecoder->decodeInt(&dh, huffDHTable);
        } else {
            arithDecoder->decodeInt(&dh, iadhStats);
        }
        // A negative delta must leave a height of at least 1: from height 10, -9 is accepted and
        // -10 is not. Widening to long long first lets even INT_MIN be negated without overflow.
        if (dh < 0 && (unsigned int)-(long long)dh >= symHeight) {
            error(catSyntaxError, getPos(), "Bad delta-height value in JBIG2 symbol dictionary");
            return false;
        }
        // Unsigned addition also handles the negative deltas let through above: 10 plus the
        // converted -3 wraps round to 7.
        symHeight += (unsigned int)dh;
        unsigned int symWidth = 0;
        // Kept in 64 bits because many widths, each within int, can add up to more than int holds;
        // the sum is checked before it becomes a bitmap width.
        unsigned long long totalWidth = 0;
        size_t j = i; // first symbol of this height class
        while (true) {
            int dw;
            bool ok;
            if (huff) {
                ok = huffDecoder->decodeInt(&dw, huffDWTable);
            } else {
                ok = arithDecoder->decodeInt(&dw, iadwStats);
            }
            // The out-of-band value is the normal end of a height class, not an error.
            if (!ok) {
                break;
            }
            if (dw < 0 && (unsigned int)-(long long)dw >= symWidth) {
                error(catSyntaxError, getPos(),
                      "Bad delta-height value in JBIG2 symbol dictionary");
                return false;
            }
            symWidth += (unsigned int)dw;
            // This check comes after the width is decoded because the last symbol is still
            // followed by the out-of-band value closing its class. Testing earlier would leave
            // that value unread and put the following data out of step.
            if (i >= numNewSyms) {
                error(catSyntaxError, getPos(), "Too many symbols in JBIG2 symbol dictionary");
                return false;
            }
            if (segmentDataEnded(huff ? huffmanItemWork : 32)) {
                error(catSyntaxError, getPos(), "Unexpected EOF in JBIG2 stream");
                return false;
            }
            // Both values are cast to int for the bitmap calls below, so anything larger must be
            // stopped here.
            if (symWidth > (unsigned int)INT_MAX || symHeight > (unsigned int)INT_MAX) {
                throw GMemException();
            }
            size_t slot = (size_t)numInputSyms + i;

            if (huff && !refAgg) {
                // Only the width is noted now; the slot stays null until the class bitmap has been
                // read after this loop.
                symWidths[i] = symWidth;
                totalWidth += symWidth;
            } else if (refAgg) {
                int refAggNum;
                if (huff) {
                    ok = huffDecoder->decodeInt(&refAggNum, huffAggInstTable);
                } else {
                    ok = arithDecoder->decodeInt(&refAggNum, iaaiStats);
                }
                if (!ok) {
                    break;
                }
                // An aggregate of exactly one symbol has a short form: just an ID and an offset,
                // with no strips or positions. Other counts are coded as a small text region.
                if (refAggNum == 1) {
                    unsigned int symID;
                    int refDX = 0, refDY = 0, bmSize = 0;
                    if (huff) {
                        symID = huffDecoder->readBits(symCodeLen);
                        huffDecoder->decodeInt(&refDX, huffTableO);
                        huffDecoder->decodeInt(&refDY, huffTableO);
                        huffDecoder->decodeInt(&bmSize, huffTableA);
                        // The numbers before this point are Huffman codes, but the refinement
                        // bitmap after them is arithmetic-coded, so the input changes hands. The
                        // order matters: the Huffman reader lets go before the arithmetic decoder
                        // starts.
                        huffDecoder->reset();
                        arithDecoder->start();
                    } else {
                        symID = arithDecoder->decodeIAID(symCodeLen, iaidStats);
                        arithDecoder->decodeInt(&refDX, iardxStats);
                        arithDecoder->decodeInt(&refDY, iardyStats);
                    }
                    // A symbol can refine only inputs and symbols made before it. With 3 inputs
                    // and i = 2, IDs 0 to 4 are valid, although symCodeLen can express higher ones
                    // whose slots are still null.
                    if ((unsigned long long)symID >= numInputSyms + i) {
                        error(catSyntaxError, getPos(),
                              "Invalid symbol ID in JBIG2 symbol dictionary");
                        return false;
                    }
                    bitmaps[slot] = readGenericRefinementRegion((int)symWidth, (int)symHeight,
                                                                sdrTemplate, false, bitmaps[symID],
                                                                refDX, refDY, sdrATX, sdrATY);
                } else {
                    // The dictionary fixes the region settings: strips one row high, default pixel
                    // 0, no transposition, top-left reference corner (1), no extra spacing. The
                    // count numInputSyms + i hides symbols not made yet. The null code table makes
                    // readTextRegion read IDs as plain symCodeLen-bit numbers.
                    bitmaps[slot] = readTextRegion(
                        huff, true, (int)symWidth, (int)symHeight, (unsigned int)refAggNum, 0,
                        (int)(numInputSyms + i), nullptr, symCodeLen, bitmaps.data(), 0, 0, 0, 1, 0,
                        huffTableF, huffTableH, huffTableK, huffTableO, huffTableO, huffTableO,
                        huffTableO, huffTableA, sdrTemplate, sdrATX, sdrATY);
                }
            } else {
                bitmaps[slot] = readGenericBitmap(false, (int)symWidth, (int)symHeight, sdTemplate,
                                                  false, false, nullptr, sdATX, sdATY, 0);
            }
            ++i;
        }

        // A Huffman class without refinement is one collective bitmap cut into symbols.
        if (huff && !refAgg) {
            int bmSize = 0;
            huffDecoder->decodeInt(&bmSize, huffBMSizeTable);
            huffDecoder->reset();
            if (totalWidth > (unsigned long long)INT_MAX) {
                throw GMemException();
            }
            std::unique_ptr<JBIG2Bitmap> collBitmap;
            // Size 0 marks an uncompressed bitmap, stored as packed rows; any other value is
            // handed on as the length of MMR data.
            if (bmSize == 0) {
                collBitmap.reset(new JBIG2Bitmap(0, (int)totalWidth, (int)symHeight));
                // If the data ends early, the bytes never read keep this zero value and the
                // symbols are still cut out.
                collBitmap->clearToZero();
                unsigned char* p = collBitmap->getDataPtr();
                int n = collBitmap->getDataSize();
                for (int k = 0; k < n; ++k) {
                    int c = curStr->getChar();
                    if (c == EOF) {
                        break;
                    }
                    // These bytes are taken straight from curStr, past the decoders, so the
                    // counter has to be advanced by hand.
                    ++byteCounter;
                    p[k] = (unsigned char)c;
                }
            } else {
                collBitmap.reset(readGenericBitmap(true, (int)totalWidth, (int)symHeight, 0, false,
                                                   false, nullptr, nullptr, nullptr, bmSize));
            }
            // Symbols lie side by side in decoding order: widths 5 and 7 give slices starting at x
            // = 0 and x = 5. Each slice goes into its slot and is from then on freed by
            // newSymbolsGuard, while the class bitmap ends with this block.
            unsigned int x = 0;
            for (; j < i; ++j) {
                bitmaps[(size_t)numInputSyms + j] =
                    collBitmap->getSlice(x, 0, symWidths[j], symHeight);
                x += symWidths[j];
            }
        }
    }

    // Export flags: alternating runs, the first of symbols not exported.
    std::unique_ptr<JBIG2SymbolDict> symbolDict(new JBIG2SymbolDict(segNum, numExSyms));
    // Runs cover inputs and new symbols alike, so a dictionary can pass on symbols it was given.
    // With 3 inputs and 2 new symbols, the runs 3 and 2 skip the inputs and export both new ones.
    unsigned long long total = numInputSyms + numNewSyms;
    unsigned long long pos = 0;
    unsigned int exported = 0;
    bool ex = false;
    // Two empty runs in a row make no progress; a bounded number of runs ends such data.
    unsigned long long runs = 0;
    while (pos < total && runs++ <= 2 * total + 4) {
        int run = 0;
        if (huff) {
            huffDecoder->decodeInt(&run, huffTableA);
        } else {
            arithDecoder->decodeInt(&run, iaexStats);
        }
        // A negative run would move the position back and could loop for ever.
        if (run < 0 || pos + (unsigned long long)run > total ||
            (ex && exported + (unsigned long long)run > numExSyms)) {
            error(catSyntaxError, getPos(), "Too many exported symbols in JBIG2 symbol dictionary");
            return false;
        }
        if (ex) {
            // Exports are copies because the originals have other owners: inputs belong to their
            // dictionaries, and the new ones are deleted by newSymbolsGuard on return. A null slot
            // is passed on as null and replaced below.
            for (int k = 0; k < run; ++k) {
                JBIG2Bitmap* bm = bitmaps[(size_t)pos + k];
                symbolDict->setBitmap(exported++, bm ? bm->copy() : nullptr);
            }
        }
        pos += (unsigned long long)run;
        ex = !ex;
    }
    // Fewer exports than announced would leave entries of the dictionary unset, so the segment is
    // given up.
    if (exported != numExSyms) {
        error(catSyntaxError, getPos(), "Too few symbols in JBIG2 symbol dictionary");
        return false;
    }
    // Symbols that could not be made are empty 1 x 1 bitmaps, so users need no null checks.
    for (unsigned int k = 0; k < numExSyms; ++k) {
        if (!symbolDict->getBitmap(k)) {
            JBIG2Bitmap* bm = new JBIG2Bitmap(0, 1, 1);
            bm->clearToZero();
            symbolDict->setBitmap(k, bm);
        }
    }

    // Saved for a later dictionary whose contextUsed flag is set. Copies are needed because the
    // reader's own statistics are reset for each segment that uses them.
    if (!huff && contextRetained) {
        symbolDict->setGenericRegionStats(genericRegionStats->copy());
        if (refAgg) {
            symbolDict->setRefinementRegionStats(refinementRegionStats->copy());
        }
    }
    // The list takes over the dictionary here. Until this line the unique_ptr frees it on every
    // early return.
    segments->append(symbolDict.release());
    return true;
}

// Reads the region header, gathers symbols and code tables from the referred-to segments, builds
// the symbol ID codes in Huffman mode, and leaves the decoding to readTextRegion and the result to
// placeRegion. Header or reference errors are reported and return before anything reaches the
// page.
void JBIG2Stream::readTextRegionSeg(unsigned int segNum, int imm, int, unsigned int,
                                    unsigned int* refSegs, unsigned int nRefSegs) {
    unsigned int w, h, x, y, segInfoFlags, flags, huffFlags = 0, numInstances;
    int atx[2] = {0, 0}, aty[2] = {0, 0};

    if (!readRegionInfo(&w, &h, &x, &y, &segInfoFlags) || !readUWord(&flags)) {
        error(catSyntaxError, getPos(), "Unexpected EOF in JBIG2 stream");
        return;
    }
    unsigned int extCombOp = segInfoFlags & 7;
    int huff = flags & 1;
    int refine = (flags >> 1) & 1;
    unsigned int logStrips = (flags >> 2) & 3;
    unsigned int refCorner = (flags >> 4) & 3;
    unsigned int transposed = (flags >> 6) & 1;
    unsigned int combOp = (flags >> 7) & 3;
    unsigned int defPixel = (flags >> 9) & 1;
    int sOffset = (flags >> 10) & 0x1f;
    // Sign-extends the five-bit field, whose range is -16 to 15: 0x1d becomes -3 and 0x10 becomes
    // -16.
    if (sOffset & 0x10) {
        sOffset |= -1 - 0x0f;
    }
    unsigned int templ = (flags >> 15) & 1;
    if (huff && !readUWord(&huffFlags)) {
        error(catSyntaxError, getPos(), "Unexpected EOF in JBIG2 stream");
        return;
    }
    if (refine && templ == 0) {
        if (!readByte(&atx[0]) || !readByte(&aty[0]) || !readByte(&atx[1]) || !readByte(&aty[1])) {
            error(catSyntaxError, getPos(), "Unexpected EOF in JBIG2 stream");
            return;
        }
    }
    if (!readULong(&numInstances)) {
        error(catSyntaxError, getPos(), "Unexpected EOF in JBIG2 stream");
        return;
    }

    // Two passes over the references: the first counts and enforces maxSymbols, the second
    // collects, so no memory is reserved for an excessive count.
    unsigned long long numSyms = 0;
    std::vector<JBIG2CodeTable*> codeTables;
    std::vector<JBIG2Bitmap*> syms;
    for (unsigned int i = 0; i < nRefSegs; ++i) {
        JBIG2Segment* seg = findSegment(refSegs[i]);
        // A missing segment ends the region here, whereas a symbol dictionary skips it. The second
        // pass relies on this and uses the segment without a null check.
        if (!seg) {
            error(catSyntaxError, getPos(), "Invalid segment reference in JBIG2 text region");
            return;
        }
        if (seg->getType() == jbig2SegSymbolDict) {
            numSyms += ((JBIG2SymbolDict*)seg)->getSize();
            if (numSyms > maxSymbols) {
                error(catSyntaxError, getPos(), "Too many symbols in JBIG2 text region");
                return;
            }
        } else if (seg->getType() == jbig2SegCodeTable) {
            codeTables.push_back((JBIG2CodeTable*)seg);
        }
    }
    syms.reserve((size_t)numSyms);
    for (unsigned int i = 0; i < nRefSegs; ++i) {
        JBIG2Segment* seg = findSegment(refSegs[i]);
        if (seg->getType() == jbig2SegSymbolDict) {
            JBIG2SymbolDict* dict = (JBIG2SymbolDict*)seg;
            // Symbol IDs follow reference order: after a dictionary of 3 symbols, ID 3 is the
            // first symbol of the next one. The bitmaps are borrowed and stay with their
            // dictionaries.
            for (unsigned int k = 0; k < dict->getSize(); ++k) {
                syms.push_back(dict->getBitmap(k));
            }
        }
    }
    unsigned int symCodeLen = symbolCodeLength(numSyms, huff);

    const JBIG2HuffmanTable *huffFSTable = nullptr, *huffDSTable = nullptr, *huffDTTable = nullptr,
                            *huffRDWTable = nullptr, *huffRDHTable = nullptr,
                            *huffRDXTable = nullptr, *huffRDYTable = nullptr,
                            *huffRSizeTable = nullptr;
    if (huff) {
        size_t nextTable = 0;
        // User tables are handed out in the order of the assignments below: first S, delta S,
        // delta T, the four refinement tables, then refinement size. Reordering these statements
        // would give custom tables to the wrong fields.
        auto userTable = [&]() -> const JBIG2HuffmanTable* {
            return nextTable < codeTables.size() ? codeTables[nextTable++]->getHuffTable()
                                                 : nullptr;
        };
        unsigned int v = huffFlags & 3;
        huffFSTable = v == 0 ? huffTableF : v == 1 ? huffTableG : userTable();
        v = (huffFlags >> 2) & 3;
        huffDSTable = v == 0 ? huffTableH : v == 1 ? huffTableI : v == 2 ? huffTableJ : userTable();
        v = (huffFlags >> 4) & 3;
        huffDTTable = v == 0 ? huffTableK : v == 1 ? huffTableL : v == 2 ? huffTableM : userTable();
        // The four refinement selectors are neighbouring two-bit fields from bit 6 up, so k = 2
        // reads bits 10 and 11 for the X offset.
        const JBIG2HuffmanTable** refTables[4] = {&huffRDWTable, &huffRDHTable, &huffRDXTable,
                                                  &huffRDYTable};
        for (int k = 0; k < 4; ++k) {
            v = (huffFlags >> (6 + 2 * k)) & 3;
            *refTables[k] = v == 0 ? huffTableN : v == 1 ? huffTableO : userTable();
        }
        huffRSizeTable = ((huffFlags >> 14) & 1) == 0 ? huffTableA : userTable();
        if (!huffFSTable || !huffDSTable || !huffDTTable || !huffRDWTable || !huffRDHTable ||
            !huffRDXTable || !huffRDYTable || !huffRSizeTable) {
            error(catSyntaxError, getPos(), "Missing code table in JBIG2 text region");
            return;
        }
    }

    // Symbol IDs have Huffman codes made for this region. The segment gives only the code length
    // of each symbol, and those lengths are themselves Huffman-coded with the run code table read
    // first.
    std::vector<JBIG2HuffmanTable> symCodeTab;
    if (huff) {
        huffDecoder->reset();
        // Run codes for the symbol code lengths.
        JBIG2HuffmanTable runLengthTab[36];
        // Codes 0 to 31 stand for a symbol code length directly. The four bits read for each entry
        // are the length of that entry's own prefix.
        for (int i = 0; i < 32; ++i) {
            runLengthTab[i] = {i, huffDecoder->readBits(4), 0, 0};
        }
        // The low byte is the shortest repeat count, and the extra bits add to it: 0x103 with 2
        // bits covers 3 to 6, 0x203 with 3 bits covers 3 to 10, and 0x20b with 7 bits covers 11 to
        // 138. The part above the low byte tells repeats of the previous length (0x1xx) from runs
        // of zero lengths (0x2xx).
        runLengthTab[32] = {0x103, huffDecoder->readBits(4), 2, 0};
        runLengthTab[33] = {0x203, huffDecoder->readBits(4), 3, 0};
        runLengthTab[34] = {0x20b, huffDecoder->readBits(4), 7, 0};
        runLengthTab[35] = {0, 0, jbig2HuffmanEOT, 0};
        JBIG2HuffmanDecoder::buildTable(runLengthTab, 35);

        // One entry more than there are symbols, for the end marker set below.
        symCodeTab.resize((size_t)numSyms + 1);
        size_t i = 0;
        while (i < numSyms) {
            int code;
            if (!huffDecoder->decodeInt(&code, runLengthTab) ||
                segmentDataEnded(huff ? huffmanItemWork : 32)) {
                // No usable code: the remaining symbols get no code.
                for (; i < numSyms; ++i) {
                    symCodeTab[i] = {(int)i, 0, 0, 0};
                }
                break;
            }
            // The larger range is tested first because its codes also exceed 0x100. Code 0x203
            // with extra bits 5 gives 0x208, which writes 8 zero lengths. The test on i cuts off a
            // run that reaches past the last symbol.
            if (code > 0x200) {
                for (int k = (code & 0xff); k > 0 && i < numSyms; --k, ++i) {
                    symCodeTab[i] = {(int)i, 0, 0, 0};
                }
            } else if (code > 0x100) {
                // Without a previous length the repeat stands for zero lengths.
                unsigned int prev = i > 0 ? symCodeTab[i - 1].prefixLen : 0;
                for (int k = (code & 0xff); k > 0 && i < numSyms; --k, ++i) {
                    symCodeTab[i] = {(int)i, prev, 0, 0};
                }
            } else {
                symCodeTab[i] = {(int)i, (unsigned int)code, 0, 0};
                ++i;
            }
        }
        // The marker ends the table for decodeInt; buildTable is given the count without it.
        symCodeTab[(size_t)numSyms] = {0, 0, jbig2HuffmanEOT, 0};
        JBIG2HuffmanDecoder::buildTable(symCodeTab.data(), (unsigned int)numSyms);
        huffDecoder->reset();
    } else {
        resetIntStats((int)symCodeLen);
        arithDecoder->start();
    }
    if (refine) {
        resetRefinementStats(templ, nullptr);
    }

    // Checked before the casts to int below, which could otherwise turn a huge size into a
    // negative one.
    if (w > (unsigned int)INT_MAX || h > (unsigned int)INT_MAX) {
        throw GMemException();
    }
    JBIG2Bitmap* bitmap = readTextRegion(
        huff, refine, (int)w, (int)h, numInstances, logStrips, (int)numSyms,
        huff ? symCodeTab.data() : nullptr, symCodeLen, syms.data(), defPixel, combOp, transposed,
        refCorner, sOffset, huffFSTable, huffDSTable, huffDTTable, huffRDWTable, huffRDHTable,
        huffRDXTable, huffRDYTable, huffRSizeTable, templ, atx, aty);

    placeRegion(bitmap, segNum, imm, x, y, h, extCombOp);
}

// Shared by text region segments and by aggregate symbols of a dictionary. Instances come in
// strips: T runs across the strips and S along them, and transposed swaps which of the two is the
// page's x. If the data runs out, the region drawn so far is returned. The caller owns the result;
// syms is only borrowed, and its bitmaps are never changed.
JBIG2Bitmap* JBIG2Stream::readTextRegion(
    int huff, int refine, int w, int h, unsigned int numInstances, unsigned int logStrips,
    int numSyms, const JBIG2HuffmanTable* symCodeTab, unsigned int symCodeLen, JBIG2Bitmap** syms,
    unsigned int defPixel, unsigned int combOp, unsigned int transposed, unsigned int refCorner,
    int sOffset, const JBIG2HuffmanTable* huffFSTable, const JBIG2HuffmanTable* huffDSTable,
    const JBIG2HuffmanTable* huffDTTable, const JBIG2HuffmanTable* huffRDWTable,
    const JBIG2HuffmanTable* huffRDHTable, const JBIG2HuffmanTable* huffRDXTable,
    const JBIG2HuffmanTable* huffRDYTable, const JBIG2HuffmanTable* huffRSizeTable,
    unsigned int templ, int* atx, int* aty) {
    std::unique_ptr<JBIG2Bitmap> bitmap(new JBIG2Bitmap(0, w, h));
    if (defPixel) {
        bitmap->clearToOne();
    } else {
        bitmap->clearToZero();
    }
    int strips = 1 << logStrips;

    // Position arithmetic in 64 bits: values from the file may be anything.
    auto clampInt = [](long long v) -> int {
        // The lower limit is INT_MIN + 1 so that a clamped value can still be negated within int.
        return v < INT_MIN + 1 ? INT_MIN + 1 : v > INT_MAX ? INT_MAX : (int)v;
    };
    auto decode = [&](const JBIG2HuffmanTable* table, JArithmeticDecoderStats* stats,
                      int* v) -> bool {
        // The caller's mode picks one source and the other argument is ignored, so the tables may
        // be null in arithmetic mode. False is the out-of-band value, which only the delta S and
        // symbol ID reads act on.
        return huff ? huffDecoder->decodeInt(v, table) : arithDecoder->decodeInt(v, stats);
    };

    int t = 0;
    decode(huffDTTable, iadtStats, &t);
    // The initial value is negated and counted in strips. With strips = 4, a first value of 2
    // gives -8; a strip delta of 3 then moves to 4, and curT from 0 to 3 addresses rows 4 to 7.
    long long stripT = -(long long)t * strips;
    long long firstS = 0;
    unsigned int inst = 0;
    while (inst < numInstances) {
        if (segmentDataEnded(huff ? huffmanItemWork : 32)) {
            break;
        }
        t = 0;
        decode(huffDTTable, iadtStats, &t);
        stripT += (long long)t * strips;
        int ds = 0;
        decode(huffFSTable, iafsStats, &ds);
        // The start of a strip is relative to the start of the strip before, not to where that
        // strip ended, so firstS is kept apart from curS.
        firstS += ds;
        long long curS = firstS;
        while (true) {
            if (segmentDataEnded(huff ? huffmanItemWork : 32)) {
                // Setting the count to its end stops the outer loop as well as this one.
                inst = numInstances;
                break;
            }
            int curT = 0;
            // Strips of one row code no offset at all; reading one would put the decoder out of
            // step.
            if (strips > 1) {
                if (huff) {
                    curT = (int)huffDecoder->readBits(logStrips);
                } else {
                    arithDecoder->decodeInt(&curT, iaitStats);
                }
            }
            long long tt = stripT + curT;

            unsigned int symID;
            if (huff) {
                // Text region segments supply their own ID codes; aggregate symbols pass null and
                // use fixed-width IDs. A failed decode becomes 0xffffffff, which the range check
                // below rejects.
                if (symCodeTab) {
                    int id = -1;
                    symID = huffDecoder->decodeInt(&id, symCodeTab) ? (unsigned int)id : 0xffffffff;
                } else {
                    symID = huffDecoder->readBits(symCodeLen);
                }
            } else {
                symID = arithDecoder->decodeIAID(symCodeLen, iaidStats);
            }

            if (symID >= (unsigned int)numSyms || !syms[symID]) {
                error(catSyntaxError, getPos(), "Invalid symbol number in JBIG2 text region");
            } else {
                JBIG2Bitmap* symbolBitmap = syms[symID];
                std::unique_ptr<JBIG2Bitmap> refined;
                int ri = 0;
                if (refine) {
                    if (huff) {
                        ri = (int)huffDecoder->readBit();
                    } else {
                        arithDecoder->decodeInt(&ri, iariStats);
                    }
                }
                if (ri) {
                    int rdw = 0, rdh = 0, rdx = 0, rdy = 0, rsize = 0;
                    decode(huffRDWTable, iardwStats, &rdw);
                    decode(huffRDHTable, iardhStats, &rdh);
                    decode(huffRDXTable, iardxStats, &rdx);
                    decode(huffRDYTable, iardyStats, &rdy);
                    if (huff) {
                        huffDecoder->decodeInt(&rsize, huffRSizeTable);
                        // As in the symbol dictionary, the refinement bitmap is arithmetic-coded
                        // even in Huffman mode, so the decoders switch after the last Huffman
                        // value.
                        huffDecoder->reset();
                        arithDecoder->start();
                    }
                    // The refined size is the symbol's own size plus signed deltas, so it can come
                    // out as zero or negative; the sum is made in 64 bits and checked before the
                    // cast.
                    long long rw = (long long)symbolBitmap->getWidth() + rdw;
                    long long rh = (long long)symbolBitmap->getHeight() + rdh;
                    if (rw <= 0 || rh <= 0 || rw > INT_MAX || rh > INT_MAX) {
                        throw GMemException();
                    }
                    // floor(rdw / 2) also for negative values.
                    long long dx = ((long long)rdw >> 1) + rdx;
                    long long dy = ((long long)rdh >> 1) + rdy;
                    refined.reset(readGenericRefinementRegion((int)rw, (int)rh, (int)templ, false,
                                                              symbolBitmap, clampInt(dx),
                                                              clampInt(dy), atx, aty));
                    // The pointer stays valid until the drawing below because refined lives to the
                    // end of this block.
                    symbolBitmap = refined.get();
                }
                int bw = symbolBitmap->getWidth();
                int bh = symbolBitmap->getHeight();
                if (!transposed) {
                    // Bit 0 of refCorner means a top corner. For a bottom corner the symbol ends
                    // on row tt: with tt = 20 and a height of 5, its top is row 16.
                    long long top = (refCorner & 1) ? tt : tt - (bh - 1);
                    bitmap->combine(symbolBitmap, clampInt(curS), clampInt(top), combOp);
                    // Leaves curS on the symbol's last column. A symbol 8 wide at 10 moves it to
                    // 17, and a following delta of 2 with no extra offset starts the next one at
                    // 19, leaving one blank column.
                    curS += bw - 1;
                } else {
                    // Bit 1 of refCorner means a right corner, so the symbol ends at column tt:
                    // with tt = 20 and a width of 8, it starts at column 13.
                    long long left = (refCorner & 2) ? tt - (bw - 1) : tt;
                    bitmap->combine(symbolBitmap, clampInt(left), clampInt(curS), combOp);
                    curS += bh - 1;
                }
            }
            // An instance with a bad symbol ID counts too, so the loop still ends at the announced
            // number.
            ++inst;
            int ids = 0;
            // The delta is read before the instance count is tested because the last strip is also
            // closed by an out-of-band value. Leaving it unread would upset whatever is decoded
            // next from the same data, such as the following symbol of a dictionary.
            if (!decode(huffDSTable, iadsStats, &ids)) {
                break;
            }
            curS += (long long)sOffset + ids;
            if (inst >= numInstances) {
                break;
            }
        }
    }
    return bitmap.release();
}
