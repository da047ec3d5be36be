// The parser's byte string: any bytes (NULs included), an explicit length and a NUL kept after
// the last byte. Also carries the positional message formatter used by error().
#ifndef JX_PDF_GSTRING_H
#define JX_PDF_GSTRING_H

#include "foundation/jx_small_alloc.h"

#include <cstdarg>
#include <cstddef>

class GString {
public:
    GString();
    // Null or empty str gives an empty string.
    GString(const char* str);
    // n bytes of str, NULs included; a negative n counts as 0, a null str gives zero bytes.
    GString(const char* str, int n);
    // n bytes of str from idx, cut to what str holds; empty when str is null or idx/n are out
    // of range.
    GString(GString* str, int idx, int n);
    // A copy; null gives an empty string.
    GString(GString* str);
    // str1 followed by str2; a null side counts as empty.
    GString(GString* str1, GString* str2);
    ~GString();

    GString(const GString&) = delete;
    GString& operator=(const GString&) = delete;

    // A string is made and dropped for every string a page's contents show: the small-block
    // cache serves them for less than the C allocator.
    static void* operator new(size_t size) { return jx_small_alloc(size); }
    static void operator delete(void* p, size_t size) { jx_small_free(p, size); }

    static GString* fromInt(int x);
    // Formatted text as a new string ("{0:d}", "{1:s}", ...); null or empty fmt gives "".
    static GString* format(const char* fmt, ...);
    static GString* formatv(const char* fmt, va_list argList);

    GString* copy() { return new GString(this); }

    int getLength() { return length; }
    char* getCString() { return bytes; }
    // Out-of-range indexes give 0 and are otherwise ignored.
    char getChar(int i) { return (i >= 0 && i < length) ? bytes[i] : 0; }
    void setChar(int i, char c) {
        if (i >= 0 && i < length) {
            bytes[i] = c;
        }
    }

    // Each editing operation returns this string.
    GString* clear();
    GString* append(char c);
    GString* append(GString* str);
    GString* append(const char* str);
    GString* append(const char* str, int lengthA);
    GString* appendf(const char* fmt, ...);
    GString* appendfv(const char* fmt, va_list argList);
    // i is clamped to 0..length.
    GString* insert(int i, char c);
    GString* insert(int i, GString* str);
    GString* insert(int i, const char* str);
    GString* insert(int i, const char* str, int lengthA);
    // Removes n bytes at i, cut at the end; nothing for i < 0, i > length or n <= 0.
    GString* del(int i, int n = 1);
    GString* upperCase();
    GString* lowerCase();

    // Byte comparisons (unsigned); see the .cpp for the exact results.
    int cmp(GString* str);
    int cmp(const char* sA);
    int cmpN(GString* str, int n);
    int cmpN(const char* sA, int n);
    // Pointer into this string's buffer at the first occurrence, or null.
    char* strstr(const char* str);
    char* strstr(GString* str);

private:
    void resize(int length1);
    bool pointsInto(const char* p) const;
    // Frees bytes unless they are the string's own inline bytes.
    void releaseBytes();

    // The smallest buffer: strings of up to 7 bytes, most of a page's text shows, keep their
    // bytes in the string itself rather than in a buffer of their own.
    static constexpr int inlineSize = 8;

    int length;
    char* bytes;
    char inlineBytes[inlineSize];
};

#endif
