/*
 * Decodes pairs of hex digits into bytes. lookChar() joins two readDigit() results and parks the
 * byte in pendingByte, so repeated looks return the same value until getChar() clears it. atEnd
 * starts out set, so reads give -1 until reset() has run.
 */
#include "filters/ASCIIHexStream.h"

#include "foundation/jx_hex.h"
#include "pdf/Error.h"
#include "pdf/GString.h"

namespace {

bool isHexSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

ASCIIHexStream::ASCIIHexStream(Stream* strA) : FilterStream(strA) {}

ASCIIHexStream::~ASCIIHexStream() {
    delete input;
}

StreamFilterKind ASCIIHexStream::getKind() {
    return strASCIIHex;
}

GString* ASCIIHexStream::getPSFilter(int psLevel, const char* indent) {
    if (psLevel < 2) {
        return nullptr;
    }
    GString* s = input->getPSFilter(psLevel, indent);
    if (s) {
        s->append(indent)->append("/ASCIIHexDecode filter\n");
    }
    return s;
}

bool ASCIIHexStream::isBinary(bool /*last*/) {
    return input->isBinary(false);
}

void ASCIIHexStream::reset() {
    input->reset();
    pendingByte = -1;
    atEnd = false;
}

// The value of the next digit; -1 when the data ends here (the end marker or the input's end),
// which also sets atEnd.
int ASCIIHexStream::readDigit(bool first) {
    int c;
    do {
        c = input->getChar();
    } while (isHexSpace(c));
    if (c == '>' || c < 0) {
        atEnd = true;
        // An odd number of digits is completed with 0: "A>" gives 0xA0, and atEnd makes the read
        // after it return -1.
        return first ? -1 : 0;
    }
    int d = jx_hex_digit(c);
    if (d >= 0) {
        return d;
    }
    error(catSyntaxError, getPos(), "Illegal character <{0:02x}> in ASCIIHex stream", c);
    return 0;
}

int ASCIIHexStream::lookChar() {
    // Tested before atEnd, because the last byte can still be waiting here when its second digit
    // has already met the end.
    if (pendingByte >= 0) {
        return pendingByte;
    }
    if (atEnd) {
        return -1;
    }
    int hi = readDigit(true);
    if (hi < 0) {
        return -1;
    }
    int lo = readDigit(false);
    pendingByte = hi * 16 + lo;
    return pendingByte;
}

int ASCIIHexStream::getChar() {
    int c = lookChar();
    pendingByte = -1;
    return c;
}
