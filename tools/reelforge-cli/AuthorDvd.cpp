// author-dvd: builds a whole VIDEO_TS folder from content XML whose clips and
// menu backgrounds name prepared elementary streams by "media-id":
//
//   reelforge-cli author-dvd --content <content.xml> --out <folder>
//                            --media <id>=<video.m2v>[,<audio.mp2>...] ...
//
// The content's structure (playlists, menus, intro, default play) becomes the
// disc model and its navigation; the display system comes from the content's
// "display-system". Prints the files written with their sizes.
#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/string/String.h"
#include "dvd/AuthoringFactory.h"
#include "dvd/Error.h"
#include "dvd/FileInStream.h"
#include "dvd/M2VPacketSource.h"
#include "dvd/MPAPacketSource.h"
#include "dvd/disc/DVDDisc.h"
#include "dvd/disc/FileAllocator.h"
#include "engine/encode/DVDStructureCompiler.h"
#include "engine/core/Error.h"
#include "engine/core/Utilities.h"
#include "tools/reelforge-cli/Commands.h"

namespace {

// Hands back 2 so that callers can write "return usage()". Exit status 2 stands for a bad command
// line; files, content or streams that fail give 1.
int usage() {
    std::fprintf(stderr,
                 "usage: reelforge-cli author-dvd --content <content.xml> --out <folder> "
                 "--media <id>=<video.m2v>[,<audio.mp2>...] ...\n");
    return 2;
}

// Each UTF-16 unit from 0x80 up becomes one '?', so a character stored as a surrogate pair shows
// as two.
std::string narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

std::u16string widen(const std::string& utf8) { return peru::toU16String(peru::String::fromUTF8(utf8)); }

// The result holds at least one part, and empty parts are kept: "a,,b" gives "a", "", "b", and an
// empty text gives one empty part. The caller relies on this to reject stray commas.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t at = 0;
    for (;;) {
        size_t end = text.find(separator, at);
        // At the last part end is npos, and substr cuts the oversized count down to what is left
        // of the text.
        parts.push_back(text.substr(at, end - at));
        if (end == std::string::npos) return parts;
        at = end + 1;
    }
}

// One clip's streams: the video first, then up to eight audio streams.
peru::P<dms::CDVDMedia> openMedia(const std::vector<std::string>& files) {
    auto media = peru::makeObject<dms::CDVDMedia>();
    for (size_t k = 0; k < files.size(); ++k) {
        auto input = peru::makeObject<dms::CFileInStream>(widen(files[k]));
        if (k == 0) {
            auto video = peru::makeObject<dms::CM2VPacketSource>(dms::SFract(), 0.0, input.get(), true,
                                                                 dms::CM2VPacketSource::kEndCodeEnsure,
                                                                 peru::String(""), dms::kCodecMpeg2Video);
            media->setStream(dms::kKindVideo, video.get(), 0);
        } else {
            auto audio = peru::makeObject<dms::CMPAPacketSource>(dms::SFract(), 0.0, input.get(), 0,
                                                                 peru::String("en"));
            // File 0 is the video, so file k becomes audio stream k - 1: with "v.m2v,a.mp2,b.mp2",
            // b.mp2 is audio stream 1.
            media->setStream(dms::kKindAudio, audio.get(), static_cast<int32_t>(k - 1));
        }
    }
    return media;
}

}  // namespace

// Clips are opened while the arguments are still being read, so a stream that fails to open ends
// the command with 1 even if --content or --out is missing as well. After that the content is
// compiled into the disc model, the model is written to the folder, and the folder is listed.
int reelforge_cli::authorDvd(int argc, char** argv) {
    std::string contentPath;
    std::string folder;
    reelforge::CDVDStructureCompiler::MediaMap media;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--content") == 0 && i + 1 < argc) {
            contentPath = argv[++i];
        } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            folder = argv[++i];
        } else if (std::strcmp(argv[i], "--media") == 0 && i + 1 < argc) {
            std::string spec = argv[++i];
            // Only the first '=' separates, so file names may contain one but an id may not.
            size_t eq = spec.find('=');
            if (eq == std::string::npos || eq == 0 || eq + 1 == spec.size()) return usage();
            std::vector<std::string> files = split(spec.substr(eq + 1), ',');
            // Nine files are one video and eight audio streams. A trailing comma, as in "v.m2v,",
            // leaves an empty name and is turned down here.
            if (files.size() > 9 || std::any_of(files.begin(), files.end(), [](auto& f) { return f.empty(); }))
                return usage();
            try {
                // An id given twice keeps the files of its last --media.
                media[spec.substr(0, eq)] = openMedia(files);
            } catch (const dms::CError& e) {
                std::fprintf(stderr, "author-dvd: error %d: %s\n", e.getCode(), narrow(e.getMessage()).c_str());
                return 1;
            }
        } else {
            return usage();
        }
    }
    if (contentPath.empty() || folder.empty()) return usage();

    TiXmlDocument document;
    if (!reelforge::tryLoadDocumentFile(document, contentPath)) {
        std::fprintf(stderr, "author-dvd: %s: %s\n", contentPath.c_str(), document.ErrorDesc());
        return 1;
    }
    try {
        const TiXmlElement* root = document.RootElement();
        const TiXmlElement* system = root ? root->FirstChildElement("display-system") : nullptr;
        // An empty document has no root, so root may be null here; the throw ends in the engine
        // handler below with status 1.
        if (!system) throw reelforge::CError(0, root, "display-system");
        peru::P<reelforge::CDisplaySystemInfo> display = reelforge::readDisplaySystem(system);

        auto disc = peru::makeObject<dms::CDVDDisc>();
        {
            // The inner block ends the compiler's life before the disc is created, so only the
            // disc model carries the result on.
            reelforge::CDVDStructureCompiler compiler(disc.get(), media, *display);
            compiler.compile(root);
        }
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        auto allocator = peru::makeObject<dms::CStdFileAllocator>(folder);
        auto factory = peru::makeObject<dms::CDVDAuthoringFactory>();
        // create is given just the allocator, so the factory is set on the disc before that call.
        disc->setAuthoringFactory(factory.get());
        disc->create(allocator.get(), nullptr);

        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
        // A directory iterator gives entries in no set order; sorting keeps the printed list the
        // same from run to run. The list covers whatever the folder holds, including files from
        // before.
        std::sort(files.begin(), files.end());
        for (const auto& f : files) {
            // With ec passed, file_size does not throw; an entry without a size, such as a
            // subfolder, prints as -1.
            std::printf("%s %lld\n", f.filename().c_str(),
                        static_cast<long long>(std::filesystem::file_size(f, ec)));
        }
        return 0;
    } catch (const reelforge::CError& e) {
        std::fprintf(stderr, "author-dvd: engine error %d: %s\n", e.getCode(), e.getWhat());
        return 1;
    } catch (const dms::CError& e) {
        // These messages are UTF-16, unlike the engine's, and go through narrow before printing.
        std::fprintf(stderr, "author-dvd: error %d: %s\n", e.getCode(), narrow(e.getMessage()).c_str());
        return 1;
    }
}
