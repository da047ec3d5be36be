/*
 * Decodes fax-coded rows and hands them out as packed bytes. When a row is used up, lookChar()
 * calls decodeRow(), which reads codes through lookBits() and eatBits() and records the row in
 * curTransitions: entry i is the column where run i ends, even entries closing white runs and odd
 * ones black. lookChar() then turns these runs into bits, moving curIndex and runBitsLeft along
 * the row. A two-dimensional row is coded against the one before it, which decodeRow() first
 * copies to refTransitions. reset() comes before the first read, as it also consumes a leading
 * end-of-line code.
 */
#include "filters/CCITTFaxStream.h"

#include "filters/internal/CCITTFaxTables.h"
#include "pdf/Error.h"
#include "pdf/gmem.h"

#include <algorithm>
#include <climits>

namespace {

// Run sums stop growing here: a hostile chain of make-up codes must not overflow.
constexpr int runLimit = 1 << 30;

constexpr int eolCode = 0x001; // 000000000001

} // namespace

CCITTFaxStream::CCITTFaxStream(Stream* strA, int encodingA, int endOfLineA, int byteAlignA,
                               int columnsA, int rowsA, int endOfBlockA, int blackA)
    : FilterStream(strA) {
    codingMode = encodingA;
    expectEOL = expectEOLParam = endOfLineA != 0;
    byteAligned = byteAlignA != 0;
    columns = columnsA < 1 ? 1 : columnsA;
    rowCount = rowsA;
    expectEOB = endOfBlockA != 0;
    blackIs1 = blackA != 0;
    curTransitions = refTransitions = nullptr;
    if (columns > maxColumns) {
        error(catSyntaxError, -1, "CCITTFax row width ({0:d}) too large", columns);
    } else {
        curTransitions = static_cast<int*>(gmallocn(columns + 2, sizeof(int)));
        refTransitions = static_cast<int*>(gmallocn(columns + 3, sizeof(int)));
    }
    // Needs the arrays settled first: atEnd is derived from curTransitions, so a refused width
    // leaves a stream that has already ended.
    clearState();
}

CCITTFaxStream::~CCITTFaxStream() {
    delete input;
    gfree(curTransitions);
    gfree(refTransitions);
}

void CCITTFaxStream::clearState() {
    atEnd = curTransitions == nullptr;
    rowNumber = 0;
    // A negative K makes every row two-dimensional and 0 makes every row one-dimensional; with a
    // positive K a tag bit decides, 1 meaning one-dimensional.
    nextRowTwoDim = codingMode < 0;
    inputBuf = 0;
    inputBits = 0;
    // The row before the first one is white (the reference of a first two-dimensional row).
    if (curTransitions) {
        curTransitions[0] = columns;
    }
    curIndex = 0;
    lastIndex = 0;
    rowError = false;
    rowDone = true;
    runBitsLeft = 0;
    pendingByte = -1;
}

void CCITTFaxStream::reset() {
    input->reset();
    expectEOL = expectEOLParam;
    clearState();
    if (atEnd) {
        return;
    }
    // Data that starts with fill bits and an end-of-line code has end-of-line codes throughout.
    int code;
    while ((code = lookBits(12)) == 0) {
        eatBits(1);
    }
    if (code == eolCode) {
        eatBits(12);
        expectEOL = true;
    }
    if (codingMode > 0) {
        nextRowTwoDim = !lookBits(1);
        eatBits(1);
    }
}

bool CCITTFaxStream::isBinary(bool /*last*/) {
    return input->isBinary(true);
}

//------------------------------------------------------------------------
// Rows
//------------------------------------------------------------------------

void CCITTFaxStream::addPixels(int a1, int blackPixels) {
    // Extends the row to column a1. A run of length 0 changes nothing, so white 5, black 0, white
    // 3 leaves a single entry of 8.
    if (a1 > curTransitions[curIndex]) {
        if (a1 > columns) {
            error(catSyntaxError, getPos(), "CCITTFax row is wrong length ({0:d})", a1);
            rowError = true;
            a1 = columns;
            // A full row takes no further entry: entries stay strictly increasing, so a row
            // never holds more than columns + 1 of them.
            if (a1 <= curTransitions[curIndex]) {
                return;
            }
        }
        // The parity of curIndex is the colour of the run being built; the other colour opens the
        // next entry. From {5}, black up to 8 gives {5, 8}.
        if ((curIndex ^ blackPixels) & 1) {
            ++curIndex;
        }
        curTransitions[curIndex] = a1;
    }
}

void CCITTFaxStream::addPixelsNeg(int a1, int blackPixels) {
    // A left mode can end a run before changes already recorded. Entries at or beyond a1 are
    // dropped to keep the row increasing: {5, 8} with a1 = 6 becomes {5, 6}, and with a1 = 4 it
    // becomes {4}.
    if (a1 > curTransitions[curIndex]) {
        addPixels(a1, blackPixels);
    } else if (a1 < curTransitions[curIndex]) {
        if (a1 < 0) {
            error(catSyntaxError, getPos(), "Invalid CCITTFax code");
            rowError = true;
            a1 = 0;
        }
        while (curIndex > 0 && a1 <= curTransitions[curIndex - 1]) {
            --curIndex;
        }
        curTransitions[curIndex] = a1;
    }
}

// A make-up/terminating sequence; an end-of-line code closes it as -2.
int CCITTFaxStream::readRun(int blackPixels) {
    int run = 0;
    for (;;) {
        int code = blackPixels ? getBlackCode() : getWhiteCode();
        run += code;
        if (run > runLimit) {
            run = runLimit;
        }
        // Make-up codes of 64 and more keep the loop going: 64 and then 3 give 67. A bad code
        // counts as 1, which also closes the run.
        if (code < 64) {
            return run;
        }
    }
}

// Decodes the next row into curTransitions; false when the image ends without it.
bool CCITTFaxStream::decodeRow() {
    rowError = false;
    int* cur = curTransitions;
    int* ref = refTransitions;

    if (nextRowTwoDim) {
        // The previous row was fully delivered, so curIndex stands on its last entry. That index
        // is at most columns, which puts the second guard at columns + 2, the end of
        // refTransitions.
        for (int i = 0; i <= curIndex; ++i) {
            ref[i] = cur[i];
        }
        ref[curIndex + 1] = columns;
        ref[curIndex + 2] = columns;
        int refLast = curIndex + 2;
        curIndex = 0;
        cur[0] = 0;
        int blackPixels = 0;
        // Starting at -1 rather than 0 lets findB1() accept a reference entry of 0, the change at
        // the left edge of a row that begins black.
        int a0 = -1; // the imaginary white pixel before the row
        int b1i = 0;
        // b1: the first changing element of the reference row right of a0 whose colour is
        // opposite to a0's, that is the first entry past a0 with the parity of a0's colour.
        auto findB1 = [&]() {
            while (b1i < refLast && (ref[b1i] <= a0 || (b1i & 1) != blackPixels)) {
                ++b1i;
            }
        };
        findB1();
        while (cur[curIndex] < columns) {
            int mode = getTwoDimCode();
            int b1 = ref[b1i];
            switch (mode) {
            case twoDimPass: {
                int b2 = ref[b1i + 1 > refLast ? refLast : b1i + 1];
                addPixels(b2, blackPixels);
                a0 = b2 > columns ? columns : b2;
                break;
            }
            case twoDimHoriz: {
                int start = a0 < 0 ? 0 : a0;
                int run1 = readRun(blackPixels);
                int run2 = readRun(blackPixels ^ 1);
                int a1 = start + run1;
                addPixels(a1, blackPixels);
                if (a1 > columns) {
                    // Without this cap a1 + run2 could overflow, since each run may reach 1 << 30.
                    a1 = columns;
                }
                addPixels(a1 + run2, blackPixels ^ 1);
                a0 = cur[curIndex];
                break;
            }
            case twoDimVert0:
            case twoDimVertR1:
            case twoDimVertR2:
            case twoDimVertR3:
            case twoDimVertL1:
            case twoDimVertL2:
            case twoDimVertL3: {
                // Indexed by the mode itself, so the order must follow the numeric values of the
                // twoDim constants.
                static constexpr int offsets[] = {0, 0, 0, 1, -1, 2, -2, 3, -3};
                int a1 = b1 + offsets[mode];
                if (offsets[mode] < 0) {
                    addPixelsNeg(a1, blackPixels);
                } else {
                    addPixels(a1, blackPixels);
                }
                a0 = a1 < 0 ? 0 : (a1 > columns ? columns : a1);
                blackPixels ^= 1;
                // A left mode may put b1 on the entry before the old one.
                if (b1i > 0) {
                    // With reference entries {3, 9, 10} and b1 = 10, a shift of -2 gives a0 = 8
                    // and turns the colour black. The next b1 is then 9, which findB1() would miss
                    // because it only moves forward.
                    --b1i;
                }
                break;
            }
            default:
                // Undefined code or end of data: the row is completed in white, the image ends.
                addPixels(columns, 0);
                atEnd = true;
                break;
            }
            findB1();
        }
    } else {
        curIndex = 0;
        cur[0] = 0;
        int blackPixels = 0;
        while (cur[curIndex] < columns) {
            int run = readRun(blackPixels);
            // Runs alternate from white. A row that begins black codes a white run of 0, which
            // leaves cur[0] at 0.
            addPixels(cur[curIndex] + run, blackPixels);
            blackPixels ^= 1;
        }
    }
    lastIndex = curIndex;

    // End of line and end of data.
    bool gotEOL = false;
    // rowNumber still counts from 0 for this row. A rowCount of 0 compares with -1 and never
    // matches, so the input's end decides.
    if (!expectEOB && rowNumber == rowCount - 1) {
        atEnd = true;
    } else if (!atEnd) {
        int code;
        if (expectEOL) {
            while ((code = lookBits(12)) != -1 && code != eolCode) {
                eatBits(1);
            }
            if (code == eolCode) {
                eatBits(12);
                gotEOL = true;
            }
        } else if (!byteAligned) {
            // Only zero fill is skipped here: any other bits that are not an end-of-line code
            // belong to the next row.
            while ((code = lookBits(12)) == 0) {
                eatBits(1);
            }
            if (code == eolCode) {
                eatBits(12);
                gotEOL = true;
            }
        }
        if (byteAligned && !gotEOL) {
            // Input arrives in whole bytes, so the remainder modulo 8 is what is left of the
            // current one: 13 held bits become 8.
            inputBits &= ~7;
        }
        if (lookBits(1) == -1) {
            atEnd = true;
        }
        if (!atEnd && codingMode > 0) {
            nextRowTwoDim = !lookBits(1);
            eatBits(1);
        }
        // Two end-of-line codes in a row, 0x001001 in 24 bits, close such data. Eating the first
        // and setting gotEOL leaves the second for the test below.
        if (expectEOB && !expectEOL && byteAligned && lookBits(24) == ((eolCode << 12) | eolCode)) {
            eatBits(12);
            gotEOL = true;
        }
        if (expectEOB && gotEOL) {
            if (lookBits(12) == eolCode) {
                eatBits(12);
                if (codingMode > 0) {
                    eatBits(1);
                }
                if (codingMode >= 0) {
                    // With K of 0 or more, six end-of-line codes close the data: one was eaten as
                    // gotEOL, one just above, and four remain. A negative K stops after two.
                    for (int i = 0; i < 4; ++i) {
                        if (lookBits(12) != eolCode) {
                            error(catSyntaxError, getPos(), "Bad RTC code in CCITTFax stream");
                        }
                        eatBits(12);
                        if (codingMode > 0) {
                            eatBits(1);
                        }
                    }
                }
                atEnd = true;
            }
        } else if (rowError && expectEOL && !gotEOL) {
            // Resynchronise on the next end-of-line code; without one the damaged row is dropped.
            for (;;) {
                // Thirteen bits hold the code and the bit after it, which is the tag bit for a
                // positive K and otherwise stays buffered as row data.
                code = lookBits(13);
                if (code == -1) {
                    atEnd = true;
                    return false;
                }
                if ((code >> 1) == eolCode) {
                    break;
                }
                eatBits(1);
            }
            eatBits(12);
            if (codingMode > 0) {
                eatBits(1);
                nextRowTwoDim = !(code & 1);
            }
        }
    }

    // Deliver from the first run that has pixels.
    curIndex = (cur[0] == 0 && lastIndex > 0) ? 1 : 0;
    // Entries {0, 4, 16} start at index 1 with 4 black pixels; {5, 16} start at index 0 with 5
    // white ones.
    runBitsLeft = cur[curIndex] - (curIndex > 0 ? cur[curIndex - 1] : 0);
    rowDone = false;
    ++rowNumber;
    return true;
}

int CCITTFaxStream::lookChar() {
    if (pendingByte >= 0) {
        return pendingByte;
    }
    if (rowDone) {
        if (atEnd || !decodeRow()) {
            return -1;
        }
    }
    int byte = 0;
    int bits = 8;
    while (bits > 0) {
        if (runBitsLeft == 0) {
            if (curIndex >= lastIndex) {
                byte <<= bits; // the row ends inside this byte
                bits = 0;
                break;
            }
            ++curIndex;
            runBitsLeft = curTransitions[curIndex] - curTransitions[curIndex - 1];
            continue;
        }
        int n = runBitsLeft < bits ? runBitsLeft : bits;
        // For 10 columns and entries {3, 10}, the first byte takes 3 ones and 5 zeros, 0xE0. The
        // second takes the 2 black pixels left and is padded with 6 zero bits.
        byte = (byte << n) | ((curIndex & 1) ? 0 : ((1 << n) - 1));
        bits -= n;
        runBitsLeft -= n;
    }
    if (runBitsLeft == 0 && curIndex >= lastIndex) {
        // Set along with the last pixel, so a width of 16 gives two bytes and no third one of
        // padding.
        rowDone = true;
    }
    pendingByte = blackIs1 ? (byte ^ 0xFF) : byte;
    return pendingByte;
}

//------------------------------------------------------------------------
// Codes
//------------------------------------------------------------------------

bool CCITTFaxStream::findCode(const FaxCodeEntry& entry, int len, int* value) {
    if (entry.codeLen == len) {
        eatBits(len);
        *value = entry.value;
        return true;
    }
    return false;
}

int CCITTFaxStream::getTwoDimCode() {
    int code = 0;
    int value;
    if (expectEOB) {
        code = lookBits(7);
        if (code >= 0) {
            const FaxCodeEntry& e = twoDimTab1[code];
            // The entry's own length is passed, so findCode() would match anything; the codeLen
            // test is what rejects undefined codes.
            if (e.codeLen > 0 && findCode(e, e.codeLen, &value)) {
                return value;
            }
        }
    } else {
        // One bit at a time, so that no input beyond the code is fetched.
        for (int n = 1; n <= 7; ++n) {
            code = lookBits(n);
            if (code < 0) {
                break;
            }
            if (findCode(twoDimTab1[code << (7 - n)], n, &value)) {
                return value;
            }
        }
    }
    error(catSyntaxError, getPos(), "Bad two dim code ({0:04x}) in CCITTFax stream", code);
    return -1;
}

int CCITTFaxStream::getWhiteCode() {
    int code = 0;
    int value;
    if (expectEOB) {
        code = lookBits(12);
        if (code == -1) {
            return 1;
        }
        // Codes whose top 7 of 12 bits are zero are looked up by their low 5 bits, the others by
        // their top 9: 0x001 goes to whiteTab1[1], 0x350 to whiteTab2[0x6A].
        const FaxCodeEntry& e = (code >> 5) == 0 ? whiteTab1[code & 0x1F] : whiteTab2[code >> 3];
        if (e.codeLen > 0 && findCode(e, e.codeLen, &value)) {
            return value;
        }
    } else {
        for (int n = 1; n <= 9; ++n) {
            code = lookBits(n);
            if (code == -1) {
                return 1;
            }
            if (findCode(whiteTab2[code << (9 - n)], n, &value)) {
                return value;
            }
        }
        for (int n = 11; n <= 12; ++n) {
            code = lookBits(n);
            if (code == -1) {
                return 1;
            }
            int code12 = code << (12 - n);
            if ((code12 >> 5) == 0 && findCode(whiteTab1[code12 & 0x1F], n, &value)) {
                return value;
            }
        }
    }
    error(catSyntaxError, getPos(), "Bad white code ({0:04x}) in CCITTFax stream", code);
    // Dropping a bit and reporting a run of 1 moves both the input and the row forward, so bad
    // data cannot stall the row loop.
    eatBits(1);
    return 1;
}

int CCITTFaxStream::getBlackCode() {
    int code = 0;
    int value;
    if (expectEOB) {
        code = lookBits(13);
        if (code == -1) {
            return 1;
        }
        const FaxCodeEntry* e;
        // The number of leading zeros picks the table. Values below 128 index blackTab1 directly;
        // 128 to 511 lose their last bit and map to entries 0 to 191 of blackTab2; larger ones use
        // their top 6 bits.
        if ((code >> 7) == 0) {
            e = &blackTab1[code & 0x7F];
        } else if ((code >> 9) == 0) {
            e = &blackTab2[(code >> 1) - 64];
        } else {
            e = &blackTab3[code >> 7];
        }
        if (e->codeLen > 0 && findCode(*e, e->codeLen, &value)) {
            return value;
        }
    } else {
        for (int n = 2; n <= 6; ++n) {
            code = lookBits(n);
            if (code == -1) {
                return 1;
            }
            if (findCode(blackTab3[code << (6 - n)], n, &value)) {
                return value;
            }
        }
        for (int n = 7; n <= 12; ++n) {
            code = lookBits(n);
            if (code == -1) {
                return 1;
            }
            int code12 = code << (12 - n);
            if (code12 >= 64 && code12 < 256 && findCode(blackTab2[code12 - 64], n, &value)) {
                return value;
            }
        }
        for (int n = 10; n <= 13; ++n) {
            code = lookBits(n);
            if (code == -1) {
                return 1;
            }
            int code13 = code << (13 - n);
            if ((code13 >> 7) == 0 && findCode(blackTab1[code13 & 0x7F], n, &value)) {
                return value;
            }
        }
    }
    error(catSyntaxError, getPos(), "Bad black code ({0:04x}) in CCITTFax stream", code);
    eatBits(1);
    return 1;
}

// The next n (up to 24) bits without consuming them; at the end of the input the bits still
// held, padded with 0 bits, or -1 when none are held.
int CCITTFaxStream::lookBits(int n) {
    // A byte is fetched only while fewer than n bits are held, so with n = 24 at most 23 + 8 = 31
    // bits are in use and the 32-bit buffer loses none.
    while (inputBits < n) {
        int c = input->getChar();
        if (c < 0) {
            if (inputBits == 0) {
                return -1;
            }
            return static_cast<int>((inputBuf << (n - inputBits)) & ((1u << n) - 1));
        }
        inputBuf = (inputBuf << 8) | static_cast<uint32_t>(c);
        inputBits += 8;
    }
    return static_cast<int>((inputBuf >> (inputBits - n)) & ((1u << n) - 1));
}

void CCITTFaxStream::eatBits(int n) {
    inputBits -= n;
    // Near the end of the input lookBits() pads with zeros, so a matched code can be longer than
    // the bits really held.
    if (inputBits < 0) {
        inputBits = 0;
    }
}
