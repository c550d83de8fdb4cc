/*
 * Wraps a Linux eventfd, whose counter merges repeated notifications: three notify() calls need
 * one drain(), and a drain() with nothing pending returns at once because the descriptor is
 * non-blocking.
 */
#include "runtime/wakeup.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

namespace tarvix {

Wakeup::Wakeup() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (fd_ < 0) throw std::runtime_error("eventfd failed");
}

Wakeup::~Wakeup() {
  close(fd_);
}

void Wakeup::notify() {
  std::uint64_t one = 1;
  [[maybe_unused]] auto n = write(fd_, &one, sizeof one);
}

void Wakeup::drain() {
  std::uint64_t count;
  [[maybe_unused]] auto n = read(fd_, &count, sizeof count);
}

}  // namespace tarvix
