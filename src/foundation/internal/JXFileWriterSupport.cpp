/*
 * Byte-level output for an XML writer: opening and closing the stream, raw and escaped writes,
 * CDATA sections, formatted text and copying in whole files. Nearly everything funnels into the
 * put overload that takes a length, which skips null streams and empty data. Failures are reported
 * through the caller's error flag, which is set here but never cleared, so a caller can make many
 * calls and test it once. Escaping is one scan shared by a stream version and a callback version.
 */
#include "foundation/internal/JXFileWriterSupport.h"

#include "foundation/JXOutputPath.h"
#include "foundation/JXString.h"
#include "foundation/jx_utf8.h"

#include <cerrno>
#include <cstring>

namespace jxwriter {

FILE* openOutput(JXString* path, bool byteOrderMark, bool* error) {
    if (path == nullptr || path->buffer == nullptr || path->byteLength <= 0) {
        *error = true;
        return nullptr;
    }
    FILE* file = jx_fopen_utf8(path->buffer, "wb");
    if (file == nullptr) {
        JXFileNoteWriteError(errno);
        *error = true;
        return nullptr;
    }
    // A failed write of the mark sets the flag, but the open file is still returned and still has
    // to be closed.
    if (byteOrderMark) {
        put(file, "\xEF\xBB\xBF", 3, error);
    }
    return file;
}

void closeOutput(FILE* file, bool* error) {
    if (file == nullptr || file == stdout) {
        return;
    }
    // Buffered bytes may reach the disk only now, so a full disk can show up here even though
    // every earlier write succeeded.
    if (fclose(file) != 0) {
        JXFileNoteWriteError(errno);
        *error = true;
    }
}

FILE* openPath(JXString** filePath, JXString* path, bool byteOrderMark, bool* error) {
    // Retain comes before release because the new path may be the very string already held, whose
    // last reference would otherwise go first. The path stays stored even when opening then fails.
    if (path != nullptr) {
        path->retain();
    }
    releasePath(filePath);
    *filePath = path;
    return openOutput(path, byteOrderMark, error);
}

void releasePath(JXString** filePath) {
    if (*filePath != nullptr) {
        (*filePath)->release(true);
        *filePath = nullptr;
    }
}

JXString* copyPath(JXString* filePath) {
    // The caller owns the new string.
    return filePath != nullptr ? new JXString(filePath) : nullptr;
}

void put(FILE* file, const char* data, size_t n, bool* error) {
    if (file == nullptr || data == nullptr || n == 0) {
        return;
    }
    // A writer's stream belongs to one thread at a time, so its writes skip the stream's lock;
    // the standard streams, which any thread may print to, keep it.
    bool shared = file == stdout || file == stderr;
    size_t written = shared ? fwrite(data, 1, n, file) : fwrite_unlocked(data, 1, n, file);
    // A short count is the only sign of failure, so errno is noted at once, before another call
    // can change it.
    if (written != n) {
        JXFileNoteWriteError(errno);
        *error = true;
    }
}

void put(FILE* file, const char* text, bool* error) {
    if (text != nullptr) {
        put(file, text, strlen(text), error);
    }
}

void put(FILE* file, JXString* text, bool* error) {
    if (text != nullptr && text->buffer != nullptr && text->byteLength > 0) {
        put(file, text->buffer, static_cast<size_t>(text->byteLength), error);
    }
}

void putCount(FILE* file, const char* text, int count, bool* error) {
    // Exactly count bytes are read without stopping at a NUL, so text must hold at least that
    // many.
    if (text != nullptr && count > 0) {
        put(file, text, static_cast<size_t>(count), error);
    }
}

void putRepeated(FILE* file, const char* text, int32_t count, bool* error) {
    if (file == nullptr || text == nullptr || count <= 0) {
        return;
    }
    // Indentation is written before every element: one write for the whole of it where it
    // fits a small buffer, not one per level.
    size_t n = strlen(text);
    char buf[256];
    // With a four-byte indent, up to 64 levels fit the 256 bytes. No NUL is needed since the
    // length is passed along.
    if (n > 0 && n * static_cast<size_t>(count) <= sizeof(buf)) {
        for (int32_t i = 0; i < count; ++i) {
            memcpy(buf + n * static_cast<size_t>(i), text, n);
        }
        put(file, buf, n * static_cast<size_t>(count), error);
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        put(file, text, n, error);
    }
}

void putCData(FILE* file, const char* text, bool* error) {
    put(file, "<![CDATA[", error);
    if (text != nullptr) {
        // "]]>" cannot stand inside a section: end it after "]]" and start a new one.
        const char* p = text;
        const char* hit;
        while ((hit = strstr(p, "]]>")) != nullptr) {
            put(file, p, static_cast<size_t>(hit - p) + 2, error);
            put(file, "]]><![CDATA[", error);
            // The ">" stays in the input and opens the next section: "a]]>b" becomes
            // "<![CDATA[a]]]]><![CDATA[>b]]>".
            p = hit + 2;
        }
        put(file, p, error);
    }
    put(file, "]]>", error);
}

void putProcessingInstruction(FILE* file, const char* target, const char* data, bool* error) {
    put(file, "<?", error);
    put(file, target, error);
    if (data != nullptr && data[0] != '\0') {
        put(file, " ", error);
        put(file, data, error);
    }
    put(file, "?>", error);
}

namespace {

// Length of the well-formed UTF-8 sequence at p (at most n bytes available) holding a character
// that XML 1.0 allows, or 0 when the bytes there must be dropped.
size_t allowedSequence(const unsigned char* p, size_t n) {
    // The caller handles ASCII itself; a lead byte below 0x80 would yield 0 here.
    unsigned char c = p[0];
    size_t len;
    unsigned int cp;
    if (c < 0xC2) {
        return 0; // continuation byte or overlong two-byte lead
    } else if (c < 0xE0) {
        len = 2;
        cp = c & 0x1Fu;
    } else if (c < 0xF0) {
        len = 3;
        cp = c & 0x0Fu;
    } else if (c < 0xF5) {
        len = 4;
        cp = c & 0x07u;
    } else {
        return 0;
    }
    if (n < len) {
        return 0;
    }
    for (size_t i = 1; i < len; ++i) {
        if ((p[i] & 0xC0u) != 0x80u) {
            return 0;
        }
        // Each continuation byte adds six bits: E2 82 AC gives 2, then 130, then 8364, which is
        // U+20AC.
        cp = (cp << 6) | (p[i] & 0x3Fu);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) {
        return 0; // overlong or beyond Unicode
    }
    // Surrogates and these two noncharacters are well-formed in bit pattern but excluded by XML
    // 1.0.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF) {
        return 0;
    }
    return len;
}

} // namespace

namespace {

// Calls emit(bytes, length) for each piece of the escaped text, in order.
template <typename Emit> void escapeWith(const char* data, size_t n, Emit emit) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
    // Bytes from runStart up to i are unchanged text not yet emitted, so plain stretches go out in
    // one piece. "a<b" emits "a", "&lt;" and "b".
    size_t runStart = 0;
    size_t i = 0;
    while (i < n) {
        unsigned char c = p[i];
        const char* entity = nullptr;
        size_t skip = 0; // bytes dropped or replaced at i
        if (c < 0x80) {
            switch (c) {
            case '"':
                entity = "&quot;";
                break;
            case '&':
                entity = "&amp;";
                break;
            case '<':
                entity = "&lt;";
                break;
            case '>':
                entity = "&gt;";
                break;
            default:
                break;
            }
            if (entity != nullptr || (c < 0x20 && c != '\t' && c != '\n' && c != '\r')) {
                skip = 1;
            }
        } else {
            size_t len = allowedSequence(p + i, n - i);
            if (len == 0) {
                // Only one byte is dropped before scanning resumes, so a broken sequence cannot
                // swallow what follows: E2 82 41 loses two bytes and keeps "A".
                skip = 1;
            } else {
                i += len;
                continue;
            }
        }
        if (skip == 0) {
            ++i;
            continue;
        }
        // This piece is empty when two replaced characters are adjacent or one starts the text, so
        // emit must accept a length of 0.
        emit(data + runStart, i - runStart);
        if (entity != nullptr) {
            emit(entity, strlen(entity));
        }
        i += skip;
        runStart = i;
    }
    emit(data + runStart, n - runStart);
}

} // namespace

void putEscaped(FILE* file, const char* data, size_t n, bool* error) {
    if (file == nullptr || data == nullptr) {
        return;
    }
    escapeWith(data, n, [file, error](const char* d, size_t k) { put(file, d, k, error); });
}

void escapeTo(const char* data, size_t n, void (*emit)(void*, const char*, size_t), void* context) {
    if (data == nullptr) {
        return;
    }
    escapeWith(data, n, [emit, context](const char* d, size_t k) { emit(context, d, k); });
}

size_t formatText(char* buf, size_t size, const char* format, va_list args) {
    buf[0] = '\0';
    // The size must be at least 2, or limit - 1 below would wrap around.
    size_t limit = size - 1; // vsnprintf keeps at most size - 2 bytes and a NUL
    int n = vsnprintf(buf, limit, format, args);
    if (n < 0) {
        // The NUL stored at the start keeps this bounded scan meaningful if formatting failed
        // before writing anything.
        return strnlen(buf, limit - 1);
    }
    size_t len = static_cast<size_t>(n);
    if (len <= limit - 1) {
        return len;
    }
    len = limit - 1;
    // Do not keep the front of a character whose tail was cut off.
    size_t lead = len;
    // Steps back over at most four bytes to the last lead byte. With size 12, len is 10; a
    // three-byte character starting at 8 would need 11, so len becomes 8.
    while (lead > 0 && len - lead < 4) {
        --lead;
        unsigned char c = static_cast<unsigned char>(buf[lead]);
        if ((c & 0xC0u) != 0x80u) {
            size_t need = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            if (lead + need > len) {
                len = lead;
            }
            break;
        }
    }
    buf[len] = '\0';
    return len;
}

bool appendFile(FILE* file, const char* path, bool* error) {
    if (file == nullptr || path == nullptr) {
        return false;
    }
    FILE* in = jx_fopen_utf8(path, "rb");
    if (in == nullptr) {
        return false;
    }
    char block[16384];
    for (;;) {
        size_t got = fread(block, 1, sizeof(block), in);
        // Zero means either end of file or a read error; ferror after the loop tells them apart.
        if (got == 0) {
            break;
        }
        size_t wrote = fwrite(block, 1, got, file);
        if (wrote != got) {
            JXFileNoteWriteError(errno);
            *error = true;
            break;
        }
    }
    if (ferror(in)) {
        *error = true;
    }
    fclose(in);
    // True means only that the source could be opened; read and write failures are reported
    // through the flag.
    return true;
}

} // namespace jxwriter
