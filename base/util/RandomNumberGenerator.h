// MT19937: 32-bit pseudo-random numbers, the reference generator.
#pragma once

#include <cstdint>

#include "base/object/Base.h"
#include "base/object/Pointer.h"

namespace peru {

class CMersenneTwisterRandomNumberGenerator : public CObject {
public:
    static constexpr int kStateSize = 624;

    // Seeded from the current time in whole seconds.
    CMersenneTwisterRandomNumberGenerator();

    void seed(uint32_t value);
    uint32_t next();

    // For tests: a word of the state.
    uint32_t getStateWord(int i) const { return m_state[i]; }

private:
    void regenerate();

    uint32_t m_state[kStateSize];
    // kStateSize: regenerate before the next output; kStateSize + 1: never seeded.
    int32_t m_nIndex;
};

void createRandomNumberGenerator(P<CMersenneTwisterRandomNumberGenerator>& holder);

// The process-wide generator (unique file and folder names draw from it).
CMersenneTwisterRandomNumberGenerator* getRandomNumberGenerator();

}  // namespace peru
