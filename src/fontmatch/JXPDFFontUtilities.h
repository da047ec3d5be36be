// Font-name analysis, system-font matching, the embedded font tables and text widths.
//
// All operations are static. Names may be null. The system font list is built once per
// process: call SystemFont_Initialize on the main thread before worker threads start (it may
// set HOME); later calls from any thread only read it. The lookup cache and the one-time
// tables are safe to use from several threads.
#pragma once

#include <string>

class JXArray;
class JXString;

// One listed font face; text fields are zero-terminated and cut to fit.
struct JXSystemFontRecord {
    char family[128];
    char style[128];
    char fullName[128]; // "family style"
    char file[1024];
    int faceIndex;
};

// The family an output document names for a PDF font, with what a reader that lacks it needs
// to substitute well.
struct JXOutputFontFamily {
    std::string name;
    const char* familyClass = "swiss"; // "roman", "swiss", "modern", "script" or "decorative"
    bool fixedPitch = false;
    // The name is one the tables know (a standard family, a clone's or a TeX font's), not
    // the PDF's own family part.
    bool listed = false;
    // The family is written for the font as it is, whatever the font's widths: a metric twin
    // that Word's platforms and Fontconfig's rules both know (Palatino Linotype for P052),
    // or the table's choice for a TeX font. False for a family of its own name and for
    // listed families no such rule sets (Garamond, Segoe UI).
    bool twin = false;
    // The family is one Word's platforms install, which every reader of the document has: a
    // twin's, or one of Windows' and Office's own faces (Verdana, Garamond, Wingdings 3).
    bool platform = false;
};

// A character the font a reader sets a text in lacks is taken from another face; its width is
// estimated as this share of the font size.
constexpr float kJXReaderMissingGlyphEm = 0.6f;

class JXPDFFontUtilities {
public:
    // ---- system fonts ----
    // Lists the system fonts through Fontconfig once per process; later calls do nothing.
    // Sets HOME to the user's home folder when it is unset or empty, so call it before other
    // threads start; a listing triggered by the first match instead leaves the environment
    // alone. False when the list is empty (the failure was reported once).
    static bool SystemFont_Initialize();
    // The Fontconfig configuration file the listing loads ("/etc/fonts/fonts.conf" by
    // default); only effective before the list is built.
    static void SystemFont_SetConfigFile(const char* path);
    // Autoreleased full name of the best installed match, or null (also for names shorter
    // than 2 characters).
    static JXString* SystemFont_FindFullNameForFontName(JXString* name, bool isFullMatch);
    static bool SystemFont_IsFontNameExist(JXString* name, bool isFullMatch);
    // Whether a face of the family is installed under that family name (any style; case is
    // ignored), as a reader asking Fontconfig for the family finds it.
    static bool SystemFont_IsFamilyInstalled(const char* family);
    // Autoreleased name of an installed family that Fontconfig's rules declare metric-compatible
    // with the name (Liberation Sans for Arial), for measuring text a reader will set in such
    // a substitute; null when the rules give none or none is installed.
    static JXString* SystemFont_FindMetricCompatibleFamily(JXString* name);
    // Width in points of the text set in the installed font best matching the name; 0 when
    // no font file is found or the text is empty.
    static float SystemFont_GetFontWidthForString(JXString* fontName, float fontSize, bool bold,
                                                  JXString* text);
    // The face file and index SystemFont_GetFontWidthForString measures a text in for the
    // name and weight; false where it measures nothing. With SystemFont_GetFontFileWidthForString
    // it gives the same widths, for callers that measure many texts in one font.
    static bool SystemFont_GetFontFaceForWidth(JXString* fontName, bool bold, std::string* file,
                                               int* faceIndex);
    // Width in points of the text as a reader sets it: in the font when it is installed, else
    // in a face the rules declare metric-compatible with it (Liberation Sans for Helvetica),
    // else in the replacement (may be null) the same way. Characters that face lacks, which
    // the reader takes from another one, count as kJXReaderMissingGlyphEm of the size. 0 for
    // an empty text.
    static float SystemFont_GetReaderWidthForString(JXString* fontName, JXString* replacement,
                                                    float fontSize, bool bold, JXString* text);
    static float SystemFont_GetFontFileWidthForString(const char* fontFile, float fontSize,
                                                      bool bold, JXString* text, int faceIndex);

    // ---- keyword tests: false for a null or empty name ----
    static bool isBoldFontName(JXString* name);
    static bool isBoldExtraFontName(JXString* name);
    static bool isItalicFontName(JXString* name);
    static bool isSansSerifFontName(JXString* name);
    static bool isSerifFontName(JXString* name);
    static bool isFixedWidthFontName(JXString* name);
    static bool isAllCapFontName(JXString* name);
    static bool isNarrowFontName(JXString* name);
    static bool isLightFontName(JXString* name);
    static bool isSymbolFontName(JXString* name);
    static bool isMathFontName(JXString* name);

    // ---- replacement decision ----
    // The font name the output uses for a PDF font, or null; the caller releases it. The
    // flags are the font's own on entry and may be completed (isSerif may also be cleared).
    // replacedByStyle (may be null) is set when the name was chosen by the style rule.
    static JXString*
    FontBookReplace_FindReplaceNameByFont(JXString* fontName, JXString* fontFamilyName,
                                          bool* isBold, bool* isItalic, bool* isFixedWidth,
                                          bool* isSerif, bool* isAllCap, JXString* styleFontName,
                                          JXString* embeddedFontName, bool* replacedByStyle);
    // The first replacement found for the three names in order, or null; caller releases.
    static JXString* FontBookReplace_FindReplaceNameByFontNames(JXString* name1, JXString* name2,
                                                                JXString* name3);

    // ---- localized names for generic Latin fonts; never null, owned by the table ----
    static JXString* GetLocalizedFontNameDict_ChineseSimplified(JXString* name,
                                                                bool checkInstalled);
    static JXString* GetLocalizedFontNameDict_ChineseTraditional(JXString* name,
                                                                 bool checkInstalled);
    static JXString* GetLocalizedFontNameDict_Korean(JXString* name, bool checkInstalled);
    static JXString* GetLocalizedFontNameDict_Japanese(JXString* name, bool checkInstalled);

    // ---- PDF font names ----
    // Normalises a PDF font's name and its descriptor's name for matching: the subset prefix
    // up to the first '+' goes, a trailing "-digits" goes, '*' is deleted and '-' becomes a
    // space. The result is the descriptor name when that stays non-empty, else the name;
    // "Null" when neither leaves any text. prefixFreeName (may be null) receives the name
    // without its subset prefix, embeddedName the cleaned descriptor name (null when absent).
    // All results are autoreleased.
    static JXString* FontName_Normalize(JXString* name, JXString* descriptorName,
                                        JXString** prefixFreeName, JXString** embeddedName);

    // ---- output family ----
    // The family for runs set in the PDF font (null counts as empty): the standard fonts'
    // PostScript names and their free clones (URW, Liberation, TeX Gyre) become the standard
    // family, Computer and Latin Modern the closest standard family of their kind, other names
    // lose their subset prefix and style part. The serif and fixed-pitch flags are the font's
    // own and decide the class of a name the tables do not know. Machine-independent: no
    // installed font is consulted.
    static JXOutputFontFamily OutputFontFamily(const char* pdfName, bool serif, bool fixedPitch);
    // The CSS generic family ("serif", "sans-serif", "monospace", "cursive") that follows a
    // family of the class; null for "decorative" (symbol fonts have no generic stand-in).
    static const char* GenericFamilyForClass(const char* familyClass);
    // The standard family of the class that readers have or substitute with a face of its
    // widths (Times New Roman, Arial, Courier New); null for "script" and "decorative".
    static const char* StandardFamilyForClass(const char* familyClass);

    // ---- words ----
    // A new array (caller releases) of the words; the first character alone when the name
    // starts with a multi-byte character; empty for null.
    static JXArray* ComponentsSeparatedByWords(JXString* name);
    // Always null.
    static JXString* GetFirstWord(JXString* name);

    // ---- embedded font tables ----
    // A new string (caller releases) of the face's full name whose full, Word or PostScript
    // name equals the name exactly; null when none does.
    static JXString* FontBook_FindStandardNameByFontName(JXString* name);
    // A new string (caller releases) of the replacement target for the name, or null.
    static JXString* FontBookReplace_FindReplaceNameByFontName(JXString* name);
};

// Matches the name against the system font list (cached). On a match copies the record's
// family, full name and file into the three 1024-byte buffers and stores the face index.
// note is unused.
bool findFontMatchName(const char* name, const char* note, bool isFullMatch, char* family,
                       char* fullName, char* file, int* faceIndex);
// Normalises a name in place for matching: separators become spaces, style words go.
void TrimFontNameStyle(char* name);
