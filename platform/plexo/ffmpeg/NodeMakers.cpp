// The node makers libplexo.so asks this library for by name.
#include <cstring>

#include "AudioConverter.h"
#include "Decoder.h"
#include "Encoder.h"
#include "Muxer.h"
#include "NodeLibrary.h"
#include "PictureConverter.h"
#include "WmfEncoder.h"

// Looks a name up in a fixed table of node makers, comparing exactly and with regard to case, and
// hands back the matching function for the caller to run with its node and type string. A null or
// unknown name gives null, so the result needs a check before it is called.
extern "C" __attribute__((visibility("default"))) plexo::ffmpeg::NodeMaker plexo_ffmpegNodeMaker(const char* name) {
    using namespace plexo::ffmpeg;
    static const struct {
        const char* name;
        NodeMaker make;
    } makers[] = {
        {"Decoder", makeDecoder},           {"ImageConverter", makeImageConverter},
        {"ImageResizer", makeImageResizer}, {"FrameRateConverter", makeFrameRateConverter},
        {"AudioConverter", makeAudioConverter}, {"Encoder", makeEncoder},
        {"Muxer", makeMuxer},               {"FileWriter", makeFileWriter},
        {"WmfEncoder", makeWmfEncoder},
    };
    for (const auto& maker : makers)
        if (name && std::strcmp(name, maker.name) == 0) return maker.make;
    return nullptr;
}
