#include "app/JXAppMainCLI.h"

#include "driver/VIVIZOzovavariMultiThread.h"
#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXFileManager.h"
#include "foundation/JXOutputPath.h"
#include "foundation/JXPrintableText.h"
#include "foundation/JXString.h"
#include "foundation/JXSystem.h"
#include "foundation/JXWorkFiles.h"
#include "foundation/jx_alloc.h"
#include "image/ImageLoaders.h"
#include "tools/JXJpeg2PDF.h"
#include "word/JXHTMLDocument.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <mutex>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

char* g_optarg = nullptr;
int g_optind = 0;
char* g_scan = nullptr;

namespace {

// In the form of every other error line; which options there are depends on the mode.
void reportUnknownOption(const char* given) {
    fflush(stdout);
    fprintf(stderr, "Error, unknown option %s; -a MODE -h lists the options of each mode\n",
            JXPrintableText(given).c_str());
}

} // namespace

int g_getopt(int argc, const char** argv, const char* optstring) {
    g_optarg = nullptr;
    if (!g_scan || !*g_scan) {
        if (g_optind == 0)
            g_optind = 1;
        if (g_optind >= argc)
            return -1;
        const char* arg = argv[g_optind];
        if (!arg || arg[0] != '-' || arg[1] == '\0')
            return -1;
        if (strcmp(arg, "--") == 0) {
            ++g_optind;
            return -1;
        }
        // The one long option users type without looking.
        if (strcmp(arg, "--help") == 0 && strchr(optstring, 'h')) {
            ++g_optind;
            return 'h';
        }
        // No other long option is offered: the message names the one given (--version), not
        // its second '-'.
        if (arg[1] == '-') {
            ++g_optind;
            reportUnknownOption(arg);
            return '?';
        }
        g_scan = const_cast<char*>(arg) + 1;
        ++g_optind;
    }
    char c = *g_scan++;
    const char* place = strchr(optstring, c);
    if (!place || c == ':') {
        const char given[] = {'-', c, '\0'};
        reportUnknownOption(given);
        return '?';
    }
    if (place[1] == ':') {
        if (*g_scan) {
            g_optarg = g_scan;
            g_scan = nullptr;
            return c;
        }
        if (g_optind < argc) {
            // A value that is itself an option means the value was forgotten: taking it would
            // swallow that option and convert with something the user did not ask for. A value
            // that has to start with '-' can be attached, as in -w-secret.
            const char* next = argv[g_optind];
            if (next && next[0] == '-' && isalpha((unsigned char)next[1])) {
                fflush(stdout);
                fprintf(stderr,
                        "Error, option requires argument -%c (found the option %s instead)\n", c,
                        JXPrintableText(next).c_str());
                return '?';
            }
            g_optarg = const_cast<char*>(argv[g_optind]);
            ++g_optind;
            return c;
        }
        fflush(stdout);
        fprintf(stderr, "Error, option requires argument -%c\n", c);
        return '?';
    }
    return c;
}

void g_optreset() {
    g_optarg = nullptr;
    g_scan = nullptr;
    g_optind = 0;
}

// ---------------------------------------------------------------- page ranges

namespace {

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && isspace((unsigned char)s[b]))
        ++b;
    while (e > b && isspace((unsigned char)s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// The parts of a page-range text: split at commas, trimmed, empty ones left out.
std::vector<std::string> rangeParts(const char* text) {
    std::vector<std::string> parts;
    const std::string copy(text);
    size_t pos = 0;
    while (pos <= copy.size()) {
        size_t comma = copy.find(',', pos);
        std::string part =
            trim(copy.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
        pos = comma == std::string::npos ? copy.size() + 1 : comma + 1;
        if (!part.empty())
            parts.push_back(part);
    }
    return parts;
}

// A whole text of digits; a value past any page reads as LONG_MAX, which names no page.
bool readDigits(const std::string& text, long* out) {
    if (text.empty())
        return false;
    for (char ch : text)
        if (!isdigit((unsigned char)ch))
            return false;
    errno = 0;
    long v = strtol(text.c_str(), nullptr, 10);
    *out = errno == ERANGE ? LONG_MAX : v;
    return true;
}

// The pages one part asks for, before the document is known: first to last (LONG_MAX for an
// open end) by step. False for a part no document could read: not a keyword, a number or two
// numbers joined by '-' with either end left open, or a range that runs backwards.
bool readRangePart(const std::string& part, long* first, long* last, long* step) {
    std::string key = part;
    for (auto& ch : key)
        ch = (char)tolower((unsigned char)ch);
    *first = 1, *last = LONG_MAX, *step = 1;
    if (key == "odd" || key == "even" || key == "all") {
        *first = key == "even" ? 2 : 1;
        *step = key == "all" ? 1 : 2;
        return true;
    }
    size_t dash = part.find('-');
    if (dash == std::string::npos) {
        if (!readDigits(part, first))
            return false;
        *last = *first;
        return true;
    }
    std::string left = trim(part.substr(0, dash)), right = trim(part.substr(dash + 1));
    if ((!left.empty() && !readDigits(left, first)) || (!right.empty() && !readDigits(right, last)))
        return false;
    return *last >= *first;
}

} // namespace

std::string malformedPageRangePart(const char* text) {
    long first, last, step;
    for (const std::string& part : rangeParts(text ? text : ""))
        if (!readRangePart(part, &first, &last, &step))
            return part;
    return std::string();
}

int parsePageRanges(const char* text, int32_t* pages, int capacity, int pageCount, int* count,
                    std::string* badPart) {
    if (!text || !pages || !count || capacity < 1 || pageCount < 1)
        return -1;
    *count = 0;
    std::vector<bool> taken((size_t)pageCount + 1, false);
    for (const std::string& part : rangeParts(text)) {
        long first, last, step;
        if (!readRangePart(part, &first, &last, &step)) {
            if (badPart)
                *badPart = part;
            return -2;
        }
        // A closed end past the last page is cut there; a part that then names no page of
        // this document is a slip, never a silent page 1.
        last = std::min(last, (long)pageCount);
        if (first < 1 || first > last) {
            if (badPart)
                *badPart = part;
            return -1;
        }
        for (long p = first; p <= last; p += step) {
            if (taken[(size_t)p])
                continue; // a page named twice is converted once, where first named
            if (*count >= capacity)
                return -1;
            taken[(size_t)p] = true;
            pages[(*count)++] = (int32_t)p;
        }
    }
    return 0;
}

// ---------------------------------------------------------------- image folder

bool str_ends_with(const char* text, const char* suffix) {
    if (!text || !suffix)
        return false;
    size_t n = strlen(text), m = strlen(suffix);
    return n >= m && memcmp(text + n - m, suffix, m) == 0;
}

bool is_absolute_path(const char* path) {
    if (!path)
        return false;
    if (path[0] == '/' || path[0] == '\\')
        return true;
    return isalpha((unsigned char)path[0]) && path[1] == ':';
}

void removeTrailingSlash(const char* path, char* output, size_t size) {
    if (!path || !output || size == 0)
        return;
    size_t n = strlen(path);
    if (n > 0 && (path[n - 1] == '/' || path[n - 1] == '\\')) {
        if (n >= size) {
            fprintf(stderr,
                    "Error, [RemoveTrailingSlash]Output size is too small to hold the result.\n");
            return;
        }
        memcpy(output, path, n - 1);
        output[n - 1] = '\0';
        return;
    }
    if ((size_t)snprintf(output, size, "%s", path) >= size)
        fprintf(stderr, "Error, [RemoveTrailingSlash]Output size is too small (truncated).\n");
}

bool naturalNameLess(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        unsigned char x = (unsigned char)a[i], y = (unsigned char)b[j];
        if (isdigit(x) && isdigit(y)) {
            size_t i0 = i, j0 = j;
            while (i0 < a.size() && a[i0] == '0')
                ++i0;
            while (j0 < b.size() && b[j0] == '0')
                ++j0;
            size_t i1 = i0, j1 = j0;
            while (i1 < a.size() && isdigit((unsigned char)a[i1]))
                ++i1;
            while (j1 < b.size() && isdigit((unsigned char)b[j1]))
                ++j1;
            if (i1 - i0 != j1 - j0)
                return i1 - i0 < j1 - j0;
            int c = a.compare(i0, i1 - i0, b, j0, j1 - j0);
            if (c != 0)
                return c < 0;
            i = i1, j = j1;
            continue;
        }
        if (x != y)
            return x < y;
        ++i, ++j;
    }
    if (i < a.size() || j < b.size())
        return j < b.size();
    return a < b; // equal in value ("p01", "p1"): any fixed order
}

namespace {

// Names a JPEG may have that the scan does not take.
const char* const kOtherJpegSuffixes[] = {".jfif", ".jpe", ".jif"};

// Why a file is left out for its name.
std::string notTakenForItsName(const std::string& lower, const char* const* suffixes,
                               int suffixCount) {
    for (const char* jpeg : kOtherJpegSuffixes)
        if (str_ends_with(lower.c_str(), jpeg))
            return "a JPEG name this mode does not take: rename it .jpg";
    std::string why = "not named as an image this mode takes (";
    for (int i = 0; i < suffixCount; ++i)
        why += std::string(i > 0 ? ", " : "") + suffixes[i];
    return why + ")";
}

} // namespace

int scanImageFiles(const char* folder, char*** paths, int* count, const char* const* suffixes,
                   int suffixCount, std::vector<JXLeftOutFile>* leftOut) {
    if (paths)
        *paths = nullptr;
    if (count)
        *count = 0;
    if (leftOut)
        leftOut->clear();
    if (!folder || !paths || !count)
        return 1;
    char base[2048] = {0};
    removeTrailingSlash(folder, base, sizeof(base));
    DIR* dir = opendir(base);
    if (!dir)
        return 1; // errno tells why; the caller names the folder
    // Closed on every way out, a failure thrown included.
    std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, closedir);
    auto leaveOut = [&](const std::string& path, const std::string& why) {
        if (leftOut)
            leftOut->push_back({path, why});
    };
    const char* const folderReason = "a folder: what it holds is not read";
    while (struct dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        // Hidden names are no pictures of the folder: ".", "..", the ".DS_Store" and the
        // "._IMG_0001.jpg" resource forks macOS leaves beside every file, editors' copies.
        if (name[0] == '.')
            continue;
        const std::string whole = std::string(base) + "/" + name;
        char full[2048];
        if ((size_t)snprintf(full, sizeof(full), "%s%s%s", base, "/", name) >= sizeof(full)) {
            leaveOut(whole, "its path is too long"); // a cut path would name another file
            continue;
        }
        // A folder, or one reached through a link, is no image. A FIFO, a device or a dangling
        // link named like an image is listed: the converter checks each file before it opens
        // one and names it among the skipped images, so that the run says everything it left
        // out in one line.
        struct stat st;
        if (entry->d_type == DT_DIR ||
            (entry->d_type != DT_REG && stat(full, &st) == 0 && S_ISDIR(st.st_mode))) {
            leaveOut(whole, folderReason);
            continue;
        }
        std::string lower(name);
        for (auto& ch : lower)
            ch = (char)tolower((unsigned char)ch);
        bool match = false;
        for (int i = 0; i < suffixCount && !match; ++i)
            match = str_ends_with(lower.c_str(), suffixes[i]);
        if (!match) {
            leaveOut(whole, notTakenForItsName(lower, suffixes, suffixCount));
            continue;
        }
        // A TIFF makes the page of its first frame alone.
        if (leftOut &&
            (str_ends_with(lower.c_str(), ".tif") || str_ends_with(lower.c_str(), ".tiff"))) {
            const int frames = agg_tiff_frame_count(full);
            if (frames > 1)
                leaveOut(whole, "its frames 2 to " + std::to_string(frames) +
                                    ": a TIFF makes the page of its first frame alone");
        }
        // A list cut short would make a PDF of some of the images: memory that ran out fails
        // the run instead.
        char** grown = (char**)jx_try_realloc(*paths, sizeof(char*) * (size_t)(*count + 1));
        if (!grown)
            throw std::bad_alloc();
        *paths = grown;
        const size_t bytes = strlen(full) + 1;
        char* copy = static_cast<char*>(jx_try_malloc(bytes));
        if (!copy)
            throw std::bad_alloc();
        memcpy(copy, full, bytes);
        (*paths)[(*count)++] = copy;
    }
    closer.reset();
    // Pages follow the names, not the order the file system happens to list them in.
    std::sort(*paths, *paths + *count,
              [](const char* x, const char* y) { return naturalNameLess(x, y); });
    if (leftOut)
        std::sort(leftOut->begin(), leftOut->end(),
                  [](const JXLeftOutFile& x, const JXLeftOutFile& y) {
                      return naturalNameLess(x.path, y.path);
                  });
    return 0;
}

std::string leftOutFilesMessage(const std::vector<JXLeftOutFile>& leftOut) {
    // The reasons in the order their first file comes.
    std::vector<std::string> reasons;
    for (const JXLeftOutFile& f : leftOut)
        if (std::find(reasons.begin(), reasons.end(), f.why) == reasons.end())
            reasons.push_back(f.why);
    std::string line;
    for (const std::string& why : reasons) {
        line += line.empty() ? "" : "; ";
        bool first = true;
        for (const JXLeftOutFile& f : leftOut)
            if (f.why == why) {
                line += (first ? "" : ", ") + f.path;
                first = false;
            }
        line += " (" + why + ")";
    }
    return line;
}

// ---------------------------------------------------------------- usage

namespace {

const char* const kUsageGeneral[] = {
    "VIVIZOzovavari - Convert PDF to Word/Excel/PPT, etc.",
    "Usage: VIVIZOzovavari -a MODE [options]",
    "Where options are:",
    " -a                [app]The modes: \"VAD2Ivivi\" (PDF to docx, html, txt, pptx, xlsx, csv), "
    "\"Images2PDF\", \"Text2Word\"",
    " -h                [help]print this help message",
    "Each mode has its own options: VIVIZOzovavari -a VAD2Ivivi -h (or -a Images2PDF -h, "
    "-a Text2Word -h) lists them.",
    "Exit status: 0 when the output was written, 1 on any error, 128 + N when stopped by signal N.",
};

const char* const kUsageVAD2Ivivi[] = {
    "VIVIZOzovavari - Convert PDF to Word/Excel/PPT, etc.",
    "Usage: VIVIZOzovavari -a VAD2Ivivi -i input.pdf [options] [-o output.docx]",
    "Where options are:",
    " -a VAD2Ivivi",
    " -i input.pdf              [input]the one PDF file to convert (one per run)",
    " -w password               [input password]password to open this file",
    " -o output.docx            [output]write conversion output to file path; default: the "
    "input's name with the format's suffix",
    " -p 1-3,5                  [options]pages to convert: numbers, ranges, \"odd\", \"even\", "
    "\"all\"; default: all",
    " -f format                 [options]one output format: docx, html, txt, pptx, xlsx, csv; "
    "default: the output's suffix, else docx",
    " -t threads                [options]number of threads = {1 ~ 20, 2(default)}",
    " -x                        [options]xlsx and csv, merge multi-sheets into one sheet",
    " -l mode                   [options]html, layout mode = {0: Exact page layout(default), 1: "
    "Text flow layout}",
    " -e mode                   [options]html, text flow paragraph = {0: Insert line "
    "break(default), 1: First line indentation}",
    " -b 0|1                    [options]html, navigation bar = {0: No navigation bar, 1: Have "
    "navigation bar(default)}",
    " -m mode                   [options]html, merge resources = {0: Do not merge(default), 1: "
    "Merge CSS and JS files,",
    "                                                             2: Merge CSS and JS and Small "
    "Images, 3: Merge CSS and JS and All Images}",
    " -z                        [options]html, package as a zip file (output.html.zip)",
    " -d dpi                    [options]image, image dpi = {72 ~ 600, 300(default)}; page "
    "images are not written, so no format takes it",
    " -h                        [help]print this help message",
    "Outputs: docx, txt, pptx, xlsx are one file; html and csv are a folder (html with -z: a zip "
    "holding that folder). An existing output is replaced once the new one is complete.",
};

const char* const kImgInput = " -i folder                 [input]the source images folder";
const char* const kImgOutput = " -o output.pdf             [output]write conversion output to "
                               "file path";
const char* const kImgMargin = " -m margin                 [options]margins size in inches "
                               "(specify 'mm' for millimeters); default:0";
const char* const kImgOrientation = " -n orientation            [options]Paper Orientation : "
                                    "\"portrait\", \"landscape\", \"auto\"; default:\"auto\"";
const char* const kImgWidth = " -w width                  [options]Paper size, width in inches; "
                              "valid when Paper is none";
const char* const kImgHeight = " -l height                 [options]Paper size, height in "
                               "inches; valid when Paper is none";
const char* const kImgPaper =
    " -p size                   [options]Paper : \"A0\", \"A1\", \"A2\", \"A3\", \"A4\", \"A5\", "
    "\"A6\", \"A7\", \"A8\", \"A9\", \"A10\", \"3x5\", \"4x6\", \"5x7\", \"Letter\", \"Legal\", "
    "\"Junior\", \"Ledger\", \"Tabloid\", \"auto\", \"none\" (-w and -l); default: A4";
const char* const kHelp = " -h                        [help]print this help message";

const char* const kUsageImages2PDF[] = {
    "VIVIZOzovavari - Convert PDF to Word/Excel/PPT, etc.",
    "Usage: VIVIZOzovavari -a Images2PDF -i images-folder -o output.pdf [options]",
    "The images (jpg, jpeg, png, gif, tif, tiff, bmp, ico) become pages in name order (page2 "
    "before page10); hidden files (names starting with a dot) are left out.",
    "Where options are:",
    " -a Images2PDF",
    kImgInput,
    kImgOutput,
    kImgMargin,
    " -z scale                  [options]\"fit\",\"fw\",\"fh\",\"reduce\",\"rw\",\"rh\",\"none\"; "
    "default:\"fit\"",
    " -r crop                   [options]\"none\",\"height\",\"width\",\"both\"; checked, no "
    "effect yet; default:\"none\"",
    " -t title                  [options]default: none",
    " -u author                 [options]default: none",
    " -k keywords               [options]default: none",
    " -s subject                [options]default: \"Generated from images\"",
    " -c creator                [options]default: \"Rerez2IVO by Tarnwick\"",
    kImgOrientation,
    kImgWidth,
    kImgHeight,
    kImgPaper,
    kHelp,
};

const char* const kUsageText2Word[] = {
    "VIVIZOzovavari - Convert PDF to Word/Excel/PPT, etc.",
    "Usage: VIVIZOzovavari -a Text2Word -i input.txt -o output.docx [options]",
    "Where options are:",
    " -a Text2Word",
    " -i input.txt              [input]the source text file",
    " -o output.docx            [output]write the Word document to file path",
    " -m margin                 [options]margins size in inches (specify 'mm' for millimeters); "
    "default:0.5",
    kImgOrientation,
    kImgWidth,
    kImgHeight,
    kImgPaper,
    " -b font name              [options]Font Name : Arial(default), Calibri, Courier, Times New "
    "Roman, Helvetica, Verdana, Tahoma, Consolas, MS Mincho, MS Gothic, Gulim, Batang, Fraktur, "
    "Schwabacher, Palatino, Bookman Old Style, Garamond, 宋体(SimSun), 黑体(SimHei), "
    "仿宋(FangSong), 楷体(KaiTi), 微软雅黑(Microsoft YaHei)",
    " -d font size              [options]Font Size in points : 1 ~ 1638 (default is 12)",
    " -e columns                [options]Columns : 1 ~ 10 (default is 1)",
    kHelp,
};

template <size_t N> void printLines(const char* const (&lines)[N]) {
    for (const char* line : lines)
        printf("%s\n", line);
}

struct Paper {
    const char* name;
    double width, height;
};
const Paper kPapers[] = {
    {"A0", 33.11, 46.81}, {"A1", 23.39, 33.11}, {"A2", 16.54, 23.39}, {"A3", 11.69, 16.54},
    {"A4", 8.27, 11.69},  {"A5", 5.83, 8.27},   {"A6", 4.13, 5.83},   {"A7", 2.91, 4.13},
    {"A8", 2.05, 2.91},   {"A9", 1.46, 2.05},   {"A10", 1.02, 1.46},  {"3x5", 3, 5},
    {"4x6", 4, 6},        {"5x7", 5, 7},        {"Letter", 8.5, 11},  {"Legal", 8.5, 14},
    {"Junior", 8.5, 5},   {"Ledger", 17, 11},   {"Tabloid", 11, 17},
};

// 1 for a paper of the table (sizes set), 2 for "auto", 3 for "none" (the sizes stay those of
// -w and -l), 0 for an unknown name.
int lookUpPaper(const char* name, double* width, double* height) {
    if (strcmp(name, "auto") == 0)
        return 2;
    if (strcasecmp(name, "none") == 0)
        return 3;
    for (const auto& p : kPapers) {
        if (strcasecmp(name, p.name) == 0) {
            *width = p.width;
            *height = p.height;
            return 1;
        }
    }
    return 0;
}

// A decimal number, the whole text: digits with at most one '.', '-' before them for a
// negative one. false for anything else: blanks, '+', hexadecimal ("0x10"), exponents, "inf"
// and "nan", all of which strtod would take.
bool readNumber(const char* text, double* value) {
    if (!text)
        return false;
    const char* digits = text + (*text == '-');
    const size_t length = strlen(digits);
    if (strspn(digits, "0123456789.") != length || strcspn(digits, "0123456789") == length ||
        strchr(digits, '.') != strrchr(digits, '.'))
        return false;
    errno = 0;
    double v = strtod(text, nullptr);
    if (errno == ERANGE)
        return false;
    *value = v;
    return true;
}

// A margin in inches, or in millimetres with "mm" after the number; false for anything else
// and for a negative margin.
bool readMargin(const char* text, double* inches) {
    std::string number = text ? text : "";
    bool mm = number.size() > 2 && number.compare(number.size() - 2, 2, "mm") == 0;
    if (mm)
        number.resize(number.size() - 2);
    double v = 0;
    if (!readNumber(number.c_str(), &v) || v < 0)
        return false;
    *inches = mm ? v / 25.4 : v;
    return true;
}

// Every failure ends in this one line on standard error; the process status is then 1. The
// names it holds are printed with their control characters escaped: none can break the line.
int fail(const std::string& text) {
    fflush(stdout);
    fprintf(stderr, "Error, %s\n", JXPrintableText(text).c_str());
    return 1;
}

// A line that qualifies a run that succeeded; nothing for an empty text.
void warn(const std::string& text) {
    if (text.empty())
        return;
    fflush(stdout);
    fprintf(stderr, "Warning, %s\n", JXPrintableText(text).c_str());
}

// What a run that succeeded on a damaged file must say of it: one line naming the file and how
// many pages were read. Empty for a sound file.
std::string damageWarning(const std::string& file, const VIVIZOzovavariRunDamage& damage) {
    if (!damage.repaired && damage.unreadable == 0)
        return std::string();
    std::string text =
        file + " is damaged" + (damage.repaired ? " and was repaired to be read" : "");
    int read = damage.pages - damage.unreadable;
    if (damage.unreadable == 0)
        return text + ": " + std::to_string(read) + (read == 1 ? " page" : " pages") +
               " converted; what the damage took is not in the output";
    // The pages are counted, not named: where a damaged tree lost a page, the ones after it
    // move up, and a number would name the wrong one.
    return text + ": " + std::to_string(read) + " of the " + std::to_string(damage.pages) +
           " pages could be read; the " + (damage.unreadable == 1 ? "other is" : "others are") +
           " left empty in the output";
}

// The lines a run that succeeded must add for pages whose own content was damaged: one for
// each page, naming it and what happened to it, and beyond a screenful one line for the rest.
std::vector<std::string> damagedPageWarnings(const std::string& file,
                                             const VIVIZOzovavariRunDamage& damage) {
    const size_t shown = 10;
    const std::string loss = "; what the damage took is not in the output";
    std::vector<std::string> lines;
    const std::vector<VIVIZOzovavariDamagedPage>& pages = damage.damagedPages;
    for (size_t i = 0; i < pages.size() && i < shown; i++) {
        const std::string page = "page " + std::to_string(pages[i].page);
        lines.push_back(file + " is damaged: " +
                        (pages[i].unreadable ? "the content of " + page + " could not be read"
                         : pages[i].unclosed ? "the content of " + page + " holds an unclosed " +
                                                   pages[i].unclosed
                                             : "the content stream of " + page +
                                                   " could not be decoded to its end") +
                        loss);
    }
    if (pages.size() > shown) {
        const size_t more = pages.size() - shown;
        lines.push_back(file + " is damaged: the content of " + std::to_string(more) +
                        (more == 1 ? " more page" : " more pages") +
                        " could not be read in full" + loss);
    }
    return lines;
}

// The line a run that succeeded must add for fonts whose own data was damaged: the first,
// named with its page and what of it was damaged, and how many more there are.
std::string damagedFontWarning(const std::string& file, const VIVIZOzovavariRunDamage& damage) {
    const std::vector<VIVIZOzovavariDamagedFont>& fonts = damage.damagedFonts;
    if (fonts.empty())
        return std::string();
    const VIVIZOzovavariDamagedFont& f = fonts[0];
    std::string text = file + " is damaged: the " + f.what + " of the font " + f.name +
                       " on page " + std::to_string(f.page) + " " + f.how;
    if (fonts.size() > 1) {
        const size_t more = fonts.size() - 1;
        text += ", and " + std::to_string(more) + (more == 1 ? " more font is" : " more fonts are") +
                " damaged";
    }
    return text + "; what the damage took is not in the output";
}

// The lines a run that succeeded must add for pictures left out as too large to hold: one for
// each, naming it, its page and its size, and beyond a screenful one line for the rest.
std::vector<std::string> leftOutPictureWarnings(const std::string& file,
                                                const VIVIZOzovavariRunDamage& damage) {
    const size_t shown = 10;
    std::vector<std::string> lines;
    const std::vector<VIVIZOzovavariLeftOutPicture>& pictures = damage.leftOutPictures;
    for (size_t i = 0; i < pictures.size() && i < shown; i++) {
        const VIVIZOzovavariLeftOutPicture& p = pictures[i];
        lines.push_back(file + ": the picture " + (p.name.empty() ? "" : p.name + " ") +
                        "on page " + std::to_string(p.page) +
                        (p.undecodable ? " cannot be decoded (" : " is too large to hold (") +
                        std::to_string(p.width) + " x " + std::to_string(p.height) +
                        " pixels); it is left out");
    }
    if (pictures.size() > shown) {
        const size_t more = pictures.size() - shown;
        lines.push_back(file + ": " + std::to_string(more) +
                        (more == 1 ? " more picture is" : " more pictures are") +
                        " too large to hold or cannot be decoded; left out");
    }
    return lines;
}

// A whole number from lo to hi, the range the help states for the option; otherwise the error
// line names the option, its value and the range, and the result is false.
bool readWholeInRange(char option, const char* text, const char* what, long lo, long hi,
                      int* value) {
    double v = 0;
    if (!readNumber(text, &v) || v < lo || v > hi || v != (double)(long)v) {
        fail(std::string("-") + option + " " + (text ? text : "") + ": the " + what +
             " is a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
        return false;
    }
    *value = (int)v;
    return true;
}

// A value outside an option's table: the usage, then the option and the value on standard
// error. The mode then stops without converting; a silent default would write something the
// user did not ask for.
void reportBadValue(JXPDF2AllConverterType mode, char option, const char* what, const char* value) {
    JXAppMainCLI::usage(mode);
    fprintf(stderr, "Error, Invalid %s \"%s\" for option -%c.\n", what,
            JXPrintableText(value ? value : "").c_str(), option);
}

// Echoes a path option. A missing one shows the mode's usage; a missing or empty one (-o "")
// says which option it is and what it names, and stops the mode.
bool echoRequiredPath(JXPDF2AllConverterType mode, const char* label, char option, const char* path,
                      const char* what) {
    printf("%s: \"%s\"\n", label, JXPrintableText(path ? path : "").c_str());
    if (path && *path)
        return true;
    if (!path)
        JXAppMainCLI::usage(mode);
    fail(std::string("-") + option + (path ? " is empty" : " is missing") + ": name " + what);
    return false;
}

// Each option is given once: of two values one would be dropped without a word (two outputs,
// two formats, two modes), so a second one stops the mode before any work.
class OnceEach {
public:
    // False, after the error line, when the option was given before. Results of the scanner
    // that are no option ('?') pass.
    bool take(int c) {
        if (c <= 0 || c >= 128 || c == '?')
            return true;
        if (seen_[c]) {
            if (values_[c] && g_optarg)
                fail(std::string("-") + (char)c + " is given twice (\"" + values_[c] + "\", \"" +
                     g_optarg + "\")" + (c == 'i' ? ": one input per run" : ": give it once"));
            else
                fail(std::string("-") + (char)c + " is given twice: give it once");
            return false;
        }
        seen_[c] = true;
        values_[c] = g_optarg;
        return true;
    }

private:
    bool seen_[128] = {};
    const char* values_[128] = {};
};

} // namespace

void JXAppMainCLI::usage(JXPDF2AllConverterType type) {
    switch (type) {
    case JXPDF2AllConverterType_VAD2Ivivi:
        printLines(kUsageVAD2Ivivi);
        break;
    case JXPDF2AllConverterType_Images2PDF:
        printLines(kUsageImages2PDF);
        break;
    case JXPDF2AllConverterType_Text2Word:
        printLines(kUsageText2Word);
        break;
    default:
        printLines(kUsageGeneral);
        break;
    }
    printf("\n");
    fflush(stdout);
}

// ---------------------------------------------------------------- object and dispatch

JXAppMainCLI::JXAppMainCLI() {
    JXAutoReleasePoolManager::SharedInstance()->beginPool();
    converter_ = new JXPDF2AllConverter(this);
}

JXAppMainCLI::~JXAppMainCLI() {
    delete converter_;
    converter_ = nullptr;
    JXAutoReleasePoolManager::SharedInstance()->endPool();
}

int JXAppMainCLI::runMain(int argc, const char** argv) {
    g_optind = 0;
    for (;;) {
        int c = g_getopt(argc, argv, "a:h");
        if (c == 'a')
            break;
        if (c == 'h') {
            usage(JXPDF2AllConverterType_General);
            return 0;
        }
        if (c == '?' || c == -1) {
            // The scanner has named a bad option; otherwise say what is missing.
            usage(JXPDF2AllConverterType_General);
            if (c == '?')
                return 1;
            if (g_optind < argc)
                return fail(std::string("unexpected argument \"") + argv[g_optind] +
                            "\" before -a: the mode and its options come first");
            return fail("no mode given: name one with -a (VAD2Ivivi, Images2PDF or Text2Word)");
        }
    }
    const char* mode = g_optarg ? g_optarg : "";
    if (strcasecmp(mode, "VAD2Ivivi") == 0)
        return runMain_VAD2Ivivi(argc, argv);
    if (strcasecmp(mode, "Images2PDF") == 0)
        return runMain_Images2PDF(argc, argv);
    if (strcasecmp(mode, "Text2Word") == 0)
        return runMain_Text2Word(argc, argv);
    usage(JXPDF2AllConverterType_General);
    return fail(std::string("unknown mode \"") + mode +
                "\": the modes are VAD2Ivivi, Images2PDF and Text2Word");
}

// ---------------------------------------------------------------- VAD2Ivivi

namespace {

// The formats an output suffix or -f may name: those this program writes. The page-image
// formats are refused before any work, since no exporter draws pages.
const char* const kFormats[] = {"docx", "pptx", "xlsx", "html", "csv", "txt"};
const char* const kFormatList = "docx, html, txt, pptx, xlsx, csv";
// Suffixes that name a format of their own, which -f may not contradict: a txt file named
// y.docx is no Word document whatever its name says.
const char* const kOtherFormatSuffixes[] = {"pdf", "jpg", "jpeg", "png",
                                            "bmp", "gif", "tif",  "tiff"};

// The numeric options and the ranges their help states.
struct RangeOption {
    char letter;
    const char* what;
    int lo, hi;
    int JXPDFOptionsCommandLine::*field;
};
const RangeOption kRangeOptions[] = {
    {'t', "number of threads", 1, 20, &JXPDFOptionsCommandLine::threadCount},
    {'d', "image resolution in dpi", 72, 600, &JXPDFOptionsCommandLine::dpi},
    {'l', "HTML layout mode", 0, 1, &JXPDFOptionsCommandLine::htmlLayoutMode},
    {'e', "HTML paragraph mode", 0, 1, &JXPDFOptionsCommandLine::htmlTextFlowParagraph},
    {'b', "HTML navigation bar setting", 0, 1, &JXPDFOptionsCommandLine::htmlNavigationBar},
    {'m', "HTML resource merging mode", 0, 3, &JXPDFOptionsCommandLine::htmlMergeResources},
};

// Options that only some formats read: given with another format they would be dropped
// without a word.
struct FormatOption {
    const char* letters;
    const char* formats; // the formats, each between blanks
    const char* named;
};
const FormatOption kFormatOptions[] = {
    {"lebmz", " html ", "html output only"},
    {"x", " xlsx csv ", "xlsx and csv output only"},
    // The resolution of page images, which no format this program writes draws.
    {"d", " ", "page images only, which this program does not write"},
};

// The first option in given that the format does not read, with the reason; "" when none.
std::string optionNotForFormat(const std::string& given, const char* format) {
    for (const FormatOption& o : kFormatOptions) {
        if (strstr(o.formats, (" " + std::string(format) + " ").c_str()))
            continue;
        for (char c : given)
            if (strchr(o.letters, c))
                return std::string("-") + c + " applies to " + o.named + "; this output is " +
                       format;
    }
    return std::string();
}

// The folder of templates, CMaps and viewer files beside the program, when it is missing;
// "" when it is there.
std::string missingResourceFolder() {
    char folder[4096] = {0};
    JXSystemGetAppExePath(folder, sizeof(folder));
    std::string path = std::string(folder) + "/Resources.bundle";
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return std::string();
    return path;
}

std::string malformedRangeMessage(const char* text, const std::string& part) {
    return std::string("-p ") + (text ? text : "") + ": \"" + part +
           "\" is malformed; a part is a page number (5), a range with its first page first "
           "(2-4, 5-, -3), odd, even or all";
}

// Refuses an output that needs the resource folder when it is missing, naming the folder.
bool resourcesPresent(const std::string& output) {
    std::string missing = missingResourceFolder();
    if (missing.empty())
        return true;
    fail("cannot write " + output + ": the resource folder " + missing +
         " is missing (copy it beside the program)");
    return false;
}

// The format a suffix or -f names, without regard to case; null for none.
const char* knownFormat(const char* text) {
    for (const char* known : kFormats)
        if (text && strcasecmp(text, known) == 0)
            return known;
    return nullptr;
}

// Whether a suffix names a format, one this program writes or another.
bool namesAFormat(const std::string& suffix) {
    if (knownFormat(suffix.c_str()))
        return true;
    for (const char* other : kOtherFormatSuffixes)
        if (strcasecmp(suffix.c_str(), other) == 0)
            return true;
    return false;
}

// The suffix of the path's last name, from its dot on (".docx"); "" when it has none.
std::string suffixOf(const std::string& path) {
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    return path.substr(dot);
}

// An output named "." or ".." (or ending in "/." or "/..") names a folder by where it is: the
// run takes the folder's own path, so that the messages name it and the work folder goes
// beside it rather than inside the output it is to replace (cd out.csv, then -o .). Unchanged
// otherwise, or when there is no such folder.
std::string outputNamedByItself(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    if (last != "." && last != "..")
        return path;
    char* real = realpath(path.c_str(), nullptr);
    if (!real)
        return path;
    std::string named = real;
    free(real);
    return named;
}

// What a file that is no PDF looks like, from its first bytes.
std::string lookOf(const std::string& path) {
    unsigned char head[512] = {0};
    size_t n = 0;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        n = fread(head, 1, sizeof(head), f);
        fclose(f);
    }
    auto starts = [&](const char* magic, size_t len) {
        return n >= len && memcmp(head, magic, len) == 0;
    };
    if (n == 0)
        return "is empty";
    if (starts("\x89PNG", 4))
        return "is a PNG image";
    if (starts("\xFF\xD8\xFF", 3))
        return "is a JPEG image";
    if (starts("GIF8", 4))
        return "is a GIF image";
    if (starts("II*\0", 4) || starts("MM\0*", 4))
        return "is a TIFF image";
    if (starts("BM", 2))
        return "is a BMP image";
    if (starts("PK\x03\x04", 4))
        return "is a zip archive (an Office document?)";
    if (starts("%PDF", 4) || memmem(head, n, "%PDF", 4))
        return "is a damaged PDF that cannot be read";
    bool text = true;
    for (size_t i = 0; i < n && text; ++i)
        text = head[i] >= 0x20 || head[i] == '\n' || head[i] == '\r' || head[i] == '\t';
    return text ? "is a text file" : "has no PDF header";
}

// Refuses, before anything is read, an input that is missing or not a regular file: a FIFO
// or a device could block or never end. Empty text when the file may be opened. kind names
// what the mode reads, as the messages say it.
std::string checkInputFile(const std::string& path, const char* kind = "a PDF") {
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return "cannot open " + path + ": " + strerror(errno);
    if (S_ISDIR(st.st_mode))
        return path + " is a directory, not " + kind;
    if (!S_ISREG(st.st_mode))
        return path + " is not a regular file (a FIFO, device or socket), not " + kind;
    if (access(path.c_str(), R_OK) != 0)
        return "cannot open " + path + ": " + strerror(errno);
    if (st.st_size == 0)
        return path + " is empty, not " + kind;
    return std::string();
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat x, y;
    return stat(a.c_str(), &x) == 0 && stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev &&
           x.st_ino == y.st_ino;
}

// Device and process files (/dev/stdout, /proc/self/fd/1) are streams, not places for a
// file: they are refused before their links are followed (and so is a link that leads there,
// when it is followed). A name ending in a slash names a folder's contents, which no output is.
std::string systemPathProblem(const std::string& path) {
    if (path == "-")
        return "-o - (standard output) is not supported: name an output file";
    if (path.compare(0, 5, "/dev/") == 0 || path.compare(0, 6, "/proc/") == 0)
        return path + " is a device or system file; it is not written (name a file)";
    if (!path.empty() && path.back() == '/')
        return "the output " + path + " ends in a slash; name the output without it";
    return std::string();
}

// The file a creation tool writes: named with the tool's suffix, links followed, and only
// where an output may go. What a killed run left beside it, and in the temporary folder, is
// removed.
bool prepareToolOutput(const char* output, const char* suffix, std::string* target) {
    std::string problem = systemPathProblem(output);
    if (!problem.empty()) {
        fail(problem);
        return false;
    }
    size_t n = strlen(output), m = strlen(suffix);
    if (n <= m || strcasecmp(output + n - m, suffix) != 0 || output[n - m - 1] == '/') {
        fail(std::string("the output ") + output + " does not end in " + suffix +
             ", the one format this mode writes");
        return false;
    }
    *target = JXOutputPathFollowLinks(output, &problem);
    if (target->empty()) {
        fail(problem);
        return false;
    }
    if (!JXOutputPathCheck(*target, false, &problem)) {
        fail(problem);
        return false;
    }
    JXWorkFilesRemoveStale(*target);
    if (JXString* temp = JXFileManagerTempDirectory())
        JXWorkTempFoldersRemoveStale(temp->UTF8String());
    return true;
}

} // namespace

void JXAppMainCLI::cancel() {
    stopRequested_.store(true);
    if (converter_)
        converter_->cancelConversion();
}

int JXAppMainCLI::runMain_VAD2Ivivi(int argc, const char** argv) {
    const char* input = nullptr;
    const char* password = nullptr;
    const char* output = nullptr;
    const char* pageText = nullptr;
    const char* format = nullptr;
    JXPDFOptionsCommandLine cl;
    std::string given; // the format-dependent options given
    OnceEach once;
    g_optind = 0;
    for (int c; (c = g_getopt(argc, argv, "a:i:w:o:p:f:t:d:l:e:b:m:zchx")) != -1;) {
        if (!once.take(c))
            return 1;
        switch (c) {
        case 'a':
            printf("Cmd: %s\n", JXPrintableText(g_optarg).c_str());
            break;
        case 'i':
            input = g_optarg;
            break;
        case 'w':
            password = g_optarg;
            break;
        case 'o':
            output = g_optarg;
            break;
        case 'p':
            pageText = g_optarg;
            break;
        case 'f':
            format = g_optarg;
            break;
        case 't':
        case 'd':
        case 'l':
        case 'e':
        case 'b':
        case 'm':
            for (const RangeOption& o : kRangeOptions)
                if (o.letter == c &&
                    !readWholeInRange(c, g_optarg, o.what, o.lo, o.hi, &(cl.*o.field)))
                    return 1;
            given += (char)c;
            break;
        case 'z':
            cl.htmlZip = true;
            given += 'z';
            break;
        case 'x':
            cl.excelAllInOneSheet = true;
            given += 'x';
            break;
        case 'h':
            usage(JXPDF2AllConverterType_VAD2Ivivi);
            return 0;
        case '?':
            return 1; // the scanner named the option
        default:
            break;
        }
    }
    if (g_optind < argc)
        return fail(std::string("unexpected argument \"") + argv[g_optind] +
                    "\": one input per run (-i names it); to convert many files, run the "
                    "program once per file");
    if (!echoRequiredPath(JXPDF2AllConverterType_VAD2Ivivi, "inputFilePath", 'i', input,
                          "the PDF to convert"))
        return 1;
    std::string srcPath;
    if (strchr(input, '/') || strchr(input, '\\')) {
        srcPath = input;
    } else {
        char cwd[4096];
        if (getcwd(cwd, sizeof(cwd))) {
            printf("Work folder: %s\n", JXPrintableText(cwd).c_str());
            srcPath = std::string(cwd) + "/" + input;
        } else {
            srcPath = input;
        }
    }
    printf("srcPath: %s\n", JXPrintableText(srcPath).c_str());
    // The password itself never reaches any output.
    if (password)
        printf("pdfPassword: ***\n");
    if (output && !*output)
        return fail("-o is empty: name the output, or leave -o out to write beside the input");
    std::string problem = output ? systemPathProblem(output) : std::string();
    if (!problem.empty())
        return fail(problem);
    std::string outputPath = output ? outputNamedByItself(output) : std::string();
    if (output)
        output = outputPath.c_str();
    // A zipped output may be named as the zip (out.html.zip): the format is the name's before
    // the ".zip".
    std::string named = output ? output : "";
    if (cl.htmlZip && named.size() > 4 && strcasecmp(named.c_str() + named.size() - 4, ".zip") == 0)
        named.resize(named.size() - 4);
    const std::string suffix = output ? suffixOf(named) : std::string();
    const std::string shownSuffix = output ? suffix + (output + named.size()) : std::string();
    if (format) {
        const char* known = knownFormat(format);
        if (!*format)
            return fail(std::string("-f is empty: name one of ") + kFormatList +
                        ", or leave -f out");
        if (!known)
            return fail(std::string("-f ") + format +
                        " is no output format; use one of: " + kFormatList);
        format = known;
        // The suffix is matched as it is without -f: .TXT is txt.
        if (suffix.size() > 1 && namesAFormat(suffix.substr(1)) &&
            strcasecmp(suffix.c_str() + 1, format) != 0)
            return fail(std::string("the output ") + output + " ends in " + shownSuffix +
                        ", but -f names " + format + "; give the output the suffix ." + format +
                        ", or leave -f out");
    } else if (output) {
        // Without -f the output's suffix says the format; one that names none is a slip.
        const char* known = suffix.empty() ? nullptr : knownFormat(suffix.c_str() + 1);
        if (!known && !suffix.empty())
            return fail(std::string("the output ") + output + " ends in " + shownSuffix +
                        ", no format this program writes; use one of " + kFormatList +
                        " (or give -f)");
        if (!known)
            return fail(std::string("the output ") + output +
                        " has no suffix naming a format; name one (" + kFormatList +
                        ") or give -f");
        format = known;
    } else {
        format = "docx";
    }
    printf("Let's convert PDF to %s\n", format);
    std::string notForFormat = optionNotForFormat(given, format);
    if (!notForFormat.empty())
        return fail(notForFormat);
    // A part no document could read is a slip of its own, told before the PDF is opened.
    std::string malformed = malformedPageRangePart(pageText);
    if (!malformed.empty())
        return fail(malformedRangeMessage(pageText, malformed));

    problem = checkInputFile(srcPath);
    if (!problem.empty())
        return fail(problem);
    int pageCount = 0;
    // Kept open for the conversion, which reads it rather than opening the file again.
    JXPDFDocument document(srcPath.c_str(), password ? password : "", nullptr);
    if (document.isOpenSuccess()) {
        pageCount = document.pageCount();
        printf("The number of pages in this PDF document: %d\n", pageCount);
    } else if (document.isHavePassword()) {
        if (document.encryptionRevision() >= 6)
            return fail(srcPath +
                        " uses AES-256 revision 6 encryption, which this program does not "
                        "read");
        if (password && *password)
            return fail("the password given with -w does not open " + srcPath);
        return fail(srcPath + " is encrypted: give its password with -w");
    } else {
        return fail(srcPath + " " + lookOf(srcPath) + ", not a PDF this program can read");
    }
    if (pageCount < 1)
        return fail(srcPath + " has no pages");

    std::string desPath;
    if (output) {
        desPath = output;
    } else {
        size_t slash = srcPath.find_last_of('/');
        std::string folder = slash == std::string::npos ? std::string() : srcPath.substr(0, slash);
        std::string name = slash == std::string::npos ? srcPath : srcPath.substr(slash + 1);
        size_t dot = name.find_last_of('.');
        if (dot != std::string::npos && dot > 0)
            name.resize(dot);
        desPath = (folder.empty() ? name : folder + "/" + name) + "." + format;
    }
    // An output named by a link is written to the link's target; the link stays.
    std::string followed = JXOutputPathFollowLinks(desPath, &problem);
    if (followed.empty())
        return fail(problem);
    desPath = followed;
    bool html = strcmp(format, "html") == 0;
    bool zipped = html && cl.htmlZip;
    std::string target =
        zipped ? JXOutputPathFollowLinks(JXHTMLDocument::ZipPathForOutput(desPath), &problem)
               : desPath;
    if (target.empty())
        return fail(problem);
    // The input is never written, whatever name leads to it.
    if (sameFile(srcPath, target))
        return fail("the output " + target + " is the input file; name another output");
    bool folderOutput = (html && !zipped) || strcmp(format, "csv") == 0;
    if (!JXOutputPathCheck(target, folderOutput, &problem))
        return fail(problem);
    if (strcmp(format, "txt") != 0 && strcmp(format, "csv") != 0 && !resourcesPresent(target))
        return 1;
    // What a killed run left beside this output goes now; a running one's work stays.
    JXWorkFilesRemoveStale(target);
    if (zipped)
        JXWorkFilesRemoveStale(desPath);
    printf("desPath: %s\n", JXPrintableText(target).c_str());

    // Without -p every page is converted.
    std::vector<int32_t> pages((size_t)pageCount);
    int count = 0;
    std::string badPart;
    int parsed = parsePageRanges(pageText ? pageText : "all", pages.data(), (int)pages.size(),
                                 pageCount, &count, &badPart);
    if (parsed == -2)
        return fail(malformedRangeMessage(pageText, badPart));
    if (parsed != 0) {
        if (!badPart.empty())
            return fail("the page range \"" + badPart + "\" names no page of " + srcPath +
                        " (pages 1-" + std::to_string(pageCount) + ")");
        return fail("Page parsing failed! It may be due to illegal input or exceeding "
                    "capacity.");
    }
    if (count == 0)
        return fail("the page range \"" + std::string(pageText ? pageText : "") +
                    "\" names no page");
    JXPDFOptions* options = JXPDFOptionsCreateForFormat(format, cl);
    printf("Number of threads: %d\n", options->threadCount);

    ended_ = false;
    succeeded_ = false;
    JXFileResetWriteError();
    inputForErrors_ = srcPath;
    outputForErrors_ = target;
    converter_->convertPDFItem(srcPath.c_str(), password, pages.data(), count, format,
                               desPath.c_str(), options, false, &document);
    if (conversionStatus() == 0 && converter_->driver()) {
        const VIVIZOzovavariRunDamage& damage = converter_->driver()->lastRunDamage();
        warn(damageWarning(srcPath, damage));
        for (const std::string& line : damagedPageWarnings(srcPath, damage))
            warn(line);
        for (const std::string& line : leftOutPictureWarnings(srcPath, damage))
            warn(line);
        warn(damagedFontWarning(srcPath, damage));
    }
    return endOfRun();
}

// ---------------------------------------------------------------- Images2PDF

namespace {

// The input, output and page set-up options that Images2PDF and Text2Word share (sizes in
// inches, A4 by default).
struct PageSetupOptions {
    explicit PageSetupOptions(double defaultMargin) : margin(defaultMargin) {}

    // Takes one of the shared options; false for any other option letter.
    bool take(int c, JXPDF2AllConverterType mode) {
        switch (c) {
        case 'a':
            printf("CMD: %s\n", JXPrintableText(g_optarg).c_str());
            return true;
        case 'i':
            input = g_optarg;
            return true;
        case 'o':
            output = g_optarg;
            return true;
        case 'p': {
            printf("Paper size: \"%s\"\n", JXPrintableText(g_optarg).c_str());
            int kind = lookUpPaper(g_optarg, &width, &height);
            if (kind == 2)
                autoPaper = true;
            if (kind == 0) {
                reportBadValue(mode, 'p', "paper", g_optarg);
                failed = true;
            }
            return true;
        }
        case 'w':
        case 'l': {
            double& side = c == 'w' ? width : height;
            const std::string named = std::string("-") + (char)c + " " + g_optarg + ": the paper " +
                                      (c == 'w' ? "width" : "height");
            // The writer keeps whole points: a hair below a limit is no slip.
            if (!readNumber(g_optarg, &side) || side <= 0) {
                fail(named + " is a number of inches above 0");
                failed = true;
            } else if (side * 72 + 1e-6 < JXJpeg2PDFMinPageSide) {
                fail(named + " is too small; a page is at least 3 points (0.042 inches) on a side");
                failed = true;
            } else if (mode == JXPDF2AllConverterType_Images2PDF &&
                       side * 72 >= JXJpeg2PDFMaxPageSide + 1) {
                fail(named + " is too large; a PDF page is at most 200 inches (14,400 points) on "
                             "a side");
                failed = true;
            }
            return true;
        }
        case 'm':
            if (!readMargin(g_optarg, &margin)) {
                fail(std::string("-m ") + g_optarg +
                     ": the margin is a number of inches, or of millimetres with mm after it");
                failed = true;
            }
            return true;
        default:
            return false;
        }
    }

    const char* input = nullptr;
    const char* output = nullptr;
    bool autoPaper = false;
    double width = 8.27, height = 11.69, margin;
    bool failed = false; // an option value was refused
};

// The paths scanImageFiles found, freed on every way out.
struct ImageList {
    char** files = nullptr;
    int count = 0;
    ImageList() = default;
    ImageList(const ImageList&) = delete;
    ImageList& operator=(const ImageList&) = delete;
    ~ImageList() {
        for (int i = 0; i < count; ++i)
            free(files[i]);
        free(files);
    }
};

// Index of value in the table, or -1.
template <size_t N> int indexIn(const char* const (&table)[N], const char* value) {
    for (size_t i = 0; i < N; ++i)
        if (value && strcmp(value, table[i]) == 0)
            return (int)i;
    return -1;
}

// Values of -n, -z and -r, matched exactly; their positions are the enumeration values.
const char* const kOrientations[] = {"auto", "portrait", "landscape"};
const char* const kScales[] = {"fit", "fw", "fh", "reduce", "rw", "rh", "none"};
const char* const kCrops[] = {"none", "height", "width", "both"};

} // namespace

int JXAppMainCLI::runMain_Images2PDF(int argc, const char** argv) {
    PageSetupOptions page(0);
    const char*& input = page.input;
    const char*& output = page.output;
    bool& autoPaper = page.autoPaper;
    double &width = page.width, &height = page.height, &margin = page.margin;
    JXPDFOptions_PageOrientation orientation = JXPDFOptions_PageOrientation_Auto;
    JXPDFOptions_ScaleMethod scale = JXPDFOptions_ScaleMethod_Fit;
    const char* title = "";
    const char* author = "";
    const char* keywords = "";
    const char* subject = "Generated from images";
    const char* creator = "Rerez2IVO by Tarnwick";
    OnceEach once;
    g_optind = 0;
    for (int c; (c = g_getopt(argc, argv, "a:i:o:l:w:p:n:z:m:t:u:k:s:c:r:h")) != -1;) {
        if (!once.take(c))
            return 1;
        if (page.take(c, JXPDF2AllConverterType_Images2PDF)) {
            if (page.failed)
                return 1;
            continue;
        }
        switch (c) {
        case 'n': {
            int i = indexIn(kOrientations, g_optarg);
            if (i < 0) {
                reportBadValue(JXPDF2AllConverterType_Images2PDF, 'n', "orientation", g_optarg);
                return 1;
            }
            orientation = (JXPDFOptions_PageOrientation)i;
            break;
        }
        case 'z': {
            int i = indexIn(kScales, g_optarg);
            if (i < 0) {
                reportBadValue(JXPDF2AllConverterType_Images2PDF, 'z', "scale", g_optarg);
                return 1;
            }
            scale = (JXPDFOptions_ScaleMethod)i;
            break;
        }
        case 'r':
            // Checked only: cropping the page to the image is not offered yet.
            if (indexIn(kCrops, g_optarg) < 0) {
                reportBadValue(JXPDF2AllConverterType_Images2PDF, 'r', "crop", g_optarg);
                return 1;
            }
            break;
        case 't':
            title = g_optarg;
            break;
        case 'u':
            author = g_optarg;
            break;
        case 'k':
            keywords = g_optarg;
            break;
        case 's':
            subject = g_optarg;
            break;
        case 'c':
            creator = g_optarg;
            break;
        case 'h':
            usage(JXPDF2AllConverterType_Images2PDF);
            return 0;
        case '?':
            return 1;
        default:
            break;
        }
    }
    if (g_optind < argc)
        return fail(std::string("unexpected argument \"") + argv[g_optind] +
                    "\": -i names the one folder of images");
    if (!echoRequiredPath(JXPDF2AllConverterType_Images2PDF, "outputFilePath", 'o', output,
                          "the PDF to write") ||
        !echoRequiredPath(JXPDF2AllConverterType_Images2PDF, "inputFilePath", 'i', input,
                          "the folder of images"))
        return 1;
    std::string target;
    if (!prepareToolOutput(output, ".pdf", &target))
        return 1;
    static const char* const kSuffixes[] = {".jpg", ".jpeg", ".png", ".gif",
                                            ".tif", ".tiff", ".bmp", ".ico"};
    ImageList list;
    std::vector<JXLeftOutFile> leftOut;
    if (scanImageFiles(input, &list.files, &list.count, kSuffixes, 8, &leftOut) != 0)
        return fail(std::string("cannot open the folder ") + input + ": " + strerror(errno));
    char** files = list.files;
    const int fileCount = list.count;
    for (int i = 0; i < fileCount; ++i)
        printf("Found: %s\n", JXPrintableText(files[i]).c_str());
    printf("filesCount: %d\n", fileCount);
    // The images are read, never written, whatever name leads to one of them.
    for (int i = 0; i < fileCount; ++i)
        if (sameFile(files[i], target))
            return fail(std::string("the output ") + output + " is the input image " + files[i] +
                        "; name another output");
    const std::string leftOutFiles = leftOutFilesMessage(leftOut);
    if (fileCount == 0)
        return fail(std::string(input) + " holds no image (jpg, jpeg, png, gif, tif, tiff, bmp, " +
                    "ico)" + (leftOutFiles.empty() ? "" : ": it holds " + leftOutFiles));
    // What the PDF will not hold is said before the run, which may fail for another cause.
    if (!leftOutFiles.empty())
        warn("left out of the PDF: " + leftOutFiles);
    ended_ = false;
    succeeded_ = false;
    JXFileResetWriteError();
    inputForErrors_ = input;
    outputForErrors_ = target;
    converter_->convertImages2PDF(files, fileCount, target.c_str(), autoPaper, width, height,
                                  margin, orientation, scale, false, false, title, author, keywords,
                                  subject, creator, false);
    return endOfRun();
}

// ---------------------------------------------------------------- Text2Word

int JXAppMainCLI::runMain_Text2Word(int argc, const char** argv) {
    PageSetupOptions page(0.5);
    const char*& input = page.input;
    const char*& output = page.output;
    bool& autoPaper = page.autoPaper;
    bool landscape = false;
    double &width = page.width, &height = page.height, &margin = page.margin;
    const char* fontName = "Arial";
    float fontSize = 12;
    int columns = 1;
    OnceEach once;
    g_optind = 0;
    // -t, -z and -r, which did nothing here and are in no help, are unknown options.
    for (int c; (c = g_getopt(argc, argv, "a:i:o:l:w:p:n:m:b:d:e:h")) != -1;) {
        if (!once.take(c))
            return 1;
        if (page.take(c, JXPDF2AllConverterType_Text2Word)) {
            if (page.failed)
                return 1;
            continue;
        }
        switch (c) {
        case 'n': {
            int i = indexIn(kOrientations, g_optarg);
            if (i < 0) {
                reportBadValue(JXPDF2AllConverterType_Text2Word, 'n', "orientation", g_optarg);
                return 1;
            }
            landscape = i == JXPDFOptions_PageOrientation_Landscape;
            break;
        }
        case 'b':
            fontName = g_optarg;
            break;
        case 'd': {
            double size = 0;
            if (!readNumber(g_optarg, &size) || size < 1 || size > 1638)
                return fail(std::string("-d ") + g_optarg +
                            ": the font size is a number of points from 1 to 1638");
            fontSize = (float)size;
            break;
        }
        case 'e':
            if (!readWholeInRange('e', g_optarg, "number of columns", 1, 10, &columns))
                return 1;
            break;
        case 'h':
            usage(JXPDF2AllConverterType_Text2Word);
            return 0;
        case '?':
            return 1;
        default:
            break;
        }
    }
    if (g_optind < argc)
        return fail(std::string("unexpected argument \"") + argv[g_optind] +
                    "\": one input per run (-i names it)");
    if (!echoRequiredPath(JXPDF2AllConverterType_Text2Word, "inputFilePath", 'i', input,
                          "the text file") ||
        !echoRequiredPath(JXPDF2AllConverterType_Text2Word, "outputFilePath", 'o', output,
                          "the Word document to write"))
        return 1;
    std::string problem = checkInputFile(input, "a text file");
    if (!problem.empty())
        return fail(problem);
    std::string target;
    if (!prepareToolOutput(output, ".docx", &target) || !resourcesPresent(target))
        return 1;
    if (sameFile(input, target))
        return fail(std::string("the output ") + target +
                    " is the input file; name another output");
    ended_ = false;
    succeeded_ = false;
    JXFileResetWriteError();
    inputForErrors_ = input;
    outputForErrors_ = target;
    converter_->convertText2Word(input, target.c_str(), autoPaper, width * 72, height * 72,
                                 margin * 72, landscape, fontName, fontSize, columns, false);
    return endOfRun();
}

int JXAppMainCLI::endOfRun() const {
    int status = conversionStatus();
    if (status == 0)
        warn(JXFileFirstDeleteFailure());
    return status;
}

// ---------------------------------------------------------------- progress lines

void JXAppMainCLI::JXPDF2AllConverterDelegate_didStartConversion(JXPDF2AllConverter*, bool,
                                                                 const char*) {
    printf("The converter has started.\n");
    // Seen at once through a pipe too: a script may wait for the run to start.
    fflush(stdout);
    startTime_ = (int64_t)time(nullptr);
    std::lock_guard<std::mutex> lock(progressMutex_);
    progressShown_ = -1;
}

void JXAppMainCLI::JXPDF2AllConverterDelegate_didEndPageIndex(JXPDF2AllConverter*, int done,
                                                              int total, bool, const char*) {
    double ratio = total > 0 ? (double)done / (double)total * 100.0 : 0.0;
    char percent[32];
    snprintf(percent, sizeof(percent), "%0.0f", (double)(float)ratio);
    // A line only when the percentage shown grows: a document of a thousand pages gives at
    // most 101 lines, not one per page, and workers that report out of turn take no step back.
    std::lock_guard<std::mutex> lock(progressMutex_);
    if (atoi(percent) <= progressShown_)
        return;
    progressShown_ = atoi(percent);
    printf("The conversion progress:  %s%%\n", percent);
    fflush(stdout);
}

void JXAppMainCLI::JXPDF2AllConverterDelegate_willSaveDoc(JXPDF2AllConverter*) {
    printf("The converter will save document to disk...\n");
    fflush(stdout);
}

void JXAppMainCLI::JXPDF2AllConverterDelegate_catchException(JXPDF2AllConverter*, void*) {
    printf("The converter catch exception.\n");
}

void JXAppMainCLI::JXPDF2AllConverterDelegate_didEndConversion(JXPDF2AllConverter*, bool success,
                                                               const char* message) {
    ended_ = true;
    succeeded_ = success;
    printf("The converter has ended.\n");
    if (success) {
        int seconds = (int)((int64_t)time(nullptr) - startTime_);
        printf("Time for Conversion: %d seconds\n", seconds);
        if (seconds > 300)
            printf("Time for Conversion: %d days, %d hours, %d minutes, %d seconds\n",
                   seconds / 86400, (seconds % 86400) / 3600, (seconds % 3600) / 60, seconds % 60);
        printf("Successfully converted!\n");
    } else if (!stopRequested_.load()) {
        // A stopped run is reported once, by the program's end. Otherwise one line names the
        // first cause: a write that failed (a full disk) rather than the page it hit, then
        // what a lower layer noted, then the run's own message.
        std::string output = outputForErrors_.empty() ? "the output" : outputForErrors_;
        std::string noted = JXFileFirstFailure();
        std::string place = JXFileFirstWriteErrorPlace();
        // Memory that ran out while a file was opened or written is no full disk: the run's own
        // message names it.
        int error = JXFileFirstWriteError() == ENOMEM ? 0 : JXFileFirstWriteError();
        if (error)
            fail("cannot write " + (place.empty() ? output : place) + ": " + strerror(error));
        else if (!noted.empty())
            fail("cannot convert " + inputForErrors_ + ": " + noted);
        else
            fail("cannot convert " + inputForErrors_ + ": " +
                 (message && *message ? message : "unknown cause"));
    }
    fflush(stdout);
}
