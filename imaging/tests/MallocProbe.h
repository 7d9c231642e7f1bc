// Watches the C heap while a probe lives: the largest block malloc, calloc, realloc or an
// aligned allocation is asked for, and a refusal of any block above the ceiling, so that a
// test sees a decoder reach for a huge picture without the machine handing it the memory.
// Sanitized builds keep their own allocator: there the probe only records, through the
// sanitizer's allocation hook. Link MallocProbe.cpp into the test program.
#pragma once

#include <cstddef>

namespace imaging_test {

class CMallocProbe {
public:
    explicit CMallocProbe(size_t ceiling = size_t(256) << 20);
    ~CMallocProbe();
    CMallocProbe(const CMallocProbe&) = delete;
    CMallocProbe& operator=(const CMallocProbe&) = delete;
    // The largest block asked for since the probe was made, granted or not.
    size_t largest() const;
};

}  // namespace imaging_test
