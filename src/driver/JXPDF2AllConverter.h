// The programming interface below the command line: checks a PDF, picks the exporter for an
// output format, runs the driver and relays its progress to the caller's delegate.
#ifndef JX_DRIVER_JXPDF2ALLCONVERTER_H
#define JX_DRIVER_JXPDF2ALLCONVERTER_H

#include "scan/JXPDFOptions.h"

#include <cstdint>
#include <string>

class PDXDocument;
class JXPDFExporter;
class JXPDF2AllConverter;
class JXPDF2AllConverterImpl;
class VIVIZOzovavariMultiThread;

// Opens a PDF to check its password and count its pages.
class JXPDFDocument {
public:
    JXPDFDocument(const wchar_t* path, const wchar_t* ownerPassword, const wchar_t* userPassword);
    // UTF-8 texts; the caller has an autorelease pool.
    JXPDFDocument(const char* path, const char* ownerPassword, const char* userPassword);
    ~JXPDFDocument();
    JXPDFDocument(const JXPDFDocument&) = delete;
    JXPDFDocument& operator=(const JXPDFDocument&) = delete;

    void deletePDFDocument();
    // The opened document, for the caller to own; null once taken or when it did not open.
    PDXDocument* takeDocument();
    bool isOpenSuccess();
    bool isEncrypted();
    bool isHavePassword();
    int pageCount();
    // The encryption revision, 0 when none was read.
    int encryptionRevision();

private:
    void open(const char* path, const char* ownerPassword, const char* userPassword);
    PDXDocument** cell_ = nullptr;
};

class JXPDF2AllConverterDelegate {
public:
    virtual ~JXPDF2AllConverterDelegate() = default;
    virtual void JXPDF2AllConverterDelegate_didStartConversion(JXPDF2AllConverter* converter,
                                                               bool flag, const char* message);
    virtual void JXPDF2AllConverterDelegate_didEndConversion(JXPDF2AllConverter* converter,
                                                             bool success, const char* message);
    virtual void JXPDF2AllConverterDelegate_didEndPageIndex(JXPDF2AllConverter* converter, int done,
                                                            int total, bool success,
                                                            const char* message);
    virtual void JXPDF2AllConverterDelegate_willSaveDoc(JXPDF2AllConverter* converter);
    virtual void JXPDF2AllConverterDelegate_catchException(JXPDF2AllConverter* converter,
                                                           void* exception);
};

class JXPDF2AllConverter {
public:
    JXPDF2AllConverter();
    explicit JXPDF2AllConverter(JXPDF2AllConverterDelegate* delegate);
    ~JXPDF2AllConverter();
    JXPDF2AllConverter(const JXPDF2AllConverter&) = delete;
    JXPDF2AllConverter& operator=(const JXPDF2AllConverter&) = delete;

    bool cancelConversion();
    // Takes ownership of options. opened, when given, has opened pdfPath with the password:
    // the conversion takes its document instead of opening the file again.
    bool convertPDFItem(const char* pdfPath, const char* password, const int32_t* pages,
                        int pageCount, const char* format, const char* outputPath,
                        JXPDFOptions* options, bool inBackground, JXPDFDocument* opened = nullptr);
    bool convertImages2PDF(char** files, int fileCount, const char* outputPath, bool autoPaper,
                           double width, double height, double margin,
                           JXPDFOptions_PageOrientation orientation,
                           JXPDFOptions_ScaleMethod scaleMethod, bool flag1, bool flag2,
                           const char* title, const char* author, const char* keywords,
                           const char* subject, const char* creator, bool inBackground);
    bool convertText2Word(const char* inputPath, const char* outputPath, bool autoPaper,
                          double width, double height, double margin, bool landscape,
                          const char* fontName, float fontSize, int columns, bool inBackground);

    // Where the last PDF conversion wrote its output; empty when it wrote none.
    std::string writtenOutputPath() const;

    // The driver, for callers that need its state (tests).
    VIVIZOzovavariMultiThread* driver();

private:
    JXPDF2AllConverterImpl* impl_;
};

// The exporter of an output format, or null when this build has none for it. Defined beside
// the exporters that exist, so each output format plugs in here.
JXPDFExporter* JXPDF2AllConverterCreateExporter(const char* format, JXPDFOptions* options);

#endif
