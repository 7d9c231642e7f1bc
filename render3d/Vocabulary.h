// Names and small helpers that the scene, the resource store and the render
// device share.
#pragma once

#include <array>
#include <cstdint>

#include "base/object/Base.h"
#include "base/object/Pointer.h"

namespace m3d {

class IBaseTexture;

// Vertex stream names. A stream is recognised by the address of its constant,
// never by its text: pass these constants themselves.
extern const char kStreamXYZ[];     // "vertex.xyz"
extern const char kStreamXYZW[];    // "vertex.xyzw"
extern const char kStreamNormal[];  // "vertex.normal"
extern const char kStreamColor[];   // "vertex.color[0].rgba"
constexpr int kTextureStreamCount = 8;

// "vertex.texture[i]" for 0 <= i <= 7, else null.
const char* getTextureStreamName(int i) noexcept;
int getStreamComponentCount(const char* name) noexcept;
bool isColorStream(const char* name) noexcept;

// Byte k of the colour (least significant first) / 255.
std::array<float, 4> colourToFloat4(uint32_t colour) noexcept;
// The smallest power of two >= v; 1 for v <= 1.
uint32_t nextPowerOfTwo(int32_t v) noexcept;

// The part of a texture that holds meaningful pixels.
class CVirtualTexture : public peru::CObject {
public:
    CVirtualTexture();
    CVirtualTexture(IBaseTexture* texture, int32_t left, int32_t top, int32_t width, int32_t height);
    ~CVirtualTexture() override;

    peru::P<IBaseTexture> getTexture() const;
    int32_t getLeft() const noexcept { return m_nLeft; }
    int32_t getTop() const noexcept { return m_nTop; }
    int32_t getWidth() const noexcept { return m_nWidth; }
    int32_t getHeight() const noexcept { return m_nHeight; }

protected:
    peru::P<IBaseTexture> m_pTexture;
    int32_t m_nLeft;
    int32_t m_nTop;
    int32_t m_nWidth;
    int32_t m_nHeight;
};

// What to clear before a render pass; its user writes the fields directly.
class CClearInstructions : public peru::CObject {
public:
    static constexpr uint32_t kClearColour = 1;
    static constexpr uint32_t kClearDepth = 2;

    explicit CClearInstructions(uint32_t flags) noexcept : m_nFlags(flags) {}

    uint32_t m_nFlags;
    // In the byte order of colourToFloat4.
    float m_afColour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    double m_dDepth = 1.0;
};

}  // namespace m3d
