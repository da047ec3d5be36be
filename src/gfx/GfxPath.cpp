#include "gfx/GfxPath.h"

#include "pdf/gmem.h"

#include <climits>
#include <cstring>

namespace {

const double identityMatrix[6] = {1, 0, 0, 1, 0, 0};

} // namespace

GfxSubpath::GfxSubpath(double x1, double y1)
    : clipType(clipNone), x(nullptr), y(nullptr), curve(nullptr), n(1), size(16), closed(0) {
    memcpy(clipMatrix, identityMatrix, sizeof(clipMatrix));
    allocate();
    x[0] = x1;
    y[0] = y1;
    curve[0] = 0;
}

GfxSubpath::GfxSubpath(GfxSubpath* subpath)
    : clipType(subpath->clipType), x(nullptr), y(nullptr), curve(nullptr), n(subpath->n),
      size(subpath->size), closed(subpath->closed) {
    memcpy(clipMatrix, subpath->clipMatrix, sizeof(clipMatrix));
    allocate();
    memcpy(x, subpath->x, n * sizeof(double));
    memcpy(y, subpath->y, n * sizeof(double));
    memcpy(curve, subpath->curve, n * sizeof(int));
}

namespace {

// Bytes a point takes in a subpath's block: x, y and the curve flag.
constexpr int pointBytes = 2 * sizeof(double) + sizeof(int);

} // namespace

void GfxSubpath::place(void* block) {
    x = static_cast<double*>(block);
    y = x + size;
    curve = reinterpret_cast<int*>(y + size);
}

// One block for the three arrays: a path of a few segments costs one allocation, not three.
void GfxSubpath::allocate() {
    place(gmallocn(size, pointBytes));
}

GfxSubpath::~GfxSubpath() {
    gfree(x);
}

// Doubles the capacity until minSize points fit; gmem throws on overflow, leaving the
// subpath as it was.
void GfxSubpath::grow(int minSize) {
    if (minSize <= size) {
        return;
    }
    int newSize = size;
    while (newSize < minSize) {
        if (newSize > INT_MAX / 2) {
            throw GMemException();
        }
        newSize *= 2;
    }
    auto* block = static_cast<double*>(gmallocn(newSize, pointBytes));
    memcpy(block, x, n * sizeof(double));
    memcpy(block + newSize, y, n * sizeof(double));
    memcpy(block + 2 * newSize, curve, n * sizeof(int));
    gfree(x);
    size = newSize;
    place(block);
}

void GfxSubpath::lineTo(double x1, double y1) {
    grow(n + 1);
    x[n] = x1;
    y[n] = y1;
    curve[n] = 0;
    ++n;
}

void GfxSubpath::curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
    grow(n + 3);
    x[n] = x1;
    y[n] = y1;
    x[n + 1] = x2;
    y[n + 1] = y2;
    x[n + 2] = x3;
    y[n + 2] = y3;
    curve[n] = curve[n + 1] = 1;
    curve[n + 2] = 0;
    n += 3;
}

void GfxSubpath::offset(double dx, double dy) {
    for (int i = 0; i < n; ++i) {
        x[i] += dx;
        y[i] += dy;
    }
}

void GfxSubpath::setClipCTM(const double* m) {
    memcpy(clipMatrix, m, sizeof(clipMatrix));
}

GfxPath::GfxPath()
    : clipType(clipNone), justMoved(0), firstX(0), firstY(0), subpaths(nullptr), n(0), size(16) {
    memcpy(clipMatrix, identityMatrix, sizeof(clipMatrix));
    subpaths = (GfxSubpath**)gmallocn(size, sizeof(GfxSubpath*));
}

GfxPath::GfxPath(GfxPath* path)
    : clipType(path->clipType), justMoved(path->justMoved), firstX(path->firstX),
      firstY(path->firstY), subpaths(nullptr), n(0), size(path->size) {
    memcpy(clipMatrix, path->clipMatrix, sizeof(clipMatrix));
    subpaths = (GfxSubpath**)gmallocn(size, sizeof(GfxSubpath*));
    try {
        for (; n < path->n; ++n) {
            subpaths[n] = path->subpaths[n]->copy();
        }
    } catch (...) {
        for (int i = 0; i < n; ++i) {
            delete subpaths[i];
        }
        gfree(subpaths);
        throw;
    }
}

void GfxPath::clear() {
    for (int i = 0; i < n; ++i) {
        delete subpaths[i];
    }
    n = 0;
    // A path that once held many subpaths gives that room back, as a new one would not have it:
    // copies are made at the size of what they copy.
    if (size > 16) {
        auto** fresh = (GfxSubpath**)gmallocn(16, sizeof(GfxSubpath*));
        gfree(subpaths);
        subpaths = fresh;
        size = 16;
    }
    justMoved = 0;
    firstX = firstY = 0;
    clipType = clipNone;
    memcpy(clipMatrix, identityMatrix, sizeof(clipMatrix));
}

GfxPath::~GfxPath() {
    for (int i = 0; i < n; ++i) {
        delete subpaths[i];
    }
    gfree(subpaths);
}

void GfxPath::moveTo(double x, double y) {
    justMoved = 1;
    firstX = x;
    firstY = y;
}

// A pending move or a closed last subpath starts a new subpath: at the pending point, or at
// the closed subpath's last drawn point (closing adds no segment). False without a current
// point.
bool GfxPath::startSubpathIfNeeded() {
    if (!justMoved && n == 0) {
        return false;
    }
    if (justMoved || subpaths[n - 1]->isClosed()) {
        if (n == size) {
            subpaths = (GfxSubpath**)greallocn(subpaths, size * 2, sizeof(GfxSubpath*));
            size *= 2;
        }
        if (justMoved) {
            subpaths[n] = new GfxSubpath(firstX, firstY);
        } else {
            subpaths[n] = new GfxSubpath(subpaths[n - 1]->getLastX(), subpaths[n - 1]->getLastY());
        }
        ++n;
        justMoved = 0;
    }
    return true;
}

void GfxPath::lineToSlow(double x, double y) {
    if (startSubpathIfNeeded()) {
        subpaths[n - 1]->lineTo(x, y);
    }
}

void GfxPath::curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
    if (startSubpathIfNeeded()) {
        subpaths[n - 1]->curveTo(x1, y1, x2, y2, x3, y3);
    }
}

void GfxPath::close() {
    if (justMoved) {
        if (n == size) {
            subpaths = (GfxSubpath**)greallocn(subpaths, size * 2, sizeof(GfxSubpath*));
            size *= 2;
        }
        subpaths[n] = new GfxSubpath(firstX, firstY);
        ++n;
        justMoved = 0;
    }
    if (n > 0) {
        subpaths[n - 1]->close();
    }
}

void GfxPath::append(GfxPath* path) {
    if (path == this) {
        // Copy first: our own array changes while we append.
        GfxPath tmp(path);
        append(&tmp);
        return;
    }
    if (n + path->n > size) {
        subpaths = (GfxSubpath**)greallocn(subpaths, n + path->n, sizeof(GfxSubpath*));
        size = n + path->n;
    }
    for (int i = 0; i < path->n; ++i) {
        subpaths[n] = path->subpaths[i]->copy();
        ++n;
    }
    justMoved = 0;
}

void GfxPath::offset(double dx, double dy) {
    for (int i = 0; i < n; ++i) {
        subpaths[i]->offset(dx, dy);
    }
}

void GfxPath::setClipType(GfxClipType type) {
    clipType = type;
    for (int i = 0; i < n; ++i) {
        subpaths[i]->clipType = type;
    }
}

void GfxPath::setClipCTM(const double* m) {
    memcpy(clipMatrix, m, sizeof(clipMatrix));
    for (int i = 0; i < n; ++i) {
        subpaths[i]->setClipCTM(m);
    }
}
