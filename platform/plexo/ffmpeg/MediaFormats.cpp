// Picture, sample and codec naming between packets and FFmpeg.
#include "MediaFormats.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace plexo::ffmpeg {

namespace {

// Translates between the format keys of packet tables and FFmpeg's pixel, sample and codec
// identifiers, and maps packet payloads onto FFmpeg plane pointers. On the way in, pictureOf and
// samplesOf resolve the format, check the sizes and return views that point into the packet's own
// data and hold a reference to it. On the way out, storePicture and storeSamples pack the planes
// without padding and rewrite the describing keys to match. The lookups answer an unknown name
// with a NONE value or an empty string; the two view functions turn an unknown format into a
// failure.
struct RgbLayout {
    int bits, r, g, b;
    AVPixelFormat format;
};
// Offsets count from the least significant bit of a native-endian (little-endian) word.
const RgbLayout kRgbLayouts[] = {
    {32, 16, 8, 0, AV_PIX_FMT_BGR0},
    {32, 0, 8, 16, AV_PIX_FMT_RGB0},
    {24, 16, 8, 0, AV_PIX_FMT_BGR24},
    {24, 0, 8, 16, AV_PIX_FMT_RGB24},
};

// Keys that belong to one picture format or the other. describePixelFormat clears them before it
// writes, so a table that changes from raw video to RGB does not keep a stale
// "ffmpeg.pixelformat".
const char* kLayoutKeys[] = {"bitsperpixel", "rgb.bits.r", "rgb.bits.g", "rgb.bits.b", "rgb.offset.r",
                             "rgb.offset.g", "rgb.offset.b", "ffmpeg.pixelformat"};

} // namespace

AVPixelFormat pixelFormatOf(const Table& d) {
    std::string format = getString(d, "format");
    if (format == "rgb.interleaved") {
        // Missing keys mean 32 bits with red at 16, green at 8 and blue at 0, which is the first
        // table row, BGR0.
        int bits = static_cast<int>(d.getInt("bitsperpixel", 32));
        int r = static_cast<int>(d.getInt("rgb.offset.r", 16)), g = static_cast<int>(d.getInt("rgb.offset.g", 8)),
            b = static_cast<int>(d.getInt("rgb.offset.b", 0));
        // The layout table has no column for channel widths, so a width other than 8 must be
        // refused before the lookup; otherwise it would match on offsets alone.
        for (int c : {static_cast<int>(d.getInt("rgb.bits.r", 8)), static_cast<int>(d.getInt("rgb.bits.g", 8)),
                      static_cast<int>(d.getInt("rgb.bits.b", 8))})
            if (c != 8)
                return AV_PIX_FMT_NONE;
        // Size and offsets must match exactly: 24 bits with offsets 0, 8, 16 gives RGB24, while 24
        // bits with offsets 8, 16, 0 matches no row.
        for (auto& l : kRgbLayouts)
            if (l.bits == bits && l.r == r && l.g == g && l.b == b)
                return l.format;
        return AV_PIX_FMT_NONE;
    }
    if (format == kRawVideo)
        return av_get_pix_fmt(getString(d, "ffmpeg.pixelformat").c_str());
    return AV_PIX_FMT_NONE;
}

// Inverse of pixelFormatOf: a format in the layout table is spelled out in RGB keys, another one
// goes by its FFmpeg name. fmt must be a real format, because av_get_pix_fmt_name gives null for
// AV_PIX_FMT_NONE.
void describePixelFormat(Table& t, AVPixelFormat fmt) {
    for (const char* k : kLayoutKeys)
        t.remove(k);
    for (auto& l : kRgbLayouts)
        if (l.format == fmt) {
            t.setString("format", "rgb.interleaved");
            t.setInt("bitsperpixel", l.bits);
            t.setInt("rgb.bits.r", 8);
            t.setInt("rgb.bits.g", 8);
            t.setInt("rgb.bits.b", 8);
            t.setInt("rgb.offset.r", l.r);
            t.setInt("rgb.offset.g", l.g);
            t.setInt("rgb.offset.b", l.b);
            return;
        }
    t.setString("format", kRawVideo);
    t.setString("ffmpeg.pixelformat", av_get_pix_fmt_name(fmt));
}

AVSampleFormat sampleFormatOf(const Table& d) {
    std::string format = getString(d, "format");
    if (format == "pcm.interleaved") {
        int64_t bits = d.getInt("pcm.bitspervalue", 16);
        // The default sign depends on the width: 8-bit values count as unsigned, wider ones as
        // signed. A packet that gives only 8 bits therefore reads as U8, and one that gives 24
        // bits ends at NONE.
        bool isSigned = d.getInt("pcm.signed", bits != 8) != 0;
        if (bits == 16 && isSigned)
            return AV_SAMPLE_FMT_S16;
        if (bits == 32 && isSigned)
            return AV_SAMPLE_FMT_S32;
        if (bits == 8 && !isSigned)
            return AV_SAMPLE_FMT_U8;
        return AV_SAMPLE_FMT_NONE;
    }
    if (format == kRawAudio)
        return av_get_sample_fmt(getString(d, "ffmpeg.sampleformat").c_str());
    return AV_SAMPLE_FMT_NONE;
}

void describeSampleFormat(Table& t, AVSampleFormat fmt) {
    for (const char* k : {"pcm.bitspervalue", "pcm.signed", "ffmpeg.sampleformat"})
        t.remove(k);
    switch (fmt) {
    case AV_SAMPLE_FMT_S16:
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_U8:
        t.setString("format", "pcm.interleaved");
        t.setInt("pcm.bitspervalue", av_get_bytes_per_sample(fmt) * 8);
        t.setInt("pcm.signed", fmt != AV_SAMPLE_FMT_U8);
        return;
    // Planar and floating-point formats land here. "pcm.interleaved" has no key for either
    // property, so they keep their FFmpeg name and sampleFormatOf can read them back.
    default:
        t.setString("format", kRawAudio);
        t.setString("ffmpeg.sampleformat", av_get_sample_fmt_name(fmt));
    }
}

void describeChannels(Table& t, int channels) {
    t.setInt("channels", channels);
    auto ids = make<List>(t.context());
    static const char* const kNames[] = {"left", "right", "center", "lfe", "leftsurround", "rightsurround"};
    // A single channel is the center, not the left one. Beyond six channels the names are numbered
    // from the index, so eight channels end with "channel6" and "channel7".
    if (channels == 1) {
        ids->add(make<String>(t.context(), "center"));
    } else {
        for (int i = 0; i < channels; ++i)
            ids->add(make<String>(t.context(), i < 6 ? kNames[i] : "channel" + std::to_string(i)));
    }
    t.set("channelids", ids);
}

PictureView pictureOf(const Table& p) {
    PictureView v;
    v.format = pixelFormatOf(p);
    if (v.format == AV_PIX_FMT_NONE)
        fail(PLEXO_ERROR_INVALIDDATA, "packet has no picture format this node reads (\"" + getString(p, "format") + "\")");
    v.width = static_cast<int>(p.getInt("width", 0));
    v.height = static_cast<int>(p.getInt("height", 0));
    if (v.width <= 0 || v.height <= 0 || v.width > kMaxPictureSide || v.height > kMaxPictureSide)
        fail(PLEXO_ERROR_INVALIDDATA, "picture without a valid size");
    v.keep = getData(p, "data");
    if (!v.keep)
        fail(PLEXO_ERROR_INVALIDDATA, "picture packet without \"data\"");
    const uint8_t* base = v.keep->bytes();
    size_t size = v.keep->size();
    // Raw video carries no row keys, so even a packed raw format takes this branch and must be
    // laid out without padding.
    if (av_pix_fmt_desc_get(v.format)->flags & AV_PIX_FMT_FLAG_PLANAR || getString(p, "format") == kRawVideo) {
        // Alignment 1 means rows follow each other directly: a 4x2 yuv420p picture needs 8 + 2 + 2
        // = 12 bytes. More data than needed is accepted.
        int need = av_image_get_buffer_size(v.format, v.width, v.height, 1);
        if (need < 0 || size < static_cast<size_t>(need))
            fail(PLEXO_ERROR_INVALIDDATA, "picture data is " + std::to_string(size) + " bytes, " + std::to_string(need) + " needed");
        uint8_t* planes[4];
        // Computes plane pointers and strides only; the pixels stay in the packet's data, which
        // v.keep holds.
        av_image_fill_arrays(planes, v.strides, base, v.format, v.width, v.height, 1);
        for (int i = 0; i < 4; ++i)
            v.planes[i] = planes[i];
        return v;
    }
    // The padded size counts the unused byte of BGR0 and RGB0, giving 4 bytes per pixel where the
    // plain bit count would give 3.
    int bytesPerPixel = av_get_padded_bits_per_pixel(av_pix_fmt_desc_get(v.format)) / 8;
    int64_t row = static_cast<int64_t>(v.width) * bytesPerPixel;
    int64_t delta = p.getInt("linedelta", row);
    int64_t first = p.getInt("firstlineoffset", 0);
    // FFmpeg takes the row step as an int; a crafted step must not wrap the bounds check
    int64_t lastRow = 0, end = 0;
    // A negative step describes a bottom-up picture, whose first row lies last in memory. For 4x3
    // at 32 bits, row is 16, delta -16 and first 32: lastRow is 2 * -16 + 32 = 0 and end is
    // max(32, 0) + 16 = 48 bytes. A step shorter than a row is refused because rows would overlap.
    bool inside = delta >= -INT32_MAX && delta <= INT32_MAX && (delta < 0 ? -delta : delta) >= row && first >= 0 &&
                  !__builtin_mul_overflow(static_cast<int64_t>(v.height - 1), delta, &lastRow) &&
                  !__builtin_add_overflow(lastRow, first, &lastRow) && lastRow >= 0 &&
                  !__builtin_add_overflow(std::max(first, lastRow), row, &end) && end <= static_cast<int64_t>(size);
    if (!inside)
        fail(PLEXO_ERROR_INVALIDDATA, "picture rows lie outside the packet's data");
    v.planes[0] = base + first;
    v.strides[0] = static_cast<int>(delta);
    return v;
}

// Nothing in p changes until the size is known and the copy is made. The data is returned so that
// a caller can describe a further packet with it through the overload below, without copying the
// picture again.
Ref<Data> storePicture(Table& p, AVPixelFormat fmt, int width, int height, const uint8_t* const planes[4],
                       const int strides[4]) {
    int size = av_image_get_buffer_size(fmt, width, height, 1);
    if (size < 0)
        failAv(PLEXO_ERROR_INVALIDDATA, "cannot size a picture", size);
    // Every byte is written by the copy, straight into the packet's data.
    Ref<Data> data = make<Data>(p.context(), static_cast<size_t>(size), [&](uint8_t* to) {
        av_image_copy_to_buffer(to, size, planes, strides, fmt, width, height, 1);
    });
    storePicture(p, fmt, width, height, data);
    return data;
}

void storePicture(Table& p, AVPixelFormat fmt, int width, int height, const Ref<Data>& data) {
    // Must come first, because the choice of row keys below reads back the "format" it sets.
    describePixelFormat(p, fmt);
    p.setInt("width", width);
    p.setInt("height", height);
    // Stored pictures start at byte 0; an offset left from an earlier picture would shift the rows
    // that pictureOf finds.
    p.remove("firstlineoffset");
    if (getString(p, "format") == "rgb.interleaved")
        p.setInt("linedelta", av_image_get_linesize(fmt, width, 0));
    else
        p.remove("linedelta");
    p.set("data", data);
}

SamplesView samplesOf(const Table& p) {
    SamplesView v;
    v.format = sampleFormatOf(p);
    if (v.format == AV_SAMPLE_FMT_NONE)
        fail(PLEXO_ERROR_INVALIDDATA, "packet has no sample format this node reads (\"" + getString(p, "format") + "\")");
    v.channels = static_cast<int>(p.getInt("channels", 0));
    v.rate = static_cast<int>(p.getInt("samplerate", 0));
    // The upper limit also protects v.planes, which has kMaxChannels entries, and the lower one
    // keeps the division by frameBytes below from meeting zero.
    if (v.channels <= 0 || v.channels > kMaxChannels || v.rate <= 0)
        fail(PLEXO_ERROR_INVALIDDATA, "audio packet without valid \"channels\" and \"samplerate\"");
    v.keep = getData(p, "data");
    // A packet without data is no error: the view has count 0 and null planes, but its format,
    // channels and rate are valid.
    if (!v.keep)
        return v; // no samples
    int frameBytes = av_get_bytes_per_sample(v.format) * v.channels;
    // count is per channel, and a partial frame at the end is left out: 10 bytes of 16-bit stereo,
    // at 4 bytes a frame, give 2.
    v.count = static_cast<int>(v.keep->size() / static_cast<size_t>(frameBytes));
    const uint8_t* base = v.keep->bytes();
    if (av_sample_fmt_is_planar(v.format)) {
        size_t plane = static_cast<size_t>(v.count) * av_get_bytes_per_sample(v.format);
        for (int c = 0; c < v.channels; ++c)
            v.planes[c] = base + plane * c;
    } else {
        v.planes[0] = base;
    }
    return v;
}

// count is samples per channel. planes needs one pointer per channel for a planar format and a
// single one otherwise. "channels" and "samplerate" are not written here, yet samplesOf requires
// them, so the packet must get them elsewhere.
void storeSamples(Table& p, AVSampleFormat fmt, int channels, int count, const uint8_t* const* planes) {
    size_t bytes = static_cast<size_t>(av_get_bytes_per_sample(fmt));
    std::vector<uint8_t> buf;
    if (av_sample_fmt_is_planar(fmt)) {
        // Joins planes that may lie apart in memory into the back-to-back order samplesOf expects:
        // with 100 float samples, the second channel starts at byte 400.
        size_t plane = bytes * count;
        buf.resize(plane * channels);
        for (int c = 0; c < channels; ++c)
            std::memcpy(buf.data() + plane * c, planes[c], plane);
    } else {
        buf.assign(planes[0], planes[0] + bytes * count * channels);
    }
    describeSampleFormat(p, fmt);
    setData(p, "data", buf.data(), buf.size());
}

AVCodecID codecIdOf(const std::string& name) {
    static const struct {
        const char* name;
        AVCodecID id;
    } kCodecs[] = {
        {"mpeg1.video", AV_CODEC_ID_MPEG1VIDEO}, {"mpeg2.video", AV_CODEC_ID_MPEG2VIDEO},
        {"mpeg4.video", AV_CODEC_ID_MPEG4},      {"wmv2.video", AV_CODEC_ID_WMV2},
        {"mp2.audio", AV_CODEC_ID_MP2},          {"mpeg1.audio.mp2", AV_CODEC_ID_MP2},
        {"mp3.audio", AV_CODEC_ID_MP3},          {"ac3.audio", AV_CODEC_ID_AC3},
        {"wmav2.audio", AV_CODEC_ID_WMAV2},
    };
    // Names are compared exactly, including case. Two names lead to MP2, so an identifier cannot
    // be turned back into one definite name.
    for (auto& c : kCodecs)
        if (name == c.name)
            return c.id;
    return AV_CODEC_ID_NONE;
}

std::string muxerNameOf(const std::string& format) {
    if (format == "mux.avi")
        return "avi";
    if (format == "mux.mpeg1")
        return "mpeg";
    // The AC3 variant uses the same container as plain MPEG-2; the difference is not visible in
    // the name returned.
    if (format == "mux.mpeg2" || format == "mux.mpeg2.ac3")
        return "vob";
    if (format == "mux.asf")
        return "asf";
    return "";
}

} // namespace plexo::ffmpeg
