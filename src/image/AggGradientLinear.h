// Linear gradient function with a mix value, for AGG's gradient span.
#ifndef JX_IMAGE_AGGGRADIENTLINEAR_H
#define JX_IMAGE_AGGGRADIENTLINEAR_H

#include <cmath>

namespace agg {

// The gradient parameter of a point (x, y) in gradient subpixel units: h = 1 runs along x,
// h = 0 along y, h = -1 along x reversed (from d2 down), and values between mix the two axes.
class gradient_linear {
public:
    explicit gradient_linear(double h = 1.0) : m_h(h) {}
    double mix() const { return m_h; }
    void mix(double h) { m_h = h; }

    int calculate(int x, int y, int d2) const {
        const double v =
            m_h >= 0.0 ? m_h * x + (1.0 - m_h) * y : -m_h * (double(d2) - x) + (1.0 + m_h) * y;
        return int(std::round(v)); // half away from zero
    }

private:
    double m_h;
};

} // namespace agg

#endif
