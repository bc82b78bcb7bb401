#pragma once
#include <cstddef>

namespace q27::test {

// Counts operator new calls, and the bytes they hold, on the calling thread while an AllocationScope
// is alive.
// The replaced global operator new lives in AllocationCounter.cpp.
class AllocationScope {
public:
    AllocationScope();
    ~AllocationScope();
    AllocationScope(const AllocationScope&) = delete;
    AllocationScope& operator=(const AllocationScope&) = delete;

    std::size_t allocations() const;
    // The most bytes held at once by what was allocated on this thread while armed, less what was
    // freed meanwhile: how much memory a call needed at its peak.
    std::size_t mostBytesHeld() const;
};

// While alive, operator new on the calling thread refuses (throws std::bad_alloc) every request of at
// least `bytes`, as a machine without that much memory to spare would.
class RefuseAllocations {
public:
    explicit RefuseAllocations(std::size_t bytes);
    ~RefuseAllocations();
    RefuseAllocations(const RefuseAllocations&) = delete;
    RefuseAllocations& operator=(const RefuseAllocations&) = delete;
};

} // namespace q27::test
