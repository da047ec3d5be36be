/*
 * Sorts code points by script with a linear search of a fixed range table, falling back to a
 * number computed from the code point when no range matches. A separate range test picks out marks
 * shared between scripts. The two answers are independent: U+3001 is Han by the table and also a
 * common mark.
 */
#include "foundation/internal/JXTextScripts.h"

namespace {

enum : uint32_t {
    kLatin = 1,
    kModifier,
    kGreek,
    kCyrillic,
    kArmenian,
    kHebrew,
    kArabic,
    kHangul,
    kHan,
    // Starts above the named scripts, so a computed block number cannot equal one of them.
    kBlocks = 0x100, // a block of its own: kBlocks + (code point >> 7)
};

// Both ends are inclusive; a single character has first equal to last.
struct ScriptRange {
    uint32_t first, last, script;
};

// The ranges are disjoint, so their order does not matter; with an overlap, the earlier entry
// would win.
const ScriptRange kScriptRanges[] = {
    {0x0041, 0x005A, kLatin},    {0x0061, 0x007A, kLatin},    {0x00B5, 0x00B5, kLatin},
    {0x00AA, 0x00AA, kLatin},    {0x00BA, 0x00BA, kLatin},    {0x00C0, 0x02AF, kLatin},
    {0x02B0, 0x02FF, kModifier}, {0x0370, 0x03FF, kGreek},    {0x0400, 0x052F, kCyrillic},
    {0x0530, 0x058F, kArmenian}, {0x0590, 0x05FF, kHebrew},   {0x0600, 0x06FF, kArabic},
    {0x0750, 0x077F, kArabic},   {0x08A0, 0x08FF, kArabic},   {0x1100, 0x11FF, kHangul},
    {0x1C80, 0x1C8F, kCyrillic}, {0x1E00, 0x1EFF, kLatin},    {0x1F00, 0x1FFF, kGreek},
    {0x2C60, 0x2C7F, kLatin},    {0x2DE0, 0x2DFF, kCyrillic}, {0x2E80, 0x2FDF, kHan},
    {0x3000, 0x312F, kHan},      {0x3130, 0x318F, kHangul},   {0x3190, 0x31FF, kHan},
    {0x3400, 0x4DBF, kHan},      {0x4E00, 0x9FFF, kHan},      {0xA640, 0xA69F, kCyrillic},
    {0xA720, 0xA7FF, kLatin},    {0xA960, 0xA97F, kHangul},   {0xAB30, 0xAB6F, kLatin},
    {0xAC00, 0xD7FF, kHangul},   {0xF900, 0xFAFF, kHan},      {0xFB00, 0xFB06, kLatin},
    {0xFB1D, 0xFB4F, kHebrew},   {0xFB50, 0xFDFF, kArabic},   {0xFE70, 0xFEFF, kArabic},
    {0xFF00, 0xFF9F, kHan},      {0xFFA0, 0xFFDC, kHangul},   {0x20000, 0x3FFFF, kHan},
};

} // namespace

uint32_t JXTextScriptOf(uint32_t codePoint) {
    for (const ScriptRange& r : kScriptRanges) {
        if (codePoint >= r.first && codePoint <= r.last) {
            return r.script;
        }
    }
    // U+0E01 gives 0x100 + 0x1C = 0x11C; ASCII digits and spaces give 0x100, not kLatin.
    return kBlocks + (codePoint >> 7);
}

// ASCII punctuation lies below these ranges, so a plain comma gives false.
bool JXTextIsCommonMark(uint32_t codePoint) {
    const uint32_t c = codePoint;
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
           (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x2002 && c <= 0x2027) ||
           (c >= 0x202A && c <= 0x205F) || (c >= 0x2070 && c <= 0x2BFF) ||
           (c >= 0x3000 && c <= 0x303F) || (c >= 0xFE10 && c <= 0xFE6F) ||
           (c >= 0xFF01 && c <= 0xFF65) || c == 0xFEFF || (c >= 0x1F000 && c <= 0x1FAFF);
}
