/*
 * Models a picture run, decides which pictures belong together, merges a group into one image file
 * and writes a picture as a VML shape. The run holds the title, path and relationship id, while
 * its image info holds the box, rotation, flips, crop and opacity that the tests, the merge and
 * the writer read. isIntersectWithOtherImages looks for a partner by way of IsIntersect.
 * MergeRunImageArray2RunImage takes a group, has it drawn into one file and builds a new run
 * around the result. Copies duplicate the strings and the image info, whereas setImageInfo shares
 * the info it is given.
 */
#include "word/JXDocxRunImage.h"

#include "foundation/JXArray.h"
#include "foundation/JXString.h"
#include "foundation/JXXMLFileWriter.h"
#include "image/PDXPathConversions.h"
#include "ooxml/JXPDFOpenXMLNameSpace.h"
#include "scan/PDXItem.h"
#include "scan/PDXMergeImages.h"
#include "word/JXDocxUtilities.h"
#include "word/internal/JXDocxShapeIds.h"
#include "word/internal/JXDocxVML.h"

#include <cmath>
#include <cstring>

namespace {

// Tall strips (table rules drawn as images, scroll bars) are never merged with neighbours.
constexpr float kStripMinHeight = 32.0f;
// The height-to-width ratio above which a picture counts as a strip is kStripRatioBase / height +
// kStripRatioOffset, so the limit sinks toward 1.4 as the height grows.
constexpr float kStripRatioBase = 128.0f;
constexpr float kStripRatioOffset = 1.4f;
// A picture narrower or lower than this is small.
constexpr float kSmallPictureSide = 64.0f;
// Pictures side by side merge when their union is not much wider than both together.
constexpr float kSideBySideSlack = 1.2f;
// Small pictures this close merge.
constexpr float kNearDistance = 20.0f;
// Bounds in dots per inch; a merge asked for less or more is pulled to the nearer one.
constexpr int kMinMergeResolution = 72;
constexpr int kMaxMergeResolution = 600;
// Pictures fainter than this are also drawn lighter.
constexpr float kWashoutAlpha = 0.75f;

float area(JXRect r) {
    return r.size.width * r.size.height;
}

float intersectionArea(JXRect a, JXRect b) {
    if (!JXRectIntersectsRect(a, b)) {
        return 0;
    }
    return area(JXRectIntersection(a, b));
}

JXString* retainedCopy(JXString* s) {
    return s != nullptr ? new JXString(s) : nullptr;
}

// Takes over the caller's reference to value and drops the one the slot held. The old object goes
// first, so value needs a reference of its own even if it is the object already there.
void replace(JXString** slot, JXString* value) {
    if (*slot != nullptr) {
        (*slot)->release();
    }
    *slot = value;
}

} // namespace

// ---- JXDocxRunImage ----

JXDocxRunImage::JXDocxRunImage()
    : imageInfo(nullptr), runImageTitle(nullptr), relationshipId(nullptr), imagePath(nullptr) {}

JXDocxRunImage::~JXDocxRunImage() {
    for (JXObject* o :
         {static_cast<JXObject*>(relationshipId), static_cast<JXObject*>(runImageTitle),
          static_cast<JXObject*>(imagePath), static_cast<JXObject*>(imageInfo)}) {
        if (o != nullptr) {
            o->release();
        }
    }
}

// Strings and image info are duplicated, so moving or renaming the copy leaves this run alone.
// What is not assigned here, such as pictZIndex and anchorParagraph, keeps the value a new run
// starts with.
JXObject* JXDocxRunImage::copy() {
    JXDocxRunImage* r = new JXDocxRunImage();
    r->setPdfScanIndex(pdfScanIndex);
    r->rProperty = rProperty;
    r->ctmInfo = ctmInfo;
    r->relationshipId = retainedCopy(relationshipId);
    r->runImageTitle = retainedCopy(runImageTitle);
    r->imagePath = retainedCopy(imagePath);
    if (imageInfo != nullptr) {
        r->imageInfo = static_cast<JXDocxImageInfo*>(imageInfo->copy());
    }
    return r;
}

void JXDocxRunImage::setImageInfo(JXDocxImageInfo* info) {
    // Retaining before releasing keeps the info alive when the run is handed the one it already
    // holds.
    if (info != nullptr) {
        info->retain();
    }
    if (imageInfo != nullptr) {
        imageInfo->release();
    }
    imageInfo = info;
}

JXRect JXDocxRunImage::displayRect() {
    if (imageInfo == nullptr) {
        return JXRectZero;
    }
    // A rotated picture takes up the box around the unit square mapped through its transform. The
    // stored box is the one the writer emits next to a separate rotation, so it does not show the
    // area really covered.
    if (imageInfo->rotation > 0) {
        return JXRectApplyAffineTransform(JXRect{{0, 0}, {1, 1}}, imageInfo->transform);
    }
    return imageInfo->displayRect();
}

JXDocxRunPictInfo* JXDocxRunImage::getPictInfo() {
    return imageInfo;
}

bool JXDocxRunImage::isImagePathUsedInOtherImages(JXArray* images) {
    if (images == nullptr || imagePath == nullptr) {
        return false;
    }
    for (long i = 0; i < images->count; i++) {
        JXDocxRunImage* other = dynamic_cast<JXDocxRunImage*>(images->slots[i]);
        // Paths are compared by their text, since each run may own a separate string for the same
        // file. The run itself is passed over, or it would always match.
        if (other != nullptr && other != this && other->imagePath != nullptr &&
            other->imagePath->isEqualToString(imagePath)) {
            return true;
        }
    }
    return false;
}

// Tells whether two pictures should be treated as one, which also takes in pictures that lie close
// without touching. The tests run in order: strips are turned down, large overlaps accepted, then
// side-by-side pairs in the loose mode, and last those within kNearDistance. The strict mode drops
// the side-by-side test and goes on to nearness only if both pictures are small.
bool JXDocxRunImage::IsIntersect(JXDocxRunImage* a, JXDocxRunImage* b, bool strict) {
    if (a == nullptr || b == nullptr) {
        return false;
    }
    JXRect ra = a->displayRect();
    JXRect rb = b->displayRect();
    float w1 = ra.size.width, h1 = ra.size.height;
    float w2 = rb.size.width, h2 = rb.size.height;
    JXRect u = JXRectUnion(ra, rb);
    // Strips are refused only where the union has room that the two areas cannot fill, so strips
    // lying on top of each other go on to the overlap test. The check on h2 guards the division
    // below.
    if (w1 * h1 + w2 * h2 < area(u) && h2 > 0) {
        // The second picture's height serves for both tests.
        float k = kStripRatioBase / h2 + kStripRatioOffset;
        // Two strips 10 wide and 100 high, at x 0 and x 50, have a limit of 128 / 100 + 1.4 = 2.68
        // and a ratio of 10, so they stay apart. A width of 0 counts as tall without being divided
        // by.
        bool tall1 = h1 > kStripMinHeight && (w1 <= 0 || h1 / w1 > k);
        bool tall2 = h2 > kStripMinHeight && (w2 <= 0 || h2 / w2 > k);
        if (tall1 || tall2) {
            return false;
        }
    }
    float shared = intersectionArea(ra, rb);
    // Half of either picture is enough, so a 10 by 10 icon inside a 200 by 200 photo matches: it
    // shares 100, more than half of its own area.
    if (shared > 0.5f * area(u) || shared > 0.5f * area(ra) || shared > 0.5f * area(rb)) {
        return true;
    }
    // One short side makes a picture small, so a banner of 300 by 20 qualifies.
    bool small1 = w1 < kSmallPictureSide || h1 < kSmallPictureSide;
    bool small2 = w2 < kSmallPictureSide || h2 < kSmallPictureSide;
    // In the loose mode one picture must span the full height of the union. Two pictures of 100 by
    // 80, level with each other and 30 apart, have a union 230 wide, under 1.2 * 200 = 240, and
    // match. With a gap of 50 the union is 250, and the nearness test below turns them down too.
    if (strict) {
        if (!(small1 && small2)) {
            return false;
        }
    } else if ((h1 >= u.size.height || h2 >= u.size.height) &&
               u.size.width < kSideBySideSlack * (w1 + w2)) {
        return true;
    }
    // The negative inset grows the first box by 20 on each side. Growing one box is enough to find
    // gaps up to that size on either side.
    return JXRectIntersectsRect(JXRectInset(ra, -kNearDistance, -kNearDistance), rb);
}

// Returns the first match in array order, or null. The result still belongs to the array and is
// not retained for the caller. The loose mode takes shading runs as partners too, while the strict
// one leaves them out.
JXDocxRunImage* JXDocxRunImage::isIntersectWithOtherImages(JXArray* images, bool strict) {
    if (images == nullptr || images->count == 0) {
        return nullptr;
    }
    if (!strict) {
        for (long i = 0; i < images->count; i++) {
            JXDocxRunImage* other = dynamic_cast<JXDocxRunImage*>(images->slots[i]);
            if (other != nullptr && other != this && IsIntersect(this, other, false)) {
                return other;
            }
        }
        return nullptr;
    }
    // The strict mode first wants proof that some other picture continues this one in scan order;
    // without it, closeness alone counts for nothing.
    bool neighbour = false;
    for (long i = 0; i < images->count; i++) {
        JXDocxRunImage* other = dynamic_cast<JXDocxRunImage*>(images->slots[i]);
        if (other != nullptr && other != this && !other->isShading &&
            isPDFScanIndexContinue(other)) {
            neighbour = true;
            break;
        }
    }
    if (!neighbour) {
        return nullptr;
    }
    // The partner need not be the neighbour found above: if that one lies far off, another picture
    // that meets the strict test is returned.
    for (long i = 0; i < images->count; i++) {
        JXDocxRunImage* other = dynamic_cast<JXDocxRunImage*>(images->slots[i]);
        if (other != nullptr && other != this && !other->isShading &&
            IsIntersect(this, other, true)) {
            return other;
        }
    }
    return nullptr;
}

JXDocxRun* JXDocxRunImage::FindBigRectRunImage(JXArray* runs) {
    if (runs == nullptr || runs->count == 0) {
        return nullptr;
    }
    JXDocxRun* best = nullptr;
    float bestArea = 0;
    for (long i = 0; i < runs->count; i++) {
        JXDocxRun* r = dynamic_cast<JXDocxRun*>(runs->slots[i]);
        if (r == nullptr) {
            continue;
        }
        float a = area(r->displayRect());
        // The null test lets the first run win even with an area of 0, so a list holding any run
        // gives a result. On equal areas the earlier run stays.
        if (best == nullptr || a > bestArea) {
            best = r;
            bestArea = a;
        }
    }
    return best;
}

// Gives a new array that the caller must release, empty when images is null. Entries that are not
// picture runs are dropped, so it can be shorter than the input.
JXArray* JXDocxRunImage::_CreatePDXImageFromRunImageArray(JXArray* images) {
    JXArray* items = new JXArray();
    if (images == nullptr) {
        return items;
    }
    for (long i = 0; i < images->count; i++) {
        JXDocxRunImage* r = dynamic_cast<JXDocxRunImage*>(images->slots[i]);
        if (r == nullptr) {
            continue;
        }
        PDXImageFile* item = new PDXImageFile(r->imagePath);
        // Without image info the item keeps the placement it was constructed with.
        if (r->imageInfo != nullptr) {
            JXDocxImageInfo* info = r->imageInfo;
            item->transform = info->transform;
            item->displayOrigin = JXPoint{info->displayX, info->displayY};
            item->displaySize = JXSize{info->displayWidth, info->displayHeight};
            item->opacity = info->alpha;
            item->rotation = info->rotation;
            item->flipX = info->flipX;
            item->flipY = info->flipY;
            item->crop = info->crop;
        }
        item->title = retainedCopy(r->runImageTitle);
        item->relationshipId = retainedCopy(r->relationshipId);
        items->addObject(item);
        // Drops the creating reference; from here on the array keeps the item alive.
        item->release();
    }
    return items;
}

// Needs at least two entries, the first being a picture with image info and a path, as it supplies
// the name, the folder and the run properties. Returns null if that fails or nothing was drawn.
// The caller owns the new run, and the pictures in the array are neither removed nor released.
JXDocxRunImage* JXDocxRunImage::MergeRunImageArray2RunImage(JXArray* images, JXSize pageSize,
                                                            int resolution) {
    if (images == nullptr || images->count < 2) {
        return nullptr;
    }
    JXDocxRunImage* first = dynamic_cast<JXDocxRunImage*>(images->slots[0]);
    if (first == nullptr || first->imageInfo == nullptr || first->imagePath == nullptr) {
        return nullptr;
    }
    int dpi = resolution < kMinMergeResolution   ? kMinMergeResolution
              : resolution > kMaxMergeResolution ? kMaxMergeResolution
                                                 : resolution;
    // Pixels per point, as a point is 1/72 inch: 144 dpi gives a scale of 2.
    float s = static_cast<float>(dpi) / 72.0f;

    JXArray* items = _CreatePDXImageFromRunImageArray(images);
    // Goes into the merge as the whole page and is read afterwards as the box, in points, that the
    // merged picture fills.
    JXRect rect{{0, 0}, {pageSize.width, pageSize.height}};
    JXSize size = JXSizeZero;
    JXString* name =
        first->imageInfo->imageID != nullptr ? first->imageInfo->imageID : first->runImageTitle;
    char empty[] = "";
    JXString* folder = first->imagePath->stringByDeletingLastPathComponent();
    JXString* path =
        PDXMergeImagesToImage(items, pageSize, JXTransformMakeScale(s, s), JXTransformIdentity,
                              &rect, &size, name != nullptr ? name->buffer : empty, folder);
    // Released before the result is checked, so the early return below does not leak the items.
    items->release();
    // The sizes must be positive because the resolutions below divide by them.
    if (path == nullptr || path->length() == 0 || rect.size.width <= 0 || rect.size.height <= 0) {
        return nullptr;
    }

    // Anything not overwritten below is inherited from the first picture.
    JXDocxImageInfo* info = static_cast<JXDocxImageInfo*>(first->imageInfo->copy());
    info->displayX = rect.origin.x;
    info->displayY = rect.origin.y;
    info->displayWidth = rect.size.width;
    info->displayHeight = rect.size.height;
    // Pixel counts are truncated and the resolution is then worked back from them, so it can
    // differ from dpi. At 72 dpi a width of 10.3 points gives 10 pixels, and 10 * 72 / 10.3 rounds
    // to 70.
    info->width = static_cast<int32_t>(dpi * rect.size.width / 72.0f);
    info->height = static_cast<int32_t>(dpi * rect.size.height / 72.0f);
    info->hres = std::round(info->width * 72.0 / rect.size.width);
    info->vres = std::round(info->height * 72.0 / rect.size.height);
    // Rotation, flips and crops went into the drawing through the items, so keeping them here
    // would apply them a second time. A rotation of 0 also makes displayRect use the box set above
    // instead of the old transform.
    info->rotation = 0;
    info->flipX = false;
    info->flipY = false;
    info->crop = JXRect{{0, 0}, {1, 1}};
    // The merged picture is its own file: its name must not point at the first image's.
    replace(&info->fileName, retainedCopy(path->lastPathComponent()));
    // Starts at 1 because the copied info already stands for the first picture.
    for (long i = 1; i < images->count; i++) {
        if (auto* image = dynamic_cast<JXDocxRunImage*>(images->slots[i])) {
            info->takeBlendModeOf(image->imageInfo);
        }
    }

    JXDocxRunImage* merged = new JXDocxRunImage();
    merged->isInAnnotation = first->isInAnnotation;
    merged->setPdfScanIndex(first->pdfScanIndex);
    merged->pdfScanLength = static_cast<int32_t>(images->count);
    merged->pictZIndex = first->pictZIndex;
    // The merged run takes over the first picture's z-index and that picture moves up by one, so
    // this call changes one of its inputs.
    first->pictZIndex++;
    merged->runImageTitle = retainedCopy(info->imageID);
    merged->imagePath = new JXString(path);
    merged->rProperty = first->rProperty;
    // Hands over the reference from copy(). Going through setImageInfo would retain it once more
    // and leak it.
    merged->imageInfo = info;
    return merged;
}

// ---- writer ----

namespace {

// The picture's crop on v:imagedata: each side's share of the picture that is cut away, in
// 65536ths.
void writeCrop(JXXMLFileWriter* w, JXRect crop) {
    // The names must stay in the order in which PDXCropSides fills the shares.
    static const char* const kSides[4] = {"cropleft", "croptop", "cropright", "cropbottom"};
    double shares[4];
    PDXCropSides(crop, shares);
    for (int i = 0; i < 4; ++i) {
        // A quarter cut from one side is written as 16384f. A side with nothing cut, or less than
        // half a unit, gets no attribute.
        long units = std::lround(shares[i] * 65536.0);
        if (units > 0) {
            w->writeAttribute(const_cast<char*>(kSides[i]), "%ldf", units);
        }
    }
}

} // namespace

// Writes nothing without image info. The picture itself is written when gl_wordVersion is 2006;
// otherwise the run carries just its properties. Attributes have to go out before the first child
// of their element, so the style and the fill and stroke switches come before v:imagedata, and
// each start needs its end in reverse order.
void JXDocxRunImage::writeWithXMLWriter(JXXMLFileWriter* w) {
    if (w == nullptr || imageInfo == nullptr) {
        return;
    }
    JXDocxImageInfo* info = imageInfo;
    jxvml::startW(w, "r");
    JXDocxUtilities::WriteRProperty(rProperty, w);
    if (gl_wordVersion == 2006) {
        jxvml::startW(w, "pict");
        JXDocxShapeIds::StartShape(w, "Picture", "_x0000_t75");
        if (imagePath != nullptr && imagePath->length() > 0) {
            JXString* file = imagePath->lastPathComponent();
            w->writeAttribute(const_cast<char*>("alt"),
                              "Image, Index(%d), Rect(%0.0f, %0.0f, %0.0f, %0.0f), File(%s)",
                              pdfScanIndex + 1, info->displayX, info->displayY, info->displayWidth,
                              info->displayHeight,
                              file != nullptr && file->buffer != nullptr ? file->buffer : "");
        }
        // Collected as one string because VML takes placement, size and stacking in a single style
        // attribute.
        jxvml::Style style;
        style.add("position:%s;", "absolute");
        style.add("width:%0.2fpt;", info->displayWidth);
        style.add("height:%0.2fpt;", info->displayHeight);
        if (info->rotation != 0) {
            style.add("rotation:%0.0f;", info->rotation);
        }
        // Both axes share one flip value, so the case with both must be tested first.
        if (info->flipX && info->flipY) {
            style.add("flip:x y;");
        } else if (info->flipX) {
            style.add("flip:x;");
        } else if (info->flipY) {
            style.add("flip:y;");
        }
        style.add("z-index:%d;", pictZIndex);
        style.add("mso-position-horizontal-relative:%s;", "page");
        style.add("margin-left:%0.2fpt;", info->displayX);
        // With an anchor and a layout hook the offset is measured from the paragraph's content
        // top, so a displayY of 300 with the content top at 250 gives 50pt. Otherwise it counts
        // from the page. The horizontal position is relative to the page in both cases.
        if (anchorParagraph != nullptr && gl_docxLayoutHooks.paragraphContentTop != nullptr) {
            style.add("mso-position-vertical-relative:%s;", "paragraph");
            style.add("margin-top:%0.0fpt;",
                      info->displayY - gl_docxLayoutHooks.paragraphContentTop(anchorParagraph));
        } else {
            style.add("mso-position-vertical-relative:%s;", "page");
            style.add("margin-top:%0.2fpt;", info->displayY);
        }
        jxvml::plain(w, "style", style.text.c_str());
        // The picture type is not defined in the document, and a reader then gives the shape
        // its default white fill and black outline around the picture.
        jxvml::plain(w, "filled", "f");
        jxvml::plain(w, "stroked", "f");
        {
            jxvml::startV(w, "imagedata");
            // An image without a relationship would point at no part: leave the id out.
            if (relationshipId != nullptr && relationshipId->length() > 0) {
                w->writeAttributeWithNamespace(gl_namespace_xmlns_r, const_cast<char*>("id"),
                                               relationshipId->buffer);
            }
            writeCrop(w, info->crop);
            // This comes on top of the opacity below: an alpha of 0.6 gets both, one of 0.8 just
            // the opacity. These are attributes of v:imagedata and must be written before it is
            // closed.
            if (info->alpha < kWashoutAlpha) {
                jxvml::plain(w, "gain", "19661f");
                jxvml::plain(w, "blacklevel", "22938f");
            }
            w->writeEndElement();
        }
        if (info->alpha < 1) {
            jxvml::startV(w, "fill");
            w->writeAttribute(const_cast<char*>("opacity"), "%0.0ff",
                              info->alpha * jxvml::kOpacityUnit);
            w->writeEndElement();
        }
        // Keeps text above and below the picture. Any other wrap value writes no wrap element.
        if (info->wrap == 1) {
            w->writeStartElementWithNamespace(gl_namespace_xmlns_w10, const_cast<char*>("wrap"));
            jxvml::plain(w, "type", "topAndBottom");
            w->writeEndElement();
        }
        w->writeEndElement(); // v:shape
        w->writeEndElement(); // w:pict
    }
    w->writeEndElement(); // w:r
}

// ---- JXDocxImageInfo ----

JXDocxImageInfo::JXDocxImageInfo()
    : imageID(nullptr), fileName(nullptr), width(0), height(0), rotation(0), flipX(false),
      flipY(false), hres(72), vres(72), corners{{0, 0}, {0, 0}, {0, 0}, {0, 0}},
      isSoftMask(false), crop{{0, 0}, {1, 1}} {}

// The crop is the part that remains, in fractions of the picture, so {0, 0} with size {1, 1} is
// uncropped and a width of 0.9 cuts a tenth off the right.
bool JXDocxImageInfo::isCropped() const {
    return crop.origin.x > 0 || crop.origin.y > 0 || crop.origin.x + crop.size.width < 1 ||
           crop.origin.y + crop.size.height < 1;
}

JXDocxImageInfo::~JXDocxImageInfo() {
    if (imageID != nullptr) {
        imageID->release();
    }
    if (fileName != nullptr) {
        fileName->release();
    }
}

JXObject* JXDocxImageInfo::copy() {
    JXDocxImageInfo* o = new JXDocxImageInfo();
    // Hands the fields of the base to the copy; those declared in this class are listed one by one
    // below, so a new one must be added there as well.
    copyPictInfoTo(o);
    o->imageID = retainedCopy(imageID);
    o->fileName = retainedCopy(fileName);
    o->width = width;
    o->height = height;
    o->rotation = rotation;
    o->flipX = flipX;
    o->flipY = flipY;
    o->hres = hres;
    o->vres = vres;
    memcpy(o->corners, corners, sizeof(corners));
    o->isSoftMask = isSoftMask;
    o->crop = crop;
    return o;
}

// Counts the edges crossed to the left of the point at its height; an odd count means inside. This
// also works for rotated pictures, provided the corners follow the outline. For a square from 0 to
// 10 and the point (5, 5), the edge at x 0 is crossed and the one at 10 is not, so the result is
// true.
bool JXDocxImageInfo::isPointInImage(JXPoint p) {
    bool inside = false;
    // Edges P0-P3, P1-P0, P2-P1, P3-P2.
    for (int i = 0; i < 4; i++) {
        JXPoint a = corners[i];
        JXPoint b = corners[(i + 3) % 4];
        // An end exactly at the point's height counts as above, so a corner shared by two edges is
        // not counted twice. Level edges never span, which keeps the division below from dividing
        // by zero.
        bool spans = (a.y < p.y && b.y >= p.y) || (b.y < p.y && a.y >= p.y);
        if (!spans) {
            continue;
        }
        float x = a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x);
        if (p.x > x) {
            inside = !inside;
        }
    }
    return inside;
}
