// Images to PDF: one PDF page per image file.
#ifndef JX_TOOLS_JXTOOLSIMAGETOPDF_H
#define JX_TOOLS_JXTOOLSIMAGETOPDF_H

enum JXPageOrientation {
    JXPageOrientationAuto = 0, // each page upright or turned to suit its image
    JXPageOrientationPortrait = 1,
    JXPageOrientationLandscape = 2,
};

enum JXScaleMethod {
    JXScaleMethodFit = 0,
    JXScaleMethodFitWidth = 1,
    JXScaleMethodFitHeight = 2,
    JXScaleMethodReduce = 3,       // fit, only when the image is larger than the box
    JXScaleMethodReduceWidth = 4,  // fit width, only when wider
    JXScaleMethodReduceHeight = 5, // fit height, only when taller
    JXScaleMethodNone = 6,         // natural size
};

class JXToolsImageToPDF {
public:
    JXToolsImageToPDF() {}
    ~JXToolsImageToPDF() {}

    // Writes one page per image of inputFiles into outputFile. JPEG data named .jpg/.jpeg is
    // embedded unchanged and shown as its Exif orientation asks; every other input is decoded,
    // laid onto white where it is transparent and re-encoded as JPEG in a private temporary
    // folder that is removed before returning. The PDF is written only when every input makes
    // its page: an input that is not a regular file, or cannot be read or decoded, fails the
    // run, and so do a stop and a PDF that cannot be written. Nothing is printed but the
    // writer's page-limit line. Returns 1 when the PDF was written, else 0 with a message in
    // errorInfo (when not null, a caller buffer of at least 1024 bytes). An existing
    // outputFile survives any failure. When inputs cannot be used, skippedCount (when not
    // null) receives their number and errorInfo one line naming each with its reason, cut to
    // the buffer at a whole entry. stop (null, or a flag as JXToolsStop.h describes) is read
    // before each image; once the PDF is being written the run completes. Sizes are in inches.
    static int ConvertImages2PDFPro(char** inputFiles, int inputCount, char* outputFile,
                                    bool pageSizeFromImages, double pageWidth, double pageHeight,
                                    double pageMargin, JXPageOrientation orientation,
                                    JXScaleMethod scaleMethod, bool pageWidthFromImage,
                                    bool pageHeightFromImage, char* title, char* author,
                                    char* keywords, char* subject, char* creator, long* stop,
                                    char* errorInfo, int* skippedCount = nullptr);

    // True for the extensions (without the dot, any case) of the image types offered.
    static bool isSupportImageType(char* extension);
};

#endif
