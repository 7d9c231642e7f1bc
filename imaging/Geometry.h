// Integer points and sizes of images and drawings; rectangles are peru::CRect.
#pragma once

#include <cstdint>

#include "base/container/Rect.h"

namespace peru {
namespace gui {

struct CPoint {
    int32_t x = 0;
    int32_t y = 0;
    constexpr bool operator==(const CPoint&) const noexcept = default;
};

struct CSize {
    int32_t width = 0;
    int32_t height = 0;
    constexpr bool operator==(const CSize&) const noexcept = default;
};

}  // namespace gui
}  // namespace peru
