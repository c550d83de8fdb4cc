// What the session table keeps of one open SSH session: the sending ends of its four
// request channels, its closed flag and its hang-up. Dropping the handle closes the channels.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/channel.h"
#include "runtime/oneshot.h"
#include "sftp/request.h"
#include "ssh/hangup.h"

namespace tarvix::ssh {

struct TerminalSize {
  std::uint16_t cols = 0;
  std::uint16_t rows = 0;
};

// A one-off remote command and where its output (or error text) goes.
struct ExecRequest {
  std::string command;
  OneshotSender<Result<std::string>> reply;
};

inline constexpr std::size_t kInputCapacity = 256;
inline constexpr std::size_t kResizeCapacity = 32;
inline constexpr std::size_t kSftpCapacity = 64;
inline constexpr std::size_t kExecCapacity = 32;

struct SessionHandle {
  Sender<std::vector<std::uint8_t>> input_tx;
  Sender<TerminalSize> resize_tx;
  Sender<sftp::SftpRequest> sftp_tx;
  Sender<ExecRequest> exec_tx;
  std::shared_ptr<std::atomic<bool>> closed = std::make_shared<std::atomic<bool>>(false);
  // Ends a connection that is still being set up; set `closed` first.
  std::shared_ptr<Hangup> hangup = std::make_shared<Hangup>();
};

// The table of open sessions, as the session engine sees it.
class SessionRegistry {
 public:
  virtual ~SessionRegistry() = default;
  // Files `handle` under `id`, replacing a handle filed there before.
  virtual void add_session(const std::string& id, SessionHandle handle) = 0;
};

}  // namespace tarvix::ssh
