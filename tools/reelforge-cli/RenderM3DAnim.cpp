// render-m3danim: builds the scene of an animation description, steps it to a time, draws
// one frame through its render instructions and writes the frame as BMP or PNG.
//
//   reelforge-cli render-m3danim <file.m3danim> [--time <seconds>] [--size <w>x<h>]
//                 [--software] --out <file.bmp|file.png>
//
// Prints the frame's width and height. The description gets no parameters, so clips of
// job movies are left out. No engine export plays descriptions yet, so this command links
// the animation layer itself.
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "engine/core/Error.h"
#include "engine/anim/M3DAnimation.h"
#include "render3d/Matrix.h"
#include "render3d/dx9/Error.h"
#include "render3d/dx9/Factory.h"
#include "tools/reelforge-cli/Commands.h"
#include "tools/reelforge-cli/FrameOutput.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: reelforge-cli render-m3danim <file.m3danim> [--time <seconds>] [--size <w>x<h>]\n"
                 "       [--software] --out <file.bmp|file.png>\n");
    return 2;
}

bool hasSuffix(const std::string& s, const char* suffix) {
    const size_t n = std::strlen(suffix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i]) return false;
    return true;
}

}  // namespace

int reelforge_cli::renderM3DAnim(int argc, char** argv) {
    std::string input;
    std::string out;
    double time = 0.0;
    int32_t width = 720, height = 576;
    bool software = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--out" && i + 1 < argc) {
            out = argv[++i];
        } else if (a == "--time" && i + 1 < argc) {
            char* end = nullptr;
            time = std::strtod(argv[++i], &end);
            if (*end || !std::isfinite(time) || time < 0 || time > 86400) return usage();
        } else if (a == "--size" && i + 1 < argc) {
            int w = 0, h = 0;
            char tail = 0;
            if (std::sscanf(argv[++i], "%dx%d%c", &w, &h, &tail) != 2 || w < 1 || h < 1 || w > 8192 || h > 8192) {
                return usage();
            }
            width = w;
            height = h;
        } else if (a == "--software") {
            software = true;
        } else if (input.empty() && !a.empty() && a[0] != '-') {
            input = a;
        } else {
            return usage();
        }
    }
    if (input.empty() || out.empty()) return usage();
    const bool png = hasSuffix(out, ".png");
    if (!png && !hasSuffix(out, ".bmp")) {
        std::fprintf(stderr, "render-m3danim: the output must end in .bmp or .png\n");
        return 2;
    }

    try {
        peru::P<m3d::dx9::IFactory> factory =
            software ? m3d::dx9::createSoftwareFactory(nullptr) : m3d::dx9::createFactory(nullptr);
        peru::P<m3d::IRenderDevice> device = factory->createRenderDevice();
        auto animation = peru::makeObject<reelforge::CM3DAnimation>(nullptr, nullptr, nullptr, factory.get(),
                                                                    device.get(), nullptr, input, width, height, 25,
                                                                    1, 1, 1, nullptr);
        animation->open();
        // Every frame up to the asked time runs, so node animations and noise arrive where
        // they would in playback.
        const int32_t rateNumerator = animation->getFrameRateNumerator();
        const int32_t rateDenominator = animation->getFrameRateDenominator();
        const int64_t last = int64_t(std::floor(time * rateNumerator / rateDenominator + 1e-9));
        double frameTime = 0.0;
        for (int64_t frame = 0; frame <= last; ++frame) {
            frameTime = double(rateDenominator) * double(frame) / double(rateNumerator);
            for (const auto& world : animation->getWorlds()) {
                peru::P<m3d::IWorldNodeEnum> nodes = world->getChildren();
                while (peru::P<m3d::CWorldNode> node = nodes->next()) node->resetTransform();
            }
            animation->setTimeVariables(frameTime);
            animation->getAnimator()->advanceFrame();
        }
        animation->executeRenderInstructions(animation->getRenderInstructions());
        peru::P<m3d::ISurface> image = animation->getFrameImage();
        uint8_t* pixels = nullptr;
        int32_t pitch = 0;
        image->lockPixels(&pixels, &pitch);
        const bool written = reelforge_cli::writeFramePicture(out, pixels, pitch, image->getWidth(), image->getHeight(), png);
        image->unlockPixels();
        if (!written) {
            std::fprintf(stderr, "render-m3danim: cannot write %s\n", out.c_str());
            return 1;
        }
        std::printf("%dx%d\n", int(image->getWidth()), int(image->getHeight()));
        animation->close();
        return 0;
    } catch (const reelforge::CError& e) {
        std::fprintf(stderr, "render-m3danim: error %d: %s\n", int(e.getCode()), e.getWhat());
    } catch (const m3d::dx9::CError& e) {
        std::fprintf(stderr, "render-m3danim: device error 0x%08x %s\n", unsigned(e.getCode()), e.getText().c_str());
    } catch (const ttm::CNotInvertable&) {
        std::fprintf(stderr, "render-m3danim: a view transform is not invertible\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "render-m3danim: %s\n", e.what());
    }
    return 1;
}
