// JXString operations on character sets and arrays: splitting, trimming, set searches and
// the currency-symbol array.
#include "foundation/JXArray.h"
#include "foundation/JXCharacterSet.h"
#include "foundation/JXString.h"
#include "foundation/internal/JXCurrencySymbols.h"
#include "foundation/internal/JXStringInternal.h"
#include "foundation/jx_utf8.h"

#include <cstring>
#include <mutex>
#include <strings.h>

using jx_internal::autoreleasedBytes;
using jx_internal::findBytes;

namespace {

// Character length for splitting and trimming: C0-DF two bytes, E0-EF three, F0-F7 four,
// anything else one; never past the end.
int64_t setCharLength(char const* text, int64_t at, int64_t end) {
    // Only the lead byte decides, and the bytes after it are not checked, so a stray continuation
    // byte (80-BF) counts as a character of its own.
    auto c = static_cast<unsigned char>(text[at]);
    int64_t len = c >= 0xC0 && c <= 0xDF   ? 2
                  : c >= 0xE0 && c <= 0xEF ? 3
                  : c >= 0xF0 && c <= 0xF7 ? 4
                                           : 1;
    // A character cut short by the end gets just the bytes left: E2 with two bytes remaining gives
    // 2, not 3. Callers can therefore add the result to their position without passing the end.
    return len > end - at ? end - at : len;
}

} // namespace

JXArray* JXString::_gCurrencySymbolsArray = nullptr;

// The array is built by the first call, and call_once holds back other threads until it is
// complete. Every caller gets the same shared pointer with no reference added, so a caller must
// not release it or change its contents.
JXArray* JXString::AllCurrencySymbolsArray() {
    static std::once_flag once;
    std::call_once(once, [] {
        JXArray* array = new JXArray();
        JXString* const* symbols = jx_internal::currencySymbolStrings();
        int count = 0;
        // Called here for the count it writes, which bounds the loop over symbols.
        AllCurrencySymbols(&count);
        for (int i = 0; i < count; i++)
            array->addObject(symbols[i]);
        _gCurrencySymbolsArray = array;
    });
    return _gCurrencySymbolsArray;
}

// ---------------------------------------------------------------------------------------------
// splitting

JXArray* JXString::componentsSeparatedByString(JXString* separator) {
    JXArray* array = new JXArray();
    array->autorelease();
    // Without a usable separator the result holds this very string, not a copy. The loop below
    // also relies on this check: an empty separator would add nothing to from, so the search could
    // not advance.
    if (!separator || separator->byteLength == 0 || !separator->buffer) {
        array->addObject(this);
        return array;
    }
    // from is the byte just after the previous separator. Splitting "a,,b" at "," finds separators
    // at 1 and 2 and gives "a", an empty piece and "b"; neighbouring separators keep their empty
    // piece.
    int64_t from = 0;
    for (;;) {
        int64_t at =
            buffer ? findBytes(buffer, byteLength, separator->buffer, separator->byteLength, from)
                   : -1;
        if (at < 0)
            break;
        JXString* piece = new JXString(static_cast<long>(at - from), buffer + from);
        array->addObject(piece);
        // Gives up the reference that came from new, leaving the array's own to keep the piece.
        piece->release(true);
        from = at + separator->byteLength;
    }
    // The remainder is added even when it is empty, so a text ending in the separator yields an
    // empty last piece, and a null buffer yields one empty string. The result always has at least
    // one entry.
    JXString* last =
        buffer ? new JXString(static_cast<long>(byteLength - from), buffer + from) : new JXString();
    array->addObject(last);
    last->release(true);
    return array;
}

// A null separator is passed on as null and so gives an array holding the whole string.
JXArray* JXString::componentsSeparatedByChars(char const* separator) {
    // Taken as plain text, never as a format.
    JXString* s = separator ? _JXString(-1L, separator) : nullptr;
    return componentsSeparatedByString(s);
}

// Unlike the split by a string, this one drops empty pieces and can return an empty array. With a
// comma and a space in the set, "a, b" gives just "a" and "b": the space at 2 finds pieceStart
// already at 2, so nothing is added.
JXArray* JXString::componentsSeparatedByCharactersInSet(JXCharacterSet* set) {
    JXArray* array = new JXArray();
    array->autorelease();
    if (!set || !buffer || byteLength == 0)
        return array;
    int64_t pieceStart = 0;
    int64_t at = 0;
    // Adds the bytes from pieceStart up to end, if there are any. It leaves pieceStart alone, so
    // the loop must move it past the separator after each call.
    auto flush = [&](int64_t end) {
        if (end > pieceStart) {
            JXString* piece =
                new JXString(static_cast<long>(end - pieceStart), buffer + pieceStart);
            array->addObject(piece);
            piece->release(true);
        }
    };
    while (at < byteLength) {
        int64_t len = setCharLength(buffer, at, byteLength);
        if (set->containsChars(buffer + at, static_cast<unsigned long>(len))) {
            flush(at);
            pieceStart = at + len;
        }
        at += len;
    }
    // The last piece has no separator behind it to trigger the flush in the loop.
    flush(byteLength);
    return array;
}

// ---------------------------------------------------------------------------------------------
// set search

_JXRange JXString::rangeOfCharacterFromSet(JXCharacterSet* set, JXStringCompareOptions options,
                                           long start) {
    if (!buffer || !set)
        return JXRangeZero;
    if (options == JXBackwardsSearch)
        start = utf8_look_for_table[static_cast<unsigned char>(buffer[0])] - start;
    bool ignoreCase = (options & JXCaseInsensitiveSearch) != 0;
    int64_t found = -1;
    // index counts characters while at counts bytes; start and the returned range are in
    // characters. A match on the third character gives location 2, whatever the byte lengths of
    // the first two.
    int64_t index = 0;
    int64_t at = 0;
    while (at < byteLength) {
        int64_t len = utf8_look_for_table[static_cast<unsigned char>(buffer[at])];
        if (index >= start) {
            bool inSet = false;
            // A character cut off by the end of the text is not compared, which keeps the
            // comparison inside the buffer. It counts as outside the set, so an inverted set
            // matches it.
            if (at + len <= byteLength) {
                // Walk the set's members by the same table.
                char const* members = set->characters;
                // The bound is the size of the field, so a member list that fills it without a
                // terminator is not read beyond its end.
                size_t membersLength = strnlen(members, sizeof set->characters);
                size_t m = 0;
                while (m < membersLength && !inSet) {
                    size_t memberLength =
                        utf8_look_for_table[static_cast<unsigned char>(members[m])];
                    // Only members of the same byte length are compared, so a character never
                    // matches just the first bytes of a longer member.
                    if (memberLength == static_cast<size_t>(len) &&
                        m + memberLength <= membersLength) {
                        int diff = ignoreCase ? strncasecmp(members + m, buffer + at, memberLength)
                                              : strncmp(members + m, buffer + at, memberLength);
                        inSet = diff == 0;
                    }
                    m += memberLength;
                }
            }
            // For an inverted set a character matches when it is not among the members.
            if (inSet != set->inverted) {
                // Keeps the first match; later ones do not replace it.
                if (found < 0)
                    found = index;
                if (ignoreCase)
                    break;
            }
        }
        at += len;
        index++;
    }
    return found < 0 ? JXRangeZero : JXRangeMake(found, 1);
}

// ---------------------------------------------------------------------------------------------
// trimming

JXString* JXString::stringByTrimmingCharactersInSet(JXCharacterSet* set, bool leading,
                                                    bool trailing) {
    // The result is an autoreleased string on every path, also when nothing is trimmed, so callers
    // treat all results alike.
    if (!set)
        return autoreleasedBytes(buffer, byteLength);
    if (!buffer || byteLength == 0)
        return autoreleasedBytes(nullptr, 0);
    if (!leading && !trailing)
        return autoreleasedBytes(buffer, byteLength);
    int64_t begin = 0;
    if (leading) {
        while (begin < byteLength) {
            int64_t len = setCharLength(buffer, begin, byteLength);
            if (!set->containsChars(buffer + begin, static_cast<unsigned long>(len)))
                break;
            begin += len;
        }
        // Everything was in the set. Returning here also keeps the trailing pass from reading a
        // lead byte at byteLength.
        if (begin >= byteLength)
            return autoreleasedBytes(nullptr, 0);
    }
    int64_t end = byteLength;
    if (trailing) {
        // Character starts from begin on, so the walk back follows real boundaries.
        int64_t firstLength = setCharLength(buffer, begin, byteLength);
        // The first character is not tested here: after a leading pass it is known to lie outside
        // the set, and with trailing alone it stays. At least one character therefore remains.
        while (end > begin + firstLength) {
            int64_t last = begin;
            // Finds the start of the last character before end by walking forward again in each
            // round, so the cost grows with the text length times the characters removed. For "ab"
            // and two spaces, end goes 4, 3, 2 and stops at "b".
            for (int64_t at = begin; at < end; at += setCharLength(buffer, at, end))
                last = at;
            if (!set->containsChars(buffer + last, static_cast<unsigned long>(end - last)))
                break;
            end = last;
        }
    }
    return autoreleasedBytes(buffer + begin, end - begin);
}

// Drops one leading '-' and then the white space around the rest: "- 5" becomes "5". A lone "-" is
// shorter than two bytes and comes back unchanged, as does text with no '-' in first place.
JXString* JXString::stringByRemovingPrefixNegative() {
    if (!buffer || byteLength < 2 || buffer[0] != '-')
        return autoreleasedBytes(buffer, byteLength);
    JXString* rest = autoreleasedBytes(buffer + 1, byteLength - 1);
    return rest->stringByTrimmingCharactersInSet(
        JXCharacterSet::whitespaceAndNewlineCharacterSet(false), true, true);
}

// Needs both brackets and at least one byte between them, so "()" comes back unchanged. "( 12 )"
// has 6 bytes; the 4 inside are trimmed to "12". Only the outermost pair is removed.
JXString* JXString::stringByRemovingPrefixBrackets() {
    if (!buffer || byteLength < 3 || buffer[0] != '(' || buffer[byteLength - 1] != ')')
        return autoreleasedBytes(buffer, byteLength);
    JXString* inside = autoreleasedBytes(buffer + 1, byteLength - 2);
    return inside->stringByTrimmingCharactersInSet(
        JXCharacterSet::whitespaceAndNewlineCharacterSet(false), true, true);
}

// ---------------------------------------------------------------------------------------------
// geometry values

JXPoint JXString::JXPointValue() {
    return JXPoint{0, 0};
}

JXVector JXString::JXVectorValue() {
    return JXVector{0, 0};
}

JXSize JXString::JXSizeValue() {
    return JXSize{0, 0};
}

JXRect JXString::JXRectValue() {
    return JXRect{{0, 0}, {0, 0}};
}

JXEdgeInsets JXString::JXEdgeInsetsValue() {
    return JXEdgeInsets{0, 0, 0, 0};
}

JXTransform JXString::JXTransformValue() {
    return JXTransformIdentity;
}
