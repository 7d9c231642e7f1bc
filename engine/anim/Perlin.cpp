/*
 * Draws tables of pseudo-random gradients from a seed, blends them into smooth noise, and feeds
 * that noise, or the frames of a video clip, into a scene step by step. The first evaluation fills
 * the tables through init; later ones only read them. An evaluation finds the lattice cell around
 * a point and interpolates between the gradients at its corners, and the octave functions sum
 * several of these. The two animations each hold a frame count that step advances and reset takes
 * back.
 */
#include "engine/anim/Perlin.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "engine/anim/Random.h"

namespace reelforge {

namespace {

// Works as a modulo only because the table size is a power of two: 1025 & 1023 is 1.
constexpr int32_t kMask = Perlin::kTableSize - 1;
// A multiple of the table size, so the shift leaves the table index unchanged while inputs above
// -4096 become positive, where the integer cast rounds down.
constexpr float kOffset = 4096.0f;

float drawGradientComponent() {
    return static_cast<float>((reelforge::rand() % (2 * Perlin::kTableSize)) - Perlin::kTableSize) /
           static_cast<float>(Perlin::kTableSize);
}

// A vector of zero length (every component drawn as 0) stays zero rather than
// turning into NaN.
template <size_t N>
void normalise(std::array<float, N>& v) {
    float sum = 0.0f;
    for (float c : v) sum = sum + c * c;
    const float length = std::sqrt(sum);
    if (length == 0.0f) return;
    for (float& c : v) c = c / length;
}

// Has slope 0 at t = 0 and t = 1, so neighbouring cells join without a crease; 0.25 becomes
// 0.15625.
float curve(float t) { return t * t * (3.0f - 2.0f * t); }

float lerp(float t, float a, float b) { return a + t * (b - a); }

struct SLattice {
    int32_t b0;
    int32_t b1;
    float r0;
    float r1;
};

// For x = 2.25 the shifted value is 4098.25, so b0 is 2, r0 is 0.25, b1 is 3 and r1 is -0.75.
SLattice lattice(float x) {
    const float t = x + kOffset;
    SLattice l;
    if (t > -2147483648.0f && t < 2147483648.0f) {
        const int32_t whole = static_cast<int32_t>(t);
        l.b0 = whole & kMask;
        l.r0 = t - static_cast<float>(whole);
    } else if (std::isfinite(t)) {
        // Beyond int range a float has no fraction; only the lattice index matters.
        l.b0 = static_cast<int32_t>(std::fmod(t, static_cast<float>(Perlin::kTableSize))) & kMask;
        l.r0 = 0.0f;
    } else {
        // NaN and infinity cannot be cast to an integer, so both get a fixed cell; with r0 at 0
        // the noise comes out as 0.
        l.b0 = 0;
        l.r0 = 0.0f;
    }
    l.b1 = (l.b0 + 1) & kMask;
    l.r1 = l.r0 - 1.0f;
    return l;
}

}  // namespace

Perlin::Perlin(int32_t octaves, float frequency, float amplitude, int32_t seed)
    : m_nOctaves(octaves), m_fFrequency(frequency), m_fAmplitude(amplitude), m_nSeed(seed) {}

void Perlin::init() {
    // The order of the draws fixes the noise for a seed: moving, adding or dropping one shifts
    // those after it. Reseeding also restarts the sequence for other callers of rand on this
    // thread.
    reelforge::srand(static_cast<uint32_t>(m_nSeed));
    for (int32_t i = 0; i < kTableSize; ++i) {
        m_permutation[i] = i;
        m_gradient1[i] = drawGradientComponent();
        for (float& c : m_gradient2[i]) c = drawGradientComponent();
        normalise(m_gradient2[i]);
        for (float& c : m_gradient3[i]) c = drawGradientComponent();
        normalise(m_gradient3[i]);
    }
    for (int32_t i = kTableSize - 1; i > 0; --i) {
        std::swap(m_permutation[i], m_permutation[reelforge::rand() % kTableSize]);
    }
    // The repeat past the table lets noise3 add a permutation entry and a lattice index, at most
    // 1023 + 1023 = 2046, without masking the sum.
    for (int32_t i = 0; i < kTableSize + 2; ++i) {
        m_permutation[kTableSize + i] = m_permutation[i];
        m_gradient1[kTableSize + i] = m_gradient1[i];
        m_gradient2[kTableSize + i] = m_gradient2[i];
        m_gradient3[kTableSize + i] = m_gradient3[i];
    }
    m_bNeedsInit = false;
}

float Perlin::noise1(float x) {
    if (m_bNeedsInit) init();
    const SLattice l = lattice(x);
    const float u = l.r0 * m_gradient1[m_permutation[l.b0]];
    const float v = l.r1 * m_gradient1[m_permutation[l.b1]];
    return lerp(curve(l.r0), u, v);
}

float Perlin::noise3(float x, float y, float z) {
    if (m_bNeedsInit) init();
    const SLattice lx = lattice(x);
    const SLattice ly = lattice(y);
    const SLattice lz = lattice(z);
    // The lookups are chained from x to y to z, so the gradient of a corner depends on all three
    // coordinates.
    const int32_t i = m_permutation[lx.b0];
    const int32_t j = m_permutation[lx.b1];
    const int32_t b00 = m_permutation[i + ly.b0];
    const int32_t b10 = m_permutation[j + ly.b0];
    const int32_t b01 = m_permutation[i + ly.b1];
    const int32_t b11 = m_permutation[j + ly.b1];

    auto at = [this](int32_t index, float rx, float ry, float rz) {
        const std::array<float, 3>& q = m_gradient3[index];
        return rx * q[0] + ry * q[1] + rz * q[2];
    };

    const float sx = curve(lx.r0);
    const float sy = curve(ly.r0);
    const float sz = curve(lz.r0);

    float a = lerp(sx, at(b00 + lz.b0, lx.r0, ly.r0, lz.r0), at(b10 + lz.b0, lx.r1, ly.r0, lz.r0));
    float b = lerp(sx, at(b01 + lz.b0, lx.r0, ly.r1, lz.r0), at(b11 + lz.b0, lx.r1, ly.r1, lz.r0));
    const float c = lerp(sy, a, b);
    a = lerp(sx, at(b00 + lz.b1, lx.r0, ly.r0, lz.r1), at(b10 + lz.b1, lx.r1, ly.r0, lz.r1));
    b = lerp(sx, at(b01 + lz.b1, lx.r0, ly.r1, lz.r1), at(b11 + lz.b1, lx.r1, ly.r1, lz.r1));
    const float d = lerp(sy, a, b);
    return lerp(sz, c, d);
}

// With amplitude 1 and three octaves the weights are 1, 0.5 and 0.25, at one, two and four times
// the frequency.
float Perlin::octaveNoise1(float x) {
    float sum = 0.0f;
    float a = m_fAmplitude;
    float p = m_fFrequency * x;
    for (int32_t octave = 0; octave < m_nOctaves; ++octave) {
        sum += noise1(p) * a;
        p *= 2.0f;
        a /= 2.0f;
    }
    return sum;
}

float Perlin::octaveNoise3(float x, float y, float z) {
    float sum = 0.0f;
    float a = m_fAmplitude;
    float px = m_fFrequency * x;
    float py = m_fFrequency * y;
    float pz = m_fFrequency * z;
    for (int32_t octave = 0; octave < m_nOctaves; ++octave) {
        sum += noise3(px, py, pz) * a;
        px *= 2.0f;
        py *= 2.0f;
        pz *= 2.0f;
        a /= 2.0f;
    }
    return sum;
}

CPerlinVariableAnimation::CPerlinVariableAnimation(m3d::IFloatVariable* variable, Perlin* generator)
    : m_pGenerator(generator), m_pVariable(variable) {}

// The first step after a reset writes the noise at 0, since the count goes up afterwards. It never
// reports an end. With a whole-number frequency each frame falls on a lattice point, where the
// noise is 0.
bool CPerlinVariableAnimation::step() {
    m_pVariable->setValue(m_pGenerator->octaveNoise1(static_cast<float>(m_nFrameCount)));
    ++m_nFrameCount;
    return true;
}

CVideoTextureAnimation::CVideoTextureAnimation(m3d::ITexture* texture, IAnimationExtractor* clip)
    : m_pTexture(texture), m_pClip(clip) {}

CVideoTextureAnimation::~CVideoTextureAnimation() = default;

void CVideoTextureAnimation::reset() {
    // A clip not yet opened is at its start already; its first step opens it.
    if (m_bOpened) m_pClip->rewind();
    m_nFrameCount = -1;
}

bool CVideoTextureAnimation::step() {
    if (!m_bOpened) {
        m_pClip->open();
        m_bOpened = true;
    }
    if (!m_pClip->next()) return false;
    ++m_nFrameCount;

    uint8_t* pixels = nullptr;
    int32_t pitch = 0;
    m_pTexture->lockForWriting(&pixels, &pitch, nullptr);
    // Unlocks the texture on each way out, also when getFrameBuffer throws.
    struct SUnlock {
        m3d::ITexture* texture;
        ~SUnlock() { texture->unlock(); }
    } unlockTexture{m_pTexture.get()};

    const uint8_t* frame = nullptr;
    int32_t stride = 0;
    m_pClip->getFrameBuffer(frame, stride);
    // Never read past the frame the clip delivers, whatever the texture's size.
    const int32_t rows = std::min(m_pTexture->getHeight(), m_pClip->getFrameHeight());
    const int32_t width = std::min(m_pTexture->getWidth(), m_pClip->getFrameWidth());
    if (frame && pixels && width > 0) {
        const size_t rowBytes = static_cast<size_t>(width) * 4;
        for (int32_t row = 0; row < rows; ++row) {
            std::memcpy(pixels + static_cast<ptrdiff_t>(row) * pitch, frame + static_cast<ptrdiff_t>(row) * stride,
                        rowBytes);
        }
    }
    m_pClip->releaseFrameBuffer();
    return true;
}

}  // namespace reelforge
