/*
 * Replays each sub-path of an interpreter path on a new JXPath as move, line, curve and close
 * calls, skipping those with fewer than two points.
 */
#include "driver/internal/PDXPathFromGfxPath.h"

#include "foundation/JXPath.h"
#include "gfx/GfxPath.h"

JXPath* PDXPathFromGfxPath(GfxPath* path) {
    if (!path || path->getNumSubpaths() < 1) return nullptr;
    auto* out = new JXPath();
    bool any = false;
    for (int i = 0; i < path->getNumSubpaths(); ++i) {
        GfxSubpath* sub = path->getSubpath(i);
        int n = sub->getNumPoints();
        if (n < 2) continue;
        out->moveTo((float)sub->getX(0), (float)sub->getY(0));
        for (int j = 1; j < n;) {
            // A curve uses three points, two controls and an end: with n = 4 and j = 1 those are
            // points 1 to 3. With fewer left, the point becomes a line.
            if (sub->getCurve(j) && j + 2 < n) {
                out->curveTo((float)sub->getX(j), (float)sub->getY(j), (float)sub->getX(j + 1),
                             (float)sub->getY(j + 1), (float)sub->getX(j + 2),
                             (float)sub->getY(j + 2));
                j += 3;
            } else {
                out->lineTo((float)sub->getX(j), (float)sub->getY(j));
                ++j;
            }
        }
        if (sub->isClosed()) out->close(false);
        any = true;
    }
    if (!any) {
        out->release();
        return nullptr;
    }
    return out;
}
