/*
 * Turns a detected charset name into a CoreFoundation encoding number. The name comes from
 * JXStringDetectEncodeFile or JXStringDetectEncodeData, or from a detector the caller has already
 * fed, and lookUp finds it in the table, with -1 for no answer. ContentTextEncoding goes another
 * way: it takes the name from ContentTextCharSet as a string and searches a shorter list of its
 * own, with UTF-8's number as the fallback.
 */
#include "foundation/JXString2Encoding.h"

#include "foundation/JXString.h"
#include "foundation/JXTextEncoding.h"
#include "foundation/jx_utf8.h"

#include <cstdio>
#include <strings.h>
#include <uchardet/uchardet.h>

// Aliases such as "Shift_JIS" and "SJIS" have a row each with the same number. The array size must
// match the rows: a spare row would have a null charset, which lookUp would hand to strcasecmp.
const UchardetCFStringEncoding UchardetCFStringEncodingArray[42] = {
    {"ASCII", 0x0600},        {"UTF-8", 0x08000100},    {"UTF8", 0x08000100},
    {"UTF-16LE", 0x14000100}, {"UTF-16BE", 0x10000100}, {"UTF-16", 0x0100},
    {"UTF-32LE", 0x1C000100}, {"UTF-32BE", 0x18000100}, {"UTF-32", 0x0C000100},
    {"GB18030", 0x0632},      {"GB2312", 0x0630},       {"GBK", 0x0631},
    {"HZ-GB-2312", 0x0A05},   {"ISO-2022-CN", 0x0830},  {"Big5", 0x0A03},
    {"EUC-TW", 0x0931},       {"x-euc-tw", 0x0931},     {"Shift_JIS", 0x0A01},
    {"SJIS", 0x0A01},         {"EUC-JP", 0x0920},       {"ISO-2022-JP", 0x0820},
    {"EUC-KR", 0x0940},       {"ISO-2022-KR", 0x0840},  {"windows-1250", 0x0501},
    {"windows-1251", 0x0502}, {"windows-1252", 0x0500}, {"windows-1253", 0x0503},
    {"windows-1254", 0x0504}, {"windows-1255", 0x0505}, {"windows-1256", 0x0506},
    {"windows-1257", 0x0507}, {"windows-1258", 0x0508}, {"ISO-8859-1", 0x0201},
    {"ISO-8859-2", 0x0202},   {"ISO-8859-5", 0x0205},   {"ISO-8859-7", 0x0207},
    {"ISO-8859-8", 0x0208},   {"ISO-8859-9", 0x0209},   {"ISO-8859-15", 0x020F},
    {"KOI8-R", 0x0A02},       {"IBM866", 0x041B},       {"MAC-CYRILLIC", 0x0007},
};

namespace {

long lookUp(const char* name) {
    if (name == nullptr || name[0] == '\0') {
        return -1;
    }
    for (const UchardetCFStringEncoding& row : UchardetCFStringEncodingArray) {
        if (strcasecmp(row.charset, name) == 0) {
            return static_cast<long>(row.encoding);
        }
    }
    return -1;
}

} // namespace

long matchEncode(uchardet* detector) {
    if (detector == nullptr) {
        return -1;
    }
    // The name belongs to the detector, so it is looked up before uchardet_delete and only the
    // number outlives it. The caller ends the data with uchardet_data_end beforehand and must not
    // use the detector afterwards.
    long result = lookUp(uchardet_get_charset(detector));
    uchardet_delete(detector);
    return result;
}

int CFStringConvertEncodingToJXString2Encoding(CFStringEncoding) {
    return 4;
}

long JXString2Encoding::FileEncodingAtPath(const char* path) {
    if (path == nullptr) {
        return -1;
    }
    FILE* file = jx_fopen_utf8(path, "r");
    if (file == nullptr) {
        return -1;
    }
    long result = lookUp(JXStringDetectEncodeFile(file));
    fclose(file);
    return result;
}

long JXString2Encoding::FileEncodingOfChar(const char* text) {
    if (text == nullptr || text[0] == '\0') {
        return -1;
    }
    return lookUp(JXStringDetectEncodeData(const_cast<char*>(text)));
}

JXString* JXString2Encoding::ContentTextCharSet(JXString* path) {
    if (path == nullptr || path->buffer == nullptr) {
        return nullptr;
    }
    FILE* file = jx_fopen_utf8(path->buffer, "rb");
    if (file == nullptr) {
        return nullptr;
    }
    const char* name = JXStringDetectEncodeFile(file);
    fclose(file);
    return name != nullptr ? _JXString("%s", name) : nullptr;
}

// A null path, a file that cannot be opened and a charset missing from rows all end in the same
// fallback, so the caller cannot tell them apart. "windows-1251" gives 0x08000100 here but 0x0502
// from FileEncodingAtPath.
CFStringEncoding JXString2Encoding::ContentTextEncoding(JXString* path) {
    struct Row {
        const char* name;
        CFStringEncoding encoding;
    };
    static const Row rows[] = {
        {"gb18030", 0x0632},  {"Big5", 0x0A03},   {"Shift_JIS", 0x0A01}, {"windows-1252", 0x0500},
        {"x-euc-tw", 0x0931}, {"EUC-KR", 0x0940}, {"EUC-JP", 0x0920},
    };
    JXString* name = ContentTextCharSet(path);
    if (name != nullptr && name->buffer != nullptr) {
        for (const Row& row : rows) {
            // uchardet's spelling varies in case ("GB18030"); compare without it.
            if (strcasecmp(row.name, name->buffer) == 0) {
                return row.encoding;
            }
        }
    }
    return 0x08000100;
}
