/*
 * Decodes a JBIG2 image in full on reset and then hands out its bytes inverted. reset reads the
 * segments of the globals stream first and those of the input second, keeping them in two lists so
 * that later segments can refer to earlier ones. Region segments are drawn onto one page bitmap,
 * which grows as they arrive, or are stored for later use. The header readers and the three
 * decoders take bytes from the same source in turn, and their counters together tell how much of a
 * segment has been used.
 */
#include "filters/JBIG2Stream.h"

#include "filters/internal/JBIG2MMRDecoder.h"
#include "filters/internal/JBIG2Segments.h"
#include "pdf/Error.h"
#include "pdf/GList.h"
#include "pdf/gmem.h"

#include <algorithm>
#include <cstring>
#include <vector>

JBIG2Stream::JBIG2Stream(Stream* strA, Object* globalsStreamA) : FilterStream(strA) {
    pageW = pageH = curPageH = 0;
    pageRows = 0;
    pageRestBytes = 0;
    pageRestByte = 0;
    pageDefPixel = 0;
    defCombOp = 0;
    pageBitmap = nullptr;
    // Both lists must start as null, because the first reset calls freeSegments, which tests them
    // before deleting.
    segments = nullptr;
    globalSegments = nullptr;
    curStr = nullptr;
    dataPtr = dataEnd = nullptr;
    byteCounter = 0;
    segDataLength = 0;
    lastConsumed = 0;
    stallWork = 0;
    refinementDecisions = 0;

    arithDecoder = new JArithmeticDecoder();
    // A token size: resetGenericStats and resetRefinementStats put in an object of the size their
    // template needs.
    genericRegionStats = new JArithmeticDecoderStats(1 << 1);
    refinementRegionStats = new JArithmeticDecoderStats(1 << 1);
    iadhStats = new JArithmeticDecoderStats(1 << 9);
    iadwStats = new JArithmeticDecoderStats(1 << 9);
    iaexStats = new JArithmeticDecoderStats(1 << 9);
    iaaiStats = new JArithmeticDecoderStats(1 << 9);
    iadtStats = new JArithmeticDecoderStats(1 << 9);
    iaitStats = new JArithmeticDecoderStats(1 << 9);
    iafsStats = new JArithmeticDecoderStats(1 << 9);
    iadsStats = new JArithmeticDecoderStats(1 << 9);
    iardxStats = new JArithmeticDecoderStats(1 << 9);
    iardyStats = new JArithmeticDecoderStats(1 << 9);
    iardwStats = new JArithmeticDecoderStats(1 << 9);
    iardhStats = new JArithmeticDecoderStats(1 << 9);
    iariStats = new JArithmeticDecoderStats(1 << 9);
    // The size depends on the symbol code length, so resetIntStats replaces this one when needed.
    iaidStats = new JArithmeticDecoderStats(1 << 1);
    huffDecoder = new JBIG2HuffmanDecoder();
    mmrDecoder = new JBIG2MMRDecoder();

    // The filter keeps its own copy, released in the destructor.
    globalsStreamA->copy(&globalsStream);
}

JBIG2Stream::~JBIG2Stream() {
    // Frees the page and the segments and closes the filter while the source still exists. The
    // source belongs to this object and is deleted last.
    close();
    globalsStream.free();
    delete arithDecoder;
    delete genericRegionStats;
    delete refinementRegionStats;
    delete iadhStats;
    delete iadwStats;
    delete iaexStats;
    delete iaaiStats;
    delete iadtStats;
    delete iaitStats;
    delete iafsStats;
    delete iadsStats;
    delete iardxStats;
    delete iardyStats;
    delete iardwStats;
    delete iardhStats;
    delete iariStats;
    delete iaidStats;
    delete huffDecoder;
    delete mmrDecoder;
    delete input;
}

void JBIG2Stream::freeSegments() {
    delete pageBitmap;
    pageBitmap = nullptr;
    pageRestBytes = 0;
    for (GList** list : {&segments, &globalSegments}) {
        if (*list) {
            // During the globals pass both names point at one list.
            if (list == &segments && segments == globalSegments) {
                segments = nullptr;
                continue;
            }
            // The list holds plain pointers, so the segments have to be deleted before the list
            // itself.
            for (int i = 0; i < (*list)->getLength(); ++i) {
                delete (JBIG2Segment*)(*list)->get(i);
            }
            delete *list;
            *list = nullptr;
        }
    }
    // These pointed into the page bitmap deleted above; null makes getChar and getBlock return
    // nothing from it.
    dataPtr = dataEnd = nullptr;
}

void JBIG2Stream::reset() {
    // Nothing of an earlier pass survives: page, segments, page values and decoder state.
    freeSegments();
    pageW = pageH = curPageH = 0;
    pageRows = 0;
    pageDefPixel = 0;
    defCombOp = 0;
    huffDecoder->reset();
    mmrDecoder->reset();
    for (JArithmeticDecoderStats* stats :
         {genericRegionStats, refinementRegionStats, iadhStats, iadwStats, iaexStats, iaaiStats,
          iadtStats, iaitStats, iafsStats, iadsStats, iardxStats, iardyStats, iardwStats,
          iardhStats, iariStats, iaidStats}) {
        stats->reset();
    }

    // Created even without globals, so that the list exists for searches and is freed in the same
    // way.
    globalSegments = new GList();
    if (globalsStream.isStream()) {
        // Segment readers append to segments, so sharing the list for this pass collects the
        // globals in globalSegments. A fresh list is made below before the page's own segments are
        // read.
        segments = globalSegments;
        readSegmentsFrom(globalsStream.getStream());
        // readSegmentsFrom left curStr on the globals stream, which is finished now.
        curStr->close();
    }

    segments = new GList();
    readSegmentsFrom(input);

    // Stays null when no page information segment was read; the filter then delivers no data.
    if (pageBitmap) {
        dataPtr = pageBitmap->getDataPtr();
        dataEnd = dataPtr + pageBitmap->getDataSize();
        if (pageRows > (unsigned int)pageBitmap->getHeight()) {
            // Rows that no region reached are not stored but counted here and delivered as one
            // repeated byte. With 2000 page rows, a bitmap of 500 and 200 bytes a line, that is
            // 1500 * 200 = 300000 bytes. The cast comes before the product, which may exceed 32
            // bits.
            pageRestBytes = (unsigned long long)(pageRows - pageBitmap->getHeight()) *
                            pageBitmap->getLineSize();
        }
        // Delivered inverted, as every byte is.
        pageRestByte = pageDefPixel ? 0x00 : 0xff;
    } else {
        dataPtr = dataEnd = nullptr;
    }
}

void JBIG2Stream::close() {
    freeSegments();
    FilterStream::close();
}

int JBIG2Stream::getChar() {
    if (dataPtr && dataPtr < dataEnd) {
        // JBIG2 uses 1 for black, while PDF image data of this kind uses 0, so the bits are
        // flipped.
        return (*dataPtr++ ^ 0xff) & 0xff;
    }
    if (pageRestBytes > 0) {
        // The stored rows are used up; what is left of the page is default pixels.
        --pageRestBytes;
        return pageRestByte;
    }
    return EOF;
}

// Gives the byte getChar would return next, without moving on.
int JBIG2Stream::lookChar() {
    if (dataPtr && dataPtr < dataEnd) {
        return (*dataPtr ^ 0xff) & 0xff;
    }
    return pageRestBytes > 0 ? pageRestByte : EOF;
}

// Gives the same bytes as repeated getChar calls and returns how many were written, 0 at the end
// or without a page. With 10 stored bytes and 30 rest bytes left, a request for 64 returns 40.
int JBIG2Stream::getBlock(char* blk, int size) {
    if (size <= 0 || !dataPtr) {
        return 0;
    }
    int n = (int)(dataEnd - dataPtr);
    if (size < n) {
        n = size;
    }
    for (int i = 0; i < n; ++i) {
        blk[i] = (char)(*dataPtr++ ^ 0xff);
    }
    if (n < size && pageRestBytes > 0) {
        int rest = (int)std::min<unsigned long long>(pageRestBytes, (unsigned long long)(size - n));
        // The rest is one byte value throughout, so it can be filled in one go.
        memset(blk + n, pageRestByte, (size_t)rest);
        pageRestBytes -= (unsigned long long)rest;
        n += rest;
    }
    return n;
}

GString* JBIG2Stream::getPSFilter(int, const char*) {
    return nullptr;
}

bool JBIG2Stream::isBinary(bool) {
    return input->isBinary(true);
}

//------------------------------------------------------------------------
// Segment loop
//------------------------------------------------------------------------

void JBIG2Stream::readSegmentsFrom(Stream* str) {
    // The decoders must follow to the same source, since a segment's header is read directly and
    // its data partly through them. curStr also stays set afterwards, which reset relies on to
    // close the globals.
    curStr = str;
    curStr->reset();
    arithDecoder->setStream(curStr);
    huffDecoder->setStream(curStr);
    mmrDecoder->setStream(curStr);
    readSegments();
}

// Bytes of the current segment read so far, by this reader and by the decoders.
unsigned long long JBIG2Stream::segmentBytesConsumed() const {
    // Widened before adding, so that the sum of the counters cannot wrap at 32 bits. readSegments
    // clears the four counters together for each segment.
    return (unsigned long long)byteCounter + arithDecoder->getByteCounter() +
           huffDecoder->getByteCounter() + mmrDecoder->getByteCounter();
}

// Reads header and data of one segment after another until the source ends or an error makes
// further reading pointless. A handler may leave part of its data unread; the code after the
// switch moves to the next header.
void JBIG2Stream::readSegments() {
    unsigned int segNum, segFlags, segType, page, segLength;
    unsigned int refFlags, nRefSegs;
    unsigned int* refSegs;
    std::vector<unsigned int> refList;
    int c1, c2, c3;

    // An end of data here falls between segments and is the normal way out, without a message.
    while (readULong(&segNum)) {
        refSegs = nullptr;
        if (!readUByte(&segFlags)) {
            goto eofError1;
        }
        // The low six bits hold the type; bit 0x40 is used below for the width of the page number.
        segType = segFlags & 0x3f;
        if (!readUByte(&refFlags)) {
            goto eofError1;
        }
        nRefSegs = refFlags >> 5;
        // A count of 7 marks the long form, where the low 29 bits of four bytes hold the count: E0
        // 00 00 0A means 10 references.
        if (nRefSegs == 7) {
            if ((c1 = curStr->getChar()) == EOF || (c2 = curStr->getChar()) == EOF ||
                (c3 = curStr->getChar()) == EOF) {
                goto eofError1;
            }
            refFlags = (refFlags << 24) | (c1 << 16) | (c2 << 8) | c3;
            nRefSegs = refFlags & 0x1fffffff;
            for (unsigned int i = 0; i < (nRefSegs + 9) >> 3; ++i) {
                if (curStr->getChar() == EOF) {
                    goto eofError1;
                }
            }
        }
        // The array grows with the references actually read, so a huge count in a short
        // header fails as a short read instead of a huge allocation.
        refList.clear();
        for (unsigned int i = 0; i < nRefSegs; ++i) {
            bool ok;
            unsigned int ref = 0;
            // References point to lower segment numbers, so the segment's own number decides their
            // width: one byte up to 256, two up to 65536, four beyond.
            if (segNum <= 256) {
                ok = readUByte(&ref);
            } else if (segNum <= 65536) {
                ok = readUWord(&ref);
            } else {
                ok = readULong(&ref);
            }
            if (!ok) {
                goto eofError2;
            }
            refList.push_back(ref);
        }
        // Points into refList and is valid until the next header is read, so handlers must not
        // keep it.
        refSegs = refList.empty() ? nullptr : refList.data();
        // The page number takes four bytes when this flag is set, otherwise one.
        if (segFlags & 0x40) {
            if (!readULong(&page)) {
                goto eofError2;
            }
        } else {
            if (!readUByte(&page)) {
                goto eofError2;
            }
        }
        if (!readULong(&segLength)) {
            goto eofError2;
        }

        // These are the region types, and placing a region uses pageBitmap without a test for
        // null. Dictionaries, tables and other segments may come before the page, as they do in
        // globals.
        if (!pageBitmap && ((segType >= 4 && segType <= 7) || (segType >= 20 && segType <= 43))) {
            error(catSyntaxError, getPos(),
                  "First JBIG2 segment associated with a page must be a page information "
                  "segment");
            return;
        }

        // Cleared after the header, so that the counts cover the segment data alone and can be
        // compared with segLength.
        arithDecoder->resetByteCounter();
        huffDecoder->resetByteCounter();
        mmrDecoder->resetByteCounter();
        byteCounter = 0;
        segDataLength = segLength;
        lastConsumed = 0;
        stallWork = 0;
        refinementDecisions = 0;

        switch (segType) {
        case 0:
            // A failed symbol dictionary ends the loop; the other handlers return nothing that
            // could stop it.
            if (!readSymbolDictSeg(segNum, segLength, refSegs, nRefSegs)) {
                return;
            }
            break;
        case 4:
            readTextRegionSeg(segNum, false, false, segLength, refSegs, nRefSegs);
            break;
        case 6:
            readTextRegionSeg(segNum, true, false, segLength, refSegs, nRefSegs);
            break;
        case 7:
            readTextRegionSeg(segNum, true, true, segLength, refSegs, nRefSegs);
            break;
        case 16:
            readPatternDictSeg(segNum, segLength);
            break;
        case 20:
            readHalftoneRegionSeg(segNum, false, false, segLength, refSegs, nRefSegs);
            break;
        case 22:
            readHalftoneRegionSeg(segNum, true, false, segLength, refSegs, nRefSegs);
            break;
        case 23:
            readHalftoneRegionSeg(segNum, true, true, segLength, refSegs, nRefSegs);
            break;
        case 36:
            readGenericRegionSeg(segNum, false, false, segLength);
            break;
        case 38:
            readGenericRegionSeg(segNum, true, false, segLength);
            break;
        case 39:
            readGenericRegionSeg(segNum, true, true, segLength);
            break;
        case 40:
            readGenericRefinementRegionSeg(segNum, false, false, segLength, refSegs, nRefSegs);
            break;
        case 42:
            readGenericRefinementRegionSeg(segNum, true, false, segLength, refSegs, nRefSegs);
            break;
        case 43:
            readGenericRefinementRegionSeg(segNum, true, true, segLength, refSegs, nRefSegs);
            break;
        case 48:
            readPageInfoSeg(segLength);
            break;
        case 50:
            readEndOfStripeSeg(segLength);
            break;
        case 52:
            readProfilesSeg(segLength);
            break;
        case 53:
            readCodeTableSeg(segNum, segLength);
            break;
        case 62:
            readExtensionSeg(segLength);
            break;
        default:
            error(catSyntaxError, getPos(), "Unknown segment type in JBIG2 stream");
            for (unsigned int i = 0; i < segLength; ++i) {
                if (curStr->getChar() == EOF) {
                    goto eofError2;
                }
                // Counted, so that the length check below finds the segment fully used.
                ++byteCounter;
            }
            break;
        }

        // An immediate generic region may have an unknown length, written as 0xffffffff. There is
        // then nothing to compare with, and its reader has to find the end.
        if (!(segType == 38 && segLength == 0xffffffff)) {
            unsigned long long consumed = segmentBytesConsumed();
            // Reading too far, or leaving more than 65536 bytes, means the position of the next
            // header cannot be relied on. The first test also keeps the subtraction in the second
            // from wrapping.
            if (consumed > segLength || segLength - consumed > 65536) {
                error(catSyntaxError, getPos(), "Invalid segment length in JBIG2 stream");
                return;
            }
            // Steps over the leftover: with a length of 1000 and 990 bytes consumed, 10 bytes are
            // skipped. If the source ends here, the outer loop ends at its next read.
            while (consumed < segLength) {
                if (curStr->getChar() == EOF) {
                    break;
                }
                ++consumed;
            }
        }
    }
    return;

eofError2:
eofError1:
    // What was read before stays in place, so a page already begun is still delivered.
    error(catSyntaxError, getPos(), "Unexpected EOF in JBIG2 stream");
}

// Once the source ends, or the arithmetic decoder stops at a marker, the decoders supply
// bits without reading. What they still hold is at most a few dozen bits, and one bit codes
// at most 32768 decisions, so real data never needs a million decisions from a stall; twice
// that ends the segment.
static const unsigned long long maxStallWork = 1 << 21;

// A byte can code up to 262,144 decisions of one sure context, which only an unchanging
// region comes near; refined text and pictures spend a few bits on a hundred pixels. A
// sixty-fourth of that a byte, ten times what real refinements need, holds a hundred hostile
// bytes to half a million decisions instead of tens of millions. A region cut short this way
// is all but uniform, so the reference stands for the pixels left.
static const unsigned long long refinementDecisionsPerByte = 1 << 12;

// Adds to a total kept for the whole segment and tells whether it has passed the budget. The 8
// added bytes allow 32768 decisions before any data is counted; after 100 bytes the limit is 4096
// * 108 = 442368.
bool JBIG2Stream::refinementBudgetSpent(unsigned long long decisions) {
    refinementDecisions += decisions;
    return refinementDecisions > refinementDecisionsPerByte * (segmentBytesConsumed() + 8);
}

// Region decoders can call this as they go, passing the amount of work done since the last call.
// It returns true when decoding should stop: on a stop request, after reading past the segment, or
// after too much work without fresh data.
bool JBIG2Stream::segmentDataEnded(unsigned int work) {
    if (streamStopRequested()) {
        return true;
    }
    unsigned long long consumed = segmentBytesConsumed();
    // The arithmetic decoder reads two bytes ahead of the bits it has delivered.
    if (segDataLength != 0xffffffff && consumed > (unsigned long long)segDataLength + 2) {
        return true;
    }
    // Bytes read past the end of the source are counted but carry nothing.
    if (consumed != lastConsumed && curStr->lookChar() != EOF) {
        lastConsumed = consumed;
        // New data arrived, so the stall count starts again; it measures work since the last
        // progress, not in total.
        stallWork = 0;
        return false;
    }
    stallWork += work;
    // With 1000 units a call and no progress, the 2098th call is the first to pass 2097152.
    return stallWork > maxStallWork;
}

// Sets up the page that later regions are drawn on. The two resolutions are read just to get to
// the fields behind them.
void JBIG2Stream::readPageInfoSeg(unsigned int) {
    unsigned int xRes, yRes, flags, striping;
    if (!readULong(&pageW) || !readULong(&pageH) || !readULong(&xRes) || !readULong(&yRes) ||
        !readUByte(&flags) || !readUWord(&striping)) {
        error(catSyntaxError, getPos(), "Unexpected EOF in JBIG2 stream");
        return;
    }
    // Bit 2 is the colour of untouched pixels, bits 3 and 4 the default way of combining regions.
    pageDefPixel = (flags >> 2) & 1;
    defCombOp = (flags >> 3) & 3;
    if (pageH == 0xffffffff) {
        // An unknown height starts with the largest stripe size, the low 15 bits, and growPage
        // raises the row count as regions arrive.
        curPageH = striping & 0x7fff;
    } else {
        curPageH = pageH;
    }
    // A second page information segment replaces the page read so far. The pointer is cleared at
    // once, because the size checks below may leave by an exception and freeSegments would delete
    // it again.
    delete pageBitmap;
    pageBitmap = nullptr;
    // Sizes beyond int range fail like any impossible size.
    if (pageW > 0x7fffffff || curPageH > 0x7fffffff) {
        throw GMemException();
    }
    // The full size is checked here, although a single row is allocated below.
    JBIG2Bitmap::checkSize((int)pageW, (int)curPageH);
    pageRows = curPageH;
    // One row to begin with: the page grows as regions land on it.
    pageBitmap = new JBIG2Bitmap(0, (int)pageW, 1);
    if (pageDefPixel) {
        pageBitmap->clearToOne();
    } else {
        pageBitmap->clearToZero();
    }
}

// The region segment information field that starts every region segment (7.4.1).
bool JBIG2Stream::readRegionInfo(unsigned int* w, unsigned int* h, unsigned int* x,
                                 unsigned int* y, unsigned int* flags) {
    // The && chain reads the fields in stream order and stops at the first that is cut short.
    // Outputs before it are already set by then, so callers must not use them on false.
    return readULong(w) && readULong(h) && readULong(x) && readULong(y) && readUByte(flags);
}

// An immediate region goes onto the page (which takes none of it); any other is kept as a
// segment for later reference.
void JBIG2Stream::placeRegion(JBIG2Bitmap* bitmap, unsigned int segNum, int imm, unsigned int x,
                              unsigned int y, unsigned int h, unsigned int extCombOp) {
    if (imm) {
        // The rows have to exist before the region is drawn on them.
        growPage(y, h);
        pageBitmap->combine(bitmap, (int)x, (int)y, extCombOp);
        // The bitmap belongs to this method from the call on. Here it is finished with; in the
        // other branch it passes to the segment list, which frees it later.
        delete bitmap;
    } else {
        // findSegment looks segments up by this number, so it must be set for later references to
        // work.
        bitmap->setSegNum(segNum);
        segments->append(bitmap);
    }
}

// Adds rows at the bottom of the page until the region fits, and does nothing if it already does.
// New rows are filled with the default pixel.
void JBIG2Stream::growPage(unsigned int y, unsigned int h) {
    long long bottom;
    if (pageH == 0xffffffff) {
        // A page of unknown height takes the rows its regions reach.
        unsigned int end = y + h;
        if (end > 0x7fffffff) {
            return;
        }
        bottom = end;
    } else {
        // The region is placed at (int)y; its rows below the page are cut off.
        long long top = (int)y;
        if (top >= curPageH) {
            return;
        }
        // On a page of 1000 rows, a region at 900 with 300 rows grows the page to 1000. The 64-bit
        // sum cannot overflow for a large h.
        bottom = std::min(top + h, (long long)curPageH);
    }
    if (bottom > pageBitmap->getHeight()) {
        pageBitmap->expand((int)bottom, pageDefPixel);
        // Can happen just on a page of unknown height; otherwise bottom is limited to curPageH,
        // which pageRows started from.
        if ((unsigned int)pageBitmap->getHeight() > pageRows) {
            pageRows = (unsigned int)pageBitmap->getHeight();
        }
    }
}

bool JBIG2Stream::offPage(unsigned int x, unsigned int y, unsigned int w, unsigned int h) {
    // Where combine puts it: at (int)x, (int)y.
    long long left = (int)x, top = (int)y;
    // Compares with the rows the bitmap has now, not with the final page height, so a region below
    // the rows grown so far counts as off the page. Adding in 64 bits keeps large sizes from
    // wrapping.
    return left >= pageBitmap->getWidth() || left + w <= 0 || top >= pageBitmap->getHeight() ||
           top + h <= 0;
}

void JBIG2Stream::skipSegmentData(unsigned int length) {
    for (unsigned int i = 0; i < length; ++i) {
        unsigned int c;
        // readUByte advances byteCounter, which the length check in readSegments needs. The loop
        // ends early when the source does.
        if (!readUByte(&c)) {
            break;
        }
    }
}

// The row number in this segment is not used; a page of unknown height takes its rows from the
// regions in growPage.
void JBIG2Stream::readEndOfStripeSeg(unsigned int length) {
    skipSegmentData(length);
}

void JBIG2Stream::readProfilesSeg(unsigned int length) {
    skipSegmentData(length);
}

void JBIG2Stream::readExtensionSeg(unsigned int length) {
    skipSegmentData(length);
}

// The globals are searched first; false when neither list holds the number.
bool JBIG2Stream::locateSegment(unsigned int segNum, GList** listOut, int* indexOut) {
    // A number present in both lists therefore resolves to the global segment. While the globals
    // are read, both names are the same list, and a miss searches it twice.
    for (GList* list : {globalSegments, segments}) {
        if (!list) {
            continue;
        }
        for (int i = 0; i < list->getLength(); ++i) {
            if (((JBIG2Segment*)list->get(i))->getSegNum() == segNum) {
                *listOut = list;
                *indexOut = i;
                return true;
            }
        }
    }
    return false;
}

// Returns null when the number is not known. The segment may be of whatever kind was stored, so
// the caller must check before casting, and it stays owned by its list.
JBIG2Segment* JBIG2Stream::findSegment(unsigned int segNum) {
    GList* list;
    int i;
    return locateSegment(segNum, &list, &i) ? (JBIG2Segment*)list->get(i) : nullptr;
}

// Removes the entry before deleting the object, so the list does not keep a dangling pointer.
// Pointers obtained earlier from findSegment are invalid afterwards. An unknown number is ignored.
void JBIG2Stream::discardSegment(unsigned int segNum) {
    GList* list;
    int i;
    if (locateSegment(segNum, &list, &i)) {
        JBIG2Segment* seg = (JBIG2Segment*)list->get(i);
        list->del(i);
        delete seg;
    }
}

//------------------------------------------------------------------------
// Statistics
//------------------------------------------------------------------------

static void resetStats(JArithmeticDecoderStats** stats, int size,
                       JArithmeticDecoderStats* prevStats) {
    // Carries over the statistics of an earlier segment if their size fits; otherwise decoding
    // starts from cleared ones. The existing object is reused when its size is right.
    if (prevStats && prevStats->getContextSize() == size) {
        if ((*stats)->getContextSize() == size) {
            (*stats)->copyFrom(prevStats);
        } else {
            // The caller passes the address of its member, so the member itself is switched to the
            // new object.
            delete *stats;
            *stats = prevStats->copy();
        }
    } else if ((*stats)->getContextSize() == size) {
        (*stats)->reset();
    } else {
        delete *stats;
        *stats = new JArithmeticDecoderStats(size);
    }
}

void JBIG2Stream::resetGenericStats(unsigned int templ, JArithmeticDecoderStats* prevStats) {
    // One entry for each pattern of context pixels: template 0 looks at 16 pixels, template 1 at
    // 13, templates 2 and 3 at 10. The mask keeps the index within the table.
    static const int sizes[4] = {1 << 16, 1 << 13, 1 << 10, 1 << 10};
    resetStats(&genericRegionStats, sizes[templ & 3], prevStats);
}

void JBIG2Stream::resetRefinementStats(unsigned int templ, JArithmeticDecoderStats* prevStats) {
    // Refinement template 0 has 13 context pixels, the other one 10.
    resetStats(&refinementRegionStats, templ ? 1 << 10 : 1 << 13, prevStats);
}

void JBIG2Stream::resetIntStats(int symCodeLen) {
    // The integer decoders keep their fixed size and just need clearing. Generic and refinement
    // statistics are left alone, as they have their own reset methods.
    for (JArithmeticDecoderStats* stats :
         {iadhStats, iadwStats, iaexStats, iaaiStats, iadtStats, iaitStats, iafsStats, iadsStats,
          iardxStats, iardyStats, iardwStats, iardhStats, iariStats}) {
        stats->reset();
    }
    // A code length of 5 gives 64 entries. The length must not exceed 29, or the shift leaves the
    // range of int.
    int size = 1 << (symCodeLen + 1);
    if (iaidStats->getContextSize() == size) {
        iaidStats->reset();
    } else {
        delete iaidStats;
        iaidStats = new JArithmeticDecoderStats(size);
    }
}

//------------------------------------------------------------------------
// Header readers
//------------------------------------------------------------------------

// Reads `count` bytes big-endian; byteCounter moves only when all of them arrive.
bool JBIG2Stream::readBigEndian(int count, unsigned int* x) {
    // Bytes 01 02 with a count of 2 give 0x0102 = 258. A count above 4 would push the first bytes
    // out of the value. On a short read the output is left untouched.
    unsigned int value = 0;
    for (int i = 0; i < count; ++i) {
        int c = curStr->getChar();
        if (c == EOF) {
            return false;
        }
        value = (value << 8) | (unsigned int)c;
    }
    byteCounter += count;
    *x = value;
    return true;
}

bool JBIG2Stream::readUByte(unsigned int* x) {
    return readBigEndian(1, x);
}

// Reads a signed byte in two's complement: 0xFE is 254 - 256 = -2.
bool JBIG2Stream::readByte(int* x) {
    unsigned int c0;
    if (!readUByte(&c0)) {
        return false;
    }
    *x = (c0 & 0x80) ? (int)c0 - 256 : (int)c0;
    return true;
}

bool JBIG2Stream::readUWord(unsigned int* x) {
    return readBigEndian(2, x);
}

bool JBIG2Stream::readULong(unsigned int* x) {
    return readBigEndian(4, x);
}

// Takes the same four bytes as readULong but as a signed number, so 0xFFFFFFFF becomes -1.
bool JBIG2Stream::readLong(int* x) {
    unsigned int u;
    if (!readULong(&u)) {
        return false;
    }
    *x = (int)u;
    return true;
}
