// The Images to PDF writer and its driver: an in-memory PDF 1.4 of one page per image, JPEG
// data embedded unchanged and BMP samples embedded raw. Plain functions over byte buffers; a
// document belongs to one thread at a time.
#ifndef JX_TOOLS_JXJPEG2PDF_H
#define JX_TOOLS_JXJPEG2PDF_H

#include "tools/JXToolsImageToPDF.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

// The writer's colour argument: which colour space the image samples use.
enum JXJpeg2PDFColour {
    JXJpeg2PDFColourGray = 0,
    JXJpeg2PDFColourRGB = 1,
    JXJpeg2PDFColourCMYK = 2,
    JXJpeg2PDFColourCMYKInverted = 3, // Adobe's APP14 convention: 0 is full ink
};

const uint64_t JXJpeg2PDFMaxPages = 15256;

// The sides a PDF page may have, in points: readers refuse pages outside 3 to 14,400 units.
const double JXJpeg2PDFMinPageSide = 3;
const double JXJpeg2PDFMaxPageSide = 14400;

struct JXJpeg2PDFPage {
    JXJpeg2PDFPage* next = nullptr;
    std::vector<unsigned char> data;
    uint64_t dataSize = 0;
    uint64_t width = 0;
    uint64_t height = 0;
    int64_t pageObjectNumber = 0;
    std::string headText;
    std::string tailText;
};

struct JXJpeg2PDFDocument {
    JXJpeg2PDFPage* firstPage = nullptr;
    JXJpeg2PDFPage* lastPage = nullptr;
    uint64_t pageCount = 0;
    std::string headerText;
    std::string trailerText;
    std::vector<int64_t> xrefSlots; // offset of each object's "N 0 obj", by object number
    uint64_t pageWidth = 0;
    uint64_t pageHeight = 0;
    uint64_t nextObjectNumber = 0;
    int64_t currentOffset = 0;
    int64_t imageCount = 0;
    double margin = 0;
    double contentWidth = 0;
    double contentHeight = 0;
    bool ended = false;
};

// Where one image goes, in points.
struct JXJpeg2PDFPlacement {
    double placedWidth;
    double placedHeight;
    double pageWidth;
    double pageHeight;
};

JXJpeg2PDFPlacement JXJpeg2PDF_ComputePlacement(const JXJpeg2PDFDocument* document, uint64_t width,
                                                uint64_t height, JXPageOrientation orientation,
                                                JXScaleMethod scaleMethod, double xdpi, double ydpi,
                                                int pageHeightFromImage, int pageWidthFromImage);

// Page size and margin in inches. Null without memory, or when the margin leaves no room.
JXJpeg2PDFDocument* JXJpeg2PDF_BeginDocument(double pageWidth, double pageHeight, double margin);
// 0 when a page was added, 1 otherwise (null or ended document, page limit, no memory, bad
// size). AddJpeg takes a whole JPEG file; AddBmp packed 8-bit grey or 24-bit RGB rows, top first.
// A JPEG's Exif orientation (1 to 8; the data stays as stored) turns or mirrors it on its page,
// which is laid out for the picture as shown.
int JXJpeg2PDF_AddJpeg(JXJpeg2PDFDocument* document, unsigned long width, unsigned long height,
                       unsigned long size, const unsigned char* data, int colour,
                       JXPageOrientation orientation, JXScaleMethod scaleMethod, double xdpi,
                       double ydpi, int pageHeightFromImage, int pageWidthFromImage,
                       unsigned exifOrientation = 1);
int JXJpeg2PDF_AddBmp(JXJpeg2PDFDocument* document, unsigned long width, unsigned long height,
                      unsigned long size, const unsigned char* data, int colour,
                      JXPageOrientation orientation, JXScaleMethod scaleMethod, double xdpi,
                      double ydpi, int pageHeightFromImage, int pageWidthFromImage);
// date: "YYYY-MM-DDTHH:MM:SS+hh:mm", rewritten in place to "YYYYMMDDHHMMSS+hh'mm'". Null texts
// count as empty. Returns the document's total length, 0 for a null or already ended document.
int64_t JXJpeg2PDF_EndDocument(JXJpeg2PDFDocument* document, char* date, const char* title,
                               const char* author, const char* keywords, const char* subject,
                               const char* creator);
// Writes the document to file when file is not null, then frees it. 0 when every byte was
// written; 1 for a null file or document, or a write error.
int JXJpeg2PDF_GetFinalDocumentAndCleanup(JXJpeg2PDFDocument* document, FILE* file);

// JPEG header facts. The density of a JFIF segment of unit 1 (inch) or 2 (cm), else the
// resolution of an Exif block, else 72 dpi (one pixel a point); 72 for a density of 0.
struct JXJpegHeaderInfo {
    unsigned width = 0;
    unsigned height = 0;
    unsigned components = 0;
    double xdpi = 72;
    double ydpi = 72;
    bool adobe = false;       // an APP14 "Adobe" segment came before the frame header
    unsigned orientation = 1; // Exif orientation 1 to 8: how the stored picture is to be shown
};
// 1 when a SOF0/1/2 frame header lies wholly inside the data, 0 otherwise. Never reads past size.
int JXJpeg2PDF_ReadJpegHeader(const unsigned char* data, size_t size, JXJpegHeaderInfo* info);
// True when the segments of JPEG data, walked by their lengths and through the scan data,
// reach the end-of-image marker within size: false for data cut short, whose picture ends
// where its data does.
bool JXJpeg2PDF_JpegIsComplete(const unsigned char* data, size_t size);
int get_jpeg_size(const unsigned char* data, int size, unsigned short* width,
                  unsigned short* height, unsigned char* bitsPerPixel, double* xdpi, double* ydpi);

// BMP with the 40-byte header, positive sizes up to 65535, whose pixel rows lie within the
// data. 1 when accepted.
int get_bmp_size(const unsigned char* data, size_t size, unsigned* width, unsigned* height,
                 double* xdpi, double* ydpi, unsigned* bitCount, uint64_t* pixelOffset);
// Copies height rows (padding dropped) from data at offset into buffer; 0 when the data ends
// before the last row.
int JXJpeg2PDF_BMP_GetBitsData(const unsigned char* data, size_t size, uint64_t offset,
                               unsigned char* buffer, unsigned width, unsigned height,
                               unsigned bitCount);
// Reverses the row order and turns BGR into RGB for 24 bits. False without memory.
bool JXJpeg2PDF_BMP_TurnBits(unsigned char* data, uint64_t size, unsigned width, unsigned bitCount);
uint64_t JXJpeg2PDF_BMP_GetBitsSize(unsigned width, unsigned height, unsigned bitCount);

// Reads the file and adds its page. 0 when handled (a file that is neither JPEG nor BMP adds
// nothing), 1 when it cannot be read or its header is refused. When no page was added, reason
// (when not null) says why in a few words ("an empty file"); otherwise it is emptied. cutShort
// (when not null) tells whether the page is of a JPEG whose data ends before its picture does.
int JXJpeg2PDF_insertImageFile(const char* path, int64_t fileSize, JXJpeg2PDFDocument* document,
                               JXPageOrientation orientation, JXScaleMethod scaleMethod,
                               int pageHeightFromImage, int pageWidthFromImage,
                               std::string* reason = nullptr, bool* cutShort = nullptr);
// Sizes in inches, of the picture as shown (a JPEG's Exif orientation counted). 0 on success, 1
// when a file cannot be read or measured.
int getImageDimension(const char* path, int64_t fileSize, double* width, double* height);
// The largest sizes over the files that can be measured; the others are left out. 1 when none
// can be.
int findImagesMaximumDimension(char** paths, int count, int fixedOrientation, double* maxWidth,
                               double* maxHeight);

// What became of an input that added no page.
enum class JXJpeg2PDFSkipKind {
    unusable,    // the image cannot make its page; the others may still make theirs
    outOfMemory, // memory ran out while it was added: the run fails
};

// An input that added no page, and why.
struct JXJpeg2PDFSkippedImage {
    int index; // in the list handed in
    std::string path;
    std::string reason; // a few words: "an empty file", "not a JPEG or BMP image", ...
    JXJpeg2PDFSkipKind kind = JXJpeg2PDFSkipKind::unusable;
};

// An input image as it was (stat) before it was first read. A file that changes while the PDF
// is made gives pages of part old, part new data: the run fails instead.
struct JXJpeg2PDFInputState {
    std::string path; // as the user named it
    struct stat before;
};
// The first input that is no longer the file its state describes (JXFileChangedSince), or null.
const JXJpeg2PDFInputState*
JXJpeg2PDF_FirstChangedInput(const std::vector<JXJpeg2PDFInputState>* inputs);
// Puts the failure for an input that changed while it was read into errorInfo (when not null).
void JXJpeg2PDF_SetChangedError(char* errorInfo, const JXJpeg2PDFInputState& input);

// The reason of the one image listed, of the kind outOfMemory, when memory ran out while it was
// added: the run fails with the error text, which names it as the writer was given it.
constexpr const char* kJXJpeg2PDFOutOfMemory = "out of memory";

// 1 when the PDF was written; see JXToolsImageToPDF::ConvertImages2PDFPro. With
// pageSizeFromImages the page is the largest image plus the margins, scaled down whole when a
// side would exceed JXJpeg2PDFMaxPageSide and a side below JXJpeg2PDFMinPageSide raised to it;
// a page size given outside those sides is refused with a message. skipped, when not null,
// receives the inputs that added no page (missing, not a regular file, not decodable, past the
// page limit), in list order. The PDF is written only when every input added its page and
// skippedBefore (the images the caller already left out) is 0; otherwise the result is 0 and
// errorInfo is empty, for the caller to name the missing images. When memory runs out while an
// image is added, the result is 0, errorInfo says so, and skipped holds that image alone, of the
// kind outOfMemory. When an input of readInputs changed since its state was taken, the
// finished PDF does not replace the output: the result is 0 and errorInfo names that input;
// warnings of JPEGs cut short are then not given, the cut being the change.
int JXJpeg2PDFConvert(char** inputFiles, int inputCount, char* outputFile, int pageSizeFromImages,
                      JXPageOrientation orientation, JXScaleMethod scaleMethod,
                      int pageWidthFromImage, int pageHeightFromImage, double pageWidth,
                      double pageHeight, double pageMargin, const char* title, const char* author,
                      const char* keywords, const char* subject, const char* creator, long* stop,
                      char* errorInfo, std::vector<JXJpeg2PDFSkippedImage>* skipped = nullptr,
                      int skippedBefore = 0,
                      const std::vector<JXJpeg2PDFInputState>* readInputs = nullptr);

// Size of the message buffers the facade hands in.
const size_t JXJpeg2PDFErrorInfoSize = 1024;

#endif
