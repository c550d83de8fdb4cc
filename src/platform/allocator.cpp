/*
 * Tunes glibc's malloc for the whole process: mallopt sets thresholds, malloc_trim returns free
 * pages.
 */
#include "platform/allocator.h"

#include <malloc.h>

namespace tarvix::platform {

void keep_freed_memory_for_reuse() {
  mallopt(M_MMAP_THRESHOLD, 16 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 32 * 1024 * 1024);
}

void release_freed_memory() {
  malloc_trim(0);
}

}  // namespace tarvix::platform
