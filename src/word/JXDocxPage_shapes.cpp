// Drawings made of many or complex paths are written as pictures: Word draws a few rules and
// boxes well, but a chart or a map of hundreds of shapes is slow to open and easily garbled.
#include "foundation/JXArray.h"
#include "foundation/JXFileManager.h"
#include "foundation/JXString.h"
#include "image/PDXPathConversions.h"
#include "ooxml/JXDocxValueTypes.h"
#include "word/JXDocxDocument.h"
#include "word/JXDocxPage.h"
#include "word/JXDocxPathInfo.h"
#include "word/JXDocxRunImage.h"
#include "word/JXDocxRunPath.h"
#include "word/internal/JXDocxPageOptions.h"
#include "word/internal/JXDocxPathHelpers.h"

#include <cstdio>
#include <vector>

namespace {

// A page with at most this many paths and path elements keeps its shapes.
constexpr long kShapesKeptPathsMax = 30;
constexpr int kShapesKeptElementsMax = 150;
// A page with more paths than this becomes one picture.
constexpr long kShapesOnePictureMin = 2000;
// Runs of paths under one clip drawn as pictures of their own, at most.
constexpr size_t kClipRunsMax = 16;
// Paths join a group when their boxes come this close (the box grows by minus this).
constexpr JXSize kGroupGrow = {-16.0f, -16.0f};
// Flowing HTML groups wider and flatter.
constexpr float kTextFlowGrowX = 2.0f;
constexpr float kTextFlowGrowY = 0.5f;
// A first path wider and higher than this may be a background rather than part of a drawing.
constexpr float kLargePathSide = 48.0f;
// A path over more than this share of the page is a background.
constexpr float kLargePathPageShare = 0.75f;
// Two boxes touch when they share more than this in both directions (points).
constexpr float kTouchOverlap = 0.01f;

const JXDocx_Color kOpaqueWhite = {255, 255, 255, 255};

JXDocxRunPath* pathAt(JXArray* a, long i) {
    return static_cast<JXDocxRunPath*>(a->slots[i]);
}

bool isLarge(JXRect r) {
    return r.size.width > kLargePathSide && r.size.height > kLargePathSide;
}

} // namespace

// Paths that a clip cuts into are drawn through it, as pictures: a Word shape has no clip, and
// drawn whole such paths run across the page, over its text and past its margins. Paths drawn
// one after another under one clip make one picture; drawing under another clip, or none, in
// between starts a new one, so that the pictures lie over each other as the page drew them (a
// map's coastlines between its sea and its grid). Past a limit of such runs the paths under one
// clip make one picture however they alternate, so that a page stays a few pictures.
bool JXDocxPage::convertClippedShapes2Image(int resolution) {
    std::vector<JXArray*> clips;
    std::vector<JXArray*> groups;
    auto group = [&](bool inRuns) {
        for (JXArray* g : groups)
            g->release();
        clips.clear();
        groups.clear();
        bool open = false; // whether the last group may take the next path
        for (long i = 0; i < allRunPathArray->count && !isStopped(); i++) {
            JXDocxRunPath* path = pathAt(allRunPathArray, i);
            JXArray* clip = path->clipPathArray();
            if (clip == nullptr || clip->count == 0) {
                open = false;
                continue;
            }
            size_t g = 0;
            if (inRuns) {
                g = open && PDXSameClipPaths(clips.back(), clip) ? clips.size() - 1 : clips.size();
            } else {
                while (g < clips.size() && !PDXSameClipPaths(clips[g], clip))
                    g++;
            }
            if (g == clips.size()) {
                clips.push_back(clip);
                groups.push_back(new JXArray());
            }
            groups[g]->addObject(path);
            open = true;
        }
    };
    group(true);
    if (groups.size() > kClipRunsMax)
        group(false);
    bool changed = false;
    for (JXArray* group : groups) {
        if (!isStopped()) {
            if (JXDocxRunImage* picture = _convertRunPathsToRunImage(group, resolution, true)) {
                allRunImageArray->addObject(picture);
                picture->release();
                allRunPathArray->removeObjectsInArray(group);
                changed = true;
            }
        }
        group->release();
    }
    return changed;
}

void JXDocxPage::convertShapes2ImageIfNeed() {
    long n = allRunPathArray->count;
    if (n == 0)
        return;
    int resolution = jxpage::pictureResolution(this);
    allRunPathArray->sortUsingComparator(JXDocxRun::Comparator_SortRunByPDFScanIndex);
    if (n <= kShapesOnePictureMin && convertClippedShapes2Image(resolution)) {
        updateAllPDFScanIndex();
        n = allRunPathArray->count;
        if (n == 0)
            return;
    }
    if (n <= kShapesKeptPathsMax &&
        JXDocxRunPath::CountOfPoints(allRunPathArray) <= kShapesKeptElementsMax &&
        !jxpage::wordOptions(this).enableShapeToImage)
        return;
    allRunPathArray->sortUsingComparator(JXDocxRun::Comparator_SortRunByPDFScanIndex);
    if (n > kShapesOnePictureMin) {
        // When nothing could be drawn the shapes stay: a page loses no drawing.
        if (JXDocxRunImage* picture = _convertRunPathsToRunImage(allRunPathArray, resolution)) {
            allRunImageArray->addObject(picture);
            picture->release();
            allRunPathArray->release();
            allRunPathArray = new JXArray();
            updateAllPDFScanIndex();
        }
        return;
    }
    auto* all = new JXArray(allRunPathArray);
    JXArray* groups = findIntersectRunPathGroupArray(all, kGroupGrow);
    all->release();
    bool changed = false;
    for (long g = 0; g < groups->count && !isStopped(); g++) {
        auto* group = static_cast<JXArray*>(groups->slots[g]);
        // A group that was not drawn (a single path, or a failed drawing) stays as shapes.
        if (JXDocxRunImage* picture = _convertRunPathsToRunImage(group, resolution)) {
            allRunImageArray->addObject(picture);
            picture->release();
            allRunPathArray->removeObjectsInArray(group);
            changed = true;
        }
    }
    groups->release();
    if (changed)
        updateAllPDFScanIndex();
}

void JXDocxPage::convertImages2ImageIfTextFlow() {
    if (jxpage::isHTMLTextFlow(this))
        convertImages2ImageIfNeed();
}

JXArray* JXDocxPage::findIntersectRunPathGroupArray(JXArray* paths, JXSize grow) {
    auto* taken = new JXArray();
    if (paths == nullptr)
        return taken;
    bool textFlow = jxpage::isHTMLTextFlow(this);
    if (textFlow) {
        grow.width *= kTextFlowGrowX;
        grow.height *= kTextFlowGrowY;
    }
    auto* groups = new JXArray();
    auto* rest = new JXArray(paths);
    while (rest->count > 0 && !isStopped()) {
        JXArray* group = findIntersectRunPathArray(rest, true, true, grow);
        group->sortUsingComparator(JXDocxRun::Comparator_SortRunByPDFScanIndex);
        groups->addObject(group);
        rest->removeObjectsInArray(group);
        group->release();
    }
    rest->release();

    auto take = [&](JXArray* part) {
        if (textFlow || JXDocxRunPath::IsRunPathsComplex2Image(part))
            taken->addObject(part);
    };
    for (long g = 0; g < groups->count && !isStopped(); g++) {
        auto* group = static_cast<JXArray*>(groups->slots[g]);
        if (group->count == 1 || allRunImageArray->count == 0) {
            take(group);
            continue;
        }
        // A picture drawn between two paths of a group lies over the first and under the
        // second: the group is cut there, so the picture keeps its place in the stack.
        auto* part = new JXArray();
        part->addObject(group->slots[0]);
        for (long i = 1; i < group->count; i++) {
            JXDocxRunPath* previous = pathAt(group, i - 1);
            JXDocxRunPath* path = pathAt(group, i);
            if (path->pdfScanIndex > previous->pdfScanIndex + 1 &&
                haveImageUpperInRect(previous->displayRect(), pathAt(part, 0)->pdfScanIndex,
                                     path->pdfScanIndex)) {
                take(part);
                part->release();
                part = new JXArray();
            }
            part->addObject(path);
        }
        take(part);
        part->release();
    }
    groups->release();
    return taken;
}

// The group is the closure of "touches a member", which does not depend on the order members
// join in; each pair of candidate and member is therefore looked at once.
JXArray* JXDocxPage::findIntersectRunPathArray(JXArray* paths, bool skipLargeFirst,
                                               bool skipLargeOthers, JXSize grow) {
    auto* group = new JXArray();
    if (paths == nullptr || paths->count == 0)
        return group;
    JXDocxRunPath* first = pathAt(paths, 0);
    group->addObject(first);
    JXSize size = pageSize();
    float pageArea = size.width * size.height;
    JXRect firstBox = first->displayRect();
    if (skipLargeFirst && isLarge(firstBox)) {
        if (jxpath::area(firstBox) > kLargePathPageShare * pageArea)
            return group;
        JXDocxPathInfo* info = first->pathInfo;
        bool whiteFill = !jxpath::filled(first) || IsEqualColor(info->fillDocxColor, kOpaqueWhite);
        bool whiteStroke =
            !jxpath::stroked(first) || IsEqualColor(info->strokeDocxColor, kOpaqueWhite);
        // A white panel is paper: the drawings on it are not one picture.
        if (whiteFill && whiteStroke)
            return group;
    }
    std::vector<JXDocxRunPath*> candidates;
    for (long i = 1; i < paths->count; i++) {
        JXDocxRunPath* c = pathAt(paths, i);
        if (c->isInAnnotation != first->isInAnnotation)
            continue;
        JXRect box = c->displayRect();
        if (skipLargeOthers && isLarge(box) && jxpath::area(box) > kLargePathPageShare * pageArea)
            continue;
        candidates.push_back(c);
    }
    // Each candidate's box grown once, not once for every member it is held against.
    std::vector<JXRect> grownBoxes;
    grownBoxes.reserve(candidates.size());
    for (JXDocxRunPath* c : candidates)
        grownBoxes.push_back(JXRectInset(c->boundingBox, grow.width, grow.height));
    std::vector<char> joined(candidates.size(), 0);
    for (long m = 0; m < group->count; m++) {
        if (isStopped())
            break;
        JXRect member = pathAt(group, m)->boundingBox;
        for (size_t c = 0; c < candidates.size(); c++) {
            if (joined[c])
                continue;
            if (jxpath::overlapsMoreThan(grownBoxes[c], member, kTouchOverlap)) {
                joined[c] = 1;
                group->addObject(candidates[c]);
            }
        }
    }
    return group;
}

JXDocxRunImage* JXDocxPage::_convertRunPathsToRunImage(JXArray* paths, int resolution,
                                                       bool clipped) {
    if (paths == nullptr || paths->count < (clipped ? 1 : 2) || document == nullptr ||
        document->savedWorkFolder == nullptr)
        return nullptr;
    char name[32];
    snprintf(name, sizeof(name), clipped ? "Clip%ldPaths" : "Merge%ldPaths", paths->count);
    JXString* folder = document->savedWorkFolder->stringByAppendingFormat("/tempMedia");
    if (folder == nullptr || !JXFileManagerCreateDirectoryIfNeedS(folder))
        return nullptr;
    JXRect unused = JXRectZero;
    return JXDocxRunPath::MergeRunPathArray2RunImage(paths, pageSize(), pageTransform, resolution,
                                                     true, &unused, name, folder);
}
