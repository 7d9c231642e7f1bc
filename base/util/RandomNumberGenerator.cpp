/*
 * Turns an array of 624 words into a stream of 32-bit numbers. Seeding fills the array, next hands
 * out one word after another in tempered form, and regenerate replaces the whole array once it is
 * used up. m_nIndex ties them together: below kStateSize it names the next word to hand out.
 */
#include "base/util/RandomNumberGenerator.h"

#include "base/object/Singleton.h"
#include "base/win32/TimeManager.h"

namespace peru {

namespace {
constexpr int kMiddle = 397;
constexpr uint32_t kUpperMask = 0x80000000u;
constexpr uint32_t kLowerMask = 0x7FFFFFFFu;
constexpr uint32_t kMatrix = 0x9908B0DFu;

// Joins the top bit of one word to the low 31 bits of its neighbour; kMatrix is mixed in only when
// the joined value is odd.
inline uint32_t twist(uint32_t upper, uint32_t lower, uint32_t far) {
    uint32_t y = (upper & kUpperMask) | (lower & kLowerMask);
    return far ^ (y >> 1) ^ ((y & 1u) ? kMatrix : 0u);
}
}  // namespace

CMersenneTwisterRandomNumberGenerator::CMersenneTwisterRandomNumberGenerator() : m_nIndex(kStateSize + 1) {
    const int64_t seconds = getTimeManager()->getCurrentTime() / 1000000;
    seed(static_cast<uint32_t>(seconds));
}

void CMersenneTwisterRandomNumberGenerator::seed(uint32_t value) {
    m_state[0] = value;
    for (uint32_t i = 1; i < kStateSize; ++i) {
        // The unsigned product wraps modulo 2^32, which the recurrence relies on.
        m_state[i] = 1812433253u * (m_state[i - 1] ^ (m_state[i - 1] >> 30)) + i;
    }
    m_nIndex = kStateSize;
}

void CMersenneTwisterRandomNumberGenerator::regenerate() {
    if (m_nIndex == kStateSize + 1) seed(5489u);
    int k = 0;
    for (; k < kStateSize - kMiddle; ++k) m_state[k] = twist(m_state[k], m_state[k + 1], m_state[k + kMiddle]);
    // From k = 227 on, the far word wraps round to k - 227, already replaced in this pass, so the
    // loops must run upwards.
    for (; k < kStateSize - 1; ++k) {
        m_state[k] = twist(m_state[k], m_state[k + 1], m_state[k + kMiddle - kStateSize]);
    }
    // The last word has no right neighbour and takes the new word 0.
    m_state[kStateSize - 1] = twist(m_state[kStateSize - 1], m_state[0], m_state[kMiddle - 1]);
    m_nIndex = 0;
}

uint32_t CMersenneTwisterRandomNumberGenerator::next() {
    if (m_nIndex >= kStateSize) regenerate();
    uint32_t y = m_state[m_nIndex++];
    // Tempering alters the output only; the stored word stays untempered for the next regenerate.
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

void createRandomNumberGenerator(P<CMersenneTwisterRandomNumberGenerator>& holder) { newObject(holder); }

namespace {
P<CMersenneTwisterRandomNumberGenerator> createProcessGenerator() {
    P<CMersenneTwisterRandomNumberGenerator> holder;
    createRandomNumberGenerator(holder);
    return holder;
}
}  // namespace

CMersenneTwisterRandomNumberGenerator* getRandomNumberGenerator() {
    return TSingleton<CMersenneTwisterRandomNumberGenerator, &createProcessGenerator>::get();
}

}  // namespace peru
