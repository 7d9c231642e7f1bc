/*
 * Keeps one generator for each thread; rand advances it and srand replaces it with a newly seeded
 * one.
 */
#include "engine/anim/Random.h"

#include "render3d/ArrayWorldNodeContainer.h"

namespace reelforge {

namespace {

thread_local m3d::CArrayRandom t_random(1);

}  // namespace

int32_t rand() noexcept { return t_random.next(); }

void srand(uint32_t seed) noexcept { t_random = m3d::CArrayRandom(static_cast<int32_t>(seed)); }

}  // namespace reelforge
