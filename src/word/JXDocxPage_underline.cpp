// Underlines, strike-through lines and highlighting that a PDF draws as paths become run
// properties of the text they mark, and the paths leave the page so they are not drawn twice.
#include "foundation/JXArray.h"
#include "word/JXDocxPage.h"
#include "word/JXDocxPathInfo.h"
#include "word/JXDocxRunPath.h"
#include "word/JXDocxRunText.h"
#include "word/internal/JXDocxPathHelpers.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Lines higher than this are rules, not underlines (points).
constexpr float kUnderlineHeightMax = 10.0f;
// The line is looked at this much higher, so a line just under the glyph box still meets it.
constexpr float kUnderlineLift = 1.0f;
// A line below the glyph box by this much or more underlines nothing.
constexpr float kUnderlineBelowMax = 1.0f;
// The line must cover more than this share of a run's text where they meet.
constexpr float kUnderlineCoverShare = 0.5f;
// The marked text must span more than this (points).
constexpr float kMarkedExtentMin = 1.0f;
// The line may exceed the text it underlines by less than this share of the text's extent.
constexpr float kUnderlineOverhangShare = 0.2f;
// Highlight rectangles higher than this are panels, not highlights (points).
constexpr float kHighlightHeightMax = 100.0f;
// The glyph boxes of highlighted text lie within the rectangle grown by this (points).
constexpr float kHighlightGrow = 2.0f;
// The rectangle is as wide as the text within this (points), and less than this many text
// heights away from its height.
constexpr float kHighlightWidthTolerance = 3.0f;
constexpr float kHighlightHeightShare = 2.0f;
// Lines along a rectangle's edge within this frame it (points).
constexpr float kBorderTolerance = 1.0f;

bool sameColor(JXDocx_Color a, JXDocx_Color b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

bool almostEqual(float a, float b, float tolerance) {
    return std::fabs(a - b) < tolerance;
}

// The runs marked by one line and the extent they span.
struct Marked {
    std::vector<JXDocxRunText*> runs;
    float left = 999999, right = 0, height = 0;

    void add(JXDocxRunText* run) {
        runs.push_back(run);
        left = std::min(left, run->ctmInfo.xLeft);
        right = std::max(right, run->ctmInfo.xRight);
        height = std::max(height, run->displayRect().size.height);
    }
};

void removeMarked(JXArray* paths, const std::vector<JXDocxRunPath*>& marked) {
    for (JXDocxRunPath* p : marked)
        paths->removeObject(p);
}

} // namespace

void JXDocxPage::convertPathsForUnderLineIfNeed() {
    std::vector<JXDocxRunPath*> marked;
    // The runs' vertical extents side by side, made once the first line is met: most runs
    // lie above or below a line, and are passed over on these alone.
    std::vector<float> tops, bottoms;
    for (long i = 0; i < allRunPathArray->count && !isStopped(); i++) {
        auto* path = static_cast<JXDocxRunPath*>(allRunPathArray->slots[i]);
        JXDocxPathInfo* info = path->pathInfo;
        JXRect line = path->displayRect();
        if (path->runLineType != JXDocxRunPathLineType_Horizontal || info == nullptr ||
            line.size.height > kUnderlineHeightMax)
            continue;
        JXRect probe = line;
        probe.origin.y -= kUnderlineLift;
        if (tops.empty() && allRunTextArray->count > 0) {
            tops.reserve((size_t)allRunTextArray->count);
            bottoms.reserve((size_t)allRunTextArray->count);
            for (long t = 0; t < allRunTextArray->count; t++) {
                JXRect frame =
                    static_cast<JXDocxRunText*>(allRunTextArray->slots[t])->displayRect();
                tops.push_back(JXRectGetMinY(frame));
                bottoms.push_back(JXRectGetMaxY(frame));
            }
        }
        float probeTop = JXRectGetMinY(probe), probeBottom = JXRectGetMaxY(probe);
        Marked under, through;
        float widthSum = 0;
        for (long t = 0; t < allRunTextArray->count; t++) {
            // Wholly above or below the line (a comparison with NaN passes on to the test
            // below): no overlap of any height.
            if (bottoms[(size_t)t] <= probeTop || tops[(size_t)t] >= probeBottom)
                continue;
            auto* text = static_cast<JXDocxRunText*>(allRunTextArray->slots[t]);
            if (!sameColor(text->rProperty.color, info->strokeDocxColor))
                continue;
            // Only an overlap with width and height counts, and such an overlap means the two
            // meet: no separate test of meeting, which would work the overlap out again.
            JXRect frame = text->displayRect();
            JXRect meet = JXRectIntersection(probe, frame);
            if (meet.size.width <= 0 || meet.size.height <= 0 ||
                meet.size.width <= kUnderlineCoverShare * text->textWidth)
                continue;
            if (line.origin.y < text->ctmInfo.yBase)
                through.add(text);
            else if (line.origin.y < text->ctmInfo.yBottom + kUnderlineBelowMax)
                under.add(text);
            else
                continue;
            widthSum += frame.size.width;
        }
        float w = line.size.width;
        bool used = false;
        if (!under.runs.empty()) {
            float extent = under.right - under.left;
            if (extent > kMarkedExtentMin && std::fabs(w - extent) < under.height &&
                w - widthSum < kUnderlineOverhangShare * extent) {
                for (JXDocxRunText* text : under.runs)
                    text->rProperty.underline = JXDocx_RPr_Underline_Single;
                used = true;
            }
        }
        if (!through.runs.empty()) {
            float extent = through.right - through.left;
            if (extent > kMarkedExtentMin && std::fabs(w - extent) < through.height) {
                for (JXDocxRunText* text : through.runs)
                    text->rProperty.strike = 1;
                used = true;
            }
        }
        if (used)
            marked.push_back(path);
    }
    removeMarked(allRunPathArray, marked);
}

void JXDocxPage::convertPathsForHighLightIfNeed() {
    std::vector<JXDocxRunPath*> marked;
    for (long i = 0; i < allRunPathArray->count && !isStopped(); i++) {
        auto* path = static_cast<JXDocxRunPath*>(allRunPathArray->slots[i]);
        JXDocxPathInfo* info = path->pathInfo;
        JXRect box = path->displayRect();
        if (path->runLineType != JXDocxRunPathLineType_Rectangle || info == nullptr ||
            !info->filled || info->stroked || box.size.height > kHighlightHeightMax ||
            isFilledRectangleFindStrokedBoarder(path))
            continue;
        JXRect area = JXRectInset(box, -kHighlightGrow, -kHighlightGrow);
        std::vector<JXDocxRunText*> covered;
        float left = 999999, right = -999999, top = 999999, bottom = -999999;
        for (long t = 0; t < allRunTextArray->count; t++) {
            auto* text = static_cast<JXDocxRunText*>(allRunTextArray->slots[t]);
            const JXPDFCTMInfo& g = text->ctmInfo;
            JXRect glyphs{{g.xLeft, g.yTop}, {g.xRight - g.xLeft, g.yBottom - g.yTop}};
            if (!jxpath::contains(area, glyphs))
                continue;
            covered.push_back(text);
            left = std::min(left, g.xLeft);
            right = std::max(right, g.xRight);
            top = std::min(top, g.yTop);
            bottom = std::max(bottom, g.yBottom);
        }
        float w = right - left, h = bottom - top;
        if (covered.empty() || w <= 0 ||
            std::fabs(box.size.width - w) >= kHighlightWidthTolerance || h <= 0 ||
            std::fabs(box.size.height - h) >= kHighlightHeightShare * h)
            continue;
        for (JXDocxRunText* text : covered) {
            text->rProperty.highlight = true;
            text->rProperty.highlightColor = info->fillDocxColor;
        }
        marked.push_back(path);
    }
    removeMarked(allRunPathArray, marked);
}

bool JXDocxPage::isFilledRectangleFindStrokedBoarder(JXDocxRunPath* path) {
    if (path == nullptr || path->runLineType != JXDocxRunPathLineType_Rectangle)
        return false;
    if (jxpath::stroked(path))
        return true;
    JXRect box = path->displayRect();
    float top = box.origin.y, bottom = box.origin.y + box.size.height;
    float left = box.origin.x, right = box.origin.x + box.size.width;
    for (long i = 0; i < allRunPathArray->count; i++) {
        auto* other = static_cast<JXDocxRunPath*>(allRunPathArray->slots[i]);
        if (other == path || !jxpath::stroked(other) || jxpath::filled(other))
            continue;
        JXRect r = other->displayRect();
        if (other->runLineType == JXDocxRunPathLineType_Horizontal &&
            (almostEqual(r.origin.y, top, kBorderTolerance) ||
             almostEqual(r.origin.y + r.size.height, bottom, kBorderTolerance)))
            return true;
        if (other->runLineType == JXDocxRunPathLineType_Vertical &&
            (almostEqual(r.origin.x, left, kBorderTolerance) ||
             almostEqual(r.origin.x + r.size.width, right, kBorderTolerance)))
            return true;
    }
    return false;
}
