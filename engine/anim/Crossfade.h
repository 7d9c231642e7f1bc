// A crossfade of two 32-bit frames made on the processor: what the crossfade shader
// draws, without the renderer's upload, draw and read-back.
#pragma once

#include <cstddef>
#include <cstdint>

namespace reelforge {

// out = from mixed into to by progress (clamped to 0..1), per colour byte, rounded to
// the nearest level; the fourth byte of every pixel is 255, as the shader writes it.
// out may be either input.
void crossfadeFrames(const uint8_t* from, const uint8_t* to, uint8_t* out, size_t pixelCount, float progress);

}  // namespace reelforge
