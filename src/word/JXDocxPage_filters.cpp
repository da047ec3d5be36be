// The page's first clean-up: text hidden under pictures and filled rectangles, tiny and invisible
// paths, lines and rectangles drawn in pieces, and pictures that overlap one another.
#include "foundation/JXArray.h"
#include "foundation/JXString.h"
#include "gfx/GfxBlend.h"
#include "ooxml/JXDocxValueTypes.h"
#include "word/JXDocxPage.h"
#include "word/JXDocxPathInfo.h"
#include "word/JXDocxRunImage.h"
#include "word/JXDocxRunPath.h"
#include "word/JXDocxRunText.h"
#include "word/internal/JXDocxPageOptions.h"
#include "word/internal/JXDocxPathHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace {

// A picture or a filled rectangle hides the text beneath it from this opacity on (0..1).
constexpr float kHidingAlphaMin = 0.9f;
// A fill painted in a blend mode hides the text beneath it when, blended, the text's colour and
// the colour around it differ by at most this much in every RGB component (0..1): what such a
// rectangle painted normally at kHidingAlphaMin leaves of black text on white paper, which the
// page above counts as hidden. Multiply by a grey of 0.1 or darker hides black text on white;
// one of 0.15, like every highlighter's colour, leaves it readable.
constexpr double kBlendedContrastMax = 1.0 - kHidingAlphaMin;
// Paths smaller than this in both directions are not seen (points).
constexpr JXSize kSmallShapeSize = {1.0f, 1.0f};
// A background lies over the middle of the page: the page less this share of its width and
// height on each side.
constexpr float kPageCentreInset = 0.25f;
// Above this many pictures a page's pictures are drawn into one. The office suite takes about a
// hundredth of a second for each picture of a docx: a bitmap font's glyphs, a thousand a page,
// made a 30-page document it could not open in minutes.
constexpr long kSeparateImagesMax = 200;

const JXDocx_Color kOpaqueWhite = {255, 255, 255, 255};

bool endsWithPNG(JXString* path) {
    const char* p = path != nullptr ? path->UTF8String() : nullptr;
    size_t n = p != nullptr ? strlen(p) : 0;
    return n >= 3 && (strcmp(p + n - 3, "png") == 0 || strcmp(p + n - 3, "PNG") == 0);
}

// A text run's box, its edges added up once, and its drawing order: each filled rectangle of a
// page is held against every run, and the runs' own objects lie far apart.
struct TextPlace {
    float left, top, right, bottom;
    int scan;
    // The drawing order the scan gave it, which the knockout groups' beginnings are noted in.
    int scanned;
};

// The text runs of from that the page's opaque pictures cover: those a picture covered as it
// was drawn, and those drawn before a picture that lies wholly over them. A text layer, never
// seen, is covered by nothing.
std::unordered_set<JXObject*> coveredByPictures(JXDocxPage* page, JXArray* from) {
    JXArray* noted = page->textUnderPictures;
    JXArray* images = page->allRunImageArray;
    std::unordered_set<JXObject*> under(noted->slots, noted->slots + noted->count);
    for (long i = 0; i < images->count && !page->isStopped(); i++) {
        auto* image = static_cast<JXDocxRunImage*>(images->slots[i]);
        // PNG pictures may be transparent anywhere, so they are never taken to hide anything.
        if (image->imageInfo == nullptr || image->imageInfo->alpha < kHidingAlphaMin ||
            image->imageInfo->blendsWithBackdrop() || endsWithPNG(image->imagePath))
            continue;
        JXRect cover = image->displayRect();
        for (long k = 0; k < from->count; k++) {
            auto* text = static_cast<JXDocxRunText*>(from->slots[k]);
            if (text->pdfScanIndex < image->pdfScanIndex && !text->rProperty.transparent &&
                jxpath::contains(cover, text->displayRect()))
                under.insert(text);
        }
    }
    return under;
}

struct RGB {
    double c[3];
};

RGB rgbOf(JXDocx_Color color) {
    return {{color.r / 255.0, color.g / 255.0, color.b / 255.0}};
}

// The colour a fill leaves on the colour under it: blended in its mode, at its opacity.
RGB paintedOver(const RGB& under, const RGB& fill, GfxBlendMode mode, double alpha) {
    RGB blended, out;
    gfxBlendRGB(mode, under.c, fill.c, blended.c);
    for (int i = 0; i < 3; i++)
        out.c[i] = (1 - alpha) * under.c[i] + alpha * blended.c[i];
    return out;
}

// What lies beside a text run, under whatever covers it later: its colour, and whether anything
// was painted there. The page is drawn as an isolated group laid on the paper, so a fill blends
// with what was painted before it, while over bare paper it shows its own colour.
struct Backdrop {
    RGB colour;
    bool painted;
};

// The backdrops around a text run: the fill of the last opaque rectangle drawn before the run
// that holds it, or bare white paper. A picture drawn last beneath it may show any colour
// there, so it stands for both black and white.
std::vector<Backdrop> backdropsAround(JXDocxPage* page, JXDocxRunText* text) {
    const RGB white = {{1, 1, 1}}, black = {{0, 0, 0}};
    JXRect box = text->displayRect();
    int lastScan = -1;
    std::vector<Backdrop> around = {{white, false}};
    for (long i = 0; i < page->allRunPathArray->count; i++) {
        auto* path = static_cast<JXDocxRunPath*>(page->allRunPathArray->slots[i]);
        JXDocxPathInfo* info = path->pathInfo;
        if (path->pdfScanIndex < text->pdfScanIndex && path->pdfScanIndex > lastScan &&
            path->runLineType == JXDocxRunPathLineType_Rectangle && info != nullptr &&
            info->filled && info->fillAlpha >= kHidingAlphaMin &&
            info->blendMode == gfxBlendNormal && jxpath::contains(path->displayRect(), box)) {
            lastScan = path->pdfScanIndex;
            around = {{rgbOf(info->fillDocxColor), true}};
        }
    }
    for (long i = 0; i < page->allRunImageArray->count; i++) {
        auto* image = static_cast<JXDocxRunImage*>(page->allRunImageArray->slots[i]);
        if (image->pdfScanIndex < text->pdfScanIndex && image->pdfScanIndex > lastScan &&
            jxpath::contains(image->displayRect(), box)) {
            lastScan = image->pdfScanIndex;
            around = {{black, true}, {white, true}};
        }
    }
    return around;
}

// Whether a rectangle painted in a blend mode other than Normal leaves the text beneath it
// unseen: the box over the text and the box over each backdrop beside it come out (nearly)
// alike, as a black box in Multiply or Difference, a white one in Screen or a grey one in
// Screen over bare paper, and not a highlighter's yellow in Multiply.
// shown is set to the colour the text comes out in.
bool blendHidesText(JXDocxPage* page, JXDocxPathInfo* cover, JXDocxRunText* text, RGB& shown) {
    const RGB fill = rgbOf(cover->fillDocxColor);
    const auto mode = static_cast<GfxBlendMode>(cover->blendMode);
    shown = paintedOver(rgbOf(text->rProperty.color), fill, mode, cover->fillAlpha);
    for (const Backdrop& around : backdropsAround(page, text)) {
        const RGB next = paintedOver(around.colour, fill, around.painted ? mode : gfxBlendNormal,
                                     cover->fillAlpha);
        for (int i = 0; i < 3; i++)
            if (std::fabs(shown.c[i] - next.c[i]) > kBlendedContrastMax)
                return false;
    }
    return true;
}

JXDocx_Color colourOf(const RGB& rgb, int alpha) {
    auto byte = [](double v) { return (int)std::lround(std::clamp(v, 0.0, 1.0) * 255); };
    return {byte(rgb.c[0]), byte(rgb.c[1]), byte(rgb.c[2]), alpha};
}

// Whether the path lies partly over a path drawn before it that is neither the background nor
// of the background's colour. Thin rules overlap nothing by a whole point in both directions,
// so any shared area counts.
bool coversEarlierPath(JXDocxRunPath* path, JXArray* paths,
                       const std::unordered_set<JXObject*>& sameColour, JXDocxRunPath* background) {
    JXRect box = path->boundingBox;
    for (long i = 0; i < paths->count; i++) {
        auto* other = static_cast<JXDocxRunPath*>(paths->slots[i]);
        if (other == path || other == background || other->pdfScanIndex >= path->pdfScanIndex ||
            jxpath::intersectionArea(box, other->boundingBox) <= 0 || sameColour.count(other) > 0)
            continue;
        return true;
    }
    return false;
}

// The new array replaces the old one in its slot; true when the content changed.
bool replaceArray(JXArray** slot, JXArray* next) {
    bool changed = next->count != (*slot)->count;
    for (long i = 0; !changed && i < next->count; i++)
        changed = next->slots[i] != (*slot)->slots[i];
    (*slot)->release();
    *slot = next;
    return changed;
}

} // namespace

void JXDocxPage::filterAllRunTextArray() {
    long n = allRunTextArray->count;
    if (n == 0)
        return;
    // The runs a rectangle drawn after them covers wholly are hidden; the array is copied only
    // when some are, since most pages hide nothing and copying every run costs a locked count
    // up and down per run.
    std::vector<TextPlace> places;
    std::vector<char> hidden;
    long left = n;
    // White text on bare paper reaches the page only where paint in a blend mode brings it out
    // (the scanner's sight leaves the rest out): it is written in the colour the blend gives it.
    // Runs listed in drawing order, as most pages list them, are only looked at up to the
    // first drawn after the rectangle.
    bool inOrder = true;
    for (long i = 0; i < allRunPathArray->count && left > 0 && !isStopped(); i++) {
        auto* path = static_cast<JXDocxRunPath*>(allRunPathArray->slots[i]);
        JXDocxPathInfo* info = path->pathInfo;
        // A translucent highlight over text leaves the text readable, as does one whose blend
        // mode keeps the text's contrast: only a nearly opaque fill hides it.
        if (path->isInAnnotation || path->runLineType != JXDocxRunPathLineType_Rectangle ||
            info == nullptr || !info->filled || info->fillAlpha < kHidingAlphaMin ||
            info->softMasked)
            continue;
        const bool blended = info->blendMode != gfxBlendNormal;
        // In a knockout group a fill covers what the group drew before it instead of blending
        // with it: the text drawn in the group is hidden whatever the mode.
        const int knockoutFrom = info->knockoutFrom;
        if (places.empty()) {
            places.resize((size_t)n);
            hidden.assign((size_t)n, 0);
            for (long k = 0; k < n; k++) {
                JXRect r = static_cast<JXDocxRunText*>(allRunTextArray->slots[k])->ctmInfo.frame;
                auto* run = static_cast<JXDocxRun*>(allRunTextArray->slots[k]);
                places[(size_t)k] = {r.origin.x, r.origin.y, r.origin.x + r.size.width,
                                     r.origin.y + r.size.height, run->pdfScanIndex,
                                     run->pdfScanIndex_original};
                inOrder =
                    inOrder && (k == 0 || places[(size_t)k - 1].scan <= places[(size_t)k].scan);
            }
        }
        // The cover holds the box, edges included, as jxpath::contains tells it.
        JXRect cover = path->displayRect();
        float coverRight = cover.origin.x + cover.size.width;
        float coverBottom = cover.origin.y + cover.size.height;
        int index = path->pdfScanIndex;
        size_t end = places.size();
        if (inOrder)
            end = (size_t)(std::lower_bound(places.begin(), places.end(), index,
                                            [](const TextPlace& p, int i) { return p.scan < i; }) -
                           places.begin());
        for (size_t k = 0; k < end; k++) {
            const TextPlace& p = places[k];
            if (hidden[k] || p.scan >= index || cover.origin.x > p.left ||
                cover.origin.y > p.top || coverRight < p.right || coverBottom < p.bottom)
                continue;
            auto* text = static_cast<JXDocxRunText*>(allRunTextArray->slots[k]);
            RGB shown;
            if (!blended || (knockoutFrom >= 0 && p.scanned >= knockoutFrom) ||
                blendHidesText(this, info, text, shown)) {
                hidden[k] = 1;
                left--;
            } else if (text->onBarePaper) {
                text->rProperty.color = colourOf(shown, text->rProperty.color.a);
            }
        }
    }
    JXArray* kept = nullptr;
    if (left < n) {
        kept = new JXArray();
        for (long k = 0; k < n; k++)
            if (!hidden[(size_t)k])
                kept->addObject(allRunTextArray->slots[k]);
    }
    auto anyLeft = [&] { return (kept != nullptr ? kept : allRunTextArray)->count > 0; };
    if (anyLeft() && !isStopped())
        settleTextUnderPictures(kept);
    if (kept == nullptr)
        return;
    if (kept->count < allRunTextArray->count) {
        allRunTextArray->release();
        allRunTextArray = kept;
        updateAllPDFScanIndex();
    } else {
        kept->release();
    }
}

void JXDocxPage::settleTextUnderPictures(JXArray*& kept) {
    JXArray* from = kept != nullptr ? kept : allRunTextArray;
    std::unordered_set<JXObject*> under = coveredByPictures(this, from);
    if (under.empty())
        return;
    bool seen = false;
    for (long i = 0; i < from->count && !seen; i++) {
        auto* text = static_cast<JXDocxRunText*>(from->slots[i]);
        seen =
            under.count(text) == 0 && !text->rProperty.transparent && !text->isBankSpaceRunText();
    }
    // Beside text the page shows, a picture hides what lies beneath it. A page that shows no
    // text but its pictures is a scan laid over its recognised text (or pictures of it), the
    // only text the page has: kept, like any text layer, to be found but not seen.
    auto* hidden = new JXArray();
    for (long i = 0; i < from->count; i++) {
        auto* text = static_cast<JXDocxRunText*>(from->slots[i]);
        if (under.count(text) == 0)
            continue;
        if (seen)
            hidden->addObject(text);
        else
            text->rProperty.transparent = true;
    }
    if (hidden->count > 0) {
        if (kept == nullptr)
            kept = new JXArray(allRunTextArray);
        kept->removeObjectsInArray(hidden);
    }
    hidden->release();
}

void JXDocxPage::filterAllRunPathArray() {
    JXArray* small = JXDocxRunPath::FindSmallShapes(allRunPathArray, kSmallShapeSize);
    if (small->count > 0) {
        allRunPathArray->removeObjectsInArray(small);
        updateAllPDFScanIndex();
    }
    small->release();

    JXSize size = pageSize();
    JXRect centre = JXRectInset(JXRect{{0, 0}, size}, size.width * kPageCentreInset,
                                size.height * kPageCentreInset);
    JXDocxRunPath* rect = JXDocxRunPath::FindBigRectangleRunPath(allRunPathArray);
    if (rect != nullptr && !jxpath::contains(rect->displayRect(), centre))
        rect = nullptr;
    JXDocxRun* image = JXDocxRunImage::FindBigRectRunImage(allRunImageArray);
    if (image != nullptr && !jxpath::contains(image->displayRect(), centre))
        image = nullptr;

    // A picture over the whole page behind the shapes: nothing can be told invisible.
    bool pictureBackground =
        image != nullptr && (rect == nullptr || rect->pdfScanIndex < image->pdfScanIndex);
    if (rect != nullptr) {
        rect->retain();
        if (rect->pdfScanIndex == 0 || image == nullptr) {
            // A white page-sized rectangle is the paper itself.
            if (rect->pathInfo != nullptr &&
                IsEqualColor(rect->pathInfo->fillDocxColor, kOpaqueWhite))
                allRunPathArray->removeObject(rect);
            pictureBackground = false;
        }
    }
    if (!pictureBackground) {
        auto* candidates = new JXArray(allRunPathArray);
        if (rect != nullptr)
            candidates->removeObject(rect);
        JXArray* same = JXDocxRunPath::FindDuplicateBackgroundRectangle(rect, candidates);
        bool removed = false;
        std::unordered_set<JXObject*> sameColour;
        for (long i = 0; same != nullptr && i < same->count; i++)
            sameColour.insert(same->slots[i]);
        for (long i = 0; same != nullptr && i < same->count; i++) {
            auto* path = static_cast<JXDocxRunPath*>(same->slots[i]);
            // A path of the background's colour over a picture, or over a path of another
            // colour (a white rule between shaded cells), hides part of it and is seen.
            if (!path->findHideRunImages(allRunImageArray) &&
                !coversEarlierPath(path, allRunPathArray, sameColour, rect)) {
                allRunPathArray->removeObject(path);
                removed = true;
            }
        }
        if (same != nullptr)
            same->release();
        candidates->release();
        if (removed)
            updateAllPDFScanIndex();
    }
    if (rect != nullptr)
        rect->release();

    if (replaceArray(&allRunPathArray, JXDocxRunPath::ConvertRect2LineIfNeed(allRunPathArray)))
        updateAllPDFScanIndex();
    if (replaceArray(&allRunPathArray, JXDocxRunPath::MergeOverlapLinesIfNeed(allRunPathArray)))
        updateAllPDFScanIndex();
    if (replaceArray(&allRunPathArray, JXDocxRunPath::MergeOverlapRectanglesIfNeed(
                                           allRunPathArray, allRunImageArray, allRunTextArray)))
        updateAllPDFScanIndex();
}

void JXDocxPage::convertImages2ImageIfNeed() {
    if (allRunImageArray->count == 0)
        return;
    int resolution = jxpage::pictureResolution(this);
    if (allRunImageArray->count > kSeparateImagesMax) {
        JXDocxRunImage* merged =
            JXDocxRunImage::MergeRunImageArray2RunImage(allRunImageArray, pageSize(), resolution);
        if (merged != nullptr) {
            allRunImageArray->release();
            allRunImageArray = new JXArray();
            allRunImageArray->addObject(merged);
            merged->release();
            updateAllPDFScanIndex();
        }
        return;
    }
    if (!jxpage::wordOptions(this).enableImagesToImage)
        return;
    updateAllPDFScanIndex();
    JXArray* groups = findIntersectImagesGroups(allRunImageArray, !jxpage::isHTMLTextFlow(this));
    auto* result = new JXArray();
    for (long g = 0; g < groups->count; g++) {
        auto* group = static_cast<JXArray*>(groups->slots[g]);
        JXDocxRunImage* merged =
            group->count > 1 && !isStopped()
                ? JXDocxRunImage::MergeRunImageArray2RunImage(group, pageSize(), resolution)
                : nullptr;
        if (merged != nullptr) {
            result->addObject(merged);
            merged->release();
        } else {
            result->addObjectsFromArray(group);
        }
    }
    groups->release();
    allRunImageArray->release();
    allRunImageArray = result;
    updateAllPDFScanIndex();
}

// A candidate joins the group once some member overlaps it (and, with the flag, once some member
// is its neighbour in drawing order too). Both only become true as the group grows, so each
// candidate keeps its two answers and is asked only about the members added since; the first
// candidate in order with both answers joins next, as a rescan from the start would find it.
JXArray* JXDocxPage::findIntersectImagesGroups(JXArray* images, bool flag) {
    auto* groups = new JXArray();
    if (images == nullptr)
        return groups;
    std::vector<JXDocxRunImage*> rest;
    for (long i = 0; i < images->count; i++)
        rest.push_back(static_cast<JXDocxRunImage*>(images->slots[i]));
    while (!rest.empty()) {
        auto* group = new JXArray();
        group->addObject(rest.front());
        bool grows = !(flag && rest.front()->isShading);
        std::vector<JXDocxRunImage*> candidates(rest.begin() + 1, rest.end());
        std::vector<char> overlaps(candidates.size(), 0), neighbours(candidates.size(), !flag);
        std::vector<char> taken(candidates.size(), 0);
        long asked = 0; // members already asked about
        while (grows && !isStopped()) {
            for (; asked < group->count; asked++) {
                auto* member = static_cast<JXDocxRunImage*>(group->slots[asked]);
                for (size_t c = 0; c < candidates.size(); c++) {
                    if (taken[c])
                        continue;
                    JXDocxRunImage* candidate = candidates[c];
                    if (flag && member->isShading)
                        continue;
                    if (!overlaps[c])
                        overlaps[c] = JXDocxRunImage::IsIntersect(candidate, member, flag);
                    if (!neighbours[c])
                        neighbours[c] = candidate->isPDFScanIndexContinue(member);
                }
            }
            size_t next = 0;
            while (next < candidates.size() &&
                   (taken[next] || !overlaps[next] || !neighbours[next]))
                next++;
            if (next == candidates.size())
                break;
            taken[next] = 1;
            group->addObject(candidates[next]);
        }
        std::vector<JXDocxRunImage*> left;
        for (size_t c = 0; c < candidates.size(); c++)
            if (!taken[c])
                left.push_back(candidates[c]);
        rest.swap(left);
        groups->addObject(group);
        group->release();
    }
    return groups;
}
