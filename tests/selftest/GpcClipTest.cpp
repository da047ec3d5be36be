/*
 * Runs gpc_polygon_clip on small squares whose areas can be worked out by hand. Shape builds an
 * input polygon over its own vectors, and area() reduces a result to one number by adding outer
 * contours and subtracting holes. Each test then compares that number and the contour count, and
 * frees a filled result before the variable is used again.
 */
#include "selftest/GpcClip.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

// A polygon over caller-owned vertex arrays.
struct Shape {
    // poly points into lists and holes, and lists points into rings, so a Shape has to outlive
    // every clip that uses it. A copied Shape would still point at the vectors of its source.
    std::vector<std::vector<gpc_vertex>> rings;
    std::vector<gpc_vertex_list> lists;
    std::vector<int> holes;
    gpc_polygon poly{};
    explicit Shape(std::vector<std::vector<gpc_vertex>> r) : rings(std::move(r)) {
        for (auto& ring : rings)
            lists.push_back({int(ring.size()), ring.data()});
        holes.assign(rings.size(), 0);
        // Taken last, because push_back may move the elements of lists and leave an earlier
        // pointer stale.
        poly = {int(lists.size()), holes.data(), lists.data()};
    }
};

std::vector<gpc_vertex> square(double x, double y, double s) {
    return {{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}};
}

double signedArea(const gpc_vertex_list& l) {
    double a = 0;
    for (int i = 0; i < l.num_vertices; ++i) {
        const gpc_vertex& p = l.vertex[i];
        // The modulo joins the last vertex back to the first. For square(0, 0, 10) the terms are
        // 0, 100, 100 and 0, which gives 200 / 2 = 100; the opposite winding gives -100.
        const gpc_vertex& q = l.vertex[(i + 1) % l.num_vertices];
        a += p.x * q.y - q.x * p.y;
    }
    return a / 2;
}

// Outer contours add, holes subtract.
double area(const gpc_polygon& p) {
    double total = 0;
    for (int c = 0; c < p.num_contours; ++c)
        total += (p.hole[c] ? -1 : 1) * std::fabs(signedArea(p.contour[c]));
    return total;
}

} // namespace

TEST(GpcClip, OperationsOnOverlappingSquares) {
    Shape a({square(0, 0, 10)}), b({square(5, 5, 10)});
    struct Case {
        gpc_op op;
        double area;
        int contours;
    } cases[] = {
        {GPC_INT, 25, 1},
        {GPC_UNION, 175, 1},
        {GPC_DIFF, 75, 1},
        {GPC_XOR, 150, 2},
    };
    // The squares share (5, 5)-(10, 10), area 25. So the union is 100 + 100 - 25 = 175, the
    // difference 100 - 25 = 75 and the exclusive-or 75 + 75 = 150, in two L shapes that meet at
    // corners.
    for (const Case& c : cases) {
        gpc_polygon result;
        gpc_polygon_clip(c.op, &a.poly, &b.poly, &result);
        EXPECT_NEAR(area(result), c.area, 1e-6) << c.op;
        EXPECT_EQ(result.num_contours, c.contours) << c.op;
        gpc_free_polygon(&result);
        EXPECT_EQ(result.num_contours, 0);
        EXPECT_EQ(result.contour, nullptr);
    }
}

TEST(GpcClip, HolesEmptyInputsAndEvenOdd) {
    // A frame: the inner square of the same polygon is a hole under even-odd filling.
    Shape frame({square(0, 0, 30), square(10, 10, 10)});
    Shape big({square(-5, -5, 40)});
    gpc_polygon result;
    gpc_polygon_clip(GPC_INT, &frame.poly, &big.poly, &result);
    EXPECT_NEAR(area(result), 900 - 100, 1e-6);
    ASSERT_EQ(result.num_contours, 2);
    // Exactly one contour is the hole; the order of the two is left open.
    EXPECT_EQ(result.hole[0] + result.hole[1], 1);
    gpc_free_polygon(&result);

    Shape far({square(100, 100, 1)});
    gpc_polygon_clip(GPC_INT, &frame.poly, &far.poly, &result);
    EXPECT_EQ(result.num_contours, 0);
    gpc_free_polygon(&result);

    gpc_polygon empty{0, nullptr, nullptr};
    gpc_polygon_clip(GPC_UNION, &empty, &far.poly, &result);
    EXPECT_NEAR(area(result), 1, 1e-9);
    gpc_free_polygon(&result);
    gpc_polygon_clip(GPC_UNION, nullptr, nullptr, &result);
    EXPECT_EQ(result.num_contours, 0);
    gpc_free_polygon(&empty);
    // A null result pointer has to be tolerated; returning at all is what passes here.
    gpc_polygon_clip(GPC_INT, &frame.poly, &big.poly, nullptr);
}
