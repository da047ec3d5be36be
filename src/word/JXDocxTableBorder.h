// One edge of a table cell: the stretch between two grid points and the ruling lines on it.
// It decides whether the edge is drawn, in which colour, how wide and in which border style.
#pragma once

#include "foundation/JXObject.h"
#include "ooxml/JXDocxValueTypes.h"

class JXArray;
class JXDocxTablePoint;

class JXDocxTableBorder : public JXObject {
public:
    JXDocxTableBorder();
    // Takes the lines through both points that run along the edge.
    JXDocxTableBorder(JXDocxTablePoint* start, JXDocxTablePoint* end, bool horizontal);
    ~JXDocxTableBorder() override;

    // Same orientation, length and points; shares the four arrays.
    JXObject* copy() override;
    const char* idClassName() override { return "P17JXDocxTableBorder"; }
    const char* className() override { return "JXDocxTableBorder"; }
    const char* descriptionN(int) override { return idClassName(); }

    // Drops the lines that next holds too, so a line shared by two edges stays on next only.
    void removeTableLinesFromNextBorder(JXDocxTableBorder* next);
    // Fills the covering, path and style arrays; run after the shared lines were removed.
    void initProcessTableLines();
    // The darkest colour of the style lines; (0, 0, 0, 1) when there is none.
    JXDocx_Color borderColor();
    // Widest stroke among the style lines of that colour; 0 when none.
    float borderWidth(JXDocx_Color color);
    // Style nil for an edge without lines.
    JXDocx_Border borderProperty();

    bool isHorizontal;
    float length;
    // Retained; null in an empty border.
    JXDocxTablePoint* startPoint;
    JXDocxTablePoint* endPoint;
    // Retained JXDocxTableLine arrays; styleLineArray is null when no line qualifies.
    JXArray* tableLineArray;
    JXArray* overlapLineArray;
    JXArray* styleLineArray;
    // Retained JXDocxRunPath array, each once.
    JXArray* runPathArray;

private:
    void updateLength();
};
