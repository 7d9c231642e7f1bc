// The DVD display systems: frame size, frame rate, pixel and display aspect of
// a disc format, TV norm and aspect ratio.
#pragma once

#include "base/object/Base.h"

#include <cstdint>

#include "engine/api/DisplaySystemInfo.h"

namespace reelforge {

class CDisplaySystemInfo : public peru::CObject, public virtual IDisplaySystemInfo {
public:
    enum { kFormatDVD = 0, kFormatMiniDVD = 1 };
    enum { kNormPAL = 1, kNormNTSC = 2 };
    enum { kAspect16to9 = 1, kAspect4to3 = 2 };

    CDisplaySystemInfo(int32_t format, int32_t norm, int32_t aspect);
    CDisplaySystemInfo(const CDisplaySystemInfo& other);
    CDisplaySystemInfo& operator=(const CDisplaySystemInfo& other) {
        copyFrom(other);
        return *this;
    }
    void copyFrom(const CDisplaySystemInfo& other);

    int32_t getWidth() const override { return 720; }
    int32_t getHeight() const override { return m_nNorm == kNormPAL ? 576 : 480; }
    int32_t getFrameRateNumerator() const override { return m_nNorm == kNormPAL ? 25 : 30000; }
    int32_t getFrameRateDenominator() const override { return m_nNorm == kNormPAL ? 1 : 1001; }
    double getFrameRate() const override {
        return static_cast<double>(getFrameRateNumerator()) / getFrameRateDenominator();
    }
    int32_t getPixelAspectNumerator() const override { return m_nPixelAspectNumerator; }
    int32_t getPixelAspectDenominator() const override { return m_nPixelAspectDenominator; }
    double getPixelAspect() const override {
        return static_cast<double>(m_nPixelAspectNumerator) / m_nPixelAspectDenominator;
    }
    int32_t getDisplayAspectX() const override { return m_nAspect == kAspect4to3 ? 4 : 16; }
    int32_t getDisplayAspectY() const override { return m_nAspect == kAspect4to3 ? 3 : 9; }
    double getDisplayAspect() const override {
        return static_cast<double>(getDisplayAspectX()) / getDisplayAspectY();
    }

    // Not part of the interface: the disc encoder reads these for its own choices.
    int32_t getFormat() const { return m_nFormat; }
    int32_t getNorm() const { return m_nNorm; }
    int32_t getAspect() const { return m_nAspect; }
    // The shape of one stored pixel as players show it: the display aspect over the
    // frame's proportions, as the disc's streams are flagged (PAL 4:3 is 16/15, PAL 16:9
    // 64/45, NTSC 4:3 8/9, NTSC 16:9 32/27). Pictures are fitted by this shape.
    int32_t getStoragePixelAspectNumerator() const;
    int32_t getStoragePixelAspectDenominator() const;
    double getStoragePixelAspect() const {
        return static_cast<double>(getStoragePixelAspectNumerator()) / getStoragePixelAspectDenominator();
    }

private:
    int32_t m_nFormat;
    int32_t m_nNorm;
    int32_t m_nAspect;
    int32_t m_nPixelAspectDenominator;
    int32_t m_nPixelAspectNumerator;
};

}  // namespace reelforge
