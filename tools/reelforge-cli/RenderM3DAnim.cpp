// render-m3danim: builds the scene of an animation description, steps it to a time, draws
// one frame through its render instructions and writes the frame as BMP or PNG.
//
//   reelforge-cli render-m3danim <file.m3danim> [--time <seconds>] [--size <w>x<h>]
//                 [--input <name>=<file>]... [--software] --out <file.bmp|file.png>
//
// --input gives the description its inputs: a name (its "$name" references) takes the
// file as it is; a number n (or "direct-image-n") puts the picture in the file into the
// "direct-image-n" target, as a transition gets the pictures of its track list. Inputs
// the description uses and that are not given are warned of. Prints the frame's width
// and height. Clips of job movies are left out. No engine export plays descriptions yet,
// so this command links the animation layer itself.
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <FreeImage.h>
#include <tinyxml.h>

#include "engine/core/Error.h"
#include "engine/anim/M3DAnimation.h"
#include "imaging/PictureFile.h"
#include "render3d/Matrix.h"
#include "render3d/dx9/Error.h"
#include "render3d/dx9/Factory.h"
#include "tools/reelforge-cli/Commands.h"
#include "tools/reelforge-cli/FrameOutput.h"

namespace {

// Renders a still from an animation description by running the scene from its first frame to the
// asked time and then drawing once. The command line sorts inputs into two groups: named ones
// become "uri" elements passed to the animation when it is made, numbered ones are picture files
// loaded after the scene is open. The frame loop resets nodes, sets the time and advances the
// animator, so each step builds on the one before. The finished surface is locked, written to the
// output file and unlocked. Errors thrown by the engine, the device or the matrix code end in a
// message and status 1.
int usage() {
    std::fprintf(stderr,
                 "usage: reelforge-cli render-m3danim <file.m3danim> [--time <seconds>] [--size <w>x<h>]\n"
                 "       [--input <name>=<file>]... [--software] --out <file.bmp|file.png>\n");
    return 2;
}

// Compares without regard to case, but lowers only the characters of s, so the suffix must be
// given in lower case: "A.PNG" matches ".png". The cast is needed because tolower is undefined for
// negative char values.
bool hasSuffix(const std::string& s, const char* suffix) {
    const size_t n = std::strlen(suffix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i]) return false;
    return true;
}

// "3" or "direct-image-3": the number of a picture input; -1 for a named one.
int directImageIndex(const std::string& name) {
    std::string digits = name;
    // rfind from position 0 tests for a prefix, and 13 is the length of "direct-image-". With
    // nothing after the prefix the digits are empty, and the input counts as a named one.
    if (digits.rfind("direct-image-", 0) == 0) digits = digits.substr(13);
    // At most four digits pass, so the largest index is 9999 and atoi cannot overflow. "12345" is
    // treated as a name.
    if (digits.empty() || digits.size() > 4) return -1;
    for (char c : digits)
        if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
    return std::atoi(digits.c_str());
}

// The names of the "$name" references anywhere in the document's own elements.
void collectReferences(const TiXmlElement* element, std::set<std::string>& names) {
    for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next()) {
        const std::string value = a->ValueStr();
        // The whole rest of the value is the name, and only a leading "$" counts. A lone "$" is
        // skipped, and the set merges repeated references.
        if (value.size() > 1 && value[0] == '$') names.insert(value.substr(1));
    }
    for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        collectReferences(child, names);
    }
}

// A picture file as top-down 32-bit rows (byte 0 blue) of the frame's size.
bool loadFramePicture(const std::string& path, int32_t width, int32_t height, std::vector<uint8_t>& pixels) {
    // The format is found from the file's content, so the extension of the picture does not matter
    // here.
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path.c_str(), 0);
    if (format == FIF_UNKNOWN) return false;
    FIBITMAP* loaded = peru::gui::loadPicture(format, path, 0);
    if (!loaded) return false;
    FIBITMAP* converted = FreeImage_ConvertTo32Bits(loaded);
    // Each stage frees its source before checking its own result, so no early return below leaks a
    // bitmap.
    FreeImage_Unload(loaded);
    if (!converted) return false;
    // The picture is stretched to the frame without keeping its proportions: a 1000x1000 picture
    // in a 720x576 frame becomes wider than tall.
    FIBITMAP* scaled = FreeImage_Rescale(converted, width, height, FILTER_BILINEAR);
    FreeImage_Unload(converted);
    if (!scaled) return false;
    pixels.assign(size_t(width) * size_t(height) * 4u, 0);
    for (int32_t y = 0; y < height; ++y) {
        // FreeImage keeps its rows bottom-up.
        std::memcpy(&pixels[size_t(y) * size_t(width) * 4u], FreeImage_GetScanLine(scaled, height - 1 - y),
                    size_t(width) * 4u);
    }
    FreeImage_Unload(scaled);
    return true;
}

}  // namespace

int reelforge_cli::renderM3DAnim(int argc, char** argv) {
    std::string input;
    std::string out;
    double time = 0.0;
    int32_t width = 720, height = 576;
    bool software = false;
    // Collects the named inputs as "uri" children; the animation receives its address at
    // construction.
    TiXmlElement parameters("video");
    std::set<std::string> named;
    std::map<int, std::string> pictures;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--out" && i + 1 < argc) {
            out = argv[++i];
        } else if (a == "--time" && i + 1 < argc) {
            char* end = nullptr;
            time = std::strtod(argv[++i], &end);
            // A non-empty rest, infinity and NaN are refused. The upper limit also bounds the
            // frame loop: at 25 frames per second, 86400 seconds come to 2160001 steps.
            if (*end || !std::isfinite(time) || time < 0 || time > 86400) return usage();
        } else if (a == "--size" && i + 1 < argc) {
            int w = 0, h = 0;
            char tail = 0;
            // The extra %c catches trailing text: "720x576p" converts three items instead of two
            // and is refused.
            if (std::sscanf(argv[++i], "%dx%d%c", &w, &h, &tail) != 2 || w < 1 || h < 1 || w > 8192 || h > 8192) {
                return usage();
            }
            width = w;
            height = h;
        } else if (a == "--input" && i + 1 < argc) {
            const std::string value = argv[++i];
            // The split is at the first equals sign, so "logo=a=b.png" gives the name "logo" and
            // the file "a=b.png". An empty name or an empty file is refused.
            const size_t equals = value.find('=');
            if (equals == std::string::npos || equals == 0 || equals + 1 == value.size()) return usage();
            const std::string name = value.substr(0, equals);
            const std::string file = value.substr(equals + 1);
            const int index = directImageIndex(name);
            if (index >= 0) {
                // Giving the same number twice keeps the last file. The map also hands the
                // pictures out in rising order of index later.
                pictures[index] = file;
            } else {
                TiXmlElement uri("uri");
                uri.SetAttribute("name", name);
                // The path is made absolute, so it does not depend on which folder a relative
                // source would be resolved against.
                uri.SetAttribute("value", absolutePath(file));
                parameters.InsertEndChild(uri);
                named.insert(name);
            }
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

    {
        // This load serves only the warnings. If it fails, nothing is said here and the run goes
        // on, as the animation is built from the path and not from this document.
        TiXmlDocument document;
        if (document.LoadFile(input.c_str()) && document.RootElement()) {
            std::set<std::string> used;
            collectReferences(document.RootElement(), used);
            for (const std::string& name : used) {
                if (!named.count(name)) {
                    std::fprintf(stderr, "render-m3danim: warning: input $%s is unset (give it with --input %s=<file>)\n",
                                 name.c_str(), name.c_str());
                }
            }
        }
    }

    try {
        peru::P<m3d::dx9::IFactory> factory =
            software ? m3d::dx9::createSoftwareFactory(nullptr) : m3d::dx9::createFactory(nullptr);
        peru::P<m3d::IRenderDevice> device = factory->createRenderDevice();
        auto animation = peru::makeObject<reelforge::CM3DAnimation>(nullptr, nullptr, nullptr, factory.get(),
                                                                    device.get(), nullptr, input, width, height, 25,
                                                                    1, 1, 1, &parameters);
        // The scene is opened before the inputs are counted and filled.
        animation->openScene();
        for (int32_t index = 0; index < animation->getInputCount(); ++index) {
            if (!pictures.count(index)) {
                std::fprintf(stderr,
                             "render-m3danim: warning: input %d (direct-image-%d) is unset and stays black (give it "
                             "with --input %d=<picture>)\n",
                             int(index), int(index), int(index));
            }
        }
        for (const auto& [index, file] : pictures) {
            // An index past the last input is only warned of, and its file is not opened. A
            // picture that is wanted but cannot be read ends the command.
            if (index >= animation->getInputCount()) {
                std::fprintf(stderr, "render-m3danim: warning: the description has no input %d; %s is not used\n",
                             index, file.c_str());
                continue;
            }
            std::vector<uint8_t> pixels;
            if (!loadFramePicture(file, width, height, pixels)) {
                std::fprintf(stderr, "render-m3danim: cannot read the picture %s\n", file.c_str());
                return 1;
            }
            // The rows from loadFramePicture are packed tightly at the frame's width, so the
            // stride is width * 4.
            animation->setInputImage(index, pixels.data(), width * 4);
        }
        // Every frame up to the asked time runs, so node animations and noise arrive where
        // they would in playback.
        const int32_t rateNumerator = animation->getFrameRateNumerator();
        const int32_t rateDenominator = animation->getFrameRateDenominator();
        // The last frame is the one that starts at or before the asked time: 1 second at 25/1
        // gives 25, so frames 0 to 25 run. The small addition keeps a product that rounds to just
        // under a whole number from losing a frame. Time 0 still runs frame 0.
        const int64_t last = int64_t(std::floor(time * rateNumerator / rateDenominator + 1e-9));
        double frameTime = 0.0;
        for (int64_t frame = 0; frame <= last; ++frame) {
            // Computed from the frame number and not summed up, so rounding errors do not build up
            // over a long run. Frame 10 at 25/1 is at 0.4 seconds.
            frameTime = double(rateDenominator) * double(frame) / double(rateNumerator);
            for (const auto& world : animation->getWorlds()) {
                peru::P<m3d::IWorldNodeEnum> nodes = world->getChildren();
                while (peru::P<m3d::CWorldNode> node = nodes->next()) node->resetTransform();
            }
            // The time variables are set before the animator advances, so that step runs with this
            // frame's time and not the former one.
            animation->setTimeVariables(frameTime);
            animation->getAnimator()->advanceFrame();
        }
        // Drawing happens once after the loop; the earlier frames only move the scene's state
        // forward.
        animation->executeRenderInstructions(animation->getRenderInstructions());
        peru::P<m3d::ISurface> image = animation->getFrameImage();
        uint8_t* pixels = nullptr;
        int32_t pitch = 0;
        image->lockPixels(&pixels, &pitch);
        // The pitch comes from the lock, as a surface's rows may be longer than width * 4. The
        // pixel pointer is used only between lock and unlock.
        const bool written = reelforge_cli::writeFramePicture(out, pixels, pitch, image->getWidth(), image->getHeight(), png);
        // Unlocked before the result is checked, so the failure path does not leave the surface
        // locked.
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
    // Reached only from the handlers above. Status 1 thus stands for a failed run, while a wrong
    // command line returns 2.
    return 1;
}
