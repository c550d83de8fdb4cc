// How much memory this process holds, for tests that bound what a request may take.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <fstream>

namespace tarvix::testing {

// Under AddressSanitizer freed blocks wait in its quarantine (256 MiB by default) before they
// are reused, so the process grows by up to that much more.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr std::size_t kQuarantine = 256u << 20;
#else
inline constexpr std::size_t kQuarantine = 0;
#endif

// What the process holds in memory now.
inline std::size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace tarvix::testing
