// The main job of the set-up command: generates pictures and a tone, writes the built-in
// sample job and does with it what the engine can do, through its exports: up to the
// sample DVD folder, authored through the "simple" theme.
#include "engine/core/DisplaySystemInfo.h"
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
#include <unistd.h>

namespace reelforge_cli {

namespace {

// Also sizes the colour table in writePicture and sets the number of crossfades, one fewer than
// the pictures. A higher count needs more colour rows, or the added pictures have a black
// gradient; a lower one does not compile until rows are removed.
constexpr int kPictureCount = 3;
// The distance between the ends of neighbouring pictures. Three pictures make a job of 15 s, since
// the crossfades lie inside that time.
constexpr double kSecondsPerPicture = 5.0;
constexpr int32_t kToneRate = 48000;
constexpr int64_t kDiscCapacity = 4700000000LL;

// Makes the path one prefix at a time: "/a/b" tries "/a", then "/a/b". Starting at 1 keeps a
// leading slash from giving an empty first part. An empty path skips the loop and fails at stat.
bool makeFolder(const std::string& path) {
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        // A part that exists already is fine, which lets the command run again on the same folder.
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    struct stat info{};
    // EEXIST is also what mkdir reports for a plain file, so the end of the path is checked to be
    // a folder.
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Writes through a temporary file beside the target, then renames it.
bool commit(const std::string& temporary, const std::string& path, bool written) {
    // If writing failed, the rename is not tried. On failure the temporary file is removed and an
    // earlier file at the target stays as it was; on success the rename replaces it in one step.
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
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // because buffered data may reach the disk only then, and a full disk may show up only here.
    return commit(temporary, path, std::fclose(file) == 0 && written);
}

// A 720 x 576 picture: a diagonal gradient in the picture's own colour, with a light band.
bool writePicture(const std::string& path, int index) {
    const int width = 720, height = 576;
    FIBITMAP* bitmap = FreeImage_Allocate(width, height, 24, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
    if (!bitmap) return false;
    // One row per picture, in the order red, green, blue.
    const int hue[kPictureCount][3] = {{220, 80, 40}, {40, 160, 90}, {50, 90, 210}};
    for (int y = 0; y < height; ++y) {
        BYTE* row = FreeImage_GetScanLine(bitmap, height - 1 - y);
        for (int x = 0; x < width; ++x) {
            // Runs from 0 at the top left to 1294/1296 at the bottom right, so the colour rises
            // from 35 percent to nearly full: the first picture's red goes from 77 to 219.
            const double t = (x + y) / double(width + height);
            // Covers the 47 rows from 265 to 311 around the middle row, 288.
            const bool band = std::abs(y - height / 2) < 24;
            for (int c = 0; c < 3; ++c) {
                const double v = band ? 235.0 : hue[index][c] * (0.35 + 0.65 * t);
                // FreeImage rows are B, G, R on little-endian machines.
                row[x * 3 + (2 - c)] = static_cast<BYTE>(v);
            }
        }
    }
    const std::string temporary = path + ".part";
    // The format is passed explicitly, so the ".part" ending of the temporary name does not
    // matter.
    const bool saved = FreeImage_Save(FIF_PNG, bitmap, temporary.c_str(), PNG_DEFAULT) != 0;
    // The bitmap is freed before the result is looked at, so it does not leak when saving fails.
    FreeImage_Unload(bitmap);
    return commit(temporary, path, saved);
}

// Shifting makes the byte order independent of the machine: 48000 is 0xBB80, and as four bytes it
// becomes 80 BB 00 00.
void putLE(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A 440 Hz tone, 16-bit stereo PCM, fading in and out over a tenth of a second.
bool writeTone(const std::string& path, double seconds) {
    const uint32_t frames = static_cast<uint32_t>(seconds * kToneRate);
    // A frame is two channels of two bytes. The demo's 15 s are 720000 frames, so 2880000 data
    // bytes and a file of 2880044 with the header.
    const uint32_t dataBytes = frames * 4;
    std::vector<uint8_t> wav;
    wav.reserve(44 + dataBytes);
    wav.insert(wav.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own first 8 bytes, hence 36 of the 44 header bytes plus the
    // data.
    putLE(wav, 36 + dataBytes, 4);
    wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    // The format block has 16 bytes: PCM (1), two channels, the sample rate, bytes per second
    // (192000), bytes per frame (4) and bits per sample (16). The rate and frame size must agree
    // with dataBytes and with the two samples written per frame below.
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
        // The smallest of full level, fade-in and fade-out wins. With a fade of 4800 frames, frame
        // 2400 gets 0.5, frame 4800 gets 1 and the last frame 1/4800. A tone shorter than 0.2 s
        // does not reach full level.
        const double envelope = std::min({1.0, i / fade, (frames - i) / fade});
        // The peak of 8000 is far inside the 16-bit range, so the cast cannot overflow.
        const auto sample = static_cast<int16_t>(std::lround(8000.0 * envelope * std::sin(2 * M_PI * 440.0 * i / kToneRate)));
        // The same sample goes to left and right. The step through uint16_t keeps the bits of
        // negative values, so -1 is written as FF FF.
        putLE(wav, static_cast<uint16_t>(sample), 2);
        putLE(wav, static_cast<uint16_t>(sample), 2);
    }
    return writeBytes(path, wav.data(), wav.size());
}

// Absolute file URI of a path (the folder is absolute or taken from the working folder).
std::string fileURI(const std::string& path) {
    std::string absolute = path;
    if (absolute.empty() || absolute[0] != '/') {
        char here[4096];
        if (::getcwd(here, sizeof here)) absolute = std::string(here) + "/" + path;
    }
    return "file://" + absolute;
}

// The built-in sample job, as the editor writes it: the pictures one after another on the
// still-picture animation with a crossfade of a second between neighbours, the tone below,
// one clip of both on the main playlist, the disc title and the play button's text.
std::string sampleJob(const std::string& folder, const std::string& animations, double seconds) {
    TiXmlDocument job;
    auto* root = new TiXmlElement("reelforge-content");
    // LinkEndChild hands the element to its parent, which deletes it. That is why nothing made
    // with new below is deleted here: the tree goes away with job.
    job.LinkEndChild(root);
    auto* display = new TiXmlElement("display-system");
    display->SetAttribute("format", "dvd");
    display->SetAttribute("norm", "pal");
    display->SetAttribute("aspect-ratio", "16:9");
    root->LinkEndChild(display);
    auto* infile = new TiXmlElement("infile");
    auto* video = new TiXmlElement("videotracklist");
    video->SetAttribute("id", "movietrack0");
    video->SetDoubleAttribute("duration", seconds);
    // Wraps content in a track of its own and takes it over through LinkEndChild, so the caller
    // must not delete it or link it elsewhere.
    auto addTrack = [&](int index, double start, double duration, TiXmlElement* content) {
        auto* track = new TiXmlElement("track");
        track->SetAttribute("index", index);
        track->SetDoubleAttribute("start", start);
        track->SetDoubleAttribute("duration", duration);
        track->LinkEndChild(content);
        video->LinkEndChild(track);
    };
    for (int i = 0; i < kPictureCount; ++i) {
        // Each picture after the first begins a second early, under the crossfade.
        const double start = i == 0 ? 0.0 : i * kSecondsPerPicture - 1.0;
        // With the start above, the pictures run 0 to 5, 4 to 10 and 9 to 15 s, so they last 5, 6
        // and 6 s.
        const double end = (i + 1) * kSecondsPerPicture;
        auto* picture = new TiXmlElement("filter");
        // The animations folder already ends in '/', whereas folder does not and gets one below.
        picture->SetAttribute("src", fileURI(animations + "picture.m3danim"));
        picture->SetDoubleAttribute("duration", end - start);
        auto* uri = new TiXmlElement("uri");
        uri->SetAttribute("name", "first");
        uri->SetAttribute("value", fileURI(folder + "/picture" + std::to_string(i + 1) + ".png"));
        picture->LinkEndChild(uri);
        auto* rotation = new TiXmlElement("float");
        rotation->SetAttribute("name", "rotation");
        rotation->SetAttribute("value", "0.000000");
        picture->LinkEndChild(rotation);
        // The pictures take the indices -100000 to -99998, below the crossfades, which start at 0.
        addTrack(-100000 + i, start, end - start, picture);
    }
    for (int i = 1; i < kPictureCount; ++i) {
        auto* fade = new TiXmlElement("filter");
        fade->SetAttribute("src", fileURI(animations + "crossfade.m3danim"));
        fade->SetDoubleAttribute("duration", 1.0);
        // The fades run 4 to 5 and 9 to 10 s, exactly where two neighbouring pictures overlap.
        // Changing the one-second overlap means changing the picture start, the fade's duration
        // and this call together.
        addTrack(i - 1, i * kSecondsPerPicture - 1.0, 1.0, fade);
    }
    infile->LinkEndChild(video);
    auto* audio = new TiXmlElement("audiotracklist");
    audio->SetAttribute("id", "audiotrack0");
    audio->SetDoubleAttribute("duration", seconds);
    auto* track = new TiXmlElement("track");
    track->SetAttribute("index", 0);
    track->SetDoubleAttribute("start", 0.0);
    track->SetDoubleAttribute("duration", seconds);
    auto* tone = new TiXmlElement("audio");
    tone->SetDoubleAttribute("starttime", 0.0);
    tone->SetDoubleAttribute("duration", seconds);
    // A plain file name, unlike the pictures' absolute URIs. It must match the name demo writes
    // the tone under, in the same folder as the job.
    tone->SetAttribute("src", "tone.wav");
    track->LinkEndChild(tone);
    audio->LinkEndChild(track);
    infile->LinkEndChild(audio);
    root->LinkEndChild(infile);
    auto* clips = new TiXmlElement("clips");
    auto* clip = new TiXmlElement("clip");
    clip->SetAttribute("id", "movie0");
    clip->SetAttribute("title", "Demo slideshow");
    auto* clipVideo = new TiXmlElement("video");
    // The part after '#' repeats the id of the video track list above. The audio source does the
    // same with audiotrack0, and the playlist names the clip by its id, movie0, so each id has to
    // change in both places.
    clipVideo->SetAttribute("src", "#movietrack0");
    clip->LinkEndChild(clipVideo);
    auto* clipAudio = new TiXmlElement("audio");
    clipAudio->SetAttribute("src", "#audiotrack0");
    clip->LinkEndChild(clipAudio);
    clips->LinkEndChild(clip);
    root->LinkEndChild(clips);
    auto* playlists = new TiXmlElement("playlists");
    auto* playlist = new TiXmlElement("playlist");
    playlist->SetAttribute("id", "main");
    auto* play = new TiXmlElement("play");
    play->SetAttribute("clip", "movie0");
    play->SetAttribute("menu-entry", "true");
    playlist->LinkEndChild(play);
    playlists->LinkEndChild(playlist);
    root->LinkEndChild(playlists);
    auto* label = new TiXmlElement("label");
    label->LinkEndChild(new TiXmlText("VISTALUME DEMO"));
    root->LinkEndChild(label);
    auto* texts = new TiXmlElement("texts");
    // The pair type is spelled out because a loop over bare nested braces has no type to deduce.
    for (const auto& [id, text] : {std::pair<const char*, const char*>{"disc.title", "Vistalume demo"},
                                   std::pair<const char*, const char*>{"button.play", "Play"}}) {
        auto* entry = new TiXmlElement("text");
        entry->SetAttribute("id", id);
        entry->LinkEndChild(new TiXmlText(text));
        texts->LinkEndChild(entry);
    }
    root->LinkEndChild(texts);
    TiXmlPrinter printer;
    printer.SetIndent("\t");
    job.Accept(&printer);
    // The text is copied into the returned string before the printer that holds it is destroyed.
    return printer.Str();
}

// The reason printed is whatever errno holds, so call this before other work can change it. Engine
// failures go through reportLastError instead.
int fail(const std::string& what) {
    std::fprintf(stderr, "error: %s: %s\n", what.c_str(), std::strerror(errno));
    return 1;
}

}  // namespace

// Each step uses what the steps before it wrote: the pictures and tone come before the job that
// names them, and the job before the disc. The first failure ends the command and leaves the files
// made so far in the folder.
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
    // This one text is both saved as job.xml and parsed again below, so the estimates describe the
    // same job that is encoded.
    const std::string jobText = sampleJob(folder, productDataFolder("animations"), seconds);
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
    // Only the answer 1 counts as usable; other answers are printed and do not stop the command.
    std::printf("hardware adapter %s\n", rf->checkGraphicsAdapter() == 1 ? "usable" : "not usable");

    TiXmlDocument job;
    job.Parse(jobText.c_str());
    // The elements and attributes are used without null checks because sampleJob has just written
    // them. Dropping display-system, norm, aspect-ratio or infile there would crash here.
    const TiXmlElement* display = job.RootElement()->FirstChildElement("display-system");
    // The sample's "pal" and "16:9" both give 1; "ntsc" and "4:3" would give 2.
    const int32_t norm = std::strcmp(display->Attribute("norm"), "ntsc") == 0 ? 2 : 1;
    const int32_t aspect = std::strcmp(display->Attribute("aspect-ratio"), "4:3") == 0 ? 2 : 1;
    reelforge::IDisplaySystemInfo* info = rf->queryDisplayInfo(0, norm, aspect);
    if (!info) return reportLastError(*rf);
    std::printf("display system %dx%d at %d/%d, pixel aspect %d/%d\n", info->getWidth(), info->getHeight(),
                info->getFrameRateNumerator(), info->getFrameRateDenominator(), info->getPixelAspectNumerator(),
                info->getPixelAspectDenominator());
    // The info object has to be released by hand, once its last value is printed.
    info->release();

    std::vector<double> durations;
    for (const TiXmlElement* list = job.RootElement()->FirstChildElement("infile")->FirstChildElement("videotracklist");
         list; list = list->NextSiblingElement("videotracklist")) {
        double d = 0;
        // A list without a readable duration is left out. The sample has a single list, so this
        // ends up as one entry of 15 s and a count of 1.
        if (list->QueryDoubleAttribute("duration", &d) == TIXML_SUCCESS) durations.push_back(d);
    }
    const int32_t count = static_cast<int32_t>(durations.size());
    std::printf("menu movies up to %.1f s\n", rf->getMaxMenuMovieLength(0, count));
    std::printf("disc needs at least %" PRId64 " bytes\n", rf->getMinBytesNeeded(0, durations.data(), count));
    const double quality = rf->getQuality(0, durations.data(), count, kDiscCapacity);
    // -1 marks a failed estimate here and for the temporary space below, so neither value is
    // printed before its check.
    if (quality == -1.0) return reportLastError(*rf);
    const int64_t space = rf->getTempSpaceBytesNeeded(0, durations.data(), count, kDiscCapacity);
    if (space == -1) return reportLastError(*rf);
    std::printf("on a %s of %" PRId64 " bytes: quality %.7f, temporary space %" PRId64 " bytes\n",
                rf->getFormatString(0), kDiscCapacity, quality, space);

    // The sample disc, through the "simple" theme.
    char* encodeArguments[] = {const_cast<char*>("encode"), const_cast<char*>(jobPath.c_str()), nullptr,
                               const_cast<char*>("--theme"), const_cast<char*>("simple"), nullptr};
    const std::string discPath = folder + "/disc/VIDEO_TS";
    // The slot is filled once discPath exists. The array only points into jobPath and discPath,
    // which must stay unchanged until encodeJob returns.
    encodeArguments[2] = const_cast<char*>(discPath.c_str());
    std::printf("disc %s\n", discPath.c_str());
    // Pushes out the lines printed so far, so that they come before any output of the encoding.
    std::fflush(stdout);
    // Five arguments count from the command's name to "simple"; the sixth slot is the closing
    // null, as in main's argv. The encoder's exit status becomes that of the demo.
    return encodeJob(5, encodeArguments);
}

}  // namespace reelforge_cli
