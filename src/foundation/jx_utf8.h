// UTF-8 and C-string helpers: the lead-byte table, structural checks, wide-text conversion,
// safe file names, in-place substring editing, UTF-8 file functions and random names.
// All are reentrant; the random generator is per thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <sys/stat.h>

// Length of the sequence that a lead byte starts: 1 for 00-BF and FE-FF, 2 for C0-DF, 3 for
// E0-EF, 4 for F0-F7, 5 for F8-FB, 6 for FC-FD.
extern unsigned char const utf8_look_for_table[256];

int JXStringUTF8Char1Length(char const* p);
// Well formed by lead and continuation bytes alone (no range, overlong or surrogate checks).
bool JXStringIsUTF8Chars(char* text);
bool JXStringIsUTF8Chars(char const* text);

int jx_enc_unicode_to_utf8_one(unsigned long unicode, unsigned char* out, int outSize);
// 0 for ASCII, -1 for a continuation byte, else the sequence length.
int jx_enc_get_utf8_size(unsigned char c);
int jx_enc_utf8_to_unicode_one(unsigned char const* in, unsigned long* unicode);
// Decodes one character and advances *p past it; 0 at the end of the text.
uint32_t jx_decode_utf8(char const** p);
// The UTF-8 form of cp, 1 to 4 bytes, into out; returns the byte count. Nothing limits cp to
// U+10FFFF here: callers that take outside values limit it first.
int jx_utf8_encode(uint32_t cp, unsigned char out[4]);
// Appends the form jx_utf8_encode gives.
void jx_utf8_append(std::string& out, uint32_t cp);

// How many of the n bytes from text, from the first, are ASCII: eight are tested at once, as
// most text is ASCII and needs no decoding.
inline int64_t jx_ascii_prefix_length(char const* text, int64_t n) {
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t block;
        memcpy(&block, text + i, sizeof block);
        if ((block & 0x8080808080808080ULL) != 0)
            break;
    }
    while (i < n && (unsigned char)text[i] < 0x80)
        i++;
    return i;
}

// How many of the n bytes from text, from the first, are well-formed UTF-8 (RFC 3629: no
// overlong form, no surrogate, nothing past U+10FFFF), ending at a character's end.
size_t jx_utf8_well_formed_length(char const* text, size_t n);

// Code points of at most n bytes of UTF-8 (n < 0: to the NUL); invalid bytes count one each.
int64_t jx_utf8_length(char const* text, int64_t n);
// UTF-8 to UTF-16 code units in host order; each invalid byte becomes U+FFFD. Returns the
// number of bytes written, or 0 when the result does not fit in outBytes.
size_t jx_utf8_to_utf16(char const* text, size_t length, uint16_t* out, size_t outBytes);
// Title case of UTF-8 text into out (at most outSize bytes, NUL included when it fits);
// the length of the result, or -1 when it does not fit or the text is not valid UTF-8.
long jx_utf8_to_title(char const* text, size_t length, char* out, size_t outSize);

// ---- conversions (results from the C allocator; the caller frees them) ----
wchar_t* jx_wchar_from_utf8(char const* text);
char* jx_utf8_from_wchar_ICONV(wchar_t const* text, unsigned long count);
char* jx_utf8_from_wchar(wchar_t const* text, unsigned long count);
long jx_utf8_from_wchar_ex(wchar_t const* text, unsigned long count, char* out,
                           unsigned long outSize);
char* jx_utf8_from_wchar_POSIX(wchar_t const* text, unsigned long count);
wchar_t* jx_wchar_from_utf8_POSIX(char const* text);
wchar_t* jx_wchar_from_utf8_ICONV(char const* text);
char* jx_utf8_from_wchar_Windows(wchar_t const* text, unsigned long count);
wchar_t* jx_wchar_from_utf8_Windows(char const* text);

// ---- file functions taking UTF-8 paths (the C library's results) ----
FILE* jx_fopen_utf8(char const* path, char const* mode);
int jx_delete_utf8(char const* path);
int jx_unlink_utf8(char const* path);
int jx_access_utf8(char const* path, int mode);
int jx_stat_utf8(char const* path, struct stat* info);
int jx_rename_utf8(char const* from, char const* to);

// A safe file name from the last component of path ('/' or '\'): letters, digits, '_', '-'
// and '.' stay, other ASCII bytes become '_', whole UTF-8 sequences are kept while they fit.
// "", ".", ".." and all-'_' results become "invalid_name" (cut to the buffer).
void jx_utf8_last_filename(char const* path, char* out, unsigned long outSize);

// ---- in-place editing ----
// Replaces every occurrence; a replacement is never searched again. The buffer must have
// room for the growth: prefer the bounded form when its size is known.
bool jx_replace_substring(char* text, char const* pattern, char const* replacement,
                          bool ignoreCase);
// Bounded form: an occurrence whose replacement would make the text outgrow bufferSize bytes
// (terminator included) is left as it stands, and so is the rest of the text after it.
bool jx_replace_substring(char* text, size_t bufferSize, char const* pattern,
                          char const* replacement, bool ignoreCase);
bool jx_remove_substrings(char* text, char const** patterns, int count, bool ignoreCase);
bool jx_remove_substring(char* text, char const* pattern, bool ignoreCase);
char* jx_strcasestr(char const* text, char const* pattern);
char* jx_utf8_strtolower(char const* text, char* out, unsigned long outSize);
char* JXStringChar2Lower(char* text);
char* JXStringChar2Upper(char* text);
char* jx_chars_to_lower(char* text);
char* jx_chars_replace_backslashes_with_slashes(char* text);
char* jx_trim_left(char* text);
char* jx_trim_right(char* text);
char* jx_trim(char* text);
char* jx_trim_all(char* text);

// ---- random names (one generator per thread) ----
// Writes n characters drawn from alphabet and a NUL (out holds n + 1 bytes).
void jx_generate_random_string(char* out, int n, char const* alphabet);
void jx_get_rand_str(char* out, int n);
void jx_path_get_rand_str(char* out, int n);
void jx_genRandomString(char* out, int n);
