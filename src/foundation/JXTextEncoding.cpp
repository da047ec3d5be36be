#include "foundation/JXTextEncoding.h"

#include <uchardet/uchardet.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <mutex>
#include <set>
#include <string>

namespace {

constexpr size_t kDetectBytes = 2048;

// Charset names outlive the detector that produced them: callers keep the returned pointer for
// the rest of the run, so each distinct name is kept once in a process-wide set (node storage
// never moves).
const char* internCharsetName(const char* name) {
    static std::mutex mutex;
    static std::set<std::string> names;
    std::lock_guard<std::mutex> lock(mutex);
    return names.insert(name).first->c_str();
}

} // namespace

const char* JXStringDetectEncodeFile(FILE* file) {
    if (file == nullptr || fseek(file, 0, SEEK_SET) != 0) {
        return nullptr;
    }
    char buffer[kDetectBytes] = {};
    size_t got = fread(buffer, 1, sizeof(buffer), file);
    if (got == 0) {
        return nullptr;
    }
    uchardet_t detector = uchardet_new();
    if (detector == nullptr) {
        return nullptr;
    }
    const char* result = nullptr;
    if (uchardet_handle_data(detector, buffer, got) == 0) {
        uchardet_data_end(detector);
        const char* name = uchardet_get_charset(detector);
        // An empty name is uchardet's way of saying it reached no decision.
        if (name != nullptr && name[0] != '\0') {
            result = internCharsetName(name);
        }
    }
    uchardet_delete(detector);
    return result;
}

const char* JXStringDetectEncodePath(const char* path) {
    if (path == nullptr) {
        return nullptr;
    }
    FILE* file = fopen(path, "rt");
    if (file == nullptr) {
        return nullptr;
    }
    const char* name = JXStringDetectEncodeFile(file);
    fclose(file);
    return name;
}

char* charReadFile(FILE* file, unsigned long* length) {
    if (length != nullptr) {
        *length = 0;
    }
    if (file == nullptr || fseek(file, 0, SEEK_END) != 0) {
        return nullptr;
    }
    long size = ftell(file);
    if (size < 0 || fseek(file, 0, SEEK_SET) != 0 ||
        static_cast<unsigned long>(size) >= ULONG_MAX) {
        return nullptr;
    }
    char* data = static_cast<char*>(malloc(static_cast<size_t>(size) + 1));
    if (data == nullptr) {
        return nullptr;
    }
    size_t total = 0;
    while (total < static_cast<size_t>(size)) {
        size_t want = static_cast<size_t>(size) - total;
        if (want > 1024) {
            want = 1024;
        }
        size_t got = fread(data + total, 1, want, file);
        if (got == 0) {
            break;
        }
        total += got;
    }
    data[total] = '\0';
    if (length != nullptr) {
        *length = total;
    }
    fseek(file, 0, SEEK_SET);
    return data;
}

char* _convertData2UTF8(char* data, unsigned long length, unsigned long* outLength,
                        const char* charset) {
    if (outLength != nullptr) {
        *outLength = 0;
    }
    if (charset == nullptr || (data == nullptr && length > 0)) {
        return nullptr;
    }
    iconv_t cd = iconv_open("UTF-8", charset);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return nullptr;
    }
    // Four bytes of UTF-8 per input byte covers every charset iconv knows; the buffer still grows
    // when a converter needs more, so no text is cut.
    if (length > (ULONG_MAX - 16) / 4) {
        iconv_close(cd);
        return nullptr;
    }
    size_t capacity = static_cast<size_t>(length) * 4 + 16;
    char* out = static_cast<char*>(calloc(capacity, 1));
    if (out == nullptr) {
        iconv_close(cd);
        return nullptr;
    }
    char* in = data;
    size_t inLeft = length;
    size_t used = 0;
    bool flushing = false;
    bool ok = true;
    for (;;) {
        char* outPtr = out + used;
        size_t outLeft = capacity - used - 1; // keep one zero behind the text
        size_t rc = flushing ? iconv(cd, nullptr, nullptr, &outPtr, &outLeft)
                             : iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        used = static_cast<size_t>(outPtr - out);
        if (rc != static_cast<size_t>(-1)) {
            if (flushing) {
                break;
            }
            flushing = true; // emit the shift sequence a stateful charset may still owe
            continue;
        }
        if (errno != E2BIG || capacity > SIZE_MAX / 2) {
            ok = false;
            break;
        }
        char* grown = static_cast<char*>(realloc(out, capacity * 2));
        if (grown == nullptr) {
            ok = false;
            errno = ENOMEM;
            break;
        }
        memset(grown + capacity, 0, capacity);
        out = grown;
        capacity *= 2;
    }
    if (!ok) {
        fprintf(stdout, "Error, iconv, %s\n", strerror(errno));
        free(out);
        iconv_close(cd);
        return nullptr;
    }
    iconv_close(cd);
    if (outLength != nullptr) {
        *outLength = used;
    }
    return out;
}

bool JXStringConvert2UTF8File(const char* inPath, const char* outPath) {
    if (inPath == nullptr || outPath == nullptr) {
        return false;
    }
    FILE* input = fopen(inPath, "rb");
    if (input == nullptr) {
        return false;
    }
    unsigned long length = 0;
    char* data = charReadFile(input, &length);
    const char* charset = JXStringDetectEncodeFile(input);
    fprintf(stdout, "input file(%s), length = %d\n", charset != nullptr ? charset : "(null)",
            static_cast<int>(length));

    bool result = false;
    char* converted = nullptr;
    unsigned long convertedLength = 0;
    if (charset != nullptr && data != nullptr) {
        converted = _convertData2UTF8(data, length, &convertedLength, charset);
    }
    free(data);
    if (converted != nullptr && convertedLength > 0) {
        FILE* output = fopen(outPath, "w+");
        if (output != nullptr) {
            // Written by count: a U+0000 in the text must not cut the rest of the file.
            size_t written = fwrite(converted, 1, convertedLength, output);
            result = written == convertedLength;
            if (fclose(output) != 0) {
                result = false;
            }
        }
    }
    free(converted);
    fclose(input);
    return result;
}
