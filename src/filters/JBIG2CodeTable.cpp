// User-defined Huffman tables (code table segments).
#include "filters/JBIG2Stream.h"
#include "filters/internal/JBIG2Segments.h"
#include "pdf/Error.h"
#include "pdf/GList.h"
#include "pdf/gmem.h"

#include <vector>

// Collects the whole table before adding it, so input rejected on the way is reported and adds no
// segment.
void JBIG2Stream::readCodeTableSeg(unsigned int segNum, unsigned int length) {
    unsigned int flags;
    int lowVal, highVal;
    if (!readUByte(&flags) || !readLong(&lowVal) || !readLong(&highVal)) {
        error(catSyntaxError, getPos(), "Unexpected EOF in JBIG2 stream");
        return;
    }
    unsigned int oob = flags & 1;
    // Both field widths are stored less one: flags 0x35 gives oob 1, prefixBits 3 and rangeBits 4.
    unsigned int prefixBits = ((flags >> 1) & 7) + 1;
    unsigned int rangeBits = ((flags >> 4) & 7) + 1;

    huffDecoder->reset();
    std::vector<JBIG2HuffmanTable> lines;
    // Each line takes at least two bits of the segment's data, which bounds the table.
    unsigned long long maxLines = (unsigned long long)length * 4 + 4;
    long long val = lowVal;
    while (val < highVal) {
        if (lines.size() >= maxLines || segmentDataEnded(64)) {
            error(catSyntaxError, getPos(), "Bad code table in JBIG2 stream");
            return;
        }
        unsigned int prefixLen = huffDecoder->readBits(prefixBits);
        unsigned int rangeLen = huffDecoder->readBits(rangeBits);
        // A range of 2^32 values or more cannot be stepped over in 32-bit values.
        if (rangeLen >= 32) {
            error(catSyntaxError, getPos(), "Bad code table in JBIG2 stream");
            return;
        }
        lines.push_back({(int)val, prefixLen, rangeLen, 0});
        // Each line starts where the one before ends: -5 with rangeLen 3 is followed by 3. val has
        // 64 bits, so the step cannot overflow near INT_MAX.
        val += 1LL << rangeLen;
    }
    // The data holds the prefix lengths of the lower range, the upper range and the out-of-band
    // line in this order. The unsigned subtraction wraps when lowVal is INT_MIN.
    lines.push_back(
        {(int)((unsigned int)lowVal - 1u), huffDecoder->readBits(prefixBits), jbig2HuffmanLOW, 0});
    lines.push_back({highVal, huffDecoder->readBits(prefixBits), 32, 0});
    if (oob) {
        lines.push_back({0, huffDecoder->readBits(prefixBits), jbig2HuffmanOOB, 0});
    }
    lines.push_back({0, 0, jbig2HuffmanEOT, 0});

    // n leaves out the end marker, which is no code.
    unsigned int n = (unsigned int)lines.size() - 1;
    JBIG2HuffmanTable* table =
        (JBIG2HuffmanTable*)gmallocn((int)lines.size(), sizeof(JBIG2HuffmanTable));
    for (size_t i = 0; i < lines.size(); ++i) {
        table[i] = lines[i];
    }
    JBIG2HuffmanDecoder::buildTable(table, n);
    // The segment now owns table and frees it with gfree, hence gmallocn above.
    segments->append(new JBIG2CodeTable(segNum, table));
}
