/*
 * Turns a file into one unbroken line of base64 text, optionally with a data URL prefix, and
 * checks file sizes against a limit. The two public readers differ only in the prefix; both
 * measure the file, load it whole, encode it with libb64 and then squeeze out the line breaks in
 * place. A failure yields null and leaves the length argument untouched. On success the caller
 * owns the text and frees it with delete[].
 */
#include "foundation/JXBase64Converter.h"

#include "foundation/jx_utf8.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <new>

// libb64's headers declare C functions without a C++ guard.
extern "C" {
#include <b64/cencode.h>
}

namespace {

const char kTooLarge[] = "文件大小超过限制（最大支持32KB）\n";

// Size of an open file by seeking to its end; -1 when it cannot be told.
long fileSize(FILE* file) {
    // Both seeks matter to callers: after a successful measurement the position is back at the
    // start, so reading can begin at once.
    if (fseek(file, 0, SEEK_END) != 0) {
        return -1;
    }
    long size = ftell(file);
    rewind(file);
    return size;
}

// Encodes the whole file after an optional prefix. libb64 as packaged breaks lines every 72
// characters and ends with a newline; those breaks are dropped so the text fits in one
// attribute value.
char* readAndEncode(char const* path, unsigned long& length, bool allowLarge, bool dataURL) {
    FILE* file = jx_fopen_utf8(path, "rb");
    if (file == nullptr) {
        return nullptr;
    }
    long size = fileSize(file);
    if (size < 0 ||
        (!allowLarge && static_cast<unsigned long>(size) > JXBase64Converter::kMaxEmbeddedSize)) {
        if (size >= 0) {
            fputs(kTooLarge, stderr);
        }
        fclose(file);
        return nullptr;
    }
    // libb64 takes int lengths; the encoded text and its line breaks must fit too.
    if (size > INT_MAX / 2) {
        // With n at most INT_MAX / 2, the base64 text is about 1.43 billion characters and its
        // breaks add some 20 million, still below INT_MAX.
        fclose(file);
        return nullptr;
    }
    size_t n = static_cast<size_t>(size);
    // An empty file is valid input: one byte is allocated, fread returns the 0 asked for, and the
    // result is just the prefix, if any.
    char* data = new (std::nothrow) char[n > 0 ? n : 1];
    if (data == nullptr) {
        fclose(file);
        return nullptr;
    }
    bool complete = fread(data, 1, n, file) == n;
    fclose(file);
    if (!complete) {
        delete[] data;
        return nullptr;
    }
    char prefix[64] = "";
    if (dataURL) {
        char const* type = JXBase64Converter::GetMIMEType(path);
        // The longest prefix, with the fallback type, has 37 characters, so the 64-byte buffer
        // cannot truncate it.
        snprintf(prefix, sizeof prefix, "data:%s;base64,",
                 type != nullptr ? type : "application/octet-stream");
    }
    size_t prefixLength = strlen(prefix);
    size_t encoded = (n + 2) / 3 * 4;
    // Room is needed for the breaks too, although they are dropped later. For n = 100 the text
    // takes 136 characters, one break and a final newline; 136 + 1 + 4 leaves space for these and
    // the terminator.
    size_t room = prefixLength + encoded + encoded / 72 + 4;
    char* out = new (std::nothrow) char[room];
    if (out == nullptr) {
        delete[] data;
        return nullptr;
    }
    memcpy(out, prefix, prefixLength);
    char* code = out + prefixLength;
    base64_encodestate state;
    base64_init_encodestate(&state);
    int written = base64_encode_block(data, static_cast<int>(n), code, &state);
    written += base64_encode_blockend(code + written, &state);
    delete[] data;
    size_t kept = 0;
    // Compacting in place works because kept never passes i.
    for (int i = 0; i < written; i++) {
        if (code[i] != '\n' && code[i] != '\r') {
            code[kept++] = code[i];
        }
    }
    code[kept] = '\0';
    // Counts the base64 characters only, without the prefix or the terminator.
    length = kept;
    return out;
}

} // namespace

char* JXBase64Converter::ReadFileToBase64EncodedDataURL(char const* path, unsigned long& length,
                                                        bool allowLarge) {
    return readAndEncode(path, length, allowLarge, true);
}

char* JXBase64Converter::ReadFileToBase64EncodedBuffer(char const* path, unsigned long& length,
                                                       bool allowLarge) {
    return readAndEncode(path, length, allowLarge, false);
}

char const* JXBase64Converter::GetMIMEType(char const* path) {
    if (path == nullptr) {
        return nullptr;
    }
    char const* dot = strrchr(path, '.');
    if (dot == nullptr) {
        return nullptr;
    }
    // Holds at most 8 lowercased characters, so "photo.PNG" matches "png". A longer extension is
    // cut, which cannot create a false match because the table's entries have at most 4.
    char ext[9];
    size_t i = 0;
    for (; i < 8 && dot[1 + i] != '\0'; i++) {
        ext[i] = static_cast<char>(tolower(static_cast<unsigned char>(dot[1 + i])));
    }
    ext[i] = '\0';
    static const struct {
        char const* ext;
        char const* type;
    } kTypes[] = {
        {"png", "image/png"}, {"jpg", "image/jpeg"},    {"jpeg", "image/jpeg"},
        {"gif", "image/gif"}, {"svg", "image/svg+xml"}, {"webp", "image/webp"},
        {"bmp", "image/bmp"}, {"ico", "image/x-icon"},
    };
    for (auto const& entry : kTypes) {
        if (strcmp(ext, entry.ext) == 0) {
            return entry.type;
        }
    }
    return nullptr;
}

bool JXBase64Converter::IsFileSizeAcceptable(char const* path, unsigned long limit) {
    FILE* file = path != nullptr ? jx_fopen_utf8(path, "rb") : nullptr;
    if (file == nullptr) {
        perror("无法打开文件");
        return false;
    }
    bool ok = IsFileSizeAcceptable(file, limit);
    fclose(file);
    return ok;
}

bool JXBase64Converter::IsFileSizeAcceptable(FILE* file, unsigned long limit) {
    if (file == nullptr) {
        return false;
    }
    long size = fileSize(file);
    // A file of exactly limit bytes passes. The negative test comes first, as -1 cast to unsigned
    // would become a huge size.
    if (size < 0 || static_cast<unsigned long>(size) > limit) {
        fputs(kTooLarge, stderr);
        return false;
    }
    return true;
}
