// A wipe of two 32-bit frames made on the processor: what the wipe shader draws (the
// incoming picture uncovered from the left behind a soft edge eight pixels wide),
// without the renderer's upload, draw and read-back.
#pragma once

#include <cstddef>
#include <cstdint>

namespace reelforge {

// out = to uncovered over from at progress (clamped to 0..1); width x height pixels,
// rows tight; every pixel of out is opaque. out may be either input.
void wipeFrames(const uint8_t* from, const uint8_t* to, uint8_t* out, int32_t width, int32_t height, float progress);

}  // namespace reelforge
