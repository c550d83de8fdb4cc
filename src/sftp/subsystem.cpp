/*
 * Opens the SFTP subsystem on an SSH session and runs file requests over it, one call per request.
 * start_sftp builds a channel transport, starts a client on it and wraps that in an SftpSession,
 * which the caller then passes to execute_sftp_request and at last to close_sftp. The request's
 * type picks the client call or transfer function, and the outcome goes back through the request's
 * own reply sender. Starting, executing and closing each hold a BlockingScope, because the libssh
 * session is shared and its blocking mode must be put back afterwards.
 */
#include "sftp/subsystem.h"

#include <type_traits>
#include <utility>

#include "sftp/channel_transport.h"
#include "sftp/sftp_session.h"
#include "sftp/transfer.h"

namespace tarvix::sftp {

namespace {

// Puts the session in blocking mode for as long as the SFTP work lasts.
class BlockingScope {
 public:
  // The old mode is read in the initializer list, before the body changes it. Scopes may therefore
  // nest: an inner one finds the session blocking and leaves it so, and the outer one restores the
  // first mode. A null session is left alone at both ends.
  explicit BlockingScope(ssh_session session)
      : session_(session), was_blocking_(session && ssh_is_blocking(session)) {
    if (session_) ssh_set_blocking(session_, 1);
  }
  ~BlockingScope() {
    if (session_) ssh_set_blocking(session_, was_blocking_ ? 1 : 0);
  }
  // A copy would restore the mode twice, the first time while the work still needs blocking calls.
  BlockingScope(const BlockingScope&) = delete;
  BlockingScope& operator=(const BlockingScope&) = delete;

 private:
  ssh_session session_;
  bool was_blocking_;
};

// Passes a success through untouched and puts `prefix` before a failure's text, as in "Failed to
// rename: Permission denied".
template <class T>
Result<T> prefixed(std::string_view prefix, Result<T> result) {
  if (result) return result;
  return fail(std::string(prefix) + result.error());
}

// `path` and `name` joined by "/", with a single "/" under the root.
std::string join_remote(const std::string& path, const std::string& name) {
  return path == "/" ? "/" + name : path + "/" + name;
}

Result<std::vector<SftpEntry>> list_directory(SftpClient& client, const std::string& path) {
  auto read = prefixed("Failed to list directory: ", client.read_dir(path));
  if (!read) return std::move(read).take_error();
  std::vector<SftpEntry> entries;
  entries.reserve(read->size());
  for (auto& e : *read) {
    const auto& a = e.attrs;
    // The type bits are masked out of the mode before comparing, as the mode holds the access bits
    // too. Without permissions from the server the entry counts as no directory.
    const bool is_dir =
        a.permissions && (*a.permissions & wire::kModeTypeMask) == wire::kModeDirectory;
    std::optional<std::uint64_t> modified;
    if (a.mtime) modified = *a.mtime;
    // Built before the next statement moves `e.name` away.
    std::string path_of = join_remote(path, e.name);
    entries.push_back(
        {std::move(e.name), std::move(path_of), is_dir, a.size.value_or(0), modified});
  }
  return entries;
}

// RMDIR of `path`. Servers refuse a folder that still has entries with a bare "Failure", so
// such a refusal is told in words.
Status remove_directory(SftpClient& client, const std::string& path) {
  Status removed = client.remove_dir(path);
  if (!removed) {
    // Read only after a refusal, so a normal removal costs one request. If this read fails or
    // finds nothing, the server's own error stands.
    auto left = client.read_dir(path);
    if (left && !left->empty()) removed = fail(kSftpFolderNotEmpty);
  }
  return prefixed("Failed to remove directory: ", std::move(removed));
}

void reply_sftp_request_error(SftpRequest request, const std::string& text) {
  std::visit([&](auto& r) { r.reply.send(fail(text)); }, request);
}

// Joins the lambdas into one callable, so std::visit picks by request type and a type without a
// handler does not compile.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

Result<std::unique_ptr<SftpSession>> start_sftp(ssh_session session, SftpClientOptions options,
                                                std::function<bool()> interrupted) {
  BlockingScope blocking(session);
  auto transport =
      std::make_unique<SftpChannelTransport>(ssh_channel_new(session), std::move(interrupted));
  // The transport holds the channel from the start, so it is checked only here, and the subsystem
  // is requested only once the channel is open.
  ssh_channel channel = transport->channel();
  if (!channel || ssh_channel_open_session(channel) != SSH_OK ||
      ssh_channel_request_subsystem(channel, "sftp") != SSH_OK) {
    return fail(ssh_get_error(session));
  }
  auto client = SftpClient::start(std::move(transport), options);
  if (!client) return std::move(client).take_error();
  return std::make_unique<SftpSession>(std::move(client).value(), session);
}

Result<std::unique_ptr<SftpSession>> start_sftp(ssh_session session,
                                                std::chrono::milliseconds reply_timeout,
                                                std::function<bool()> interrupted) {
  SftpClientOptions options;
  options.request_timeout = reply_timeout;
  return start_sftp(session, options, std::move(interrupted));
}

void execute_sftp_request(SftpSession* sftp, SftpRequest request, WorkerPool& blocking) {
  if (!sftp) {
    reply_sftp_request_error(std::move(request), kSftpNotAvailable);
    return;
  }
  // Declared ahead of the visit, so the session stays blocking until the reply has been sent.
  BlockingScope scope(sftp->ssh());
  SftpClient& c = sftp->client();
  // Each operation has released its remote handles and local files when it returns, so
  // every answer goes out after that.
  std::visit(
      Overloaded{
          [&](requests::List& r) { r.reply.send(list_directory(c, r.path)); },
          [&](requests::Mkdir& r) {
            r.reply.send(prefixed("Failed to create directory: ", c.make_dir(r.path)));
          },
          [&](requests::RemoveFile& r) {
            r.reply.send(prefixed("Failed to remove file: ", c.remove_file(r.path)));
          },
          [&](requests::RemoveDir& r) { r.reply.send(remove_directory(c, r.path)); },
          [&](requests::Rename& r) {
            r.reply.send(prefixed("Failed to rename: ", c.rename(r.old_path, r.new_path)));
          },
          [&](requests::Download& r) {
            r.reply.send(download_file(c, r.remote, r.local, blocking));
          },
          [&](requests::Upload& r) { r.reply.send(upload_file(c, r.local, r.remote, blocking)); },
          [&](requests::ReadFile& r) { r.reply.send(read_text_file(c, r.remote)); },
          [&](requests::WriteFile& r) { r.reply.send(write_text_file(c, r.remote, r.content)); },
      },
      request);
}

void close_sftp(std::unique_ptr<SftpSession> sftp) {
  if (!sftp) return;
  BlockingScope scope(sftp->ssh());
  // Destroyed here by hand, while the scope still holds: a parameter would otherwise outlive the
  // local scope and close after the old mode is back.
  sftp.reset();
}

}  // namespace tarvix::sftp
