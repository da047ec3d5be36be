// The command line: the option scanner, the three modes and the progress lines.
#ifndef JX_APP_JXAPPMAINCLI_H
#define JX_APP_JXAPPMAINCLI_H

#include "driver/JXPDF2AllConverter.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

enum JXPDF2AllConverterType {
    JXPDF2AllConverterType_General = 0,
    JXPDF2AllConverterType_VAD2Ivivi = 1,
    JXPDF2AllConverterType_Images2PDF = 2,
    JXPDF2AllConverterType_Text2Word = 3
};

// Option scanner state (process-wide, like getopt's).
extern char* g_optarg;
extern int g_optind;
extern char* g_scan;
int g_getopt(int argc, const char** argv, const char* optstring);
void g_optreset();

// Expands a page-range text ("1-3,5,odd,even,all") into page numbers, in the order first named,
// each page once. 0 on success; -1 on bad arguments, when the pages do not fit the capacity, or
// for a part that names no page of the document; -2 for a malformed part (see below). The
// part's text goes to badPart.
int parsePageRanges(const char* text, int32_t* pages, int capacity, int pageCount, int* count,
                    std::string* badPart = nullptr);
// The first part of a page-range text that no document could read: not "odd", "even", "all",
// a page number, or two joined by '-' with either end left open and the first not after the
// second ("1-2-3", "3-1", "1.5", "+1"). Empty when every part is well formed.
std::string malformedPageRangePart(const char* text);
// Less than for file names in natural order: runs of digits compare by their value, so
// "page2" comes before "page10".
bool naturalNameLess(const std::string& a, const std::string& b);
// A file of the folder that the scan leaves out, and why, in a few words.
struct JXLeftOutFile {
    std::string path;
    std::string why;
};
// Image files directly in a folder whose names end (in lower case) with one of the suffixes.
// 0 on success, 1 when the folder cannot be opened. The caller frees the strings and the array.
// leftOut (when not null) receives, in name order, every other entry but the hidden ones (names
// starting with a dot): files of other names, folders, and the TIFFs found whose frames after
// the first no page shows.
int scanImageFiles(const char* folder, char*** paths, int* count, const char* const* suffixes,
                   int suffixCount, std::vector<JXLeftOutFile>* leftOut = nullptr);
// One line naming the files left out, those left out for the same reason together: "" for none.
std::string leftOutFilesMessage(const std::vector<JXLeftOutFile>& leftOut);
void removeTrailingSlash(const char* path, char* output, size_t size);
bool str_ends_with(const char* text, const char* suffix);
bool is_absolute_path(const char* path);

// The mode functions return the process exit status: 0 when the mode succeeded, 1 on a usage
// error or a failed conversion.
class JXAppMainCLI : public JXPDF2AllConverterDelegate {
public:
    JXAppMainCLI();
    ~JXAppMainCLI() override;
    JXAppMainCLI(const JXAppMainCLI&) = delete;
    JXAppMainCLI& operator=(const JXAppMainCLI&) = delete;

    int runMain(int argc, const char** argv);
    int runMain_VAD2Ivivi(int argc, const char** argv);
    int runMain_Images2PDF(int argc, const char** argv);
    int runMain_Text2Word(int argc, const char** argv);
    static void usage(JXPDF2AllConverterType type);
    // Asks the running conversion to stop; safe from another thread while this object lives.
    // Its failure is then not reported here: the caller names the stop.
    void cancel();
    // The input of the last conversion handed to the facade; empty before one.
    const std::string& currentInput() const { return inputForErrors_; }

    void JXPDF2AllConverterDelegate_didStartConversion(JXPDF2AllConverter* converter, bool flag,
                                                       const char* message) override;
    void JXPDF2AllConverterDelegate_didEndConversion(JXPDF2AllConverter* converter, bool success,
                                                     const char* message) override;
    void JXPDF2AllConverterDelegate_didEndPageIndex(JXPDF2AllConverter* converter, int done,
                                                    int total, bool success,
                                                    const char* message) override;
    void JXPDF2AllConverterDelegate_willSaveDoc(JXPDF2AllConverter* converter) override;
    void JXPDF2AllConverterDelegate_catchException(JXPDF2AllConverter* converter,
                                                   void* exception) override;

private:
    // The exit status of the conversion that just ran through the facade.
    int conversionStatus() const { return ended_ && succeeded_ ? 0 : 1; }
    // The same, once what a run that succeeded left behind (an earlier output it could not
    // delete entirely) is named.
    int endOfRun() const;

    int64_t startTime_ = 0;
    JXPDF2AllConverter* converter_ = nullptr;
    bool ended_ = false;
    bool succeeded_ = false;
    std::atomic<bool> stopRequested_{false};
    // The last progress percentage printed in this conversion, -1 before the first.
    std::mutex progressMutex_;
    int progressShown_ = -1;
    // The files a failed run's error lines name.
    std::string inputForErrors_;
    std::string outputForErrors_;
};

#endif
