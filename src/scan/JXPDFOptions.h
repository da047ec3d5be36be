// Settings of one PDF conversion, handed from the command line to the facade, the driver and
// the exporters. Plain records; the options record owns its sub-records.
#ifndef JX_SCAN_JXPDFOPTIONS_H
#define JX_SCAN_JXPDFOPTIONS_H

#include <cstdint>

enum JXPDFOptions_PageOrientation {
    JXPDFOptions_PageOrientation_Auto = 0,
    JXPDFOptions_PageOrientation_Portrait = 1,
    JXPDFOptions_PageOrientation_Landscape = 2
};

enum JXPDFOptions_ScaleMethod {
    JXPDFOptions_ScaleMethod_Fit = 0,
    JXPDFOptions_ScaleMethod_FitWidth = 1,
    JXPDFOptions_ScaleMethod_FitHeight = 2,
    JXPDFOptions_ScaleMethod_Reduce = 3,
    JXPDFOptions_ScaleMethod_ReduceWidth = 4,
    JXPDFOptions_ScaleMethod_ReduceHeight = 5,
    JXPDFOptions_ScaleMethod_None = 6
};

class JXDED2IdirOptions {
public:
    JXDED2IdirOptions() = default;

    bool enableBlankSpaceRunSplit = true;
    bool enableOptimizeParagraphs = true;
    bool enableOptimizeRunTextProperty = true;
    int32_t outlineMode = 1;
    bool enableShapeToImage = false;
    bool enableShapes2Shape = false;
    bool enableImagesToImage = true;
    int32_t htmlLayoutMode = 0;
    int32_t htmlNavigationBar = 1;
    int32_t htmlMergeResources = 0;
    int32_t htmlPackageAsZip = 0;
    int32_t htmlTextFlowParagraph = 0;
};

class JXPDF2ExcelOptions {
public:
    JXPDF2ExcelOptions() = default;

    int32_t versionMode = 0;
    int32_t separatorKind = 1;
    bool allInOneSheet = false;
    bool allInOneSheetAddToRow = true;
    bool validNumbers = true;
    int32_t overlapTextOption = 0;
    bool collectCGPaths = false;
    bool collectFills = false;
};

class JXPDF2ImageOptions {
public:
    JXPDF2ImageOptions();

    int32_t dpi = 300;
    int32_t imageType = 0;
    float quality = 0.92f;
    char fileNamePrefix[256];
};

class JXPDFOptions {
public:
    JXPDFOptions() = default;
    ~JXPDFOptions();
    JXPDFOptions(const JXPDFOptions&) = delete;
    JXPDFOptions& operator=(const JXPDFOptions&) = delete;

    int32_t drawAnnotations = 1;
    int32_t pictureResolution = 300;
    float pictureQuality = 0.92f;
    int32_t threadCount = 2;
    JXDED2IdirOptions* wordOptions = nullptr;
    JXPDF2ExcelOptions* excelOptions = nullptr;
    JXPDF2ImageOptions* imageOptions = nullptr;
};

// The image type code of an image format name, or -1 when the name is not an image format.
int JXPDF2ImageOptions_TypeForFormat(const char* format);

// The options record the command line builds for a format, with the sub-record the format
// needs. The HTML numbers are stored unchanged.
struct JXPDFOptionsCommandLine {
    int threadCount = 2;
    int dpi = 300;
    int htmlLayoutMode = 0;
    int htmlTextFlowParagraph = 0;
    int htmlNavigationBar = 1;
    int htmlMergeResources = 0;
    bool htmlZip = false;
    bool excelAllInOneSheet = false;
};
JXPDFOptions* JXPDFOptionsCreateForFormat(const char* format, const JXPDFOptionsCommandLine& cl);

#endif
