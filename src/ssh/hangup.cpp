/*
 * One mutex guards the flag and the duplicate descriptor, so whichever of hang_up and hold comes
 * second sees the other's work and shuts the socket down.
 */
#include "ssh/hangup.h"

#include <fcntl.h>
#include <sys/socket.h>

namespace tarvix::ssh {

void Hangup::Hold::end() {
  // owner_ is cleared first, so a second end(), or the destructor after it, does nothing.
  if (owner_) std::exchange(owner_, nullptr)->release();
}

void Hangup::hang_up() {
  std::lock_guard lock(m_);
  hung_up_ = true;
  if (socket_) ::shutdown(socket_.get(), SHUT_RDWR);
}

bool Hangup::hung_up() const {
  std::lock_guard lock(m_);
  return hung_up_;
}

Hangup::Hold Hangup::hold(int fd) {
  std::lock_guard lock(m_);
  socket_.reset(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  // Shutdown acts on the connection itself, so it reaches every duplicate of the descriptor.
  if (hung_up_) ::shutdown(fd, SHUT_RDWR);
  return Hold(*this);
}

void Hangup::release() {
  std::lock_guard lock(m_);
  socket_.reset();
}

}  // namespace tarvix::ssh
