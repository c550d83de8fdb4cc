// The look-up, send and reply path shared by every command that drives a session.
#include "commands/session_frame.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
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

Result<std::string> exec(AppState& state, const std::string& id, std::string command) {
  return request_session<Result<std::string>>(
      state, id, &ssh::SessionHandle::exec_tx, [&](OneshotSender<Result<std::string>> reply) {
        return ssh::ExecRequest{std::move(command), std::move(reply)};
      });
}

TEST(SessionFrame, UnknownSession) {
  AppState state;
  EXPECT_TRUE(notify_session(state, "nope", &ssh::SessionHandle::input_tx, Bytes{1}));
  auto r = exec(state, "nope", "true");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Session not found");
}

TEST(SessionFrame, EndedSessionTaskIsChannelClosed) {
  AppState state;
  { auto gone = add_session(state, "s"); }
  auto sent = notify_session(state, "s", &ssh::SessionHandle::input_tx, Bytes{1});
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error(), "channel closed");
  auto r = exec(state, "s", "true");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "channel closed");
}

TEST(SessionFrame, RepliesPassThroughAndDroppedRepliesAreChannelClosed) {
  AppState state;
  auto s = add_session(state, "s");
  std::thread server([&] {
    for (int i = 0; i < 3; ++i) {
      auto req = s.exec_rx.recv();
      if (req->command == "ok") req->reply.send(std::string("out\n"));
      if (req->command == "err") req->reply.send(fail("Failed to exec: boom"));
      // "drop": the request goes without a reply
    }
  });
  auto ok = exec(state, "s", "ok");
  auto err = exec(state, "s", "err");
  auto dropped = exec(state, "s", "drop");
  server.join();
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, "out\n");
  ASSERT_FALSE(err);
  EXPECT_EQ(err.error(), "Failed to exec: boom");
  ASSERT_FALSE(dropped);
  EXPECT_EQ(dropped.error(), "channel closed");
}

TEST(SessionFrame, FullChannelWaitsHoldingTheSessionsLock) {
  AppState state;
  auto s = add_session(state, "s");
  for (std::size_t i = 0; i < ssh::kInputCapacity; ++i) {
    ASSERT_TRUE(notify_session(state, "s", &ssh::SessionHandle::input_tx, Bytes{1}));
  }
  auto blocked = std::async(std::launch::async, [&] {
    return notify_session(state, "s", &ssh::SessionHandle::input_tx, Bytes{2});
  });
  // On a loaded machine the sender can take longer than the waits below to reach the lock.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (state.sessions.queue_length() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(blocked.wait_for(100ms), std::future_status::timeout);
  auto other = std::async(std::launch::async, [&] { return state.sessions.lock()->size(); });
  EXPECT_EQ(other.wait_for(100ms), std::future_status::timeout) << "lock was released";
  ASSERT_TRUE(s.input_rx.try_recv());
  EXPECT_TRUE(blocked.get());
  EXPECT_EQ(other.get(), 1u);
}

}  // namespace
}  // namespace tarvix::commands
