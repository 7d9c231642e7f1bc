/*
 * Describes a pixel layout as a bit count and an offset for each of four channels, held in two
 * arrays indexed by channel number. The nine-value constructor checks the layout; the factories
 * and the conversion from another IRGBAPixelFormat go through it, while the copy constructor
 * relies on the source having passed already. Masks, comparison and text are then worked out from
 * the stored numbers without checking them again.
 */
#include "imaging/PixelFormat.h"

#include "base/object/Cast.h"
#include "base/object/Error.h"
#include "base/string/NumberText.h"

namespace peru {
namespace gui {

namespace {

// The error carries a null object: the constructor raises through here too, when there is no
// finished object to refer to.
[[noreturn]] void throwBadFormat(const char* argument, const char* method) {
    throw CInvalidArgError(String(argument), String(method), nullptr, &typeid(CRGBAPixelFormat));
}

}  // namespace

CRGBAPixelFormat::CRGBAPixelFormat() noexcept : m_nBitsPerPixel(0), m_nBits{}, m_nOffsets{} {}

CRGBAPixelFormat::CRGBAPixelFormat(int32_t bitsPerPixel, int32_t redBits, int32_t redOffset,
                                   int32_t greenBits, int32_t greenOffset, int32_t blueBits,
                                   int32_t blueOffset, int32_t alphaBits, int32_t alphaOffset)
    : m_nBitsPerPixel(bitsPerPixel),
      m_nBits{redBits, greenBits, blueBits, alphaBits},
      m_nOffsets{redOffset, greenOffset, blueOffset, alphaOffset} {
    // Every user shifts and masks 32-bit pixel values by these numbers.
    if (bitsPerPixel < 0 || bitsPerPixel > 32) throwBadFormat("bitsPerPixel", "CRGBAPixelFormat");
    for (int i = 0; i < 4; ++i) {
        // 8 bits at offset 24 end exactly at 32 and pass; at offset 25 they would end at 33 and
        // raise. The sum is tested just for present channels, so an absent one may keep any offset
        // from 0 to 31.
        if (m_nBits[i] < 0 || m_nBits[i] > 32 || m_nOffsets[i] < 0 || m_nOffsets[i] > 31 ||
            (m_nBits[i] > 0 && m_nBits[i] + m_nOffsets[i] > 32)) {
            throwBadFormat("channel", "CRGBAPixelFormat");
        }
    }
}

// Delegates so that values from any other implementation of the interface pass the same range
// checks.
CRGBAPixelFormat::CRGBAPixelFormat(const IRGBAPixelFormat& other)
    : CRGBAPixelFormat(other.getBitsPerPixel(), other.getRedBits(), other.getRedOffset(),
                       other.getGreenBits(), other.getGreenOffset(), other.getBlueBits(),
                       other.getBlueOffset(), other.getAlphaBits(), other.getAlphaOffset()) {}

CRGBAPixelFormat::CRGBAPixelFormat(const CRGBAPixelFormat& other) noexcept
    : CObject(), m_nBitsPerPixel(other.m_nBitsPerPixel) {
    for (int i = 0; i < 4; ++i) {
        m_nBits[i] = other.m_nBits[i];
        m_nOffsets[i] = other.m_nOffsets[i];
    }
}

P<CRGBAPixelFormat> CRGBAPixelFormat::createRGBAOrder() {
    return makeObject<CRGBAPixelFormat>(32, 8, 0, 8, 8, 8, 16, 8, 24);
}
// Offsets count from the low bit of a little-endian value, so red at 16 is the third byte in
// memory.
P<CRGBAPixelFormat> CRGBAPixelFormat::createBGRAOrder() {
    return makeObject<CRGBAPixelFormat>(32, 8, 16, 8, 8, 8, 0, 8, 24);
}
// Alpha has 0 bits but keeps offset 24, and equals compares offsets of absent channels too: the
// same layout with alpha offset 0 counts as different.
P<CRGBAPixelFormat> CRGBAPixelFormat::createBGRXOrder() {
    return makeObject<CRGBAPixelFormat>(32, 8, 16, 8, 8, 8, 0, 0, 24);
}
P<CRGBAPixelFormat> CRGBAPixelFormat::createRGB24() {
    return makeObject<CRGBAPixelFormat>(24, 8, 0, 8, 8, 8, 16, 0, 0);
}

int32_t CRGBAPixelFormat::getChannelBits(int32_t index) const {
    if (index < 0 || index > 3) throwBadFormat("index", "getChannelBits");
    return m_nBits[index];
}

int32_t CRGBAPixelFormat::getChannelOffset(int32_t index) const {
    if (index < 0 || index > 3) throwBadFormat("index", "getChannelOffset");
    return m_nOffsets[index];
}

// Shifts in 64 bits because a channel may be 32 bits wide, and shifting a 32-bit one by 32 is
// undefined. 8 bits at offset 16 give 0xFF0000, and 0 bits give 0. The index is not checked here;
// it must be 0..3.
uint32_t CRGBAPixelFormat::getChannelMask(int32_t index) const {
    uint64_t bits = (uint64_t{1} << m_nBits[index]) - 1;
    return static_cast<uint32_t>(bits << m_nOffsets[index]);
}

bool CRGBAPixelFormat::equals(const IPixelFormat* other) const {
    const IRGBAPixelFormat* rgba = tryCast<const IRGBAPixelFormat>(other);
    if (!rgba) return false;
    if (rgba == this) return true;
    if (rgba->getBitsPerPixel() != m_nBitsPerPixel) return false;
    for (int32_t i = 0; i < 4; ++i) {
        if (rgba->getChannelBits(i) != m_nBits[i] || rgba->getChannelOffset(i) != m_nOffsets[i]) return false;
    }
    return true;
}

String CRGBAPixelFormat::toString() const {
    return String("RGBA pixel format (bpp: %BPP%, r: %RB% bits at %RO%, g:%GB% bits at %GO%, "
                  "b:%BB% bits at %BO%, a:%AB% bits at %AO%)")
        .replace(String("%BPP%"), intToString(m_nBitsPerPixel))
        .replace(String("%RB%"), intToString(m_nBits[kRed]))
        .replace(String("%RO%"), intToString(m_nOffsets[kRed]))
        .replace(String("%GB%"), intToString(m_nBits[kGreen]))
        .replace(String("%GO%"), intToString(m_nOffsets[kGreen]))
        .replace(String("%BB%"), intToString(m_nBits[kBlue]))
        .replace(String("%BO%"), intToString(m_nOffsets[kBlue]))
        .replace(String("%AB%"), intToString(m_nBits[kAlpha]))
        .replace(String("%AO%"), intToString(m_nOffsets[kAlpha]));
}

}  // namespace gui
}  // namespace peru
