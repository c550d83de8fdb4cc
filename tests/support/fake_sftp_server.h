// An in-process SFTP server over an in-memory pipe, for what a real server will not do on
// demand: stay silent, announce chosen limits, fail a chosen WRITE or CLOSE, send entries
// without attributes. Files and folders live in memory.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sftp/client.h"
#include "sftp/transport.h"
#include "sftp/wire.h"

namespace tarvix::testing {

// Both ends of an in-memory byte pipe; either end may close it.
class PipeEnd final : public sftp::SftpTransport {
 public:
  struct Direction {
    std::mutex m;
    std::condition_variable cv;
    std::deque<std::uint8_t> bytes;
    bool closed = false;
  };
  PipeEnd(std::shared_ptr<Direction> in, std::shared_ptr<Direction> out)
      : in_(std::move(in)), out_(std::move(out)) {}
  ~PipeEnd() override { close(); }
  sftp::TransportIo send(std::span<const std::uint8_t> bytes) override;
  sftp::TransportIo receive(std::span<std::uint8_t> into,
                            std::chrono::steady_clock::time_point deadline) override;
  // Waits until a byte can be read or the pipe ended; false when the deadline passed.
  bool wait_readable(std::chrono::steady_clock::time_point deadline);
  // Ends both directions.
  void close();

 private:
  std::shared_ptr<Direction> in_, out_;
};

std::pair<std::unique_ptr<PipeEnd>, std::unique_ptr<PipeEnd>> make_pipe();

struct FakeEntry {
  std::string name;
  sftp::wire::Attributes attrs;
};

struct FakeSftpBehavior {
  // Announced through the limits extension; nothing is offered when empty.
  std::optional<sftp::SftpLimits> limits;
  // Never answers INIT.
  bool silent_init = false;
  // Answers INIT, then nothing else.
  bool silent = false;
  // The WRITE that covers this byte offset is answered with a failure.
  std::optional<std::uint64_t> fail_write_at;
  // The CLOSE of a handle that was written to is answered with a failure.
  bool fail_close_after_write = false;
  // READ replies carry at most this many bytes (0: as many as asked).
  std::size_t short_reads = 0;
  // Every request is answered with a packet of a type it does not expect.
  bool wrong_reply_type = false;
  // The pipe is closed when this message type arrives.
  std::optional<std::uint8_t> hang_up_on;
  // Answers are held back until no request has come for this long, so that requests
  // sent without waiting for answers arrive together.
  std::chrono::milliseconds hold_answers{0};
};

class FakeSftpServer {
 public:
  explicit FakeSftpServer(FakeSftpBehavior behavior = {});
  ~FakeSftpServer();

  // The client's end of the pipe; taken once.
  std::unique_ptr<sftp::SftpTransport> take_client_end();
  // A started client on the pipe.
  Result<std::unique_ptr<sftp::SftpClient>> start_client(sftp::SftpClientOptions options = {});

  void add_file(const std::string& path, std::string content);
  // A folder whose listing is exactly `entries` (no "." or ".." unless given).
  void add_dir(const std::string& path, std::vector<FakeEntry> entries);
  std::optional<std::string> file(const std::string& path) const;

  // What the server saw.
  std::vector<std::size_t> write_sizes() const;
  std::vector<std::size_t> read_sizes() const;
  std::vector<std::uint8_t> request_types() const;
  // The most WRITE requests that had arrived unanswered at one time.
  std::size_t max_unanswered_writes() const;

 private:
  struct Handle {
    std::string path;
    bool dir = false;
    bool listed = false;
    bool written = false;
  };
  void serve();
  void handle(std::uint8_t type, sftp::wire::PacketReader& r);
  void status(std::uint32_t id, std::uint32_t code, const std::string& message);
  void queue(sftp::wire::PacketWriter& w);
  void flush();

  FakeSftpBehavior behavior_;
  std::unique_ptr<PipeEnd> server_end_;
  std::unique_ptr<PipeEnd> client_end_;
  mutable std::mutex m_;
  std::map<std::string, std::string> files_;
  std::map<std::string, std::vector<FakeEntry>> dirs_;
  std::map<std::string, Handle> handles_;
  int next_handle_ = 0;
  std::vector<std::size_t> write_sizes_, read_sizes_;
  std::vector<std::uint8_t> request_types_;
  std::size_t unanswered_writes_ = 0;
  std::size_t max_unanswered_writes_ = 0;
  std::vector<std::uint8_t> pending_;  // replies not yet sent
  std::thread thread_;
};

}  // namespace tarvix::testing
