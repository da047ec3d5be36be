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
#include "scan/PDXItem.h"
#include "scan/PDXMergeImages.h"
#include "scan/PDXXObject.h"

#include <cmath>
#include <cstdio>
#include <cstring>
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

    // Clip paths that cut into the path and that its outline cannot take up.
    JXArray* cutting = nullptr;
    if (state->getClipPathCount() > 0) {
        JXArray* K = clipPathsOf(state);
        JXRect V = P->boundingBox();
        if (!visibleUnderClip(slideSize(), currentPageTransform, K, w, &V)) {
            releaseIf(K);
            P->release();
            return;
        }
        JXRect content = JXRectInset(P->boundingBox(), stroke ? -w / 2 : 0, stroke ? -w / 2 : 0);
        const bool cuts = K && PDXClipCutsContent(K, currentPageTransform, content);
        JXPath* before = P;
        if (cuts && fill && P->isRectangle(kJXPPTXRectangleTolerance)) {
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
        // A path under the clip of the waiting group joins it even when the clip holds it,
        // so that the group is not broken into a picture at every such path.
        if ((cuts && P == before) || (clippedGroup_ && K && PDXSameClipPaths(K, clippedClips_)))
            cutting = K;
        else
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
        releaseIf(cutting);
        P->release();
        return;
    }

    JXPPTXFreeformInfo* info = new JXPPTXFreeformInfo();
    info->setDisplayRect(B);
    info->hasFill = fill;
    info->hasStroke = stroke;
    info->lineCap = state->getLineCap();
    info->lineWidth = w;
    info->hairline = stroke && !(state->getLineWidth() > 0);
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
    if (cutting) {
        queueClippedPath(P, info, cutting);
        cutting->release();
        info->release();
        P->release();
        return;
    }
    JXPPTXFreeform* shape = new JXPPTXFreeform(JXPPTX_Shape_Freeform);
    shape->setPath(P);
    P->release();
    shape->setFreeformInfo(info);
    info->release();
    shape->addParagraph(new JXPPTXParagraph());
    addSlideShape(shape);
}

namespace {

// The merge item of a path in slide space with its freeform style; clips (user space, each with
// its clip matrix) may be null.
PDXShapePath* shapeItemOf(JXPath* path, JXPPTXFreeformInfo* info, JXArray* clips) {
    auto* item = new PDXShapePath(path);
    JXRect r = info->displayRect();
    item->displayOrigin = r.origin;
    item->displaySize = r.size;
    item->opacity = 1;
    item->filled = info->hasFill;
    item->stroked = info->hasStroke;
    item->strokeWeight = info->lineWidth;
    item->hairline = info->hairline;
    item->lineCap = info->lineCap;
    item->setFillcolor(info->fillcolor);
    item->setStrokecolor(info->strokecolor);
    item->fillAlpha = info->fillAlpha;
    item->strokeAlpha = info->strokeAlpha;
    if (!info->strokeDashPattern.empty())
        item->setStrokeDash(info->strokeDashPattern.data(), (int)info->strokeDashPattern.size(),
                            (double)info->strokeDashPhase);
    if (clips)
        item->clipPaths = clips->retain();
    return item;
}

long pointsOf(JXPath* path) {
    return path ? path->elementCount : 0;
}

} // namespace

void JXPPTPDXPageParser::queueClippedPath(JXPath* path, JXPPTXFreeformInfo* info, JXArray* K) {
    if (clippedGroup_ && !PDXSameClipPaths(K, clippedClips_))
        flushClippedGroup();
    if (!clippedGroup_) {
        clippedGroup_ = new JXArray();
        // The group's items share one array, so the clip region is made once for them all.
        clippedClips_ = K->retain();
    }
    PDXShapePath* item = shapeItemOf(path, info, clippedClips_);
    clippedGroup_->addObject(item);
    item->release();
}

void JXPPTPDXPageParser::dropClippedGroup() {
    releaseIf(clippedGroup_);
    releaseIf(clippedClips_);
    clippedGroup_ = nullptr;
    clippedClips_ = nullptr;
}

void JXPPTPDXPageParser::flushClippedGroup() {
    if (!clippedGroup_)
        return;
    JXArray* items = clippedGroup_->retain();
    dropClippedGroup();
    JXRect rect = JXRectZero;
    JXSize size = JXSizeZero;
    JXString* file = drawShapeItems(items, "Clip", &rect, &size);
    items->release();
    if (file)
        addRenderedShape(file, rect, size, JXTransformIdentity, 1);
}

JXString* JXPPTPDXPageParser::drawShapeItems(JXArray* items, const char* name, JXRect* rect,
                                             JXSize* size) {
    char text[16];
    snprintf(text, sizeof text, "%s", name);
    return PDXMergePathsToImage(items, slideSize(),
                                JXTransformMakeScale(kJXPPTXRenderScale, kJXPPTXRenderScale),
                                currentPageTransform, true, rect, size, text, mediaFolder());
}

void JXPPTPDXPageParser::addSlideShape(JXPPTXShape* shape) {
    flushClippedGroup();
    currentPage->addShape(shape);
}

// Counted over the slide's freeforms: their number and their path elements.
void JXPPTPDXPageParser::boundSlideDrawing() {
    if (!currentPage || stopped())
        return;
    int freeforms = 0;
    long points = 0;
    for (JXPPTXShape* s : currentPage->shapes)
        if (s->shapeType == JXPPTX_Shape_Freeform) {
            ++freeforms;
            points += pointsOf(static_cast<JXPPTXFreeform*>(s)->path);
        }
    if (freeforms <= kJXPPTXSlideFreeformsMax && points <= kJXPPTXSlidePointsMax)
        return;
    JXArray* items = new JXArray();
    std::vector<JXPPTXShape*> drawn;
    for (JXPPTXShape* s : currentPage->shapes) {
        auto* f = s->shapeType == JXPPTX_Shape_Freeform ? static_cast<JXPPTXFreeform*>(s) : nullptr;
        if (!f || !f->path || !f->freeformInfo)
            continue;
        PDXShapePath* item = shapeItemOf(f->path, f->freeformInfo, nullptr);
        items->addObject(item);
        item->release();
        drawn.push_back(s);
    }
    JXRect rect = JXRectZero;
    JXSize size = JXSizeZero;
    JXString* file = drawShapeItems(items, "Drawing", &rect, &size);
    items->release();
    if (!file)
        return; // the freeforms stay: the slide loses nothing
    currentPage->replaceShapes(drawn, renderedPicture(file, rect, size, JXTransformIdentity, 1));
}

// The small opaque pictures that lie upright on the slide are drawn by their boxes into one.
void JXPPTPDXPageParser::boundSlidePictures() {
    if (!currentPage || stopped())
        return;
    int pictures = 0;
    for (JXPPTXShape* s : currentPage->shapes)
        if (s->shapeType == JXPPTX_Shape_Picture)
            ++pictures;
    if (pictures <= kJXPPTXSlidePicturesMax)
        return;
    const JXSize slide = slideSize();
    const float small = kJXPPTXSmallPictureShare * slide.width * slide.height;
    JXArray* items = new JXArray();
    std::vector<JXPPTXShape*> drawn;
    for (JXPPTXShape* s : currentPage->shapes) {
        if (s->shapeType != JXPPTX_Shape_Picture)
            continue;
        auto* p = static_cast<JXPPTXPicture*>(s);
        JXPPTXImageInfo* info = p->imageInfo;
        if (!info || !p->imagePath || info->rotation != 0 || info->flipH || info->alpha < 1 ||
            info->width * info->height >= small)
            continue;
        auto* item = new PDXImageFile(p->imagePath);
        item->displayOrigin = JXPoint{info->x, info->y};
        item->displaySize = JXSize{info->width, info->height};
        item->flipY = info->flipV;
        item->crop = info->crop;
        items->addObject(item);
        item->release();
        drawn.push_back(s);
    }
    JXRect rect = JXRectZero;
    char name[] = "Small";
    JXString* file =
        drawn.size() > 1
            ? PDXMergeImagesToImage(items, slide,
                                    JXTransformMakeScale(kJXPPTXRenderScale, kJXPPTXRenderScale),
                                    currentPageTransform, &rect, nullptr, name, mediaFolder())
            : nullptr;
    items->release();
    if (!file)
        return;
    JXSize size = {std::ceil(rect.size.width * kJXPPTXRenderScale),
                   std::ceil(rect.size.height * kJXPPTXRenderScale)};
    currentPage->replaceShapes(drawn, renderedPicture(file, rect, size, JXTransformIdentity, 1));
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
    // A bitmap font's glyph is drawn within its line: the line's text box goes on past it, or a
    // page set in such a font would become a text box for every word.
    if (!state->inType3Glyph)
        endTextBoxWritingIfNeed();

    JXRect D = info->displayRect();
    JXRect slide = {{0, 0}, slideSize()};
    if (!JXRectIntersectsRect(D, slide)) {
        info->release();
        return;
    }
    JXString* file = image->filePath;
    JXRect crop{{0, 0}, {1, 1}};
    bool cropped = false;
    // The clip paths, with the slide's edge among them where the image reaches past it: what
    // lies beyond the slide is hidden as a clip hides it. A soft mask and the picture it masks
    // are combined pixel for pixel, so neither is cut alone. A part the scanner made alone,
    // as imageCutAtEdge asked, is placed as it is.
    JXArray* K = state->getClipPathCount() > 0 && !image->isCut ? clipPathsOf(state) : nullptr;
    const bool masking = info->isSoftMask || !currentPage->softMaskPictures.empty();
    JXArray* toSlide = masking || image->isCut
                           ? nullptr
                           : PDXClipPathsCutToPage(K, currentPageTransform, slide.size, T);
    if (image->isCut)
        info->setUpWithTransform(PDXCroppedImageTransform(T, image->cut), info->alpha);
    const bool cutToSlide = toSlide != nullptr;
    if (cutToSlide) {
        releaseIf(K);
        K = toSlide;
    }
    const bool clipped = K != nullptr && K->count > 0;
    const bool jpeg = PDXIsJPEGFile(file);
    if (clipped && !info->isSoftMask && (jpeg || cutToSlide))
        cropped = PDXImageCropOfClips(K, currentPageTransform, T, &crop);
    if (cropped && (crop.size.width <= 0 || crop.size.height <= 0)) {
        releaseIf(K);
        info->release();
        return;
    }
    // A photograph cut by rectangles along its sides stays a JPEG: its file is kept, cropped,
    // where the clip trims its margins; otherwise only the part that shows is written. A
    // picture of another kind reaching past the slide is cut so too, at its own pixels, or
    // cropped where the slide trims no more than its margins.
    if (cropped && !PDXCropCutsOnlyMargins(crop)) {
        JXString* cut = pictureCuts.cut(file, &crop, false, image->name,
                                        (int)std::lround(kJXPPTXClipJPEGQuality * 100));
        if (cut) {
            info->setUpWithTransform(PDXCroppedImageTransform(T, crop), info->alpha);
            file = cut;
        }
        cropped = cut != nullptr;
    } else if (cropped && !PDXCropIsWhole(crop)) {
        info->setUpWithTransform(PDXCroppedImageTransform(T, crop), info->alpha);
        info->crop = crop;
    }
    if (!cropped && clipped) {
        JXRect outRect = JXRectZero;
        JXSize outSize = JXSizeZero;
        JXString* shown = PDXClipImageInContextSize(
            slideSize(), file, JXTransformMakeScale(kJXPPTXRenderScale, kJXPPTXRenderScale),
            currentPageTransform, T, D, K, &outRect, &outSize, image->name, mediaFolder(),
            kJXPPTXClipJPEGQuality);
        if (!shown) {
            releaseIf(K);
            info->release();
            return;
        }
        if (shown != file) {
            addRenderedPicture(shown, outRect, outSize, info);
            file = shown;
        }
    }
    releaseIf(K);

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
    addSlideShape(picture);
}

bool JXPPTPDXPageParser::PDXScannerDelegate_imageCutAtEdge(PDXScanner*, GfxState* state,
                                                           JXRect* crop, int* quality) {
    if (!state || stopped() || !currentPage || !crop || !quality || state->inSoftMask ||
        !currentPage->softMaskPictures.empty())
        return false;
    // The picture didScanImage cuts at the slide's edge: one reaching past the slide beyond its
    // margins, neither a soft mask nor masked by one, whose clips with the slide's edge are
    // upright rectangles.
    const JXTransform T =
        JXTransformConcat(JXTransformFromCTM(state->getCTM()), currentPageTransform);
    JXPPTXImageInfo* info = new JXPPTXImageInfo(T, 1);
    const JXRect D = info->displayRect();
    info->release();
    const JXRect slide = {{0, 0}, slideSize()};
    if (!JXRectIntersectsRect(D, slide))
        return false;
    JXArray* K = state->getClipPathCount() > 0 ? clipPathsOf(state) : nullptr;
    JXArray* toSlide = PDXClipPathsCutToPage(K, currentPageTransform, slide.size, T);
    releaseIf(K);
    if (!toSlide)
        return false;
    JXRect part{{0, 0}, {1, 1}};
    const bool cuts = toSlide->count > 0 &&
                      PDXImageCropOfClips(toSlide, currentPageTransform, T, &part) &&
                      part.size.width > 0 && part.size.height > 0 &&
                      !PDXCropCutsOnlyMargins(part);
    toSlide->release();
    if (!cuts)
        return false;
    *crop = part;
    *quality = (int)std::lround(kJXPPTXClipJPEGQuality * 100);
    return true;
}

// A pattern or shading drawn into an image file becomes a picture shape on the slide.
void JXPPTPDXPageParser::addRenderedShape(JXString* file, JXRect outRect, JXSize outSize,
                                          const JXTransform& T, float fillOpacity) {
    addSlideShape(renderedPicture(file, outRect, outSize, T, fillOpacity));
}

JXPPTXShape* JXPPTPDXPageParser::renderedPicture(JXString* file, JXRect outRect, JXSize outSize,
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
    return picture;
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
