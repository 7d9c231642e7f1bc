// How pictures, samples and codecs are named in packets and port descriptions, and how a
// packet's payload maps onto FFmpeg's planes.
//
// Pictures: "rgb.interleaved" (layout keys "bitsperpixel", "rgb.offset.*"; rows at
// "firstlineoffset" + y * "linedelta") or "ffmpeg.rawvideo" (planes of "ffmpeg.pixelformat"
// packed without padding). Samples: "pcm.interleaved" ("pcm.bitspervalue", "pcm.signed") or
// "ffmpeg.rawaudio" (planes of "ffmpeg.sampleformat" packed one after another).
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/pixfmt.h>
#include <libavutil/samplefmt.h>
}

#include <string>

#include "MediaNode.h"

namespace plexo::ffmpeg {

inline const char* kRawVideo = "ffmpeg.rawvideo";
inline const char* kRawAudio = "ffmpeg.rawaudio";

// AV_PIX_FMT_NONE when the description names no picture format this module knows.
AVPixelFormat pixelFormatOf(const Table& description);
// Sets "format" and its layout keys (removing those of other formats).
void describePixelFormat(Table& t, AVPixelFormat fmt);

AVSampleFormat sampleFormatOf(const Table& description);
void describeSampleFormat(Table& t, AVSampleFormat fmt);
void describeChannels(Table& t, int channels);

// Largest picture side the nodes read or make.
constexpr int kMaxPictureSide = 16384;

// A picture inside a packet, borrowed: valid while `keep` lives.
struct PictureView {
    AVPixelFormat format = AV_PIX_FMT_NONE;
    int width = 0, height = 0;
    const uint8_t* planes[4] = {};
    int strides[4] = {};
    Ref<Data> keep;
};
// Fails with INVALIDDATA when the packet's picture is not whole.
PictureView pictureOf(const Table& packet);
// A packet's "data" (and layout keys) from an FFmpeg picture; answers the data.
Ref<Data> storePicture(Table& packet, AVPixelFormat fmt, int width, int height, const uint8_t* const planes[4],
                       const int strides[4]);
// The same with data stored before from a picture of that format and size.
void storePicture(Table& packet, AVPixelFormat fmt, int width, int height, const Ref<Data>& data);

// Most channels a sample packet may have; planar samples have one plane each.
constexpr int kMaxChannels = 64;

// Samples inside a packet, borrowed.
struct SamplesView {
    AVSampleFormat format = AV_SAMPLE_FMT_NONE;
    int channels = 0, rate = 0, count = 0;
    const uint8_t* planes[kMaxChannels] = {};
    Ref<Data> keep;
};
SamplesView samplesOf(const Table& packet);
void storeSamples(Table& packet, AVSampleFormat fmt, int channels, int count, const uint8_t* const* planes);

// Codec names of encoded streams ("mpeg2.video", ...); AV_CODEC_ID_NONE when unknown.
AVCodecID codecIdOf(const std::string& name);
// FFmpeg output format short name of a multiplexer format ("mux.mpeg2" -> "vob"); "" unknown.
std::string muxerNameOf(const std::string& format);

} // namespace plexo::ffmpeg
