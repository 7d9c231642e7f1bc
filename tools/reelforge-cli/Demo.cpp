// The main job of the set-up command: generates pictures and a tone, writes the built-in
// sample job and does with it what the engine can do, through its exports.
#include "engine/DisplaySystemInfo.h"
#include "tools/reelforge-cli/Commands.h"
#include "tools/reelforge-cli/EngineLibrary.h"

#include <FreeImage.h>
#include <tinyxml.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace reelforge_cli {

namespace {

constexpr int kPictureCount = 3;
constexpr double kSecondsPerPicture = 5.0;
constexpr int32_t kToneRate = 48000;
constexpr int64_t kDiscCapacity = 4700000000LL;

bool makeFolder(const std::string& path) {
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Writes through a temporary file beside the target, then renames it.
bool commit(const std::string& temporary, const std::string& path, bool written) {
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

bool writeBytes(const std::string& path, const void* data, size_t size) {
    const std::string temporary = path + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(data, 1, size, file) == size;
    return commit(temporary, path, std::fclose(file) == 0 && written);
}

// A 720 x 576 picture: a diagonal gradient in the picture's own colour, with a light band.
bool writePicture(const std::string& path, int index) {
    const int width = 720, height = 576;
    FIBITMAP* bitmap = FreeImage_Allocate(width, height, 24, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
    if (!bitmap) return false;
    const int hue[kPictureCount][3] = {{220, 80, 40}, {40, 160, 90}, {50, 90, 210}};
    for (int y = 0; y < height; ++y) {
        BYTE* row = FreeImage_GetScanLine(bitmap, height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const double t = (x + y) / double(width + height);
            const bool band = std::abs(y - height / 2) < 24;
            for (int c = 0; c < 3; ++c) {
                const double v = band ? 235.0 : hue[index][c] * (0.35 + 0.65 * t);
                // FreeImage rows are B, G, R on little-endian machines.
                row[x * 3 + (2 - c)] = static_cast<BYTE>(v);
            }
        }
    }
    const std::string temporary = path + ".part";
    const bool saved = FreeImage_Save(FIF_PNG, bitmap, temporary.c_str(), PNG_DEFAULT) != 0;
    FreeImage_Unload(bitmap);
    return commit(temporary, path, saved);
}

void putLE(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A 440 Hz tone, 16-bit stereo PCM, fading in and out over a tenth of a second.
bool writeTone(const std::string& path, double seconds) {
    const uint32_t frames = static_cast<uint32_t>(seconds * kToneRate);
    const uint32_t dataBytes = frames * 4;
    std::vector<uint8_t> wav;
    wav.reserve(44 + dataBytes);
    wav.insert(wav.end(), {'R', 'I', 'F', 'F'});
    putLE(wav, 36 + dataBytes, 4);
    wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    putLE(wav, 16, 4);
    putLE(wav, 1, 2);
    putLE(wav, 2, 2);
    putLE(wav, kToneRate, 4);
    putLE(wav, kToneRate * 4, 4);
    putLE(wav, 4, 2);
    putLE(wav, 16, 2);
    wav.insert(wav.end(), {'d', 'a', 't', 'a'});
    putLE(wav, dataBytes, 4);
    const double fade = 0.1 * kToneRate;
    for (uint32_t i = 0; i < frames; ++i) {
        const double envelope = std::min({1.0, i / fade, (frames - i) / fade});
        const auto sample = static_cast<int16_t>(std::lround(8000.0 * envelope * std::sin(2 * M_PI * 440.0 * i / kToneRate)));
        putLE(wav, static_cast<uint16_t>(sample), 2);
        putLE(wav, static_cast<uint16_t>(sample), 2);
    }
    return writeBytes(path, wav.data(), wav.size());
}

// The built-in sample job: one slideshow clip of the pictures over the tone, played once.
std::string sampleJob(double seconds) {
    TiXmlDocument job;
    auto* root = new TiXmlElement("reelforge-content");
    job.LinkEndChild(root);
    auto* display = new TiXmlElement("display-system");
    display->SetAttribute("format", "dvd");
    display->SetAttribute("norm", "pal");
    display->SetAttribute("aspect-ratio", "16:9");
    root->LinkEndChild(display);
    auto* infile = new TiXmlElement("infile");
    auto* tone = new TiXmlElement("audio");
    tone->SetAttribute("id", "tone");
    tone->SetAttribute("title", "Tone");
    tone->SetAttribute("src", "tone.wav");
    infile->LinkEndChild(tone);
    root->LinkEndChild(infile);
    auto* clips = new TiXmlElement("clips");
    auto* clip = new TiXmlElement("clip");
    clip->SetAttribute("id", "slideshow");
    clip->SetAttribute("title", "Demo slideshow");
    auto* video = new TiXmlElement("video");
    video->SetDoubleAttribute("duration", seconds);
    for (int i = 0; i < kPictureCount; ++i) {
        auto* picture = new TiXmlElement("picture");
        picture->SetAttribute("src", "picture" + std::to_string(i + 1) + ".png");
        picture->SetDoubleAttribute("duration", kSecondsPerPicture);
        video->LinkEndChild(picture);
    }
    clip->LinkEndChild(video);
    auto* audio = new TiXmlElement("audio");
    audio->SetAttribute("src", "#tone");
    clip->LinkEndChild(audio);
    clips->LinkEndChild(clip);
    root->LinkEndChild(clips);
    auto* playlists = new TiXmlElement("playlists");
    auto* playlist = new TiXmlElement("playlist");
    playlist->SetAttribute("id", "main");
    auto* play = new TiXmlElement("play");
    play->SetAttribute("clip", "slideshow");
    playlist->LinkEndChild(play);
    playlists->LinkEndChild(playlist);
    root->LinkEndChild(playlists);
    auto* label = new TiXmlElement("label");
    label->LinkEndChild(new TiXmlText("VISTALUME DEMO"));
    root->LinkEndChild(label);
    TiXmlPrinter printer;
    printer.SetIndent("\t");
    job.Accept(&printer);
    return printer.Str();
}

int fail(const std::string& what) {
    std::fprintf(stderr, "error: %s: %s\n", what.c_str(), std::strerror(errno));
    return 1;
}

}  // namespace

int demo(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: reelforge-cli demo <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    if (!makeFolder(folder)) return fail("cannot make " + folder);
    reelforge::CReelforgeLibrary* rf = engineLibrary();
    if (!rf) return 1;

    for (int i = 0; i < kPictureCount; ++i) {
        const std::string path = folder + "/picture" + std::to_string(i + 1) + ".png";
        if (!writePicture(path, i)) return fail("cannot write " + path);
        std::printf("picture %s\n", path.c_str());
    }
    const double seconds = kPictureCount * kSecondsPerPicture;
    const std::string tonePath = folder + "/tone.wav";
    if (!writeTone(tonePath, seconds)) return fail("cannot write " + tonePath);
    std::printf("tone %s\n", tonePath.c_str());
    const std::string jobText = sampleJob(seconds);
    const std::string jobPath = folder + "/job.xml";
    if (!writeBytes(jobPath, jobText.data(), jobText.size())) return fail("cannot write " + jobPath);
    std::printf("job %s\n", jobPath.c_str());

    // What the engine does with the job so far: its version, the graphics report, the
    // display system and the disc estimates of its clips.
    std::printf("engine version %d\n", rf->getVersion());
    const char* graphics = rf->getGraphicsInfo();
    if (!graphics) return reportLastError(*rf);
    const std::string graphicsPath = folder + "/graphics-info.xml";
    if (!writeBytes(graphicsPath, graphics, std::strlen(graphics))) return fail("cannot write " + graphicsPath);
    std::printf("graphics report %s\n", graphicsPath.c_str());
    std::printf("hardware adapter %s\n", rf->checkGraphicsAdapter() == 1 ? "usable" : "not usable");

    TiXmlDocument job;
    job.Parse(jobText.c_str());
    const TiXmlElement* display = job.RootElement()->FirstChildElement("display-system");
    const int32_t norm = std::strcmp(display->Attribute("norm"), "ntsc") == 0 ? 2 : 1;
    const int32_t aspect = std::strcmp(display->Attribute("aspect-ratio"), "4:3") == 0 ? 2 : 1;
    reelforge::IDisplaySystemInfo* info = rf->queryDisplayInfo(0, norm, aspect);
    if (!info) return reportLastError(*rf);
    std::printf("display system %dx%d at %d/%d, pixel aspect %d/%d\n", info->getWidth(), info->getHeight(),
                info->getFrameRateNumerator(), info->getFrameRateDenominator(), info->getPixelAspectNumerator(),
                info->getPixelAspectDenominator());
    info->release();

    std::vector<double> durations;
    for (const TiXmlElement* clip = job.RootElement()->FirstChildElement("clips")->FirstChildElement("clip"); clip;
         clip = clip->NextSiblingElement("clip")) {
        double d = 0;
        if (const TiXmlElement* v = clip->FirstChildElement("video"); v && v->QueryDoubleAttribute("duration", &d) == TIXML_SUCCESS)
            durations.push_back(d);
    }
    const int32_t count = static_cast<int32_t>(durations.size());
    std::printf("menu movies up to %.1f s\n", rf->getMaxMenuMovieLength(0, count));
    std::printf("disc needs at least %" PRId64 " bytes\n", rf->getMinBytesNeeded(0, durations.data(), count));
    const double quality = rf->getQuality(0, durations.data(), count, kDiscCapacity);
    if (quality == -1.0) return reportLastError(*rf);
    const int64_t space = rf->getTempSpaceBytesNeeded(0, durations.data(), count, kDiscCapacity);
    if (space == -1) return reportLastError(*rf);
    std::printf("on a %s of %" PRId64 " bytes: quality %.7f, temporary space %" PRId64 " bytes\n",
                rf->getFormatString(0), kDiscCapacity, quality, space);
    return 0;
}

}  // namespace reelforge_cli
