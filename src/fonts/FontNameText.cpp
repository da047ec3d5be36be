#include "fonts/FontNameText.h"

#include "fonts/internal/WideCodePage.h"
#include "foundation/jx_utf8.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <vector>

namespace {

// The bytes in the charset as UTF-8; empty when iconv does not know the charset or a byte is
// no character of it.
std::string converted(const char* bytes, size_t length, const char* charset) {
    iconv_t cd = iconv_open("UTF-8", charset);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::string();
    std::vector<char> out(4 * length + 4);
    char* in = const_cast<char*>(bytes);
    size_t inLeft = length;
    char* put = out.data();
    size_t putLeft = out.size();
    size_t rc = iconv(cd, &in, &inLeft, &put, &putLeft);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1) || inLeft != 0)
        return std::string();
    std::string text(out.data(), out.size() - putLeft);
    // A name holds no control character: one read from the bytes says they were not text.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F)
            return std::string();
    }
    return text;
}

// The iconv name of a code page, by its CMap's character collection: the Windows code pages,
// which hold the older national standards.
const char* charsetOfCollection(const char* collection) {
    if (collection == nullptr)
        return nullptr;
    if (strcmp(collection, "Adobe-GB1") == 0)
        return "GB18030";
    if (strcmp(collection, "Adobe-CNS1") == 0)
        return "CP950";
    if (strcmp(collection, "Adobe-Japan1") == 0)
        return "CP932";
    if (strcmp(collection, "Adobe-Korea1") == 0 || strcmp(collection, "Adobe-KR") == 0)
        return "CP949";
    return nullptr;
}

// The UTF-16 charset of bytes without a byte-order mark that hold NUL bytes, by where they
// fall: the high bytes of Latin letters, first (big-endian) or second; null where the NULs
// fall both ways or the length is odd. Text holds no NUL of its own.
const char* unmarkedUTF16(const unsigned char* b, int length) {
    if (length % 2 != 0)
        return nullptr;
    bool even = false, odd = false;
    for (int i = 0; i < length; i++) {
        if (b[i] == 0)
            (i % 2 == 0 ? even : odd) = true;
    }
    return even == odd ? nullptr : even ? "UTF-16BE" : "UTF-16LE";
}

} // namespace

std::string JXFontNameText(const char* bytes, int length, const char* collection) {
    if (bytes == nullptr || length <= 0)
        return std::string();
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    if (length >= 2 && ((b[0] == 0xFE && b[1] == 0xFF) || (b[0] == 0xFF && b[1] == 0xFE)))
        return converted(bytes + 2, (size_t)length - 2, b[0] == 0xFE ? "UTF-16BE" : "UTF-16LE");
    // NUL bytes that only end the name are a terminator written into it.
    int end = length;
    while (end > 0 && b[end - 1] == 0)
        end--;
    if (memchr(bytes, 0, (size_t)end) != nullptr) {
        const char* utf16 = unmarkedUTF16(b, length);
        return utf16 != nullptr ? converted(bytes, (size_t)length, utf16) : std::string();
    }
    length = end;
    if (length == 0)
        return std::string();
    if (jx_utf8_well_formed_length(bytes, (size_t)length) == (size_t)length)
        return converted(bytes, (size_t)length, "UTF-8");
    const widecodes::CodePage* page = widecodes::codePageOfFontName(bytes, length);
    const char* charset =
        page != nullptr ? charsetOfCollection(page->collection) : charsetOfCollection(collection);
    return charset != nullptr ? converted(bytes, (size_t)length, charset) : std::string();
}
