// One point of a table area's grid: where ruling lines meet, where one ends, or a point that
// completes the grid.
#pragma once

#include "foundation/JXGeometry.h"
#include "foundation/JXObject.h"

#include <cstdint>

class JXArray;

constexpr uint8_t kTablePointTextLineCut = 8;

class JXDocxTablePoint : public JXObject {
public:
    JXDocxTablePoint();
    ~JXDocxTablePoint() override;

    // Same type and position; shares the line array.
    JXObject* copy() override;
    const char* idClassName() override { return "P16JXDocxTablePoint"; }
    const char* className() override { return "JXDocxTablePoint"; }
    const char* descriptionN(int) override { return idClassName(); }

    // Takes a reference to the lines (null for none), releasing the earlier ones.
    void setInterTableLines(JXArray* lines);

    // Bits: 1 end of a ruling line, 2 crossing of two, 4 grid completion, 8 a cut between the
    // text lines of one ruled row (kTablePointTextLineCut).
    uint8_t type;
    JXPoint point;
    // Retained JXDocxTableLine array of the lines through the point; null until set.
    JXArray* interTableLines;
};

int Comparator_SortTablePointsByPointX(const void* a, const void* b);
int Comparator_SortTablePointsByPointY(const void* a, const void* b);
