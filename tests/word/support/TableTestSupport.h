// Helpers of the table tests: ruling lines cut from path runs, and ruled grids offered to a
// table parser the way the page offers its paths.
#pragma once

#include "support/WordTestSupport.h"

#include <vector>

class JXDocxTableLine;
class JXDocxTableParser;
class JXPath;

namespace wordtest {

// A ruling line cut from a new path run drawn from (x1, y1) to (x2, y2); the caller releases
// the line, which holds the path.
JXDocxTableLine* makeTableLine(float x1, float y1, float x2, float y2,
                               const Paint& paint = strokedWith(1));

// Path runs drawing a grid: one horizontal line per y from xs.front() to xs.back(), one
// vertical line per x from ys.front() to ys.back(). The caller releases the array.
JXArray* gridPaths(const std::vector<float>& xs, const std::vector<float>& ys,
                   const Paint& paint = strokedWith(1));

// Offers every path of the array to the parser after begainPage on a page of the size.
void offerPaths(JXDocxTableParser* parser, JXArray* paths, JXSize pageSize);

} // namespace wordtest
