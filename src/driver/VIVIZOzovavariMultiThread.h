// Runs one PDF conversion: opens the document, queues one task per valid page, converts the
// pages on worker threads (each with its own copy of the document) and lets the exporter merge
// and save the result.
#ifndef JX_DRIVER_VIVIZOZOVAVARIMULTITHREAD_H
#define JX_DRIVER_VIVIZOZOVAVARIMULTITHREAD_H

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

class JXString;
class JXArray;
class JXDictionary;
class JXPDFExporter;
class JXPDFOptions;
class PDXDocument;

struct VIVIZOzovavariMultiThread_ConversionPageTask {
    int pageNumber; // from 1
    int order;      // position among the queued tasks, from 0
    int total;      // number of tasks queued
};

class VIVIZOzovavariMultiThread;

class VIVIZOzovavariMultiThreadDelegate {
public:
    virtual ~VIVIZOzovavariMultiThreadDelegate() = default;
    virtual void VIVIZOzovavariMultiThreadDelegate_didStartConversion(VIVIZOzovavariMultiThread*,
                                                                      bool, const char*) {}
    virtual void VIVIZOzovavariMultiThreadDelegate_didEndConversion(VIVIZOzovavariMultiThread*,
                                                                    bool, const char*) {}
    virtual void VIVIZOzovavariMultiThreadDelegate_didEndPageIndex(VIVIZOzovavariMultiThread*, int,
                                                                   int, bool, const char*) {}
    virtual void VIVIZOzovavariMultiThreadDelegate_willSaveDoc(VIVIZOzovavariMultiThread*) {}
    virtual void VIVIZOzovavariMultiThreadDelegate_catchException(VIVIZOzovavariMultiThread*,
                                                                  void* exception) = 0;
};

// A converted page whose own content was damaged: a content stream whose data could not be
// decoded to its end, or content the interpreter could not read (more of its operators failed
// than ran). What could be read is converted.
struct VIVIZOzovavariDamagedPage {
    int page = 0;
    bool unreadable = false; // else the data of a content stream ends early
    // Else, when set, the kind of token the content broke off inside ("string", "array"...).
    const char* unclosed = nullptr;
};

// A picture left out of a converted page as too large to hold or undecodable.
struct VIVIZOzovavariLeftOutPicture {
    int page = 0;
    std::string name; // as the page's content calls it
    int width = 0;
    int height = 0;
    bool undecodable = false; // else too large to hold
};

// A font of a converted page whose own data (its program, its ToUnicode map) was damaged.
struct VIVIZOzovavariDamagedFont {
    int page = 0;
    std::string name;            // the font's name, or its resource name
    const char* what = nullptr;  // which of its data: "program", "ToUnicode map"
    const char* how = nullptr;   // "is cut short", "could not be decoded to its end"
};

// What the last run that wrote its output met of damage in the file.
struct VIVIZOzovavariRunDamage {
    bool repaired = false; // read only by repairing it (a rebuilt table, a lost tree)
    int pages = 0;         // the pages converted
    int unreadable = 0;    // of those, the ones the file could not give (left empty)
    std::vector<VIVIZOzovavariDamagedPage> damagedPages; // in page order, each page once
    std::vector<VIVIZOzovavariLeftOutPicture> leftOutPictures; // in page order
    std::vector<VIVIZOzovavariDamagedFont> damagedFonts; // in page order, each font once
};

// Size of the message buffers handed to the delegate.
constexpr int kVIVIZOzovavariMessageSize = 1024;

class VIVIZOzovavariMultiThread {
public:
    VIVIZOzovavariMultiThread();
    explicit VIVIZOzovavariMultiThread(VIVIZOzovavariMultiThreadDelegate* delegate);
    ~VIVIZOzovavariMultiThread();
    VIVIZOzovavariMultiThread(const VIVIZOzovavariMultiThread&) = delete;
    VIVIZOzovavariMultiThread& operator=(const VIVIZOzovavariMultiThread&) = delete;

    // opened, when given, is the input already opened with the password: the run takes it
    // over and reads it instead of opening the file again.
    void convertPDFAtPath(JXPDFExporter* exporter, JXString* inputPath, JXString* password,
                          JXArray* pages, JXString* format, JXString* outputPath,
                          JXPDFOptions* options, PDXDocument* opened = nullptr);
    void convertPDFAtPathInBackground(JXPDFExporter* exporter, JXString* inputPath,
                                      JXString* password, JXArray* pages, JXString* format,
                                      JXString* outputPath, JXPDFOptions* options,
                                      PDXDocument* opened = nullptr);
    // Asks the run to stop; ignored once the run saves its output, which it then completes.
    void stopConversionIfNeed();

    static JXDictionary* supportDocTypes();
    static const char* supportDocTypeNameForKey(const char* key);
    static JXPDFExporter* newExporter() { return nullptr; }

    // Replaces the parser's resource path handed to every document the driver opens.
    void setCmapPath(JXString* path);
    JXString* cmapPath() const { return cmapPath_; }
    bool isConverting() const { return isConverting_.load(); }
    // Worker threads started by the last run.
    int startedWorkerCount() const { return startedWorkers_.load(); }
    // What the last run met of damage in its file; read once it has ended.
    const VIVIZOzovavariRunDamage& lastRunDamage() const { return lastRunDamage_; }

private:
    // Takes opened over whether or not the request is accepted.
    bool acceptRequest(JXPDFExporter* exporter, JXString* inputPath, JXString* password,
                       JXArray* pages, JXString* format, JXString* outputPath,
                       JXPDFOptions* options, PDXDocument* opened);
    void performWork(JXPDFExporter* exporter);
    // Fills message and returns false when the run failed.
    // Enters the saving step unless a stop came first; from then on stops are ignored.
    bool beginSaving();
    bool _startConvertPDFQueue_MultiThread(JXPDFExporter* exporter, PDXDocument* document,
                                           JXArray* pages, int threadLimit, char* message);

    VIVIZOzovavariMultiThreadDelegate* delegate_ = nullptr;
    // The input as the caller opened it, until the run takes it.
    PDXDocument* openedDocument_ = nullptr;
    JXString* inputPath_ = nullptr;
    JXString* password_ = nullptr;
    JXArray* pages_ = nullptr;
    JXString* cmapPath_ = nullptr;
    JXString* format_ = nullptr;
    JXString* outputPath_ = nullptr;
    JXPDFOptions* options_ = nullptr;
    std::atomic<bool> isConverting_{false};
    std::atomic<bool> stop_{false};
    std::atomic<JXPDFExporter*> currentExporter_{nullptr};
    std::mutex mutex_; // guards the end of a run, and stop_ against saving_
    bool saving_ = false;
    std::atomic<int> startedWorkers_{0};
    // The run's caller waits for it and touches no object meanwhile (convertPDFAtPath): with
    // one worker and the program's leave, that worker then counts references exclusively.
    bool callerWaits_ = false;
    VIVIZOzovavariRunDamage lastRunDamage_;
};

#endif
