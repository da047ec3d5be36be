#include "tools/JXToolsTextToWord.h"

#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXFileManager.h"
#include "foundation/JXOutputPath.h"
#include "foundation/JXPrintableText.h"
#include "foundation/JXString.h"
#include "foundation/JXTextEncoding.h"
#include "foundation/JXWorkFiles.h"
#include "foundation/jx_utf8.h"
#include "ooxml/JXText2DocxUtilities.h"
#include "tools/JXText2DocxDocument.h"
#include "tools/JXText2DocxPage.h"
#include "tools/JXText2DocxPageSection.h"
#include "tools/JXToolsStop.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr size_t kErrorInfoSize = 1024;

void setError(char* errorInfo, const char* text) {
    if (errorInfo != nullptr) {
        snprintf(errorInfo, kErrorInfoSize, "%s", text);
    }
}

// Objects autoreleased during the conversion are released when it returns.
struct PoolScope {
    PoolScope() { JXAutoReleasePoolManager::SharedInstance()->beginPool(); }
    ~PoolScope() { JXAutoReleasePoolManager::SharedInstance()->endPool(); }
};

// Releases an object on every way out, unless released before.
struct Releasing {
    explicit Releasing(JXObject* o) : object(o) {}
    ~Releasing() { release(); }
    Releasing(const Releasing&) = delete;
    Releasing& operator=(const Releasing&) = delete;
    void release() {
        if (object != nullptr)
            object->release();
        object = nullptr;
    }
    JXObject* object;
};

// Removes the private temporary folder on every way out.
struct TempFolderGuard {
    JXString* path = nullptr;
    ~TempFolderGuard() {
        if (path != nullptr) {
            JXFileManagerDeleteItemS(path);
            path->release();
        }
    }
};

// One line naming the bytes of the file that no character of its charset takes: each with its
// offset and what it was read as, the first few of many.
void warnOfStrayBytes(const char* file, const std::vector<JXTextStrayByte>& strays) {
    if (strays.empty())
        return;
    // Ten keep the line to a few lines of a terminal; the count tells of the rest.
    const size_t kNamedMax = 10;
    std::string line = std::string(file) + ": " + std::to_string(strays.size()) +
                       (strays.size() == 1 ? " byte fits" : " bytes fit") +
                       " no character of the text's encoding: ";
    for (size_t i = 0; i < strays.size() && i < kNamedMax; i++) {
        const JXTextStrayByte& s = strays[i];
        char byte[8];
        snprintf(byte, sizeof byte, "0x%02X", s.byte);
        line += (i > 0 ? "; " : "") + std::string(byte) + " at offset " + std::to_string(s.offset);
        if (s.readAs == 0) {
            line += " left out";
        } else {
            std::string shown;
            jx_utf8_append(shown, s.readAs);
            line += " read as " + shown;
        }
    }
    if (strays.size() > kNamedMax)
        line += "; and " + std::to_string(strays.size() - kNamedMax) + " more";
    fflush(stdout);
    fprintf(stderr, "Warning, %s\n", JXPrintableText(line).c_str());
}

} // namespace

int JXToolsTextToWord::ConvertTextToWord(char* inputFile, char* outputFile, bool, double pageWidth,
                                         double pageHeight, double pageMargin, bool landscape,
                                         char* textFontName, float textFontSize, int columnCount,
                                         long* stop, char* errorInfo) {
    if (inputFile == nullptr || inputFile[0] == '\0' || jx_access_utf8(inputFile, 0) != 0) {
        setError(errorInfo, "error, no input file");
        return 0;
    }
    bool isFolder = false;
    if (outputFile == nullptr || outputFile[0] == '\0' ||
        (JXFileManagerIsExistItem(inputFile, &isFolder) && isFolder)) {
        setError(errorInfo, isFolder ? "error, no input file" : "Error, no output file.");
        return 0;
    }
    // Margins that leave less than a line of the text's size, across or down, give a blank
    // page or a letter to a line; so do columns narrower than a line (their gaps take the
    // rest), which Word cannot even lay out.
    const double bothMargins = pageMargin > 0 ? 2 * pageMargin : 0;
    const double lineSize = textFontSize > 1 ? textFontSize : 1;
    const int columns = std::min(std::max(columnCount, 1), 10);
    const double across = (landscape ? pageHeight : pageWidth) - bothMargins;
    const double columnWidth =
        (across - (columns - 1) * (double)JXText2DocxPageSection::kColumnGap) / columns;
    if (columns > 1 && across >= lineSize && !(columnWidth >= lineSize) &&
        pageHeight - bothMargins >= lineSize && pageWidth - bothMargins >= lineSize) {
        if (errorInfo != nullptr) {
            snprintf(errorInfo, kErrorInfoSize,
                     "The page margin of %.2f points leaves %.2f points across the page for "
                     "%d columns, %.2f points each beside their gaps, less than a line of "
                     "%g-point text needs.",
                     pageMargin, across, columns, std::max(columnWidth, 0.0), lineSize);
        }
        return 0;
    }
    if (!(pageWidth - bothMargins >= lineSize) || !(pageHeight - bothMargins >= lineSize)) {
        if (errorInfo != nullptr) {
            const double width = landscape ? pageHeight : pageWidth;
            const double height = landscape ? pageWidth : pageHeight;
            snprintf(errorInfo, kErrorInfoSize,
                     "The page margin of %.2f points leaves %.2f x %.2f points of the %.2f x "
                     "%.2f point page, less than a line of %g-point text needs.",
                     pageMargin, std::max(width - bothMargins, 0.0),
                     std::max(height - bothMargins, 0.0), width, height, lineSize);
        }
        return 0;
    }
    PoolScope pool;
    // The text as it is before the first byte is read: a file that changes meanwhile (a log
    // still written, a copy still coming in) would give part of a text.
    struct stat before;
    if (stat(inputFile, &before) != 0) {
        setError(errorInfo, "error, no input file");
        return 0;
    }

    const char* encoding = JXStringDetectEncodePath(inputFile);
    if (encoding == nullptr) {
        // An empty file and binary data get no charset; an empty document would be no success.
        struct stat st;
        const bool empty = stat(inputFile, &st) == 0 && st.st_size == 0;
        if (errorInfo != nullptr) {
            snprintf(errorInfo, kErrorInfoSize,
                     empty ? "%s is empty, not a text file" : "%s is not a text file", inputFile);
        }
        return 0;
    }
    TempFolderGuard temp;
    JXString* tempRoot = JXFileManagerCreateTempDirectory();
    if (tempRoot == nullptr) {
        setError(errorInfo, "Error, can't create a temporary folder.");
        return 0;
    }
    temp.path = tempRoot->retain();
    // Writes that fail before the package goes beside the output fail in the temporary folder.
    const std::string tempPlace =
        JXWorkTempPlace(tempRoot->stringByDeletingLastPathComponent()->UTF8String());

    std::string workingPath = inputFile;
    std::vector<JXTextStrayByte> strays;
    // The detector sees only the start of the file: text it calls ASCII may hold UTF-8 further
    // on, and UTF-8 is read as it is, unless a byte somewhere is not UTF-8 (or a zero byte).
    const bool unicode = strcmp(encoding, "UTF8") == 0 || strcmp(encoding, "UTF-8") == 0 ||
                         strcmp(encoding, "ASCII") == 0 || strcmp(encoding, "US-ASCII") == 0;
    if (!unicode || !JXStringIsCleanUTF8File(inputFile)) {
        // The copy stays in the private folder, never beside the user's file.
        workingPath = std::string(tempRoot->UTF8String()) + "/text.utf-8.txt";
        errno = 0;
        if (!JXStringConvert2UTF8File(inputFile, workingPath.c_str(), &strays)) {
            const int cause = errno;
            JXFileNoteWriteErrorPlace(tempPlace);
            if (errorInfo != nullptr) {
                // The system's cause where it gave one (out of file handles, a full disk); the
                // charset name tells the user more than a number would.
                if (cause != 0) {
                    snprintf(errorInfo, kErrorInfoSize,
                             "its %s text could not be read into UTF-8: %s", encoding,
                             strerror(cause));
                } else {
                    snprintf(errorInfo, kErrorInfoSize,
                             "its %s text could not be converted to UTF-8", encoding);
                }
            }
            return 0;
        }
    }

    JXString* output = new JXString(-1, outputFile);
    auto* document = new JXText2DocxDocument(output, 1, tempRoot);
    output->release();
    // Released on every way out, an exception (memory running out) too: the document's work
    // folder and a package being written beside the output go with it.
    Releasing documentScope(document);
    document->writeDocumentBegin();

    JXSize size = landscape ? JXSize{(float)pageHeight, (float)pageWidth}
                            : JXSize{(float)pageWidth, (float)pageHeight};
    JXDocx_PgMar margins = JXText2DocxUtilities::defaultPageMarginProperty();
    if (pageMargin > 0) {
        float m = (float)pageMargin;
        margins.top = margins.right = margins.bottom = margins.left = m;
        margins.header = margins.footer = m;
    }
    auto* page = new JXText2DocxPage(size, margins, JXTransformIdentity, 1, 1, true, true);
    Releasing pageScope(page);
    page->document = document;

    JXDocx_RPr rPr = JXText2DocxUtilities::defaultRProperty();
    rPr.sz = textFontSize;
    rPr.sizeCs = textFontSize;
    if (textFontName != nullptr && textFontName[0] != '\0') {
        for (auto& name : rPr.fontNames) {
            name = textFontName;
        }
    }
    JXDocx_PPr pPr = JXText2DocxUtilities::defaultPProperty();
    pPr.jc = JXDocx_PPr_JC_Left;

    bool ok =
        page->processTextFile(const_cast<char*>(workingPath.c_str()), rPr, pPr, columnCount, stop);
    // A long text takes seconds to merge and to pack: a stop is looked for between the steps,
    // and wins until the package is about to go in place.
    bool stopped = JXToolsStopRequested(stop);
    if (!stopped) {
        document->writeDocumentPage2TempFile(page);
        stopped = JXToolsStopRequested(stop);
    }
    if (!stopped) {
        document->mergeDocumentPageTempFileInOrderIfReady();
        document->writeDocumentEnd();
        stopped = JXToolsStopRequested(stop);
    }
    if (!stopped && !document->isOk())
        JXFileNoteWriteErrorPlace(tempPlace);
    ok = ok && !stopped && document->isOk();
    if (!stopped && JXFileChangedSince(inputFile, before)) {
        setError(errorInfo, "the file changed while it was being read; convert it again once it "
                            "is complete");
        return 0;
    }
    // A failed write must not replace the user's file with a damaged package.
    document->stop = stop;
    ok = ok && document->packetZipFileIfNeed(nullptr);
    stopped = stopped || JXToolsStopRequested(stop);
    pageScope.release();
    documentScope.release();
    if (stopped) {
        setError(errorInfo, "Conversion has been canceled.");
        return 0;
    }
    if (!ok) {
        setError(errorInfo, "Error, can't write the Word document.");
        return 0;
    }
    warnOfStrayBytes(inputFile, strays);
    return 1;
}
