#include "support/TableTestSupport.h"

#include "foundation/JXArray.h"
#include "foundation/JXColor.h"
#include "foundation/JXPath.h"
#include "scan/JXPDFLineUtilities.h"
#include "word/JXDocxPathInfo.h"
#include "word/JXDocxRunPath.h"
#include "word/JXDocxTableLine.h"
#include "word/JXDocxTableParser.h"

namespace wordtest {

JXDocxTableLine* makeTableLine(float x1, float y1, float x2, float y2, const Paint& paint) {
    JXDocxRunPath* path = makeLine(x1, y1, x2, y2, paint, 0);
    auto* line = new JXDocxTableLine();
    line->startPoint = {x1, y1};
    line->endPoint = {x2, y2};
    line->initRunPath = path; // takes the reference
    line->runPaths->addObject(path);
    line->updateTableLineInfo();
    return line;
}

JXArray* gridPaths(const std::vector<float>& xs, const std::vector<float>& ys, const Paint& paint) {
    auto* paths = new JXArray();
    int index = 0;
    for (float y : ys) {
        JXDocxRunPath* p = makeLine(xs.front(), y, xs.back(), y, paint, index++);
        paths->addObject(p);
        p->release();
    }
    for (float x : xs) {
        JXDocxRunPath* p = makeLine(x, ys.front(), x, ys.back(), paint, index++);
        paths->addObject(p);
        p->release();
    }
    return paths;
}

JXDocxRunPath* makeRunPath(JXPath* path, const Paint& paint, int scanIndex) {
    auto* info = new JXDocxPathInfo();
    info->filled = paint.filled;
    info->stroked = paint.stroked;
    info->strokeweight = paint.weight;
    auto* fill = new JXColor(paint.fill[0], paint.fill[1], paint.fill[2], 255);
    auto* stroke = new JXColor(paint.stroke[0], paint.stroke[1], paint.stroke[2], 255);
    info->setFillcolor(fill);
    info->setStrokecolor(stroke);
    fill->release();
    stroke->release();
    auto* run = new JXDocxRunPath();
    run->setPdfScanIndex(scanIndex);
    run->setPictInfo(info);
    run->setRunJXPath(path);
    JXRect box = run->boundingBox;
    info->displayX = box.origin.x;
    info->displayY = box.origin.y;
    info->displayWidth = box.size.width;
    info->displayHeight = box.size.height;
    JXArray* points = JXPDFLineUtilities::JXPointArrayFromJXPath_NoCurve(path);
    run->setRunLinePointArray(points);
    points->release();
    info->release();
    return run;
}

void offerPaths(JXDocxTableParser* parser, JXArray* paths, JXSize pageSize) {
    parser->pageSize = pageSize;
    parser->begainPage();
    for (long i = 0; i < paths->count; ++i) {
        parser->addRunPathIfNeed(static_cast<JXDocxRunPath*>(paths->slots[i]));
    }
}

} // namespace wordtest
