// Number recognition for spreadsheet cells: hand-written scans, no regular-expression engine.
#pragma once

#include <cstdint>

class JXString;

// Result of the currency and percentage tests.
struct JXNumberSymbolMatch {
    int32_t position; // 0 no match, 1 the symbol precedes the number, 2 it follows it
    bool grouped;     // the number part needed the grouping rules
};

// Packed result of JXRegex::JXDetectNumberFormat.
constexpr uint32_t JXNumberFormatCategory(uint64_t packed) {
    return static_cast<uint32_t>(packed & 0xFFFFFFFFu);
}
constexpr char JXNumberFormatGrouping(uint64_t packed) {
    return static_cast<char>((packed >> 32) & 0xFF);
}
constexpr char JXNumberFormatDecimal(uint64_t packed) {
    return static_cast<char>((packed >> 40) & 0xFF);
}

// All operations are pure and may run on any thread. Null texts never match.
class JXRegex {
public:
    // A plain number with an optional '-', the decimal separator at most once.
    static bool IsStringNumberCategory_General(JXString* text, JXString* decimal);
    // A number whose integer part may be grouped with the grouping separator.
    static bool IsStringNumberCategory_Number(JXString* text, JXString* decimal,
                                              JXString* grouping);
    // A General or Number value with one of the symbols (tried in order) before or after it. A
    // symbol without any number is no match.
    static JXNumberSymbolMatch IsStringNumberCategory_Currency(JXString* text, JXString* decimal,
                                                               JXString* grouping,
                                                               const char** symbols, int count);
    // A General or Number value followed by '%'; '%' alone is no match.
    static JXNumberSymbolMatch IsStringNumberCategory_Percentage(JXString* text, JXString* decimal,
                                                                 JXString* grouping);

    // Guesses the separators of a cell text: bits 0-31 the category (0 not a number, 1 number
    // with undecidable separators, 2 separators recognised), bits 32-39 the grouping character,
    // bits 40-47 the decimal character (0 when none). A text without a digit is category 0.
    static uint64_t JXDetectNumberFormat(const char* text, const char** symbols, int count);

    // Optional '-' then digits only.
    static bool ValidateIntegerPart(JXString* text);
    // Optional '-' then digits, grouped in threes by the separator when it occurs.
    static bool ValidateIntegerPart(JXString* text, JXString* separator);
    // A non-empty run of digits.
    static bool ValidateDecimalPart(JXString* text);
};

// Cuts white space, a leading "-", "(" or "-(", a leading currency symbol and a trailing '%',
// ')' or currency symbol from a C string in place (see JXDetectNumberFormat). Does nothing
// unless symbols, a positive count and a text are given.
void trimInvalidChars(char* text, const char** symbols, int count);

// Groups of exactly three digits before every grouping separator, '.' starting a fraction of
// digits, '-' only first, at least one digit; false for a null or empty or non-ASCII text.
bool isValidThousandFormat(const char* text, char grouping);

// Every byte is an ASCII digit, ',', '.', a blank or an apostrophe ('-' allowed by the second).
bool isValidChars(const char* text);
bool isValidNativeNumberChars(const char* text);
