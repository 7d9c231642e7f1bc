// Bitrate limits of a disc format and the disc space a pair of bitrates needs for a running
// time, as handed to the application.
#pragma once

#include "base/object/Base.h"

#include <cstdint>

namespace reelforge {

class IBitrateToSize : public virtual peru::IBase {
public:
    virtual int32_t getMinVideoBitrate() const = 0;
    virtual int32_t getMaxVideoBitrate() const = 0;
    // Four values in bit/s, the last 0.
    virtual const int32_t* getAudioBitrates() const = 0;
    // Bytes of the multiplexed stream, 10 % over the elementary streams.
    virtual int64_t getSize(int32_t videoBitrate, int32_t audioBitrate) const = 0;
};

class CBitrateToSize : public peru::CObject, public virtual IBitrateToSize {
public:
    CBitrateToSize(int32_t format, double seconds) : m_nFormat(format), m_dSeconds(seconds) {}

    int32_t getMinVideoBitrate() const override { return 1000000; }
    int32_t getMaxVideoBitrate() const override { return m_nFormat == 1 ? 3000000 : 6000000; }
    const int32_t* getAudioBitrates() const override { return m_audioBitrates; }
    int64_t getSize(int32_t videoBitrate, int32_t audioBitrate) const override;

private:
    int32_t m_nFormat;
    double m_dSeconds;
    int32_t m_audioBitrates[4] = {256000, 320000, 384000, 0};
};

}  // namespace reelforge
