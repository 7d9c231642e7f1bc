// Draws its second input over its first by the second's alpha.
#include "editor/media/filters/FilterBase.h"

namespace filters {

class COverlay : public CFilter {
public:
    int inputCount() const override { return 2; }

    bool render(double) override {
        std::vector<uint32_t>& out = frame();
        for (int y = 0; y < height(); ++y) {
            for (int x = 0; x < width(); ++x) {
                const uint32_t below = inputPixel(0, x, y);
                const uint32_t above = inputPixel(1, x, y);
                const int a = channel(above, 3);
                int c[3];
                // Adding 127 rounds to the nearest level: 100 below and 200 above at alpha 128
                // give 38427 / 255 = 150. Alpha 0 and 255 return the lower and upper colour
                // exactly.
                for (int i = 0; i < 3; ++i) c[i] = (channel(below, i) * (255 - a) + channel(above, i) * a + 127) / 255;
                // The lower picture's alpha is kept, so the overlay changes colours but not
                // coverage.
                out[size_t(y) * width() + x] = pack(c[0], c[1], c[2], channel(below, 3));
            }
        }
        return true;
    }
};

CFilter* makeFilter() { return new COverlay; }

}  // namespace filters
