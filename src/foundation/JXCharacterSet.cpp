/*
 * Keeps the members as one NUL-terminated UTF-8 text and answers membership by walking it
 * character by character. The factories assemble a text and pass it to newSet, which copies it
 * into an autoreleased set through initFromChars. Additions end in addCharactersInChars, which
 * skips characters already held; removals and intersection collect the survivors in a temporary
 * string and store that with initFromChars. All of these leave the inverted flag alone. The list
 * and punctuation texts are shared between threads and built once, on first use.
 */
#include "foundation/JXCharacterSet.h"

#include "foundation/JXString.h"
#include "foundation/internal/JXCharacterSetTables.h"
#include "foundation/jx_utf8.h"

#include <cstdarg>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// Byte length of the character at p by its lead byte; a sequence that would run past the end
// counts as one byte.
size_t charLength(char const* p, size_t remaining) {
    unsigned char lead = static_cast<unsigned char>(*p);
    size_t n = 1;
    // The masks test the marker bits of the lead byte: 110xxxxx starts two bytes, 1110xxxx three,
    // 11110xxx four. ASCII and stray continuation bytes match none and keep n at 1, so a walk
    // advances even through malformed text.
    if ((lead & 0xE0) == 0xC0) {
        n = 2;
    } else if ((lead & 0xF0) == 0xE0) {
        n = 3;
    } else if ((lead & 0xF8) == 0xF0) {
        n = 4;
    }
    return n <= remaining ? n : 1;
}

void appendCodePoint(std::string& out, unsigned cp) {
    jx_utf8_append(out, cp > 0x10FFFF ? 0xFFFD : cp);
}

// Code point of a sequence of n bytes (no validation: the set holds whatever it was given).
unsigned decode(char const* p, size_t n) {
    // Plain char may be signed, and bytes from 0x80 up would then widen to negative numbers. For
    // E2 82 AC the parts are 0x2000, 0x80 and 0x2C, which give U+20AC.
    unsigned char const* s = reinterpret_cast<unsigned char const*>(p);
    switch (n) {
    case 2:
        return ((s[0] & 0x1Fu) << 6) | (s[1] & 0x3Fu);
    case 3:
        return ((s[0] & 0x0Fu) << 12) | ((s[1] & 0x3Fu) << 6) | (s[2] & 0x3Fu);
    case 4:
        return ((s[0] & 0x07u) << 18) | ((s[1] & 0x3Fu) << 12) | ((s[2] & 0x3Fu) << 6) |
               (s[3] & 0x3Fu);
    default:
        return s[0];
    }
}

std::string textOfRanges(JXCodePointRange const* ranges, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; i++) {
        for (unsigned cp = ranges[i].first; cp <= ranges[i].last; cp++) {
            appendCodePoint(out, cp);
        }
    }
    return out;
}

// call_once lets several threads ask at the same time: one builds the text, the others wait, and
// afterwards it is only read.
std::string const& listText() {
    static std::once_flag once;
    static std::string text;
    std::call_once(once,
                   [] { text = textOfRanges(kJXListCharacterRanges, kJXListCharacterRangeCount); });
    return text;
}

std::string const& punctuationText() {
    static std::once_flag once;
    static std::string text;
    std::call_once(once, [] {
        text = textOfRanges(kJXPunctuationCharacterRanges, kJXPunctuationCharacterRangeCount);
    });
    return text;
}

// The set copies text, so the caller's buffer may go away. The pool takes over the creating
// reference; a caller that keeps the set must retain it.
JXCharacterSet* newSet(char const* text) {
    JXCharacterSet* set = new JXCharacterSet();
    set->initFromChars(text);
    set->autorelease();
    return set;
}

JXCharacterSet* newSet(std::string const& text) {
    return newSet(text.c_str());
}

// Calls f with the start and byte length of each character. f must not change the text being
// walked, which is why the callers gather their result in a separate string.
template <typename F> void forEachChar(char const* text, size_t length, F f) {
    size_t i = 0;
    while (i < length) {
        size_t n = charLength(text + i, length - i);
        f(text + i, n);
        i += n;
    }
}

} // namespace

JXCharacterSet::JXCharacterSet() : inverted(false), characters{} {}

JXCharacterSet::JXCharacterSet(JXCharacterSet const* other) : inverted(false), characters{} {
    if (other != nullptr) {
        inverted = other->inverted;
        // Copies the whole array, then puts a NUL at index 2047, so strlen on the copy stops
        // inside the array whatever other held.
        memcpy(characters, other->characters, sizeof characters);
        characters[kMaxBytes] = '\0';
    }
}

JXCharacterSet::~JXCharacterSet() = default;

JXObject* JXCharacterSet::copy() {
    return new JXCharacterSet(this);
}

JXCharacterSet* JXCharacterSet::retain() {
    JXObject::retain();
    return this;
}

const char* JXCharacterSet::idClassName() {
    return "P14JXCharacterSet";
}

const char* JXCharacterSet::className() {
    return "JXCharacterSet";
}

const char* JXCharacterSet::descriptionN(int) {
    return idClassName();
}

bool JXCharacterSet::containsChars(char const* sequence, unsigned long length) {
    if (sequence == nullptr || length == 0) {
        return false;
    }
    size_t total = strlen(characters);
    size_t i = 0;
    while (i < total) {
        // Stepping by whole characters keeps a byte inside a longer sequence from matching: with é
        // held as C3 A9, a search for A9 alone compares lengths 2 and 1 and fails. Two characters
        // given at once, such as "ab", are not found even when both are members.
        size_t n = charLength(characters + i, total - i);
        if (n == length && memcmp(characters + i, sequence, n) == 0) {
            return true;
        }
        i += n;
    }
    return false;
}

// text must not point into characters, which is emptied before text is read. Repeated characters
// are stored as they come.
void JXCharacterSet::initFromChars(char const* text) {
    characters[0] = '\0';
    if (text == nullptr) {
        return;
    }
    size_t n = strnlen(text, kMaxBytes);
    memcpy(characters, text, n);
    characters[n] = '\0';
}

// Fills the caller's buffer and touches no set. The argument list must end with a null char
// pointer, since nothing else stops the loop while the parts fit.
bool JXCharacterSet::initFromSeparatorChars(char* buffer, unsigned long size, ...) {
    if (buffer == nullptr || size == 0) {
        return false;
    }
    buffer[0] = '\0';
    size_t used = 0;
    bool fitted = true;
    va_list args;
    va_start(args, size);
    for (char const* part = va_arg(args, char const*); part != nullptr;
         part = va_arg(args, char const*)) {
        size_t n = strlen(part);
        // The extra 1 is the final NUL. used stays at or below size - 1, so the subtraction cannot
        // wrap. With size 6, "abc" then "def" give 3 + 3 + 1 = 7, so two bytes of "def" are taken,
        // the buffer holds "abcde" and the result is false.
        if (used + n + 1 > size) {
            n = size - 1 - used;
            fitted = false;
        }
        memcpy(buffer + used, part, n);
        used += n;
        buffer[used] = '\0';
        if (!fitted) {
            break;
        }
    }
    va_end(args);
    return fitted;
}

void JXCharacterSet::addCharactersInChars(char const* text) {
    if (text == nullptr) {
        return;
    }
    size_t used = strlen(characters);
    size_t length = strlen(text);
    size_t i = 0;
    while (i < length) {
        size_t n = charLength(text + i, length - i);
        // Tests against the growing set, so a character repeated within text is added once. This
        // needs the NUL written after each append, because containsChars measures the members with
        // strlen.
        if (!containsChars(text + i, n)) {
            if (used + n > kMaxBytes) {
                break;
            }
            memcpy(characters + used, text + i, n);
            used += n;
            characters[used] = '\0';
        }
        i += n;
    }
}

void JXCharacterSet::addCharactersInString(JXString* string) {
    if (string != nullptr && string->buffer != nullptr) {
        addCharactersInChars(string->buffer);
    }
}

void JXCharacterSet::formUnionWithCharacterSet(JXCharacterSet* other) {
    if (other != nullptr && other != this) {
        addCharactersInChars(other->characters);
    }
}

void JXCharacterSet::addCharactersInRange(_JXRange range) {
    if (range.length <= 0) {
        return;
    }
    int64_t first = range.location < 0 ? 0 : range.location;
    // Compares before adding, so the sum is formed only when it fits in 64 bits.
    int64_t end =
        range.location > INT64_MAX - range.length ? INT64_MAX : range.location + range.length;
    // Every code point from U+110000 on becomes U+FFFD, so one of them is enough.
    if (end > 0x110001) {
        // Caps the work of a huge range: location 0x10FFFF with length 100 leaves two rounds,
        // U+10FFFF itself and 0x110000, which is stored as U+FFFD.
        end = 0x110001;
    }
    std::string text;
    for (int64_t cp = first; cp < end; cp++) {
        text.clear();
        appendCodePoint(text, static_cast<unsigned>(cp));
        size_t before = strlen(characters);
        addCharactersInChars(text.c_str());
        if (strlen(characters) == before && !containsChars(text.data(), text.size())) {
            return; // full
        }
    }
}

void JXCharacterSet::removeCharactersInChars(char const* text) {
    if (text == nullptr) {
        return;
    }
    // A member equal to some character of text is dropped along with its repeats. kept is no
    // longer than the old members, so initFromChars does not cut it.
    std::string kept;
    size_t textLength = strlen(text);
    forEachChar(characters, strlen(characters), [&](char const* p, size_t n) {
        bool drop = false;
        forEachChar(text, textLength, [&](char const* q, size_t m) {
            drop = drop || (m == n && memcmp(p, q, n) == 0);
        });
        if (!drop) {
            kept.append(p, n);
        }
    });
    initFromChars(kept.c_str());
}

void JXCharacterSet::removeCharactersInString(JXString* string) {
    if (string != nullptr && string->buffer != nullptr) {
        removeCharactersInChars(string->buffer);
    }
}

void JXCharacterSet::removeCharactersInRange(_JXRange range) {
    if (range.length <= 0) {
        return;
    }
    std::string kept;
    forEachChar(characters, strlen(characters), [&](char const* p, size_t n) {
        int64_t cp = decode(p, n);
        // Compares the distance from location with length, so no end that might overflow is
        // computed. With location 0x41 and length 3, C at distance 2 goes and D at distance 3
        // stays.
        if (cp < range.location || cp - range.location >= range.length) {
            kept.append(p, n);
        }
    });
    initFromChars(kept.c_str());
}

void JXCharacterSet::formIntersectionWithCharacterSet(JXCharacterSet* other) {
    if (other == nullptr) {
        characters[0] = '\0';
        return;
    }
    if (other == this) {
        return;
    }
    std::string kept;
    // Walks the other set and asks this one, so the result takes over the other set's repeats as
    // well as its order.
    forEachChar(other->characters, strlen(other->characters), [&](char const* p, size_t n) {
        if (containsChars(p, n)) {
            kept.append(p, n);
        }
    });
    initFromChars(kept.c_str());
}

void JXCharacterSet::invert() {
    inverted = !inverted;
}

void JXCharacterSet::trimDuplicates() {
    // Works from a copy, because the members are emptied before they are added back one by one.
    std::string source(characters);
    characters[0] = '\0';
    addCharactersInChars(source.c_str());
}

JXCharacterSet* JXCharacterSet::invertedSet() {
    JXCharacterSet* set = new JXCharacterSet(this);
    set->inverted = !inverted;
    set->autorelease();
    return set;
}

JXCharacterSet* JXCharacterSet::whitespaceAndNewlineCharacterSet(bool unicode) {
    return whitespaceCharacterSet(true, unicode);
}

JXCharacterSet* JXCharacterSet::whitespaceCharacterSet(bool newlines, bool unicode) {
    std::string text = newlines ? " \t\n\r\v\f" : " \t\v\f";
    if (unicode) {
        appendCodePoint(text, 0x00A0);
        for (unsigned cp = 0x2000; cp <= 0x200D; cp++) {
            appendCodePoint(text, cp);
        }
        if (newlines) {
            appendCodePoint(text, 0x2028);
            appendCodePoint(text, 0x2029);
        }
        appendCodePoint(text, 0x205F);
        appendCodePoint(text, 0x3000);
    }
    return newSet(text);
}

JXCharacterSet* JXCharacterSet::decimalDigitCharacterSet() {
    return newSet("0123456789");
}

JXCharacterSet* JXCharacterSet::characterSetWithCharactersInChars(char* text) {
    return newSet(text);
}

JXCharacterSet* JXCharacterSet::characterSetWithChars(char const* text) {
    return newSet(text);
}

JXCharacterSet* JXCharacterSet::characterSetWithCharactersInString(JXString* string) {
    return newSet(string != nullptr ? string->buffer : nullptr);
}

JXCharacterSet* JXCharacterSet::listCharacterSet() {
    return newSet(listText());
}

JXCharacterSet* JXCharacterSet::punctuationCharacterSet() {
    return newSet(punctuationText());
}

JXCharacterSet* JXCharacterSet::letterCharacterSet() {
    return newSet("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

JXCharacterSet* JXCharacterSet::lowercaseLetterCharacterSet() {
    return newSet("abcdefghijklmnopqrstuvwxyz");
}

JXCharacterSet* JXCharacterSet::uppercaseLetterCharacterSet() {
    return newSet("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

JXCharacterSet* JXCharacterSet::alphanumericCharacterSet() {
    return newSet("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

JXCharacterSet* JXCharacterSet::newlineCharacterSet() {
    // Two members, CR and LF: containsChars finds either one, but not the pair given as one
    // sequence of length 2.
    return newSet("\r\n");
}

JXCharacterSet* JXCharacterSet::nonBaseCharacterSet() {
    return newSet("\u0300\u0301\u0302\u0303\u0304");
}

JXCharacterSet* JXCharacterSet::illegalCharacterSet() {
    return newSet("\\/:*?\"<>|");
}

JXCharacterSet* JXCharacterSet::decomposableCharacterSet() {
    return newSet("áéíóúàèìòùâêîôûäëïöüãõçßœæåø");
}

JXCharacterSet* JXCharacterSet::capitalizedLetterCharacterSet(bool asciiOnly) {
    std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    if (!asciiOnly) {
        text += "ÄÖÜÂÉÈÔ";
        for (unsigned cp = 0x0391; cp <= 0x03A9; cp++) {
            // U+03A2 is an unassigned gap among the Greek capitals, between Rho and Sigma.
            if (cp != 0x03A2) {
                appendCodePoint(text, cp);
            }
        }
        for (unsigned cp = 0x0410; cp <= 0x042F; cp++) {
            appendCodePoint(text, cp);
        }
    }
    return newSet(text);
}
