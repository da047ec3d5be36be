// Reference-counted UTF-8 text.
//
// A string either has no buffer (no text: buffer null, byteLength 0) or a buffer holding
// byteLength bytes followed by a NUL. The two empty forms differ in searches: an empty text
// with a buffer occurs in every string, an absent one does not. Other code reads byteLength
// and buffer directly.
//
// Indexes: the Chars/byte operations (subString, Left, Right, Mid, rangeOfChars, Find, the
// insert operations, deleteCharactersInRange) count bytes; length, charsAtIndex, firstChars,
// lastChars, substringWith/From/ToIndex, replacingCharactersInRange and
// rangeOfCharacterFromSet count characters (UTF-8 code points).
//
// Ownership: constructors, copy and InitWithFile give a count of 1 that the caller releases;
// the _JXString factories and every stringBy..., substring, case and path result are
// autoreleased. A string is used by one thread at a time (length() fills a cache).
//
// A plain text that may hold '%' (document text, file names) is never passed as a format:
// use "%s" or the (long, char const*) constructor.
#pragma once

#include "foundation/JXGeometry.h"
#include "foundation/JXObject.h"
#include "foundation/JXRange.h"
#include "foundation/JXTransform.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <cwchar>

class JXArray;
class JXCharacterSet;

typedef uint32_t JXStringEncoding;
// Values handled by writeToFileWithEncoding; any other writes the UTF-8 bytes.
constexpr JXStringEncoding JXStringEncodingUTF16LE = 10;
constexpr JXStringEncoding JXStringEncodingUTF16LEAlt = 0x94000100;
constexpr JXStringEncoding JXStringEncodingUTF16BE = 0x90000100;

typedef unsigned long JXStringCompareOptions;
constexpr JXStringCompareOptions JXCaseInsensitiveSearch = 1;
constexpr JXStringCompareOptions JXBackwardsSearch = 4;

#if defined(__GNUC__)
#define JX_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define JX_PRINTF_FORMAT(fmt, args)
#endif

class JXString : public JXObject {
public:
    // ---- construction (count 1) ----
    JXString() : byteLength(0), buffer(nullptr), characterCount(-1) {}
    // printf-style; a null or empty format gives no text.
    explicit JXString(char const* format, ...) JX_PRINTF_FORMAT(2, 3);
    explicit JXString(wchar_t const* format, ...);
    // At most n bytes of text (n < 0: all of it; n = 0: an empty text with a buffer).
    JXString(long n, char const* text);
    // No text; both arguments are ignored.
    JXString(long n, wchar_t const* text);
    // The one byte, as JXString(1, &byte) makes it: inline, for the string a page makes per
    // glyph.
    static JXString* NewWithByte(char byte) {
        JXString* s = new JXString();
        memset(s->inlineBytes_, 0, sizeof s->inlineBytes_);
        s->inlineBytes_[0] = byte;
        s->buffer = s->inlineBytes_;
        s->byteLength = byte != '\0' ? 1 : 0;
        return s;
    }
    JXString(JXString const& other);
    // A copy; a null or empty source gives no text.
    explicit JXString(JXString* source);
    // count bytes from byte start, clamped to the source.
    JXString(JXString* source, int start, long count);
    JXString(JXString* first, JXString* second);
    // Inline, so that the deleting destructor (a run drops a string or two) has it in place
    // instead of calling it.
    ~JXString() override {
        if (buffer != nullptr && buffer != inlineBytes_)
            dropHeapBuffer();
    }

    JXObject* copy() override;
    JXString* retain() override;
    char const* idClassName() override;
    char const* className() override;
    char const* descriptionN(int level) override;

    // ---- autoreleased factories ----
    static JXString* InitWithFormat(char const* format, ...) JX_PRINTF_FORMAT(1, 2);
    static JXString* InitWithFormatExtendV(char const* format, va_list args) JX_PRINTF_FORMAT(1, 0);
    JXString* stringByAppendingFormat(char const* format, ...) JX_PRINTF_FORMAT(2, 3);
    JXString* stringByAppendingFormatV(char const* format, va_list args) JX_PRINTF_FORMAT(2, 0);

    // ---- formatting and appending in place ----
    void appendFormat(char const* format, ...) JX_PRINTF_FORMAT(2, 3);
    // Appends, like appendFormat.
    void Format(char const* format, ...) JX_PRINTF_FORMAT(2, 3);
    void appendFormatV(char const* format, va_list args) JX_PRINTF_FORMAT(2, 0);
    void appendChar(char c);
    void appendChars(char const* text);
    void appendChars(char const* text, long n);
    void appendString(JXString* other);
    JXString& operator+=(JXString& other);
    JXString& operator+=(char* text);
    JXString& operator=(JXString const& other);
    JXString& operator=(char const* text);
    JXString* stringByAppendingChar(char c);
    JXString* stringByAppendingChars(char const* text);
    JXString* stringByAppendingChars(char const* text, long n);
    JXString* stringByAppendingString(JXString* other);
    // Byte indexes, clamped to byteLength; a negative index counts as 0.
    void insertCharAtIndex(char c, int index);
    void insertCharsAtIndex(char const* text, int index);
    void insertCharsAtIndex(char const* text, int index, long count);
    void insertStringAtIndex(JXString* other, int index);
    void clearString();

    // ---- access and conversion ----
    // Character count, cached; 0 without a buffer.
    long length();
    operator char const*() const { return buffer; }
    operator char*() { return buffer; }
    // The text, or "" when empty.
    char const* UTF8String() const { return buffer ? buffer : ""; }
    // New UTF-16 wide text (one unit per wchar_t, C allocator, caller frees); null when empty
    // or when a byte cannot start a sequence.
    wchar_t* wideString();
    char* gbk2utf8string();
    bool boolValue();
    int intValue();
    long longValue();
    float floatValue();
    double doubleValue();
    long long longLongValue();
    // The text is not parsed: all-zero records and the identity transform.
    JXPoint JXPointValue();
    JXVector JXVectorValue();
    JXSize JXSizeValue();
    JXRect JXRectValue();
    JXEdgeInsets JXEdgeInsetsValue();
    JXTransform JXTransformValue();
    static long long atoll(char const* text);
    static char* _formatInt(char* bufferEnd, unsigned long long value, int radix, int width,
                            bool zeroPad, bool negative, int* digitsLength);

    // ---- comparison ----
    int compareString(JXString* other);
    int compareStringN(JXString* other, long n);
    int compareChars(char const* text);
    int compareCharsN(char const* text, long n);
    bool isEqualToString(JXString* other);
    bool isEqualToString(char const* text);
    bool isEqualToChars(char const* text);
    bool operator==(JXString& other);
    bool operator==(char const* text);

    // ---- files ----
    // Calls handler(context, line) for each line (4096-byte pieces), without its '\n' and
    // without a byte-order mark on the first. An unreadable file gives a message on stderr.
    static void ReadFileWithLineHandler(char const* path, void* context,
                                        void (*handler)(void*, char const*));
    // The whole file, cut at its first NUL; count 1, not autoreleased; null on failure.
    static JXString* InitWithFile(JXString* path, char const* mode);
    bool writeToFile(JXString* path, bool removeFirst, bool textMode);
    bool writeToFileWithEncoding(JXString* path, bool removeFirst, bool textMode,
                                 JXStringEncoding encoding);

    // ---- substrings by character (autoreleased) ----
    JXString* substringWithRange(_JXRange range);
    JXString* substringFromIndex(long index);
    JXString* substringToIndex(long n);
    JXString* firstChars();
    JXString* lastChars();
    // The bytes of this string that firstChars() and lastChars() copy, without making a string
    // (offset and count into buffer; an empty range where they give an empty string).
    _JXRange firstCharsRange();
    _JXRange lastCharsRange();
    // New C text of one character (caller frees); null when out of range.
    char* charsAtIndex(long index);

    // ---- substrings by byte (autoreleased unless said) ----
    JXString* substringWithRangeChars(_JXRange range);
    // New C text, caller frees.
    char* subcharsWithRangeChars(_JXRange range);
    JXString* subString(int start, int count);
    JXString* Left(int n);
    JXString* Right(int n);
    JXString* Mid(int start);
    JXString* Mid(int start, int count);

    // ---- searching (byte indexes) ----
    _JXRange rangeOfChars(char const* text, long from);
    _JXRange rangeOfString(JXString* other, long from);
    long findChar(char c);
    long Find(char c);
    long ReverseFind(char c);
    long findString(JXString* other, int from);
    bool containsString(JXString* other);
    bool containsChars(char const* text);
    bool hasPrefix(char const* text);
    bool hasPrefix(JXString* other);
    bool hasSuffix(char const* text);
    bool hasSuffix(JXString* other);
    // Character index of the first character at or after start that is in the set (not in it
    // for an inverted set), as {index, 1}; JXRangeZero when none.
    _JXRange rangeOfCharacterFromSet(JXCharacterSet* set, JXStringCompareOptions options,
                                     long start);

    // ---- replacing and deleting ----
    void replacingOccurrencesOfChars(char const* target, char const* replacement);
    JXString* stringByReplacingOccurrencesOfChars(char const* target, char const* replacement);
    void replacingOccurrencesOfString(JXString* target, JXString* replacement);
    JXString* stringByReplacingOccurrencesOfString(JXString* target, JXString* replacement);
    // maxCount -1 replaces all; 0 and other negative values replace the first one.
    JXString* replace(JXString* target, JXString* replacement, long maxCount);
    JXString* replace(char* target, char* replacement, long maxCount);
    void replacingCharactersInRange(_JXRange range, JXString* replacement);
    JXString* stringByReplacingCharactersInRange(_JXRange range, JXString* replacement);
    void deleteCharactersInRange(_JXRange range);

    // ---- splitting (autoreleased arrays) ----
    JXArray* componentsSeparatedByString(JXString* separator);
    JXArray* componentsSeparatedByChars(char const* separator);
    JXArray* componentsSeparatedByCharactersInSet(JXCharacterSet* set);

    // ---- trimming, case, padding ----
    JXString* stringByTrimmingCharactersInSet(JXCharacterSet* set, bool leading, bool trailing);
    void lTrim();
    void rTrim();
    void Trim();
    JXString* uppercaseString();
    JXString* lowercaseString();
    // Title case; null when empty or when the result would outgrow the text.
    JXString* capitalizedString();
    JXString* stringByPaddingToLength(int length, char* pad, int padIndex);
    JXString* stringByAddingPercentEncodingWithAllowedCharacters(JXCharacterSet* allowed);
    JXString* stringByRemovingPercentEncoding();

    // ---- paths ('/' separated; backslashes count as '/' where said) ----
    JXString* stringByAppendingPathComponent(JXString* component);
    JXString* stringByAppendingPathExtension(JXString* extension);
    JXString* lastPathComponent();
    JXString* pathExtension();
    JXString* stringByDeletingLastPathComponent();
    JXString* stringByDeletingPathExtension();

    // ---- text classification ----
    // The 54 currency symbols in table order; *count receives 54.
    static char const** AllCurrencySymbols(int* count);
    // The same as strings; built once, never released; the caller does not release it.
    static JXArray* AllCurrencySymbolsArray();
    static JXArray* _gCurrencySymbolsArray;
    // First table symbol that the text starts (ends) with, not retained; null otherwise.
    JXString* hasPrefixCurrencySymbol();
    JXString* hasSuffixCurrencySymbol();
    JXString* stringByRemovingPrefixCurrency();
    JXString* stringByRemovingSuffixCurrency();
    JXString* stringByRemovingPrefixNegative();
    JXString* stringByRemovingPrefixBrackets();
    bool isAllThisChar(char c);
    bool isOnlyNumber();
    bool isDigit_ASCII();
    bool isDigit_UTF8();
    bool isOnlyWhitespace();
    bool isStartsWithWhitespace();
    bool isEndsWithWhitespace();
    bool isEndsWithWhitespaceMin(int n);
    bool isEndsWithNumberAndWhitespace();
    bool isEndsWithNumber();
    bool isEndsWithNumberOrWhitespace();
    bool isHaveChar_FullWidth();
    bool isHaveChar_FullWidthMore();
    bool isHaveChar_ChineseSimplified();
    bool isHaveChar_ChineseTraditional();
    bool isHaveChar_Japanese();
    bool isHaveChar_Korean();
    bool isHaveChar_French();
    bool isHaveChar_Spanish();
    bool isHaveChar_Italian();
    // Autoreleased; null without text.
    JXString* getFirstWord();
    // The byte length of the text getFirstWord copies, without making it; -1 where it gives null.
    int64_t firstWordLength();
    // One to three ASCII digits followed by '(' or ')'.
    bool isStartsWithListNumber();
    // One of 一 to 九 or 1 to 9 followed by ')'.
    static bool isUTF8StringStartWithPresetChineseNumber(char const* text);
    static bool _jx_starts_with(char const* text, char const* prefix);

    // Sets the capacity for a text of n bytes; byteLength is left to the caller.
    void _resizeData(int64_t n);

    int64_t byteLength;
    // Null, the heap, or inlineBytes_ for texts of up to 15 bytes: a page makes a string per
    // glyph, and most hold one character.
    char* buffer;
    int64_t characterCount;

private:
    static constexpr int64_t kInlineBytes = 16;
    char inlineBytes_[kInlineBytes];

    // Frees a heap buffer; buffer is null afterwards. Most strings die with no buffer or an
    // inline one, which costs no call.
    void dropBuffer() {
        if (buffer != nullptr && buffer != inlineBytes_)
            dropHeapBuffer();
        buffer = nullptr;
    }
    void dropHeapBuffer();
    // A heap buffer's capacity is kept in the inline bytes, which a heap text leaves unused: the
    // buffer goes back to the small-block cache by its size.
    int64_t heapCapacity() const;
    void setHeapCapacity(int64_t capacity);
    static void freeHeap(char* block, int64_t capacity);
    void setBytes(char const* bytes, int64_t n);
    void appendBytes(char const* bytes, int64_t n);
    void appendBytesResizing(char const* bytes, int64_t n);
    void insertBytes(char const* bytes, int64_t n, int64_t index);
};

// ---- autoreleased factories ----
JXString* _JXString(char const* format, ...) JX_PRINTF_FORMAT(1, 2);
JXString* _JXString(wchar_t const* format, ...);
JXString* _JXString(long n, char const* text);
JXString* _JXString(JXString value);
JXString* _JXString(int value);
JXString* _JXString(double value);

JXString operator+(JXString const& first, JXString const& second);

// Capacity of the buffer for a text of n bytes.
int64_t JXStringCapacityForLength(int64_t n);
