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

// A session whose input channel is full holds up only its own messages: another session's
// keystroke goes through and the full one can be taken out of the table meanwhile; the
// waiting keystroke is not lost and goes in once there is room.
TEST(SessionFrame, AFullChannelStallsOnlyItsOwnSession) {
  AppState state;
  auto full = add_session(state, "full");
  auto other = add_session(state, "other");
  for (std::size_t i = 0; i < ssh::kInputCapacity; ++i) {
    ASSERT_TRUE(notify_session(state, "full", &ssh::SessionHandle::input_tx, Bytes{1}));
  }
  std::future<Status> blocked;
  std::future<Status> typed;
  std::future<std::size_t> removed;
  // Should the test fail, closing the full channel ends the waits before the futures join.
  struct CloseAtEnd {
    Receiver<Bytes>& rx;
    ~CloseAtEnd() { rx.close(); }
  } close_at_end{full.input_rx};
  // The keystroke's place, taken as notify_session takes it, so that it is in line before
  // the session leaves the table.
  auto place = channel_place(state, {}, "full", &ssh::SessionHandle::input_tx);
  ASSERT_TRUE(place);
  blocked = std::async(std::launch::async, [&] { return std::move(*place).send(Bytes{2}); });
  EXPECT_EQ(blocked.wait_for(100ms), std::future_status::timeout) << "a full channel must wait";
  // Bounds that only a held lock can miss.
  typed = std::async(std::launch::async, [&] {
    return notify_session(state, "other", &ssh::SessionHandle::input_tx, Bytes{3});
  });
  ASSERT_EQ(typed.wait_for(60s), std::future_status::ready) << "the other session was held up";
  EXPECT_TRUE(typed.get());
  EXPECT_EQ(other.input_rx.try_recv(), Bytes{3});
  removed = std::async(std::launch::async, [&] { return state.sessions.lock()->erase("full"); });
  ASSERT_EQ(removed.wait_for(60s), std::future_status::ready) << "the table was held";
  EXPECT_EQ(removed.get(), 1u);

  ASSERT_EQ(full.input_rx.try_recv(), Bytes{1});
  EXPECT_TRUE(blocked.get());
  std::vector<Bytes> rest;
  while (auto b = full.input_rx.try_recv()) rest.push_back(*b);
  ASSERT_EQ(rest.size(), ssh::kInputCapacity);
  EXPECT_EQ(rest.back(), Bytes{2});
}

}  // namespace
}  // namespace tarvix::commands
