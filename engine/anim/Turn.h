// A turn in perspective of two 32-bit frames made on the processor: what the turn
// shaders draw (the outgoing picture turns away about the frame's vertical centre line
// in the first half, the incoming one turns in in the second, black around them),
// without the renderer's upload, draw and read-back.
#pragma once

#include <cstdint>

namespace reelforge {

// width x height pixels, rows tight; every pixel of out is opaque. out is neither input.
void turnFrames(const uint8_t* from, const uint8_t* to, uint8_t* out, int32_t width, int32_t height, float progress);

}  // namespace reelforge
