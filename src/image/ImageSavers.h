// Savers of plain pixel buffers and AGG rendering buffers as PNG, JPEG, TIFF and BMP files.
// Every saver returns 1 when the whole file was written and 0 otherwise; a failed save leaves
// no file behind (a partly written one is removed). They may run on several threads at once, each
// on its own file; the PNG savers share one cache of recent files, so that the same pixels saved
// again are written without encoding them anew.
#ifndef JX_IMAGE_IMAGESAVERS_H
#define JX_IMAGE_IMAGESAVERS_H

#include "agg_rendering_buffer.h"

// Pixel format codes of the buffer savers. Rows are packed (width x bytes per pixel), top first.
enum JXImagePixelFormat {
    JXImagePixelFormatGray = 0, // 1 byte
    JXImagePixelFormatBGR = 1,  // 3 bytes
    JXImagePixelFormatRGB = 2,  // 3 bytes
    JXImagePixelFormatRGBA = 3, // 4 bytes
    JXImagePixelFormatRGBX = 4, // 4 bytes read as RGBA; only the TIFF saver takes it
    JXImagePixelFormatCMYK = 5, // 4 bytes
};

// 8-bit PNG: grey for format 0, RGBA for 3, RGB for 1, 2 and 5. Format 4 and unknown codes give 0.
int png_utils_save_buffer_to_png(const char* path, const unsigned char* pixels, int width,
                                 int height, int format);
// PNG of samples of bitDepth bits (1, 2, 4 or 8), packed from the high bits of each byte, each
// row starting a byte: grey levels when palette is null (at 1 bit, 0 is black and 1 white),
// else indexes into paletteCount entries of red, green, blue and alpha (at most 1 <<
// bitDepth). The same pixels as the 8-bit RGB or RGBA rows they stand for, in a fraction of the
// bytes to compress.
int png_utils_save_samples_to_png(const char* path, const unsigned char* samples, int width,
                                  int height, int bitDepth, const unsigned char* palette,
                                  int paletteCount);
// Baseline JPEG of the given quality: one component for format 0, RGB for 1, 2, 3 (alpha
// dropped) and 5. An encoder error gives 0; it never ends the process.
int jpeg_utils_save_buffer_to_jpeg(const char* path, const unsigned char* pixels, unsigned width,
                                   int height, int quality, unsigned format);
// Uncompressed 8-bit TIFF: one sample for format 0, RGB for every other known code.
int tiff_utils_save_buffer_to_tiff(const char* path, const unsigned char* pixels, int width,
                                   int height, int format);

// The threads that saving one large PNG may use at once (at least 1): a run gives the number of
// threads it was asked to use, so that a picture takes no more of the machine than its pages.
void JXPictureSetThreadLimit(unsigned threads);
// The threads JXPictureSetThreadLimit was given (8 until it is called).
unsigned JXPictureThreadLimit();

// The wrappers write RGBA when |stride| / width is more than 3 bytes, RGB otherwise, rows in
// memory order.
// agg_save_png is for drawn pictures: it filters every row by its left neighbour.
int agg_save_png(const char* path, const agg::rendering_buffer& image);
// With xdpi and ydpi above 0 the JFIF header states that resolution (rounded to whole dots per
// inch); otherwise it states none.
int agg_save_jpeg(const char* path, const agg::rendering_buffer& image, int quality,
                  double xdpi = 0, double ydpi = 0);
int agg_save_tiff(const char* path, const agg::rendering_buffer& image);
// 24-bit BMP through CBmp (alpha dropped).
int agg_save_bmp(const char* path, const agg::rendering_buffer& image);

#endif
