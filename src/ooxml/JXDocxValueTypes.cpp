/*
 * Compares formatting records within small tolerances, turns enumeration values into attribute
 * texts, and derives border widths and dash types from measured strokes. The text functions index
 * constant tables by the enumeration's number, so each table must keep the order of its
 * enumeration in the header. A dash array is first classed into a dash type, and that type is then
 * looked up in one of two vocabularies. The only state kept between calls is the set of interned
 * font names, which a mutex guards; the other functions depend on their arguments alone and need
 * no order of calls.
 */
#include "ooxml/JXDocxValueTypes.h"

#include "foundation/JXArray.h"
#include "foundation/JXNumber.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_set>

namespace {

// N is deduced from the table, so adding a name widens the accepted range by itself. The sign is
// tested before the cast, because -1 as a size_t would become a huge index.
template <size_t N> const char* pick(const char* const (&table)[N], int value, const char* other) {
    return value >= 0 && static_cast<size_t>(value) < N ? table[value] : other;
}

// Inclusive, unlike below(): a difference of 4 passes within(a, b, 4) but fails below(a, b, 4).
bool within(int a, int b, int n) {
    return std::abs(a - b) <= n;
}
bool below(int a, int b, int n) {
    return std::abs(a - b) < n;
}

// Closeness does not chain: reds of 0 and 4 match, 4 and 8 match, yet 0 and 8 do not. Grouping by
// this test therefore depends on which colour is taken as the reference.
bool colorWithin4(JXDocx_Color a, JXDocx_Color b) {
    return within(a.r, b.r, 4) && within(a.g, b.g, 4) && within(a.b, b.b, 4) && within(a.a, b.a, 4);
}

} // namespace

const char* JXDocxFontName::Intern(const char* name) {
    if (name == nullptr || name[0] == '\0')
        return nullptr;
    // Names that agree in their first kMaxBytes bytes end up as the same shared text.
    size_t bytes = strnlen(name, kMaxBytes);
    // Set nodes never move, so a text handed out stays valid while others are added.
    static std::mutex* mutex = new std::mutex;
    // The set and its mutex are allocated and never deleted, so font names held by other static
    // objects stay readable while the program shuts down.
    static auto* names = new std::unordered_set<std::string>;
    std::lock_guard<std::mutex> lock(*mutex);
    // emplace leaves an existing equal name in place and returns its node, which is what gives
    // equal names the same pointer for sharesText.
    return names->emplace(name, bytes).first->c_str();
}

bool JXColorEqual(JXDocx_Color c, int r, int g, int b, int a) {
    return colorWithin4(c, JXDocx_Color{r, g, b, a});
}

// Because the comparison is strict, a tolerance of 1 demands identical components and 0 matches
// nothing, not even equal colours.
bool JXColorEqual(JXDocx_Color c, int r, int g, int b, int a, int tolerance) {
    return below(c.r, r, tolerance) && below(c.g, g, tolerance) && below(c.b, b, tolerance) &&
           below(c.a, a, tolerance);
}

bool IsEqualColorValue(JXDocx_Color c, int r, int g, int b, int a, int tolerance) {
    return JXColorEqual(c, r, g, b, a, tolerance);
}

bool IsEqualColor(JXDocx_Color a, JXDocx_Color b, int tolerance) {
    return JXColorEqual(a, b.r, b.g, b.b, b.a, tolerance);
}

// Without a tolerance argument the limit is inclusive, so this overload accepts a difference of 4
// that IsEqualColor(a, b, 4) rejects.
bool IsEqualColor(JXDocx_Color a, JXDocx_Color b) {
    return colorWithin4(a, b);
}

bool IsEqualRPr_InParagraph(const JXDocx_RPr& a, const JXDocx_RPr& b) {
    return strcmp(a.paragraphFontName, b.paragraphFontName) == 0 && std::fabs(a.sz - b.sz) <= 1;
}

// Sizes may differ by up to 1, but scale and character spacing must be exactly equal. Only the
// first of the four font names counts; weight, slant and colour are ignored.
bool IsEqualRPrFont(const JXDocx_RPr& a, const JXDocx_RPr& b) {
    return strcmp(a.fontNames[0], b.fontNames[0]) == 0 && std::fabs(a.sz - b.sz) <= 1 &&
           a.scale == b.scale && a.spacing == b.spacing;
}

// Lengths may differ by a tenth of a point. The right indent, style name, numbering, direction and
// run properties are not compared, so paragraphs differing only in those count as equal.
bool IsEqualPPr(const JXDocx_PPr& a, const JXDocx_PPr& b) {
    return std::fabs(a.ind.firstLine - b.ind.firstLine) <= 0.1f &&
           std::fabs(a.ind.left - b.ind.left) <= 0.1f &&
           std::fabs(a.spacing.before - b.spacing.before) <= 0.1f &&
           std::fabs(a.spacing.after - b.spacing.after) <= 0.1f &&
           std::fabs(a.spacing.line - b.spacing.line) <= 0.1f &&
           strncmp(a.spacing.lineRule, b.spacing.lineRule, sizeof a.spacing.lineRule) == 0 &&
           a.jc == b.jc;
}

// Covers the two-line styles of unequal thickness; Double (15) and DoubleWave (16) also have two
// lines but are left out.
bool IsEqualThickThinBorderStyle(JXDocx_Border_Style style) {
    return style >= 17 && style <= 22;
}

bool IsEqualThinThickThinBorderStyle(JXDocx_Border_Style style) {
    return style >= 24 && style <= 26;
}

// Size and space must match exactly, only the colour has slack. Colour still counts when both
// styles are None.
bool IsEqualBorder(const JXDocx_Border& a, const JXDocx_Border& b) {
    return a.style == b.style && a.size == b.size && colorWithin4(a.color, b.color) &&
           a.shadow == b.shadow && a.space == b.space;
}

bool IsEqualBorders(const JXDocx_Borders& a, const JXDocx_Borders& b) {
    return IsEqualBorder(a.top, b.top) && IsEqualBorder(a.left, b.left) &&
           IsEqualBorder(a.bottom, b.bottom) && IsEqualBorder(a.right, b.right);
}

bool IsEqualShading(const JXDocx_Shading& a, const JXDocx_Shading& b) {
    return a.style == b.style && colorWithin4(a.fill, b.fill) && colorWithin4(a.color, b.color);
}

const char* TextAlignString(JXDocx_PPr_JC jc) {
    static const char* const names[] = {"left", "right", "center", "both", "distribute"};
    return pick(names, jc, nullptr);
}

const char* LineDashTypeString(JXDocx_LineDashType type, int wordVersion) {
    static const char* const vml[] = {
        "solid", "shortDash", "shortDot", "shortDashDot", "shortDashDotDot", "dot",
        "dash",  "longDash",  "dashDot",  "longDashDot",  "longDashDotDot",  "custom"};
    static const char* const drawing[] = {
        "solid", "sysDash", "sysDot",  "sysDashDot", "sysDashDotDot", "dot",
        "dash",  "lgDash",  "dashDot", "lgDashDot",  "lgDashDotDot",  "custom"};
    // Only 2006 selects the first vocabulary; every other version gets the second. LongDash (7)
    // gives "longDash" for 2006 and "lgDash" otherwise, and NoDash (-1) gives null in both.
    return wordVersion == 2006 ? pick(vml, type, nullptr) : pick(drawing, type, nullptr);
}

const char* LineDashTypeStringForDashPattern(JXArray* pattern, float lineWidth, int wordVersion) {
    return LineDashTypeString(LineDashTypeForDashPattern(pattern, lineWidth), wordVersion);
}

const char* BOOLValueTypeString(bool value) {
    return value ? "true" : "false";
}

const char* TableWidthTypeString(JXDocx_Width_Type type) {
    static const char* const names[] = {"nil", "auto", "dxa", "pct"};
    return pick(names, type, "auto");
}

const char* TableMergeTypeString(JXDocx_Merge_Type type) {
    static const char* const names[] = {"nil", "continue", "restart", "end"};
    return pick(names, type, "continue");
}

const char* TableHeightTypeString(JXDocx_Height_Type type) {
    static const char* const names[] = {"auto", "atLeast", "exact"};
    return pick(names, type, "auto");
}

const char* TableVerticalAlignmentTypeString(JXDocx_VerticalAlignment_Type type) {
    static const char* const names[] = {"top", "center", "bottom"};
    return pick(names, type, "top");
}

const char* TableTextAlignmentTypeString(JXDocx_TextAlignment_Type type) {
    static const char* const names[] = {"left", "right", "center"};
    return pick(names, type, "left");
}

const char* TableShadingTypeString(JXDocx_Shading_Style style) {
    static const char* const names[] = {"nil",        "clear",         "pct10",      "pct12",
                                        "pct15",      "diagCross",     "diagStripe", "horzCross",
                                        "horzStripe", "thinDiagCross", "solid"};
    return pick(names, style, "start");
}

const char* TableBorderTypeString(JXDocx_Border_Style style) {
    static const char* const names[] = {"none",
                                        "nil",
                                        "single",
                                        "dashDotStroked",
                                        "dashed",
                                        "dashSmallGap",
                                        "dotDash",
                                        "dotDotDash",
                                        "dotted",
                                        "inset",
                                        "outset",
                                        "thick",
                                        "threeDEmboss",
                                        "threeDEngrave",
                                        "wave",
                                        "double",
                                        "doubleWave",
                                        "thickThinLargeGap",
                                        "thickThinMediumGap",
                                        "thickThinSmallGap",
                                        "thinThickLargeGap",
                                        "thinThickMediumGap",
                                        "thinThickSmallGap",
                                        "triple",
                                        "thinThickThinLargeGap",
                                        "thinThickThinMediumGap",
                                        "thinThickThinSmallGap"};
    return pick(names, style, "none");
}

const char* TableLayoutTypeString(JXDocx_Layout_Type type) {
    static const char* const names[] = {"fixed", "autofit"};
    return pick(names, type, "fixed");
}

const char* TableAnchorTypeString(JXDocx_Anchor_Type type) {
    static const char* const names[] = {"none", "margin", "page", "text"};
    return pick(names, type, "none");
}

// The thresholds rest on the numeric order of the border styles, so a style inserted in the middle
// would shift the counts.
int TableBorderLineCount(JXDocx_Border_Style style) {
    if (style < 2) {
        return 0;
    }
    if (style <= 14) {
        return 1;
    }
    return style <= 22 ? 2 : 3;
}

float DisplayBoarderSize(JXDocx_Border border) {
    // A size of 0.6 becomes 2.4 quarters, rounds to 2 and gives 0.5, so a Double border measures
    // 1.0. Sizes below 0.125 round to 0.
    float quarter = std::round(border.size * 4) / 4; // half away from zero
    return quarter * TableBorderLineCount(border.style);
}

// Classes each entry by its length in line widths, without telling dashes from gaps. The longest
// class found picks the row and the number of short entries the column. With width 1, {3, 1} has
// one entry of long class 2 and one short, giving DashDot; {4, 4} gives Dash and {1, 1} gives Dot.
JXDocx_LineDashType LineDashTypeForDashPattern(JXArray* pattern, float lineWidth) {
    if (pattern == nullptr || pattern->count <= 0) {
        return JXDocx_LineDashType_NoDash;
    }
    int shortClass = 0, longClass = 0, shortCount = 0;
    const double w = lineWidth;
    for (long i = 0; i < pattern->count; ++i) {
        JXNumber* n = dynamic_cast<JXNumber*>(pattern->objectAtIndex(static_cast<int>(i)));
        if (n == nullptr) {
            // Entries that are not numbers are skipped; if none remains, both classes stay 0 and
            // the result is NoDash.
            continue;
        }
        double v = n->value;
        if (v < w) {
            ++shortCount;
            // Raises the class only from 0, so a later shorter entry cannot undo a 2 already set.
            shortClass = shortClass < 1 ? 1 : shortClass;
        } else if (v < 2 * w) {
            ++shortCount;
            shortClass = 2;
        } else if (v < 3 * w) {
            longClass = longClass < 1 ? 1 : longClass;
        } else if (v < 6 * w) {
            longClass = longClass < 2 ? 2 : longClass;
        } else {
            // Six line widths or more. With a line width of 0, every entry of zero or above lands
            // here, so the pattern becomes a LongDash.
            longClass = 3;
        }
    }
    // Columns stand for no, one, and two or more short entries. Row 0 is a filler that is never
    // read, since the lookup needs a long class above 0. Rows 2 and 3 share their last type
    // because the enumeration has no plain dash with two dots.
    static const JXDocx_LineDashType byLong[4][3] = {
        {},
        {JXDocx_LineDashType_ShortDash, JXDocx_LineDashType_ShortDashDot,
         JXDocx_LineDashType_ShortDashDotDot},
        {JXDocx_LineDashType_Dash, JXDocx_LineDashType_DashDot, JXDocx_LineDashType_LongDashDotDot},
        {JXDocx_LineDashType_LongDash, JXDocx_LineDashType_LongDashDot,
         JXDocx_LineDashType_LongDashDotDot},
    };
    if (longClass > 0) {
        return byLong[longClass][shortCount == 0 ? 0 : (shortCount == 1 ? 1 : 2)];
    }
    // Reached only when every number is shorter than two line widths: all below one width give
    // ShortDot, and a single one at or above it makes the pattern Dot.
    if (shortClass == 1) {
        return JXDocx_LineDashType_ShortDot;
    }
    return shortClass == 2 ? JXDocx_LineDashType_Dot : JXDocx_LineDashType_NoDash;
}
