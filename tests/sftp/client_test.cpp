// The SFTP client and the session's execution against the in-process fake server: time
// limits, announced limits, write pipelining, failing writes and closes, sparse entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "sftp/sftp_session.h"
#include "support/backend_harness.h"
#include "support/fake_sftp_server.h"
#include "support/sftp_driver.h"
#include "support/sftp_remote.h"

namespace tarvix::testing {
namespace {

using namespace std::chrono_literals;
using sftp::SftpClient;
using sftp::SftpLimits;
namespace wire = sftp::wire;

// A time limit that an answering in-process server meets even on a busy machine.
constexpr auto kBusyMachineLimit = 2s;

// Uses ADD_FAILURE because the ASSERT macros return without a value and so do not compile in a
// function that returns one. On failure the caller gets null.
std::unique_ptr<SftpClient> started(FakeSftpServer& server, sftp::SftpClientOptions options = {}) {
  auto client = server.start_client(options);
  if (!client) ADD_FAILURE() << client.error();
  return client ? std::move(client).value() : nullptr;
}

// A view only: the string must outlive the span and stay unchanged while it is in use.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Letters step by 7 and shift by one more every 251 bytes, so a chunk put at the wrong offset is
// likely to show. Index 250 gives 1750 % 26 = 8, 'i'; index 251 gives (1757 + 1) % 26 = 16, 'q',
// where the step alone would give 'p'.
std::string pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return s;
}

TEST(SftpClient, EveryRequestOfASilentServerTimesOut) {
  FakeSftpBehavior behavior;
  behavior.silent = true;
  FakeSftpServer server(behavior);
  // The time limit also covers the start's INIT, which the server answers.
  auto client = started(server, {kBusyMachineLimit});
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(client->make_dir("/a").error(), "Timeout");
  // Only a lower bound: a busy machine may take longer, but an earlier answer would mean that the
  // error did not come from waiting.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, kBusyMachineLimit);
  // The link is still up: the next request waits its own time and times out too.
  EXPECT_EQ(client->remove_file("/b").error(), "Timeout");
}

TEST(SftpClient, StartTimesOutWhenTheServerNeverAnswersInit) {
  FakeSftpBehavior behavior;
  behavior.silent_init = true;
  FakeSftpServer server(behavior);
  // A short limit will do here, as no answer is expected that a slow machine could delay.
  auto client = server.start_client({200ms});
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error(), "Timeout");
}

TEST(SftpClient, ReadAndWriteSizesFollowTheAnnouncedLimits) {
  struct Case {
    const char* name;
    std::optional<SftpLimits> limits;
    std::size_t read_chunk, write_chunk;
  };
  // A length of 0 falls back to 32768, as if nothing were announced. A packet limit leaves 1024
  // bytes for the rest of the packet: 4096 - 1024 = 3072. In the last case both the packet limit
  // and the write length are above the client's own packet size of 262144, so the write chunk ends
  // at 261120.
  const Case cases[] = {
      {"nothing announced", std::nullopt, 32768, 32768},
      {"lengths announced", SftpLimits{262144, 1000, 1500, 0}, 1000, 1500},
      {"packet limit lowers the lengths", SftpLimits{4096, 100000, 100000, 0}, 3072, 3072},
      {"a larger packet limit does not raise ours", SftpLimits{1 << 22, 0, 1 << 21, 0}, 32768,
       262144 - 1024},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSftpBehavior behavior;
    behavior.limits = c.limits;
    FakeSftpServer server(behavior);
    auto client = started(server);
    EXPECT_EQ(client->read_chunk(), c.read_chunk);
    EXPECT_EQ(client->write_chunk(), c.write_chunk);

    // Long enough to be split where the chunks are small: at 1500 bytes it takes seven writes, six
    // full ones and one of 1000.
    const std::string content = pattern(10000);
    auto out = client->open("/f", wire::kOpenWrite | wire::kOpenCreate | wire::kOpenTruncate);
    ASSERT_TRUE(out) << out.error();
    ASSERT_TRUE(client->write(*out, bytes_of(content)));
    ASSERT_TRUE(client->close(*out));
    EXPECT_EQ(server.file("/f"), content);

    auto in = client->open("/f", wire::kOpenRead);
    ASSERT_TRUE(in);
    // Larger than any read chunk in the table, so the buffer is never what cuts the read short.
    std::vector<std::uint8_t> buffer(65536);
    auto got = client->read(*in, buffer);
    ASSERT_TRUE(got);
    // One read call gives at most one chunk: 1000 or 3072 bytes in the middle cases, and the whole
    // 10000 where the chunk is 32768.
    EXPECT_EQ(*got, std::min<std::size_t>(c.read_chunk, content.size()));
    for (auto n : server.write_sizes()) EXPECT_LE(n, c.write_chunk);
    for (auto n : server.read_sizes()) EXPECT_LE(n, c.read_chunk);
  }
}

TEST(SftpClient, APacketPastTheServersLimitIsNeverSent) {
  FakeSftpBehavior behavior;
  behavior.limits = SftpLimits{2048, 0, 0, 0};
  FakeSftpServer server(behavior);
  auto client = started(server);
  // The path alone is longer than the 2048 bytes the server accepts, so the client has to refuse
  // the request itself.
  EXPECT_EQ(client->make_dir("/" + std::string(3000, 'a')).error(),
            "Limit exceeded: packet exceeds server limit");
  // The refusal leaves the link usable. The count below is 1 because this request reached the
  // server and the long one did not.
  EXPECT_TRUE(client->make_dir("/short"));
  const auto types = server.request_types();
  EXPECT_EQ(std::count(types.begin(), types.end(), wire::kFxpMkdir), 1);
}

TEST(SftpClient, OpenHandlesStopAtTheServersMaximum) {
  FakeSftpBehavior behavior;
  behavior.limits = SftpLimits{0, 0, 0, 1};
  FakeSftpServer server(behavior);
  server.add_file("/f", "x");
  auto client = started(server);
  {
    // Held until the end of the block, so the second open finds the single place taken. Leaving
    // the block releases the handle without an explicit close.
    auto first = client->open("/f", wire::kOpenRead);
    ASSERT_TRUE(first);
    EXPECT_EQ(client->open("/f", wire::kOpenRead).error(), "Limit exceeded: Handle limit reached");
  }
  EXPECT_TRUE(client->open("/f", wire::kOpenRead)) << "a released handle frees its place";
}

TEST(SftpClient, AtMostEightWritesOfAFileAreOutstanding) {
  FakeSftpBehavior behavior;
  behavior.limits = SftpLimits{0, 0, 1000, 0};
  // Held answers let the client fill its window. If the server answered at once, fewer than eight
  // writes might be outstanding at any time and the exact count below would not be reached.
  behavior.hold_answers = 30ms;
  FakeSftpServer server(behavior);
  auto client = started(server);
  const std::string content = pattern(40 * 1000);
  auto file = client->open("/f", wire::kOpenWrite | wire::kOpenCreate | wire::kOpenTruncate);
  ASSERT_TRUE(file);
  ASSERT_TRUE(client->write(*file, bytes_of(content)));
  ASSERT_TRUE(client->close(*file));
  // Equality checks both sides: the client does send ahead, and it stops at eight. The 40000 bytes
  // in chunks of 1000 make 40 writes, far more than one window.
  EXPECT_EQ(server.max_unanswered_writes(), 8u);
  EXPECT_EQ(server.write_sizes().size(), 40u);
  EXPECT_EQ(server.file("/f"), content);
}

TEST(SftpClient, TheEndOfTheLinkIsReportedAsItWasMet) {
  FakeSftpBehavior behavior;
  behavior.hang_up_on = wire::kFxpMkdir;
  FakeSftpServer server(behavior);
  auto client = started(server);
  // This request is under way when the server hangs up; the next one finds the link already gone,
  // hence the two different errors.
  EXPECT_EQ(client->make_dir("/a").error(), "sender dropped");
  EXPECT_EQ(client->remove_file("/a").error(), "session closed");
}

// A transport that works until told to fail.
class BreakingTransport final : public sftp::SftpTransport {
 public:
  // Keeps a reference to the flag, so the test can still flip it after the transport has moved
  // into the client. The flag must outlive the transport.
  explicit BreakingTransport(std::unique_ptr<sftp::SftpTransport> inner, bool& broken)
      : inner_(std::move(inner)), broken_(broken) {}
  sftp::TransportIo send(std::span<const std::uint8_t> bytes) override {
    if (broken_) return sftp::TransportIo::failed("Socket error: Broken pipe");
    return inner_->send(bytes);
  }
  // Still works when broken is set, so the error seen by the test comes from sending.
  sftp::TransportIo receive(std::span<std::uint8_t> into,
                            std::chrono::steady_clock::time_point deadline) override {
    return inner_->receive(into, deadline);
  }

 private:
  std::unique_ptr<sftp::SftpTransport> inner_;
  bool& broken_;
};

TEST(SftpClient, AChannelFailureIsAnIoError) {
  FakeSftpServer server;
  bool broken = false;
  auto client =
      SftpClient::start(std::make_unique<BreakingTransport>(server.take_client_end(), broken));
  ASSERT_TRUE(client);
  // Set only after the start, whose own packets have to get through.
  broken = true;
  EXPECT_EQ((*client)->make_dir("/a").error(), "I/O: Socket error: Broken pipe");
}

TEST(SftpClient, AReplyOfAnotherTypeIsAnUnexpectedPacket) {
  FakeSftpBehavior behavior;
  behavior.wrong_reply_type = true;
  FakeSftpServer server(behavior);
  auto client = started(server);
  EXPECT_EQ(client->make_dir("/a").error(), "Unexpected packet");
  // An open expects a handle where make_dir expects a status, so the check of the reply's type is
  // tried for both kinds of answer.
  EXPECT_EQ(client->open("/a", wire::kOpenRead).error(), "Unexpected packet");
}

// ---- the session's execution over the fake server ----

class FakeSession : public ::testing::Test {
 protected:
  // Can be called again within a test: each call puts a new server and a new session in place of
  // the former ones.
  void start(FakeSftpBehavior behavior, sftp::SftpClientOptions options = {}) {
    server_ = std::make_unique<FakeSftpServer>(behavior);
    auto client = server_->start_client(options);
    ASSERT_TRUE(client) << client.error();
    session_ = std::make_unique<sftp::SftpSession>(std::move(client).value());
  }
  // Made afresh for each use, because it is given a plain pointer to the session, which the next
  // start replaces.
  SftpDriver driver() { return SftpDriver(session_.get(), pool_); }

  TempDir local_;
  WorkerPool pool_;
  std::unique_ptr<FakeSftpServer> server_;
  // Declared last and so destroyed first, while the server and the worker pool still exist.
  std::unique_ptr<sftp::SftpSession> session_;
};

TEST_F(FakeSession, AWriteFailureReportedLateStillFailsTheTransfer) {
  const std::string content = pattern(200000);
  struct Case {
    const char* name;
    bool fail_last_write;
    bool fail_close;
    std::string expected;
  };
  const Case cases[] = {
      {"last WRITE fails", true, false,
       "Failed to write remote file: Failure: No space left on device"},
      {"CLOSE fails", false, true, "Failed to write remote file: Failure: Disk quota exceeded"},
  };
  const auto local = (local_.path() / "source").string();
  write_local(local, content);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSftpBehavior behavior;
    // The offset of the last byte, 199999. In chunks of 32768 the content takes seven writes, the
    // last from offset 196608, so six succeed before the failure. It is noticed only if the
    // answers still outstanding at the end are collected too.
    if (c.fail_last_write) behavior.fail_write_at = content.size() - 1;
    behavior.fail_close_after_write = c.fail_close;
    start(behavior);
    EXPECT_EQ(driver().upload(local, "/up").error(), c.expected);
    // The same failure through the other way of writing, from memory rather than from a local
    // file, must give the same message.
    EXPECT_EQ(driver().write_file("/edit", content).error(), c.expected);
  }
}

TEST_F(FakeSession, EntriesWithoutAttributesListAsEmpty) {
  start({});
  wire::Attributes dir;
  dir.permissions = 040755;
  wire::Attributes link;
  // The type bits say symbolic link, so the entry must not list as a directory.
  link.permissions = 0120777;
  link.size = 7;
  link.atime = link.mtime = 1700000000;
  // Five entries go in and three come out: "." and ".." are dropped. The others keep the server's
  // order, which the indexes below rely on; sorted by name, "link" would come before "sub".
  server_->add_dir("/d", {{".", dir}, {"..", dir}, {"bare", {}}, {"sub", dir}, {"link", link}});
  auto listing = driver().list("/d");
  ASSERT_TRUE(listing) << listing.error();
  ASSERT_EQ(listing->size(), 3u);
  const auto& bare = (*listing)[0];
  EXPECT_EQ(bare.path, "/d/bare");
  EXPECT_FALSE(bare.is_dir);
  EXPECT_EQ(bare.size, 0u);
  // A missing time stays absent and does not turn into 0, which would read as a date in 1970.
  EXPECT_FALSE(bare.modified);
  EXPECT_TRUE((*listing)[1].is_dir);
  const auto& l = (*listing)[2];
  EXPECT_FALSE(l.is_dir);
  EXPECT_EQ(l.size, 7u);
  EXPECT_EQ(l.modified, 1700000000u);
}

TEST_F(FakeSession, ShortReadsStillCopyTheWholeFile) {
  FakeSftpBehavior behavior;
  // The server gives fewer bytes than asked for, long before the end of the file. The reader must
  // go on from the offset it really reached: taking a short answer for the end would cut the copy,
  // and stepping by the requested length would leave gaps.
  behavior.short_reads = 1000;
  start(behavior);
  const std::string content = pattern(150000);
  server_->add_file("/f", content);
  const auto local = (local_.path() / "copy").string();
  ASSERT_TRUE(driver().download("/f", local));
  EXPECT_EQ(read_local(local), content);
  auto text = driver().read_file("/f");
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, content);
}

TEST_F(FakeSession, AFolderWithEntriesIsRemovedByOneRmdirAndAnsweredAsTheServerSays) {
  start({});
  wire::Attributes file;
  file.permissions = 0100644;
  server_->add_dir("/full", {{"x", file}});
  // Counts the requests already made by the start, so that the comparison below sees only those of
  // the two removals.
  const auto before = server_->request_types().size();
  // The status's name and the server's message, even where they say the same.
  EXPECT_EQ(driver().remove_dir("/full").error(), "Failed to remove directory: Failure: Failure");
  EXPECT_EQ(driver().remove_file("/missing").error(),
            "Failed to remove file: No such file: No such file");
  const auto types = server_->request_types();
  // The exact list shows that the folder is neither listed nor emptied first: one RMDIR is sent
  // and its refusal is the answer.
  EXPECT_EQ(
      std::vector<std::uint8_t>(types.begin() + static_cast<std::ptrdiff_t>(before), types.end()),
      (std::vector<std::uint8_t>{wire::kFxpRmdir, wire::kFxpRemove}));
}

TEST_F(FakeSession, ASilentServerFailsTheStepWithTimeout) {
  FakeSftpBehavior behavior;
  behavior.silent = true;
  start(behavior, {kBusyMachineLimit});
  EXPECT_EQ(driver().read_file("/f").error(), "Failed to open remote file: Timeout");
  // Another timeout rather than a closed session: the first one leaves the session in use, and the
  // error names the step that failed.
  EXPECT_EQ(driver().list("/").error(), "Failed to list directory: Timeout");
}

}  // namespace
}  // namespace tarvix::testing
