#pragma once
#include <cstddef>

namespace q27::test {

// Counts operator new calls made on the calling thread while an AllocationScope is alive.
// The replaced global operator new lives in AllocationCounter.cpp.
class AllocationScope {
public:
    AllocationScope();
    ~AllocationScope();
    AllocationScope(const AllocationScope&) = delete;
    AllocationScope& operator=(const AllocationScope&) = delete;

    std::size_t allocations() const;
};

} // namespace q27::test
