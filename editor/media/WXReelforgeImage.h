// An engine bitmap (top-down, 32 bits a pixel: blue, green, red and an
// ignored byte) as a wxImage that the editor's controls can show.
#pragma once

#include <wx/image.h>

#include "engine/api/reelforge.h"

namespace med {

class CWXReelforgeImage : public wxImage {
public:
    static constexpr int kMaxSide = 16384;

    CWXReelforgeImage() = default;
    // A black image of width x height with the bitmap's pixels copied in
    // where it has them; a null bitmap leaves it black. The bitmap stays the
    // engine's. No image at all for a size below 1 x 1 or a side above
    // kMaxSide.
    CWXReelforgeImage(const SReelforgeBitmapInfo* bitmap, int width, int height);
};

}  // namespace med
