// Commands over the engine's themes and packs: the sorted lists of a folder and the
// conversion of a job into content XML by one theme.
#include "engine/themes/PacksEnumeration.h"
#include "engine/themes/ThemesEnumeration.h"
#include "engine/core/Utilities.h"
#include "tools/reelforge-cli/Commands.h"
#include "tools/reelforge-cli/EngineLibrary.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace reelforge_cli {

namespace {

// [--lang <tag>] [folder]; false on bad usage.
bool parseListArguments(int argc, char** argv, std::string& folder, std::string& language) {
    // The defaults are written first, so both outputs are usable when no arguments follow. Since
    // folder is then already filled, hasFolder is what tells a given folder from the default.
    folder = productDataFolder("themes/dvd");
    language = "en-us";
    bool hasFolder = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--lang") == 0 && i + 1 < argc) {
            language = argv[++i];
        } else if (argv[i][0] != '-' && !hasFolder) {
            folder = argv[i];
            hasFolder = true;
        } else {
            // Reached by an unknown option, a second folder, or --lang as the last argument with
            // no tag after it.
            return false;
        }
    }
    return true;
}

// Gives text such as "320x240", or "none" when the theme reports no thumbnail, so the column is
// never empty.
std::string thumbnailText(reelforge::ITheme& theme) {
    SReelforgeBitmapInfo info{};
    if (!theme.getThumbnailInfo(&info)) return "none";
    return std::to_string(info.width) + "x" + std::to_string(info.height);
}

}  // namespace

// Prints one tab-separated line per theme: id, pack, name in the chosen language, thumbnail size.
// Returns 2 for bad arguments and 1 when the engine or the enumeration is unavailable.
int listThemes(int argc, char** argv) {
    std::string folder, language;
    if (!parseListArguments(argc, argv, folder, language)) {
        std::fprintf(stderr, "usage: reelforge-cli themes [--lang <tag>] [folder]\n");
        return 2;
    }
    reelforge::CReelforgeLibrary* rf = engineLibrary();
    if (!rf) return 1;
    reelforge::IThemesEnumeration* themes = rf->enumerateThemes(folder.c_str());
    if (!themes) return reportLastError(*rf);
    while (peru::P<reelforge::ITheme> theme = themes->next()) {
        std::printf("%s\t%s\t%s\t%s\n", theme->getId(), theme->getPack(), theme->getName(language.c_str()),
                    thumbnailText(*theme).c_str());
    }
    // The enumeration is a raw pointer and has to be released by hand, unlike the themes, which
    // the loop holds in peru::P.
    themes->release();
    return 0;
}

// Shares its argument parsing with listThemes, so the default folder and language are the same.
int listPacks(int argc, char** argv) {
    std::string folder, language;
    if (!parseListArguments(argc, argv, folder, language)) {
        std::fprintf(stderr, "usage: reelforge-cli packs [--lang <tag>] [folder]\n");
        return 2;
    }
    reelforge::CReelforgeLibrary* rf = engineLibrary();
    if (!rf) return 1;
    reelforge::IPacksEnumeration* packs = rf->enumeratePacks(folder.c_str());
    if (!packs) return reportLastError(*rf);
    while (peru::P<reelforge::IPack> pack = packs->next())
        std::printf("%s\t%s\n", pack->getId(), pack->getName(language.c_str()));
    packs->release();
    return 0;
}

int convertTheme(int argc, char** argv) {
    const char* positional[3] = {};
    int count = 0;
    const char* temporary = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--temp") == 0 && i + 1 < argc) {
            temporary = argv[++i];
        } else if (count < 3 && argv[i][0] != '-') {
            positional[count++] = argv[i];
        } else {
            // Setting -1 sends unknown options and a fourth positional argument to the same usage
            // message as too few arguments.
            count = -1;
            break;
        }
    }
    if (count != 3) {
        std::fprintf(stderr, "usage: reelforge-cli convert-theme <folder> <id> <job.xml> [--temp <folder>]\n");
        return 2;
    }
    // Opened before the engine is asked for, so an unreadable job fails early. Binary mode hands
    // the bytes on unchanged.
    std::ifstream in(positional[2], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "error: cannot read %s\n", positional[2]);
        return 1;
    }
    const std::string job{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Relative sources of the job are taken from its folder.
    char absolute[PATH_MAX];
    // realpath also resolves symbolic links, so a linked job takes its sources from the folder of
    // the real file. If it fails, the empty string becomes a null base at the convert call.
    const std::string baseURI =
        realpath(positional[2], absolute) ? reelforge::pathToFileURI(reelforge::getDirectoryPart(absolute)) : "";

    reelforge::CReelforgeLibrary* rf = engineLibrary();
    if (!rf) return 1;
    reelforge::IThemesEnumeration* themes = rf->enumerateThemes(positional[0]);
    if (!themes) return reportLastError(*rf);
    peru::P<reelforge::ITheme> theme;
    // Stops at the first theme whose id matches exactly, case included, or with a null theme once
    // the list runs out. The null case is told apart after the enumeration is released.
    while ((theme = themes->next()) && std::strcmp(theme->getId(), positional[1]) != 0) {
    }
    themes->release();
    if (!theme) {
        std::fprintf(stderr, "error: no theme %s in %s\n", positional[1], positional[0]);
        return 1;
    }
    // The text is printed while theme is still held, and this function does not free it. A null
    // result is reported as the library's last error.
    const char* content = theme->convert(job.c_str(), baseURI.empty() ? nullptr : baseURI.c_str(), temporary);
    if (!content) return reportLastError(*rf);
    std::fputs(content, stdout);
    return 0;
}

}  // namespace reelforge_cli
