// An integer rectangle: position and size, as images and drawings use it.
#pragma once

#include <algorithm>
#include <cstdint>

namespace peru {

class CRect {
public:
    constexpr CRect() noexcept = default;
    constexpr CRect(int32_t xPos, int32_t yPos, int32_t w, int32_t h) noexcept
        : x(xPos), y(yPos), width(w), height(h) {}

    constexpr bool isEmpty() const noexcept { return width < 1 || height < 1; }

    // The overlap, or (0, 0, 0, 0) when there is none. Edges are computed in
    // 64 bits, so rectangles near the int limits do not wrap.
    constexpr CRect intersect(const CRect& other) const noexcept {
        int64_t left = std::max<int64_t>(x, other.x);
        int64_t top = std::max<int64_t>(y, other.y);
        int64_t right = std::min<int64_t>(int64_t{x} + width, int64_t{other.x} + other.width);
        int64_t bottom = std::min<int64_t>(int64_t{y} + height, int64_t{other.y} + other.height);
        if (right - left <= 0 || bottom - top <= 0) return CRect();
        return CRect(static_cast<int32_t>(left), static_cast<int32_t>(top),
                     static_cast<int32_t>(right - left), static_cast<int32_t>(bottom - top));
    }

    constexpr bool operator==(const CRect&) const noexcept = default;

    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

}  // namespace peru
