// Bases of the per-format exporters and output documents, and small page-box helpers.
#ifndef JX_SCAN_JXPDFEXPORTER_H
#define JX_SCAN_JXPDFEXPORTER_H

#include "foundation/JXGeometry.h"

#include <atomic>
#include <mutex>
#include <string>

class JXString;
class JXPDFOptions;
class Page;
class PDFRectangle;
class JXPDFInfo;

// The driver calls these operations; surveyPDFPage, convertPDFPage,
// mergeDocumentPageTempFileInOrderIfReady and getMergePagesCount run concurrently on the worker
// threads, so a subclass guards what they share. Exporters are deleted through their exact type.
class JXPDFExporter {
public:
    JXPDFExporter();
    explicit JXPDFExporter(JXString* name);
    virtual ~JXPDFExporter();
    JXPDFExporter(const JXPDFExporter&) = delete;
    JXPDFExporter& operator=(const JXPDFExporter&) = delete;

    virtual int getWritePagesCount();
    virtual int getMergePagesCount();
    virtual bool mergeDocumentPageTempFileInOrderIfReady();
    virtual void convertPDFBegin(JXString* format, JXString* outputPath, int pageTaskCount);
    virtual bool convertPDFPage(Page* page, int pageNumber, int order, int total,
                                std::atomic<bool>* stop, bool flag);
    virtual void convertPDFEnd(JXPDFInfo* info);
    virtual bool convertPDFAllPages();
    virtual void convertPDFCancel();
    // After the workers of a failed or stopped run have ended: drops what the run left.
    virtual void convertPDFDiscard() {}
    // Whether every page is to be surveyed (surveyPDFPage) before any page converts: what a
    // page's conversion needs to know of the other pages. Asked after convertPDFBegin.
    virtual bool wantsPageSurvey() { return false; }
    // How many pages before and after a page a page list names the survey would see too, to
    // see what recurs from page to page as a run of every page would; 0 for none. Asked after
    // convertPDFBegin.
    virtual int unlistedSurveyReach() { return 0; }
    // Offered, after convertPDFBegin and before any survey, the count of pages a page list
    // left out that stand within that reach of pages it names: true where the survey takes
    // them (at the orders after the run's own pages). They are surveyed only, never converted.
    virtual bool surveysUnlistedPages(int /*count*/) { return false; }
    // Reads what the conversion needs of the page at the order (from 1 among total); runs on
    // the workers, concurrently, and never fails the run: a page it cannot read is left out.
    virtual void surveyPDFPage(Page*, int /*order*/, int /*total*/, std::atomic<bool>*) {}

    JXString* exporterName = nullptr;
    JXString* outputFormat = nullptr;
    JXString* outputPath = nullptr;
    JXPDFOptions* options = nullptr;
    std::atomic<bool>* stopFlag = nullptr;
    // Where a finished output was written, once it is; empty before or after a failure. It may
    // differ from outputPath: a zip takes the first free name.
    std::string writtenOutputPath;

protected:
    // Reads the title of the page's document (Info Title, else XMP dc:title) the first time a
    // worker calls it; the pages of one run share their document.
    void noteDocumentTitle(Page* page);
    // The noted title, empty when none was found; read it only after the workers have ended.
    const std::string& documentTitle() const { return documentTitle_; }

private:
    std::once_flag titleOnce_;
    std::string documentTitle_;
};

// The exporter of the page-image formats. It renders nothing, so every page fails and the
// conversion ends with an error rather than a false success.
class JXImagePDFExporter : public JXPDFExporter {
public:
    JXImagePDFExporter() = default;

    int getWritePagesCount() override { return 0; }
    int getMergePagesCount() override { return 0; }
    bool mergeDocumentPageTempFileInOrderIfReady() override { return true; }
    bool convertPDFPage(Page*, int, int, int, std::atomic<bool>*, bool) override { return false; }
    void convertPDFEnd(JXPDFInfo*) override {}
    bool convertPDFAllPages() override { return false; }
    void convertPDFCancel() override {}

    static bool isSupportImageType(const char* format);
};

class JXPDFOutputWriter {
public:
    JXPDFOutputWriter() = default;
    virtual ~JXPDFOutputWriter() = default;

    virtual void updateDocumentPageSize(JXSize size);
    static bool CreateZipFolderAtPath(JXString* folderPath, JXString* zipPath);
    // The same with every entry below one top folder of that name.
    static bool CreateZipFolderAtPath(JXString* folderPath, JXString* zipPath,
                                      const char* topFolder);

    JXSize documentPageSize{0, 0};
};

enum JXPDFMediaBoxType {
    JXPDFMediaBoxType_Media = 0,
    JXPDFMediaBoxType_Crop = 1,
    JXPDFMediaBoxType_Bleed = 2,
    JXPDFMediaBoxType_Trim = 3,
    JXPDFMediaBoxType_Art = 4
};

JXRect JXRectFromPDFRectangle(PDFRectangle* rect);

class JXPDFUtilities {
public:
    static JXRect GetPDFPageRectRotated(Page* page, JXPDFMediaBoxType kind, int rotation);
    static JXRect MediaBoxOfPDFPageRotated(Page* page);
    static JXRect CropBoxOfPDFPageRotated(Page* page);
};

class VIVIZOzovavariUtilities {
public:
    static float PecentAreaOfIntersectRect(JXRect a, JXRect b);
    static float WidthOfNoneIntersectRect(JXRect a, JXRect b);
    static float PecentHeightOfIntersectRect(JXRect a, JXRect b);
};

// Page thumbnails are not rendered: the call writes nothing.
class JXUtilitiesPDF2Image {
public:
    int ConvertPDFPage2Image(const char* imagePath, const char*, const char*, int, int,
                             float quality, int);
};

#endif
