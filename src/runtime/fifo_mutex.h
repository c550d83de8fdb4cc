// A mutex around a value whose waiters are served first come, first served.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>

namespace tarvix {

template <class T>
class FifoMutex {
 public:
  FifoMutex() = default;
  explicit FifoMutex(T value) : value_(std::move(value)) {}
  FifoMutex(const FifoMutex&) = delete;
  FifoMutex& operator=(const FifoMutex&) = delete;

  // Exclusive access to the value until the guard is destroyed.
  class Guard {
   public:
    Guard(Guard&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (owner_) owner_->release();
    }
    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }

   private:
    friend class FifoMutex;
    explicit Guard(FifoMutex* owner) : owner_(owner) {}
    FifoMutex* owner_;
  };

  // Waits for the lock in the order the callers arrived.
  Guard lock() {
    std::unique_lock lk(m_);
    const std::uint64_t ticket = next_ticket_++;
    cv_.wait(lk, [&] { return serving_ == ticket; });
    return Guard(this);
  }

  // How many callers hold or wait for the lock right now.
  std::uint64_t queue_length() const {
    std::lock_guard lk(m_);
    return next_ticket_ - serving_;
  }

 private:
  void release() {
    {
      std::lock_guard lk(m_);
      ++serving_;
    }
    cv_.notify_all();
  }

  mutable std::mutex m_;
  std::condition_variable cv_;
  std::uint64_t next_ticket_ = 0;
  std::uint64_t serving_ = 0;
  T value_{};
};

}  // namespace tarvix
