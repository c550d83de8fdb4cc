// One-shot replies: one value from one sender to one receiver, or to a completion called
// by the sender. A sender dropped without sending is seen as "channel closed".
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "runtime/channel.h"
#include "runtime/result.h"
#include "runtime/task.h"

namespace tarvix {

namespace detail {

template <class T>
struct OneshotCore {
  std::mutex m;
  std::condition_variable cv;
  std::optional<T> value;
  bool sender_gone = false;
  bool receiver_gone = false;
  // Takes the value in place of a receiver, on the sender's thread.
  Callback<Result<T>> completion;
};

}  // namespace detail

template <class T>
class OneshotSender {
 public:
  OneshotSender() = default;
  explicit OneshotSender(std::shared_ptr<detail::OneshotCore<T>> core) : core_(std::move(core)) {}
  OneshotSender(OneshotSender&&) noexcept = default;
  OneshotSender& operator=(OneshotSender&& other) noexcept {
    if (this != &other) {
      drop();
      core_ = std::move(other.core_);
    }
    return *this;
  }
  OneshotSender(const OneshotSender&) = delete;
  OneshotSender& operator=(const OneshotSender&) = delete;
  ~OneshotSender() { drop(); }

  // Delivers the value; false when the receiver is already gone (the value is dropped).
  bool send(T value) {
    if (!core_) return false;
    if (core_->completion) {
      auto core = std::move(core_);
      core->completion(Result<T>(std::move(value)));
      core->completion = {};
      return true;
    }
    bool delivered;
    {
      std::lock_guard lk(core_->m);
      delivered = !core_->receiver_gone;
      if (delivered) core_->value = std::move(value);
      core_->sender_gone = true;
    }
    core_->cv.notify_all();
    core_.reset();
    return delivered;
  }

  // True while a receiver may still take a value.
  bool receiver_alive() const {
    if (!core_) return false;
    if (core_->completion) return true;
    std::lock_guard lk(core_->m);
    return !core_->receiver_gone;
  }

 private:
  void drop() {
    if (!core_) return;
    if (core_->completion) {
      auto core = std::move(core_);
      core->completion(Result<T>(fail(kChannelClosed)));
      core->completion = {};
      return;
    }
    {
      std::lock_guard lk(core_->m);
      core_->sender_gone = true;
    }
    core_->cv.notify_all();
    core_.reset();
  }
  std::shared_ptr<detail::OneshotCore<T>> core_;
};

template <class T>
class OneshotReceiver {
 public:
  OneshotReceiver() = default;
  explicit OneshotReceiver(std::shared_ptr<detail::OneshotCore<T>> core) : core_(std::move(core)) {}
  OneshotReceiver(OneshotReceiver&&) noexcept = default;
  OneshotReceiver& operator=(OneshotReceiver&&) noexcept = default;
  OneshotReceiver(const OneshotReceiver&) = delete;
  OneshotReceiver& operator=(const OneshotReceiver&) = delete;
  ~OneshotReceiver() {
    if (!core_) return;
    std::lock_guard lk(core_->m);
    core_->receiver_gone = true;
  }

  // Waits for the value; "channel closed" when the sender went without sending.
  Result<T> recv() {
    auto got = recv_until(std::chrono::steady_clock::time_point::max());
    return std::move(*got);
  }

  // As recv(), but empty when the deadline passes first.
  std::optional<Result<T>> recv_until(std::chrono::steady_clock::time_point deadline) {
    if (!core_) return Result<T>(fail(kChannelClosed));
    std::unique_lock lk(core_->m);
    auto ready = [&] { return core_->value.has_value() || core_->sender_gone; };
    if (deadline == std::chrono::steady_clock::time_point::max()) {
      core_->cv.wait(lk, ready);
    } else if (!core_->cv.wait_until(lk, deadline, ready)) {
      return std::nullopt;
    }
    if (!core_->value) return Result<T>(fail(kChannelClosed));
    T value = std::move(*core_->value);
    core_->value.reset();
    return Result<T>(std::move(value));
  }

 private:
  std::shared_ptr<detail::OneshotCore<T>> core_;
};

template <class T>
std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot() {
  auto core = std::make_shared<detail::OneshotCore<T>>();
  return {OneshotSender<T>(core), OneshotReceiver<T>(core)};
}

// A sending end without a receiver: `completion` is called once, by whoever sends, with the
// value, or with "channel closed" where the sender is dropped unsent.
template <class T>
OneshotSender<T> oneshot_to(Callback<Result<T>> completion) {
  auto core = std::make_shared<detail::OneshotCore<T>>();
  core->completion = std::move(completion);
  return OneshotSender<T>(std::move(core));
}

}  // namespace tarvix
