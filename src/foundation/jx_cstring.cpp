// In-place C-string editing, safe file names and UTF-8 file functions.
#include "foundation/jx_utf8.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

// ---------------------------------------------------------------------------------------------
// file functions

FILE* jx_fopen_utf8(char const* path, char const* mode) {
    // A null argument returns before fopen runs, so errno keeps its old value; a caller can read
    // errno only when both arguments were non-null.
    if (!path || !mode)
        return nullptr;
    return fopen(path, mode);
}

int jx_delete_utf8(char const* path) {
    return path ? unlink(path) : -1;
}

// Same unlink call as jx_delete_utf8: it removes a file name, not a directory, and a null path
// gives -1 with errno untouched.
int jx_unlink_utf8(char const* path) {
    return path ? unlink(path) : -1;
}

int jx_access_utf8(char const* path, int mode) {
    return path ? access(path, mode) : -1;
}

int jx_stat_utf8(char const* path, struct stat* info) {
    return path && info ? stat(path, info) : -1;
}

// rename replaces a file that already exists at the target, and it fails when the two paths lie on
// different file systems.
int jx_rename_utf8(char const* from, char const* to) {
    return from && to ? rename(from, to) : -1;
}

// ---------------------------------------------------------------------------------------------
// safe file names

namespace {

// Needs outSize of at least 1, since outSize - 1 would wrap at 0. A small buffer gets a cut name:
// with outSize 5, n is 4 and out becomes "inva".
void writeInvalidName(char* out, unsigned long outSize) {
    static char const name[] = "invalid_name";
    size_t n = outSize - 1 < sizeof name - 1 ? outSize - 1 : sizeof name - 1;
    memcpy(out, name, n);
    out[n] = '\0';
}

} // namespace

// Reduces a path to its last component and rewrites it in one pass, cutting it to fit outSize.
// Once outSize is above 0, out ends up terminated on each way out.
void jx_utf8_last_filename(char const* path, char* out, unsigned long outSize) {
    if (!path || !out) {
        if (out && outSize > 0)
            out[0] = '\0';
        return;
    }
    if (outSize == 0)
        return;
    out[0] = '\0';
    // Both separators count whatever the platform, so "a/b\c.txt" yields "c.txt". A path ending in
    // a separator leaves component on the terminator, which the empty test below turns into the
    // fallback name.
    char const* component = path;
    for (char const* p = path; *p; p++)
        if (*p == '/' || *p == '\\')
            component = p + 1;
    // "." and ".." would name the folder itself or its parent.
    if (!component[0] || strcmp(component, ".") == 0 || strcmp(component, "..") == 0) {
        writeInvalidName(out, outSize);
        return;
    }
    unsigned long i = 0;
    auto const* p = reinterpret_cast<unsigned char const*>(component);
    while (*p) {
        unsigned char c = *p;
        if (c < 0x80) {
            if (i >= outSize - 1)
                break;
            // ASCII outside letters, digits, '_', '-' and '.' becomes '_': "my file(1).txt" turns
            // into "my_file_1_.txt".
            out[i++] =
                (isalnum(c) || c == '_' || c == '-' || c == '.') ? static_cast<char>(c) : '_';
            p++;
            continue;
        }
        // The lead byte gives the sequence length. A stray continuation byte, or one above 0xF7,
        // counts as 1 and is copied unchanged.
        int len = c >= 0xC0 && c <= 0xDF   ? 2
                  : c >= 0xE0 && c <= 0xEF ? 3
                  : c >= 0xF0 && c <= 0xF7 ? 4
                                           : 1;
        // A sequence goes in whole or not at all, with one byte left for the terminator: a 2-byte
        // character at i = 0 needs outSize 3.
        if (i + static_cast<unsigned long>(len) >= outSize) {
            if (i == 0)
                return; // out stays empty
            break;
        }
        bool cut = false;
        // Each byte is tested for the terminator, so a sequence that the end of the path cuts
        // short is not read past its end.
        for (int k = 0; k < len; k++) {
            if (!p[k]) {
                cut = true;
                break;
            }
            out[i++] = static_cast<char>(p[k]);
        }
        if (cut)
            break;
        p += len;
    }
    out[i] = '\0';
    bool allUnderscore = true;
    for (unsigned long k = 0; k < i; k++)
        if (out[k] != '_')
            allUnderscore = false;
    // Dots alone would still name "." or ".." after a cut.
    if (allUnderscore || strcmp(out, ".") == 0 || strcmp(out, "..") == 0)
        writeInvalidName(out, outSize);
}

// ---------------------------------------------------------------------------------------------
// substring search and in-place editing

namespace {

char* findPattern(char* text, char const* pattern, bool ignoreCase) {
    if (!ignoreCase)
        return strstr(text, pattern);
    return jx_strcasestr(text, pattern);
}

// Deletes every occurrence, re-searching at the position of each deletion.
bool removeAll(char* text, char const* pattern, bool ignoreCase) {
    // The pattern must not be empty: it would match at each position and the loop would never end.
    // Both callers check this first.
    size_t patternLength = strlen(pattern);
    bool changed = false;
    char* from = text;
    while (char* hit = findPattern(from, pattern, ignoreCase)) {
        memmove(hit, hit + patternLength, strlen(hit + patternLength) + 1);
        changed = true;
        // The search resumes at the join and does not step back, so a match that starts before it
        // stays: removing "ab" from "aabb" leaves "ab".
        from = hit;
    }
    return changed;
}

bool replaceAll(char* text, size_t bufferSize, char const* pattern, char const* replacement,
                bool ignoreCase) {
    if (!text || !pattern || !text[0] || !pattern[0] || !replacement)
        return false;
    if (!replacement[0])
        return removeAll(text, pattern, ignoreCase);
    size_t patternLength = strlen(pattern);
    size_t replacementLength = strlen(replacement);
    size_t textLength = strlen(text);
    bool changed = false;
    char* from = text;
    while (char* hit = findPattern(from, pattern, ignoreCase)) {
        // Only growth can overflow. Replacing "." by "--" in "a.b" needs 3 + 1 + 1 = 5 bytes; with
        // 4 the loop stops, keeping the replacements already made.
        if (replacementLength > patternLength &&
            textLength + (replacementLength - patternLength) + 1 > bufferSize)
            break; // no room left in the caller's buffer
        char* rest = hit + patternLength;
        // The tail moves before the replacement is written, as a longer replacement would
        // overwrite its first bytes. The + 1 carries the terminator along.
        memmove(hit + replacementLength, rest, strlen(rest) + 1);
        memcpy(hit, replacement, replacementLength);
        textLength = textLength - patternLength + replacementLength;
        changed = true;
        // Skipping the inserted text keeps "a" replaced by "aa" from matching its own output
        // forever.
        from = hit + replacementLength;
    }
    return changed;
}

} // namespace

bool jx_replace_substring(char* text, char const* pattern, char const* replacement,
                          bool ignoreCase) {
    // SIZE_MAX switches the room check off, so the caller must provide a buffer large enough for
    // the grown text.
    return replaceAll(text, SIZE_MAX, pattern, replacement, ignoreCase);
}

bool jx_replace_substring(char* text, size_t bufferSize, char const* pattern,
                          char const* replacement, bool ignoreCase) {
    return replaceAll(text, bufferSize, pattern, replacement, ignoreCase);
}

bool jx_remove_substrings(char* text, char const** patterns, int count, bool ignoreCase) {
    if (!text || !patterns || !text[0] || count < 1)
        return false;
    bool changed = false;
    // Patterns run in order over what the earlier ones left: removing "b" and then "ac" from "abc"
    // leaves nothing.
    for (int i = 0; i < count; i++) {
        if (!patterns[i] || !patterns[i][0])
            continue;
        if (removeAll(text, patterns[i], ignoreCase))
            changed = true;
    }
    return changed;
}

bool jx_remove_substring(char* text, char const* pattern, bool ignoreCase) {
    return jx_remove_substrings(text, &pattern, 1, ignoreCase);
}

char* jx_strcasestr(char const* text, char const* pattern) {
    if (!text || !pattern)
        return nullptr;
    if (!pattern[0])
        return const_cast<char*>(text);
    size_t n = strlen(pattern);
    // Compares byte by byte at each start. The terminator ends the inner loop, so a pattern longer
    // than the remaining text cannot match.
    for (char const* p = text; *p; p++) {
        size_t k = 0;
        while (k < n && p[k] &&
               tolower(static_cast<unsigned char>(p[k])) ==
                   tolower(static_cast<unsigned char>(pattern[k])))
            k++;
        if (k == n)
            return const_cast<char*>(p);
    }
    return nullptr;
}

namespace {

// Copies text changing single-byte characters with fn; multi-byte sequences are kept whole.
char* mapAscii(char const* text, char* out, unsigned long outSize, int (*fn)(int)) {
    if (!text || !out || outSize == 0)
        return nullptr;
    unsigned long i = 0;
    auto const* p = reinterpret_cast<unsigned char const*>(text);
    while (*p) {
        int len = utf8_look_for_table[*p];
        if (len == 1) {
            // Text that does not fit is cut and still terminated: "ABCD" lowered into 4 bytes
            // gives "abc".
            if (i + 1 >= outSize)
                break;
            out[i++] = static_cast<char>(*p < 0x80 ? fn(*p) : *p);
            p++;
            continue;
        }
        if (i + static_cast<unsigned long>(len) >= outSize)
            break;
        int k = 0;
        while (k < len && p[k])
            out[i++] = static_cast<char>(p[k++]);
        p += k;
        if (k < len)
            break;
    }
    out[i] = '\0';
    return out;
}

char* mapAsciiInPlace(char* text, int (*fn)(int)) {
    if (!text)
        return nullptr;
    // Bytes from 0x80 up are skipped, so UTF-8 sequences survive and the length stays the same.
    for (unsigned char* p = reinterpret_cast<unsigned char*>(text); *p; p++)
        if (*p < 0x80)
            *p = static_cast<unsigned char>(fn(*p));
    return text;
}

} // namespace

char* jx_utf8_strtolower(char const* text, char* out, unsigned long outSize) {
    return mapAscii(text, out, outSize, tolower);
}

char* JXStringChar2Lower(char* text) {
    return mapAsciiInPlace(text, tolower);
}

char* JXStringChar2Upper(char* text) {
    return mapAsciiInPlace(text, toupper);
}

char* jx_chars_to_lower(char* text) {
    return mapAsciiInPlace(text, tolower);
}

char* jx_chars_replace_backslashes_with_slashes(char* text) {
    if (!text)
        return nullptr;
    for (char* p = text; *p; p++)
        if (*p == '\\')
            *p = '/';
    return text;
}

char* jx_trim_left(char* text) {
    if (!text)
        return nullptr;
    char* p = text;
    while (*p && isspace(static_cast<unsigned char>(*p)))
        p++;
    // The ranges overlap, hence memmove.
    if (p != text)
        memmove(text, p, strlen(p) + 1);
    return text;
}

char* jx_trim_right(char* text) {
    if (!text)
        return nullptr;
    size_t n = strlen(text);
    while (n > 0 && isspace(static_cast<unsigned char>(text[n - 1])))
        text[--n] = '\0';
    return text;
}

char* jx_trim(char* text) {
    // Trimming the right end first leaves fewer bytes for the left trim to move; null passes
    // through both.
    return jx_trim_left(jx_trim_right(text));
}

char* jx_trim_all(char* text) {
    if (!text)
        return nullptr;
    // Whitespace inside the text goes as well: "a b " becomes "ab". out never gets ahead of p, so
    // no unread byte is overwritten.
    char* out = text;
    for (char* p = text; *p; p++)
        if (!isspace(static_cast<unsigned char>(*p)))
            *out++ = *p;
    *out = '\0';
    return text;
}
