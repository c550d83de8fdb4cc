// Ends the connection of a session that is still being set up, from outside its thread:
// whoever closes the session hangs up, and the step that waits on the server (connect,
// key exchange, login, shell) ends at once with an error.
#pragma once

#include <mutex>
#include <utility>

#include "platform/unique_fd.h"

namespace tarvix::ssh {

class Hangup {
 public:
  // While a hold lasts, a hang-up shuts its socket down.
  class Hold {
   public:
    explicit Hold(Hangup& owner) : owner_(&owner) {}
    Hold(Hold&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
    Hold& operator=(Hold&& other) noexcept {
      std::swap(owner_, other.owner_);
      return *this;
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold() { end(); }
    // Lets go of the socket now: a later hang-up leaves it alone.
    void end();

   private:
    Hangup* owner_;
  };

  // Shuts down the socket held now and every socket held from now on: the server sees the
  // connection end, and a poll or read on it returns.
  void hang_up();
  bool hung_up() const;

  // Holds a duplicate of `fd` until the hold ends (one socket at a time), so that a hang-up
  // never meets a descriptor that its owner has closed and the system has handed out again.
  // A socket held after the hang-up is shut down at once.
  [[nodiscard]] Hold hold(int fd);

 private:
  void release();

  mutable std::mutex m_;
  bool hung_up_ = false;
  platform::UniqueFd socket_;
};

}  // namespace tarvix::ssh
