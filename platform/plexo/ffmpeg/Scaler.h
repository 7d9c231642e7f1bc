// Picture scaling and format conversion over libswscale, shared by the picture converters
// and the encoder core.
#pragma once

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <cstdint>

#include "MediaFormats.h"

struct SwsContext;

namespace plexo::ffmpeg {

// Converts 32-bit B, G, R, X pictures to 4:2:0 planes of the same size with libyuv's SIMD
// rows, in the BT.601 studio-range matrix swscale uses by default; false, doing nothing, for
// any other formats, a size change or an odd side (what bgrxTo420Applies tells).
bool bgrxTo420Applies(const PictureView& src, AVPixelFormat format, int width, int height);
bool convertBgrxTo420(const PictureView& src, AVPixelFormat format, int width, int height, uint8_t* const planes[4],
                      const int strides[4]);

class Scaler {
public:
    // failCode: the result a conversion that cannot be set up reports.
    explicit Scaler(int failCode) : m_failCode(failCode) {}
    ~Scaler();
    Scaler(const Scaler&) = delete;
    Scaler& operator=(const Scaler&) = delete;

    // Scales the picture into the planes of a picture of the given format and size.
    void scale(const PictureView& src, AVPixelFormat format, int width, int height, uint8_t* const planes[4],
               const int strides[4]);

private:
    int m_failCode;
    SwsContext* m_sws = nullptr;
};

} // namespace plexo::ffmpeg
