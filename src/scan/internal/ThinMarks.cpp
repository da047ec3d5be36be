#include "scan/internal/ThinMarks.h"

#include <algorithm>
#include <cmath>

namespace jx_scan {

namespace {

// Directions are grouped by whole degrees: pieces of one group are taken as parallel.
constexpr int kDirections = 180;
// Pieces closer than this (page units) across their direction lie on one line.
constexpr double kSameLine = 0.02;
// Parallel lines further apart than a hairline's reach are hatching, a fill's texture, where
// they run beside each other at least this far (page units); shorter ones (a row of stems, the
// ticks of a scale) are marks each read on its own.
constexpr double kHatchingStretch = 30.0;
// Neighbours looked at on each side of a piece, off its own line: bounds the work where many
// short pieces lie side by side without overlapping it.
constexpr int kLookedAt = 48;

struct Placed {
    double across; // distance from the origin across the group's direction
    double from;   // extent along it
    double to;
    size_t mark;
};

} // namespace

std::vector<double> thinMarkWidths(const std::vector<ThinPiece>& pieces, size_t markCount,
                                   double upTo, double share, const std::vector<double>* own) {
    std::vector<double> widths(markCount, upTo);
    if (!(share > 0) || !(upTo > 0)) {
        return widths;
    }
    // Beyond this distance a neighbour leaves a hairline the whole width; beyond the farther
    // one it leaves any mark the whole width.
    const double reach = upTo / share;
    const double farthest = std::max(reach, upTo / kThinMarkAddedShare);
    const double pi = std::acos(-1.0);
    // Each group's direction, worked out once: a map's coasts give hundreds of thousands of
    // pieces.
    struct Direction {
        double ux, uy;
    };
    static const std::vector<Direction> directions = [pi] {
        std::vector<Direction> all(kDirections);
        for (int group = 0; group < kDirections; ++group) {
            const double g = group * pi / kDirections;
            all[(size_t)group] = Direction{std::cos(g), std::sin(g)};
        }
        return all;
    }();
    std::vector<std::vector<Placed>> groups(kDirections);
    for (const ThinPiece& p : pieces) {
        const double dx = p.x1 - p.x0, dy = p.y1 - p.y0;
        if (p.mark >= markCount || !std::isfinite(dx) || !std::isfinite(dy)) {
            continue;
        }
        // The length is at least the longer side: measured only where that leaves it in doubt.
        if (!(std::max(std::fabs(dx), std::fabs(dy)) > 2 * kSameLine) &&
            !(std::hypot(dx, dy) > kSameLine)) {
            continue;
        }
        double angle = std::atan2(dy, dx);
        if (angle < 0) {
            angle += pi;
        }
        const int group = (int)std::lround(angle / pi * kDirections) % kDirections;
        // Measured in the group's own frame, so that the pieces of a group compare.
        const double ux = directions[(size_t)group].ux, uy = directions[(size_t)group].uy;
        const double mx = (p.x0 + p.x1) / 2, my = (p.y0 + p.y1) / 2;
        const double a = ux * p.x0 + uy * p.y0, b = ux * p.x1 + uy * p.y1;
        groups[(size_t)group].push_back(
            Placed{ux * my - uy * mx, std::min(a, b), std::max(a, b), p.mark});
    }
    std::vector<double> spacing(markCount, HUGE_VAL), hatching(markCount, HUGE_VAL);
    for (std::vector<Placed>& group : groups) {
        std::sort(group.begin(), group.end(),
                  [](const Placed& l, const Placed& r) { return l.across < r.across; });
        const long n = (long)group.size();
        // The bounds of the piece's own line only move on as the pieces do, so they are
        // followed along instead of searched for; a distance that is not a number would break
        // that order, and the group is searched instead.
        const bool ordered = std::all_of(group.begin(), group.end(),
                                         [](const Placed& q) { return !std::isnan(q.across); });
        long above = 0, lowest = 0;
        for (long i = 0; i < n; ++i) {
            const Placed& p = group[(size_t)i];
            // Only a mark with a width of its own is looked at as hatching.
            const bool hasOwn = own != nullptr && p.mark < own->size() && (*own)[p.mark] > 0;
            const double looksAsFar = hasOwn ? farthest : reach;
            // The nearest candidates off the piece's own line, on either side.
            const double top = p.across + kSameLine, bottom = p.across - kSameLine;
            if (ordered) {
                while (above < n && !(top < group[(size_t)above].across))
                    ++above;
                while (lowest < n && group[(size_t)lowest].across < bottom)
                    ++lowest;
            } else {
                above = std::upper_bound(group.begin(), group.end(), top,
                                         [](double v, const Placed& q) { return v < q.across; }) -
                        group.begin();
                lowest = std::lower_bound(group.begin(), group.end(), bottom,
                                          [](const Placed& q, double v) { return q.across < v; }) -
                         group.begin();
            }
            const long below = lowest - 1;
            for (int side = -1; side <= 1; side += 2) {
                long j = side > 0 ? above : below;
                bool near = false, far = !hasOwn;
                for (int looked = 0; j >= 0 && j < n && looked < kLookedAt && !(near && far);
                     j += side, ++looked) {
                    const Placed& q = group[(size_t)j];
                    const double gap = std::fabs(q.across - p.across);
                    if (gap > looksAsFar) {
                        break;
                    }
                    const double beside = std::min(p.to, q.to) - std::max(p.from, q.from);
                    if (!near && gap <= reach && beside >= reach) {
                        spacing[p.mark] = std::min(spacing[p.mark], gap);
                        near = true;
                    }
                    if (!far && beside >= kHatchingStretch) {
                        hatching[p.mark] = std::min(hatching[p.mark], gap);
                        far = true;
                    }
                }
            }
        }
    }
    for (size_t k = 0; k < markCount; ++k) {
        const double itsOwn = own != nullptr && k < own->size() ? (*own)[k] : 0;
        if (spacing[k] < HUGE_VAL) {
            widths[k] = itsOwn > 0 ? std::min(upTo, itsOwn) : std::min(upTo, share * spacing[k]);
        } else if (itsOwn > 0 && hatching[k] < HUGE_VAL) {
            widths[k] = std::min(upTo, itsOwn + kThinMarkAddedShare * hatching[k]);
        }
    }
    return widths;
}

} // namespace jx_scan
