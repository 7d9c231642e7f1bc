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
//
// SIGINT and SIGTERM stop a run through the engine's own abort: the progress callback
// answers 0, the engine removes its temporary files and partial disc, the folders the
// run made are removed, and the program ends with 128 + the signal's number.
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/Context.h"
#include "engine/core/Error.h"
#include "engine/core/Utilities.h"
#include "engine/encode/DVDDiscEncoder.h"
#include "engine/themes/ThemesEnumeration.h"
#include "tools/reelforge-cli/Commands.h"
#include "tools/reelforge-cli/EngineLibrary.h"

#include <tinyxml.h>
#include <unistd.h>

namespace reelforge_cli {

namespace {

// The signal that asked the run to stop; 0 while none did. Only the handler sets it.
volatile std::sig_atomic_t g_stopSignal = 0;

extern "C" void onStopSignal(int number) { g_stopSignal = number; }

// Catches SIGINT and SIGTERM for its lifetime, then restores what was there.
class CStopSignals {
public:
    CStopSignals() {
        struct sigaction action {};
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        // A second signal of the same kind ends the program at once, should the engine hang.
        action.sa_flags = SA_RESTART | SA_RESETHAND;
        sigaction(SIGINT, &action, &m_previousInt);
        sigaction(SIGTERM, &action, &m_previousTerm);
    }
    ~CStopSignals() {
        sigaction(SIGINT, &m_previousInt, nullptr);
        sigaction(SIGTERM, &m_previousTerm, nullptr);
    }
    CStopSignals(const CStopSignals&) = delete;
    CStopSignals& operator=(const CStopSignals&) = delete;

private:
    struct sigaction m_previousInt {};
    struct sigaction m_previousTerm {};
};

int stoppedStatus() { return 128 + static_cast<int>(g_stopSignal); }

// The folder levels that do not exist yet, deepest first: what making the folder creates.
std::vector<std::filesystem::path> missingLevels(const std::string& folder) {
    std::vector<std::filesystem::path> missing;
    std::error_code ec;
    std::filesystem::path level = std::filesystem::absolute(folder, ec).lexically_normal();
    if (ec) return missing;
    if (!level.has_filename()) level = level.parent_path();
    while (!level.empty() && !std::filesystem::exists(level, ec) && level != level.root_path()) {
        missing.push_back(level);
        level = level.parent_path();
    }
    return missing;
}

// Removes the folders a stopped run made; only empty ones, never anything the user had.
void removeMadeFolders(const std::vector<std::filesystem::path>& made) {
    for (const std::filesystem::path& level : made) {
        if (::rmdir(level.c_str()) != 0) break;
    }
}

struct SProgressState {
    int lastPercent = -1;
};

int printProgress(void* user, const SProgressInfo* info) {
    // Answering 0 is the engine's abort: it stops and removes what it wrote.
    if (g_stopSignal != 0) return 0;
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

// A data folder of the product: under share/vistalume of the install, beside the program,
// or beside the editor in the build tree; the first that exists, else the one beside the program.
std::string productDataFolder(const std::string& name) {
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    const std::string self = n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    const size_t slash = self.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string("./") : self.substr(0, slash + 1);
    const std::string candidates[] = {folder + "../share/vistalume/" + name + "/", folder + name + "/",
                                      folder + "../editor/" + name + "/"};
    std::error_code ec;
    for (const std::string& candidate : candidates) {
        if (std::filesystem::is_directory(candidate, ec)) return candidate;
    }
    return candidates[1];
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

namespace {

// Local path of a file source; empty for references and other schemes.
std::string sourcePath(const char* value, const std::string& base) {
    if (!value || !*value || value[0] == '#') return std::string();
    const std::string text = value;
    if (text.rfind("file:", 0) == 0) return reelforge::fileURIToPath(text);
    const size_t colon = text.find(':'), slash = text.find('/');
    if (colon != std::string::npos && (slash == std::string::npos || colon < slash)) return std::string();
    return text[0] == '/' ? text : base + text;
}

// Video files of a track list that are not there: the engine shows a placeholder picture
// in their place and goes on, so the user hears of them here.
void warnMissingClips(const TiXmlElement* parent, const std::string& base, bool sound) {
    for (const TiXmlElement* e = parent->FirstChildElement(); e; e = e->NextSiblingElement()) {
        const bool inSound = sound || e->ValueStr().find("audio") != std::string::npos;
        const std::string path = sourcePath(e->Attribute("src"), base);
        if (!path.empty() && !inSound && parent->ValueStr() == "track" && !endsWith(path, ".m3danim") &&
            !endsWith(path, ".xml")) {
            std::error_code ec;
            if (!std::filesystem::exists(path, ec)) {
                std::fprintf(stderr, "warning: clip %s is missing: a placeholder picture is shown in its place\n",
                             path.c_str());
            }
        }
        warnMissingClips(e, base, inSound);
    }
}

std::set<std::filesystem::path> folderEntries(const std::string& folder) {
    std::set<std::filesystem::path> entries;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) entries.insert(entry.path());
    return entries;
}

}  // namespace

// Runs the export on content text; prints the folder's files. Shared by the encoding commands.
int encodeContentText(const std::string& content, const std::string& base, const std::string& folder,
                      int64_t capacity) {
    reelforge::CReelforgeLibrary* rf = engineLibrary();
    if (!rf) return 1;
    {
        TiXmlDocument document;
        document.Parse(content.c_str());
        if (const TiXmlElement* root = document.RootElement()) warnMissingClips(root, base, false);
    }
    // An existing folder is used as it is; the engine checks that it can write there. A run
    // that fails takes away what it made: the files it added and the folders it created.
    const std::vector<std::filesystem::path> made = missingLevels(folder);
    const std::set<std::filesystem::path> before = folderEntries(folder);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        // Said as the engine says a folder it cannot write.
        std::fprintf(stderr, "error 9: output folder %s: cannot be made: %s\n", folder.c_str(), ec.message().c_str());
        removeMadeFolders(made);
        return 1;
    }
    SProgressState state;
    const bool done =
        g_stopSignal == 0 && rf->encode(content.c_str(), base.c_str(), folder.c_str(), capacity, printProgress, &state,
                                        nullptr);
    if (!done && g_stopSignal != 0) {
        if (reelforge::IError* error = rf->getLastError()) error->destroy();
        removeMadeFolders(made);
        std::fprintf(stderr, "stopped by signal %d\n", static_cast<int>(g_stopSignal));
        return stoppedStatus();
    }
    if (!done) {
        const int status = reportLastError(*rf);
        for (const auto& entry : folderEntries(folder)) {
            if (!before.count(entry)) std::filesystem::remove_all(entry, ec);
        }
        removeMadeFolders(made);
        return status;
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
    CStopSignals signals;
    return encodeContentText(text, folderOf(positional[0]), positional[1], capacity);
}

// Turns a job into content text with a theme of a themes folder (the temporary folder
// names the raw tracks' files); false after saying why.
bool convertJobFile(const char* jobPath, const std::string& themeId, const std::string& themes,
                    const std::string& temporary, std::string& content, std::string& base) {
    std::string job;
    if (!readText(jobPath, job)) return false;
    base = folderOf(jobPath);
    reelforge::CReelforgeLibrary* rf = engineLibrary();
    if (!rf) return false;
    reelforge::IThemesEnumeration* list = rf->enumerateThemes(themes.c_str());
    if (!list) return reportLastError(*rf), false;
    peru::P<reelforge::ITheme> theme;
    while ((theme = list->next()) && themeId != theme->getId()) {
    }
    list->release();
    if (!theme) {
        std::fprintf(stderr, "error: no theme %s in %s\n", themeId.c_str(), themes.c_str());
        return false;
    }
    const std::string baseURI = reelforge::pathToFileURI(base);
    const char* converted = theme->convert(job.c_str(), baseURI.c_str(), temporary.c_str());
    if (!converted) return reportLastError(*rf), false;
    content = converted;
    return true;
}

// The running time the disc encoder shares a capacity over for this content: every
// clip's and menu's video, or all their sound when that is longer.
bool contentRunningTime(const std::string& content, const std::string& base, double& seconds) {
    try {
        auto context = peru::makeObject<reelforge::CReelforgeContext>(0);
        auto encoder = peru::makeObject<reelforge::CDVDDiscEncoder>(context.get(), content.c_str(), base.c_str());
        seconds = encoder->getDiscDuration();
        return true;
    } catch (const reelforge::CError& error) {
        std::fprintf(stderr, "error %d: %s\n", error.getCode(), error.getWhat());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "error: %s\n", error.what());
    }
    return false;
}

// The running time of a job through a theme, or of content text (theme empty).
bool runningTimeOf(const char* path, const std::string& themeId, const std::string& themes, double& seconds) {
    std::string content, base;
    if (themeId.empty()) {
        if (!readText(path, content)) return false;
        base = folderOf(path);
        return contentRunningTime(content, base, seconds);
    }
    CTemporaryFolder temporary;
    if (temporary.path().empty()) {
        std::fprintf(stderr, "error: cannot make a temporary folder: %s\n", std::strerror(errno));
        return false;
    }
    return convertJobFile(path, themeId, themes, temporary.path(), content, base) &&
           contentRunningTime(content, base, seconds);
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
    // From here on a signal stops the run through the engine, so nothing is left behind.
    CStopSignals signals;
    CTemporaryFolder temporary;
    if (temporary.path().empty()) {
        std::fprintf(stderr, "error: cannot make a temporary folder: %s\n", std::strerror(errno));
        return 1;
    }
    std::string content, base;
    if (!convertJobFile(positional[0], themeId, themes, temporary.path(), content, base)) return 1;
    return encodeContentText(content, base, positional[1], capacity);
}

}  // namespace reelforge_cli
