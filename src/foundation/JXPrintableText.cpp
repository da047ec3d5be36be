/*
 * Works through the text run by run: each pass measures the well-formed UTF-8 from the current
 * position, copies it with its control characters escaped, then escapes the one byte that ended
 * the run and measures again.
 */
#include "foundation/JXPrintableText.h"

#include "foundation/jx_utf8.h"

namespace {

void appendByte(std::string* out, unsigned char byte) {
    static const char kHex[] = "0123456789ABCDEF";
    *out += "\\x";
    *out += kHex[byte >> 4];
    *out += kHex[byte & 15];
}

} // namespace

std::string JXPrintableText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    const char* data = text.data();
    const size_t n = text.size();
    for (size_t at = 0; at < n;) {
        const size_t whole = at + jx_utf8_well_formed_length(data + at, n - at);
        for (; at < whole; ++at) {
            const auto c = static_cast<unsigned char>(data[at]);
            // U+0080 to U+009F are C2 80 to C2 9F.
            const bool c1 =
                c == 0xC2 && at + 1 < whole && static_cast<unsigned char>(data[at + 1]) <= 0x9F;
            if (c == '\t') {
                out += "\\t";
            } else if (c == '\n') {
                out += "\\n";
            } else if (c == '\r') {
                out += "\\r";
            } else if (c < 0x20 || c == 0x7F) {
                appendByte(&out, c);
            } else if (c1) {
                appendByte(&out, c);
                // The second byte is consumed here, so the loop does not meet it again: C2 85
                // gives \xC2\x85.
                appendByte(&out, static_cast<unsigned char>(data[++at]));
            } else {
                out += static_cast<char>(c);
            }
        }
        // Skipping a single byte keeps the valid text behind it: the bytes 61 FF 62 come out as
        // a\xFFb.
        if (at < n) {
            appendByte(&out, static_cast<unsigned char>(data[at++]));
        }
    }
    return out;
}
