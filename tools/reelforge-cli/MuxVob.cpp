// mux-vob: multiplexes MPEG-2 video and MPEG audio elementary streams into
// the title VOB files of title set 1 (VTS_01_1.VOB, VTS_01_2.VOB, ...), one
// cell, and prints one line per VOB file written.
//
//   reelforge-cli mux-vob --out <folder> [--limit <bytes>] <video.m2v> [<audio.mp2> ...]
//
// --limit lowers the size at which a title VOB file is split (tests use it).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/string/String.h"
#include "dvd/Error.h"
#include "dvd/FileInStream.h"
#include "dvd/M2VPacketSource.h"
#include "dvd/MPAPacketSource.h"
#include "dvd/disc/CellRecord.h"
#include "dvd/disc/FileAllocator.h"
#include "dvd/disc/Media.h"
#include "dvd/vob/DVDVobDestination.h"
#include "tools/reelforge-cli/Commands.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: reelforge-cli mux-vob --out <folder> [--limit <bytes>] <video.m2v> [<audio.mp2> ...]\n");
    return 2;
}

// For console output and plain file names. ASCII passes unchanged and each other UTF-16 unit
// becomes one '?', so a character stored as a surrogate pair shows as two.
std::string narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

std::u16string widen(const std::string& utf8) { return peru::toU16String(peru::String::fromUTF8(utf8)); }

}  // namespace

int reelforge_cli::muxVob(int argc, char** argv) {
    std::string folder;
    int64_t limit = dms::CDVDVobDestination::kFileSizeLimit;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            folder = argv[++i];
        } else if (std::strcmp(argv[i], "--limit") == 0 && i + 1 < argc) {
            char* end = nullptr;
            // Base 0 also takes hexadecimal and octal, so 0x100000 means 1048576. Text after the
            // number, an empty value or a limit below 4096 leads to the usage message.
            limit = std::strtoll(argv[++i], &end, 0);
            if (!end || *end || limit < 4096) return usage();
        } else if (argv[i][0] == '-') {
            return usage();
        } else {
            inputs.emplace_back(argv[i]);
        }
    }
    // Nine inputs at most: the video and up to eight audio streams.
    if (folder.empty() || inputs.empty() || inputs.size() > 9) return usage();

    try {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        auto media = peru::P<dms::CDVDMedia>::adopt(new dms::CDVDMedia());
        // The order of the arguments decides the role: the first is the video, and input k becomes
        // audio stream k - 1, so the first audio file is stream 0.
        for (size_t k = 0; k < inputs.size(); ++k) {
            auto input = peru::P<dms::CFileInStream>::adopt(new dms::CFileInStream(widen(inputs[k])));
            if (k == 0) {
                auto video = peru::P<dms::CM2VPacketSource>::adopt(new dms::CM2VPacketSource(
                    dms::SFract(), 0.0, input.get(), true, dms::CM2VPacketSource::kEndCodeEnsure, peru::String("en"),
                    dms::kCodecMpeg2Video));
                media->setStream(dms::kKindVideo, video.get(), 0);
            } else {
                auto audio = peru::P<dms::CMPAPacketSource>::adopt(
                    new dms::CMPAPacketSource(dms::SFract(), 0.0, input.get(), 0, peru::String("en")));
                media->setStream(dms::kKindAudio, audio.get(), static_cast<int32_t>(k - 1));
            }
        }
        auto allocator = peru::P<dms::CStdFileAllocator>::adopt(new dms::CStdFileAllocator(folder));
        // The 1 is the title set number, the same one the file names are built with below.
        auto destination =
            peru::P<dms::CDVDVobDestination>::adopt(new dms::CDVDVobDestination(allocator.get(), 1, limit));
        destination->startTitleVobs();
        // Handed to the task empty and read again at the end, where its vobus and duration make up
        // the summary line.
        auto cell = peru::P<dms::SCellRecord>::adopt(new dms::SCellRecord());
        // The title VOBs have to be started before media is added. Creating the task does not yet
        // run it; execute does, and finishVob follows when it has returned.
        peru::P<dms::CTask> task = destination->createAddMediaTask(nullptr, media.get(), cell.get());
        task->execute();
        destination->finishVob();
        // Taken after finishVob, when the last title file is settled, and used as the highest file
        // number to list.
        int32_t files = destination->getFileIndex();
        destination->close();
        // The title set's menu VOB stays empty here.
        std::filesystem::path menuVob = std::filesystem::path(folder) / "VTS_01_0.VOB";
        // On error this file_size overload answers the largest value instead of throwing, so a
        // menu file that does not exist is not mistaken for an empty one.
        if (std::filesystem::file_size(menuVob, ec) == 0) std::filesystem::remove(menuVob, ec);
        // Title files are numbered from 1; number 0 is the menu file handled above. An unreadable
        // size is printed as -1 and does not end the listing.
        for (int32_t f = 1; f <= files; ++f) {
            std::string name = narrow(dms::vobFileName(1, f));
            std::printf("%s %lld\n", name.c_str(),
                        static_cast<long long>(std::filesystem::file_size(std::filesystem::path(folder) / name, ec)));
        }
        std::printf("vobus %zu duration %.6f\n", cell->vobus.size(), cell->duration);
        return 0;
    } catch (const dms::CError& e) {
        std::fprintf(stderr, "mux-vob: error %d: %s\n", e.getCode(), narrow(e.getMessage()).c_str());
        return 1;
    }
}
