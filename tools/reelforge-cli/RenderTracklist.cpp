// render-tracklist: builds the picture side of a job as one frame source and
// writes its frames as PNG files, or as raw rows into one file.
//
//   reelforge-cli render-tracklist <job-or-tracklist.xml> [--size <w>x<h>] [--rate <n>/<d>]
//                 [--count <n>] [--filters <folder>] [--stream-pixels] (--out <folder> | --raw <file>)
//
// The document is a job ("reelforge-content": its first clip's "video" is
// built over its "infile"), the root-only "infile" form (its first
// "videotracklist"), or any picture element ("video", "videotracklist").
// Relative "src" values are taken from the document's folder; ".m3danim"
// sources and transitions are drawn by the 3D animation factory. The size and
// rate default to the job's display system, else 720x576 at 25/1. Prints the
// time of each frame and a summary line. --stream-pixels draws the frames with
// the pixel shape of the display system's stream, as the disc encoder gets them;
// --raw writes each frame's rows of B, G, R, A bytes one after another.
#include <FreeImage.h>

#include "engine/media/ClipFactory.h"
#include "engine/core/DisplaySystemInfo.h"
#include "engine/core/Error.h"
#include "engine/core/Utilities.h"
#include "engine/video/VideoFilter.h"
#include "engine/video/XMLAnimationFactory.h"
#include "engine/anim/CompleteAnimationFactory.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tools/reelforge-cli/Commands.h"

namespace reelforge_cli {

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: reelforge-cli render-tracklist <job-or-tracklist.xml> [--size <w>x<h>] [--rate <n>/<d>]\n"
                 "       [--count <n>] [--filters <folder>] [--stream-pixels] (--out <folder> | --raw <file>)\n");
    return 2;
}

// Top-down rows of 32-bit pixels (any stride), written beside the target and renamed over it.
bool writeFrame(const std::string& path, const uint8_t* pixels, int32_t stride, int32_t width, int32_t height) {
    FIBITMAP* bitmap = FreeImage_Allocate(width, height, 24, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
    if (!bitmap) return false;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = pixels + static_cast<ptrdiff_t>(y) * stride;
        uint8_t* out = FreeImage_GetScanLine(bitmap, height - 1 - y);
        for (int32_t x = 0; x < width; ++x) {
            out[x * 3 + FI_RGBA_BLUE] = row[x * 4];
            out[x * 3 + FI_RGBA_GREEN] = row[x * 4 + 1];
            out[x * 3 + FI_RGBA_RED] = row[x * 4 + 2];
        }
    }
    const std::string temporary = path + ".tmp";
    const bool saved = FreeImage_Save(FIF_PNG, bitmap, temporary.c_str(), 0) != 0;
    FreeImage_Unload(bitmap);
    if (!saved || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

// The rows one after another, black for a source without a picture.
bool writeRawFrame(FILE* file, const uint8_t* pixels, int32_t stride, int32_t width, int32_t height) {
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    const std::vector<uint8_t> black(pixels ? 0 : rowBytes, 0);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = pixels ? pixels + static_cast<ptrdiff_t>(y) * stride : black.data();
        if (std::fwrite(row, 1, rowBytes, file) != rowBytes) return false;
    }
    return true;
}

}  // namespace

int renderTracklist(int argc, char** argv) {
    const char* input = nullptr;
    std::string out;
    std::string raw;
    std::string filters;
    bool streamPixels = false;
    int32_t width = 0, height = 0, rateNumerator = 0, rateDenominator = 0;
    long count = -1;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--out") == 0 && hasValue) {
            out = argv[++i];
        } else if (std::strcmp(argv[i], "--raw") == 0 && hasValue) {
            raw = argv[++i];
        } else if (std::strcmp(argv[i], "--stream-pixels") == 0) {
            streamPixels = true;
        } else if (std::strcmp(argv[i], "--filters") == 0 && hasValue) {
            filters = argv[++i];
        } else if (std::strcmp(argv[i], "--size") == 0 && hasValue) {
            if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0 ||
                width > 8192 || height > 8192)
                return usage();
        } else if (std::strcmp(argv[i], "--rate") == 0 && hasValue) {
            if (std::sscanf(argv[++i], "%d/%d", &rateNumerator, &rateDenominator) != 2 || rateNumerator <= 0 ||
                rateDenominator <= 0)
                return usage();
        } else if (std::strcmp(argv[i], "--count") == 0 && hasValue) {
            count = std::strtol(argv[++i], nullptr, 10);
            if (count < 0) return usage();
        } else if (!input && argv[i][0] != '-') {
            input = argv[i];
        } else {
            return usage();
        }
    }
    if (!input || out.empty() == raw.empty()) return usage();

    // Opened first: a reader at the other end of a pipe then sees its end however the run goes.
    std::unique_ptr<FILE, int (*)(FILE*)> rawFile(nullptr, std::fclose);
    if (!raw.empty()) {
        rawFile.reset(std::fopen(raw.c_str(), "wb"));
        if (!rawFile) {
            std::perror(raw.c_str());
            return 1;
        }
    }
    TiXmlDocument document;
    if (!reelforge::tryLoadDocumentFile(document, input) || !document.RootElement()) {
        std::fprintf(stderr, "render-tracklist: cannot read %s: %s\n", input, document.ErrorDesc());
        return 1;
    }
    TiXmlElement* root = document.RootElement();
    reelforge::resolveRelativeSources(root, reelforge::getDirectoryPart(absolutePath(input)));
    if (!filters.empty()) reelforge::setFilterFolder(filters);
    if (!out.empty() && ::mkdir(out.c_str(), 0777) != 0 && errno != EEXIST) {
        std::perror(out.c_str());
        return 1;
    }

    try {
        // The job's display system gives the defaults.
        if (const TiXmlElement* display = root->FirstChildElement("display-system")) {
            auto system = reelforge::readDisplaySystem(display);
            if (!width) {
                width = system->getWidth();
                height = system->getHeight();
            }
            if (!rateNumerator) {
                rateNumerator = system->getFrameRateNumerator();
                rateDenominator = system->getFrameRateDenominator();
            }
        }
        if (!width) width = 720, height = 576;
        // The job's own rate: the frames a rate below one a second is sampled from.
        int32_t ownNumerator = 25, ownDenominator = 1;
        int32_t pixelNumerator = 1, pixelDenominator = 1;
        if (const TiXmlElement* display = root->FirstChildElement("display-system")) {
            auto system = reelforge::readDisplaySystem(display);
            ownNumerator = system->getFrameRateNumerator();
            ownDenominator = system->getFrameRateDenominator();
            if (streamPixels) {
                pixelNumerator = system->getStoragePixelAspectNumerator();
                pixelDenominator = system->getStoragePixelAspectDenominator();
            }
        }
        if (!rateNumerator) rateNumerator = ownNumerator, rateDenominator = ownDenominator;
        const bool sampling = rateNumerator < rateDenominator;

        auto clips = peru::makeObject<reelforge::CClipFactory>();
        auto complete = peru::makeObject<reelforge::CCompleteAnimationFactory>(clips.get(), "", nullptr);
        reelforge::CAnimationFactory* factory = complete->getAnimationFactory();
        const TiXmlElement* build = root;
        TiXmlElement reference("video");
        const std::string rootName = root->Value();
        if (rootName == "reelforge-content" || rootName == "infile") {
            const TiXmlElement* infile = rootName == "infile" ? root : root->FirstChildElement("infile");
            factory->setInfile(infile);
            const TiXmlElement* clip = root->FirstChildElement("clips");
            clip = clip ? clip->FirstChildElement("clip") : nullptr;
            build = clip ? clip->FirstChildElement("video") : nullptr;
            if (!build) {
                const TiXmlElement* list = infile ? infile->FirstChildElement("videotracklist") : nullptr;
                const char* id = list ? list->Attribute("id") : nullptr;
                if (!id) throw reelforge::CError(0, root, "videotracklist");
                reference.SetAttribute("src", std::string("#") + id);
                build = &reference;
            }
        } else if (rootName == "videotracklist") {
            reference.InsertEndChild(*root);
            build = &reference;
        }

        peru::P<reelforge::IAnimationExtractor> frames;
        // A frame of the list stands for the moment one frame duration before its time, so
        // at a slow rate a list's frames would skip its first moments by whole seconds: such
        // a rate samples the moments 0, 1/r, 2/r, ... before the end instead, each from the
        // first frame at the job's own rate after it.
        if (sampling) {
            factory->createFromXML(frames, nullptr, width, height, ownNumerator, ownDenominator, pixelNumerator,
                                   pixelDenominator, build);
        } else {
            factory->createFromXML(frames, nullptr, width, height, rateNumerator, rateDenominator, pixelNumerator,
                                   pixelDenominator, build);
        }
        frames->open();
        long written = 0;
        auto nextFrame = [&]() -> bool {
            if (!sampling) return frames->next();
            const double moment = double(written) * rateDenominator / rateNumerator;
            if (moment >= frames->getDuration() - 1e-9) return false;
            bool more = true;
            while ((more = frames->next()) && frames->getTime() <= moment + 1e-9) {
            }
            return more;
        };
        while ((count < 0 || written < count) && nextFrame()) {
            const uint8_t* pixels = nullptr;
            int32_t stride = 0;
            frames->getFrameBuffer(pixels, stride);
            char name[32];
            std::snprintf(name, sizeof name, "/frame-%05ld.png", written + 1);
            const bool ok = rawFile ? writeRawFrame(rawFile.get(), pixels, stride, width, height)
                                    : writeFrame(out + name, pixels, stride, width, height);
            frames->releaseFrameBuffer();
            if (!ok) {
                if (rawFile)
                    std::fprintf(stderr, "render-tracklist: cannot write %s: %s\n", raw.c_str(), std::strerror(errno));
                else
                    std::fprintf(stderr, "render-tracklist: cannot write %s%s\n", out.c_str(), name);
                return 1;
            }
            ++written;
            std::printf("%ld %.6f\n", written,
                        sampling ? double(written - 1) * rateDenominator / rateNumerator : frames->getTime());
        }
        frames->close();
        if (rawFile && std::fclose(rawFile.release()) != 0) {
            std::fprintf(stderr, "render-tracklist: cannot write %s: %s\n", raw.c_str(), std::strerror(errno));
            return 1;
        }
        std::printf("%ld frames of %dx%d at %d/%d, duration %.6f\n", written, width, height, rateNumerator,
                    rateDenominator, frames->getDuration());
    } catch (const reelforge::CError& error) {
        // The code's name, then what the engine said of this case.
        const char* detail = error.getString();
        if (detail && *detail)
            std::fprintf(stderr, "render-tracklist: error %d: %s: %s\n", error.getCode(), error.what(), detail);
        else
            std::fprintf(stderr, "render-tracklist: error %d: %s\n", error.getCode(), error.what());
        return 1;
    }
    return 0;
}

}  // namespace reelforge_cli
