// Channels, one-shot replies, the FIFO mutex and the worker pool.
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "ipc/call.h"
#include "runtime/channel.h"
#include "runtime/fifo_mutex.h"
#include "runtime/oneshot.h"
#include "runtime/worker_pool.h"

namespace tarvix {
namespace {

using namespace std::chrono_literals;

TEST(Channel, DeliversInOrderAndClosesWhenSendersGo) {
  auto [tx, rx] = bounded_channel<int>(4);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(tx.send(i));
  tx.reset();
  EXPECT_FALSE(rx.closed()) << "queued values are still readable";
  for (int i = 0; i < 3; ++i) EXPECT_EQ(rx.recv(), i);
  EXPECT_EQ(rx.recv(), std::nullopt);
  EXPECT_TRUE(rx.closed());
}

TEST(Channel, SendFailsOnceTheReceiverIsGoneAlsoWhileWaitingForRoom) {
  auto [tx, rx] = bounded_channel<int>(1);
  ASSERT_TRUE(tx.send(1));
  auto blocked = std::async(std::launch::async, [&tx = tx] { return tx.send(2); });
  EXPECT_EQ(blocked.wait_for(100ms), std::future_status::timeout) << "a full channel must wait";
  rx.close();
  auto result = blocked.get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "channel closed");
  EXPECT_EQ(tx.send(3).error(), "channel closed");
}

TEST(Channel, WakeupIsPokedOnSendAndOnClose) {
  auto wake = std::make_shared<Wakeup>();
  auto [tx, rx] = bounded_channel<int>(2, wake);
  auto readable = [&] {
    pollfd p{wake->fd(), POLLIN, 0};
    return poll(&p, 1, 0) == 1;
  };
  EXPECT_FALSE(readable());
  ASSERT_TRUE(tx.send(7));
  EXPECT_TRUE(readable());
  wake->drain();
  EXPECT_FALSE(readable());
  tx.reset();
  EXPECT_TRUE(readable()) << "the receiver must learn that the last sender went";
}

TEST(Channel, CopiedSendersKeepTheChannelOpen) {
  auto [tx, rx] = bounded_channel<int>(2);
  Sender<int> copy = tx;
  tx.reset();
  EXPECT_FALSE(rx.closed());
  ASSERT_TRUE(copy.send(5));
  copy.reset();
  EXPECT_EQ(rx.recv(), 5);
  EXPECT_TRUE(rx.closed());
}

TEST(Oneshot, ValueTimeoutAndDroppedSender) {
  {
    auto [tx, rx] = oneshot<int>();
    EXPECT_FALSE(rx.recv_until(std::chrono::steady_clock::now() + 20ms).has_value());
    EXPECT_TRUE(tx.send(42));
    EXPECT_EQ(*rx.recv(), 42);
  }
  {
    auto [tx, rx] = oneshot<int>();
    { auto gone = std::move(tx); }
    auto r = rx.recv();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "channel closed");
  }
  {
    auto [tx, rx] = oneshot<int>();
    { auto gone = std::move(rx); }
    EXPECT_FALSE(tx.receiver_alive());
    EXPECT_FALSE(tx.send(1));
  }
}

TEST(FifoMutex, WaitersAreServedInArrivalOrder) {
  FifoMutex<std::vector<int>> m;
  auto first = m.lock();
  std::vector<std::thread> waiters;
  for (int i = 0; i < 8; ++i) {
    waiters.emplace_back([&m, i] { m.lock()->push_back(i); });
    // Each waiter takes its place in the queue before the next one arrives.
    while (m.queue_length() < static_cast<std::uint64_t>(i) + 2) std::this_thread::yield();
  }
  { auto released = std::move(first); }
  for (auto& t : waiters) t.join();
  EXPECT_EQ(*m.lock(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

// Places taken in one order are served in that order, whichever holder comes to lock first;
// a place dropped unused lets the line go on.
TEST(FifoMutex, PlacesAreServedInTheOrderTakenAndDroppedPlacesAreSkipped) {
  FifoMutex<std::vector<int>> m;
  std::vector<FifoMutex<std::vector<int>>::Place> places;
  for (int i = 0; i < 6; ++i) places.push_back(m.reserve());
  std::vector<std::thread> holders;
  // The last places' holders come first; places 1 and 4 are never used.
  for (int i = 5; i >= 0; --i) {
    if (i == 1 || i == 4) continue;
    holders.emplace_back([&m, i, place = std::move(places[i])]() mutable {
      m.lock(std::move(place))->push_back(i);
    });
  }
  places[4] = {};
  places[1] = {};
  for (auto& t : holders) t.join();
  EXPECT_EQ(*m.lock(), (std::vector<int>{0, 2, 3, 5}));
}

// Values sent through places keep the places' order, also when a later place's sender is the
// first to send and the channel is full; a place dropped unused lets the line go on, and a
// receiver that goes fails every place still waiting.
TEST(Channel, SendsKeepTheOrderOfTheirPlaces) {
  auto [tx, rx] = bounded_channel<int>(1);
  std::vector<std::optional<SendPlace<int>>> places;
  for (int i = 0; i < 5; ++i) places.emplace_back(tx.place());
  std::vector<std::future<Status>> sends;
  for (int i : {4, 3, 2, 0}) {
    sends.push_back(
        std::async(std::launch::async, [&places, i] { return std::move(*places[i]).send(i); }));
  }
  places[1].reset();
  std::vector<int> seen;
  for (int i = 0; i < 4; ++i) seen.push_back(*rx.recv());
  for (auto& s : sends) EXPECT_TRUE(s.get());
  EXPECT_EQ(seen, (std::vector<int>{0, 2, 3, 4}));

  ASSERT_TRUE(tx.send(5));  // fills the channel
  auto waiting = std::async(std::launch::async,
                            [place = tx.place()]() mutable { return std::move(place).send(6); });
  rx.close();
  EXPECT_EQ(waiting.get().error(), "channel closed");
}

// Sends that do not wait keep their place among those that do, wait kept by the channel
// while it is full (byte lists merged, other values apart) and are answered once they are
// in, or with "channel closed" when the receiver goes first.
TEST(Channel, SendsThatDoNotWaitKeepTheirPlace) {
  using Bytes = std::vector<std::uint8_t>;
  std::vector<std::string> answers;
  const auto note = [&answers](std::string name) {
    return [&answers, name](Status s) { answers.push_back(name + (s ? "" : ":" + s.error())); };
  };
  {
    auto [tx, rx] = bounded_channel<Bytes>(2);
    auto first = tx.place();
    tx.send_async(Bytes{2}, note("b"));
    EXPECT_TRUE(answers.empty()) << "went in before an earlier place";
    ASSERT_TRUE(std::move(first).send(Bytes{1}));
    EXPECT_EQ(answers, std::vector<std::string>{"b"});
    tx.send_async(Bytes{3}, note("c"));
    tx.send_async(Bytes{4, 5}, note("d"));
    auto later = tx.place();
    std::thread after([&] { ASSERT_TRUE(std::move(later).send(Bytes{6})); });
    EXPECT_EQ(rx.recv(), Bytes{1});
    EXPECT_EQ(rx.recv(), Bytes{2});
    EXPECT_EQ(rx.recv(), (Bytes{3, 4, 5}));
    EXPECT_EQ(rx.recv(), Bytes{6});
    after.join();
    EXPECT_EQ(answers, (std::vector<std::string>{"b", "c", "d"}));
  }
  answers.clear();
  {
    auto [tx, rx] = bounded_channel<int>(1);
    tx.send_async(1, note("1"));
    tx.send_async(2, note("2"));
    tx.send_async(3, note("3"));
    EXPECT_EQ(answers, std::vector<std::string>{"1"});
    EXPECT_EQ(rx.recv(), 1);
    EXPECT_EQ(rx.recv(), 2);
    EXPECT_EQ(answers, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(rx.recv(), 3);
    tx.send_async(4, note("4"));
    tx.send_async(5, note("5"));
    rx.close();
    tx.send_async(6, note("6"));
    EXPECT_EQ(answers, (std::vector<std::string>{"1", "2", "3", "4", "5:channel closed",
                                                 "6:channel closed"}));
  }
}

TEST(Oneshot, ACompletionTakesTheValueOrHearsTheSenderGo) {
  std::vector<Result<int>> got;
  auto sender = oneshot_to<int>([&got](Result<int> r) { got.push_back(std::move(r)); });
  EXPECT_TRUE(sender.receiver_alive());
  EXPECT_TRUE(sender.send(7));
  {
    auto dropped = oneshot_to<int>([&got](Result<int> r) { got.push_back(std::move(r)); });
  }
  ASSERT_EQ(got.size(), 2u);
  ASSERT_TRUE(got[0]);
  EXPECT_EQ(*got[0], 7);
  ASSERT_FALSE(got[1]);
  EXPECT_EQ(got[1].error(), "channel closed");
}

// Tasks beyond the bound wait in the queue, in order, and run once workers are free; the pool
// never holds more threads than its bound.
TEST(WorkerPool, KeepsItsBoundAndQueuesTheRest) {
  constexpr std::size_t kBound = 4;
  WorkerPool pool(kBound);
  constexpr int kWaiting = 40;
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  std::atomic<int> started{0};
  std::mutex m;
  std::vector<int> order;
  for (int i = 0; i < kWaiting; ++i) {
    pool.spawn([gate, &started, &m, &order, i] {
      ++started;
      gate.wait();
      std::lock_guard lk(m);
      order.push_back(i);
    });
  }
  for (const auto limit = std::chrono::steady_clock::now() + 20s;
       started.load() < static_cast<int>(kBound) && std::chrono::steady_clock::now() < limit;) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(started.load(), static_cast<int>(kBound));
  EXPECT_EQ(pool.thread_count(), kBound);
  release.set_value();
  pool.wait_idle();
  EXPECT_EQ(started.load(), kWaiting);
  EXPECT_LE(pool.thread_count(), kBound);
  EXPECT_EQ(order.size(), static_cast<std::size_t>(kWaiting));
}

// A refused thread is an error for the caller, never the end of the process: with no worker
// at all the task is dropped (its call answered as dropped); with one running, the task
// waits for it; a thread of its own is refused the same way.
TEST(WorkerPool, AThreadTheSystemRefusesIsAnError) {
  std::atomic<int> allowed{0};
  WorkerPool pool(4, 30s, [&allowed](Task body) -> std::thread {
    if (allowed.fetch_sub(1) <= 0) {
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    return std::thread(std::move(body));
  });
  const std::string refused = "Failed to start a thread: Resource temporarily unavailable";
  ::testing::internal::CaptureStderr();
  std::promise<CommandResult> answer;
  Responder responder([&answer](CommandResult r) { answer.set_value(std::move(r)); });
  Status spawned =
      pool.submit([responder = std::move(responder)]() mutable { responder.respond(json_null()); });
  ASSERT_FALSE(spawned);
  EXPECT_EQ(spawned.error(), refused);
  auto dropped = answer.get_future().get();
  ASSERT_FALSE(dropped);
  EXPECT_EQ(dropped.error(), "call was dropped without an answer");
  Status dedicated = pool.spawn_dedicated([] {});
  ASSERT_FALSE(dedicated);
  EXPECT_EQ(dedicated.error(), refused);

  allowed = 1;
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  ASSERT_TRUE(pool.submit([gate] { gate.wait(); }));
  std::promise<void> ran;
  EXPECT_TRUE(pool.submit([&ran] { ran.set_value(); })) << "a running worker takes it later";
  release.set_value();
  EXPECT_EQ(ran.get_future().wait_for(20s), std::future_status::ready);
  pool.wait_idle();
  ::testing::internal::GetCapturedStderr();
}

TEST(WorkerPool, ATaskThatThrowsEndsAloneAndItsCallIsAnswered) {
  WorkerPool pool;
  std::promise<CommandResult> answer;
  Responder responder([&answer](CommandResult r) { answer.set_value(std::move(r)); });
  ::testing::internal::CaptureStderr();
  pool.spawn(
      [responder = std::move(responder)]() mutable -> void { throw std::runtime_error("broken"); });
  auto answered = answer.get_future();
  ASSERT_EQ(answered.wait_for(5s), std::future_status::ready);
  pool.wait_idle();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "A task failed: broken\n");
  auto r = answered.get();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "call was dropped without an answer");
  std::promise<void> ran;
  pool.spawn([&ran] { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(5s), std::future_status::ready);
}

TEST(WorkerPool, IdleWorkersRetire) {
  WorkerPool pool(WorkerPool::kMaxWorkers, 20ms);
  for (int i = 0; i < 4; ++i) pool.spawn([] { std::this_thread::sleep_for(5ms); });
  pool.wait_idle();
  for (const auto limit = std::chrono::steady_clock::now() + 20s;
       pool.thread_count() > 0 && std::chrono::steady_clock::now() < limit;) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(pool.thread_count(), 0u);
  std::promise<void> ran;
  pool.spawn([&ran] { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(5s), std::future_status::ready);
}

}  // namespace
}  // namespace tarvix
