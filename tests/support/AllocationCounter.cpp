/*
 * Replaces the global operator new and delete so that a test can measure or limit what the calling
 * thread allocates. Each new passes through a size check, then malloc or aligned_alloc, then a
 * tally that runs while an AllocationScope is alive; each delete takes its bytes back off that
 * tally. The scope and RefuseAllocations objects hold no data: they set thread-local variables, so
 * other threads are unaffected and scopes of one kind must not overlap on a thread.
 */
#include "tests/support/AllocationCounter.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <malloc.h>
#include <new>

namespace {
thread_local bool armed = false;
thread_local std::size_t counted = 0;
thread_local std::int64_t heldBytes = 0;
thread_local std::int64_t mostHeldBytes = 0;
thread_local std::size_t refusedFrom = std::numeric_limits<std::size_t>::max();

// A null from either allocator becomes std::bad_alloc here, before anything is tallied.
void* count(void* p) {
    if (!p) throw std::bad_alloc();
    if (armed) {
        ++counted;
        // The usable size can exceed the request; release() subtracts the same measure, so a block
        // allocated and freed while armed cancels out.
        heldBytes += static_cast<std::int64_t>(malloc_usable_size(p));
        mostHeldBytes = std::max(mostHeldBytes, heldBytes);
    }
    return p;
}

void* allocate(std::size_t size) {
    if (size >= refusedFrom) throw std::bad_alloc();
    return count(std::malloc(size == 0 ? 1 : size));
}

void* allocateAligned(std::size_t size, std::align_val_t align) {
    if (size >= refusedFrom) throw std::bad_alloc();
    const auto a = static_cast<std::size_t>(align);
    // aligned_alloc wants a multiple of the alignment, so 20 bytes at 16 become (20 + 15) / 16 *
    // 16 = 32, and 0 bytes become 16.
    return count(std::aligned_alloc(a, (std::max<std::size_t>(size, 1) + a - 1) / a * a));
}

void release(void* p) {
    // Freeing a block from before the scope can take heldBytes below zero; the peak starts at 0
    // and never drops.
    if (armed && p) heldBytes -= static_cast<std::int64_t>(malloc_usable_size(p));
    std::free(p);
}
} // namespace

namespace q27::test {
AllocationScope::AllocationScope() {
    counted = 0;
    heldBytes = 0;
    mostHeldBytes = 0;
    armed = true;
}
AllocationScope::~AllocationScope() {
    armed = false;
}
std::size_t AllocationScope::allocations() const {
    return counted;
}
std::size_t AllocationScope::mostBytesHeld() const {
    return static_cast<std::size_t>(mostHeldBytes);
}
RefuseAllocations::RefuseAllocations(std::size_t bytes) {
    refusedFrom = bytes;
}
RefuseAllocations::~RefuseAllocations() {
    refusedFrom = std::numeric_limits<std::size_t>::max();
}
} // namespace q27::test

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
// Refusals and real failures both arrive as exceptions, which must become null here because the
// function is noexcept.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t a) {
    return allocateAligned(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a) {
    return allocateAligned(size, a);
}
void operator delete(void* p) noexcept {
    release(p);
}
void operator delete[](void* p) noexcept {
    release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    release(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    release(p);
}
