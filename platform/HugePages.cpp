/*
 * Rounds a range inward to whole huge pages and passes that to madvise.
 */
#include "platform/HugePages.h"

#include <cstdint>
#include <sys/mman.h>

namespace q27::huge_pages {

void prefer(void* data, std::size_t bytes) noexcept {
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + kPageBytes - 1) & ~(kPageBytes - 1);
    const std::uintptr_t end = (start + bytes) & ~(kPageBytes - 1);
    // A range from 1 MiB to 5 MiB advises 2 to 4 MiB.
    if (end > first) ::madvise(static_cast<char*>(data) + (first - start), end - first, MADV_HUGEPAGE);
}

} // namespace q27::huge_pages
