#include "tests/support/AllocationCounter.h"

#include <cstdlib>
#include <limits>
#include <new>

namespace {
thread_local bool armed = false;
thread_local std::size_t counted = 0;
thread_local std::size_t refusedFrom = std::numeric_limits<std::size_t>::max();

void* allocate(std::size_t size) {
    if (armed) ++counted;
    if (size >= refusedFrom) throw std::bad_alloc();
    if (size == 0) size = 1;
    if (void* p = std::malloc(size)) return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t align) {
    if (armed) ++counted;
    if (size >= refusedFrom) throw std::bad_alloc();
    if (size == 0) size = 1;
    const auto a = static_cast<std::size_t>(align);
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}
} // namespace

namespace q27::test {
AllocationScope::AllocationScope() {
    counted = 0;
    armed = true;
}
AllocationScope::~AllocationScope() {
    armed = false;
}
std::size_t AllocationScope::allocations() const {
    return counted;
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
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
