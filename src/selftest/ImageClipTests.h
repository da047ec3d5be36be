// Canvas self-tests of masks, clip boxes and pictures inside shapes. RGB24 buffers have a
// stride of width × 3, RGBA32 ones width × 4; the caller owns them. Pictures are read from
// `pictureFolder` ("png-rgb.png", "png-rgba.png"), and the loaded picture is saved again there
// as "rbuf_img.png"; a missing picture paints the filters' background colour.
#pragma once

#include <string>

void agg_testRenderMask(unsigned char* buffer, unsigned width, unsigned height);
// A PNG of the picture with the mask's luminance as alpha; the saver's result (0 on failure).
int agg_testImageMask(const char* picturePath, const char* maskPath, const char* outputPath);
void agg_testImageClip(unsigned char* buffer, unsigned width, unsigned height,
                       const std::string& pictureFolder);
void agg_testImageClip1(unsigned char* buffer, unsigned width, unsigned height,
                        const std::string& pictureFolder);
void agg_testDrawImage_rgba32(unsigned char* buffer, unsigned width, unsigned height,
                              const std::string& pictureFolder);
void agg_testImagePathClip_rgba32(unsigned char* buffer, unsigned width, unsigned height,
                                  const std::string& pictureFolder);
// Draws on an RGBA32 canvas without clearing it, reading the picture at 3 bytes a pixel.
void agg_testImageClip_rgb24(unsigned char* buffer, unsigned width, unsigned height,
                             const std::string& pictureFolder);
void agg_testBitmapPathClip_rgba32(unsigned char* buffer, unsigned width, unsigned height,
                                   const std::string& pictureFolder);
void agg_testImageClip2(unsigned char* buffer, unsigned width, unsigned height);
void agg_testImageClip3(unsigned char* buffer, unsigned width, unsigned height);
void agg_testImageClipbox_rgba32(unsigned char* buffer, unsigned width, unsigned height);
void agg_testImageClip_rgba32(unsigned char* buffer, unsigned width, unsigned height,
                              const std::string& pictureFolder);
