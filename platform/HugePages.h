#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

namespace q27::huge_pages {

// Large buffers filled once in full (a file read whole, the render's output on its way to the file)
// are faulted in page by page; where the kernel gives 2 MiB pages on request, each whole 2 MiB
// stretch takes one fault instead of 512.
inline constexpr std::size_t kPageBytes = std::size_t{2} << 20;

// Asks for huge pages on the whole 2 MiB pages inside [data, data + bytes); a hint, never a failure.
void prefer(void* data, std::size_t bytes) noexcept;

struct FreeDeleter {
    void operator()(void* data) const noexcept { std::free(data); }
};
template <class T> using Buffer = std::unique_ptr<T[], FreeDeleter>;

// `count` uninitialised values on memory that starts on a 2 MiB boundary and spans whole 2 MiB pages,
// huge pages preferred. Throws std::bad_alloc.
template <class T> Buffer<T> allocate(std::size_t count) {
    static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);
    if (count > (SIZE_MAX - kPageBytes) / sizeof(T)) throw std::bad_alloc();
    const std::size_t bytes = (count * sizeof(T) + kPageBytes - 1) / kPageBytes * kPageBytes;
    void* data = std::aligned_alloc(kPageBytes, bytes);
    if (!data) throw std::bad_alloc();
    prefer(data, bytes);
    return Buffer<T>(static_cast<T*>(data));
}

} // namespace q27::huge_pages
