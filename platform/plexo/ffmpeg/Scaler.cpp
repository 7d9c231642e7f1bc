// Picture scaling shared by the picture converters and the encoder core.
#include "Scaler.h"

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <string>

namespace plexo::ffmpeg {

Scaler::~Scaler() { sws_freeContext(m_sws); }

void Scaler::scale(const PictureView& src, AVPixelFormat format, int width, int height, uint8_t* const planes[4],
                   const int strides[4]) {
    if (!sws_isSupportedInput(src.format))
        fail(PLEXO_ERROR_INVALIDDATA, std::string("cannot read pictures of format ") + av_get_pix_fmt_name(src.format));
    m_sws = sws_getCachedContext(m_sws, src.width, src.height, src.format, width, height, format, SWS_BICUBIC, nullptr,
                                 nullptr, nullptr);
    if (!m_sws)
        fail(m_failCode, "cannot set up the picture conversion");
    sws_scale(m_sws, src.planes, src.strides, 0, src.height, planes, strides);
}

} // namespace plexo::ffmpeg
