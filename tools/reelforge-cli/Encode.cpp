// encode and encode-content: author a VIDEO_TS folder through the engine's
// encode export, from a job turned into content XML by a disc theme (as the
// application does), or from content XML itself:
//
//   reelforge-cli encode <job.xml> <folder> [--theme <id>] [--themes <folder>] [--capacity <bytes>]
//   reelforge-cli encode-content <content.xml> <folder> [--capacity <bytes>]
//
// Relative sources are taken from the document's folder. The theme's temporary
// files go to a folder of its own under $TMPDIR, removed at the end. Progress goes
// to stderr: "progress <percent>" lines and "encoding <clip id> <title> <video|audio>"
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

#include "engine/themes/ThemesEnumeration.h"
#include "engine/core/Utilities.h"
#include "tools/reelforge-cli/Commands.h"
#include "tools/reelforge-cli/EngineLibrary.h"

#include <unistd.h>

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

bool readText(const char* path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "error: cannot read %s: %s\n", path, std::strerror(errno));
        return false;
    }
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

}  // namespace

// A data folder of the product: beside the program, beside the editor in the build tree,
// or under share/vistalume of the install; the first that exists, else the first form.
std::string productDataFolder(const std::string& name) {
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    const std::string self = n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    const size_t slash = self.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string("./") : self.substr(0, slash + 1);
    const std::string candidates[] = {folder + name + "/", folder + "../editor/" + name + "/",
                                      folder + "../share/vistalume/" + name + "/"};
    std::error_code ec;
    for (const std::string& candidate : candidates) {
        if (std::filesystem::is_directory(candidate, ec)) return candidate;
    }
    return candidates[0];
}

namespace {

// A private folder under $TMPDIR, removed with everything in it when the run ends.
class CTemporaryFolder {
public:
    CTemporaryFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/reelforge-encode-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data())) m_path = name.data();
    }
    ~CTemporaryFolder() {
        std::error_code ec;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    CTemporaryFolder(const CTemporaryFolder&) = delete;
    CTemporaryFolder& operator=(const CTemporaryFolder&) = delete;
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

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
    std::string text;
    if (!readText(positional[0], text)) return 1;
    return encodeContentText(text, folderOf(positional[0]), positional[1], capacity);
}

int encodeJob(int argc, char** argv) {
    std::vector<const char*> positional;
    int64_t capacity = -1;
    std::string themeId = "simple";
    std::string themes = productDataFolder("themes/dvd");
    bool usable = true;
    for (int i = 1; i < argc && usable; ++i) {
        const bool more = i + 1 < argc;
        if (std::strcmp(argv[i], "--capacity") == 0 && more) {
            usable = readCapacity(argv[++i], capacity);
        } else if (std::strcmp(argv[i], "--theme") == 0 && more) {
            themeId = argv[++i];
        } else if (std::strcmp(argv[i], "--themes") == 0 && more) {
            themes = argv[++i];
        } else if (argv[i][0] != '-') {
            positional.push_back(argv[i]);
        } else {
            usable = false;
        }
    }
    if (!usable || positional.size() != 2) {
        std::fprintf(stderr,
                     "usage: reelforge-cli encode <job.xml> <folder> [--theme simple|nomenu] [--themes <folder>] "
                     "[--capacity <bytes>]\n");
        return 2;
    }
    std::string job;
    if (!readText(positional[0], job)) return 1;
    const std::string base = folderOf(positional[0]);

    reelforge::CReelforgeLibrary* rf = engineLibrary();
    if (!rf) return 1;
    reelforge::IThemesEnumeration* list = rf->enumerateThemes(themes.c_str());
    if (!list) return reportLastError(*rf);
    peru::P<reelforge::ITheme> theme;
    while ((theme = list->next()) && themeId != theme->getId()) {
    }
    list->release();
    if (!theme) {
        std::fprintf(stderr, "error: no theme %s in %s\n", themeId.c_str(), themes.c_str());
        return 1;
    }
    CTemporaryFolder temporary;
    if (temporary.path().empty()) {
        std::fprintf(stderr, "error: cannot make a temporary folder: %s\n", std::strerror(errno));
        return 1;
    }
    const std::string baseURI = reelforge::pathToFileURI(base);
    const char* content = theme->convert(job.c_str(), baseURI.c_str(), temporary.path().c_str());
    if (!content) return reportLastError(*rf);
    return encodeContentText(content, base, positional[1], capacity);
}

}  // namespace reelforge_cli
