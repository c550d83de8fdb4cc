// The look-up, hand-over and reply path shared by every command that drives a session: none
// of it waits, and the session's side answers.
#include "commands/session_frame.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace tarvix::commands {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

struct Session {
  Receiver<Bytes> input_rx;
  Receiver<ssh::ExecRequest> exec_rx;
};

Session add_session(AppState& state, const std::string& id) {
  ssh::SessionHandle handle;
  Session s;
  std::tie(handle.input_tx, s.input_rx) = bounded_channel<Bytes>(ssh::kInputCapacity);
  std::tie(handle.exec_tx, s.exec_rx) = bounded_channel<ssh::ExecRequest>(ssh::kExecCapacity);
  state.sessions.lock()->emplace(id, std::move(handle));
  return s;
}

// An answer that may come from another thread, later.
template <class V>
struct Answer {
  std::shared_ptr<std::promise<V>> promise = std::make_shared<std::promise<V>>();
  std::future<V> future = promise->get_future();
  Callback<V> callback() {
    return [promise = promise](V v) { promise->set_value(std::move(v)); };
  }
  bool given() { return future.wait_for(0s) == std::future_status::ready; }
};

std::future<Status> type(AppState& state, const std::string& id, Bytes bytes) {
  Answer<Status> sent;
  notify_session(state, id, &ssh::SessionHandle::input_tx, std::move(bytes), sent.callback());
  return std::move(sent.future);
}

std::future<Result<std::string>> exec(AppState& state, const std::string& id, std::string command) {
  Answer<Result<std::string>> answer;
  request_session<Result<std::string>>(
      state, id, &ssh::SessionHandle::exec_tx,
      [&](OneshotSender<Result<std::string>> reply) {
        return ssh::ExecRequest{std::move(command), std::move(reply)};
      },
      answer.callback());
  return std::move(answer.future);
}

TEST(SessionFrame, UnknownSession) {
  AppState state;
  EXPECT_TRUE(type(state, "nope", Bytes{1}).get());
  auto r = exec(state, "nope", "true").get();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Session not found");
}

TEST(SessionFrame, EndedSessionTaskIsChannelClosed) {
  AppState state;
  { auto gone = add_session(state, "s"); }
  auto sent = type(state, "s", Bytes{1}).get();
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error(), "channel closed");
  auto r = exec(state, "s", "true").get();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "channel closed");
}

TEST(SessionFrame, RepliesPassThroughAndDroppedRepliesAreChannelClosed) {
  AppState state;
  auto s = add_session(state, "s");
  // Handed over before the session takes any of them: nothing waits for the reply.
  auto ok = exec(state, "s", "ok");
  auto err = exec(state, "s", "err");
  auto dropped = exec(state, "s", "drop");
  std::thread server([&] {
    for (int i = 0; i < 3; ++i) {
      auto req = s.exec_rx.recv();
      if (req->command == "ok") req->reply.send(std::string("out\n"));
      if (req->command == "err") req->reply.send(fail("Failed to exec: boom"));
      // "drop": the request goes without a reply
    }
  });
  server.join();
  auto ok_answer = ok.get();
  ASSERT_TRUE(ok_answer);
  EXPECT_EQ(*ok_answer, "out\n");
  auto err_answer = err.get();
  ASSERT_FALSE(err_answer);
  EXPECT_EQ(err_answer.error(), "Failed to exec: boom");
  auto dropped_answer = dropped.get();
  ASSERT_FALSE(dropped_answer);
  EXPECT_EQ(dropped_answer.error(), "channel closed");
}

// A session whose input channel is full holds up only its own messages: nothing waits on
// the calling thread, another session's keystroke goes through and the full one can be taken
// out of the table meanwhile; the waiting keystrokes are not lost, go in merged once there is
// room and are answered only then; a session that ends answers those still waiting.
TEST(SessionFrame, AFullChannelStallsOnlyItsOwnSession) {
  AppState state;
  auto full = add_session(state, "full");
  auto other = add_session(state, "other");
  for (std::size_t i = 0; i < ssh::kInputCapacity; ++i) {
    ASSERT_TRUE(type(state, "full", Bytes{1}).get());
  }
  auto waiting_a = type(state, "full", Bytes{2});
  auto waiting_b = type(state, "full", Bytes{3, 4});
  EXPECT_EQ(waiting_a.wait_for(0s), std::future_status::timeout) << "answered before room";
  EXPECT_TRUE(type(state, "other", Bytes{5}).get());
  EXPECT_EQ(other.input_rx.try_recv(), Bytes{5});
  EXPECT_EQ(state.sessions.lock()->erase("full"), 1u);

  ASSERT_EQ(full.input_rx.try_recv(), Bytes{1});
  ASSERT_EQ(waiting_a.wait_for(0s), std::future_status::ready);
  EXPECT_TRUE(waiting_a.get());
  EXPECT_TRUE(waiting_b.get());
  std::vector<Bytes> rest;
  while (auto b = full.input_rx.try_recv()) rest.push_back(*b);
  ASSERT_EQ(rest.size(), ssh::kInputCapacity);
  EXPECT_EQ(rest.back(), (Bytes{2, 3, 4}));

  auto s = add_session(state, "ending");
  for (std::size_t i = 0; i < ssh::kInputCapacity; ++i) (void)type(state, "ending", Bytes{1});
  auto unsent = type(state, "ending", Bytes{2});
  s.input_rx.close();
  auto closed = unsent.get();
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error(), "channel closed");
}

}  // namespace
}  // namespace tarvix::commands
