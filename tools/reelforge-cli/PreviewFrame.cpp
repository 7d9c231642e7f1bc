// preview-frame: one frame of a preview entry of content XML, as the preview draws it: the
// entry's video (decoded straight to the output size with --mode 1) with the highlight of
// the selected button mixed in.
#include "tools/reelforge-cli/Commands.h"
#include "tools/reelforge-cli/FrameOutput.h"

#include "engine/media/ClipFactory.h"
#include "engine/core/Context.h"
#include "engine/core/DisplaySystemInfo.h"
#include "engine/core/Error.h"
#include "engine/core/Utilities.h"
#include "engine/preview/MixRenderer.h"
#include "engine/preview/PreviewAnimationFactory.h"
#include "engine/preview/PreviewEntries.h"

#include <tinyxml.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace reelforge_cli {

namespace {

// Draws a single frame of a preview entry into memory and saves it as a PNG, with no window and no
// playback clock. The content's display system supplies the frame size and rate; the entries are
// built from it and hand out a renderer for the chosen one. That renderer is stepped to the wanted
// frame and renders once into a picture chain, whose presented copy is made opaque and written.
// Menu and button have to be selected before the renderer is fetched and opened, and the figures
// printed are read before it is closed.
int previewFrameUsage() {
    std::fprintf(stderr,
                 "usage: reelforge-cli preview-frame <content.xml> [--entry <n>] [--button <id>] [--frame <n>]"
                 " [--size <w>x<h>] [--mode 0|1] --png <out>\n");
    return 2;
}

// Keeps the last presented picture.
class CPictureChain : public peru::CObject, public virtual reelforge::IBufferChain {
public:
    void setBufferSize(int32_t w, int32_t h) override {
        width = w;
        height = h;
        // Resizing also clears the back buffer to zero. For 720x576 it holds 720 * 576 * 4 =
        // 1658880 bytes, with no padding between rows.
        back.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
    }
    // Null until a size has been set, as an empty vector has no buffer to offer.
    uint8_t* getBackBuffer() override { return back.empty() ? nullptr : back.data(); }
    // A copy, not a swap: later drawing into the back buffer leaves the presented picture
    // unchanged, and front stays empty until the first present.
    void present() override { front = back; }

    int32_t width = 0, height = 0;
    std::vector<uint8_t> back, front;
};

}  // namespace

int previewFrame(int argc, char** argv) {
    const char* input = nullptr;
    const char* button = nullptr;
    std::string png;
    // Entry -1 means that none was given; the parser refuses negative numbers, so a user cannot
    // pass it. Frames count from 0, so the default of 1 is the second frame.
    long entry = -1, frame = 1, mode = 0;
    int32_t width = 0, height = 0;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        char* end = nullptr;
        if (std::strcmp(argv[i], "--entry") == 0 && hasValue) {
            entry = std::strtol(argv[++i], &end, 10);
            // strtol stops at the first character it cannot use, so "3x" leaves end at "x" and is
            // refused.
            if (*end || entry < 0) return previewFrameUsage();
        } else if (std::strcmp(argv[i], "--frame") == 0 && hasValue) {
            frame = std::strtol(argv[++i], &end, 10);
            if (*end || frame < 0) return previewFrameUsage();
        } else if (std::strcmp(argv[i], "--mode") == 0 && hasValue) {
            mode = std::strtol(argv[++i], &end, 10);
            if (*end) return previewFrameUsage();
        } else if (std::strcmp(argv[i], "--size") == 0 && hasValue) {
            if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0)
                return previewFrameUsage();
        } else if (std::strcmp(argv[i], "--button") == 0 && hasValue) {
            button = argv[++i];
        } else if (std::strcmp(argv[i], "--png") == 0 && hasValue) {
            png = argv[++i];
        } else if (!input && argv[i][0] != '-') {
            input = argv[i];
        } else {
            return previewFrameUsage();
        }
    }
    if (!input || png.empty()) return previewFrameUsage();

    try {
        TiXmlDocument document;
        reelforge::parseDocumentText(document, input, reelforge::readFileToString(input).c_str());
        const TiXmlElement* root = document.RootElement();
        const TiXmlElement* display = root ? root->FirstChildElement("display-system") : nullptr;
        // This also catches a document without a root, since display is then null too. The code
        // below can therefore use root unchecked.
        if (!display) throw reelforge::CError(0, root, "display-system");
        const peru::P<reelforge::CDisplaySystemInfo> system = reelforge::readDisplaySystem(display);
        // Width is 0 only when --size was not given, because the parser refuses zero. The two
        // values are set together, so testing one is enough.
        if (!width) {
            width = system->getWidth();
            height = system->getHeight();
        }
        char absolute[PATH_MAX];
        // When the path cannot be resolved the base stays empty and the command goes on.
        const std::string base =
            realpath(input, absolute) ? reelforge::pathToFileURI(reelforge::getDirectoryPart(absolute)) : "";

        auto store = peru::makeObject<reelforge::CClipFactory>();
        auto factory = peru::makeObject<reelforge::CPreviewAnimationFactory>(store.get(), nullptr, base.c_str(),
                                                                              reelforge::getDirectoryPart(png).c_str());
        factory->setMode(static_cast<int32_t>(mode));
        factory->setInfile(root->FirstChildElement("infile"));
        auto context = peru::makeObject<reelforge::CReelforgeContext>(0);
        auto chain = peru::makeObject<CPictureChain>();

        // The context, factory and chain are declared before the entries and the renderer, so on
        // leaving the block they are destroyed after the objects that work with them. Keep that
        // order when adding to the settings.
        reelforge::SEntrySettings settings;
        settings.context = context.get();
        settings.animationFactory = factory.get();
        settings.previewFactory = factory.get();
        settings.output = chain.get();
        settings.width = width;
        settings.height = height;
        settings.rateNumerator = system->getFrameRateNumerator();
        settings.rateDenominator = system->getFrameRateDenominator();
        reelforge::CPreviewEntries entries;
        // Two sizes are in play: the entries get the content's own display size here, while the
        // settings carry the output size. With --size 360x288 on 720x576 content, the first is
        // 720x576 and the second 360x288.
        entries.setFrameSize(system->getWidth(), system->getHeight());
        entries.build(root, settings);
        // Without --entry the first entry of type 1 is taken, or entry 0 when there is none of
        // that type.
        if (entry < 0) entry = entries.getEntryCountOfType(1) > 0 ? entries.getEntryOfType(1, 0) : 0;
        // Content with no entries ends here too, because 0 >= 0 holds.
        if (entry >= entries.getEntryCount()) {
            std::fprintf(stderr, "error: no entry %ld (%d entries)\n", entry, entries.getEntryCount());
            return 1;
        }
        entries.selectMenu(static_cast<int32_t>(entry));
        // The word "default" is passed on as a null id. Without --button no selection call is made
        // at all.
        if (button) entries.selectButton(std::strcmp(button, "default") == 0 ? nullptr : button);

        peru::P<reelforge::IAnimationRenderer> renderer;
        entries.getRenderer(static_cast<int32_t>(entry), renderer);
        renderer->open();
        bool stepped = false;
        // Frame n takes n + 1 steps: frame 0 calls next once, frame 1 twice. Only the last result
        // is kept, and it tells whether the wanted frame exists.
        for (long i = 0; i <= frame; ++i) stepped = renderer->next();
        if (!stepped) {
            std::fprintf(stderr, "error: entry %ld has no frame %ld\n", entry, frame);
            renderer->close();
            return 1;
        }
        // Rendering happens once, after the stepping, so the frames passed over are not drawn.
        renderer->render();
        const TiXmlElement* selected = entries.getCurrentButton();
        reelforge::SRect highlight;
        // Only a mix renderer has a highlight; for another kind of renderer the rectangle keeps
        // its initial value.
        if (auto* mix = dynamic_cast<reelforge::CMixRenderer*>(renderer.get())) highlight = mix->getHighlightRect();
        std::printf("entry %ld type %d size %dx%d time %.3f button %s highlight %d,%d,%d,%d\n", entry,
                    entries.getEntryType(static_cast<int32_t>(entry)), chain->width, chain->height,
                    renderer->getTime(), selected && selected->Attribute("id") ? selected->Attribute("id") : "-",
                    highlight.left, highlight.top, highlight.right, highlight.bottom);
        renderer->close();
        // The window shows colours only: the picture is written opaque.
        for (size_t i = 3; i < chain->front.size(); i += 4) chain->front[i] = 0xFF;
        // An empty front means that nothing was presented, and it is reported like a failed write.
        // The stride is width * 4 because the chain packs its rows tightly.
        if (chain->front.empty() ||
            !writeFramePicture(png, chain->front.data(), chain->width * 4, chain->width, chain->height, true)) {
            std::fprintf(stderr, "error: cannot write %s\n", png.c_str());
            return 1;
        }
        return 0;
    } catch (const reelforge::CError& error) {
        std::fprintf(stderr, "error %d: %s\n", error.getCode(), error.what());
        return 1;
    }
}

}  // namespace reelforge_cli
