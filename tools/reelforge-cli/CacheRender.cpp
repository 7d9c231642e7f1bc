// cache-render: plays an animation through the preview's frame cache: the first pass
// renders the source while encoding it into "previewcache<n>.m2v" in the cache folder,
// later passes play that file.
//
//   reelforge-cli cache-render <animation.xml|file.m3danim> <cache-folder> [--passes <n>]
//                 [--size <w>x<h>] [--rate <n>/<d>] [--software] [--keep <copy.m2v>]
//
// Prints per pass "pass <i>: <frames> frames, caching <yes|no>, progress <reports>, file
// <name>", then "removed <name>" once the cache is gone and its file with it. --keep
// copies the cache file before that. An XML
// document is a picture element ("video", "videotracklist", ...); its relative "src"
// values are taken from its folder.
#include "engine/media/ClipFactory.h"
#include "engine/core/Error.h"
#include "engine/preview/FrameCaches.h"
#include "engine/core/RendererFactory.h"
#include "engine/core/Utilities.h"
#include "engine/anim/CompleteAnimationFactory.h"
#include "render3d/dx9/Error.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "tools/reelforge-cli/Commands.h"

namespace reelforge_cli {

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: reelforge-cli cache-render <animation.xml|file.m3danim> <cache-folder> [--passes <n>]\n"
                 "       [--size <w>x<h>] [--rate <n>/<d>] [--software] [--keep <copy.m2v>]\n");
    return 2;
}

// Counts what the cache reports during one pass.
class CPassListener : public peru::CObject, public virtual reelforge::IAutoCacheListener {
public:
    void onCacheState(bool) override {}
    void onCacheProgress(double) override { ++progress; }
    void onCacheFinished() override {}
    int progress = 0;
};

// Holds the framework instance the cache encodes in.
struct SFramework {
    SFramework() {
        if (plexo_create(&context) != PLEXO_OK) throw reelforge::CError(11, 0, "plexo_create");
        plexo_loadPluginModule(context, "ffmpeg05");
    }
    ~SFramework() { plexo_destroy(context); }
    PlexoContext* context = nullptr;
};

}  // namespace

int cacheRender(int argc, char** argv) {
    std::string input, folder, keep;
    int passes = 2;
    int width = 320, height = 240, rateNumerator = 25, rateDenominator = 1;
    bool software = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        char tail = 0;
        if (a == "--passes" && more) {
            char* end = nullptr;
            const long n = std::strtol(argv[++i], &end, 10);
            if (*end || n < 1 || n > 100) return usage();
            passes = static_cast<int>(n);
        } else if (a == "--size" && more) {
            if (std::sscanf(argv[++i], "%dx%d%c", &width, &height, &tail) != 2 || width < 1 || height < 1 ||
                width > 8192 || height > 8192)
                return usage();
        } else if (a == "--rate" && more) {
            if (std::sscanf(argv[++i], "%d/%d%c", &rateNumerator, &rateDenominator, &tail) != 2 ||
                rateNumerator < 1 || rateDenominator < 1)
                return usage();
        } else if (a == "--keep" && more) {
            keep = argv[++i];
        } else if (a == "--software") {
            software = true;
        } else if (!a.empty() && a[0] != '-' && input.empty()) {
            input = a;
        } else if (!a.empty() && a[0] != '-' && folder.empty()) {
            folder = a;
        } else {
            return usage();
        }
    }
    if (input.empty() || folder.empty()) return usage();

    try {
        reelforge::setGraphicsAdapterChoice(software ? 1 : 0);
        const std::string path = absolutePath(input);
        TiXmlElement holder("holder");
        if (endsWith(path, ".m3danim")) {
            TiXmlElement video("video");
            video.SetAttribute("src", path);
            holder.InsertEndChild(video);
        } else {
            TiXmlDocument document;
            const std::string text = reelforge::readFileToString(path);
            if (!reelforge::tryParseDocumentText(document, text.c_str()) || !document.RootElement())
                throw reelforge::CError(5, 0, &document, path.c_str(), "XML Error", nullptr);
            // Held in a wrapper so that the root's own "src" is resolved as well.
            holder.InsertEndChild(*document.RootElement());
            reelforge::resolveRelativeSources(&holder, reelforge::getDirectoryPart(path));
        }
        if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
            throw reelforge::CError(9, errno, folder.c_str());

        SFramework framework;
        auto clips = peru::makeObject<reelforge::CClipFactory>();
        auto pictures = peru::makeObject<reelforge::CCompleteAnimationFactory>(clips.get(), "", nullptr);
        peru::P<reelforge::IAnimationExtractor> source;
        pictures->createFromXML(source, nullptr, width, height, rateNumerator, rateDenominator, 1, 1,
                                holder.FirstChildElement());
        auto listener = peru::makeObject<CPassListener>();
        auto cache = reelforge::CAutoCacheExtractor::createInFolder(nullptr, framework.context, folder, source.get(),
                                                                    clips.get(), listener.get());
        const std::string name = cache->getFileName();
        cache->open();
        for (int pass = 1; pass <= passes; ++pass) {
            if (pass > 1) cache->rewind();
            listener->progress = 0;
            const bool caching = cache->isCaching();
            int frames = 0;
            while (cache->next()) {
                const uint8_t* pixels = nullptr;
                int32_t stride = 0;
                cache->getFrameBuffer(pixels, stride);
                cache->releaseFrameBuffer();
                ++frames;
            }
            std::printf("pass %d: %d frames, caching %s, progress %d, file %s\n", pass, frames,
                        caching ? "yes" : "no", listener->progress, name.c_str());
            std::fflush(stdout);
        }
        cache->close();
        if (!keep.empty()) {
            std::filesystem::copy_file(reelforge::fileURIToPath(name), keep,
                                       std::filesystem::copy_options::overwrite_existing);
        }
        cache = nullptr;
        struct stat info;
        if (::stat(reelforge::fileURIToPath(name).c_str(), &info) != 0) std::printf("removed %s\n", name.c_str());
        return 0;
    } catch (const reelforge::CError& e) {
        std::fprintf(stderr, "cache-render: error %d: %s %s\n", int(e.getCode()), e.getWhat(), e.getString());
    } catch (const m3d::dx9::CError& e) {
        std::fprintf(stderr, "cache-render: device error 0x%08x %s\n", unsigned(e.getCode()), e.getText().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cache-render: %s\n", e.what());
    }
    return 1;
}

}  // namespace reelforge_cli
