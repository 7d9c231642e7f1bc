// Pan and zoom of one frame-sized picture made on the processor: what the pan and
// zoom shaders draw (a view moving in a straight line, the picture sampled
// bilinearly, black where it does not reach), without the renderer's upload, draw
// and read-back.
#pragma once

#include <cstdint>

namespace reelforge {

// x and y shift the view by that fraction of the frame, z zooms it by 1 + z.
struct SKenBurnsView {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// The view at progress (clamped to 0..1) on the straight line from start to end.
SKenBurnsView kenBurnsViewAt(const SKenBurnsView& start, const SKenBurnsView& end, double progress);

// Draws picture (width x height, 32 bits a pixel, opaque, rows top-down and tight) seen through
// view into out (the same shape); every pixel of out is opaque. Views that zoom out
// (1 + z below 1) are left to the renderer, whose textures filter them otherwise:
// drawKenBurnsFrame expects z >= 0.
void drawKenBurnsFrame(const uint8_t* picture, int32_t width, int32_t height, uint8_t* out,
                       const SKenBurnsView& view);

}  // namespace reelforge
