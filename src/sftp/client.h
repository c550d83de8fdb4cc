// A client of SFTP version 3 over any byte transport. Every call is made on one thread and
// waits for its own replies; WRITE requests of one file are pipelined. Each request waits
// for its reply under the request time limit.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/result.h"
#include "sftp/transport.h"
#include "sftp/wire.h"

namespace tarvix::sftp {

inline constexpr std::size_t kMaxOutstandingWrites = 8;
inline constexpr std::uint32_t kDefaultMaxPacketLength = 262144;

inline constexpr const char* kSftpTimeout = "Timeout";
inline constexpr const char* kSftpSessionClosed = "session closed";
inline constexpr const char* kSftpSenderDropped = "sender dropped";
inline constexpr const char* kSftpUnexpectedPacket = "Unexpected packet";
inline constexpr const char* kSftpPacketLimit = "Limit exceeded: packet exceeds server limit";
inline constexpr const char* kSftpHandleLimit = "Limit exceeded: Handle limit reached";

// A listing is held whole in memory, so it is bounded; past either bound it fails and
// nothing of it is kept.
inline constexpr std::size_t kMaxListedEntries = 1000000;
inline constexpr std::size_t kMaxListedNameBytes = 256 * 1024 * 1024;
inline constexpr const char* kSftpListingTooLarge =
    "Limit exceeded: the folder holds more than 1,000,000 names or 256 MiB of names";

struct SftpClientOptions {
  std::chrono::milliseconds request_timeout{10000};
  std::uint32_t max_packet_length = kDefaultMaxPacketLength;
};

// What the server announced through the limits extension; 0 where it announced nothing.
struct SftpLimits {
  std::uint64_t max_packet_length = 0;
  std::uint64_t max_read_length = 0;
  std::uint64_t max_write_length = 0;
  std::uint64_t max_open_handles = 0;
};

struct SftpDirEntry {
  std::string name;
  wire::Attributes attrs;
};
using DirEntriesSink = std::function<Status(std::vector<SftpDirEntry>&&)>;

class SftpClient;

// A remote file or directory handle. Dropping it releases the handle on the server
// without waiting for the answer; SftpClient::close waits for it.
class SftpFile {
 public:
  SftpFile() = default;
  SftpFile(SftpFile&& other) noexcept;
  SftpFile& operator=(SftpFile&& other) noexcept;
  SftpFile(const SftpFile&) = delete;
  SftpFile& operator=(const SftpFile&) = delete;
  ~SftpFile();

  std::uint64_t position() const { return offset_; }

 private:
  friend class SftpClient;
  SftpFile(SftpClient* client, std::string handle) : client_(client), handle_(std::move(handle)) {}

  SftpClient* client_ = nullptr;
  std::string handle_;
  std::uint64_t offset_ = 0;
  // Ids of this file's WRITE requests not yet answered, oldest first.
  std::array<std::uint32_t, kMaxOutstandingWrites> writes_{};
  std::size_t writes_head_ = 0;
  std::size_t writes_count_ = 0;
};

class SftpClient {
 public:
  // Sends INIT, reads VERSION and, when offered, asks for the server's limits.
  static Result<std::unique_ptr<SftpClient>> start(std::unique_ptr<SftpTransport> transport,
                                                   SftpClientOptions options = {});
  ~SftpClient();
  SftpClient(const SftpClient&) = delete;
  SftpClient& operator=(const SftpClient&) = delete;

  // Hands every entry of a directory but "." and ".." to `take`, one READDIR reply at a
  // time in the server's order, and closes the handle; kSftpListingTooLarge past
  // kMaxListedEntries entries or kMaxListedNameBytes of names. A failure of `take` ends the
  // read with that failure.
  Status read_dir(std::string_view path, const DirEntriesSink& take);
  // Every entry of a directory, as above, in one list.
  Result<std::vector<SftpDirEntry>> read_dir(std::string_view path);
  // Each answers success only for the server's OK status.
  Status make_dir(std::string_view path);
  Status remove_file(std::string_view path);
  Status remove_dir(std::string_view path);
  Status rename(std::string_view from, std::string_view to);

  // Opens a remote file with the given open flags and no attributes, at position 0.
  Result<SftpFile> open(std::string_view path, std::uint32_t flags);
  // Reads at the file's position into `into` with one READ; 0 at the end of the file.
  Result<std::size_t> read(SftpFile& file, std::span<std::uint8_t> into);
  // Sends all of `data` as WRITE requests, never more than kMaxOutstandingWrites of the
  // file unanswered; fails with the first failed status collected on the way.
  Status write(SftpFile& file, std::span<const std::uint8_t> data);
  // Collects the statuses of the file's outstanding writes: success or the first failure.
  Status wait_writes(SftpFile& file);
  // Closes the handle and waits for the server's status.
  Status close(SftpFile& file);

  const SftpLimits& limits() const { return limits_; }
  std::size_t read_chunk() const { return read_chunk_; }
  std::size_t write_chunk() const { return write_chunk_; }

 private:
  struct Reply {
    std::uint8_t type = 0;
    std::span<const std::uint8_t> body;  // after the id; valid until the next call
  };
  // One request waiting for its reply.
  struct InFlight {
    bool used = false;
    bool answered = false;
    std::uint32_t id = 0;
    std::chrono::steady_clock::time_point deadline;
    std::uint8_t reply_type = 0;
    std::vector<std::uint8_t> reply_body;  // kept when it came while another was awaited
  };
  struct Outgoing {
    std::uint32_t id;
    wire::PacketWriter packet;
  };
  struct RawPacket {
    std::uint8_t type;
    std::span<const std::uint8_t> rest;  // after the type
  };

  SftpClient(std::unique_ptr<SftpTransport> transport, SftpClientOptions options);
  Status handshake();

  Outgoing request(std::uint8_t type);
  Status send(Outgoing& out, bool await_answer = true);
  Result<Reply> await_reply(std::uint32_t id);
  Result<Reply> call(Outgoing out);
  Status call_for_status(Outgoing out);
  Result<RawPacket> read_packet(std::chrono::steady_clock::time_point deadline);
  Status fill(std::size_t need, std::chrono::steady_clock::time_point deadline);
  Error link_lost(const TransportIo& io, const char* ended_text);

  InFlight* find(std::uint32_t id);
  void forget(std::uint32_t id);
  Result<SftpFile> open_handle(Outgoing out);
  Status collect_oldest_write(SftpFile& file);
  friend class SftpFile;
  void release(SftpFile& file);

  static constexpr std::size_t kMaxInFlight = kMaxOutstandingWrites + 1;

  std::unique_ptr<SftpTransport> transport_;
  SftpClientOptions options_;
  SftpLimits limits_;
  std::uint64_t max_packet_ = kDefaultMaxPacketLength;
  std::size_t read_chunk_ = 32768;
  std::size_t write_chunk_ = 32768;
  std::uint64_t open_handles_ = 0;
  bool link_ended_ = false;
  std::uint32_t next_id_ = 1;
  std::array<InFlight, kMaxInFlight> in_flight_;
  std::vector<std::uint8_t> held_reply_;  // the body of the last reply kept for later
  std::vector<std::uint8_t> rx_;          // bytes received, not yet taken: [rx_begin_, rx_end_)
  std::size_t rx_begin_ = 0;
  std::size_t rx_end_ = 0;
};

}  // namespace tarvix::sftp
