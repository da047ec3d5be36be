#include "filters/FlateStream.h"

#include "filters/StreamPredictor.h"
#include "pdf/Error.h"
#include "pdf/GString.h"
#include "pdf/gmem.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <new>

namespace {

// Bytes decoded per refill of a compressed block before the reader takes them. With the
// longest match (258) on top this stays far below the 32 KB window.
const int kFlateBatchBytes = 4096;
// The first refills after a reset decode less, doubling up to a whole batch: some readers
// look at a stream's first bytes only, as font loading does to tell a font's kind.
const int kFlateFirstBatchBytes = 256;

// Copies a match forward as deflate defines it: where the source overlaps the bytes being
// written, those bytes repeat. Bytes move in blocks when no block writes a byte it reads; a
// source ahead of the destination (a distance near the window size) always allows that.
inline void move8(unsigned char* dst, const unsigned char* src) {
    uint64_t v;
    memcpy(&v, src, sizeof(v));
    memcpy(dst, &v, sizeof(v));
}

inline void move4(unsigned char* dst, const unsigned char* src) {
    uint32_t v;
    memcpy(&v, src, sizeof(v));
    memcpy(dst, &v, sizeof(v));
}

inline void copyMatch(unsigned char* dst, const unsigned char* src, int length) {
    if (dst - src >= 8) {
        if (length >= 8) {
            int k = 0;
            do {
                move8(dst + k, src + k);
                k += 8;
            } while (k <= length - 8);
            // The rest in one block ending at the match's end: the bytes it writes again get
            // the values they already have, as those it reads were final before.
            if (k < length) {
                move8(dst + length - 8, src + length - 8);
            }
        } else if (length >= 4) {
            move4(dst, src);
            move4(dst + length - 4, src + length - 4);
        } else {
            for (int k = 0; k < length; ++k) {
                dst[k] = src[k];
            }
        }
        return;
    }
    if (dst - src == 1) {
        memset(dst, *src, length);
        return;
    }
    if (src > dst) {
        while (length >= 8) {
            move8(dst, src);
            dst += 8;
            src += 8;
            length -= 8;
        }
    }
    for (int k = 0; k < length; ++k) {
        dst[k] = src[k];
    }
}

// Each byte with its bits in reverse order.
struct ReversedBytes {
    unsigned char bytes[256] = {};
    constexpr ReversedBytes() {
        for (int b = 0; b < 256; ++b) {
            for (int bit = 0; bit < 8; ++bit) {
                if (b & (1 << bit)) {
                    bytes[b] |= (unsigned char)(0x80 >> bit);
                }
            }
        }
    }
};
constexpr ReversedBytes kReversedBytes;

} // namespace

FlateStream::FlateStream(Stream* strA, int predictor, int columns, int colors, int bits)
    : FilterStream(strA) {
    if (predictor != 1) {
        rowPredictor = new StreamPredictor(this, predictor, columns, colors, bits);
        if (!rowPredictor->isOk()) {
            delete rowPredictor;
            rowPredictor = nullptr;
        }
    }
    memset(codeLengths, 0, sizeof(codeLengths));
    readAhead = dynamic_cast<EmbedStream*>(input->getBaseStream()) == nullptr;
}

FlateStream::~FlateStream() {
    gfree(litStore.codes);
    gfree(distStore.codes);
    gfree(codeLenStore.codes);
    delete rowPredictor;
    delete input;
}

StreamFilterKind FlateStream::getKind() {
    return strFlate;
}

GString* FlateStream::getPSFilter(int psLevel, const char* indent) {
    if (psLevel < 3 || rowPredictor) {
        return nullptr;
    }
    GString* s = input->getPSFilter(psLevel, indent);
    if (s) {
        s->append(indent)->append("<< >> /FlateDecode filter\n");
    }
    return s;
}

bool FlateStream::isBinary(bool /*last*/) {
    return input->isBinary(true);
}

int FlateStream::getPos() {
    return input->getPos() - (int)(inEnd - inPos);
}

void FlateStream::clearCodeTables() {
    litCodeTab = {nullptr, 0};
    distCodeTab = {nullptr, 0};
}

void FlateStream::reset() {
    if (rowPredictor) {
        rowPredictor->reset();
    }
    clearCodeTables();
    windowIndex = 0;
    pending = 0;
    bitBuf = 0;
    bitCount = 0;
    storedLeft = 0;
    compressedBlock = false;
    endOfBlock = atEnd = true;
    inPos = inEnd = inBuf;
    cached.reset();
    cachedPos = 0;
    recording = false;
    forNextRead = false;
    noteLengthAtEnd = false;
    decodedBytes = 0;
    damaged = false;
    adlerA = 1;
    adlerB = 0;
    sumChecked = false;
    decodeDamaged = false;
    record.clear();
    if (StreamDecodeCache::keyFor(input, &decodeCache, &cacheKey)) {
        cached = decodeCache->lookup(cacheKey);
        if (cached) {
            return;
        }
        size_t knownLength = 0;
        recording = decodeCache->noteDecode(cacheKey, &knownLength);
        noteLengthAtEnd = !recording;
        recordRoom = StreamDecodeCache::maxEntryBytes;
        if (recording && knownLength > 0 && knownLength <= StreamDecodeCache::maxEntryBytes) {
            // The bytes are kept from the start: one allocation instead of a growing copy.
            try {
                record.reserve(knownLength);
            } catch (const std::bad_alloc&) {
            }
        } else if (!recording && StreamDecodeCache::keepsThisDecode()) {
            recordRoom = decodeCache->roomForNextRead();
            forNextRead = recording = recordRoom > 0;
            // Sized at once from the encoded length (content streams inflate about fivefold):
            // a growing copy would hold two copies at its last step.
            const size_t guess = (size_t)std::get<1>(cacheKey) * 8 + 4096;
            try {
                if (recording)
                    record.reserve(guess < recordRoom ? guess : recordRoom);
            } catch (const std::bad_alloc&) {
                forNextRead = recording = false;
            }
        }
    }
    // A back-reference that reaches before the first byte reads zeros, never the previous
    // pass's data; the window is cleared only when one does (see decodeSome).
    written = 0;

    input->reset();
    int cmf = input->getChar();
    int flg = input->getChar();
    if (cmf < 0 || flg < 0) {
        return;
    }
    if ((cmf & 0x0f) != 8) {
        damaged = decodeDamaged = true;
        error(catSyntaxError, getPos(), "Unknown compression method in flate stream");
        return;
    }
    if (((cmf << 8) + flg) % 31 != 0) {
        damaged = decodeDamaged = true;
        error(catSyntaxError, getPos(), "Bad FCHECK in flate stream");
        return;
    }
    if (flg & 0x20) {
        damaged = decodeDamaged = true;
        error(catSyntaxError, getPos(), "FDICT bit set in flate stream");
        return;
    }
    atEnd = false;
}

int FlateStream::getChar() {
    if (rowPredictor) {
        return rowPredictor->getChar();
    }
    return getRawChar();
}

int FlateStream::lookChar() {
    if (rowPredictor) {
        return rowPredictor->lookChar();
    }
    if (cached) {
        return cachedPos < cached->size() ? (*cached)[cachedPos] : -1;
    }
    while (pending == 0) {
        if (endOfBlock && atEnd) {
            finishDecode();
            return -1;
        }
        readSome();
    }
    return window[windowIndex];
}

int FlateStream::getRawChar() {
    if (cached) {
        return cachedPos < cached->size() ? (*cached)[cachedPos++] : -1;
    }
    while (pending == 0) {
        if (endOfBlock && atEnd) {
            finishDecode();
            return -1;
        }
        readSome();
    }
    int c = window[windowIndex];
    windowIndex = (windowIndex + 1) & windowMask;
    --pending;
    return c;
}

int FlateStream::getBlock(char* buf, int size) {
    if (rowPredictor) {
        return rowPredictor->getBlock(buf, size);
    }
    if (cached) {
        size_t left = cached->size() - cachedPos;
        int n = size < 0 ? 0 : (size_t)size < left ? size : (int)left;
        if (n > 0) {
            memcpy(buf, cached->data() + cachedPos, n);
            cachedPos += n;
        }
        return n;
    }
    int n = 0;
    while (n < size) {
        if (pending == 0) {
            if (endOfBlock && atEnd) {
                finishDecode();
                break;
            }
            readSome();
            continue;
        }
        int chunk = pending;
        if (chunk > windowSize - windowIndex) {
            chunk = windowSize - windowIndex;
        }
        if (chunk > size - n) {
            chunk = size - n;
        }
        memcpy(buf + n, window + windowIndex, chunk);
        windowIndex = (windowIndex + chunk) & windowMask;
        pending -= chunk;
        n += chunk;
    }
    return n;
}

void FlateStream::addToSum(const unsigned char* p, int n) {
    // The sums are kept in locals: byte by byte on the members, a page-size deflated picture
    // spent a quarter of its time here.
    uint32_t a = adlerA, b = adlerB;
    // 5552 bytes is the most that can be summed before the sums must be reduced.
    while (n > 0) {
        int chunk = n < 5552 ? n : 5552;
        n -= chunk;
#if defined(__SSE2__)
        // Sixteen bytes a step. Over k steps, a gains every byte, and b gains 16k times a, plus
        // each byte times its distance from the end of the steps: 16 for each step after its
        // own, and 16 less its place within its own. Each step adds the sum of the steps
        // before it to `before`, which ends as the first of these over all bytes.
        const int steps = chunk / 16;
        if (steps > 0) {
            const __m128i zero = _mm_setzero_si128();
            const __m128i nearWeights = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
            const __m128i farWeights = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
            __m128i sums = zero, before = zero, weighted = zero;
            for (int t = 0; t < steps; ++t, p += 16) {
                const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                before = _mm_add_epi64(before, sums);
                sums = _mm_add_epi64(sums, _mm_sad_epu8(x, zero));
                weighted = _mm_add_epi32(weighted,
                                         _mm_madd_epi16(_mm_unpacklo_epi8(x, zero), nearWeights));
                weighted =
                    _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(x, zero), farWeights));
            }
            const uint64_t byteSum = (uint64_t)_mm_cvtsi128_si64(sums) +
                                     (uint64_t)_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
            const uint64_t beforeSum =
                (uint64_t)_mm_cvtsi128_si64(before) +
                (uint64_t)_mm_cvtsi128_si64(_mm_unpackhi_epi64(before, before));
            weighted = _mm_add_epi32(weighted, _mm_unpackhi_epi64(weighted, weighted));
            weighted = _mm_add_epi32(weighted, _mm_shuffle_epi32(weighted, 1));
            const uint64_t weightSum = (uint32_t)_mm_cvtsi128_si32(weighted);
            b = (uint32_t)(((uint64_t)b + (uint64_t)steps * 16 * a + 16 * beforeSum + weightSum) %
                           65521);
            a += (uint32_t)byteSum;
            chunk -= steps * 16;
        }
#else
        for (; chunk >= 8; chunk -= 8, p += 8) {
            a += p[0];
            b += a;
            a += p[1];
            b += a;
            a += p[2];
            b += a;
            a += p[3];
            b += a;
            a += p[4];
            b += a;
            a += p[5];
            b += a;
            a += p[6];
            b += a;
            a += p[7];
            b += a;
        }
#endif
        for (; chunk > 0; --chunk, ++p) {
            a += *p;
            b += a;
        }
        a %= 65521;
        b %= 65521;
    }
    adlerA = a;
    adlerB = b;
}

void FlateStream::checkSum() {
    sumChecked = true;
    // The sum follows the last block, from the next byte boundary, high byte first. Data that
    // ends without it (writers that leave it out) is not taken for damage.
    bitBuf >>= bitCount & 7;
    bitCount -= bitCount & 7;
    uint32_t stored = 0;
    for (int i = 0; i < 4; ++i) {
        int b = getCodeWord(8);
        if (b < 0) {
            return;
        }
        stored = (stored << 8) | (uint32_t)b;
    }
    if (stored != ((adlerB << 16) | adlerA)) {
        damaged = decodeDamaged = true;
        error(catSyntaxError, getPos(), "Bad checksum in flate stream");
    }
}

void FlateStream::readSome() {
    decodeSome();
    decodedBytes += pending;
    if (pending > 0 && !sumChecked) {
        int first = pending < windowSize - windowIndex ? pending : windowSize - windowIndex;
        addToSum(window + windowIndex, first);
        addToSum(window, pending - first);
    }
    if (endOfBlock && atEnd && !damaged && !sumChecked) {
        checkSum();
    }
    if (recording) {
        if (record.size() + pending > recordRoom) {
            recording = false;
            std::vector<unsigned char>().swap(record);
        } else {
            try {
                int first = pending < windowSize - windowIndex ? pending : windowSize - windowIndex;
                record.insert(record.end(), window + windowIndex, window + windowIndex + first);
                record.insert(record.end(), window, window + (pending - first));
            } catch (const std::bad_alloc&) {
                // Keeping the bytes is only a saving; decoding goes on without it.
                recording = false;
                std::vector<unsigned char>().swap(record);
            }
        }
    }
    if (endOfBlock && atEnd) {
        // All decoded: kept, or its length noted, now, also for readers that stop at the
        // last byte.
        finishDecode();
    }
}

void FlateStream::finishDecode() {
    if (noteLengthAtEnd && !damaged) {
        decodeCache->noteLength(cacheKey, decodedBytes);
    }
    noteLengthAtEnd = false;
    if (recording && !damaged) {
        try {
            if (forNextRead)
                decodeCache->storeForNextRead(cacheKey, std::move(record));
            else
                decodeCache->store(cacheKey, std::move(record));
        } catch (const std::bad_alloc&) {
        }
    }
    recording = false;
    forNextRead = false;
    std::vector<unsigned char>().swap(record);
}

void FlateStream::decodeSome() {
    if (endOfBlock && !startBlock()) {
        return;
    }
    if (endOfBlock) {
        // An empty stored block ends as soon as it starts.
        return;
    }

    if (compressedBlock) {
        // Decodes a run of codes at a time: one code per call made every byte cost a call
        // chain. Unread bytes stay below the window size less one longest match, so a match
        // never overwrites them.
        int to = windowIndex;
        int produced = 0;
        const int batch = decodedBytes >= kFlateBatchBytes        ? kFlateBatchBytes
                          : decodedBytes >= kFlateFirstBatchBytes ? (int)decodedBytes
                                                                  : kFlateFirstBatchBytes;
        while (produced < batch) {
            if (inEnd - inPos >= 8) {
                FastStatus status = decodeFast(&to, &produced, batch);
                if (status == fastBad) {
                    pending = produced;
                    goto eofError;
                }
                if (status == fastEndOfBlock) {
                    endOfBlock = true;
                    break;
                }
                continue;
            }
            // Near the end of the input: each read checks for bits.
            int code = getHuffmanCodeWord(&litCodeTab);
            if (code < 0 || code > 287) {
                pending = produced;
                goto eofError;
            }
            if (code < 256) {
                window[to] = (unsigned char)code;
                to = (to + 1) & windowMask;
                ++produced;
                continue;
            }
            if (code == 256) {
                endOfBlock = true;
                break;
            }
            const FlateRangeEntry& lenEntry = lengthDecode[code - 257];
            int extra = getCodeWord(lenEntry.extraBits);
            if (extra < 0) {
                pending = produced;
                goto eofError;
            }
            int length = lenEntry.base + extra;
            int distCode = getHuffmanCodeWord(&distCodeTab);
            if (distCode < 0 || distCode >= 30) {
                pending = produced;
                goto eofError;
            }
            const FlateRangeEntry& distEntry = distDecode[distCode];
            extra = getCodeWord(distEntry.extraBits);
            if (extra < 0) {
                pending = produced;
                goto eofError;
            }
            to = putMatch(to, produced, distEntry.base + extra, length);
            produced += length;
        }
        pending = produced;
        written = written + produced < windowSize ? written + produced : windowSize;
        return;
    }

    {
        // Stored block: whole bytes already fetched into bitBuf come first.
        int want = storedLeft < windowSize ? storedLeft : windowSize;
        int got = 0;
        int to = windowIndex;
        while (got < want && bitCount >= 8) {
            window[to] = (unsigned char)(bitBuf & 0xff);
            bitBuf >>= 8;
            bitCount -= 8;
            to = (to + 1) & windowMask;
            ++got;
        }
        while (got < want && inPos < inEnd) {
            int chunk = want - got;
            if (chunk > windowSize - to) {
                chunk = windowSize - to;
            }
            if (chunk > inEnd - inPos) {
                chunk = (int)(inEnd - inPos);
            }
            memcpy(window + to, inPos, chunk);
            inPos += chunk;
            got += chunk;
            to = (to + chunk) & windowMask;
        }
        while (got < want) {
            int chunk = want - got;
            if (chunk > windowSize - to) {
                chunk = windowSize - to;
            }
            int n = input->getBlock(reinterpret_cast<char*>(window + to), chunk);
            got += n;
            to = (to + n) & windowMask;
            if (n < chunk) {
                damaged = decodeDamaged = true;
                error(catSyntaxError, getPos(), "Unexpected end of file in flate stream");
                endOfBlock = atEnd = true;
                break;
            }
        }
        pending = got;
        written = written + got < windowSize ? written + got : windowSize;
        storedLeft -= want;
        if (storedLeft == 0) {
            endOfBlock = true;
        }
        return;
    }

eofError:
    // What was decoded before the damage is still delivered.
    damaged = decodeDamaged = true;
    error(catSyntaxError, getPos(), "Unexpected end of file in flate stream");
    endOfBlock = atEnd = true;
}

FlateStream::FastStatus FlateStream::decodeFast(int* toOut, int* producedOut, int batch) {
    // The state is held in locals: stores into the window could otherwise alias the bit
    // buffer and force it back to memory after every byte.
    uint64_t bits = bitBuf;
    int count = bitCount;
    const unsigned char* in = inPos;
    const unsigned char* const inLimit = inEnd - 8;
    const FlateCodeEntry* const litCodes = litCodeTab.codes;
    const int litBits = litCodeTab.maxLen < primaryBits ? litCodeTab.maxLen : primaryBits;
    const uint64_t litMask = ((uint64_t)1 << litBits) - 1;
    const FlateCodeEntry* const distCodes = distCodeTab.codes;
    const int distBits = distCodeTab.maxLen < primaryBits ? distCodeTab.maxLen : primaryBits;
    const uint64_t distMask = ((uint64_t)1 << distBits) - 1;
    int to = *toOut;
    int produced = *producedOut;
    FastStatus status = fastInputShort;
    // Looks a code up in a two-level table; an entry of length 0 is a code the table lacks.
    auto lookup = [&bits](const FlateCodeEntry* codes, int primBits, uint64_t primMask) {
        FlateCodeEntry entry = codes[bits & primMask];
        if (entry.codeLen > 15) {
            unsigned int sub =
                (unsigned int)(bits >> primBits) & (((uint64_t)1 << (entry.codeLen - 16)) - 1);
            entry = codes[entry.value + sub];
        }
        return entry;
    };
    while (in <= inLimit) {
        if (produced >= batch) {
            status = fastBatchFull;
            break;
        }
        // At least 56 bits after this: a whole literal or length and distance (48 bits at
        // most) needs no further check for input. Whole bytes are counted, so that a byte is
        // either in the buffer or still at the input position; the bits above the count are
        // those of the next input bytes, which the next load puts there again.
        uint64_t word;
        memcpy(&word, in, sizeof(word));
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        word = __builtin_bswap64(word);
#endif
        bits |= word << count;
        in += (63 - count) >> 3;
        count |= 56;
        FlateCodeEntry entry = lookup(litCodes, litBits, litMask);
        if (entry.codeLen == 0) {
            status = fastBad;
            break;
        }
        bits >>= entry.codeLen;
        count -= entry.codeLen;
        int code = entry.value;
        if (code < 256) {
            window[to] = (unsigned char)code;
            to = (to + 1) & windowMask;
            ++produced;
            // Literals, as most codes are, are taken from the bits left for as long as they
            // hold them whole: a code's slot is found from real input bits whatever the count,
            // and it is used only when its length is within the count.
            for (;;) {
                entry = lookup(litCodes, litBits, litMask);
                if (entry.codeLen == 0 || entry.value >= 256 || entry.codeLen > count) {
                    break;
                }
                bits >>= entry.codeLen;
                count -= entry.codeLen;
                window[to] = (unsigned char)entry.value;
                to = (to + 1) & windowMask;
                ++produced;
            }
            continue;
        }
        if (code == 256) {
            status = fastEndOfBlock;
            break;
        }
        const FlateRangeEntry& lenEntry = lengthDecode[code - 257];
        int length = lenEntry.base + (int)(bits & (((uint64_t)1 << lenEntry.extraBits) - 1));
        bits >>= lenEntry.extraBits;
        count -= lenEntry.extraBits;
        entry = lookup(distCodes, distBits, distMask);
        if (entry.codeLen == 0 || entry.value >= 30) {
            status = fastBad;
            break;
        }
        bits >>= entry.codeLen;
        count -= entry.codeLen;
        const FlateRangeEntry& distEntry = distDecode[entry.value];
        int dist = distEntry.base + (int)(bits & (((uint64_t)1 << distEntry.extraBits) - 1));
        bits >>= distEntry.extraBits;
        count -= distEntry.extraBits;
        to = putMatch(to, produced, dist, length);
        produced += length;
    }
    // The slower reads add bytes above the count: the bits there go.
    bitBuf = count > 0 ? bits & (~(uint64_t)0 >> (64 - count)) : 0;
    bitCount = count;
    inPos = const_cast<unsigned char*>(in);
    *toOut = to;
    *producedOut = produced;
    return status;
}

inline int FlateStream::putMatch(int to, int produced, int dist, int length) {
    if (written < windowSize && dist > written + produced) {
        // Until the window first fills, bytes are written from its start on: the ones from
        // `to` on were never written since the reset and read as zeros. Sound data never
        // reaches before its first byte: what follows is decoded from made-up bytes.
        damaged = decodeDamaged = true;
        error(catSyntaxError, getPos(), "Distance too far back in flate stream");
        memset(window + to, 0, windowSize - to);
        written = windowSize;
    }
    int from = (to - dist) & windowMask;
    if (to + length <= windowSize && from + length <= windowSize) {
        copyMatch(window + to, window + from, length);
        return (to + length) & windowMask;
    }
    for (int k = 0; k < length; ++k) {
        window[to] = window[from];
        to = (to + 1) & windowMask;
        from = (from + 1) & windowMask;
    }
    return to;
}

bool FlateStream::startBlock() {
    clearCodeTables();
    // Data that ends where a block would start lost no block that had begun (a stream that was
    // flushed and never finished ends so): only the rest of the last byte is left then.
    const bool endsAtBlock = bitCount < 8 && inPos == inEnd && !refillInput();

    int header = getCodeWord(3);
    if (header < 0) {
        goto err;
    }
    if (header & 1) {
        atEnd = true;
    }
    switch (header >> 1) {
    case 0: {
        compressedBlock = false;
        // The stored data starts at the next byte boundary.
        bitBuf >>= bitCount & 7;
        bitCount -= bitCount & 7;
        int len = getCodeWord(16);
        int nlen = getCodeWord(16);
        if (len < 0 || nlen < 0) {
            goto err;
        }
        if (len != (~nlen & 0xffff)) {
            damaged = true;
            error(catSyntaxError, getPos(), "Bad uncompressed block length in flate stream");
        }
        storedLeft = len;
        endOfBlock = len == 0;
        return true;
    }
    case 1:
        compressedBlock = true;
        loadFixedCodes();
        break;
    case 2:
        compressedBlock = true;
        if (!readDynamicCodes()) {
            goto err;
        }
        break;
    default:
        goto err;
    }
    endOfBlock = false;
    return true;

err:
    damaged = true;
    decodeDamaged = decodeDamaged || !endsAtBlock;
    error(catSyntaxError, getPos(), "Bad block header in flate stream");
    endOfBlock = atEnd = true;
    return false;
}

void FlateStream::loadFixedCodes() {
    litCodeTab = fixedLitCodeTab;
    distCodeTab = fixedDistCodeTab;
}

bool FlateStream::readDynamicCodes() {
    FlateHuffmanTab codeLenCodeTab = {nullptr, 0};
    int codeLenCodeLengths[19];
    int numLitCodes, numDistCodes, numCodeLenCodes, len, repeat, code;

    numLitCodes = getCodeWord(5);
    numDistCodes = getCodeWord(5);
    numCodeLenCodes = getCodeWord(4);
    if (numLitCodes < 0 || numDistCodes < 0 || numCodeLenCodes < 0) {
        goto err;
    }
    numLitCodes += 257;
    numDistCodes += 1;
    numCodeLenCodes += 4;
    if (numDistCodes > 30) {
        goto err;
    }

    memset(codeLenCodeLengths, 0, sizeof(codeLenCodeLengths));
    for (int i = 0; i < numCodeLenCodes; ++i) {
        int l = getCodeWord(3);
        if (l < 0) {
            goto err;
        }
        codeLenCodeLengths[codeLenCodeMap[i]] = l;
    }
    if (!compHuffmanCodes(codeLenCodeLengths, 19, &codeLenCodeTab, &codeLenStore)) {
        goto err;
    }

    len = 0;
    for (int i = 0; i < numLitCodes + numDistCodes;) {
        code = getHuffmanCodeWord(&codeLenCodeTab);
        if (code < 0) {
            goto err;
        }
        if (code <= 15) {
            len = code;
            codeLengths[i++] = len;
            continue;
        }
        int value = 0;
        if (code == 16) {
            value = len;
            repeat = getCodeWord(2);
            repeat = repeat < 0 ? -1 : repeat + 3;
        } else if (code == 17) {
            repeat = getCodeWord(3);
            repeat = repeat < 0 ? -1 : repeat + 3;
            len = 0;
        } else {
            repeat = getCodeWord(7);
            repeat = repeat < 0 ? -1 : repeat + 11;
            len = 0;
        }
        if (repeat < 0 || i + repeat > numLitCodes + numDistCodes) {
            goto err;
        }
        for (; repeat > 0; --repeat) {
            codeLengths[i++] = value;
        }
    }

    if (!compHuffmanCodes(codeLengths, numLitCodes, &litCodeTab, &litStore) ||
        !compHuffmanCodes(codeLengths + numLitCodes, numDistCodes, &distCodeTab, &distStore)) {
        goto err;
    }
    return true;

err:
    damaged = true;
    error(catSyntaxError, getPos(), "Bad dynamic code table in flate stream");
    return false;
}

bool FlateStream::compHuffmanCodes(const int* lengths, int n, FlateHuffmanTab* tab,
                                   TableStore* store) {
    int maxLen = 0;
    int lengthCount[16] = {0};
    for (int i = 0; i < n; ++i) {
        if (lengths[i] > maxLen) {
            maxLen = lengths[i];
        }
        ++lengthCount[lengths[i]];
    }
    // An over-subscribed set is no prefix code, and its table could be made to cost far more
    // than its bytes. Incomplete sets are fine: their missing codes fail when met.
    long long space = 1;
    for (int len = 1; len <= maxLen; ++len) {
        space = 2 * space - lengthCount[len];
        if (space < 0) {
            return false;
        }
    }

    // Canonical codes: each length's codes follow the previous length's, doubled.
    int nextCode[16];
    int code = 0;
    lengthCount[0] = 0;
    for (int len = 1; len <= 15; ++len) {
        code = (code + lengthCount[len - 1]) << 1;
        nextCode[len] = code;
    }

    int primBits = maxLen < primaryBits ? maxLen : primaryBits;
    int primSize = 1 << primBits;
    // Codes in arrival order, and for each primary slot the most bits its longer codes need
    // beyond the primary ones.
    int reversedCode[288 + 30];
    unsigned char subBits[1 << primaryBits];
    memset(subBits, 0, primSize);
    int subSlots[1 << primaryBits];
    int subSlotCount = 0;
    for (int sym = 0; sym < n; ++sym) {
        int len = lengths[sym];
        if (len == 0) {
            continue;
        }
        // The code's 16 bits swapped end for end, then its own len of them.
        unsigned int v = (unsigned int)nextCode[len]++;
        v = (unsigned int)kReversedBytes.bytes[v & 0xff] << 8 |
            kReversedBytes.bytes[(v >> 8) & 0xff];
        int reversed = (int)(v >> (16 - len));
        reversedCode[sym] = reversed;
        if (len > primBits) {
            int slot = reversed & (primSize - 1);
            if (subBits[slot] == 0) {
                subSlots[subSlotCount++] = slot;
            }
            if (len - primBits > subBits[slot]) {
                subBits[slot] = (unsigned char)(len - primBits);
            }
        }
    }
    // Slots that link to a sub-table, in slot order as the sub-tables are laid out.
    std::sort(subSlots, subSlots + subSlotCount);
    int tabSize = primSize;
    for (int i = 0; i < subSlotCount; ++i) {
        tabSize += 1 << subBits[subSlots[i]];
    }

    if (store->capacity < tabSize) {
        gfree(store->codes);
        store->codes = nullptr;
        store->capacity = 0;
        store->codes = (FlateCodeEntry*)gmallocn(tabSize, sizeof(FlateCodeEntry));
        store->capacity = tabSize;
    }
    FlateCodeEntry* codes = store->codes;
    // A complete set fills every slot below; only an incomplete one leaves slots of codes it
    // lacks, which must read as such.
    if (space != 0) {
        memset(codes, 0, tabSize * sizeof(FlateCodeEntry));
    }
    tab->codes = codes;
    tab->maxLen = maxLen;

    // Sub-tables follow the primary table, in slot order.
    int subStart = primSize;
    for (int i = 0; i < subSlotCount; ++i) {
        int slot = subSlots[i];
        codes[slot].codeLen = (unsigned short)(16 + subBits[slot]);
        codes[slot].value = (unsigned short)subStart;
        subStart += 1 << subBits[slot];
    }

    for (int sym = 0; sym < n; ++sym) {
        int len = lengths[sym];
        if (len == 0) {
            continue;
        }
        int reversed = reversedCode[sym];
        FlateCodeEntry entry = {(unsigned short)len, (unsigned short)sym};
        if (len <= primBits) {
            for (int i = reversed; i < primSize; i += 1 << len) {
                codes[i] = entry;
            }
        } else {
            const FlateCodeEntry& link = codes[reversed & (primSize - 1)];
            FlateCodeEntry* sub = codes + link.value;
            int subSize = 1 << (link.codeLen - 16);
            for (int i = reversed >> primBits; i < subSize; i += 1 << (len - primBits)) {
                sub[i] = entry;
            }
        }
    }
    return true;
}

bool FlateStream::refillInput() {
    int n;
    if (readAhead) {
        n = input->getBlock(reinterpret_cast<char*>(inBuf), (int)sizeof(inBuf));
    } else {
        int c = input->getChar();
        n = c < 0 ? 0 : 1;
        inBuf[0] = (unsigned char)c;
    }
    inPos = inBuf;
    inEnd = inBuf + (n > 0 ? n : 0);
    return n > 0;
}

inline void FlateStream::refillBits() {
    if (bitCount >= 56 || inEnd - inPos < 8) {
        return;
    }
    uint64_t word;
    memcpy(&word, inPos, sizeof(word));
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    word = __builtin_bswap64(word);
#endif
    // Whole bytes only, as many as fit: a byte is either in the buffer or still at inPos.
    int bytes = (63 - bitCount) >> 3;
    bitBuf |= (word & (((uint64_t)1 << (bytes * 8)) - 1)) << bitCount;
    bitCount += bytes * 8;
    inPos += bytes;
}

inline bool FlateStream::fetchByte() {
    if (inPos == inEnd && !refillInput()) {
        return false;
    }
    bitBuf |= (uint64_t)*inPos++ << bitCount;
    bitCount += 8;
    return true;
}

inline int FlateStream::getHuffmanCodeWord(const FlateHuffmanTab* tab) {
    if (bitCount < tab->maxLen) {
        refillBits();
        while (bitCount < tab->maxLen && fetchByte()) {
        }
    }
    // Bits not yet fetched read as zeros, as in a table indexed by all maxLen bits at once.
    int primBits = tab->maxLen < primaryBits ? tab->maxLen : primaryBits;
    FlateCodeEntry entry = tab->codes[bitBuf & (((uint64_t)1 << primBits) - 1)];
    if (entry.codeLen > 15) {
        unsigned int sub =
            (unsigned int)(bitBuf >> primBits) & (((uint64_t)1 << (entry.codeLen - 16)) - 1);
        entry = tab->codes[entry.value + sub];
    }
    if (bitCount == 0 || entry.codeLen == 0 || entry.codeLen > bitCount) {
        return -1;
    }
    bitBuf >>= entry.codeLen;
    bitCount -= entry.codeLen;
    return entry.value;
}

inline int FlateStream::getCodeWord(int bits) {
    if (bitCount < bits) {
        refillBits();
    }
    while (bitCount < bits) {
        if (!fetchByte()) {
            return -1;
        }
    }
    int code = (int)(bitBuf & (((uint64_t)1 << bits) - 1));
    bitBuf >>= bits;
    bitCount -= bits;
    return code;
}
