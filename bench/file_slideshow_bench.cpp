// Makes a video file of a show through the editor's encoder graphs, without a
// window: the profile and its bit rates are chosen as the encode wizard
// chooses them (PAL, the quality slider's position), the graphs are built as
// the produce command builds them (always two passes) and worked to their end
// as the status window works them. bench/file-slideshow runs it.
//
//   file_slideshow_bench --format avi|mpeg|mpeg2|wmv --video <video.xml> --audio <audio.xml>
//       --duration <s> --out <file> [--profile <n>] [--aspect 16:9|4:3] [--quality <0..100>]
//       [--profiles <mediaformats.xml>] [--temp <folder>] [--settings]
//
// The two jobs are the "infile" documents the editor hands the graphs: the
// picture side without sound, and the sound side. --settings prints the chosen
// settings and encodes nothing. Exits 1 on a failed run, 2 on bad usage.
#include <plexo.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <wx/init.h>

#include "base/io/URI.h"
#include "base/util/HeapSettings.h"
#include "engine/api/ReelforgeLibrary.h"
#include "editor/production/BitrateCalculator.h"
#include "editor/production/mge/Error.h"
#include "editor/production/mge/GraphBuilder.h"
#include "editor/production/StreamSettings.h"
#include "editor/production/profile/MediaFormats.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: file_slideshow_bench --format avi|mpeg|mpeg2|wmv --video <video.xml> --audio <audio.xml>\n"
                 "       --duration <s> --out <file> [--profile <n>] [--aspect 16:9|4:3] [--quality <0..100>]\n"
                 "       [--profiles <mediaformats.xml>] [--temp <folder>] [--settings]\n");
    return 2;
}

bool readAll(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

peru::P<peru::IURI> fileURI(const std::string& path) {
    return peru::newURI(peru::String::fromUTF8("file://" + std::filesystem::absolute(path).string()));
}

std::string frameworkLog(PlexoContext* context) {
    std::string text;
    PlexoLog* log = plexo_getLog(context);
    if (!log) return text;
    if (PlexoString* value = plexo_logGetText(log)) {
        if (const char* chars = plexo_stringGetValue(value)) text = chars;
        plexo_release(value);
    }
    plexo_release(log);
    return text;
}

// The profile files' format words and the wizard's format types.
int formatType(const std::string& name) {
    if (name == "avi") return med::profile::IMediaFormat::mf_avi;
    if (name == "mpeg") return med::profile::IMediaFormat::mf_mpeg;
    if (name == "mpeg2") return med::profile::IMediaFormat::mf_mpeg2;
    if (name == "wmv") return med::profile::IMediaFormat::mf_wmv;
    return 0;
}

constexpr int kAc3AudioType = 3;

}  // namespace

int main(int argc, char** argv) {
    // The heap the editor's main() sets up.
    peru::keepLargeBlocksInHeap();
    std::string format, videoPath, audioPath, output, aspect = "16:9";
    std::string profiles = SHIPPED_PROFILES;
    std::string temporary;
    double duration = 0.0;
    int profileIndex = 0, quality = 50;
    bool settingsOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--settings") settingsOnly = true;
        else if (a == "--format" && more) format = argv[++i];
        else if (a == "--video" && more) videoPath = argv[++i];
        else if (a == "--audio" && more) audioPath = argv[++i];
        else if (a == "--duration" && more) duration = std::atof(argv[++i]);
        else if (a == "--out" && more) output = argv[++i];
        else if (a == "--profile" && more) profileIndex = std::atoi(argv[++i]);
        else if (a == "--aspect" && more) aspect = argv[++i];
        else if (a == "--quality" && more) quality = std::atoi(argv[++i]);
        else if (a == "--profiles" && more) profiles = argv[++i];
        else if (a == "--temp" && more) temporary = argv[++i];
        else return usage();
    }
    const int type = formatType(format);
    if (!type || duration <= 0.0 || quality < 0 || quality > 100 || (aspect != "16:9" && aspect != "4:3"))
        return usage();
    if (!settingsOnly && (videoPath.empty() || audioPath.empty() || output.empty())) return usage();

    // The profiles file is read through wx's XML classes.
    wxInitializer wx;
    if (!wx.IsOk()) {
        std::fprintf(stderr, "file_slideshow_bench: wx does not start\n");
        return 1;
    }
    namespace profile = med::profile;
    const peru::P<profile::IMediaFormats> formats = profile::loadMediaFormats(wxString::FromUTF8(profiles));
    peru::P<profile::IMediaFormat> chosen;
    for (int i = 0; formats && i < formats->getFormatCount(); ++i) {
        if (formats->getFormat(i)->getType() == type) chosen = formats->getFormat(i);
    }
    const peru::P<profile::IProfile> entry = chosen ? chosen->getProfile(profileIndex) : nullptr;
    if (!entry || entry->getVideoCount() < 1 || entry->getAudioCount() < 1) {
        std::fprintf(stderr, "file_slideshow_bench: %s has no profile %d of format %s with video and sound\n",
                     profiles.c_str(), profileIndex, format.c_str());
        return 1;
    }
    const peru::P<profile::IVideo> videoEntry = entry->getVideo(0);
    const peru::P<profile::IVideoAspect> videoAspect =
        aspect == "4:3" ? videoEntry->getAspect43() : videoEntry->getAspect169();
    const peru::P<profile::IAudio> audioEntry = entry->getAudio(0);
    // The wizard's size estimate at the slider's position, PAL's 25 frames a second.
    const auto calculator = peru::makeObject<med::CBitrateCalculator>(videoAspect, audioEntry, duration, 1, 25);
    const double minimum = calculator->getMinimumSize();
    const double size = minimum + (calculator->getMaximumSize() - minimum) * quality / 100.0;
    const peru::P<med::CBitrateCalculatorResult> rates =
        videoAspect ? calculator->calculate(size, videoAspect, audioEntry) : nullptr;
    if (!rates || !rates->getVideoQuality() || !rates->getAudioQuality()) {
        std::fprintf(stderr, "file_slideshow_bench: the profile gives no bit rates for %s at quality %d\n",
                     aspect.c_str(), quality);
        return 1;
    }

    const char* muxer = type == profile::IMediaFormat::mf_avi    ? "mux.avi"
                        : type == profile::IMediaFormat::mf_mpeg ? "mux.mpeg1"
                        : type == profile::IMediaFormat::mf_wmv  ? "wmf"
                        : audioEntry->getType() == kAc3AudioType ? "mux.mpeg2.ac3"
                                                                 : "mux.mpeg2";
    mge::SVideoStreamSettings video = med::videoStreamSettings(*rates);
    mge::SAudioStreamSettings audio = med::audioStreamSettings(*rates);
    // One line for the shell: the bench gives ffmpeg the same settings, the
    // decoder buffer as the two-pass graphs take it (1835008 bits for none).
    std::printf("settings muxer=%s width=%d height=%d bitrate=%d maxrate=%d vbv=%d bframes=%d gop=12 passes=2 "
                "audio_bitrate=%d samplerate=%d channels=%d extension=%s target=%.4f estimate=%.4f\n",
                muxer, video.width, video.height, video.bitrate, video.bitrateMax,
                video.vbvBufferSize > 0 ? video.vbvBufferSize : 1835008, video.bFrames,
                audio.bitrate, audio.sampleRate, audio.channels, entry->getExtension().c_str(), size,
                calculator->getProducedSize(size));
    std::fflush(stdout);
    if (settingsOnly) return 0;

    std::string videoJob, audioJob;
    if (!readAll(videoPath, videoJob) || !readAll(audioPath, audioJob)) {
        std::fprintf(stderr, "file_slideshow_bench: cannot read %s or %s\n", videoPath.c_str(), audioPath.c_str());
        return 1;
    }
    if (temporary.empty()) temporary = std::filesystem::path(output).parent_path().string();
    if (temporary.empty()) temporary = ".";
    video.xml = videoJob.c_str();
    video.baseURI = "file:///";
    audio.xml = audioJob.c_str();
    audio.baseURI = "file:///";

    reelforge::CReelforgeLibrary engine;
    std::string error;
    if (!engine.load(REELFORGE_PLUGIN_PATH, error)) {
        std::fprintf(stderr, "file_slideshow_bench: %s\n", error.c_str());
        return 1;
    }
    ReelforgeDecodeInfoStore* store = engine.createDecodeInfoStore();
    PlexoContext* context = nullptr;
    plexo_create(&context);
    bool worked = false;
    try {
        plexo_loadPluginModule(context, "brl_ffmpeg05.dll");
        if (type == profile::IMediaFormat::mf_wmv) plexo_loadPluginModule(context, "brl_wmf.dll");
        const auto factory = mge::createGraphBuilderFactory(context, store, REELFORGE_PLUGIN_PATH);
        const peru::P<mge::IGraphBuilder> builder =
            type == profile::IMediaFormat::mf_wmv
                ? factory->createWmfGraphBuilder(fileURI(output).get(), true)
                : factory->createFfmpegGraphBuilder(fileURI(output).get(), muxer, fileURI(temporary + "/").get(), true);
        {
            peru::P<mge::IEncoder> encoder = builder->build({video}, {audio});
            worked = encoder->work(nullptr);
        }
        builder->deleteTemporaryFiles();
        if (!worked) {
            builder->deleteOutputFiles();
            std::fprintf(stderr, "file_slideshow_bench: a graph step failed\n%s\n", frameworkLog(context).c_str());
        }
    } catch (const mge::CError& e) {
        std::fprintf(stderr, "file_slideshow_bench: %s: %s\n%s\n", e.getErrorString(), e.getAdditionalErrorString(),
                     e.getPlexoLog());
        worked = false;
    }
    plexo_destroy(context);
    if (store) engine.releaseDecodeInfoStore(store);
    return worked ? 0 : 1;
}
