// Records the largest single allocation made through operator new while a
// probe is active (the replacement operators live in allocation_probe.cpp).
#pragma once

#include <cstddef>

namespace imaging_test {

class CAllocationProbe {
public:
    CAllocationProbe();
    ~CAllocationProbe();
    size_t largest() const;
};

}  // namespace imaging_test
