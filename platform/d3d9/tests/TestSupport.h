// Helpers of the device tests: a device drawing into an offscreen target, screen-space quads
// and read-back.
#ifndef GPU9_TESTS_TESTSUPPORT_H
#define GPU9_TESTS_TESTSUPPORT_H

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "gpu9.h"

namespace gpu9::test {

// Every test runs without a display, as CI does.
void forgetDisplay();

struct Rig {
    std::shared_ptr<Runtime> runtime;
    std::shared_ptr<Device> device;
    std::shared_ptr<Surface> target;  // the A8R8G8B8 render target drawn into
    std::shared_ptr<Surface> depth;   // D16, same size
    std::uint32_t width = 0, height = 0;
};

// A device on the adapter, bound to a fresh width x height target with a D16 depth buffer.
Rig makeRig(std::uint32_t width, std::uint32_t height, AdapterKind kind = AdapterKind::software);

// Top-down B, G, R, A rows of a render target, read through a system-memory copy.
std::vector<std::uint8_t> readBack(Device& device, const std::shared_ptr<Surface>& target);
std::array<std::uint8_t, 4> pixelAt(const std::vector<std::uint8_t>& bgra, std::uint32_t width,
                                    std::uint32_t x, std::uint32_t y);

// Maps screen positions (x right, y down, in pixels) of a width x height target to clip space,
// column-major as the device takes it.
std::array<float, 16> screenProjection(std::uint32_t width, std::uint32_t height);

struct Vertex {
    float x, y, z;
    std::uint32_t colour;  // 0xAARRGGBB
    float u, v;
};

struct Streams {
    bool colour = true;
    bool texcoord = true;
};

// Draws an axis-aligned quad between screen (x0, y0) and (x1, y1) as a triangle strip, with the
// given streams, the current programs and states. Sets the layout and stream 0.
Result drawQuad(Device& device, float x0, float y0, float x1, float y1, float z, std::uint32_t colour,
                Streams streams = {});

}  // namespace gpu9::test

#endif
