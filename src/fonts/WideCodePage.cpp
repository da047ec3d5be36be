#include "fonts/internal/WideCodePage.h"

#include <cctype>
#include <cstring>
#include <string>

namespace widecodes {

namespace {

const CodePage kGBK = {"Adobe-GB1", "GBK-EUC-H", 14};
const CodePage kBig5 = {"Adobe-CNS1", "ETen-B5-H", 15};
const CodePage kShiftJIS = {"Adobe-Japan1", "90ms-RKSJ-H", 17};
const CodePage kUHC = {"Adobe-Korea1", "KSCms-UHC-H", 16};

// A name, in upper case without separators, and the code page it stands for.
struct PageName {
    const char* name;
    const CodePage* page;
};

// Latin names of the system fonts: a font name starting with one.
const PageName kLatinNames[] = {
    {"SIMSUN", &kGBK},          {"NSIMSUN", &kGBK},
    {"SIMHEI", &kGBK},          {"SIMKAI", &kGBK},
    {"SIMFANG", &kGBK},         {"SIMLI", &kGBK},
    {"SIMYOU", &kGBK},          {"KAITI", &kGBK},
    {"FANGSONG", &kGBK},        {"STSONG", &kGBK},
    {"STZHONGSONG", &kGBK},     {"STKAITI", &kGBK},
    {"STFANGSONG", &kGBK},      {"STHEITI", &kGBK},
    {"STXIHEI", &kGBK},         {"STXINWEI", &kGBK},
    {"STLITI", &kGBK},          {"STXINGKAI", &kGBK},
    {"STCAIYUN", &kGBK},        {"STHUPO", &kGBK},
    {"MICROSOFTYAHEI", &kGBK},  {"DENGXIAN", &kGBK},
    {"YOUYUAN", &kGBK},         {"MINGLIU", &kBig5},
    {"PMINGLIU", &kBig5},       {"DFKAISB", &kBig5},
    {"BIAUKAI", &kBig5},        {"MICROSOFTJHENGHEI", &kBig5},
    {"MSMINCHO", &kShiftJIS},   {"MSPMINCHO", &kShiftJIS},
    {"MSGOTHIC", &kShiftJIS},   {"MSPGOTHIC", &kShiftJIS},
    {"MSUIGOTHIC", &kShiftJIS}, {"MEIRYO", &kShiftJIS},
    {"YUMINCHO", &kShiftJIS},   {"YUGOTHIC", &kShiftJIS},
    {"HGMINCHO", &kShiftJIS},   {"HGGOTHIC", &kShiftJIS},
    {"HGPMINCHO", &kShiftJIS},  {"HGPGOTHIC", &kShiftJIS},
    {"HGSMINCHO", &kShiftJIS},  {"HGSGOTHIC", &kShiftJIS},
    {"HEISEIMIN", &kShiftJIS},  {"HEISEIKAKUGO", &kShiftJIS},
    {"RYUMIN", &kShiftJIS},     {"GOTHICBBB", &kShiftJIS},
    {"BATANG", &kUHC},          {"GULIM", &kUHC},
    {"DOTUM", &kUHC},           {"GUNGSUH", &kUHC},
    {"MALGUNGOTHIC", &kUHC},    {"HYSMYEONGJO", &kUHC},
    {"HYMYEONGJO", &kUHC},      {"HYGOTHIC", &kUHC},
};
// Marks of a code page anywhere in a Latin name (KaiTi_GB2312, a maker's "-GBK" suffix).
const PageName kLatinMarks[] = {
    {"GB2312", &kGBK},
    {"GB18030", &kGBK},
    {"GBK", &kGBK},
    {"BIG5", &kBig5},
};

// Words of the type families' native names, in their code page's bytes and in UTF-8: 宋体 黑体
// 楷体 仿宋 隶书 幼圆 华文 方正 雅黑 等线 标宋 魏碑 新魏 书宋 中宋 细黑; 明體 細明 標楷 黑體
// 宋體 圓體 楷體 儷; 明朝 ゴシック ＭＳ 丸ゴ 教科書; 바탕 굴림 돋움 궁서 맑은 명조 고딕.
struct NativeWord {
    const char* inCodePage;
    const char* inUtf8;
    const CodePage* page;
};
const NativeWord kNativeWords[] = {
    {"\xcb\xce\xcc\xe5", "\xe5\xae\x8b\xe4\xbd\x93", &kGBK},
    {"\xba\xda\xcc\xe5", "\xe9\xbb\x91\xe4\xbd\x93", &kGBK},
    {"\xbf\xac\xcc\xe5", "\xe6\xa5\xb7\xe4\xbd\x93", &kGBK},
    {"\xb7\xc2\xcb\xce", "\xe4\xbb\xbf\xe5\xae\x8b", &kGBK},
    {"\xc1\xa5\xca\xe9", "\xe9\x9a\xb6\xe4\xb9\xa6", &kGBK},
    {"\xd3\xd7\xd4\xb2", "\xe5\xb9\xbc\xe5\x9c\x86", &kGBK},
    {"\xbb\xaa\xce\xc4", "\xe5\x8d\x8e\xe6\x96\x87", &kGBK},
    {"\xb7\xbd\xd5\xfd", "\xe6\x96\xb9\xe6\xad\xa3", &kGBK},
    {"\xd1\xc5\xba\xda", "\xe9\x9b\x85\xe9\xbb\x91", &kGBK},
    {"\xb5\xc8\xcf\xdf", "\xe7\xad\x89\xe7\xba\xbf", &kGBK},
    {"\xb1\xea\xcb\xce", "\xe6\xa0\x87\xe5\xae\x8b", &kGBK},
    {"\xce\xba\xb1\xae", "\xe9\xad\x8f\xe7\xa2\x91", &kGBK},
    {"\xd0\xc2\xce\xba", "\xe6\x96\xb0\xe9\xad\x8f", &kGBK},
    {"\xca\xe9\xcb\xce", "\xe4\xb9\xa6\xe5\xae\x8b", &kGBK},
    {"\xd6\xd0\xcb\xce", "\xe4\xb8\xad\xe5\xae\x8b", &kGBK},
    {"\xcf\xb8\xba\xda", "\xe7\xbb\x86\xe9\xbb\x91", &kGBK},
    {"\xa9\xfa\xc5\xe9", "\xe6\x98\x8e\xe9\xab\x94", &kBig5},
    {"\xb2\xd3\xa9\xfa", "\xe7\xb4\xb0\xe6\x98\x8e", &kBig5},
    {"\xbc\xd0\xb7\xa2", "\xe6\xa8\x99\xe6\xa5\xb7", &kBig5},
    {"\xb6\xc2\xc5\xe9", "\xe9\xbb\x91\xe9\xab\x94", &kBig5},
    {"\xa7\xba\xc5\xe9", "\xe5\xae\x8b\xe9\xab\x94", &kBig5},
    {"\xb6\xea\xc5\xe9", "\xe5\x9c\x93\xe9\xab\x94", &kBig5},
    {"\xb7\xa2\xc5\xe9", "\xe6\xa5\xb7\xe9\xab\x94", &kBig5},
    {"\xc4\xd7", "\xe5\x84\xb7", &kBig5},
    {"\x96\xbe\x92\xa9", "\xe6\x98\x8e\xe6\x9c\x9d", &kShiftJIS},
    {"\x83\x53\x83\x56\x83\x62\x83\x4e", "\xe3\x82\xb4\xe3\x82\xb7\xe3\x83\x83\xe3\x82\xaf",
     &kShiftJIS},
    {"\x82\x6c\x82\x72", "\xef\xbc\xad\xef\xbc\xb3", &kShiftJIS},
    {"\x8a\xdb\x83\x53", "\xe4\xb8\xb8\xe3\x82\xb4", &kShiftJIS},
    {"\x8b\xb3\x89\xc8\x8f\x91", "\xe6\x95\x99\xe7\xa7\x91\xe6\x9b\xb8", &kShiftJIS},
    {"\xb9\xd9\xc5\xc1", "\xeb\xb0\x94\xed\x83\x95", &kUHC},
    {"\xb1\xbc\xb8\xb2", "\xea\xb5\xb4\xeb\xa6\xbc", &kUHC},
    {"\xb5\xb8\xbf\xf2", "\xeb\x8f\x8b\xec\x9b\x80", &kUHC},
    {"\xb1\xc3\xbc\xad", "\xea\xb6\x81\xec\x84\x9c", &kUHC},
    {"\xb8\xbc\xc0\xba", "\xeb\xa7\x91\xec\x9d\x80", &kUHC},
    {"\xb8\xed\xc1\xb6", "\xeb\xaa\x85\xec\xa1\xb0", &kUHC},
    {"\xb0\xed\xb5\xf1", "\xea\xb3\xa0\xeb\x94\x95", &kUHC},
};

// Declared charsets.
const PageName kCharSets[] = {
    {"GB2312", &kGBK},       {"GBK", &kGBK},           {"GB18030", &kGBK},   {"CP936", &kGBK},
    {"EUCCN", &kGBK},        {"CHINESEGB2312", &kGBK}, {"BIG5", &kBig5},     {"CP950", &kBig5},
    {"CHINESEBIG5", &kBig5}, {"SHIFTJIS", &kShiftJIS}, {"SJIS", &kShiftJIS}, {"CP932", &kShiftJIS},
    {"HANGUL", &kUHC},       {"HANGEUL", &kUHC},       {"UHC", &kUHC},       {"CP949", &kUHC},
    {"EUCKR", &kUHC},
};

// Letters and digits in upper case, nothing else; "CHARSET" at the end (GB2312_CHARSET)
// dropped when asked.
std::string squeezed(const char* s, int len, bool dropCharSetWord) {
    std::string out;
    for (int i = 0; i < len; ++i) {
        unsigned char c = (unsigned char)s[i];
        if (c < 0x80 && isalnum(c)) {
            out += (char)toupper(c);
        }
    }
    const std::string word = "CHARSET";
    if (dropCharSetWord && out.size() > word.size() &&
        out.compare(out.size() - word.size(), word.size(), word) == 0) {
        out.resize(out.size() - word.size());
    }
    return out;
}

bool isUtf8(const unsigned char* s, int len) {
    for (int i = 0; i < len;) {
        int n = s[i] < 0x80           ? 1
                : (s[i] >> 5) == 0x6  ? 2
                : (s[i] >> 4) == 0xE  ? 3
                : (s[i] >> 3) == 0x1E ? 4
                                      : 0;
        if (n == 0 || i + n > len) {
            return false;
        }
        for (int k = 1; k < n; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) {
                return false;
            }
        }
        i += n;
    }
    return true;
}

// A lead byte of a two-byte character in the code page.
bool isLeadByte(const CodePage* page, unsigned char c) {
    if (page == &kShiftJIS) {
        return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    }
    return c >= 0x81 && c <= 0xFE;
}

// True when one of the page's words stands in the name at a character's start.
bool hasNativeWord(const CodePage* page, const char* s, int len) {
    for (int i = 0; i < len; i += isLeadByte(page, (unsigned char)s[i]) ? 2 : 1) {
        for (const NativeWord& w : kNativeWords) {
            size_t n = strlen(w.inCodePage);
            if (w.page == page && (size_t)(len - i) >= n && !memcmp(s + i, w.inCodePage, n)) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

const CodePage* codePageOfFontName(const char* name, int len) {
    // A subset's tag ("ABCDEF+") and a style after a comma are no part of the family.
    const char* plus = static_cast<const char*>(memchr(name, '+', len));
    if (plus) {
        len -= (int)(plus + 1 - name);
        name = plus + 1;
    }
    const char* comma = static_cast<const char*>(memchr(name, ',', len));
    if (comma) {
        len = (int)(comma - name);
    }
    bool ascii = true;
    for (int i = 0; i < len && ascii; ++i) {
        ascii = (unsigned char)name[i] < 0x80;
    }
    std::string latin = squeezed(name, len, false);
    if (ascii) {
        for (const PageName& n : kLatinNames) {
            if (latin.compare(0, strlen(n.name), n.name) == 0) {
                return n.page;
            }
        }
    } else if (isUtf8((const unsigned char*)name, len)) {
        std::string bytes(name, (size_t)len);
        for (const NativeWord& w : kNativeWords) {
            if (bytes.find(w.inUtf8) != std::string::npos) {
                return w.page;
            }
        }
    } else {
        for (const CodePage* page : {&kGBK, &kBig5, &kShiftJIS, &kUHC}) {
            if (hasNativeWord(page, name, len)) {
                return page;
            }
        }
    }
    // A family the lists lack still says its code page in Latin letters ("..._GB2312").
    for (const PageName& n : kLatinMarks) {
        if (latin.find(n.name) != std::string::npos) {
            return n.page;
        }
    }
    return nullptr;
}

const CodePage* codePageOfCharSet(const char* charSet, int len) {
    // A descriptor's own /CharSet lists glyph names ("/A/B/C"), which name no code page.
    if (memchr(charSet, '/', len)) {
        return nullptr;
    }
    std::string name = squeezed(charSet, len, true);
    for (const PageName& c : kCharSets) {
        if (name == c.name) {
            return c.page;
        }
    }
    return nullptr;
}

const CodePage* codePageOfWindowsCharSet(int number) {
    switch (number) {
    case 128:
        return &kShiftJIS;
    case 129:
        return &kUHC;
    case 134:
        return &kGBK;
    case 136:
        return &kBig5;
    default:
        return nullptr;
    }
}

const char* collectionOfEncodingCMap(const char* cMapName) {
    std::string name = cMapName;
    auto has = [&](const char* part) { return name.find(part) != std::string::npos; };
    if (name.compare(0, 2, "GB") == 0) {
        return kGBK.collection;
    }
    if (has("B5") || name.compare(0, 4, "CNS-") == 0) {
        return kBig5.collection;
    }
    if (has("RKSJ") || name == "EUC-H" || name == "EUC-V") {
        return kShiftJIS.collection;
    }
    if (name.compare(0, 3, "KSC") == 0) {
        return kUHC.collection;
    }
    return nullptr;
}

int languageOfCollection(const char* collection) {
    for (const CodePage* page : {&kGBK, &kBig5, &kShiftJIS, &kUHC}) {
        if (!strcmp(collection, page->collection)) {
            return page->language;
        }
    }
    return 0;
}

} // namespace widecodes
