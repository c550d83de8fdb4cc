// The SFTP requests that commands put into a running session, each with its reply.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "runtime/channel.h"
#include "runtime/oneshot.h"
#include "runtime/result.h"

namespace tarvix::sftp {

// One entry of a remote directory listing.
struct SftpEntry {
  std::string name;
  std::string path;
  bool is_dir = false;
  std::uint64_t size = 0;
  std::optional<std::uint64_t> modified;
};

// Entries of a listing after its first page, in the server's order; the page marked last
// ends the listing. A failure in their place ends it too, and so does the channel's close
// before the last page (the session went).
struct ListingPage {
  std::vector<SftpEntry> entries;
  bool last = false;
};
using ListingPages = Receiver<Result<ListingPage>>;

// The answer to a listing: its first entries and, when more follow, the channel that brings
// them, one page at a time as the reader takes them.
struct ListingStart {
  std::vector<SftpEntry> entries;
  std::optional<ListingPages> rest;
};

using SftpDone = OneshotSender<Status>;

namespace requests {
struct List {
  std::string path;
  OneshotSender<Result<ListingStart>> reply;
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
}  // namespace requests

using SftpRequest = std::variant<requests::List, requests::Mkdir, requests::RemoveFile,
                                 requests::RemoveDir, requests::Rename, requests::Download,
                                 requests::Upload, requests::ReadFile, requests::WriteFile>;

}  // namespace tarvix::sftp
