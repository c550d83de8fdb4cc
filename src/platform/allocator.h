// How the process's allocator returns freed memory to the system.
#pragma once

namespace tarvix::platform {

// Keeps up to 32 MiB of freed memory for reuse instead of handing it back at once, and
// serves blocks under 16 MiB from the heap, so a large answer built again and again (the
// library tree) does not fault in fresh pages every time. Call once, before any thread.
void keep_freed_memory_for_reuse();

// Hands the memory freed so far back to the system, past what keep_freed_memory_for_reuse
// keeps: for after a large piece of work that was thrown away.
void release_freed_memory();

}  // namespace tarvix::platform
