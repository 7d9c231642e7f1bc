// The picture of a music preview: a dark frame with a musical note in its
// middle, drawn once for the frame size.
#include <algorithm>
#include <cmath>

#include "editor/media/filters/FilterBase.h"

namespace filters {

class CMusicPreview : public CFilter {
public:
    int inputCount() const override { return 0; }

    bool open() override {
        m_bDrawn = false;
        return true;
    }

    bool render(double) override {
        if (m_bDrawn && m_nDrawnWidth == width() && m_nDrawnHeight == height()) return true;
        draw();
        return true;
    }

private:
    void draw() {
        const uint32_t background = pack(40, 24, 22, 255);
        const uint32_t note = pack(90, 200, 235, 255);
        std::vector<uint32_t>& out = frame();
        std::fill(out.begin(), out.end(), background);
        // In units of the shorter side, around the centre: a tilted oval head,
        // a stem up from its right edge and a flag falling from the stem's top.
        const double unit = std::min(width(), height()) / 100.0;
        const double cx = width() / 2.0, cy = height() / 2.0;
        for (int y = 0; y < height(); ++y) {
            for (int x = 0; x < width(); ++x) {
                const double u = (x + 0.5 - cx) / unit, v = (y + 0.5 - cy) / unit;
                const double hu = u + 6.0, hv = v - 18.0;
                const double ru = hu * 0.94 + hv * 0.34, rv = -hu * 0.34 + hv * 0.94;
                const bool head = (ru * ru) / (11.0 * 11.0) + (rv * rv) / (7.5 * 7.5) <= 1.0;
                const bool stem = u >= 3.0 && u <= 6.0 && v >= -30.0 && v <= 16.0;
                const double flagEdge = 6.0 + (v + 30.0) * 0.6;
                const bool flag = v >= -30.0 && v <= -12.0 && u >= 6.0 && u <= flagEdge && u <= 16.0;
                if (head || stem || flag) out[size_t(y) * width() + x] = note;
            }
        }
        m_bDrawn = true;
        m_nDrawnWidth = width();
        m_nDrawnHeight = height();
    }

    bool m_bDrawn = false;
    int m_nDrawnWidth = 0, m_nDrawnHeight = 0;
};

CFilter* makeFilter() { return new CMusicPreview; }

}  // namespace filters
