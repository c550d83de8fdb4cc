// An eventfd that wakes a poll() loop when something was queued for it.
#pragma once

namespace tarvix {

class Wakeup {
 public:
  Wakeup();
  ~Wakeup();
  Wakeup(const Wakeup&) = delete;
  Wakeup& operator=(const Wakeup&) = delete;

  // Makes fd() readable until drain() is called.
  void notify();
  // Clears the readable state.
  void drain();
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace tarvix
