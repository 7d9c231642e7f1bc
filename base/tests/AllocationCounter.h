// Counts the program's heap allocations, for the checks that a warm per-frame
// path allocates nothing. Link allocation_counter.cpp into the program: it
// replaces the global operator new and delete.
#pragma once

#include <cstdint>

namespace peru_test {

// Calls of operator new since the program started.
int64_t heapAllocations();

}  // namespace peru_test
