// Pixel formats: where each colour channel lies inside a little-endian pixel
// value of 1 to 4 bytes.
#pragma once

#include <cstdint>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "base/string/String.h"

namespace peru {
namespace gui {

class IPixelFormat : public virtual IBase {};

// Channels: 0 red, 1 green, 2 blue, 3 alpha. A channel of 0 bits is absent.
class IRGBAPixelFormat : public virtual IPixelFormat {
public:
    virtual int32_t getBitsPerPixel() const = 0;
    virtual int32_t getRedBits() const = 0;
    virtual int32_t getGreenBits() const = 0;
    virtual int32_t getBlueBits() const = 0;
    virtual int32_t getAlphaBits() const = 0;
    virtual int32_t getRedOffset() const = 0;
    virtual int32_t getGreenOffset() const = 0;
    virtual int32_t getBlueOffset() const = 0;
    virtual int32_t getAlphaOffset() const = 0;
    virtual int32_t getChannelBits(int32_t index) const = 0;
    virtual int32_t getChannelOffset(int32_t index) const = 0;
};

enum EChannel : int32_t { kRed = 0, kGreen = 1, kBlue = 2, kAlpha = 3 };

// Immutable once made.
class CRGBAPixelFormat : public CObject, public virtual IRGBAPixelFormat {
public:
    // All nine values 0.
    CRGBAPixelFormat() noexcept;
    // Raises CInvalidArgError for a layout that does not fit a 32-bit value:
    // bits per pixel or a bit count outside 0..32, an offset outside 0..31,
    // or a present channel reaching past bit 31.
    CRGBAPixelFormat(int32_t bitsPerPixel, int32_t redBits, int32_t redOffset, int32_t greenBits,
                     int32_t greenOffset, int32_t blueBits, int32_t blueOffset, int32_t alphaBits,
                     int32_t alphaOffset);
    explicit CRGBAPixelFormat(const IRGBAPixelFormat& other);
    CRGBAPixelFormat(const CRGBAPixelFormat& other) noexcept;
    CRGBAPixelFormat& operator=(const CRGBAPixelFormat&) = delete;

    // The layouts the system uses, all with 8 bits to a present channel.
    static P<CRGBAPixelFormat> createRGBAOrder();  // R G B A bytes
    static P<CRGBAPixelFormat> createBGRAOrder();  // B G R A bytes
    static P<CRGBAPixelFormat> createBGRXOrder();  // B G R, fourth byte unused
    static P<CRGBAPixelFormat> createRGB24();      // R G B

    int32_t getBitsPerPixel() const override { return m_nBitsPerPixel; }
    int32_t getRedBits() const override { return m_nBits[kRed]; }
    int32_t getGreenBits() const override { return m_nBits[kGreen]; }
    int32_t getBlueBits() const override { return m_nBits[kBlue]; }
    int32_t getAlphaBits() const override { return m_nBits[kAlpha]; }
    int32_t getRedOffset() const override { return m_nOffsets[kRed]; }
    int32_t getGreenOffset() const override { return m_nOffsets[kGreen]; }
    int32_t getBlueOffset() const override { return m_nOffsets[kBlue]; }
    int32_t getAlphaOffset() const override { return m_nOffsets[kAlpha]; }
    // Raise CInvalidArgError for an index outside 0..3.
    int32_t getChannelBits(int32_t index) const override;
    int32_t getChannelOffset(int32_t index) const override;

    int32_t getBytesPerPixel() const { return (m_nBitsPerPixel + 7) / 8; }
    // The channel's bits within the pixel value, in place.
    uint32_t getChannelMask(int32_t index) const;

    // Same bits per pixel and the same bits and offset for every channel of
    // another RGBA format; any other format is unequal.
    bool equals(const IPixelFormat* other) const;

    // "RGBA pixel format (bpp: 32, r: 8 bits at 0, g:8 bits at 8, ...)".
    String toString() const override;

private:
    int32_t m_nBitsPerPixel;
    int32_t m_nBits[4];
    int32_t m_nOffsets[4];
};

}  // namespace gui
}  // namespace peru
