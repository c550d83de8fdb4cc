// Bounded many-to-one channels. A send waits for room; it fails with "channel closed"
// once the receiver is gone, also while waiting. Sends enter the channel in the order in
// which their places were taken (Sender::place), so values sent from several threads keep
// the order their senders chose. A send that must not wait (Sender::send_async) leaves its
// value with the channel, which lets it in when its turn and room come and then calls its
// completion; waiting byte lists are merged into one. The receiver sees the channel closed
// when every sender is gone and nothing is left to read.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "runtime/result.h"
#include "runtime/task.h"
#include "runtime/wakeup.h"

namespace tarvix {

inline constexpr const char* kChannelClosed = "channel closed";

// Called once with the outcome of a send that did not wait.
using SendDone = Callback<Status>;

// How a value that waits for room takes in the one sent after it: false keeps them apart.
template <class T>
bool merge_waiting(T&, T&) {
  return false;
}
inline bool merge_waiting(std::vector<std::uint8_t>& waiting, std::vector<std::uint8_t>& next) {
  waiting.insert(waiting.end(), next.begin(), next.end());
  return true;
}

namespace detail {

template <class T>
struct ChannelCore {
  std::mutex m;
  std::condition_variable room;   // senders wait here for room and for their turn
  std::condition_variable items;  // the receiver waits here
  std::deque<T> queue;
  std::size_t capacity = 1;
  std::size_t senders = 0;
  bool receiver_alive = true;
  std::shared_ptr<Wakeup> wakeup;  // optional: poked on every send and close
  // The line of sends: the next place to hand out, the one whose turn it is, and places
  // given up before their turn came.
  std::uint64_t next_place = 0;
  std::uint64_t serving_place = 0;
  std::set<std::uint64_t> given_up;
  // Values of sends that did not wait, in the line with their places: the first place of
  // each and the last one merged into it, and the completions of those sends.
  struct Waiting {
    T value;
    std::uint64_t first_place;
    std::uint64_t last_place;
    std::vector<SendDone> done;
  };
  std::deque<Waiting> waiting;

  void poke() {
    if (wakeup) wakeup->notify();
  }
  // Ends the turn being served, passing over places given up; m is held.
  void next_turn() {
    ++serving_place;
    while (given_up.erase(serving_place) > 0) ++serving_place;
  }
  // Lets waiting values in while their turn has come and there is room; m is held. Their
  // completions go to `done`, to be called once m is released.
  bool admit(std::vector<SendDone>& done) {
    bool admitted = false;
    while (receiver_alive && !waiting.empty() && waiting.front().first_place == serving_place &&
           queue.size() < capacity) {
      Waiting& w = waiting.front();
      queue.push_back(std::move(w.value));
      for (auto& d : w.done) done.push_back(std::move(d));
      waiting.pop_front();
      next_turn();
      admitted = true;
    }
    return admitted;
  }
};

// Calls the completions of sends that went in; m is not held.
inline void report_sent(std::vector<SendDone>& done) {
  for (auto& d : done) d(Status{});
}

// Wakes whoever waits after values went in or turns moved on; m is not held.
template <class T>
void after_admit(ChannelCore<T>& core, std::vector<SendDone>& done, bool admitted) {
  core.room.notify_all();
  if (admitted) {
    core.items.notify_one();
    core.poke();
  }
  report_sent(done);
}

}  // namespace detail

template <class T>
class SendPlace;

template <class T>
class Sender {
 public:
  Sender() = default;
  explicit Sender(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) {
    std::lock_guard lk(core_->m);
    ++core_->senders;
  }
  Sender(const Sender& other) : Sender(other.core_) {}
  Sender(Sender&& other) noexcept = default;
  Sender& operator=(const Sender& other) {
    if (this != &other) {
      reset();
      if (other.core_) *this = Sender(other.core_);
    }
    return *this;
  }
  Sender& operator=(Sender&& other) noexcept {
    if (this != &other) {
      reset();
      core_ = std::move(other.core_);
    }
    return *this;
  }
  ~Sender() { reset(); }

  // Queues the value after the sends whose places were taken before, waiting for room;
  // "channel closed" when the receiver is gone.
  Status send(T value) { return place().send(std::move(value)); }

  // send(), but gives up waiting once `stop()` answers true, asked every `every`: then
  // "channel closed" as if the receiver were gone, and the value is dropped.
  Status send_unless(T value, const std::function<bool()>& stop, std::chrono::milliseconds every) {
    return place().send_unless(std::move(value), stop, every);
  }

  // Takes the next place in the line of sends without waiting; its send() comes after
  // those of every place taken before it.
  SendPlace<T> place() const { return SendPlace<T>(core_); }

  // Sends without waiting: the value goes in at its place in the line of sends, now or, kept
  // by the channel, once its turn and room come; `done` is then called, on the thread that
  // made the room. A value that waits takes in the values sent right after it when
  // merge_waiting allows. "channel closed", with the value dropped, when the receiver is or
  // goes away first.
  void send_async(T value, SendDone done) {
    if (!core_) return done(fail(kChannelClosed));
    auto& core = *core_;
    std::vector<SendDone> sent;
    std::unique_lock lk(core.m);
    if (!core.receiver_alive) {
      lk.unlock();
      return done(fail(kChannelClosed));
    }
    const std::uint64_t place = core.next_place++;
    auto* last = core.waiting.empty() ? nullptr : &core.waiting.back();
    if (last && last->last_place + 1 == place && merge_waiting(last->value, value)) {
      last->last_place = place;
      last->done.push_back(std::move(done));
      core.given_up.insert(place);
      return;
    }
    core.waiting.push_back({std::move(value), place, place, {}});
    core.waiting.back().done.push_back(std::move(done));
    const bool admitted = core.admit(sent);
    lk.unlock();
    detail::after_admit(core, sent, admitted);
  }

  // Drops this sender's share of the channel now.
  void reset() {
    if (!core_) return;
    bool last;
    {
      std::lock_guard lk(core_->m);
      last = --core_->senders == 0;
    }
    if (last) {
      core_->items.notify_all();
      core_->poke();
    }
    core_.reset();
  }

 private:
  std::shared_ptr<detail::ChannelCore<T>> core_;
};

// A place in a channel's line of sends. It keeps the channel open like a sender; dropped
// unused, it gives its turn up.
template <class T>
class SendPlace {
 public:
  SendPlace(SendPlace&& other) noexcept
      : core_(std::move(other.core_)), sender_(std::move(other.sender_)), ticket_(other.ticket_) {}
  SendPlace& operator=(SendPlace&&) = delete;
  SendPlace(const SendPlace&) = delete;
  SendPlace& operator=(const SendPlace&) = delete;
  ~SendPlace() {
    if (!core_) return;
    std::vector<SendDone> sent;
    bool admitted;
    {
      std::lock_guard lk(core_->m);
      if (ticket_ != core_->serving_place) {
        core_->given_up.insert(ticket_);
        return;
      }
      core_->next_turn();
      admitted = core_->admit(sent);
    }
    detail::after_admit(*core_, sent, admitted);
  }

  // Queues the value once this place's turn has come and there is room; "channel closed"
  // when the receiver is gone, also while waiting.
  Status send(T value) && { return std::move(*this).send_unless(std::move(value), {}, {}); }

  // send(), but gives up waiting once `stop()` (when given) answers true, asked every
  // `every`: then "channel closed", and the value is dropped.
  Status send_unless(T value, const std::function<bool()>& stop,
                     std::chrono::milliseconds every) && {
    if (!core_) return fail(kChannelClosed);
    // Nothing of this place is touched past here: the send owns what it needs.
    const auto core = std::move(core_);
    const Sender<T> open = std::move(sender_);  // the channel stays open until the value is in
    const std::uint64_t ticket = ticket_;
    std::unique_lock lk(core->m);
    const auto ready = [&] {
      return !core->receiver_alive ||
             (core->serving_place == ticket && core->queue.size() < core->capacity);
    };
    bool stopped = false;
    if (!stop) {
      core->room.wait(lk, ready);
    } else {
      while (!stopped && !core->room.wait_for(lk, every, ready)) {
        lk.unlock();
        stopped = stop();
        lk.lock();
        stopped = stopped && !ready();
      }
    }
    const bool alive = core->receiver_alive && !stopped;
    if (alive) core->queue.push_back(std::move(value));
    core->next_turn();
    std::vector<SendDone> sent;
    const bool admitted = core->admit(sent) || alive;
    lk.unlock();
    detail::after_admit(*core, sent, admitted);
    if (!alive) return fail(kChannelClosed);
    return {};
  }

 private:
  friend class Sender<T>;
  explicit SendPlace(const std::shared_ptr<detail::ChannelCore<T>>& core) {
    if (!core) return;
    sender_ = Sender<T>(core);
    std::lock_guard lk(core->m);
    ticket_ = core->next_place++;
    core_ = core;
  }

  // Empty once the send has been made (or for a sender without a channel).
  std::shared_ptr<detail::ChannelCore<T>> core_;
  Sender<T> sender_;
  std::uint64_t ticket_ = 0;
};

template <class T>
class Receiver {
 public:
  Receiver() = default;
  explicit Receiver(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      close();
      core_ = std::move(other.core_);
    }
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { close(); }

  // Takes the next value without waiting, if there is one.
  std::optional<T> try_recv() {
    if (!core_) return std::nullopt;
    std::unique_lock lk(core_->m);
    if (core_->queue.empty()) return std::nullopt;
    T value = std::move(core_->queue.front());
    core_->queue.pop_front();
    std::vector<SendDone> sent;
    const bool admitted = core_->admit(sent);
    lk.unlock();
    // Every waiting send, since only the one whose turn it is may take the room.
    detail::after_admit(*core_, sent, admitted);
    return value;
  }

  // Waits for the next value; empty once every sender is gone and the queue is drained.
  std::optional<T> recv() { return recv_until(std::chrono::steady_clock::time_point::max()); }

  // As recv(), but gives up at the deadline (empty then too; see closed()).
  std::optional<T> recv_until(std::chrono::steady_clock::time_point deadline) {
    if (!core_) return std::nullopt;
    std::unique_lock lk(core_->m);
    auto ready = [&] { return !core_->queue.empty() || core_->senders == 0; };
    if (deadline == std::chrono::steady_clock::time_point::max()) {
      core_->items.wait(lk, ready);
    } else if (!core_->items.wait_until(lk, deadline, ready)) {
      return std::nullopt;
    }
    if (core_->queue.empty()) return std::nullopt;
    T value = std::move(core_->queue.front());
    core_->queue.pop_front();
    std::vector<SendDone> sent;
    const bool admitted = core_->admit(sent);
    lk.unlock();
    // Every waiting send, since only the one whose turn it is may take the room.
    detail::after_admit(*core_, sent, admitted);
    return value;
  }

  // True when every sender is gone and nothing is left to read.
  bool closed() const {
    if (!core_) return true;
    std::lock_guard lk(core_->m);
    return core_->senders == 0 && core_->queue.empty() && core_->waiting.empty();
  }

  // Refuses further sends, wakes senders waiting for room and answers the sends kept
  // waiting with "channel closed"; what was queued is dropped.
  void close() {
    if (!core_) return;
    std::deque<T> queued;
    std::deque<typename detail::ChannelCore<T>::Waiting> waiting;
    {
      std::lock_guard lk(core_->m);
      core_->receiver_alive = false;
      queued = std::move(core_->queue);
      core_->queue.clear();
      waiting = std::move(core_->waiting);
      core_->waiting.clear();
    }
    core_->room.notify_all();
    core_.reset();
    // Released outside the lock: a value may own a reply whose drop answers a call.
    queued.clear();
    for (auto& w : waiting) {
      for (auto& d : w.done) d(fail(kChannelClosed));
    }
  }

 private:
  std::shared_ptr<detail::ChannelCore<T>> core_;
};

// A channel holding at most `capacity` values; `wakeup`, when given, is poked on every
// send and when the last sender goes.
template <class T>
std::pair<Sender<T>, Receiver<T>> bounded_channel(std::size_t capacity,
                                                  std::shared_ptr<Wakeup> wakeup = nullptr) {
  auto core = std::make_shared<detail::ChannelCore<T>>();
  core->capacity = capacity == 0 ? 1 : capacity;
  core->wakeup = std::move(wakeup);
  return {Sender<T>(core), Receiver<T>(core)};
}

}  // namespace tarvix
