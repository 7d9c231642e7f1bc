// The .m3danim loader and its scene: a description and two files it may include ("a.xml",
// "b.xml"), split from the input at NUL bytes, load or fail with the loader's errors; what
// loads builds its scene on the software renderer at a small frame size and draws a frame.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/Error.h"
#include "engine/anim/M3DAnimation.h"
#include "render3d/ImageReader.h"
#include "render3d/dx9/Factory.h"
#include "FuzzFiles.h"
#include "FuzzInput.h"

namespace {

struct SRenderer {
    peru::P<m3d::dx9::IFactory> backEnd;
    peru::P<m3d::IRenderDevice> device;
};

// One renderer for the process: starting one costs far more than a scene.
const SRenderer& renderer() {
    static const SRenderer made = [] {
        SRenderer r;
        try {
            r.backEnd = m3d::dx9::createSoftwareFactory(nullptr);
            r.device = r.backEnd->createRenderDevice();
        } catch (const reelforge::CError&) {
            std::abort();
        }
        return r;
    }();
    return made;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The software renderer draws offscreen; it must not go looking for a display.
    ::unsetenv("DISPLAY");
    (void)renderer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vl_fuzz::Input in(data, size);
    const std::string main = in.part('\0');
    vl_fuzz::writeFile("a.xml", in.part('\0'));
    vl_fuzz::writeFile("b.xml", in.rest());
    const std::string path = vl_fuzz::writeFile("main.m3danim", main);
    const SRenderer& r = renderer();
    try {
        auto animation = peru::makeObject<reelforge::CM3DAnimation>(nullptr, nullptr, nullptr, r.backEnd.get(),
                                                                     r.device.get(), nullptr, path, 16, 12, 25, 1,
                                                                     16, 15, nullptr);
        animation->getDuration();
        animation->resolveSource("$x");
        animation->openScene();
        if (animation->next()) {
            const uint8_t* pixels = nullptr;
            int32_t stride = 0;
            animation->getFrameBuffer(pixels, stride);
            // Read as a track list reads it: every row of the frame.
            std::vector<uint8_t> row(16 * 4);
            for (int32_t y = 0; y < 12; ++y) std::memcpy(row.data(), pixels + ptrdiff_t(y) * stride, row.size());
            animation->releaseFrameBuffer();
        }
        animation->close();
    } catch (const reelforge::CError&) {
    } catch (const m3d::CFileError&) {
    }
    return 0;
}
