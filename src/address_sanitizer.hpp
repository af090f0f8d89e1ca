// What the library tells AddressSanitizer about memory it manages itself.
// Without the sanitizer, DEPMAN_ASAN is not defined and the functions do
// nothing.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define DEPMAN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DEPMAN_ASAN 1
#endif
#endif

#if defined(DEPMAN_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace depman {

// Marks `size` bytes at `memory` as not to be touched until unpoisoned.
inline void PoisonRegion(void* memory, std::size_t size) noexcept {
#if defined(DEPMAN_ASAN)
  __asan_poison_memory_region(memory, size);
#else
  (void)memory;
  (void)size;
#endif
}

// Makes poisoned bytes usable again.
inline void UnpoisonRegion(void* memory, std::size_t size) noexcept {
#if defined(DEPMAN_ASAN)
  __asan_unpoison_memory_region(memory, size);
#else
  (void)memory;
  (void)size;
#endif
}

}  // namespace depman
