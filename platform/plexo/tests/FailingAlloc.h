// Allocation failure on demand for the tests: the test executable's operator new throws
// std::bad_alloc on the calling thread once the given number of allocations succeeded.
#pragma once

namespace plexo_test {

// n >= 0: that many more allocations succeed on this thread, then every one fails until
// allowAllocations().
void failAllocationsAfter(long n);
void allowAllocations();
// True when an allocation was refused since failAllocationsAfter.
bool allocationRefused();

// Fails allocations on this thread for its lifetime.
class AllocationFailure {
public:
    explicit AllocationFailure(long after = 0) { failAllocationsAfter(after); }
    ~AllocationFailure() { allowAllocations(); }
    AllocationFailure(const AllocationFailure&) = delete;
    AllocationFailure& operator=(const AllocationFailure&) = delete;
};

} // namespace plexo_test
