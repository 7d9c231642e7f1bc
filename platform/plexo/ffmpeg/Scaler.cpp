// Picture scaling shared by the picture converters and the encoder core.
#include "Scaler.h"

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <libyuv/convert.h>

#include <string>

namespace plexo::ffmpeg {

bool bgrxTo420Applies(const PictureView& src, AVPixelFormat format, int width, int height) {
    // libyuv's "ARGB" is B, G, R, A in memory; it never reads alpha for this. At an odd side
    // swscale spreads the chroma over the whole plane differently: such pictures stay its.
    const bool bgrx = src.format == AV_PIX_FMT_BGR0 || src.format == AV_PIX_FMT_BGRA;
    return bgrx && format == AV_PIX_FMT_YUV420P && src.width == width && src.height == height && width % 2 == 0 &&
           height % 2 == 0;
}

bool convertBgrxTo420(const PictureView& src, AVPixelFormat format, int width, int height, uint8_t* const planes[4],
                      const int strides[4]) {
    if (!bgrxTo420Applies(src, format, width, height))
        return false;
    return libyuv::ARGBToI420(src.planes[0], src.strides[0], planes[0], strides[0], planes[1], strides[1], planes[2],
                              strides[2], width, height) == 0;
}

Scaler::~Scaler() { sws_freeContext(m_sws); }

void Scaler::scale(const PictureView& src, AVPixelFormat format, int width, int height, uint8_t* const planes[4],
                   const int strides[4]) {
    // Every rendered frame of a disc takes this way to the encoder: swscale's general path
    // costs several times as much.
    if (convertBgrxTo420(src, format, width, height, planes, strides))
        return;
    if (!sws_isSupportedInput(src.format))
        fail(PLEXO_ERROR_INVALIDDATA, std::string("cannot read pictures of format ") + av_get_pix_fmt_name(src.format));
    m_sws = sws_getCachedContext(m_sws, src.width, src.height, src.format, width, height, format, SWS_BICUBIC, nullptr,
                                 nullptr, nullptr);
    if (!m_sws)
        fail(m_failCode, "cannot set up the picture conversion");
    sws_scale(m_sws, src.planes, src.strides, 0, src.height, planes, strides);
}

} // namespace plexo::ffmpeg
