// The SFTP requests that commands put into a running session, each with its reply.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "runtime/oneshot.h"
#include "runtime/result.h"

namespace tarvix::ssh {

// One entry of a remote directory listing.
struct SftpEntry {
  std::string name;
  std::string path;
  bool is_dir = false;
  std::uint64_t size = 0;
  std::optional<std::uint64_t> modified;
};

using SftpDone = OneshotSender<Status>;

namespace sftp_request {
struct List {
  std::string path;
  OneshotSender<Result<std::vector<SftpEntry>>> reply;
};
struct Mkdir {
  std::string path;
  SftpDone reply;
};
struct RemoveFile {
  std::string path;
  SftpDone reply;
};
struct RemoveDir {
  std::string path;
  SftpDone reply;
};
struct Rename {
  std::string old_path;
  std::string new_path;
  SftpDone reply;
};
struct Download {
  std::string remote;
  std::string local;
  SftpDone reply;
};
struct Upload {
  std::string local;
  std::string remote;
  SftpDone reply;
};
struct ReadFile {
  std::string remote;
  OneshotSender<Result<std::string>> reply;
};
struct WriteFile {
  std::string remote;
  std::string content;
  SftpDone reply;
};
}  // namespace sftp_request

using SftpRequest =
    std::variant<sftp_request::List, sftp_request::Mkdir, sftp_request::RemoveFile,
                 sftp_request::RemoveDir, sftp_request::Rename, sftp_request::Download,
                 sftp_request::Upload, sftp_request::ReadFile, sftp_request::WriteFile>;

}  // namespace tarvix::ssh
