/*
 * Defines the vertex stream names, whose addresses act as identities, and small conversions for
 * colours, texture sizes and texture regions. The component count and the colour check compare
 * pointers, so they recognise only the arrays defined here.
 */
#include "render3d/Vocabulary.h"

#include "render3d/GpuResources.h"

namespace m3d {

// The extern declarations in the header give these const arrays external linkage, so all users see
// the same addresses.
const char kStreamXYZ[] = "vertex.xyz";
const char kStreamXYZW[] = "vertex.xyzw";
const char kStreamNormal[] = "vertex.normal";
const char kStreamColor[] = "vertex.color[0].rgba";

namespace {
const char kTexture0[] = "vertex.texture[0]";
const char kTexture1[] = "vertex.texture[1]";
const char kTexture2[] = "vertex.texture[2]";
const char kTexture3[] = "vertex.texture[3]";
const char kTexture4[] = "vertex.texture[4]";
const char kTexture5[] = "vertex.texture[5]";
const char kTexture6[] = "vertex.texture[6]";
const char kTexture7[] = "vertex.texture[7]";
// Position i must hold the name for index i, since getTextureStreamName reads it directly.
const char* const kTextureStreams[kTextureStreamCount] = {kTexture0, kTexture1, kTexture2, kTexture3,
                                                          kTexture4, kTexture5, kTexture6, kTexture7};
}  // namespace

const char* getTextureStreamName(int i) noexcept {
    return i >= 0 && i < kTextureStreamCount ? kTextureStreams[i] : nullptr;
}

// Equal text at another address gives 0, as null does. The colour stream counts as one component,
// not four.
int getStreamComponentCount(const char* name) noexcept {
    if (!name) return 0;
    if (name == kStreamXYZ || name == kStreamNormal) return 3;
    if (name == kStreamXYZW) return 4;
    if (name == kStreamColor) return 1;
    for (const char* texture : kTextureStreams)
        if (name == texture) return 2;
    return 0;
}

bool isColorStream(const char* name) noexcept { return name == kStreamColor; }

std::array<float, 4> colourToFloat4(uint32_t colour) noexcept {
    std::array<float, 4> out;
    // For 0xFF800000 the result is {0, 0, 0.502, 1}: byte 2 is 0x80, and 128 / 255 is about 0.502.
    for (int k = 0; k < 4; ++k) out[k] = static_cast<float>((colour >> (8 * k)) & 0xFFu) / 255.0f;
    return out;
}

// For 5 the result steps through 1, 2, 4 and 8. Comparing in 64 bits keeps a negative v negative,
// so the loop ends at once; the largest int32_t gives 2^31, which still fits.
uint32_t nextPowerOfTwo(int32_t v) noexcept {
    // Integer steps: ceil(ln v / ln 2) in doubles is one too high for 2^29.
    uint32_t result = 1;
    while (static_cast<int64_t>(result) < v) result <<= 1;
    return result;
}

CVirtualTexture::CVirtualTexture() : m_nLeft(0), m_nTop(0), m_nWidth(0), m_nHeight(0) {}

CVirtualTexture::CVirtualTexture(IBaseTexture* texture, int32_t left, int32_t top, int32_t width, int32_t height)
    : m_pTexture(texture), m_nLeft(left), m_nTop(top), m_nWidth(width), m_nHeight(height) {}

CVirtualTexture::~CVirtualTexture() = default;

peru::P<IBaseTexture> CVirtualTexture::getTexture() const { return m_pTexture; }

}  // namespace m3d
