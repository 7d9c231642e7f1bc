// encode-content: authors a VIDEO_TS folder from engine content XML through the
// engine's encode export, as the application does after its theme conversion:
//
//   reelforge-cli encode-content <content.xml> <folder> [--capacity <bytes>]
//
// Relative sources are taken from the content file's folder. Progress goes to
// stderr: "progress <percent>" lines and "encoding <clip id> <title> <video|audio>"
// for each stream the encoder starts. Prints the files of the folder with their sizes.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/reelforge-cli/Commands.h"
#include "tools/reelforge-cli/EngineLibrary.h"

namespace reelforge_cli {

namespace {

struct SProgressState {
    int lastPercent = -1;
};

int printProgress(void* user, const SProgressInfo* info) {
    auto* state = static_cast<SProgressState*>(user);
    if (info->kind == 2) {
        std::fprintf(stderr, "encoding %s %s %s\n", reinterpret_cast<const char*>(info->values[0]),
                     reinterpret_cast<const char*>(info->values[1]), reinterpret_cast<const char*>(info->values[2]));
    } else if (info->kind == 0) {
        const int percent = static_cast<int>(info->progress * 100.0);
        if (percent != state->lastPercent) {
            state->lastPercent = percent;
            std::fprintf(stderr, "progress %d\n", percent);
        }
    }
    return 1;
}

bool readCapacity(const char* text, int64_t& capacity) {
    char* end = nullptr;
    errno = 0;
    capacity = std::strtoll(text, &end, 10);
    return end != text && *end == '\0' && errno == 0;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    if (folder.empty()) folder = "/";
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
    return (ec ? folder : absolute.string()) + "/";
}

}  // namespace

// Runs the export on content text; prints the folder's files. Shared by the encoding commands.
int encodeContentText(const std::string& content, const std::string& base, const std::string& folder,
                      int64_t capacity) {
    reelforge::CReelforgeLibrary* rf = engineLibrary();
    if (!rf) return 1;
    // An existing folder is used as it is; one that cannot be made is the engine's to report.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    SProgressState state;
    if (!rf->encode(content.c_str(), base.c_str(), folder.c_str(), capacity, printProgress, &state, nullptr)) {
        return reportLastError(*rf);
    }
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        std::printf("%s %" PRIuMAX "\n", f.filename().c_str(), static_cast<uintmax_t>(std::filesystem::file_size(f, ec)));
    }
    return 0;
}

int encodeContent(int argc, char** argv) {
    std::vector<const char*> positional;
    int64_t capacity = -1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--capacity") == 0 && i + 1 < argc) {
            if (!readCapacity(argv[++i], capacity)) positional.clear(), positional.resize(3);
        } else {
            positional.push_back(argv[i]);
        }
    }
    if (positional.size() != 2 || !positional[0] || !positional[1]) {
        std::fprintf(stderr, "usage: reelforge-cli encode-content <content.xml> <folder> [--capacity <bytes>]\n");
        return 2;
    }
    std::ifstream in(positional[0], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "error: cannot read %s: %s\n", positional[0], std::strerror(errno));
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return encodeContentText(text.str(), folderOf(positional[0]), positional[1], capacity);
}

}  // namespace reelforge_cli
