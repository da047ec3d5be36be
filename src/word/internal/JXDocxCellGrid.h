// Indexes kept by square cells of the page, for finding what lies near a position without
// looking at everything: the grid points and ruling lines of a page of thousands of short
// segments are thousands, and a look at all of them for each of them grew with their square.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace jxtable {

class CellGrid {
public:
    struct Cell {
        int64_t x, y;
        bool operator==(const Cell& o) const { return x == o.x && y == o.y; }
    };

    // side should be a power of two: the division is then exact, so that coordinates less
    // than side apart are never two cells apart.
    explicit CellGrid(double side) : side(side) {}

    // The cell of (x, y); false when a coordinate is not finite. Far coordinates share the
    // outermost cells.
    bool cellOf(double x, double y, Cell* c) const {
        if (!std::isfinite(x) || !std::isfinite(y)) {
            return false;
        }
        c->x = static_cast<int64_t>(std::clamp(std::floor(x / side), -kFarthest, kFarthest));
        c->y = static_cast<int64_t>(std::clamp(std::floor(y / side), -kFarthest, kFarthest));
        return true;
    }

    // Indexes come back in the order added: adding them in increasing order keeps each cell's
    // list sorted.
    void add(Cell c, int index) { cells[c].push_back(index); }
    // The indexes of a cell; null when it has none.
    const std::vector<int>* find(Cell c) const {
        auto it = cells.find(c);
        return it == cells.end() ? nullptr : &it->second;
    }
    // The same, for a caller that drops indexes it no longer needs.
    std::vector<int>* find(Cell c) {
        auto it = cells.find(c);
        return it == cells.end() ? nullptr : &it->second;
    }

    // Hashes a cell by both its indexes; other maps keyed by cells use it too.
    struct CellHash {
        size_t operator()(const Cell& c) const {
            return std::hash<uint64_t>()(static_cast<uint64_t>(c.x) * 0x9E3779B97F4A7C15ull ^
                                         static_cast<uint64_t>(c.y));
        }
    };

private:
    static constexpr double kFarthest = 1099511627776.0; // 2^40

    double side;
    std::unordered_map<Cell, std::vector<int>, CellHash> cells;
};

} // namespace jxtable
