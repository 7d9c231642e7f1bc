// Shared pieces of the engine client's tests: the built engine and the
// stand-in library, short clips and sounds made once per test program with
// ffmpeg, and what ffprobe says about them.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "appbase/tests/TestSupport.h"
#include "appbase/wxutil/LocaleManager.h"

namespace mediatest {

inline const char* const kEngine = REELFORGE_PLUGIN_PATH;
inline const char* const kFakeEngine = FAKE_ENGINE_PATH;

// Media files below one folder that lives as long as the test program.
class CClips {
public:
    static CClips& get() {
        static CClips clips;
        return clips;
    }
    // Made on first use with "ffmpeg -y <arguments> <file>".
    std::string file(const std::string& name, const std::string& arguments) {
        const std::string path = m_folder / name;
        if (m_made.count(name) == 0) {
            const std::string command =
                "ffmpeg -hide_banner -loglevel error -y " + arguments + " '" + path + "' 2>&1";
            const std::string output = vltest::commandOutput(command);
            EXPECT_EQ(output, "") << command;
            m_made[name] = true;
        }
        return path;
    }
    std::string folder() const { return m_folder.path(); }

    // 5 s of 640 x 360 test pattern at 25 fps with a sine tone.
    std::string wideClip() {
        return file("wide.mp4",
                    "-f lavfi -i testsrc=size=640x360:rate=25:duration=5 -f lavfi -i sine=frequency=440:duration=5 "
                    "-c:v mpeg4 -q:v 5 -c:a aac -shortest");
    }
    std::string narrowClip() {
        return file("narrow.mp4", "-f lavfi -i testsrc=size=640x480:rate=25:duration=2 -c:v mpeg4 -q:v 5");
    }
    std::string silentClip() {
        return file("silent.mp4", "-f lavfi -i testsrc=size=320x240:rate=25:duration=2 -c:v mpeg4 -q:v 5");
    }
    std::string sound(double seconds) {
        const std::string text = std::to_string(seconds);
        return file("sine-" + text + ".wav", "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=" + text);
    }
    std::string randomBytes() {
        const std::string path = m_folder / "noise.mp4";
        if (m_made.count("noise") == 0) {
            vltest::commandOutput("head -c 20000 /dev/urandom > '" + path + "'");
            m_made["noise"] = true;
        }
        return path;
    }

private:
    vltest::CTempFolder m_folder;
    std::map<std::string, bool> m_made;
};

// One stream's or the format's fields as ffprobe's JSON names them.
struct SProbe {
    std::map<std::string, std::string> video, audio, format;
    double number(const std::map<std::string, std::string>& fields, const std::string& name) const {
        auto at = fields.find(name);
        return at == fields.end() ? -1.0 : std::atof(at->second.c_str());
    }
};

inline SProbe probe(const std::string& file) {
    const std::string json =
        vltest::commandOutput("ffprobe -v error -show_streams -show_format -of json '" + file + "'");
    SProbe result;
    // Each stream object starts at its "index"; the format object at "format".
    const size_t formatAt = json.find("\"format\"");
    std::string streams = json.substr(0, formatAt);
    const std::string format = formatAt == std::string::npos ? std::string() : json.substr(formatAt);
    const std::regex field("\"([a-z_]+)\": (\"([^\"]*)\"|([-0-9.]+))");
    auto fieldsOf = [&](const std::string& text) {
        std::map<std::string, std::string> out;
        for (std::sregex_iterator it(text.begin(), text.end(), field), end; it != end; ++it) {
            const std::string value = (*it)[3].matched ? (*it)[3].str() : (*it)[4].str();
            out.emplace((*it)[1].str(), value);
        }
        return out;
    };
    size_t start = streams.find("\"index\"");
    while (start != std::string::npos) {
        const size_t next = streams.find("\"index\"", start + 1);
        const auto fields = fieldsOf(streams.substr(start, next == std::string::npos ? std::string::npos : next - start));
        auto type = fields.find("codec_type");
        if (type != fields.end() && type->second == "video" && result.video.empty()) result.video = fields;
        if (type != fields.end() && type->second == "audio" && result.audio.empty()) result.audio = fields;
        start = next;
    }
    result.format = fieldsOf(format);
    return result;
}

// The services object asks the application's localizer for its texts.
inline const bool g_localizer = wxutil::installStringLocalizer();

// Made before any test moves TMPDIR to a folder of its own.
inline CClips& g_clips = CClips::get();

}  // namespace mediatest
