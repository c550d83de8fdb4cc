/*
 * Moves file contents between the local disk and an SFTP server, in chunks for downloads and
 * uploads and as one string for the editor. Each function opens its source before it creates or
 * truncates anything at the destination, copies until a read gives 0 bytes, then finishes with a
 * step that can still fail: a commit for a download, a remote close for writes. A download goes
 * through PartFile, so a failed copy leaves the local target as it was. Each failing step returns
 * at once with a prefix that names it, and destructors clean up the local side.
 */
#include "sftp/transfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <span>
#include <utility>
#include <vector>

#include "platform/local_paths.h"
#include "platform/unique_fd.h"
#include "runtime/oneshot.h"
#include "runtime/os_error.h"
#include "runtime/utf8.h"

namespace tarvix::sftp {

using namespace wire;

namespace {

// Truncates on open, so the old remote content is gone before the first write.
constexpr std::uint32_t kOpenForWriting = kOpenWrite | kOpenCreate | kOpenTruncate;

Error step_failed(std::string_view prefix, const std::string& why) {
  return fail(std::string(prefix) + why);
}

// Reads errno, so it must be called straight after the failing system call, before another call
// can overwrite it.
Error os_failure() {
  return fail(os_error_text(errno));
}

// Runs `work` on the pool and waits for its result.
template <class F>
auto on_pool(WorkerPool& pool, F work) -> decltype(work()) {
  std::optional<decltype(work())> out;
  auto [done_tx, done_rx] = oneshot<bool>();
  // The task borrows `out` and `work` from this stack frame, which holds only because the caller
  // blocks in recv until the task has finished or been dropped. `out` is filled before the send,
  // so the result is there when the caller wakes.
  pool.spawn([&out, &work, done_tx = std::move(done_tx)]() mutable {
    out.emplace(work());
    done_tx.send(true);
  });
  // A task dropped without running closes its reply.
  if (!done_rx.recv() || !out) return fail("background task failed");
  return std::move(*out);
}

using platform::UniqueFd;

// Closes `fd` now, reporting what the system says about earlier writes.
Status close_reporting(UniqueFd& fd) {
  // EINTR is not counted as a failure and the close is not repeated: the descriptor may already be
  // released, and its number reused by another thread.
  if (fd.close() != 0 && errno != EINTR) return os_failure();
  return {};
}

// One read, repeated only when a signal interrupts it. It may return fewer bytes than asked for; 0
// means the end of the file.
Result<std::size_t> read_some(int fd, std::span<std::uint8_t> into) {
  for (;;) {
    const ssize_t n = ::read(fd, into.data(), into.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return os_failure();
  }
}

Status write_all(int fd, std::span<const std::uint8_t> data) {
  // A write may take only part of the data: if 4096 of 65536 bytes go, the loop carries on with
  // the other 61440. A result of 0 is turned into an error, since retrying it could loop forever.
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return os_failure();
    if (n == 0) return fail("write zero");
    data = data.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

// A local file opened for reading that is known to be a regular file. The open does not
// wait for a writer, so a named pipe put in place after the path check is refused too.
Result<UniqueFd> open_regular_file(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return os_failure();
  // Checks the opened descriptor, not the path, so the file tested is the one that will be read.
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) return os_failure();
  if (!S_ISREG(st.st_mode)) return fail(platform::kNotRegularFile);
  // O_NONBLOCK was needed only for the open; the copy loop expects plain blocking reads.
  fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// A download's temporary file beside its target. It replaces the target only on commit;
// dropped uncommitted, it is removed and the target is left as it was.
class PartFile {
 public:
  static Result<PartFile> create(const std::string& target) {
    std::string final_path = target;
    struct stat st {};
    const bool exists = lstat(target.c_str(), &st) == 0;
    if (exists && S_ISLNK(st.st_mode)) {
      // Write through the link, as opening the link itself would.
      if (char* real = realpath(target.c_str(), nullptr)) {
        final_path = real;
        std::free(real);
      }
    }
    // Refills `st` from the resolved path; the fchmod below uses this mode, not the link's.
    const bool target_exists = stat(final_path.c_str(), &st) == 0;
    if (target_exists && S_ISDIR(st.st_mode)) return fail(os_error_text(EISDIR));

    // Without a slash, rfind gives npos and npos + 1 wraps to 0, so `dir` is empty and `base`
    // starts at the first character. "/data/a.txt" splits into "/data/" and "a.txt", giving a name
    // like "/data/.a.txt.0000002a.part". The cut at 200 bytes leaves room for the 15 that are
    // added, within the usual 255-byte limit on a name. The same directory also keeps the later
    // rename on one file system.
    const std::size_t slash = final_path.rfind('/');
    const std::string dir = final_path.substr(0, slash + 1);
    const std::string base = final_path.substr(slash + 1, 200);
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
      char tag[16];
      std::snprintf(tag, sizeof tag, "%08x", static_cast<unsigned>(random()));
      std::string temp = dir + "." + base + "." + tag + ".part";
      // O_EXCL refuses a name that already exists, so another download's part file is never
      // opened; a clash just draws a new tag.
      UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
      if (fd.get() < 0 && errno == EEXIST) continue;
      if (fd.get() < 0) return os_failure();
      // An existing target's permission bits carry over to its replacement. A new file keeps 0666
      // less the umask.
      if (target_exists) fchmod(fd.get(), st.st_mode & 07777);
      return PartFile(std::move(fd), std::move(temp), std::move(final_path));
    }
    return fail(os_error_text(EEXIST));
  }

  // Clears the source's `pending_`, so the moved-from object does not unlink the file that now
  // belongs to this one.
  PartFile(PartFile&& other) noexcept
      : fd_(std::move(other.fd_)),
        temp_(std::move(other.temp_)),
        target_(std::move(other.target_)),
        pending_(std::exchange(other.pending_, false)) {}
  // Swapping hands the old temporary file to `other`, whose destructor removes it if it is still
  // pending.
  PartFile& operator=(PartFile&& other) noexcept {
    std::swap(fd_, other.fd_);
    std::swap(temp_, other.temp_);
    std::swap(target_, other.target_);
    std::swap(pending_, other.pending_);
    return *this;
  }
  ~PartFile() {
    if (pending_) ::unlink(temp_.c_str());
  }

  int fd() const { return fd_.get(); }

  // Closes the file and puts it in the target's place.
  Status commit() {
    // Closed before the rename, so a write error reported late stops the commit. On either failure
    // `pending_` stays true and the destructor removes the temporary file.
    TRY_STATUS(close_reporting(fd_));
    if (::rename(temp_.c_str(), target_.c_str()) != 0) return os_failure();
    pending_ = false;
    return {};
  }

 private:
  PartFile(UniqueFd fd, std::string temp, std::string target)
      : fd_(std::move(fd)), temp_(std::move(temp)), target_(std::move(target)) {}
  UniqueFd fd_;
  std::string temp_;
  std::string target_;
  bool pending_ = true;
};

std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

Status download_file(SftpClient& client, const std::string& remote, const std::string& local,
                     WorkerPool& blocking) {
  auto file = client.open(remote, kOpenRead);
  if (!file) return step_failed("Failed to open remote file: ", file.error());
  // Created only after the remote open succeeded, so a missing remote file leaves nothing on the
  // local disk.
  auto part = on_pool(blocking, [&] { return PartFile::create(local); });
  if (!part) return step_failed("Failed to create local file: ", part.error());
  std::vector<std::uint8_t> buffer(kCopyBufferSize);
  for (;;) {
    auto got = client.read(*file, buffer);
    if (!got) return step_failed("Failed to read remote file: ", got.error());
    if (*got == 0) break;
    auto chunk = std::span<const std::uint8_t>(buffer).first(*got);
    auto wrote = write_all(part->fd(), chunk);
    if (!wrote) return step_failed("Failed to write local file: ", wrote.error());
  }
  auto committed = on_pool(blocking, [&] { return part->commit(); });
  if (!committed) return step_failed("Failed to write local file: ", committed.error());
  return {};
}

Status upload_file(SftpClient& client, const std::string& local, const std::string& remote,
                   WorkerPool& blocking) {
  // Opened before the remote file, so a bad local path cannot truncate what is on the server.
  auto source = on_pool(blocking, [&] { return open_regular_file(local); });
  if (!source) return step_failed("Failed to open local file: ", source.error());
  auto file = client.open(remote, kOpenForWriting);
  if (!file) return step_failed("Failed to create remote file: ", file.error());
  std::vector<std::uint8_t> buffer(kCopyBufferSize);
  for (;;) {
    auto got = read_some(source->get(), buffer);
    if (!got) return step_failed("Failed to read local file: ", got.error());
    if (*got == 0) break;
    auto sent = client.write(*file, std::span<const std::uint8_t>(buffer).first(*got));
    if (!sent) return step_failed("Failed to write remote file: ", sent.error());
  }
  // A server may report a failed write only in its answer to the close.
  auto closed = client.close(*file);
  if (!closed) return step_failed("Failed to write remote file: ", closed.error());
  return {};
}

Result<std::string> read_text_file(SftpClient& client, const std::string& remote) {
  auto file = client.open(remote, kOpenRead);
  if (!file) return step_failed("Failed to open remote file: ", file.error());
  std::string text;
  std::vector<std::uint8_t> buffer(kCopyBufferSize);
  for (;;) {
    auto got = client.read(*file, buffer);
    if (!got) return step_failed("Failed to read remote file: ", got.error());
    if (*got == 0) break;
    // Checked before appending, so `text` never grows past the limit. Exactly 5242880 bytes pass,
    // for instance 80 full chunks of 65536; one byte more is refused.
    if (text.size() + *got > kEditorLimit) return fail("File exceeds 5 MB editor limit");
    text.append(reinterpret_cast<const char*>(buffer.data()), *got);
  }
  // Checked on the whole text, because a multi-byte character may be split between two chunks.
  if (auto bad = utf8_error(text)) return step_failed("File is not valid UTF-8 text: ", *bad);
  return text;
}

Status write_text_file(SftpClient& client, const std::string& remote, const std::string& content) {
  auto file = client.open(remote, kOpenForWriting);
  if (!file) return step_failed("Failed to open remote file for writing: ", file.error());
  auto sent = client.write(*file, bytes_of(content));
  if (!sent) return step_failed("Failed to write remote file: ", sent.error());
  // Closed explicitly, so that an error the server holds back until the close still reaches the
  // caller.
  auto closed = client.close(*file);
  if (!closed) return step_failed("Failed to write remote file: ", closed.error());
  return {};
}

}  // namespace tarvix::sftp
