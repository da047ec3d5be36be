// Recognition of numbers in cell texts: value text, category, negative form and the number
// format code that shows the value as it looked on the page.
#pragma once

#include "foundation/JXObject.h"

#include <cstdint>

class JXColor;
class JXString;
class JXExcelRunText;

// The values are set by hand and have gaps: 2 is followed by 6, and 6 by 9. A category can
// therefore not serve as an array index or be reached by counting up from General.
enum JXExcelNumberCategory : int32_t {
    JXExcelNumberCategoryGeneral = 0,
    JXExcelNumberCategoryNumber = 1,
    JXExcelNumberCategoryCurrency = 2,
    JXExcelNumberCategoryPercentage = 6,
    JXExcelNumberCategoryText = 9,
};

// The red forms lie two above their plain ones: minus is 1 and red minus 3, brackets are 2 and red
// brackets 4. A form inserted between them would break that spacing.
enum JXExcelNumberNegative : int32_t {
    JXExcelNumberNegativeNone = 0,
    JXExcelNumberNegativeMinus = 1,
    JXExcelNumberNegativeBrackets = 2,
    JXExcelNumberNegativeRedMinus = 3,
    JXExcelNumberNegativeRedBrackets = 4,
};

enum JXExcelNumberNegativePosition : int32_t {
    JXExcelNumberNegativePositionNone = 0,
    JXExcelNumberNegativePositionBeforeSymbol = 1,
    JXExcelNumberNegativePositionAfterSymbol = 2,
};

class JXExcelNumber : public JXObject {
public:
    explicit JXExcelNumber(JXExcelRunText* run);
    // A text without colour (never red).
    explicit JXExcelNumber(JXString* text);
    ~JXExcelNumber() override;
    const char* idClassName() override { return "JXExcelNumber"; }
    const char* className() override { return "JXExcelNumber"; }

    void valideNumbers(JXString* text);

    static JXExcelNumberCategory NumberCategoryForString(JXString* text, JXString* decimal,
                                                         JXString* thousands);
    // Both separators come from the caller, so one text can be read by different conventions:
    // 1.234 is a whole number where the point groups thousands and a fraction where it marks the
    // decimals.
    static JXString* RealNumber(JXString* text, JXExcelNumberCategory category, JXString* decimal,
                                JXString* thousands);
    static JXString* RealNumberFromPercent(JXString* text, JXString* decimal);
    static JXString* NumberFormatCodeWith(JXString* text, JXExcelNumberCategory category,
                                          JXString* decimal, JXString* thousands,
                                          JXExcelNumberNegative negative,
                                          JXExcelNumberNegativePosition position, bool spaced);
    // Grouping marks stand inside the integer part, so both separators are passed here, while
    // GetDecimalLength is given the decimal mark alone.
    static int GetIntegerLength(JXString* text, JXString* decimal, JXString* thousands);
    static int GetDecimalLength(JXString* text, JXString* decimal);
    static JXString* NumberCodeWithDecimalLength(int decimalLength, int integerLength,
                                                 bool grouping, JXExcelNumberNegative negative,
                                                 JXExcelNumberNegativePosition position,
                                                 JXString* symbol, bool symbolFirst, bool spaced);

    // The defaults from here on describe a text with no number found in it, so read this flag
    // before relying on the other fields.
    bool isValidNumber = false;
    // Starts at -1 because 0 is itself a workbook format id, the one for General, and could not
    // mean "none set".
    int32_t numberFormatId = -1;
    JXString* formatCode = nullptr;
    JXString* realNumber = nullptr;
    JXString* currencySymbol = nullptr;
    JXColor* textColor = nullptr;
    JXExcelNumberNegative negativeType = JXExcelNumberNegativeNone;
    JXExcelNumberNegativePosition negativePosition = JXExcelNumberNegativePositionNone;
    bool symbolSpaced = false;
};

class JXExcelNumberUtils {
public:
    // The first listed currency symbol found anywhere in the text (autoreleased), or null.
    static JXString* GetCurrencySymbol(JXString* text);
    static bool IsEnclosedInBrackets(JXString* text, bool strict);
};
