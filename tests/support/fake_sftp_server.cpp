/*
 * Plays an SFTP version 3 server from memory, joined to the client by a pipe of two byte queues.
 * Its thread cuts the incoming bytes into packets, notes each request's type, and handles it
 * against maps of files, directories and handles. Answers gather in pending_ and go out together
 * once the client pauses, which makes pipelined requests visible. FakeSftpBehavior switches in the
 * failures, and m_ guards what the tests read and add while the thread runs.
 */
#include "support/fake_sftp_server.h"

#include <algorithm>

namespace tarvix::testing {

using namespace sftp::wire;
using Clock = std::chrono::steady_clock;
using sftp::TransportIo;

TransportIo PipeEnd::send(std::span<const std::uint8_t> bytes) {
  {
    std::lock_guard lk(out_->m);
    if (out_->closed) return TransportIo::ended();
    // The queue has no size limit, so a send never waits for the other side to read.
    out_->bytes.insert(out_->bytes.end(), bytes.begin(), bytes.end());
  }
  out_->cv.notify_all();
  return TransportIo::done(bytes.size());
}

TransportIo PipeEnd::receive(std::span<std::uint8_t> into, Clock::time_point deadline) {
  std::unique_lock lk(in_->m);
  in_->cv.wait_until(lk, deadline, [&] { return !in_->bytes.empty() || in_->closed; });
  // Bytes queued before a close are still delivered; the end is reported only once the queue is
  // empty.
  if (in_->bytes.empty()) return in_->closed ? TransportIo::ended() : TransportIo::timed_out();
  const std::size_t n = std::min(into.size(), in_->bytes.size());
  std::copy_n(in_->bytes.begin(), n, into.begin());
  in_->bytes.erase(in_->bytes.begin(), in_->bytes.begin() + static_cast<std::ptrdiff_t>(n));
  return TransportIo::done(n);
}

bool PipeEnd::wait_readable(Clock::time_point deadline) {
  std::unique_lock lk(in_->m);
  // A closed pipe counts as readable too, so the caller goes on to receive() and learns of the end
  // there.
  return in_->cv.wait_until(lk, deadline, [&] { return !in_->bytes.empty() || in_->closed; });
}

void PipeEnd::close() {
  // Closing either end ends both directions, so a reader or waiter on the other side wakes as
  // well.
  for (auto* d : {in_.get(), out_.get()}) {
    {
      std::lock_guard lk(d->m);
      d->closed = true;
    }
    d->cv.notify_all();
  }
}

std::pair<std::unique_ptr<PipeEnd>, std::unique_ptr<PipeEnd>> make_pipe() {
  auto a = std::make_shared<PipeEnd::Direction>();
  auto b = std::make_shared<PipeEnd::Direction>();
  // The two queues are passed in opposite order, so what one end sends the other receives.
  return {std::make_unique<PipeEnd>(a, b), std::make_unique<PipeEnd>(b, a)};
}

FakeSftpServer::FakeSftpServer(FakeSftpBehavior behavior) : behavior_(behavior) {
  auto [client, server] = make_pipe();
  client_end_ = std::move(client);
  server_end_ = std::move(server);
  // Started last, since serve() uses server_end_ at once.
  thread_ = std::thread([this] { serve(); });
}

FakeSftpServer::~FakeSftpServer() {
  // Wakes the thread from its wait for bytes and makes serve() return; without this the join could
  // wait forever.
  server_end_->close();
  thread_.join();
}

std::unique_ptr<sftp::SftpTransport> FakeSftpServer::take_client_end() {
  // Hands over the only client end: a second call gives null, so a test uses either this or
  // start_client(), once.
  return std::move(client_end_);
}

Result<std::unique_ptr<sftp::SftpClient>> FakeSftpServer::start_client(
    sftp::SftpClientOptions options) {
  return sftp::SftpClient::start(take_client_end(), options);
}

void FakeSftpServer::add_file(const std::string& path, std::string content) {
  std::lock_guard lk(m_);
  files_[path] = std::move(content);
}

void FakeSftpServer::add_dir(const std::string& path, std::vector<FakeEntry> entries) {
  std::lock_guard lk(m_);
  // Listings and files are kept apart: a file from add_file() shows up in a listing only if it is
  // also among these entries.
  dirs_[path] = std::move(entries);
}

std::optional<std::string> FakeSftpServer::file(const std::string& path) const {
  std::lock_guard lk(m_);
  auto it = files_.find(path);
  if (it == files_.end()) return std::nullopt;
  return it->second;
}

std::vector<std::size_t> FakeSftpServer::write_sizes() const {
  std::lock_guard lk(m_);
  return write_sizes_;
}

std::vector<std::size_t> FakeSftpServer::read_sizes() const {
  std::lock_guard lk(m_);
  return read_sizes_;
}

std::vector<std::uint8_t> FakeSftpServer::request_types() const {
  std::lock_guard lk(m_);
  return request_types_;
}

std::size_t FakeSftpServer::max_unanswered_writes() const {
  std::lock_guard lk(m_);
  return max_unanswered_writes_;
}

void FakeSftpServer::serve() {
  std::vector<std::uint8_t> rx;
  std::uint8_t chunk[65536];
  // Reads until rx holds at least n bytes; false means the pipe ended first. More may arrive than
  // asked for, and the surplus stays in rx for the next packets.
  auto need = [&](std::size_t n) {
    while (rx.size() < n) {
      auto io = server_end_->receive(chunk, Clock::time_point::max());
      if (io.kind != TransportIo::Kind::Done) return false;
      rx.insert(rx.end(), chunk, chunk + io.count);
    }
    return true;
  };
  for (;;) {
    if (!need(4)) return;
    // The length is big-endian and does not count its own four bytes: 0, 0, 1, 2 means 258 bytes
    // to follow, 262 in all.
    const std::uint32_t length = (std::uint32_t{rx[0]} << 24) | (std::uint32_t{rx[1]} << 16) |
                                 (std::uint32_t{rx[2]} << 8) | rx[3];
    if (!need(4 + std::size_t{length})) return;
    std::vector<std::uint8_t> body(rx.begin() + 4, rx.begin() + 4 + length);
    rx.erase(rx.begin(), rx.begin() + 4 + length);
    PacketReader r(body);
    const std::uint8_t type = r.u8();
    {
      std::lock_guard lk(m_);
      // Noted before the hang-up check, so the request that triggers a hang-up is in the list too.
      request_types_.push_back(type);
      if (behavior_.hang_up_on == type) {
        // Answers still in pending_ are dropped, so the client also loses those to earlier
        // requests.
        server_end_->close();
        return;
      }
      // Runs with m_ held, as do the helpers it calls, so none of them may lock m_ again.
      handle(type, r);
    }
    // Answers go out only when nothing is left to parse and no bytes come within hold_answers. A
    // client that keeps sending therefore gets none until it pauses. The wait is done without the
    // lock, so tests can look in meanwhile.
    if (rx.empty() && !server_end_->wait_readable(Clock::now() + behavior_.hold_answers)) {
      std::lock_guard lk(m_);
      flush();
    }
  }
}

void FakeSftpServer::queue(PacketWriter& w) {
  auto bytes = w.finish();
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
}

void FakeSftpServer::flush() {
  if (!pending_.empty()) server_end_->send(pending_);
  pending_.clear();
  // Everything queued has been answered now, so the count of writes sent ahead starts over.
  unanswered_writes_ = 0;
}

void FakeSftpServer::status(std::uint32_t id, std::uint32_t code, const std::string& message) {
  PacketWriter w(kFxpStatus);
  // The empty last string is the language tag that a version 3 status carries after its message.
  w.u32(id).u32(code).string(message).string("");
  queue(w);
}

void FakeSftpServer::handle(std::uint8_t type, PacketReader& r) {
  // Handled before the id is read, because INIT carries a version number where other requests have
  // their id.
  if (type == kFxpInit) {
    if (behavior_.silent_init) return;
    PacketWriter w(kFxpVersion);
    w.u32(kVersion3);
    if (behavior_.limits) w.string(kLimitsExtension).string("1");
    queue(w);
    return;
  }
  const std::uint32_t id = r.u32();
  if (behavior_.silent) return;
  // The reply is well formed and has the right id; only its type does not fit the requests that
  // expect something else.
  if (behavior_.wrong_reply_type) {
    PacketWriter w(kFxpAttrs);
    w.u32(id).attributes({});
    queue(w);
    return;
  }
  auto new_handle = [&](Handle h) {
    // The counter only goes up, so a closed handle's name is not given out again.
    const std::string name = "h" + std::to_string(next_handle_++);
    handles_[name] = std::move(h);
    PacketWriter w(kFxpHandle);
    w.u32(id).string(name);
    queue(w);
  };
  switch (type) {
    case kFxpExtended: {
      // The limits request is the one extension known here, and it is refused unless the behavior
      // sets limits, in step with what the version reply announced.
      if (r.string() != kLimitsExtension || !behavior_.limits) {
        return status(id, kFxOpUnsupported, "Operation unsupported");
      }
      const auto& l = *behavior_.limits;
      PacketWriter w(kFxpExtendedReply);
      w.u32(id).u64(l.max_packet_length).u64(l.max_read_length).u64(l.max_write_length);
      w.u64(l.max_open_handles);
      return queue(w);
    }
    case kFxpOpen: {
      const std::string path = r.string();
      const std::uint32_t flags = r.u32();
      if (flags & kOpenCreate) {
        // Creating over an existing file keeps its content unless truncation is asked for as well;
        // a missing file starts empty.
        if (flags & kOpenTruncate || !files_.count(path)) files_[path].clear();
      } else if (!files_.count(path)) {
        return status(id, kFxNoSuchFile, "No such file");
      }
      return new_handle({path});
    }
    case kFxpOpendir: {
      const std::string path = r.string();
      if (!dirs_.count(path)) return status(id, kFxNoSuchFile, "No such file");
      return new_handle({path, true});
    }
    case kFxpRead: {
      auto& h = handles_[r.string()];
      const std::uint64_t offset = r.u64();
      const std::uint32_t len = r.u32();
      // Records the length asked for, which may be more than the answer holds.
      read_sizes_.push_back(len);
      const std::string& content = files_[h.path];
      if (offset >= content.size()) return status(id, kFxEof, "End of file");
      // The check above keeps the subtraction above zero. Reading 8 bytes at offset 4 of a 10-byte
      // file gives 6, or 3 if short_reads is 3; a short_reads of 0 sets no cap.
      std::size_t n = std::min<std::size_t>(len, content.size() - offset);
      if (behavior_.short_reads) n = std::min(n, behavior_.short_reads);
      PacketWriter w(kFxpData);
      w.u32(id).string(std::string_view(content).substr(offset, n));
      return queue(w);
    }
    case kFxpWrite: {
      auto& h = handles_[r.string()];
      const std::uint64_t offset = r.u64();
      const auto data = r.bytes();
      // Set even if the write fails below, so fail_close_after_write applies to that handle too.
      h.written = true;
      write_sizes_.push_back(data.size());
      // The count grows until flush() resets it, so the maximum shows how many writes the client
      // sent without waiting for an answer.
      max_unanswered_writes_ = std::max(max_unanswered_writes_, ++unanswered_writes_);
      // Fails the write that covers the chosen byte: with 100, a write of 64 bytes at 64 fails and
      // one at 0 passes. The failed write leaves the file as it was.
      if (behavior_.fail_write_at && *behavior_.fail_write_at >= offset &&
          *behavior_.fail_write_at < offset + data.size()) {
        return status(id, kFxFailure, "No space left on device");
      }
      std::string& content = files_[h.path];
      // Grows the file but never shrinks it, filling a gap with zeros, so writes may arrive out of
      // order.
      if (content.size() < offset + data.size()) content.resize(offset + data.size());
      std::copy(data.begin(), data.end(), content.begin() + static_cast<std::ptrdiff_t>(offset));
      return status(id, kFxOk, "Success");
    }
    case kFxpReaddir: {
      auto& h = handles_[r.string()];
      // The first answer holds the whole listing; the next request on the same handle gets the end
      // of the list.
      if (h.listed) return status(id, kFxEof, "End of file");
      h.listed = true;
      const auto& entries = dirs_[h.path];
      PacketWriter w(kFxpName);
      w.u32(id).u32(static_cast<std::uint32_t>(entries.size()));
      // A version 3 entry has a short and a long name; both are the plain name here.
      for (const auto& e : entries) w.string(e.name).string(e.name).attributes(e.attrs);
      return queue(w);
    }
    case kFxpClose: {
      auto it = handles_.find(r.string());
      if (it == handles_.end()) return status(id, kFxFailure, "No such handle");
      const bool written = it->second.written;
      // The handle is gone even when the close then reports a failure, so closing it again gives
      // "No such handle".
      handles_.erase(it);
      if (written && behavior_.fail_close_after_write) {
        return status(id, kFxFailure, "Disk quota exceeded");
      }
      return status(id, kFxOk, "Success");
    }
    case kFxpRemove:
      if (!files_.erase(r.string())) return status(id, kFxNoSuchFile, "No such file");
      return status(id, kFxOk, "Success");
    case kFxpMkdir: {
      const std::string path = r.string();
      if (dirs_.count(path)) return status(id, kFxFailure, "Failure");
      // The lookup itself creates the directory, with no entries.
      dirs_[path];
      return status(id, kFxOk, "Success");
    }
    case kFxpRmdir: {
      auto it = dirs_.find(r.string());
      if (it == dirs_.end()) return status(id, kFxNoSuchFile, "No such file");
      // Only the listed entries decide whether it is empty; paths in files_ are not looked at.
      if (!it->second.empty()) return status(id, kFxFailure, "Failure");
      dirs_.erase(it);
      return status(id, kFxOk, "Success");
    }
    case kFxpRename: {
      const std::string from = r.string();
      const std::string to = r.string();
      // An existing target is refused rather than replaced, and so is renaming a file to its own
      // name.
      if (files_.count(to)) return status(id, kFxFailure, "Failure");
      // Moves the map node under its new key without copying the content. Only files are looked
      // up, so a directory's path gives "No such file".
      auto node = files_.extract(from);
      if (node.empty()) return status(id, kFxNoSuchFile, "No such file");
      node.key() = to;
      files_.insert(std::move(node));
      return status(id, kFxOk, "Success");
    }
    default:
      // An unknown request still gets a status, so the client is not left waiting for its answer.
      return status(id, kFxOpUnsupported, "Operation unsupported");
  }
}

}  // namespace tarvix::testing
