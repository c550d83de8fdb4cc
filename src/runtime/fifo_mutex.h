// A mutex around a value whose waiters are served first come, first served. A caller may
// take its place in the line first and wait for its turn later.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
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
      if (owner_) owner_->advance();
    }
    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }

   private:
    friend class FifoMutex;
    explicit Guard(FifoMutex* owner) : owner_(owner) {}
    FifoMutex* owner_;
  };

  // A place in the line, taken by reserve(). A place dropped unused gives its turn up, so
  // the line goes on without it. An empty place (default-made) holds no turn.
  class Place {
   public:
    Place() = default;
    Place(Place&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)), ticket_(other.ticket_) {}
    Place& operator=(Place&& other) noexcept {
      if (this != &other) {
        give_up();
        owner_ = std::exchange(other.owner_, nullptr);
        ticket_ = other.ticket_;
      }
      return *this;
    }
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    ~Place() { give_up(); }

   private:
    friend class FifoMutex;
    Place(FifoMutex* owner, std::uint64_t ticket) : owner_(owner), ticket_(ticket) {}
    void give_up() {
      if (auto* owner = std::exchange(owner_, nullptr)) owner->give_up(ticket_);
    }
    FifoMutex* owner_ = nullptr;
    std::uint64_t ticket_ = 0;
  };

  // Waits for the lock in the order the callers arrived.
  Guard lock() { return lock(reserve()); }

  // Takes the next place in the line without waiting.
  Place reserve() {
    std::lock_guard lk(m_);
    return Place(this, next_ticket_++);
  }

  // Waits for the place's turn. A place of another mutex, or an empty one, waits at the end
  // of the line as lock() does.
  Guard lock(Place place) {
    if (place.owner_ != this) place = reserve();
    const std::uint64_t ticket = place.ticket_;
    place.owner_ = nullptr;  // the guard ends the turn
    std::unique_lock lk(m_);
    cv_.wait(lk, [&] { return serving_ == ticket; });
    return Guard(this);
  }

  // How many places are held or waiting right now, places given up included until their
  // turn comes.
  std::uint64_t queue_length() const {
    std::lock_guard lk(m_);
    return next_ticket_ - serving_;
  }

 private:
  void give_up(std::uint64_t ticket) {
    {
      std::lock_guard lk(m_);
      if (ticket != serving_) {
        given_up_.insert(ticket);
        return;
      }
      next_turn();
    }
    cv_.notify_all();
  }

  // Ends the turn being served.
  void advance() {
    {
      std::lock_guard lk(m_);
      next_turn();
    }
    cv_.notify_all();
  }

  // Moves on to the next turn, passing over turns given up; m_ is held.
  void next_turn() {
    ++serving_;
    while (given_up_.erase(serving_) > 0) ++serving_;
  }

  mutable std::mutex m_;
  std::condition_variable cv_;
  std::uint64_t next_ticket_ = 0;
  std::uint64_t serving_ = 0;
  std::set<std::uint64_t> given_up_;
  T value_{};
};

}  // namespace tarvix
