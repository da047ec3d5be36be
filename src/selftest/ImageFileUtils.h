// Image-file helpers of the canvas self-tests over libtiff, libjpeg and libpng, plus a PPM
// writer, a frame drawer and the executable's folder. Messages go to standard error.
#pragma once

#include "agg_rendering_buffer.h"

#include <png.h>

enum JXColorSpace : int { JXColorSpaceGray = 0, JXColorSpaceRGB = 1, JXColorSpaceRGBA = 2 };

// The executable's folder, at most size - 1 characters; null for a null buffer, a size of 0
// or less, or an unreadable link (the buffer then holds "").
char* getAppExePath(char* buffer, int size);

// A new malloc'd buffer of width × height × 3 bytes (R, G, B), rows from the top; null for a
// missing file, a layout other than 8-bit contiguous RGB, a size beyond the image limit or a
// failed scanline. The caller frees it.
unsigned char* read_tiff(const char* path, unsigned* width, unsigned* height);
// Writes an 8-bit RGB TIFF (rows from the top); a file that cannot be created is skipped.
void write_tiff(const char* path, unsigned width, unsigned height, unsigned char* data);

// Decodes into the caller's buffer of `capacity` bytes: rows from the bottom, each pixel's
// three samples reversed (B, G, R for an RGB image). False for an unreadable or damaged file,
// a picture that does not decode to three components, or one larger than the buffer.
bool read_JPEG_file(const char* path, unsigned width, unsigned height, unsigned char* data,
                    size_t capacity);
// Writes quality 60 from R, G, B rows stored from the bottom; false on any failure.
bool write_JPEG_file(const char* path, unsigned width, unsigned height, unsigned char* data);

// Reads any PNG as 8-bit RGBA rows (malloc'd, one per row, owned by the caller with the
// read and info structures). False, with nothing left to free, on a missing or damaged file.
bool read_png_file(const char* path, unsigned char**& rows, png_structp& png, png_infop& info,
                   int& width, int& height);
// Writes the caller's rows through the caller's structures; false when the file cannot be
// created or libpng fails.
bool write_png_file(const char* path, unsigned char** rows, png_structp png, png_infop info,
                    int width, int height);
// Grey with 1 component, RGB with 3 or RGBA with 4; any other pair writes nothing.
void write_png_file(const char* path, unsigned width, unsigned height, unsigned char* data,
                    int components, JXColorSpace layout);

// "P6 w h 255 " and the raw samples; false when the file cannot be created.
bool write_RGB_ppm(const char* path, unsigned width, unsigned height, const unsigned char* data);

// Blackens the outermost pixels of a 3-byte-a-pixel buffer.
void draw_black_frame(agg::rendering_buffer& rbuf);

// Frees what read_png_file handed over.
void free_png_rows(unsigned char** rows, int height, png_structp png, png_infop info);
