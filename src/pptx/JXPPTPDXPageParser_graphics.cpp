// Painted paths become freeforms; images, pattern paint and shading fills become pictures.
#include "foundation/JXArray.h"
#include "foundation/JXColor.h"
#include "foundation/JXPath.h"
#include "foundation/JXString.h"
#include "gfx/GfxState.h"
#include "image/PDXImageKit.h"
#include "image/PDXPathConversions.h"
#include "image/PDXPictureRendering.h"
#include "pptx/JXPPTPDXPageParser.h"
#include "pptx/JXPPTXDocument.h"
#include "pptx/JXPPTXFreeform.h"
#include "pptx/JXPPTXPage.h"
#include "pptx/JXPPTXShape.h"
#include "pptx/JXPPTXText.h"
#include "scan/JXPDFLineUtilities.h"
#include "scan/PDXDocument.h"
#include "scan/PDXXObject.h"

#include <cmath>
#include <vector>

namespace {

// The state's clip paths as page-model paths (each with its clip matrix and rule); the caller
// releases the array.
JXArray* clipPathsOf(GfxState* state) {
    std::vector<GfxPath*> paths;
    for (int i = 0; i < state->getClipPathCount(); ++i)
        if (GfxPath* p = state->getClipPath(i))
            paths.push_back(p);
    return JXPathsFromGfxPaths(paths.data(), (int)paths.size(), 1);
}

void releaseIf(JXObject* o) {
    if (o)
        o->release();
}

// Whether a path with the bounds *visible (slide space) can be seen under the clip paths; on
// success *visible becomes the part of the slide the clips leave open, or stays the bounds
// when the clip plainly holds the path. The clip paths are in user space, each with its
// clip matrix, and reach the slide through the page transform.
bool visibleUnderClip(JXSize slideSize, JXTransform page, JXArray* clips, float lineWidth,
                      JXRect* visible) {
    JXRect b = *visible;
    // A hairline still covers its line width.
    if (b.size.width < lineWidth) {
        b.origin.x -= lineWidth / 2;
        b.size.width = lineWidth;
    }
    if (b.size.height < lineWidth) {
        b.origin.y -= lineWidth / 2;
        b.size.height = lineWidth;
    }
    bool isRect = false, contains = false;
    if (!PDXClipIsContentVisibleInClipContext(slideSize, page, clips, b, &isRect, &contains))
        return false;
    if (contains)
        return true;
    JXRect open = {{0, 0}, slideSize};
    for (int i = 0; clips && i < (int)clips->count; ++i) {
        auto* clip = dynamic_cast<JXPath*>(clips->objectAtIndex(i));
        if (!clip)
            continue;
        JXRect box = JXRectApplyAffineTransform(clip->boundingBox(),
                                                JXTransformConcat(clip->transform, page));
        if (box.size.width > 0 && box.size.height > 0)
            open = JXRectIntersection(open, box);
    }
    if (open.size.width <= 0 || open.size.height <= 0 || !JXRectIntersectsRect(open, b))
        return false;
    *visible = open;
    return true;
}

float determinant(JXTransform t) {
    return t.a * t.d - t.b * t.c;
}

} // namespace

void JXPPTPDXPageParser::PDXScannerDelegate_didScanPath(PDXScanner*, GfxState* state, JXPath* path,
                                                        bool stroke, bool fill, bool) {
    if (stopped() || !state || !currentPage)
        return;
    currentState = state;
    if (!path || path->elementCount <= 1)
        return;
    const JXTransform ctm = JXTransformFromCTM(state->getCTM());
    const JXTransform T = JXTransformConcat(ctm, currentPageTransform);
    float w = JXPDFLineUtilities::LineWidthApplyTransform((float)state->getLineWidth(), T);
    if (!(w >= kJXPPTXLineWidthMin))
        w = kJXPPTXLineWidthMin;
    JXPath* P = path->copyPathByApplyTransform(T);

    if (state->getClipPathCount() > 0) {
        JXArray* K = clipPathsOf(state);
        JXRect V = P->boundingBox();
        if (!visibleUnderClip(slideSize(), currentPageTransform, K, w, &V)) {
            releaseIf(K);
            P->release();
            return;
        }
        if (fill && P->isRectangle(kJXPPTXRectangleTolerance) && K) {
            bool allRectangles = true;
            for (int i = 0; i < (int)K->count; ++i) {
                auto* k = static_cast<JXPath*>(K->objectAtIndex(i));
                if (k && !k->isRectangle(kJXPPTXRectangleTolerance))
                    allRectangles = false;
            }
            if (allRectangles) {
                JXRect B = P->boundingBox();
                JXRect I = JXRectIntersection(B, V);
                if (!JXRectContainsRect(V, B) && I.size.width > kJXPPTXRectangleTolerance &&
                    I.size.height > kJXPPTXRectangleTolerance) {
                    JXPath* cut = new JXPath();
                    cut->addRect(I);
                    cut->fillMode = P->fillMode;
                    cut->transform = P->transform;
                    P->release();
                    P = cut;
                }
            } else {
                JXRect R = JXRectApplyAffineTransform(path->boundingBox(), ctm);
                for (int i = 0; i < (int)K->count; ++i) {
                    auto* k = static_cast<JXPath*>(K->objectAtIndex(i));
                    if (!k || k->isRectangle(kJXPPTXRectangleTolerance))
                        continue;
                    if (IsAlmostEqualRect(k->boundingBox(), R, kJXPPTXClipMatchTolerance) &&
                        k->fillMode != 1) {
                        JXPath* outline = k->copyPathByApplyTransform(T);
                        outline->fillMode = P->fillMode;
                        outline->transform = P->transform;
                        P->release();
                        P = outline;
                        break;
                    }
                }
            }
        }
        releaseIf(K);
    }

    JXRect B = P->boundingBox();
    if (JXRectIsNull(B)) {
        P->release();
        return;
    }
    if (stroke) {
        if (B.size.width < kJXPPTXHairlineLimit) {
            B.origin.x -= w / 2;
            B.size.width = w;
        } else if (B.size.height < kJXPPTXHairlineLimit) {
            B.origin.y -= w / 2;
            B.size.height = w;
        }
    }
    JXRect slide = {{0, 0}, slideSize()};
    if (!JXRectIntersectsRect(B, slide) || B.size.width < kJXPPTXShapeSizeMin ||
        B.size.height < kJXPPTXShapeSizeMin) {
        P->release();
        return;
    }

    JXPPTXFreeformInfo* info = new JXPPTXFreeformInfo();
    info->setDisplayRect(B);
    info->hasFill = fill;
    info->hasStroke = stroke;
    info->lineCap = state->getLineCap();
    info->lineWidth = w;
    JXColor white(1.0f, 1.0f, 1.0f, 1.0f);
    GfxRGB rgb;
    if (stroke && state->getStrokeColorSpace()) {
        state->getStrokeRGB(&rgb);
        info->setStrokecolor(JXColorFromGfxRGB(&rgb));
    } else {
        info->setStrokecolor(&white);
    }
    if (fill && state->getFillColorSpace()) {
        state->getFillRGB(&rgb);
        info->setFillcolor(JXColorFromGfxRGB(&rgb));
    } else {
        info->setFillcolor(&white);
    }
    info->setFillAlpha((float)state->getFillOpacity());
    info->setStrokeAlpha((float)state->getStrokeOpacity());
    info->opacity = (float)state->getFillOpacity();
    double* dash = nullptr;
    int dashLength = 0;
    double phase = 0;
    state->getLineDash(&dash, &dashLength, &phase);
    if (dash && dashLength > 0) {
        // Dash lengths are in user space: the mean scale of the whole transform carries them
        // to slide points, whatever the rotation.
        const double scale = std::sqrt(std::fabs((double)determinant(T)));
        int n = dashLength < kJXPPTXDashCountMax ? dashLength : kJXPPTXDashCountMax;
        std::vector<double> values((size_t)n);
        for (int i = 0; i < n; ++i) {
            double v = dash[i] * scale;
            values[(size_t)i] = v > 0 ? v : 0;
        }
        info->setStrokeDash(values.data(), n, phase * scale);
    }

    endTextBoxWritingIfNeed();
    JXPPTXFreeform* shape = new JXPPTXFreeform(JXPPTX_Shape_Freeform);
    shape->setPath(P);
    P->release();
    shape->setFreeformInfo(info);
    info->release();
    shape->addParagraph(new JXPPTXParagraph());
    currentPage->addShape(shape);
}

void JXPPTPDXPageParser::addRenderedPicture(JXString*, JXRect rect, JXSize pixels,
                                            JXPPTXImageInfo* info) {
    info->setDisplayRect(rect);
    info->rotation = 0;
    info->flipH = false;
    info->flipV = false;
    info->pixelWidth = pixels.width > 0 && pixels.width < 1e9f ? (int)pixels.width : 0;
    info->pixelHeight = pixels.height > 0 && pixels.height < 1e9f ? (int)pixels.height : 0;
    if (rect.size.width > 0)
        info->resolutionX = std::round(info->pixelWidth * 72.0f / rect.size.width);
    if (rect.size.height > 0)
        info->resolutionY = std::round(info->pixelHeight * 72.0f / rect.size.height);
}

void JXPPTPDXPageParser::PDXScannerDelegate_didScanImage(PDXScanner*, GfxState* state,
                                                         PDXXObjectImage* image) {
    if (!image || stopped() || !state || !currentPage)
        return;
    currentState = state;
    if (!image->filePath || image->filePath->byteLength == 0)
        return;
    const JXTransform T =
        JXTransformConcat(JXTransformFromCTM(state->getCTM()), currentPageTransform);
    JXPPTXImageInfo* info = new JXPPTXImageInfo(T, (float)state->getFillOpacity());
    if (state->inSoftMask)
        info->isSoftMask = true;
    endTextBoxWritingIfNeed();

    JXRect D = info->displayRect();
    JXRect slide = {{0, 0}, slideSize()};
    if (!JXRectIntersectsRect(D, slide)) {
        info->release();
        return;
    }
    JXString* file = image->filePath;
    if (state->getClipPathCount() > 0) {
        JXArray* K = clipPathsOf(state);
        JXRect outRect = JXRectZero;
        JXSize outSize = JXSizeZero;
        JXString* clipped = PDXClipImageInContextSize(
            slideSize(), file, JXTransformMakeScale(kJXPPTXRenderScale, kJXPPTXRenderScale),
            currentPageTransform, T, D, K, &outRect, &outSize, image->name, mediaFolder(),
            kJXPPTXClipJPEGQuality);
        releaseIf(K);
        if (!clipped) {
            info->release();
            return;
        }
        if (clipped != file) {
            addRenderedPicture(clipped, outRect, outSize, info);
            file = clipped;
        }
    }

    JXPPTXPicture* picture = new JXPPTXPicture(JXPPTX_Shape_Picture);
    picture->setImageInfo(info);
    info->release();
    picture->setImagePath(file);
    if (picture->imageInfo->isSoftMask) {
        currentPage->softMaskPictures.push_back(picture);
        return;
    }
    if (!currentPage->softMaskPictures.empty()) {
        JXPPTXPicture* mask = currentPage->softMaskPictures.back();
        JXString* combined = _CreateImageWithMaskImagePath(
            picture->imagePath, mask->imagePath, JXTransformIdentity, image->name, mediaFolder());
        if (combined)
            picture->setImagePath(combined);
        currentPage->softMaskPictures.pop_back();
        mask->release();
    }
    if (pptxDocument)
        picture->setRelationshipID(
            pptxDocument->collectImageWithPath(picture->imagePath, currentPage));
    currentPage->addShape(picture);
}

// A pattern or shading drawn into an image file becomes a picture shape on the slide.
void JXPPTPDXPageParser::addRenderedShape(JXString* file, JXRect outRect, JXSize outSize,
                                          const JXTransform& T, float fillOpacity) {
    JXPPTXImageInfo* info = new JXPPTXImageInfo(T, fillOpacity);
    addRenderedPicture(file, outRect, outSize, info);
    JXString* id = pptxDocument ? pptxDocument->collectImageWithPath(file, currentPage) : nullptr;
    info->relationshipID = id ? id->retain() : nullptr;
    info->imageName = new JXString(file->lastPathComponent());
    info->alpha = 1;
    JXPPTXPicture* picture = new JXPPTXPicture(JXPPTX_Shape_Picture);
    picture->setRelationshipID(id);
    picture->setImagePath(file);
    picture->setImageInfo(info);
    info->release();
    currentPage->addShape(picture);
}

void JXPPTPDXPageParser::PDXScannerDelegate_didScanPathPattern(PDXScanner*, GfxState* state,
                                                               JXPath* path, bool stroke, bool fill,
                                                               bool) {
    if (stopped() || !state || !currentPage)
        return;
    currentState = state;
    const JXTransform T =
        JXTransformConcat(JXTransformFromCTM(state->getCTM()), currentPageTransform);
    endTextBoxWritingIfNeed();
    if (!path)
        return;
    JXArray* K = clipPathsOf(state);
    JXRect outRect = JXRectZero;
    JXSize outSize = JXSizeZero;
    JXString* file = PDXDrawPatternInContextSize(
        slideSize(), state->getPath(), fill ? state->getFillPattern() : nullptr,
        stroke ? state->getStrokePattern() : nullptr, stroke, fill, false, T,
        JXTransformMakeScale(kJXPPTXRenderScale, kJXPPTXRenderScale), currentPageTransform, K,
        &outRect, &outSize, nullptr, mediaFolder());
    releaseIf(K);
    if (!file)
        return;
    addRenderedShape(file, outRect, outSize, T, (float)state->getFillOpacity());
}

void JXPPTPDXPageParser::PDXScannerDelegate_didScanShadingFill(PDXScanner*, GfxState* state,
                                                               GfxShading* shading) {
    if (stopped() || !state || !currentPage)
        return;
    currentState = state;
    const JXTransform T =
        JXTransformConcat(JXTransformFromCTM(state->getCTM()), currentPageTransform);
    endTextBoxWritingIfNeed();
    if (state->getClipPathCount() <= 0 || !shading)
        return;
    // The slide is mapped back into user space to bound the shading; a transform without an
    // inverse has nothing to draw.
    const float det = determinant(T);
    if (det == 0 || !std::isfinite(det))
        return;
    const JXTransform inverse = JXTransformInvert(T);
    JXSize s = slideSize();
    JXPath* area = new JXPath();
    area->moveTo(0, 0);
    area->lineTo(s.width, 0);
    area->lineTo(s.width, s.height);
    area->lineTo(0, s.height);
    area->close(true);
    area->applyTransform(inverse);
    GfxPath* userArea = GfxPathFromJXPath(area, 0);
    area->release();
    JXArray* K = clipPathsOf(state);
    JXRect outRect = JXRectZero;
    JXSize outSize = JXSizeZero;
    JXString* file = PDXDrawShadingInContextSize(
        s, userArea, shading, T, JXTransformMakeScale(kJXPPTXRenderScale, kJXPPTXRenderScale),
        currentPageTransform, K, &outRect, &outSize, nullptr, mediaFolder());
    delete userArea;
    releaseIf(K);
    if (!file)
        return;
    addRenderedShape(file, outRect, outSize, T, (float)state->getFillOpacity());
}
