/*
 * Builds ruling lines and grids out of the path runs that makeLine draws, and feeds such runs to a
 * table parser. The array from gridPaths can go straight to offerPaths, which leaves it for the
 * caller to release.
 */
#include "support/TableTestSupport.h"

#include "foundation/JXArray.h"
#include "foundation/JXPath.h"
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
    // The array retains the path too, so makeLine's reference stays with initRunPath and is not
    // released here.
    line->runPaths->addObject(path);
    line->updateTableLineInfo();
    return line;
}

// Scan indexes run on from horizontals to verticals: three ys and two xs give 0 to 2, then 3 and
// 4. Neither vector may be empty.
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

void offerPaths(JXDocxTableParser* parser, JXArray* paths, JXSize pageSize) {
    parser->pageSize = pageSize;
    parser->begainPage();
    for (long i = 0; i < paths->count; ++i) {
        parser->addRunPathIfNeed(static_cast<JXDocxRunPath*>(paths->slots[i]));
    }
}

} // namespace wordtest
