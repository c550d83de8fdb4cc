// The byte stream an SFTP client talks over: a channel of an SSH session in the
// program, an in-process pipe in tests.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

namespace tarvix::sftp {

struct TransportIo {
  enum class Kind { Done, TimedOut, Ended, Failed };
  Kind kind = Kind::Done;
  std::size_t count = 0;  // bytes moved, when Done
  std::string error;      // the channel's text, when Failed

  static TransportIo done(std::size_t n = 0) { return {Kind::Done, n, {}}; }
  static TransportIo timed_out() { return {Kind::TimedOut, 0, {}}; }
  static TransportIo ended() { return {Kind::Ended, 0, {}}; }
  static TransportIo failed(std::string why) { return {Kind::Failed, 0, std::move(why)}; }
};

class SftpTransport {
 public:
  virtual ~SftpTransport() = default;
  // Sends every byte, or reports why not.
  virtual TransportIo send(std::span<const std::uint8_t> bytes) = 0;
  // Receives at least one byte, at most `into.size()`, waiting no later than `deadline`.
  virtual TransportIo receive(std::span<std::uint8_t> into,
                              std::chrono::steady_clock::time_point deadline) = 0;
};

}  // namespace tarvix::sftp
