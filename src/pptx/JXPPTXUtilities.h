// Property records of slide text (runs, paragraphs, text bodies), their defaults and the
// small unit helpers shared by the slide writers. Records are plain values, copied whole.
#pragma once

#include <cstddef>

// Fixed-width texts of the records: 127 bytes of text and the terminating NUL.
constexpr size_t kJXPPTXTextFieldSize = 128;
constexpr size_t kJXPPTXColorFieldSize = 64;

// Points to EMU, degrees to 60000ths, opacities to 100000ths, sizes to hundredths.
constexpr double kJXPPTXEMUPerPoint = 12700.0;
constexpr double kJXPPTXAngleUnit = 60000.0;
constexpr double kJXPPTXAlphaUnit = 100000.0;

struct JXPPTX_RunPr_Font {
    char typeface[kJXPPTXTextFieldSize];
    char replaceTypeface[kJXPPTXTextFieldSize];
    char pitchFamily[kJXPPTXTextFieldSize];
    char charset[kJXPPTXTextFieldSize];
};

struct JXPPTX_RunPr {
    char lang[kJXPPTXTextFieldSize];
    char altLang[kJXPPTXTextFieldSize];
    float sz;
    bool b;
    bool i;
    bool dirty;
    bool smtClean;
    char color[kJXPPTXColorFieldSize]; // six upper-case hex digits, or empty
    JXPPTX_RunPr_Font latin;
    JXPPTX_RunPr_Font cs;
    JXPPTX_RunPr_Font ea; // written when it names a face; not compared
    // Text of a scanned page's OCR layer: kept over the picture for search and copying, but
    // written fully transparent, as the page shows only the picture.
    bool hidden;
    // A superscript (above 0) or subscript (below 0): the shift of the baseline in thousandths
    // of a percent of the font size; 0 on the line. Readers also draw such a run smaller.
    int baseline;
};

struct JXPPTX_PPr {
    float marL;
    int lnSpc;
    int spcBef; // negative: none
    int tabPos; // 0: no tab list
    char tabAlgn[kJXPPTXTextFieldSize];
    char algn[kJXPPTXTextFieldSize];
    char lang[kJXPPTXTextFieldSize];
    char altLang[kJXPPTXTextFieldSize];
};

struct JXPPTX_BodyPr {
    char wrap[kJXPPTXTextFieldSize];
    int lIns;
    int tIns;
    int rIns;
    int bIns;
    bool rtlCol;
    char anchor[kJXPPTXTextFieldSize];
};

class JXPPTXUtilities {
public:
    static JXPPTX_RunPr defaultRunProperty();
    static JXPPTX_PPr defaultPProperty();
    static JXPPTX_BodyPr defaultTextBodyProperty();
};

bool JXPPTX_IsEqual_RunPr_Font(const JXPPTX_RunPr_Font& a, const JXPPTX_RunPr_Font& b);
// b, i and ea are not compared: a glyph differing only in weight or slant joins the run.
bool JXPPTX_IsEqualRPr(const JXPPTX_RunPr& a, const JXPPTX_RunPr& b);

// Copies text into a fixed field of the given size, cut on a UTF-8 character boundary so that
// no partial character reaches the XML. Null copies the empty text.
void JXPPTXCopyText(char* field, size_t size, const char* text);
template <size_t N> void JXPPTXCopyText(char (&field)[N], const char* text) {
    JXPPTXCopyText(field, N, text);
}

// Ranges the schema gives the text attributes, in the written units.
constexpr double kJXPPTXFontSizeMin = 100; // hundredths of a point
constexpr double kJXPPTXFontSizeMax = 400000;
constexpr double kJXPPTXSpacingPointsMax = 158400; // hundredths of a point
constexpr double kJXPPTXTextMarginMax = 51206400;  // EMU
// A coordinate of a shape offset or extent, EMU.
constexpr double kJXPPTXCoordinateMax = 27273042316900.0;
constexpr double kJXPPTXExtentMax = 2147483647.0;

// v held within [lo, hi]; NaN gives lo.
double JXPPTXClamp(double v, double lo, double hi);

// "%0.0f" of points × 12700, as the slide parts write lengths.
double JXPPTXEMU(double points);
