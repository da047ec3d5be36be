// Images and inline images.
#include "gfx/Gfx.h"
#include "gfx/GfxResources.h"
#include "pdf/Error.h"
#include "pdf/Parser.h"
#include "pdf/Stream.h"
#include "pdf/gmem.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// Looks up key, then its abbreviation when the full key is absent.
Object* lookup2(Dict* dict, const char* key, const char* abbrev, Object* obj) {
    // The caller frees obj whatever was found. Only a null result leads to the abbreviation: a
    // full key of the wrong type is returned as it is.
    dict->lookup(key, obj, 0);
    if (obj->isNull() && abbrev) {
        obj->free();
        dict->lookup(abbrev, obj, 0);
    }
    return obj;
}

// /Width, /Height and /BitsPerComponent of a mask dictionary (or their abbreviations); false,
// leaving the rest unread, at the first that is not an integer.
bool readMaskSize(Dict* mdict, int* width, int* height, int* bits) {
    static const char* const keys[3][2] = {
        {"Width", "W"}, {"Height", "H"}, {"BitsPerComponent", "BPC"}};
    int* const out[3] = {width, height, bits};
    for (int i = 0; i < 3; ++i) {
        Object obj;
        if (!lookup2(mdict, keys[i][0], keys[i][1], &obj)->isInt()) {
            obj.free();
            return false;
        }
        *out[i] = obj.getInt();
        obj.free();
    }
    return true;
}

// /ColorSpace (or /CS) of an image dictionary; a name the resources define is replaced by
// their definition.
Object* lookupImageColorSpace(GfxResources* resources, Dict* dict, Object* obj) {
    lookup2(dict, "ColorSpace", "CS", obj);
    if (obj->isName()) {
        Object def;
        resources->lookupColorSpace(obj->getName(), &def);
        if (!def.isNull()) {
            // The definition moves into obj by plain assignment, so obj's old value is freed first
            // and def must not be freed on this branch. A name the resources do not define stays
            // in obj for GfxColorSpace::parse.
            obj->free();
            *obj = def;
        } else {
            def.free();
        }
    }
    return obj;
}

// [0 1]: the decode array a one-component image gets when it has none.
void initDefaultDecode(Object* obj, XRef* xref) {
    Object num;
    obj->initArray(xref);
    num.initInt(0);
    obj->arrayAdd(&num);
    num.initInt(1);
    obj->arrayAdd(&num);
}

// /Decode (or /D) of a stencil mask into obj: an array sets invert when it starts with 1, an
// absent one becomes [0 1]. False for any other object, which obj then holds.
bool lookupStencilDecode(Dict* dict, XRef* xref, Object* obj, int* invert) {
    // invert is written only for an array, so callers start it at 0. [1 0] sets it to 1 and [0 1]
    // to 0. The caller frees obj in all three cases.
    lookup2(dict, "Decode", "D", obj);
    if (obj->isArray()) {
        Object first;
        obj->arrayGet(0, &first);
        *invert = first.isNum() && first.getNum() == 1;
        first.free();
        return true;
    }
    if (obj->isNull()) {
        initDefaultDecode(obj, xref);
        return true;
    }
    return false;
}

// The bytes of an image's samples, rows padded to whole bytes; false when the count cannot be
// held in 63 bits. Width and height are positive; comps and bits are small.
bool imageDataBytes(int width, int height, int comps, int bits, long long* bytes) {
    if (width <= 0 || height <= 0 || comps <= 0 || bits <= 0) {
        return false;
    }
    // At most 2^31 * 32 * 16 bits: the row fits easily, the product with height may not.
    long long rowBytes = ((long long)width * comps * bits + 7) / 8;
    // Dividing the limit by height tests the product without overflowing. A row of 10 pixels with
    // 3 components of 1 bit is 30 bits, rounded up to 4 bytes, so 5 rows take 20.
    if (rowBytes > LLONG_MAX / height) {
        return false;
    }
    *bytes = rowBytes * height;
    return true;
}

// The sample sizes doImage accepts; any other makes it report bad image parameters.
bool isValidBits(int bits) {
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16;
}

} // namespace

// Reads and drops nBytes of decoded data, stopping early at the end of the stream. For an inline
// image this also moves the content stream on, since the samples lie between the operators.
void Gfx::skipImageData(Stream* str, long long nBytes) {
    str->reset();
    for (long long i = 0; i < nBytes; ++i) {
        if (str->getChar() == EOF) {
            break;
        }
    }
    str->close();
}

// Reads an image's parameters, builds its colour maps and passes it to the scanner callback for
// its kind: stencil mask, soft masked, stencil masked, or plain with an optional colour key.
// Objects and maps made here are freed here on every exit, so they are valid only during the
// callback.
void Gfx::doImage(Object* ref, Stream* str, int inlineImg, char* name) {
    // A tiling cell keeps paths only; its pictures are drawn from the pattern's resources.
    if (cellRecording != nullptr) {
        cellRecording->drawable = false;
        return;
    }
    Dict* dict = str->getDict();
    int bits = 0;
    StreamColorSpaceMode csMode = streamCSNone;
    // The encoded data may state its own sample size and colour space. If bits is still 0
    // afterwards, the dictionary has to give it.
    str->getImageParams(&bits, &csMode);

    GfxImageColorMap* colorMap = nullptr;
    GfxImageColorMap* maskColorMap = nullptr;
    Object obj1, obj2;
    int width = 0, height = 0;
    bool mask = false;
    bool ok = false;
    Object maskObj, smaskObj;

    try {
        // The loop runs once, so that a break from any depth of the checks leads to the shared
        // cleanup with ok still false. obj1 may still hold a value then and is freed after the
        // loop.
        do {
            if (!lookup2(dict, "Width", "W", &obj1)->isInt() || obj1.getInt() <= 0) {
                break;
            }
            width = obj1.getInt();
            obj1.free();
            if (!lookup2(dict, "Height", "H", &obj1)->isInt() || obj1.getInt() <= 0) {
                break;
            }
            height = obj1.getInt();
            obj1.free();
            // A missing ImageMask means an ordinary picture; a value that is not a boolean rejects
            // the image.
            lookup2(dict, "ImageMask", "IM", &obj1);
            if (obj1.isBool()) {
                mask = obj1.getBool();
            } else if (!obj1.isNull()) {
                break;
            }
            obj1.free();
            // A size stated by the stream wins over the dictionary. Only a stencil mask may leave
            // it out of both, and then has 1 bit.
            if (bits == 0) {
                if (lookup2(dict, "BitsPerComponent", "BPC", &obj1)->isInt()) {
                    bits = obj1.getInt();
                } else if (mask) {
                    bits = 1;
                } else {
                    break;
                }
                obj1.free();
            }
            if (!isValidBits(bits)) {
                break;
            }

            if (mask) {
                if (bits != 1) {
                    break;
                }
                int invert = 0;
                if (!lookupStencilDecode(dict, xref, &obj1, &invert)) {
                    break;
                }
                // The colour map takes over the colour space it is given, here and below, which is
                // why the space is not deleted separately.
                colorMap = new GfxImageColorMap(1, &obj1, new GfxDeviceGrayColorSpace());
                obj1.free();
                if (!colorMap->isOk()) {
                    break;
                }
                long long maskBytes = 0;
                if (!imageDataBytes(width, height, 1, 1, &maskBytes)) {
                    error(catSyntaxError, getPos(), "Image is too large ({0:d} x {1:d})", width,
                          height);
                    break;
                }
                // A hidden image paints nothing, but its data is still read, so that an inline one
                // leaves the content stream past its samples. It counts as a success.
                if (!contentVisible) {
                    skipImageData(str, maskBytes);
                } else {
                    GfxRGB rgb;
                    state->getFillRGB(&rgb);
                    // A stencil is painted in the fill colour. A pattern has no single RGB value
                    // to pass on, so it takes another route.
                    if (state->getFillColorSpace()->getMode() == csPattern) {
                        doPatternImageMask(ref, str, width, height, invert, inlineImg);
                    } else {
                        sendCallback_didScanImageMask(state, ref, str, width, height, colorMap,
                                                      invert, inlineImg, rgb, name);
                    }
                }
                ok = true;
                break;
            }

            // colour space
            lookupImageColorSpace(resources, dict, &obj1);
            GfxColorSpace* colorSpace = nullptr;
            // The dictionary's colour space comes first, and the one stated by the stream only
            // fills in for a missing entry. With neither, the image is rejected.
            if (obj1.isNull()) {
                if (csMode == streamCSDeviceGray) {
                    colorSpace = new GfxDeviceGrayColorSpace();
                } else if (csMode == streamCSDeviceRGB) {
                    colorSpace = new GfxDeviceRGBColorSpace();
                } else if (csMode == streamCSDeviceCMYK) {
                    colorSpace = new GfxDeviceCMYKColorSpace();
                }
            } else {
                colorSpace = GfxColorSpace::parse(&obj1, 0);
            }
            obj1.free();
            if (!colorSpace) {
                break;
            }
            lookup2(dict, "Decode", "D", &obj1);
            colorMap = new GfxImageColorMap(bits, &obj1, colorSpace);
            obj1.free();
            if (!colorMap->isOk()) {
                break;
            }

            long long dataBytes = 0;
            // The component count comes from the colour map. An RGB image of 100 x 50 at 8 bits
            // has rows of 300 bytes, 15000 in all.
            if (!imageDataBytes(width, height, colorMap->getNumPixelComps(), colorMap->getBits(),
                                &dataBytes)) {
                error(catSyntaxError, getPos(), "Image is too large ({0:d} x {1:d})", width,
                      height);
                break;
            }
            dict->lookup("Mask", &maskObj, 0);
            dict->lookup("SMask", &smaskObj, 0);
            bool good = true;
            // A soft mask wins over Mask when both are present. From here on good tracks the
            // mask's validity: an unusable mask stream rejects the whole image instead of drawing
            // it unmasked.
            if (smaskObj.isStream()) {
                Dict* mdict = smaskObj.streamGetDict();
                int mw = 0, mh = 0, mbits = 0;
                // An inline image cannot carry a mask stream, so one that names a mask is turned
                // down before the mask is read.
                good = !inlineImg && readMaskSize(mdict, &mw, &mh, &mbits);
                GfxColorSpace* maskCS = nullptr;
                if (good) {
                    lookupImageColorSpace(resources, mdict, &obj1);
                    maskCS = GfxColorSpace::parse(&obj1, 0);
                    obj1.free();
                    // Soft mask samples are single grey levels, so no other colour space will do.
                    // No colour map has the space yet, so it is deleted here.
                    if (!maskCS || maskCS->getMode() != csDeviceGray) {
                        delete maskCS;
                        maskCS = nullptr;
                        good = false;
                    }
                }
                if (good) {
                    lookup2(mdict, "Decode", "D", &obj1);
                    if (obj1.isNull()) {
                        initDefaultDecode(&obj1, xref);
                    }
                    maskColorMap = new GfxImageColorMap(mbits, &obj1, maskCS);
                    obj1.free();
                    good = maskColorMap->isOk();
                }
                if (good) {
                    double matte[gfxColorMaxComps];
                    memset(matte, 0, sizeof(matte));
                    bool haveMatte = false;
                    if (mdict->lookup("Matte", &obj1, 0)->isArray()) {
                        int nComps = colorMap->getNumPixelComps();
                        // The matte colour needs one value per component of the image. A wrong
                        // count drops the matte with a message, while a single entry that is not a
                        // number is reported and left at 0. The image is drawn in both cases.
                        if (obj1.arrayGetLength() == nComps && nComps <= gfxColorMaxComps) {
                            haveMatte = true;
                            for (int i = 0; i < nComps; ++i) {
                                if (obj1.arrayGet(i, &obj2)->isNum()) {
                                    matte[i] = obj2.getNum();
                                } else {
                                    error(catSyntaxError, getPos(),
                                          "Invalid Matte entry in soft mask");
                                }
                                obj2.free();
                            }
                        } else {
                            error(catSyntaxError, getPos(), "Invalid Matte entry in soft mask");
                        }
                    }
                    obj1.free();
                    if (contentVisible) {
                        sendCallback_didScanImageMaskedSoft(
                            state, ref, str, width, height, colorMap, smaskObj.getStream(), mw, mh,
                            maskColorMap, haveMatte ? matte : nullptr, name);
                    } else {
                        skipImageData(str, dataBytes);
                    }
                }
            } else if (maskObj.isStream()) {
                Dict* mdict = maskObj.streamGetDict();
                int mw = 0, mh = 0, mbits = 0, invert = 0;
                good = !inlineImg && readMaskSize(mdict, &mw, &mh, &mbits);
                GfxColorSpace* maskCS = nullptr;
                if (good) {
                    lookupImageColorSpace(resources, mdict, &obj1);
                    // Without a colour space the sample size decides: 1 bit is read as grey and 8
                    // bits as RGB. Other sizes leave maskCS null and the mask fails.
                    if (obj1.isNull()) {
                        if (mbits == 1) {
                            maskCS = new GfxDeviceGrayColorSpace();
                        } else if (mbits == 8) {
                            maskCS = new GfxDeviceRGBColorSpace();
                        }
                    } else {
                        maskCS = GfxColorSpace::parse(&obj1, 0);
                    }
                    obj1.free();
                    good = maskCS != nullptr;
                }
                if (good) {
                    // An explicit mask has to be a stencil itself, so ImageMask must be present
                    // and true.
                    good = lookup2(mdict, "ImageMask", "IM", &obj1)->isBool() && obj1.getBool();
                    obj1.free();
                }
                if (good) {
                    good = lookupStencilDecode(mdict, xref, &obj1, &invert);
                    if (good) {
                        maskColorMap = new GfxImageColorMap(mbits, &obj1, maskCS);
                        // The map has the colour space now; clearing the pointer keeps the delete
                        // below from freeing it again. That delete is for the paths that fail
                        // before a map exists.
                        maskCS = nullptr;
                        // A mask map that is not ok cannot describe the mask samples.
                        good = maskColorMap->isOk();
                    }
                    obj1.free();
                }
                delete maskCS;
                if (good) {
                    if (contentVisible) {
                        sendCallback_didScanImageMasked(state, ref, str, width, height, colorMap,
                                                        maskObj.getStream(), mw, mh, maskColorMap,
                                                        invert, name);
                    } else {
                        skipImageData(str, dataBytes);
                    }
                }
            } else if (maskObj.isArray()) {
                int maskColors[2 * gfxColorMaxComps];
                int n = 0;
                bool keyOk = true;
                // Key values are raw sample values, so their range follows from the sample size: 0
                // to 255 for 8 bits, 0 to 15 for 4.
                int maxVal = (bits >= 31) ? 0x7fffffff : (1 << bits) - 1;
                // Only complete pairs are read.
                for (int i = 0; i + 1 < maskObj.arrayGetLength() && n < 2 * gfxColorMaxComps;
                     i += 2) {
                    Object lo, hi;
                    maskObj.arrayGet(i, &lo);
                    maskObj.arrayGet(i + 1, &hi);
                    // A pair must be two integers in range with the lower one first. One bad pair
                    // spoils the key as a whole: null is passed further down and the image is
                    // drawn without a colour key.
                    if (!lo.isInt() || !hi.isInt() || lo.getInt() < 0 || lo.getInt() > maxVal ||
                        hi.getInt() < 0 || hi.getInt() > maxVal || hi.getInt() < lo.getInt()) {
                        keyOk = false;
                    }
                    if (keyOk) {
                        maskColors[n++] = lo.getInt();
                        maskColors[n++] = hi.getInt();
                    }
                    lo.free();
                    hi.free();
                    if (!keyOk) {
                        break;
                    }
                }
                // Unset pairs match nothing: min above max.
                for (int i = n; i + 1 < 2 * gfxColorMaxComps; i += 2) {
                    maskColors[i] = 1;
                    maskColors[i + 1] = 0;
                }
                if (contentVisible) {
                    sendCallback_didScanImage(state, ref, str, width, height, colorMap,
                                              (keyOk && n > 0) ? maskColors : nullptr, inlineImg,
                                              name);
                } else {
                    skipImageData(str, dataBytes);
                }
            } else {
                if (contentVisible) {
                    sendCallback_didScanImage(state, ref, str, width, height, colorMap, nullptr,
                                              inlineImg, name);
                } else {
                    skipImageData(str, dataBytes);
                }
            }
            maskObj.free();
            smaskObj.free();
            // False here leads to the error below, after the same cleanup as for a good image.
            ok = good;
        } while (false);
    } catch (...) {
        // An exception from a callback or a stream skips the normal cleanup, so the same objects
        // and both maps are released here.
        obj1.free();
        obj2.free();
        maskObj.free();
        smaskObj.free();
        delete colorMap;
        delete maskColorMap;
        throw;
    }

    obj1.free();
    maskObj.free();
    smaskObj.free();
    delete colorMap;
    delete maskColorMap;
    if (!ok) {
        error(catSyntaxError, getPos(), "Bad image parameters");
        return;
    }
    // The product is formed in 64 bits and capped, so one image adds at most 1000 to the count: 20
    // x 30 adds 600, 100 x 100 adds 1000.
    long long work = (long long)width * height;
    workCount += (int)(work > 1000 ? 1000 : work);
}

// Handles a whole inline image from BI to EI: buildImageStream reads the dictionary up to ID,
// doImage reads the samples, and the rest up to EI is skipped so that parsing goes on with the
// next operator.
void Gfx::opBeginImage(Object[], int) {
    Stream* str = buildImageStream();
    if (!str) {
        return;
    }
    // Every inline image gets a key of its own, except that a glyph's images are the same on
    // each of its draws.
    char name[128];
    if (glyphImageKey[0]) {
        snprintf(name, sizeof(name), "%s_%d", glyphImageKey, ++glyphImageCount);
    } else {
        snprintf(name, sizeof(name), "Inline%d", ++inlineImageCount);
    }
    doImage(nullptr, str, 1, name);

    // Skip to the EI on the content stream beneath the image filters.
    Stream* base = str->getUndecodedStream();
    int c1 = base->getChar();
    int c2 = base->getChar();
    while (!(c1 == 'E' && c2 == 'I') && c2 != EOF) {
        c1 = c2;
        c2 = base->getChar();
    }
    // Without its EI the data took the rest of the content with it.
    inlineImageUnclosed = inlineImageUnclosed || c2 == EOF;
    // base is reached through str, so str can go only once the search is over.
    delete str;
}

// Reads key and value pairs up to ID and wraps the data that follows in the filters the dictionary
// names. Returns null, with the dictionary freed, when the content ends first or the parser has no
// stream; otherwise the caller deletes the result.
Stream* Gfx::buildImageStream() {
    Object dict, obj;
    dict.initDict(xref);
    parser->getObj(&obj);
    while (!obj.isCmd("ID") && !obj.isEOF()) {
        // Something other than a name is dropped and the next object is tried as a key, so one
        // stray token does not lose the image.
        if (!obj.isName()) {
            error(catSyntaxError, getPos(), "Inline image dictionary key must be a name object");
            obj.free();
        } else {
            char* key = copyString(obj.getName());
            obj.free();
            parser->getObj(&obj);
            if (obj.isEOF()) {
                gfree(key);
                break;
            }
            // A value that cannot be parsed ends the dictionary as if ID had been met, and the
            // image is tried with the entries read so far.
            if (obj.isError()) {
                gfree(key);
                obj.free();
                obj.initCmd("ID");
                break;
            }
            dict.dictAdd(key, &obj);
            // The dictionary now has both key and value, so obj is emptied to keep the free below
            // from releasing the value.
            obj.initNull();
        }
        obj.free();
        parser->getObj(&obj);
    }
    if (obj.isEOF()) {
        error(catSyntaxError, getPos(), "End of file in inline image");
        obj.free();
        dict.free();
        return nullptr;
    }
    obj.free();
    Stream* contentStr = parser->getStream();
    if (!contentStr) {
        error(catSyntaxError, -1, "Invalid inline image data");
        dict.free();
        return nullptr;
    }
    // The data is read straight from the content stream, with no length set. dict goes to the
    // stream on this path and is not freed here, unlike on the failing ones.
    Stream* str = new EmbedStream(contentStr, &dict, 0, 0);
    return str->addFilters(&dict);
}

// buildImageStream consumes the ID of an inline image, so one that arrives as an operator stands
// outside any image and is only reported.
void Gfx::opImageData(Object[], int) {
    error(catInternal, getPos(), "Got 'ID' operator");
}

// Likewise opBeginImage reads past the EI of its image, so this reports one met on its own.
void Gfx::opEndImage(Object[], int) {
    error(catInternal, getPos(), "Got 'EI' operator");
}
