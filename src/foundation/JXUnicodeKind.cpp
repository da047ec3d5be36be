/*
 * Sorts a code point by range tests for ASCII and by utf8proc's general category beyond it.
 */
#include "foundation/JXUnicodeKind.h"

#include <utf8proc.h>

JXUnicodeKind JXUnicodeKindOf(uint32_t cp) {
    // ASCII, most of what is asked, is told without the table.
    if (cp < 0x80) {
        // Setting bit 0x20 folds 'A' (0x41) onto 'a' (0x61), so one range covers both cases.
        if ((cp | 0x20) >= 'a' && (cp | 0x20) <= 'z')
            return JXUnicodeKind::letter;
        return cp >= '0' && cp <= '9' ? JXUnicodeKind::digit : JXUnicodeKind::other;
    }
    if (cp > 0x10FFFF)
        return JXUnicodeKind::other;
    switch (utf8proc_category((utf8proc_int32_t)cp)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
        return JXUnicodeKind::letter;
    // Only decimal digits count; Roman numeral characters and superscripts fall to other.
    case UTF8PROC_CATEGORY_ND:
        return JXUnicodeKind::digit;
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME:
        return JXUnicodeKind::mark;
    default:
        return JXUnicodeKind::other;
    }
}
