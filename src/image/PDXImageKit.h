// Export of the images embedded in PDF pages as JPEG or PNG files in a folder that the caller
// names. Every result is an autoreleased path of a file that was written, or null; a failed
// save leaves no file. Names taken from the PDF are reduced to safe file-name characters.
// Free functions without shared state: worker threads call them at the same time.
#ifndef JX_IMAGE_PDXIMAGEKIT_H
#define JX_IMAGE_PDXIMAGEKIT_H

#include "foundation/JXGeometry.h"
#include "foundation/JXTransform.h"
#include "gfx/GfxColorSpace.h"

class GfxImageColorMap;
class JXString;
class Stream;

class PDXImageKit {
public:
    PDXImageKit() {}
    ~PDXImageKit() {}
};

// An image from its stream dictionary alone (image XObjects and pattern cells).
JXString* PDXExportPDFStreamToImageXObject(Stream* stream, int inlineImage, char* name,
                                           JXString* folder);
// The colours: a non-inline DCT image of 1 or 3 components is copied as it is stored, any other
// image is decoded to an RGB PNG. maskColors has no effect.
JXString* _ExportPDFStreamToImage_Source(Stream* stream, int width, int height,
                                         GfxImageColorMap* colorMap, int* maskColors,
                                         int inlineImage, char* name, JXString* folder);
// Whether the last export on this thread that returned null left the picture out because its
// data gave not one sample (a JPEG whose frame the data does not hold); the call clears it.
bool PDXTakePictureUndecodable();
// A one-bit stencil mask as a grey picture: white where it paints, black elsewhere.
// A one-bit stencil as the page shows it: the fill colour where it paints, transparent
// elsewhere (an RGBA PNG). Glyph shapes take this form; null when nothing was written.
JXString* PDXExportStencilInFillColor(Stream* stream, int width, int height, int invert,
                                      GfxRGB fillColor, char* name, JXString* folder);
JXString* _ExportPDFStreamToImage_Mask(Stream* stream, int width, int height,
                                       GfxImageColorMap* colorMap, int invert, int inlineImage,
                                       GfxRGB fillColor, char* name, JXString* folder);
// Image with an explicit mask: a PNG whose alpha is the mask sampled at the image's size.
JXString* _ExportPDFStreamToImage_AfterMasked(Stream* stream, int width, int height,
                                              GfxImageColorMap* colorMap, Stream* maskStream,
                                              int maskWidth, int maskHeight,
                                              GfxImageColorMap* maskColorMap, int maskInvert,
                                              char* name, JXString* folder);
// Image with a soft mask; matte is not applied.
JXString* _ExportPDFStreamToImage_AfterMaskedSoft(Stream* stream, int width, int height,
                                                  GfxImageColorMap* colorMap, Stream* maskStream,
                                                  int maskWidth, int maskHeight,
                                                  GfxImageColorMap* maskColorMap, double* matte,
                                                  char* name, JXString* folder);
// A PNG with the image file's colours and, as alpha, the luminance of the mask file scaled to
// the image's size. transform has no effect.
JXString* _CreateImageWithMaskImagePath(JXString* imagePath, JXString* maskPath,
                                        JXTransform transform, char* name, JXString* folder);

// A copy of a picture file turned upside down (its rows in reverse order), written into the
// folder: a JPEG as a JPEG of the quality (1 to 100), a PNG as a PNG of the same pixels. Null
// for another kind of file, or one that cannot be read or written.
JXString* PDXTurnPictureUpsideDown(JXString* path, const char* name, JXString* folder, int quality);
// Columns x0 up to x1 and rows r0 up to r1 of a picture, its rows counted from its first (top).
struct PDXPixelPart {
    int x0 = 0, x1 = 0, r0 = 0, r1 = 0;
};
// The whole pixels of a width x height picture nearest the part crop of its unit square (x
// along its rows, y up from its last row): false when they are none.
bool PDXPixelPartOfCrop(int width, int height, JXRect crop, PDXPixelPart* part);
// The part's rectangle in the picture's unit square.
JXRect PDXCropOfPixelPart(int width, int height, PDXPixelPart part);
// The size in pixels a PNG or JPEG file states in its header, read without decoding it: false
// for another kind of file, or a header that cannot be read.
bool PDXPictureFilePixels(JXString* path, int* width, int* height);

// The part at of the picture _ExportPDFStreamToImage_Source would write for the image, made
// straight from its stream (the rows below the part are not decoded): the picture a cut of
// the whole one would give, without the whole one written and read back. Only for an image
// the export decodes to RGB (PDXExportsPartOfSource); null otherwise, or when at does not lie
// within the picture.
bool PDXExportsPartOfSource(Stream* stream, GfxImageColorMap* colorMap, int inlineImage);
JXString* PDXExportPartOfSource(Stream* stream, int width, int height, GfxImageColorMap* colorMap,
                                int inlineImage, PDXPixelPart at, char* name, JXString* folder);
// The same for _ExportPDFStreamToImage_AfterMaskedSoft, for a soft mask it decodes.
bool PDXExportsPartOfSoftMasked(Stream* stream, GfxImageColorMap* colorMap, Stream* maskStream,
                                GfxImageColorMap* maskColorMap);
JXString* PDXExportPartOfSoftMasked(Stream* stream, int width, int height,
                                    GfxImageColorMap* colorMap, Stream* maskStream, int maskWidth,
                                    int maskHeight, GfxImageColorMap* maskColorMap,
                                    PDXPixelPart at, char* name, JXString* folder);

// A new picture file of the part *crop of a picture file (its unit square: x along its rows, y
// up from its last row), turned upside down when asked, written into the folder as
// PDXTurnPictureUpsideDown writes. *crop becomes the part cut, its sides on the nearest pixel
// edges. Null when the part holds no whole pixel, or the file cannot be read or written.
JXString* PDXCutPicture(JXString* path, JXRect* crop, bool upsideDown, const char* name,
                        JXString* folder, int quality);

#endif
