// Fades its one input in or out over the track. With "alphafade" the input's
// alpha follows the ramp (a subtitle fading over the picture below it);
// otherwise its colours go towards black (the whole movie's fade).
#include "editor/media/filters/FilterBase.h"

namespace filters {

class CAlphaFade : public CFilter {
public:
    int inputCount() const override { return 1; }

    bool render(double time) override {
        // "fadein" comes as a boolean, or as the string value of the
        // description's parameter; anything but "false" fades in.
        const bool fadeIn = param("fadein") != "false";
        const bool alphaOnly = param("alphafade") == "true";
        const double ramp = fadeIn ? progress(time) : 1.0 - progress(time);
        const int scale = int(ramp * 256.0 + 0.5);
        std::vector<uint32_t>& out = frame();
        for (int y = 0; y < height(); ++y) {
            for (int x = 0; x < width(); ++x) {
                const uint32_t in = inputPixel(0, x, y);
                const int a = channel(in, 3);
                out[size_t(y) * width() + x] =
                    alphaOnly ? pack(channel(in, 0), channel(in, 1), channel(in, 2), (a * scale) >> 8)
                              : pack((channel(in, 0) * scale) >> 8, (channel(in, 1) * scale) >> 8,
                                     (channel(in, 2) * scale) >> 8, a);
            }
        }
        return true;
    }
};

CFilter* makeFilter() { return new CAlphaFade; }

}  // namespace filters
