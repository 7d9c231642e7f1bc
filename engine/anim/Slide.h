// A slide of two 32-bit frames made on the processor: what the slide shader draws (the
// incoming picture comes in from the right and pushes the outgoing one out to the
// left), without the renderer's upload, draw and read-back.
#pragma once

#include <cstdint>

namespace reelforge {

// The incoming picture to at progress (clamped to 0..1) with its left edge at (1 -
// progress) of the width, the outgoing one from beside it; width x height pixels, rows
// tight; every pixel of out is opaque. out is neither input.
void slideFrames(const uint8_t* from, const uint8_t* to, uint8_t* out, int32_t width, int32_t height, float progress);

}  // namespace reelforge
