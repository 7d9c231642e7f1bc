// time-render: plays an animation under a render timing, as the preview's render thread
// does, and prints each frame's time and the delay the timing asks for.
//
//   reelforge-cli time-render <element.xml> [--frames <n>] [--size <w>x<h>] [--rate <n>/<d>]
//                 [--clock | --audio] [--backend null|alsa]
//
// The document is a picture element ("video", "videotracklist", ...), a "clip" with
// "video" and "audio" children, or a job ("reelforge-content": its first clip over its
// "infile"). --clock paces by the clock (the default); --audio by the clip's sound
// through the wave output. Relative "src" values are taken from the document's folder.
#include "engine/preview/AnimationBasedRenderTiming.h"
#include "engine/preview/AudioBasedRenderTiming.h"
#include "engine/audio/AudioRenderer.h"
#include "engine/media/ClipFactory.h"
#include "engine/core/CriticalSection.h"
#include "engine/core/Error.h"
#include "engine/core/Utilities.h"
#include "engine/video/XMLAnimationFactory.h"
#include "engine/audio/XMLAudioFactory.h"
#include "engine/anim/CompleteAnimationFactory.h"

#include <tinyxml.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "tools/reelforge-cli/Commands.h"

namespace reelforge_cli {

// Takes argv[i] when it is "--backend <name>" (a known name) or the one input; false otherwise.
bool takeSoundArgument(int argc, char** argv, int& i, const char*& input);

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: reelforge-cli time-render <element.xml> [--frames <n>] [--size <w>x<h>] [--rate <n>/<d>]\n"
                 "       [--clock | --audio] [--backend null|alsa]\n");
    return 2;
}

// A frame source as the timing's renderer: drawing reads the frame's pixels. One lock,
// since the audio timing draws on its worker while the render thread asks the time.
class CFrameRenderer : public peru::CObject, public virtual reelforge::IAnimationRenderer {
public:
    explicit CFrameRenderer(reelforge::IAnimationExtractor* frames) : frames(frames) {}
    void open() override { locked([&] { frames->open(); }); }
    void close() override { locked([&] { frames->close(); }); }
    void rewind() override { locked([&] { frames->rewind(); }); }
    void seek(double seconds, bool flag) override { locked([&] { frames->seek(seconds, flag); }); }
    bool next() override {
        bool stepped = false;
        locked([&] { stepped = frames->next(); });
        if (stepped) ++steps;
        return stepped;
    }
    double getTime() override { return value([&] { return frames->getTime(); }); }
    double getFrameDuration() override { return value([&] { return frames->getFrameDuration(); }); }
    double getDuration() override { return value([&] { return frames->getDuration(); }); }
    void render() override {
        locked([&] {
            const uint8_t* pixels = nullptr;
            int32_t stride = 0;
            frames->getFrameBuffer(pixels, stride);
            if (pixels) checksum += pixels[0];
            frames->releaseFrameBuffer();
        });
    }
    bool isCaching() override { return false; }
    bool isBuffering() override { return false; }

    // Frames stepped to; read on the render thread only.
    long steps = 0;

private:
    template <class F>
    void locked(F&& work) {
        ccr::CLockHolder hold(lock);
        work();
    }
    template <class F>
    double value(F&& work) {
        ccr::CLockHolder hold(lock);
        return work();
    }

    ccr::CCriticalSection lock;
    peru::P<reelforge::IAnimationExtractor> frames;
    uint32_t checksum = 0;
};

}  // namespace

int timeRender(int argc, char** argv) {
    const char* input = nullptr;
    long frameLimit = -1;
    bool byAudio = false;
    int32_t width = 320, height = 240, rateNumerator = 25, rateDenominator = 1;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--frames") == 0 && hasValue) {
            frameLimit = std::strtol(argv[++i], nullptr, 10);
            if (frameLimit <= 0) return usage();
        } else if (std::strcmp(argv[i], "--size") == 0 && hasValue) {
            if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0 || width > 8192 ||
                height > 8192)
                return usage();
        } else if (std::strcmp(argv[i], "--rate") == 0 && hasValue) {
            if (std::sscanf(argv[++i], "%d/%d", &rateNumerator, &rateDenominator) != 2 || rateNumerator <= 0 ||
                rateDenominator <= 0)
                return usage();
        } else if (std::strcmp(argv[i], "--clock") == 0) {
            byAudio = false;
        } else if (std::strcmp(argv[i], "--audio") == 0) {
            byAudio = true;
        } else if (!takeSoundArgument(argc, argv, i, input)) {
            return usage();
        }
    }
    if (!input) return usage();

    TiXmlDocument document;
    if (!reelforge::tryLoadDocumentFile(document, input) || !document.RootElement()) {
        std::fprintf(stderr, "time-render: cannot read %s: %s\n", input, document.ErrorDesc());
        return 1;
    }
    // Held in a wrapper so that the root's own "src" is resolved as well.
    TiXmlElement holder("holder");
    holder.InsertEndChild(*document.RootElement());
    reelforge::resolveRelativeSources(&holder, reelforge::getDirectoryPart(input));
    const TiXmlElement* root = holder.FirstChildElement();

    try {
        auto clips = peru::makeObject<reelforge::CClipFactory>();
        auto complete = peru::makeObject<reelforge::CCompleteAnimationFactory>(clips.get(), "", nullptr);
        reelforge::CAnimationFactory* pictures = complete->getAnimationFactory();
        auto sounds = peru::makeObject<reelforge::CXMLAudioFactory>(clips.get(), clips.get(), "");

        const TiXmlElement* video = root;
        const TiXmlElement* audio = nullptr;
        const std::string rootName = root->Value();
        if (rootName == "reelforge-content") {
            const TiXmlElement* infile = root->FirstChildElement("infile");
            pictures->setInfile(infile);
            sounds->setInfile(infile);
            const TiXmlElement* list = root->FirstChildElement("clips");
            root = list ? list->FirstChildElement("clip") : nullptr;
            if (!root) throw reelforge::CError(0, holder.FirstChildElement(), "clip");
        }
        if (std::string(root->Value()) == "clip") {
            video = root->FirstChildElement("video");
            audio = root->FirstChildElement("audio");
            if (!video) throw reelforge::CError(0, root, "video");
        }
        if (byAudio && !audio) throw reelforge::CError(0, root, "audio");

        peru::P<reelforge::IAnimationExtractor> frames;
        pictures->createFromXML(frames, nullptr, width, height, rateNumerator, rateDenominator, 1, 1, video);
        auto renderer = peru::makeObject<CFrameRenderer>(frames.get());
        renderer->open();

        peru::P<reelforge::IRenderTiming> timing;
        peru::P<reelforge::CAudioRenderer> output;
        if (byAudio) {
            peru::P<reelforge::IAudioExtractor> sound;
            sounds->createFromXML(sound, nullptr, 44100, audio);
            output = peru::makeObject<reelforge::CAudioRenderer>(sound.get(), false);
            output->setBufferLength(1.0);
            try {
                output->open();
            } catch (const reelforge::CError& error) {
                // As the preview does: without sound hardware, the clock paces.
                if (error.getCode() != 30) throw;
                std::fprintf(stderr, "time-render: no sound device, paced by the clock\n");
                output = nullptr;
            }
        }
        if (output) {
            timing = peru::makeObject<reelforge::CAudioBasedRenderTiming>(renderer.get(), output.get());
        } else {
            timing = peru::makeObject<reelforge::CAnimationBasedRenderTiming>(renderer.get());
        }
        timing->start();
        // As the preview's render thread: wait the delay, plus a millisecond every pass.
        // A pass that steps no frame prints nothing.
        long count = 0;
        long shown = 0;
        while (frameLimit < 0 || count < frameLimit) {
            if (!timing->next()) break;
            timing->render();
            const double delay = timing->getDelay();
            if (renderer->steps != shown) {
                ++count;
                shown = renderer->steps;
                std::printf("%ld %.6f %.6f\n", count, renderer->getTime(), delay);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1) +
                                        std::chrono::duration<double>(std::clamp(delay, 0.0, 1.0)));
        }
        const std::string pacing = output ? std::string("audio on ") + output->getOutputName() : "clock";
        timing = nullptr;
        if (output) output->close();
        renderer->close();
        std::printf("%ld frames paced by %s\n", count, pacing.c_str());
    } catch (const reelforge::CError& error) {
        std::fprintf(stderr, "time-render: error %d: %s\n", error.getCode(), error.what());
        return 1;
    }
    return 0;
}

}  // namespace reelforge_cli
