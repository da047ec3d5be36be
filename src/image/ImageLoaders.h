// Loading image files into AGG rendering buffers, recognising image files, combining a picture
// with a mask, and copying rectangles out of rendering buffers. Free functions without state;
// they may run on several threads at once.
//
// A loader attaches the accessor to a new pixel array (rows packed, stride 3 x width for RGB24
// and 4 x width for RGBA32, top row first, or bottom row first when flip is non-zero) and
// returns 1. The array comes from malloc and belongs to the caller, who frees it with free().
// A failed load returns 0 and leaves the accessor as it was.
#ifndef JX_IMAGE_IMAGELOADERS_H
#define JX_IMAGE_IMAGELOADERS_H

#include "agg_basics.h"
#include "agg_rendering_buffer.h"

struct jpeg_common_struct;

// File type codes, shared by detection by content and by name.
enum JXImageFileType {
    JXImageFileTypeUnknown = 0,
    JXImageFileTypePNG = 1,
    JXImageFileTypeJPEG = 2,
    JXImageFileTypeBMP = 3,
    JXImageFileTypeTIFF = 4,
    JXImageFileTypePPM = 5,
    JXImageFileTypePDF = 6,
    JXImageFileTypePostScript = 7,
    JXImageFileTypeHEIC = 8,
    JXImageFileTypeURF = 9,
    JXImageFileTypeGIF = 10,
    JXImageFileTypeICO = 11,
};

// Type from the file's first bytes; 0 for an unreadable or empty file or an unknown signature.
int agg_detectFileType(const char* path);
// Type from the name's extension (case-insensitive, at most four characters count); 0 without
// a dot or for an unknown extension.
int agg_getFileType(const char* path);

// Load PNG, JPEG, BMP, TIFF, GIF or ICO files, chosen by content; other types give 0. A GIF
// gives its first frame on its logical screen, an ICO its largest picture; what they leave
// transparent has alpha 0 (white in RGB24).
int agg_load_image_rgb24(const char* path, agg::rendering_buffer& image, int flip);
int agg_load_image_rgba32(const char* path, agg::rendering_buffer& image, int flip);

// Why the calling thread's last failed load failed, in a few words for a message ("not a PNG,
// JPEG, BMP, TIFF, GIF or ICO image", "too large: ...", or the decoder's own words); "" after
// a load that succeeded. The loaders print nothing themselves. Valid until the thread's next
// load.
const char* agg_image_load_failure();
// The resolution, in dots per inch, that the file of the calling thread's last successful load
// states: a PNG's pHYs chunk, a JPEG's JFIF density, a TIFF's resolution tags, a BMP's pixels
// per metre. False when it states none (a GIF never does); both values are then left alone.
bool agg_image_load_resolution(double* xdpi, double* ydpi);

// How many pictures (directories) the TIFF file at the path holds, of which the loaders read
// the first: 0 when it is no regular file (which is not opened) or cannot be opened as a TIFF.
int agg_tiff_frame_count(const char* path);

int agg_load_png_rgb24(const char* path, agg::rendering_buffer& image, int flip);
int agg_load_png_rgba32(const char* path, agg::rendering_buffer& image, int flip);
int agg_load_jpeg_rgb24(const char* path, agg::rendering_buffer& image, int flip);
int agg_load_jpeg_rgba32(const char* path, agg::rendering_buffer& image, int flip);
int agg_load_bmp_rgb24(const char* path, agg::rendering_buffer& image, int flip);
int agg_load_bmp_rgba32(const char* path, agg::rendering_buffer& image, int flip);
int agg_load_tiff_rgb24(const char* path, agg::rendering_buffer& image, int flip);
int agg_load_tiff_rgba32(const char* path, agg::rendering_buffer& image, int flip);

// Writes the image with the mask's luminance as alpha to outputPath, a PNG, JPEG (at quality,
// alpha dropped) or BMP file chosen by its extension. 1 when the output was written.
int agg_apply_image_mask(const char* imagePath, const char* maskPath, const char* outputPath,
                         int quality);
// Every pixel of the image's size that lies inside the output gets the image's colour and the
// luminance of the mask's pixel as alpha (0 outside the mask). All three are RGBA32. Always 1.
int agg_apply_image_mask_buffer_rgba32(const agg::rendering_buffer& image,
                                       const agg::rendering_buffer& mask,
                                       agg::rendering_buffer& output);
// floor(0.299 R + 0.587 G + 0.114 B) in double precision.
unsigned char agg_rgbToGray(unsigned char r, unsigned char g, unsigned char b);

// New RGBA32 buffer holding the rectangle (corners in any order, clipped to the source's right
// and bottom edges); rows reversed with flip. An empty accessor (no buffer, sizes 0) when the
// rectangle starts outside the source, is empty, or memory runs out. The caller frees buf().
agg::rendering_buffer agg_copy_rendering_buffer_rect(const agg::rendering_buffer& source,
                                                     const agg::rect_i& rect, bool flip);

// libjpeg error exit of the JPEG loaders: returns to the loader through its jump buffer.
void agg_jpeg_error_exit(jpeg_common_struct* cinfo);

// The JPEG loaders' CMYK rule, on inverted ink as Adobe writes it (0 is full ink):
// R = C x K / 255, G and B alike, truncated.
void agg_cmyk_to_rgb(unsigned char c, unsigned char m, unsigned char y, unsigned char k,
                     unsigned char* r, unsigned char* g, unsigned char* b);
void agg_rgba_to_rgb(unsigned char r, unsigned char g, unsigned char b, unsigned char a,
                     unsigned char* outR, unsigned char* outG, unsigned char* outB);
// Blends over a background: colour x a/255 + background x (1 - a/255), truncated.
void agg_rgba_to_rgb_bg(unsigned char r, unsigned char g, unsigned char b, unsigned char a,
                        unsigned char bgR, unsigned char bgG, unsigned char bgB,
                        unsigned char* outR, unsigned char* outG, unsigned char* outB);

#endif
