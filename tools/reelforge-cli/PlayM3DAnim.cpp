// play-m3danim: plays an animation description, or a job element holding an
// "m3danim-sequence" of them, as the engine's frame source made by the 3D
// animation factory, and writes every frame as a numbered picture or encodes
// the frames to MPEG-2 video through the framework's converters and encoder.
//
//   reelforge-cli play-m3danim <file.m3danim|sequence.xml> [--size <w>x<h>] [--rate <n>/<d>]
//                 [--seek <s>] [--software] [--bmp] --out <folder|x.m2v>
//
// Pictures are "frame-0000.png" (or ".bmp") in the folder, which is made when missing.
// Prints "<frames> frames <w>x<h> <n>/<d> duration <s>" at the end. Relative sources
// of a sequence file are taken from its folder.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "engine/media/BufferedVideoExtractor.h"
#include "engine/media/ClipFactory.h"
#include "engine/core/Error.h"
#include "engine/media/ExtractorPlexoNodes.h"
#include "engine/core/RendererFactory.h"
#include "engine/core/Utilities.h"
#include "engine/anim/M3DAnimationFactory.h"
#include "render3d/Matrix.h"
#include "render3d/dx9/Error.h"
#include "tools/reelforge-cli/Commands.h"
#include "tools/reelforge-cli/FrameOutput.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: reelforge-cli play-m3danim <file.m3danim|sequence.xml> [--size <w>x<h>] [--rate <n>/<d>]\n"
                 "       [--seek <s>] [--software] [--bmp] --out <folder|x.m2v>\n");
    return 2;
}

// The job element: one "video" naming the description, or the sequence file's root
// with its relative sources made absolute.
void loadElement(const std::string& input, TiXmlDocument& document) {
    const std::string path = reelforge_cli::absolutePath(input);
    if (reelforge_cli::endsWith(path, ".m3danim")) {
        TiXmlElement video("video");
        video.SetAttribute("src", path);
        document.InsertEndChild(video);
        return;
    }
    const std::string text = reelforge::readFileToString(path);
    if (!reelforge::tryParseDocumentText(document, text.c_str()) || !document.RootElement()) {
        throw reelforge::CError(5, 0, &document, path.c_str(), "XML Error", nullptr);
    }
    reelforge::resolveRelativeSources(document.RootElement(), reelforge::getDirectoryPart(path));
}

int writeFrames(reelforge::IAnimationExtractor& frames, const std::string& folder, bool bmp) {
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "play-m3danim: cannot make %s\n", folder.c_str());
        return -1;
    }
    const int32_t width = frames.getFrameWidth();
    const int32_t height = frames.getFrameHeight();
    int count = 0;
    char name[32];
    while (frames.next()) {
        const uint8_t* pixels = nullptr;
        int32_t stride = 0;
        frames.getFrameBuffer(pixels, stride);
        std::snprintf(name, sizeof name, "/frame-%04d.%s", count, bmp ? "bmp" : "png");
        const bool written = reelforge_cli::writeFramePicture(folder + name, pixels, stride, width, height, !bmp);
        frames.releaseFrameBuffer();
        if (!written) {
            std::fprintf(stderr, "play-m3danim: cannot write %s%s\n", folder.c_str(), name);
            return -1;
        }
        ++count;
    }
    return count;
}

}  // namespace

int reelforge_cli::playM3DAnim(int argc, char** argv) {
    std::string input;
    std::string out;
    int width = 720, height = 576, rateNumerator = 25, rateDenominator = 1;
    double seek = -1.0;
    bool software = false;
    bool bmp = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        char tail = 0;
        if (a == "--out" && more) {
            out = argv[++i];
        } else if (a == "--size" && more) {
            if (std::sscanf(argv[++i], "%dx%d%c", &width, &height, &tail) != 2 || width < 1 || height < 1 ||
                width > 8192 || height > 8192) {
                return usage();
            }
        } else if (a == "--rate" && more) {
            if (std::sscanf(argv[++i], "%d/%d%c", &rateNumerator, &rateDenominator, &tail) != 2 ||
                rateNumerator < 1 || rateDenominator < 1) {
                return usage();
            }
        } else if (a == "--seek" && more) {
            char* end = nullptr;
            seek = std::strtod(argv[++i], &end);
            if (*end || !(seek >= 0.0 && seek <= 86400.0)) return usage();
        } else if (a == "--software") {
            software = true;
        } else if (a == "--bmp") {
            bmp = true;
        } else if (input.empty() && !a.empty() && a[0] != '-') {
            input = a;
        } else {
            return usage();
        }
    }
    if (input.empty() || out.empty()) return usage();
    const bool encode = reelforge_cli::endsWith(out, ".m2v");

    try {
        reelforge::setGraphicsAdapterChoice(software ? 1 : 0);
        TiXmlDocument document;
        loadElement(input, document);
        peru::P<reelforge::CClipFactory> clips = peru::makeObject<reelforge::CClipFactory>();
        auto factory = peru::makeObject<reelforge::CM3DAnimationFactory>(
            clips.get(), clips.get(), nullptr, reelforge::pathToFileURI(reelforge::getDirectoryPart(reelforge_cli::absolutePath(input))));
        peru::P<reelforge::IAnimationExtractor> frames;
        factory->createFromXML(frames, nullptr, width, height, rateNumerator, rateDenominator, 1, 1,
                               document.RootElement());
        frames->open();
        if (seek >= 0.0) frames->seek(seek, true);
        int count = 0;
        if (encode) {
            // Read ahead on a worker thread, as the engine serves animations to the application.
            auto buffered = peru::makeObject<reelforge::CBufferedVideoExtractor>(
                frames.get(), int64_t(width) * height < 900000 ? 35 : 10);
            count = encodeVideoFrames(*buffered, out);
        } else {
            count = writeFrames(*frames, out, bmp);
        }
        frames->close();
        if (count < 0) return 1;
        std::printf("%d frames %dx%d %d/%d duration %g\n", count, int(frames->getFrameWidth()),
                    int(frames->getFrameHeight()), int(frames->getFrameRateNumerator()),
                    int(frames->getFrameRateDenominator()), frames->getDuration());
        return 0;
    } catch (const reelforge::CError& e) {
        std::fprintf(stderr, "play-m3danim: error %d: %s %s\n", int(e.getCode()), e.getWhat(), e.getString());
    } catch (const m3d::dx9::CError& e) {
        std::fprintf(stderr, "play-m3danim: device error 0x%08x %s\n", unsigned(e.getCode()), e.getText().c_str());
    } catch (const ttm::CNotInvertable&) {
        std::fprintf(stderr, "play-m3danim: a view transform is not invertible\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "play-m3danim: %s\n", e.what());
    }
    return 1;
}
