// Gradient noise for animation descriptions, and two animations of the
// scene's animator: a float variable driven by noise, and a texture showing
// the frames of a video clip.
#pragma once

#include <array>
#include <cstdint>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "engine/video/Animation.h"
#include "render3d/Animation.h"
#include "render3d/GpuResources.h"
#include "render3d/Variables.h"

namespace reelforge {

// One- and three-dimensional gradient noise, summed over octaves of twice the
// frequency and half the amplitude. The tables are drawn from the thread's
// generator (Random.h), reseeded with the seed on the first evaluation.
class Perlin : public peru::CObject {
public:
    static constexpr int32_t kTableSize = 1024;

    Perlin(int32_t octaves, float frequency, float amplitude, int32_t seed);

    float noise1(float x);
    float noise3(float x, float y, float z);
    // Zero octaves or fewer answer 0.
    float octaveNoise1(float x);
    float octaveNoise3(float x, float y, float z);

    int32_t getOctaves() const noexcept { return m_nOctaves; }
    float getFrequency() const noexcept { return m_fFrequency; }
    float getAmplitude() const noexcept { return m_fAmplitude; }
    int32_t getSeed() const noexcept { return m_nSeed; }

private:
    static constexpr int32_t kEntries = 2 * kTableSize + 2;

    void init();

    int32_t m_nOctaves;
    float m_fFrequency;
    float m_fAmplitude;
    int32_t m_nSeed;
    std::array<int32_t, kEntries> m_permutation{};
    std::array<float, kEntries> m_gradient1{};
    std::array<std::array<float, 2>, kEntries> m_gradient2{};
    std::array<std::array<float, 3>, kEntries> m_gradient3{};
    bool m_bNeedsInit = true;
};

// Sets the variable to the noise at 0, 1, 2, ... on successive frames.
class CPerlinVariableAnimation : public peru::CObject, public virtual m3d::IAnimation {
public:
    CPerlinVariableAnimation(m3d::IFloatVariable* variable, Perlin* generator);

    void reset() override { m_nFrameCount = 0; }
    int32_t getNextFrame() override { return m_nFrameCount + 1; }
    bool step() override;

private:
    peru::P<Perlin> m_pGenerator;
    peru::P<m3d::IFloatVariable> m_pVariable;
    int32_t m_nFrameCount = 0;
};

// Copies one clip frame into the texture per animation frame, unscaled from
// the top left. Once the clip runs out the texture keeps its last frame.
class CVideoTextureAnimation : public peru::CObject, public virtual m3d::IAnimation {
public:
    CVideoTextureAnimation(m3d::ITexture* texture, IAnimationExtractor* clip);
    ~CVideoTextureAnimation() override;

    void reset() override;
    int32_t getNextFrame() override { return m_nFrameCount + 1; }
    bool step() override;

private:
    peru::P<m3d::ITexture> m_pTexture;
    peru::P<IAnimationExtractor> m_pClip;
    int32_t m_nFrameCount = -1;
    bool m_bOpened = false;
};

}  // namespace reelforge
