/*
 * Turns a video and audio bitrate pair into bytes for the stored format and running time.
 */
#include "engine/encode/BitrateToSize.h"

#include "engine/encode/BitrateBudget.h"

namespace reelforge {

int64_t CBitrateToSize::getSize(int32_t videoBitrate, int32_t audioBitrate) const {
    return bitratesToBytes(m_nFormat, m_dSeconds, videoBitrate, audioBitrate);
}

}  // namespace reelforge
