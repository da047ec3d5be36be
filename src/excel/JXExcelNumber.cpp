/*
 * Decides whether a cell text is a number and, if so, derives its plain value and a spreadsheet
 * format code that shows it much as it was written. The constructors do all the work through
 * valideNumbers: it picks the separators, takes off the currency symbol and the sign, puts the
 * symbol back, classifies the rest, and builds value and code from that same text. The separators
 * come first because the later steps read them. A text that fits no category stays text.
 */
#include "excel/JXExcelNumber.h"

#include "excel/JXExcelManager.h"
#include "excel/JXExcelRunText.h"
#include "foundation/JXArray.h"
#include "foundation/JXCharacterSet.h"
#include "foundation/JXColor.h"
#include "foundation/JXNumberFormat.h"
#include "foundation/JXRetained.h"
#include "foundation/JXString.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {
constexpr long kMaxNumberTextLength = 48;
constexpr int kDetectedSeparators = 2;
constexpr double kPercentScale = 0.01;
constexpr int kMaxSignificantDigits = 15;

JXString* trimmed(JXString* s) {
    return s->stringByTrimmingCharactersInSet(
        JXCharacterSet::whitespaceAndNewlineCharacterSet(true), true, true);
}

// An empty separator never matches: an empty text would otherwise occur everywhere.
bool hasSeparator(JXString* text, JXString* sep) {
    return text && sep && sep->byteLength > 0 && text->containsString(sep);
}

bool isDotOrEmpty(JXString* sep) {
    return !sep || sep->byteLength == 0 || sep->isEqualToChars(".");
}

std::string str(JXString* s) {
    return s && s->buffer ? std::string(s->buffer, s->byteLength) : "";
}

void removeAll(std::string& s, const std::string& what) {
    if (what.empty())
        return;
    for (size_t p; (p = s.find(what)) != std::string::npos;)
        s.erase(p, what.size());
}

void replaceAll(std::string& s, const std::string& what, const std::string& by) {
    if (what.empty())
        return;
    // Resuming behind the inserted text keeps a replacement that contains the searched text from
    // being replaced again.
    for (size_t p = 0; (p = s.find(what, p)) != std::string::npos; p += by.size())
        s.replace(p, what.size(), by);
}

void removeCurrencySymbols(std::string& s) {
    int count = 0;
    const char** symbols = JXString::AllCurrencySymbols(&count);
    for (int i = 0; i < count; ++i)
        if (symbols[i])
            removeAll(s, symbols[i]);
}

JXString* make(const std::string& s) {
    return _JXString((long)s.size(), s.c_str());
}

} // namespace

JXExcelNumber::JXExcelNumber(JXExcelRunText* run) {
    // The colour must be set before the text is read, since red text counts as negative.
    if (run && run->rProperty)
        textColor = run->rProperty->color;
    valideNumbers(run ? run->text : nullptr);
}

JXExcelNumber::JXExcelNumber(JXString* text) {
    valideNumbers(text);
}

JXExcelNumber::~JXExcelNumber() {
    // textColor is not among these: it was taken from the run without a reference of its own.
    for (JXString* s : {formatCode, realNumber, currencySymbol})
        if (s)
            s->release();
}

void JXExcelNumber::valideNumbers(JXString* X) {
    if (!X || X->length() < 1 || X->length() > kMaxNumberTextLength)
        return;
    if (str(X).find_first_of("0123456789") == std::string::npos)
        return;
    JXString* T = trimmed(X);

    // Separators.
    JXString* K = JXExcelManager::SharedInstance()->thousandsSeparator;
    JXString* thousands = nullptr;
    JXString* decimal = nullptr;
    if (K && K->byteLength > 0) {
        thousands = K;
        // The decimal mark follows from the grouping mark, as the two must differ. With a space as
        // grouping the text decides: 1 234.5 takes the point, 1 234,5 the comma.
        if (K->isEqualToChars("."))
            decimal = _JXString("%s", ",");
        else if (K->isEqualToChars(" "))
            decimal = _JXString("%s", T->containsChars(".") ? "." : ",");
        else
            decimal = _JXString("%s", ".");
    } else {
        int count = 0;
        const char** symbols = JXString::AllCurrencySymbols(&count);
        uint64_t packed = JXRegex::JXDetectNumberFormat(T->UTF8String(), symbols, count);
        if (JXNumberFormatCategory(packed) == kDetectedSeparators) {
            // Either mark may be reported as absent; an empty string then stands for it, which
            // hasSeparator never finds.
            char g = JXNumberFormatGrouping(packed), d = JXNumberFormatDecimal(packed);
            thousands = g ? _JXString("%c", g) : _JXString(0L, "");
            decimal = d ? _JXString("%c", d) : _JXString(0L, "");
        } else {
            thousands = _JXString("%s", ",");
            decimal = _JXString("%s", ".");
        }
    }

    // Signs and currency symbol.
    JXString* E = T;
    bool negative = false;
    if (T->length() > 1) {
        bool red = textColor && textColor->isRedColor();
        JXString* P = T->hasPrefixCurrencySymbol();
        JXString* Q = nullptr;
        JXString* U = nullptr;
        // The symbol is cut off so that a sign between it and the digits can be seen; a suffix is
        // looked for only when there is no prefix.
        if (P) {
            U = _JXString((long)(T->byteLength - P->byteLength), T->buffer + P->byteLength);
            E = trimmed(U);
        } else if ((Q = T->hasSuffixCurrencySymbol())) {
            U = _JXString((long)(T->byteLength - Q->byteLength), T->buffer);
            E = trimmed(U);
        }
        // Whitespace lost in trimming shows that symbol and number stood apart: for $ 5 the rest
        // has 2 bytes before trimming and 1 after.
        symbolSpaced = U && E->byteLength != U->byteLength;

        // A shorter result tells that a removal found something. A minus before brackets and a
        // minus inside them both count as brackets, so -(5) and (-5) lose both marks and become
        // one negative.
        enum { None, Minus, Brackets } sign = None;
        if (E->hasPrefix("-")) {
            JXString* M = E->stringByRemovingPrefixNegative();
            if (M->byteLength < E->byteLength) {
                JXString* B = M->length() > 1 ? M->stringByRemovingPrefixBrackets() : M;
                if (B->byteLength < M->byteLength) {
                    E = B;
                    sign = Brackets;
                } else {
                    E = M;
                    sign = Minus;
                }
            } else if (E->length() > 1) {
                JXString* B = E->stringByRemovingPrefixBrackets();
                if (B->byteLength < E->byteLength) {
                    E = B;
                    sign = Brackets;
                }
            }
        } else {
            JXString* B = E->stringByRemovingPrefixBrackets();
            if (B->byteLength < E->byteLength) {
                sign = Brackets;
                E = B;
                if (B->length() > 1) {
                    JXString* M = B->stringByRemovingPrefixNegative();
                    if (M->byteLength < B->byteLength)
                        E = M;
                }
            }
        }
        // Red text is taken as negative even without a mark. E no longer has its sign here; the
        // value gets it back further down, and the format code shows it by the style chosen now.
        if (sign != None || red) {
            E = trimmed(E);
            negative = true;
            if (sign == Brackets) {
                negativeType =
                    red ? JXExcelNumberNegativeRedBrackets : JXExcelNumberNegativeBrackets;
                negativePosition = JXExcelNumberNegativePositionAfterSymbol;
            } else {
                negativeType = red ? JXExcelNumberNegativeRedMinus : JXExcelNumberNegativeMinus;
                negativePosition = JXExcelNumberNegativePositionBeforeSymbol;
            }
        }
        // Classification, value and format code look for the symbol in E, so it is put back, now
        // without the space that symbolSpaced remembers.
        if (P)
            E = _JXString("%s%s", P->UTF8String(), E->UTF8String());
        else if (Q)
            E = _JXString("%s%s", E->UTF8String(), Q->UTF8String());
    }

    JXExcelNumberCategory C = NumberCategoryForString(E, decimal, thousands);
    // General has an empty format code and would lose brackets, red and trailing zeros: 1.50 would
    // show as 1.5. Such texts become Number instead, where two decimals give the pattern 0.00.
    if (C == JXExcelNumberCategoryGeneral && (negativeType > JXExcelNumberNegativeMinus ||
                                              (E->hasSuffix("0") && hasSeparator(E, decimal))))
        C = JXExcelNumberCategoryNumber;
    switch (C) {
    case JXExcelNumberCategoryCurrency:
    case JXExcelNumberCategoryPercentage:
    case JXExcelNumberCategoryNumber:
        isValidNumber = true;
        JXReplaceRetained(realNumber, RealNumber(E, C, decimal, thousands));
        JXReplaceRetained(formatCode, NumberFormatCodeWith(E, C, decimal, thousands, negativeType,
                                                           negativePosition, symbolSpaced));
        if (C == JXExcelNumberCategoryCurrency)
            JXReplaceRetained(currencySymbol, JXExcelNumberUtils::GetCurrencySymbol(E));
        break;
    case JXExcelNumberCategoryGeneral:
        isValidNumber = true;
        numberFormatId = 0;
        JXReplaceRetained(realNumber, RealNumber(E, C, decimal, thousands));
        JXReplaceRetained(formatCode, _JXString(0L, ""));
        break;
    default:
        return;
    }
    // With comma grouping, (1,234.50) has given 1234.50 at this point, its brackets gone, and now
    // becomes -1234.50.
    if (negative && realNumber)
        JXReplaceRetained(realNumber, _JXString("-%s", realNumber->UTF8String()));
    // A spreadsheet keeps 15 significant digits: longer numbers (account and card numbers,
    // long codes) would come back changed, so they stay text.
    std::string digits = str(realNumber);
    // Counting starts at the first nonzero digit, so 0.00123 has 3; zeros after it count, and a
    // value of zero has none.
    size_t firstSignificant = digits.find_first_of("123456789");
    int significant = 0;
    for (size_t i = firstSignificant; i != std::string::npos && i < digits.size(); ++i)
        if (digits[i] >= '0' && digits[i] <= '9')
            ++significant;
    if (significant > kMaxSignificantDigits) {
        isValidNumber = false;
        numberFormatId = -1;
        JXReplaceRetained(realNumber, nullptr);
        JXReplaceRetained(formatCode, nullptr);
        JXReplaceRetained(currencySymbol, nullptr);
    }
}

// The tests run from the plainest form to currency and the first match wins; what fits none is
// text.
JXExcelNumberCategory JXExcelNumber::NumberCategoryForString(JXString* E, JXString* decimal,
                                                             JXString* thousands) {
    if (JXRegex::IsStringNumberCategory_General(E, decimal))
        return JXExcelNumberCategoryGeneral;
    if (JXRegex::IsStringNumberCategory_Number(E, decimal, thousands))
        return JXExcelNumberCategoryNumber;
    if (JXRegex::IsStringNumberCategory_Percentage(E, decimal, thousands).position != 0)
        return JXExcelNumberCategoryPercentage;
    int count = 0;
    const char** symbols = JXString::AllCurrencySymbols(&count);
    if (JXRegex::IsStringNumberCategory_Currency(E, decimal, thousands, symbols, count).position >
        0)
        return JXExcelNumberCategoryCurrency;
    return JXExcelNumberCategoryText;
}

JXString* JXExcelNumber::RealNumber(JXString* text, JXExcelNumberCategory category,
                                    JXString* decimal, JXString* thousands) {
    if (category == JXExcelNumberCategoryPercentage)
        return RealNumberFromPercent(text, decimal);
    if (category == JXExcelNumberCategoryText)
        return text;
    std::string s = str(text);
    if (category == JXExcelNumberCategoryCurrency)
        removeCurrencySymbols(s);
    removeAll(s, " ");
    // Grouping marks must go before the decimal mark is turned into a point. With point grouping
    // and comma decimals, 1.234,5 becomes 1234,5 and then 1234.5; in the other order the new point
    // would be removed too, giving 12345.
    removeAll(s, str(thousands));
    if (!isDotOrEmpty(decimal))
        replaceAll(s, str(decimal), ".");
    return make(s);
}

JXString* JXExcelNumber::RealNumberFromPercent(JXString* text, JXString* decimal) {
    std::string s = str(text);
    removeAll(s, "%");
    if (!isDotOrEmpty(decimal))
        replaceAll(s, str(decimal), ".");
    // 12.5% becomes 0.125, is printed with six decimals as 0.125000 and trimmed back to 0.125;
    // 100% ends as 1, without a point.
    float v = (float)(strtod(s.c_str(), nullptr) * kPercentScale);
    char buffer[512];
    snprintf(buffer, sizeof(buffer), "%lf", (double)v);
    std::string F = buffer;
    size_t dot = F.find('.');
    if (dot == std::string::npos || F.find('.', dot + 1) != std::string::npos)
        return make(F);
    std::string whole = F.substr(0, dot), fraction = F.substr(dot + 1);
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    return make(fraction.empty() ? whole : whole + "." + fraction);
}

static std::string strippedForLength(JXString* text) {
    std::string s = str(text);
    removeCurrencySymbols(s);
    removeAll(s, " ");
    removeAll(s, "%");
    return s;
}

// Counts whole digits only when the text starts with 0, so that leading zeros can be kept: 007
// gives 3 and later the pattern 000, while 12 gives 0, meaning no fixed width.
int JXExcelNumber::GetIntegerLength(JXString* text, JXString* decimal, JXString* thousands) {
    std::string s = strippedForLength(text);
    if (s.empty() || s[0] != '0')
        return 0;
    std::string d = str(decimal);
    size_t cut = d.empty() ? std::string::npos : s.find(d);
    std::string part = s.substr(0, cut);
    removeAll(part, str(thousands));
    return (int)_JXString((long)part.size(), part.c_str())->length();
}

int JXExcelNumber::GetDecimalLength(JXString* text, JXString* decimal) {
    std::string s = strippedForLength(text);
    std::string d = str(decimal);
    if (d.empty())
        return 0;
    size_t at = s.find(d);
    // A second decimal mark leaves no clear fraction, so 1.2.3 gives 0, while 12.50 gives 2.
    if (at == std::string::npos || s.find(d, at + d.size()) != std::string::npos)
        return 0;
    std::string rest = s.substr(at + d.size());
    return (int)_JXString((long)rest.size(), rest.c_str())->length();
}

JXString* JXExcelNumber::NumberFormatCodeWith(JXString* text, JXExcelNumberCategory category,
                                              JXString* decimal, JXString* thousands,
                                              JXExcelNumberNegative negative,
                                              JXExcelNumberNegativePosition position, bool spaced) {
    int decimals = GetDecimalLength(text, decimal);
    int integers = GetIntegerLength(text, decimal, thousands);
    switch (category) {
    case JXExcelNumberCategoryNumber:
        return NumberCodeWithDecimalLength(decimals, integers, hasSeparator(text, thousands),
                                           negative, position, nullptr, false, spaced);
    case JXExcelNumberCategoryPercentage:
        return NumberCodeWithDecimalLength(decimals, integers, hasSeparator(text, thousands),
                                           negative, position, _JXString("%s", "%"), false, spaced);
    case JXExcelNumberCategoryCurrency: {
        JXString* symbol = JXExcelNumberUtils::GetCurrencySymbol(text);
        JXString* symbolText = _JXString(0L, "");
        bool first = false;
        if (symbol) {
            // Quotes make the symbol literal text in the format code.
            symbolText = _JXString("\"%s\"", symbol->UTF8String());
            _JXRange r = text->rangeOfChars(symbol->UTF8String(), 0);
            first = r.length > 0 && (r.location == 0 || r.location == 1);
        }
        // An amount without a negative mark gets the bracket form too, so its code also says how a
        // negative value would look.
        if (negative == JXExcelNumberNegativeNone)
            negative = JXExcelNumberNegativeBrackets;
        return NumberCodeWithDecimalLength(decimals, integers, true, negative, position, symbolText,
                                           first, spaced);
    }
    default:
        return _JXString(0L, "");
    }
}

// Joins digit pattern, grouping prefix, symbol and negative style into one code. When there are
// two sections the spreadsheet uses the second for negative values and adds no minus itself, so
// that section has to carry the minus, brackets or colour. The filler _) leaves the width of a
// bracket, which lines up positive numbers with bracketed ones.
JXString* JXExcelNumber::NumberCodeWithDecimalLength(int decimals, int integers, bool grouping,
                                                     JXExcelNumberNegative negative,
                                                     JXExcelNumberNegativePosition position,
                                                     JXString* symbol, bool symbolFirst,
                                                     bool spaced) {
    if (negative > JXExcelNumberNegativeRedBrackets || negative < JXExcelNumberNegativeNone)
        return nullptr;
    std::string D = "0";
    // Two decimals without leading zeros give 0.00, which the grouping prefix turns into #,##0.00;
    // an integer count of 3 gives 000.
    if (decimals > 0 || integers > 1) {
        std::string whole = integers > 0 ? std::string((size_t)integers, '0') : "0";
        std::string fraction = decimals > 0 ? "." + std::string((size_t)decimals, '0') : "";
        D = whole + fraction;
    }
    std::string G = grouping ? "#,##" : "";
    // In a format code an asterisk repeats the next character to fill the cell, so a spaced symbol
    // is pushed away from its number.
    std::string P = spaced ? "* " : "";
    std::string Sy = str(symbol);
    bool after = position == JXExcelNumberNegativePositionAfterSymbol;
    bool plain = negative == JXExcelNumberNegativeNone || negative == JXExcelNumberNegativeMinus;
    if (Sy == "%" && plain)
        return make(G + D + P + "%");
    std::string SPGD = Sy + P + G + D, GDPS = G + D + P + Sy, GD = G + D;
    std::string code;
    if (Sy.empty()) {
        switch (negative) {
        case JXExcelNumberNegativeBrackets:
            code = GD + "_);(" + GD + ")";
            break;
        case JXExcelNumberNegativeRedMinus:
            code = GD + ";[Red]" + GD;
            break;
        case JXExcelNumberNegativeRedBrackets:
            code = GD + "_);[Red](" + GD + ")";
            break;
        default:
            code = GD + "_ ";
        }
    } else if (symbolFirst) {
        // The position decides whether the symbol stays outside the brackets. A currency text $(5)
        // has it outside and gives "$"#,##0_);"$"(#,##0).
        switch (negative) {
        case JXExcelNumberNegativeBrackets:
            code = after ? SPGD + "_);" + Sy + P + "(" + GD + ")" : SPGD + "_);(" + SPGD + ")";
            break;
        case JXExcelNumberNegativeRedMinus:
            code = SPGD + ";[Red]" + SPGD;
            break;
        case JXExcelNumberNegativeRedBrackets:
            code = after ? SPGD + "_);[Red]" + Sy + P + "(" + GD + ")"
                         : SPGD + "_);[Red](" + SPGD + ")";
            break;
        default:
            code = after ? SPGD + ";" + Sy + P + "-" + GD : SPGD + ";-" + SPGD;
        }
    } else {
        // The same choice with the symbol behind the number: a percentage whose position is after
        // the symbol gives 0%_);(0)% in brackets.
        switch (negative) {
        case JXExcelNumberNegativeBrackets:
            code = after ? GDPS + "_);(" + GD + ")" + P + Sy : GDPS + "_);(" + GDPS + ")";
            break;
        case JXExcelNumberNegativeRedMinus:
            code = GDPS + ";[Red]" + GDPS;
            break;
        case JXExcelNumberNegativeRedBrackets:
            code = after ? GDPS + "_);[Red](" + GD + ")" + P + Sy : GDPS + "_);[Red](" + GDPS + ")";
            break;
        default:
            code = GDPS + ";-" + GDPS;
        }
    }
    return make(code);
}

JXString* JXExcelNumberUtils::GetCurrencySymbol(JXString* text) {
    if (!text || !text->buffer)
        return nullptr;
    int count = 0;
    const char** symbols = JXString::AllCurrencySymbols(&count);
    // Table order, not the place in the text, decides which symbol is found. Empty entries are
    // skipped because strstr finds an empty string everywhere.
    for (int i = 0; i < count; ++i)
        if (symbols[i] && symbols[i][0] && strstr(text->buffer, symbols[i]))
            return _JXString("%s", symbols[i]);
    return nullptr;
}

bool JXExcelNumberUtils::IsEnclosedInBrackets(JXString* text, bool strict) {
    if (!text || text->length() < 2 || !text->hasPrefix("(") || !text->hasSuffix(")"))
        return false;
    // Without strict, (-5) counts as enclosed; strict refuses a text with a plus or minus in it.
    return !strict || (!text->containsChars("-") && !text->containsChars("+"));
}
