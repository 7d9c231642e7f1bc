// Short clips of the kinds users bring (H.264 with AAC in MP4, MPEG-2 program
// stream, MJPEG in AVI, a clip without sound), under names that a path or a
// URI must carry with care: spaces, '#', '%' and letters beyond ASCII.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "appbase/tests/TestSupport.h"

namespace cliptest {

struct SClipKind {
    std::string name;
    // ffmpeg's arguments before the output file.
    std::string arguments;
    double seconds;
    bool sound;
};

inline const std::vector<SClipKind>& clipKinds() {
    static const std::vector<SClipKind> kinds = {
        // testsrc's RGB makes x264 choose its 4:4:4 profile.
        {"holiday clip.mp4",
         "-f lavfi -i testsrc=size=320x180:rate=25 -f lavfi -i sine -t 2 -c:v libx264 -c:a aac", 2.0, true},
        {"take #2 50%.mpg",
         "-f lavfi -i testsrc=size=320x180:rate=25 -f lavfi -i sine -t 2 -c:v mpeg2video -c:a mp2 -f vob", 2.0,
         true},
        {"café crème.avi",
         "-f lavfi -i testsrc=size=320x180:rate=25 -f lavfi -i sine -t 2 -c:v mjpeg -c:a pcm_s16le", 2.0, true},
        {"stumm 無音.mp4", "-f lavfi -i testsrc=size=320x180:rate=25 -t 2 -c:v libx264 -pix_fmt yuv420p -an", 2.0,
         false},
    };
    return kinds;
}

// The clip made in the folder, unless it is there already.
inline std::string makeClip(const std::string& folder, const SClipKind& kind) {
    std::filesystem::create_directories(folder);
    const std::string path = (std::filesystem::path(folder) / kind.name).string();
    if (std::filesystem::exists(path)) return path;
    const std::string command =
        "ffmpeg -hide_banner -loglevel error -y " + kind.arguments + " '" + path + "' 2>&1";
    EXPECT_EQ(vltest::commandOutput(command), "") << command;
    return path;
}

}  // namespace cliptest
