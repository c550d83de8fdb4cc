// A scope in which what the process creates, and every process it starts, is private.
#pragma once

#include <sys/stat.h>

namespace tarvix::platform {

// Sets the process's umask to 077 while it lives and puts back the one before when it ends.
// A process started meanwhile keeps 077 for its whole life. The umask is the whole process's,
// so the scope must cover only code during which no other thread saves a file of the user's.
class OwnerOnlyUmask {
 public:
  OwnerOnlyUmask() : before_(::umask(077)) {}
  ~OwnerOnlyUmask() { ::umask(before_); }
  OwnerOnlyUmask(const OwnerOnlyUmask&) = delete;
  OwnerOnlyUmask& operator=(const OwnerOnlyUmask&) = delete;

 private:
  mode_t before_;
};

}  // namespace tarvix::platform
