/*
 * Decides whether a text reads as a number and in which form, by two separate routes. The JXString
 * predicates trim the text in prepare(), then test the plain form with isGeneral() or the grouped
 * form with isNumber(); currency and percentage first take off their symbol and let classifyRest()
 * try both. JXDetectNumberFormat() works on a C string instead: it copies it, strips signs and
 * symbols with trimInvalidChars(), finds the separators itself and packs category, grouping and
 * decimal characters into one integer.
 */
#include "foundation/JXNumberFormat.h"

#include "foundation/JXString.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool isBlankByte(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isDigitByte(char c) {
    return c >= '0' && c <= '9';
}

// Copies by byteLength, not up to a terminator, so zero bytes inside the text survive into the
// tests.
std::string textOf(JXString* s) {
    if (s == nullptr || s->buffer == nullptr || s->byteLength <= 0) {
        return std::string();
    }
    return std::string(s->buffer, static_cast<size_t>(s->byteLength));
}

// True for an empty text, so callers that need a digit test for emptiness themselves.
bool allDigits(const std::string& s) {
    for (char c : s) {
        if (!isDigitByte(c)) {
            return false;
        }
    }
    return true;
}

std::string trimmed(const std::string& s) {
    size_t begin = 0;
    size_t end = s.size();
    while (begin < end && isBlankByte(s[begin])) {
        ++begin;
    }
    while (end > begin && isBlankByte(s[end - 1])) {
        --end;
    }
    return s.substr(begin, end - begin);
}

// Shared first step of the four predicates: false for a text of white space only (or none),
// otherwise the text without surrounding white space, and without blanks when asked.
bool prepare(JXString* text, bool removeBlanks, std::string* out) {
    std::string t = trimmed(textOf(text));
    if (t.empty()) {
        return false;
    }
    // The trimmed text starts with a non-blank byte, so taking out spaces cannot empty it; the
    // percentage test relies on that when it reads back().
    if (removeBlanks) {
        std::string kept;
        for (char c : t) {
            if (c != ' ') {
                kept += c;
            }
        }
        t = kept;
    }
    *out = t;
    return true;
}

// Gives one part more than there are separators and keeps empty ones: split at '.', '.5' gives an
// empty part and '5', while '5.' gives '5' and an empty part. An empty separator gives the whole
// text as one part, so callers then see no fraction.
std::vector<std::string> split(const std::string& s, const std::string& sep) {
    std::vector<std::string> parts;
    if (sep.empty()) {
        parts.push_back(s);
        return parts;
    }
    size_t start = 0;
    for (;;) {
        size_t pos = s.find(sep, start);
        if (pos == std::string::npos) {
            parts.push_back(s.substr(start));
            return parts;
        }
        parts.push_back(s.substr(start, pos - start));
        start = pos + sep.size();
    }
}

bool endsWith(const std::string& s, const std::string& suffix) {
    return !suffix.empty() && s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool validateInteger(std::string t) {
    if (t.empty()) {
        return false;
    }
    if (t[0] == '-') {
        t.erase(0, 1);
    }
    return !t.empty() && allDigits(t);
}

// The sign goes first, so it does not count in the leading group: '-1,234' becomes the groups 1
// and 234 and passes, '12,34' fails at its second group. Without a separator in it, a run of
// digits of any length passes, so '1234567' is accepted too.
bool validateGroupedInteger(std::string t, const std::string& sep) {
    if (t.empty()) {
        return false;
    }
    if (t[0] == '-') {
        t.erase(0, 1);
        if (t.empty()) {
            return false;
        }
    }
    if (sep.empty() || t.find(sep) == std::string::npos) {
        return allDigits(t);
    }
    if (t.size() < 4) {
        return false;
    }
    std::vector<std::string> groups = split(t, sep);
    for (size_t i = 0; i < groups.size(); ++i) {
        const std::string& g = groups[i];
        bool sizeOk = i == 0 ? (g.size() >= 1 && g.size() <= 3) : g.size() == 3;
        if (!sizeOk || !allDigits(g)) {
            return false;
        }
    }
    return true;
}

bool isGeneral(const std::string& prepared, const std::string& d) {
    for (char c : prepared) {
        if (!isDigitByte(c) && c != '-' && c != ' ' && d.find(c) == std::string::npos) {
            return false;
        }
    }
    size_t minus = prepared.find('-');
    if (minus != std::string::npos && (minus != 0 || prepared.find('-', 1) != std::string::npos)) {
        return false;
    }
    std::vector<std::string> parts = split(prepared, d);
    if (parts.size() > 2) {
        return false;
    }
    std::string integer = parts[0];
    bool hasFraction = parts.size() == 2;
    if (hasFraction && integer.empty()) {
        integer = "0";
    }
    // The bare zero is exempt from both zero rules: '0.50' passes, while '007' fails on its
    // leading zero and '1.50' on its trailing one. '.5' is exempt too, as its missing integer part
    // was set to '0' above.
    if (integer != "0") {
        if (integer[0] == '0') {
            return false;
        }
        if (hasFraction && !parts[1].empty() && parts[1].back() == '0') {
            return false;
        }
    }
    // The limit counts the sign: 11 digits pass, a minus with 11 digits does not.
    // validateInteger() also turns away the spaces that the byte test above let through, as in '1
    // 234'.
    if (integer.size() > 11 || !validateInteger(integer)) {
        return false;
    }
    if (hasFraction && (parts[1].empty() || !allDigits(parts[1]))) {
        return false;
    }
    return !endsWith(prepared, d);
}

bool isNumber(const std::string& prepared, const std::string& d, const std::string& g) {
    for (char c : prepared) {
        // strchr() also finds the terminator of its own string, so a zero byte needs the second
        // test.
        if (strchr("0123456789- ,'.", c) == nullptr || c == '\0') {
            return false;
        }
    }
    std::vector<std::string> parts = split(prepared, d);
    if (parts.size() > 2) {
        return false;
    }
    std::string integer = parts[0];
    bool hasFraction = parts.size() == 2;
    if (hasFraction && integer.empty() && !parts[1].empty()) {
        integer = "0";
    }
    if (!validateGroupedInteger(integer, g)) {
        return false;
    }
    if (hasFraction && (parts[1].empty() || !allDigits(parts[1]))) {
        return false;
    }
    return !endsWith(prepared, d);
}

// Steps shared by the currency and percentage tests once the symbol is taken off. A rest
// without any number is no match: a symbol alone is not a value.
JXNumberSymbolMatch classifyRest(const std::string& rest, int position, const std::string& d,
                                 const std::string& g) {
    JXNumberSymbolMatch none = {0, false};
    std::string t = trimmed(rest);
    if (t.empty()) {
        return none;
    }
    // The plain form is tried first, so the flag is true just when the text needs the looser test:
    // '1234.5' gives false, '1,234.5' and '1234.50' give true.
    if (isGeneral(t, d)) {
        return {position, false};
    }
    std::string number;
    for (char c : t) {
        if (c != ' ' || g == " ") {
            number += c;
        }
    }
    if (isNumber(number, d, g)) {
        return {position, true};
    }
    return none;
}

} // namespace

// The three Validate functions read the text as it is, without prepare(), so surrounding white
// space makes them fail.
bool JXRegex::ValidateIntegerPart(JXString* text) {
    return validateInteger(textOf(text));
}

bool JXRegex::ValidateIntegerPart(JXString* text, JXString* separator) {
    return validateGroupedInteger(textOf(text), textOf(separator));
}

bool JXRegex::ValidateDecimalPart(JXString* text) {
    std::string t = textOf(text);
    return !t.empty() && allDigits(t);
}

bool JXRegex::IsStringNumberCategory_General(JXString* text, JXString* decimal) {
    std::string t;
    return prepare(text, false, &t) && isGeneral(t, textOf(decimal));
}

bool JXRegex::IsStringNumberCategory_Number(JXString* text, JXString* decimal, JXString* grouping) {
    std::string g = textOf(grouping);
    std::string t;
    return prepare(text, g != " ", &t) && isNumber(t, textOf(decimal), g);
}

JXNumberSymbolMatch JXRegex::IsStringNumberCategory_Currency(JXString* text, JXString* decimal,
                                                             JXString* grouping,
                                                             const char** symbols, int count) {
    JXNumberSymbolMatch none = {0, false};
    std::string g = textOf(grouping);
    std::string t;
    if (symbols == nullptr || count <= 0 || !prepare(text, g != " ", &t)) {
        return none;
    }
    // The first symbol found at either end decides, with no second try, so order matters: with
    // 'US' before 'US$', 'US$5' leaves '$5' and fails. A longer symbol must precede its own
    // prefix.
    for (int i = 0; i < count; ++i) {
        if (symbols[i] == nullptr || symbols[i][0] == '\0') {
            continue;
        }
        std::string symbol = symbols[i];
        if (t.compare(0, symbol.size(), symbol) == 0) {
            // Position 1 marks a leading symbol, 2 a trailing one. '$-5' leaves '-5' and matches;
            // '-$5' has the symbol at neither end and does not.
            return classifyRest(t.substr(symbol.size()), 1, textOf(decimal), g);
        }
        if (endsWith(t, symbol)) {
            return classifyRest(t.substr(0, t.size() - symbol.size()), 2, textOf(decimal), g);
        }
    }
    return none;
}

JXNumberSymbolMatch JXRegex::IsStringNumberCategory_Percentage(JXString* text, JXString* decimal,
                                                               JXString* grouping) {
    JXNumberSymbolMatch none = {0, false};
    std::string g = textOf(grouping);
    std::string t;
    if (!prepare(text, g != " ", &t) || t.back() != '%') {
        return none;
    }
    return classifyRest(t.substr(0, t.size() - 1), 2, textOf(decimal), g);
}

// Works in place and takes off, in this order, outer white space, a '-', '(' or '-(', one leading
// symbol, then one trailing '%', ')' or symbol. '($1,234)' with the symbol '$' becomes '1,234'.
// The result is empty when the text holds no digit.
void trimInvalidChars(char* text, const char** symbols, int count) {
    if (text == nullptr || symbols == nullptr || count <= 0) {
        return;
    }
    size_t len = strlen(text);
    size_t first = 0;
    while (first < len && isspace(static_cast<unsigned char>(text[first]))) {
        ++first;
    }
    size_t last = len; // one past the last non-space byte
    while (last > first && isspace(static_cast<unsigned char>(text[last - 1]))) {
        --last;
    }
    if (first == last) {
        text[0] = '\0';
        return;
    }
    size_t begin = first;
    if (text[begin] == '-' && begin + 1 < last && text[begin + 1] == '(') {
        begin += 2;
    } else if (text[begin] == '-' || text[begin] == '(') {
        begin += 1;
    }
    for (int i = 0; i < count; ++i) {
        const char* symbol = symbols[i];
        size_t n = symbol != nullptr ? strlen(symbol) : 0;
        if (n > 0 && n <= last - begin && memcmp(text + begin, symbol, n) == 0) {
            begin += n;
            break;
        }
    }
    if (begin >= last) {
        text[0] = '\0';
        return;
    }
    size_t end = last;
    if (text[end - 1] == '%' || text[end - 1] == ')') {
        end -= 1;
    } else {
        for (int i = 0; i < count; ++i) {
            const char* symbol = symbols[i];
            size_t n = symbol != nullptr ? strlen(symbol) : 0;
            if (n > 0 && n < end - begin && memcmp(text + end - n, symbol, n) == 0) {
                end -= n;
                break;
            }
        }
    }
    auto hasDigit = [text](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            if (isDigitByte(text[i])) {
                return true;
            }
        }
        return false;
    };
    size_t from = 0;
    size_t to = 0;
    // When the stripped part has no digit but the trimmed text has one, the digits were in a
    // symbol, so the trimmed text is kept whole.
    if (hasDigit(begin, end)) {
        from = begin;
        to = end;
    } else if (hasDigit(first, last)) {
        from = first;
        to = last;
    }
    memmove(text, text + from, to - from);
    text[to - from] = '\0';
}

bool isValidThousandFormat(const char* text, char grouping) {
    if (text == nullptr || text[0] == '\0') {
        return false;
    }
    bool digitSeen = false;
    bool inFraction = false;
    int group = 0;
    for (size_t i = 0; text[i] != '\0'; ++i) {
        char c = text[i];
        // Tested first so that a multibyte character fails even if grouping happens to equal one
        // of its bytes.
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
        if (isDigitByte(c)) {
            digitSeen = true;
            ++group;
        } else if (inFraction) {
            return false;
        } else if (c == '.') {
            // Tested before the grouping separator: a '.' is always read as the decimal point.
            if (!digitSeen) {
                return false;
            }
            inFraction = true;
        } else if (c == grouping) {
            if (group != 3) {
                return false;
            }
            group = 0;
        } else if (c == '-' && i == 0) {
            continue;
        } else {
            return false;
        }
    }
    return digitSeen;
}

namespace {

bool allBytesIn(const char* text, const char* allowed) {
    if (text == nullptr) {
        return false;
    }
    for (const char* p = text; *p != '\0'; ++p) {
        if (!isDigitByte(*p) && strchr(allowed, *p) == nullptr) {
            return false;
        }
    }
    return true;
}

// Bits 0 to 31 hold the category, 32 to 39 the grouping byte, 40 to 47 the decimal byte: 2 with
// ',' and '.' gives 0x2E2C00000002. Going through unsigned char keeps a byte of 0x80 or more from
// spreading its sign into the bits above.
uint64_t packFormat(uint32_t category, char grouping, char decimal) {
    return static_cast<uint64_t>(category) |
           (static_cast<uint64_t>(static_cast<unsigned char>(grouping)) << 32) |
           (static_cast<uint64_t>(static_cast<unsigned char>(decimal)) << 40);
}

} // namespace

bool isValidChars(const char* text) {
    return allBytesIn(text, ",. '");
}

bool isValidNativeNumberChars(const char* text) {
    return allBytesIn(text, ",. '-");
}

uint64_t JXRegex::JXDetectNumberFormat(const char* text, const char** symbols, int count) {
    if (text == nullptr) {
        return 0;
    }
    char buf[100];
    size_t len = strnlen(text, 99);
    memcpy(buf, text, len);
    buf[len] = '\0';
    if (len > 24) {
        return 0;
    }
    if (len >= 2) {
        if (buf[0] == '(') {
            if (buf[len - 1] != ')') {
                return 0;
            }
        } else if (buf[len - 1] == ')') {
            return 0;
        } else if (buf[len - 1] == '%') {
            for (size_t i = 0; i + 1 < len; ++i) {
                if (!isDigitByte(buf[i]) && strchr(" ',-.", buf[i]) == nullptr) {
                    return 0;
                }
            }
        }
    }
    // Without symbols the trimming is skipped, and a sign, parenthesis or '%' then fails the byte
    // test below.
    if (symbols != nullptr && count > 0) {
        trimInvalidChars(buf, symbols, count);
    }
    len = strlen(buf);
    int digits = 0;
    for (size_t i = 0; i < len; ++i) {
        if (!isDigitByte(buf[i]) && strchr(",. '", buf[i]) == nullptr) {
            return 0;
        }
        digits += isDigitByte(buf[i]) ? 1 : 0;
    }
    // A text without a digit (empty, or a symbol that the trimming removed) is no number.
    if (digits == 0 || digits > 15) {
        return 0;
    }
    // The zeros match no byte of buf, so an unused slot is not taken for a separator. A third
    // distinct separator ends the search with 0.
    char seps[2] = {0, 0};
    int sepCount = 0;
    for (size_t i = 0; i < len; ++i) {
        char c = buf[i];
        if (isDigitByte(c) || c == seps[0] || c == seps[1]) {
            continue;
        }
        if (sepCount == 2) {
            return 0;
        }
        seps[sepCount++] = c;
    }
    if (sepCount == 0) {
        return packFormat(1, 0, 0);
    }
    if (sepCount == 1) {
        char s = seps[0];
        int occurrences = 0;
        size_t at = 0;
        for (size_t i = 0; i < len; ++i) {
            if (buf[i] == s) {
                ++occurrences;
                at = i;
            }
        }
        if (s == ' ' || s == '\'' || occurrences != 1) {
            return isValidThousandFormat(buf, s) ? packFormat(2, s, 0) : 0;
        }
        if (at == 0 || at == len - 1) {
            return 0;
        }
        // Three digits after a lone ',' or '.' could be a fraction or a thousands group: '1,234'
        // and '123.456' get category 1, while '0.123', '12.5' and '1234.567' get 2. The separator
        // goes into the decimal byte either way.
        if (len >= 5 && len <= 7 && buf[0] != '0' && at == len - 4) {
            return packFormat(1, 0, s);
        }
        return packFormat(2, 0, s);
    }
    size_t rightmost = len;
    for (size_t i = len; i-- > 0;) {
        if (!isDigitByte(buf[i])) {
            rightmost = i;
            break;
        }
    }
    char right = buf[rightmost];
    for (size_t i = 0; i < rightmost; ++i) {
        if (buf[i] == right) {
            return 0;
        }
    }
    char grouping;
    char decimal;
    if (seps[0] == ' ' || seps[0] == '\'') {
        grouping = seps[0];
        decimal = seps[1];
    } else if (seps[1] == ' ' || seps[1] == '\'') {
        grouping = seps[1];
        decimal = seps[0];
    } else {
        // With ',' and '.' both present, the later one is the decimal separator: '1.234,56' has
        // ',' for decimals and '.' for groups.
        decimal = right;
        grouping = right == seps[0] ? seps[1] : seps[0];
    }
    std::string integer(buf, rightmost);
    if (integer.empty() || !isValidThousandFormat(integer.c_str(), grouping)) {
        // Category 0 still carries both separators, so this result differs from the plain 0 of a
        // rejected text.
        return packFormat(0, grouping, decimal);
    }
    return packFormat(2, grouping, decimal);
}
