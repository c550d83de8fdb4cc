/*
 * Speaks SFTP version 3 as numbered requests whose replies may arrive out of order. start() runs
 * the handshake that fixes the packet and chunk sizes. Operations then build a packet with
 * request(), send() books a slot in in_flight_, and await_reply() reads packets until its id turns
 * up, keeping answers meant for other slots. Reply bodies are views into rx_ or held_reply_, so
 * they must be used up before the next reply is awaited. An SftpFile carries its own offset and
 * pending writes and calls back into the client when dropped, so it must not outlive the client.
 */
#include "sftp/client.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/allocator.h"

namespace tarvix::sftp {

using namespace wire;
using Clock = std::chrono::steady_clock;

namespace {

// Room kept in a packet for everything but the data of a READ reply or WRITE request.
constexpr std::uint64_t kRequestOverhead = 1024;
// Chunk size when the server announced no read or write length.
constexpr std::uint64_t kUnannouncedChunk = 32768;
// No reply of a sane server comes near this; a longer one means the stream is broken.
constexpr std::uint32_t kMaxIncomingPacket = 4 * 1024 * 1024;

// The status's name, ": " and the server's own message, even when the message repeats the
// name, as most servers' messages do.
Error status_error(std::uint32_t code, const std::string& message) {
  return fail(status_name(code) + ": " + message);
}

// Success for an OK status; the status's text for any other; "Unexpected packet" for
// a reply that is no status at all.
Status expect_ok(std::uint8_t type, std::span<const std::uint8_t> body) {
  if (type != kFxpStatus) return fail(kSftpUnexpectedPacket);
  PacketReader r(body);
  const std::uint32_t code = r.u32();
  if (!r.ok()) return fail(kMalformedPacket);
  if (code == kFxOk) return {};
  const std::string message = r.string();
  return status_error(code, message);
}

}  // namespace

// The members start at their defaults, so the assignment finds no handle here to release.
SftpFile::SftpFile(SftpFile&& other) noexcept {
  *this = std::move(other);
}

SftpFile& SftpFile::operator=(SftpFile&& other) noexcept {
  if (this != &other) {
    // Without this the handle held so far would stay open on the server and stay counted in
    // open_handles_.
    if (client_) client_->release(*this);
    // A null client_ marks a file without a handle, so the destructor of `other` sends no second
    // CLOSE for the handle moved here.
    client_ = std::exchange(other.client_, nullptr);
    handle_ = std::move(other.handle_);
    offset_ = other.offset_;
    writes_ = other.writes_;
    writes_head_ = other.writes_head_;
    writes_count_ = std::exchange(other.writes_count_, 0);
  }
  return *this;
}

SftpFile::~SftpFile() {
  if (client_) client_->release(*this);
}

// The receive buffer starts at 262144 + 65536 = 327680 bytes; fill() enlarges it when a longer
// packet arrives.
SftpClient::SftpClient(std::unique_ptr<SftpTransport> transport, SftpClientOptions options)
    : transport_(std::move(transport)), options_(options), rx_(kDefaultMaxPacketLength + 65536) {}

SftpClient::~SftpClient() = default;

Result<std::unique_ptr<SftpClient>> SftpClient::start(std::unique_ptr<SftpTransport> transport,
                                                      SftpClientOptions options) {
  // The constructor is private, which std::make_unique cannot reach.
  std::unique_ptr<SftpClient> client(new SftpClient(std::move(transport), options));
  TRY_STATUS(client->handshake());
  return client;
}

// INIT and VERSION carry no request id, so they bypass request() and await_reply(). The limits
// question that may follow is already an ordinary numbered request.
Status SftpClient::handshake() {
  PacketWriter init(kFxpInit);
  init.u32(kVersion3);
  if (auto io = transport_->send(init.finish()); io.kind != TransportIo::Kind::Done) {
    return link_lost(io, kSftpSessionClosed);
  }
  TRY_ASSIGN(RawPacket version, read_packet(Clock::now() + options_.request_timeout));
  if (version.type != kFxpVersion) return fail(kSftpUnexpectedPacket);
  PacketReader r(version.rest);
  const std::uint32_t number = r.u32();
  bool limits_offered = false;
  // Extensions come as name and data pairs up to the end of the packet; unknown ones are read past
  // and ignored.
  while (r.ok() && !r.at_end()) {
    const std::string name = r.string();
    const std::string data = r.string();
    if (name == kLimitsExtension && data == "1") limits_offered = true;
  }
  if (!r.ok()) return fail(kMalformedPacket);
  if (number < kVersion3) return fail("Unsupported SFTP version " + std::to_string(number));

  if (limits_offered) {
    Outgoing ask = request(kFxpExtended);
    ask.packet.string(kLimitsExtension);
    TRY_ASSIGN(Reply reply, call(std::move(ask)));
    // A status reply instead leaves every limit at 0, just as if the extension had not been
    // offered.
    if (reply.type == kFxpExtendedReply) {
      PacketReader lr(reply.body);
      limits_.max_packet_length = lr.u64();
      limits_.max_read_length = lr.u64();
      limits_.max_write_length = lr.u64();
      limits_.max_open_handles = lr.u64();
      if (!lr.ok()) return fail(kMalformedPacket);
    } else if (reply.type != kFxpStatus) {
      return fail(kSftpUnexpectedPacket);
    }
  }

  max_packet_ = options_.max_packet_length;
  if (limits_.max_packet_length) max_packet_ = std::min(max_packet_, limits_.max_packet_length);
  // A packet limit of 262144 leaves 261120 bytes for data. At 2048 or below, subtracting the
  // overhead would leave little or wrap around, so half is used: 1500 gives 750.
  const std::uint64_t room =
      max_packet_ > 2 * kRequestOverhead ? max_packet_ - kRequestOverhead : max_packet_ / 2;
  auto chunk = [&](std::uint64_t announced) {
    // An announced 0 counts as unannounced and gives 32768, still cut to the room. The minimum of
    // 1 matters because write() would never advance with a zero chunk.
    return static_cast<std::size_t>(
        std::max<std::uint64_t>(1, std::min(announced ? announced : kUnannouncedChunk, room)));
  };
  read_chunk_ = chunk(limits_.max_read_length);
  write_chunk_ = chunk(limits_.max_write_length);
  return {};
}

// ---- requests and replies ----

SftpClient::Outgoing SftpClient::request(std::uint8_t type) {
  if (next_id_ == 0) next_id_ = 1;  // 0 marks a free slot of the in-flight table
  Outgoing out{next_id_++, PacketWriter(type)};
  out.packet.u32(out.id);
  return out;
}

Status SftpClient::send(Outgoing& out, bool await_answer) {
  if (link_ended_) return fail(kSftpSessionClosed);
  if (out.packet.body_length() > max_packet_) return fail(kSftpPacketLimit);
  InFlight* slot = nullptr;
  if (await_answer) {
    // The slot is found before anything is sent, so a request never goes out without a place for
    // its answer. There are nine: eight writes of one file plus one other request.
    slot = find(0);
    if (!slot) return fail("Too many SFTP requests in flight");
  }
  if (auto io = transport_->send(out.packet.finish()); io.kind != TransportIo::Kind::Done) {
    return link_lost(io, kSftpSessionClosed);
  }
  // The time limit starts once the packet has been handed over, so a slow send does not use it up.
  if (slot) *slot = InFlight{true, false, out.id, Clock::now() + options_.request_timeout, 0, {}};
  return {};
}

// The id must have been sent with a slot and not yet collected. A missing slot also means the link
// was lost meanwhile, since that clears the whole table.
Result<SftpClient::Reply> SftpClient::await_reply(std::uint32_t id) {
  InFlight* slot = find(id);
  if (!slot) return fail(kSftpSenderDropped);
  while (!slot->answered) {
    auto packet = read_packet(slot->deadline);
    if (!packet) {
      // Frees the slot after a timeout; should the answer still come, its id matches nothing and
      // it is dropped.
      forget(id);
      return std::move(packet).take_error();
    }
    PacketReader r(packet->rest);
    const std::uint32_t reply_id = r.u32();
    if (!r.ok()) continue;
    const auto body = packet->rest.subspan(4);
    if (reply_id == id) {
      forget(id);
      return Reply{packet->type, body};
    }
    // An answer to another request in flight is kept for it; a late answer to a
    // request nobody waits for any more is dropped.
    if (InFlight* other = find(reply_id); other && !other->answered) {
      other->answered = true;
      other->reply_type = packet->type;
      other->reply_body.assign(body.begin(), body.end());
    }
  }
  // The body is moved out first because forget() resets the slot that holds it.
  held_reply_ = std::move(slot->reply_body);
  const std::uint8_t type = slot->reply_type;
  forget(id);
  return Reply{type, held_reply_};
}

Result<SftpClient::Reply> SftpClient::call(Outgoing out) {
  TRY_STATUS(send(out));
  return await_reply(out.id);
}

Status SftpClient::call_for_status(Outgoing out) {
  TRY_ASSIGN(Reply reply, call(std::move(out)));
  return expect_ok(reply.type, reply.body);
}

// A timeout part way through loses nothing: rx_begin_ moves only once the whole packet is there,
// so the next call resumes at the same length field.
Result<SftpClient::RawPacket> SftpClient::read_packet(Clock::time_point deadline) {
  TRY_STATUS(fill(4, deadline));
  const std::uint8_t* p = rx_.data() + rx_begin_;
  const std::uint32_t length = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                               (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
  // Zero leaves no room for the type byte read below. After a bad length the start of the next
  // packet is unknown, so the link is given up and all waiting requests are cleared.
  if (length == 0 || length > kMaxIncomingPacket) {
    link_ended_ = true;
    for (auto& slot : in_flight_) slot = InFlight{};
    return fail(kMalformedPacket);
  }
  TRY_STATUS(fill(4 + std::size_t{length}, deadline));
  // Taken only after the second fill(), which may move or reallocate rx_ and would leave an
  // earlier pointer dangling.
  std::span<const std::uint8_t> body(rx_.data() + rx_begin_ + 4, length);
  rx_begin_ += 4 + std::size_t{length};
  return RawPacket{body[0], body.subspan(1)};
}

// Returns once at least `need` unread bytes lie contiguously from rx_begin_; it may receive more,
// which stays for later packets.
Status SftpClient::fill(std::size_t need, Clock::time_point deadline) {
  while (rx_end_ - rx_begin_ < need) {
    if (rx_begin_ == rx_end_) rx_begin_ = rx_end_ = 0;
    // Unread bytes slide to the front when the rest of the buffer cannot hold `need` or no free
    // space is left. This also guarantees that receive() gets a non-empty span.
    if (rx_.size() - rx_begin_ < need || rx_end_ == rx_.size()) {
      std::memmove(rx_.data(), rx_.data() + rx_begin_, rx_end_ - rx_begin_);
      rx_end_ -= rx_begin_;
      rx_begin_ = 0;
      if (rx_.size() < need) rx_.resize(need);
    }
    const auto io = transport_->receive(std::span(rx_).subspan(rx_end_), deadline);
    switch (io.kind) {
      case TransportIo::Kind::Done:
        rx_end_ += io.count;
        break;
      case TransportIo::Kind::TimedOut:
        return fail(kSftpTimeout);
      default:
        return link_lost(io, kSftpSenderDropped);
    }
  }
  return {};
}

// Ends the client for good: send() refuses from now on, and requests still in flight will find no
// slot. Only a failure carries the transport's text; other endings use `ended_text`.
Error SftpClient::link_lost(const TransportIo& io, const char* ended_text) {
  link_ended_ = true;
  for (auto& slot : in_flight_) slot = InFlight{};
  if (io.kind == TransportIo::Kind::Failed) return fail("I/O: " + io.error);
  return fail(ended_text);
}

SftpClient::InFlight* SftpClient::find(std::uint32_t id) {
  for (auto& slot : in_flight_) {
    // Id 0 asks for a free slot, any other id for the used slot that carries it.
    if (id == 0 ? !slot.used : slot.used && slot.id == id) return &slot;
  }
  return nullptr;
}

void SftpClient::forget(std::uint32_t id) {
  if (InFlight* slot = find(id)) *slot = InFlight{};
}

// ---- directory and file operations ----

Result<SftpFile> SftpClient::open_handle(Outgoing out) {
  // Refused locally, without a request, once the announced number of handles is open; a limit of 0
  // means none was announced.
  if (limits_.max_open_handles && open_handles_ >= limits_.max_open_handles) {
    return fail(kSftpHandleLimit);
  }
  TRY_ASSIGN(Reply reply, call(std::move(out)));
  if (reply.type == kFxpStatus) {
    // A failure status returns here. An OK status passes, but it brings no handle, so it is an
    // unexpected packet.
    TRY_STATUS(expect_ok(reply.type, reply.body));
    return fail(kSftpUnexpectedPacket);
  }
  if (reply.type != kFxpHandle) return fail(kSftpUnexpectedPacket);
  PacketReader r(reply.body);
  std::string handle = r.string();
  if (!r.ok()) return fail(kMalformedPacket);
  ++open_handles_;
  return SftpFile(this, std::move(handle));
}

// Any early return drops `dir`, whose destructor sends the CLOSE without waiting, so the handle is
// not left open on the server.
Status SftpClient::read_dir(std::string_view path, const DirEntriesSink& take) {
  Outgoing opendir = request(kFxpOpendir);
  opendir.packet.string(path);
  TRY_ASSIGN(SftpFile dir, open_handle(std::move(opendir)));
  std::size_t listed = 0;
  std::size_t name_bytes = 0;
  for (;;) {
    Outgoing readdir = request(kFxpReaddir);
    readdir.packet.string(dir.handle_);
    TRY_ASSIGN(Reply reply, call(std::move(readdir)));
    if (reply.type == kFxpStatus) {
      PacketReader sr(reply.body);
      // End of file is how the server says that no names are left; other failure statuses are
      // returned as errors.
      if (sr.u32() == kFxEof && sr.ok()) break;
      TRY_STATUS(expect_ok(reply.type, reply.body));
      return fail(kSftpUnexpectedPacket);
    }
    if (reply.type != kFxpName) return fail(kSftpUnexpectedPacket);
    PacketReader r(reply.body);
    const std::uint32_t count = r.u32();
    std::vector<SftpDirEntry> entries;
    // Checking the reader each round stops the loop at the end of the data, even if the count
    // claims more entries than the packet holds.
    for (std::uint32_t i = 0; i < count && r.ok(); ++i) {
      SftpDirEntry entry;
      entry.name = r.string();
      r.string();  // the long form, meant for people
      entry.attrs = r.attributes();
      if (!r.ok() || entry.name == "." || entry.name == "..") continue;
      name_bytes += entry.name.size();
      // Checked before the entry is kept: the entry numbered 1,000,000 is still accepted, the next
      // one fails the listing. Batches already given to `take` are not recalled.
      if (listed == kMaxListedEntries || name_bytes > kMaxListedNameBytes) {
        return fail(kSftpListingTooLarge);
      }
      ++listed;
      entries.push_back(std::move(entry));
    }
    if (!r.ok()) return fail(kMalformedPacket);
    TRY_STATUS(take(std::move(entries)));
  }
  return close(dir);
}

Result<std::vector<SftpDirEntry>> SftpClient::read_dir(std::string_view path) {
  std::vector<SftpDirEntry> all;
  Status read = read_dir(path, [&](std::vector<SftpDirEntry>&& entries) -> Status {
    all.insert(all.end(), std::make_move_iterator(entries.begin()),
               std::make_move_iterator(entries.end()));
    return {};
  });
  if (!read) {
    all = {};
    platform::release_freed_memory();
    return std::move(read).take_error();
  }
  return all;
}

Status SftpClient::make_dir(std::string_view path) {
  Outgoing out = request(kFxpMkdir);
  out.packet.string(path).attributes({});
  return call_for_status(std::move(out));
}

Status SftpClient::remove_file(std::string_view path) {
  Outgoing out = request(kFxpRemove);
  out.packet.string(path);
  return call_for_status(std::move(out));
}

Status SftpClient::remove_dir(std::string_view path) {
  Outgoing out = request(kFxpRmdir);
  out.packet.string(path);
  return call_for_status(std::move(out));
}

Status SftpClient::rename(std::string_view from, std::string_view to) {
  Outgoing out = request(kFxpRename);
  out.packet.string(from).string(to);
  return call_for_status(std::move(out));
}

Result<SftpFile> SftpClient::open(std::string_view path, std::uint32_t flags) {
  Outgoing out = request(kFxpOpen);
  out.packet.string(path).u32(flags).attributes({});
  return open_handle(std::move(out));
}

Result<std::size_t> SftpClient::read(SftpFile& file, std::span<std::uint8_t> into) {
  // One READ asks for at most a chunk, so callers must loop: a 100000-byte buffer with a
  // 32768-byte chunk gets 32768 bytes at most.
  const auto wanted = static_cast<std::uint32_t>(std::min(into.size(), read_chunk_));
  Outgoing out = request(kFxpRead);
  out.packet.string(file.handle_).u64(file.offset_).u32(wanted);
  TRY_ASSIGN(Reply reply, call(std::move(out)));
  if (reply.type == kFxpStatus) {
    PacketReader sr(reply.body);
    if (sr.u32() == kFxEof && sr.ok()) return std::size_t{0};
    TRY_STATUS(expect_ok(reply.type, reply.body));
    return fail(kSftpUnexpectedPacket);
  }
  if (reply.type != kFxpData) return fail(kSftpUnexpectedPacket);
  PacketReader r(reply.body);
  const auto data = r.bytes();
  // More data than was asked for could overrun `into`, so it is refused before the copy.
  if (!r.ok() || data.size() > wanted) return fail(kMalformedPacket);
  std::copy(data.begin(), data.end(), into.begin());
  // Advances by what arrived, so after a short read the next one continues without a gap.
  file.offset_ += data.size();
  return data.size();
}

// The pipelining: a new WRITE goes out as long as fewer than kMaxOutstandingWrites of
// the file are unanswered; otherwise the oldest answer is collected first.
Status SftpClient::write(SftpFile& file, std::span<const std::uint8_t> data) {
  while (!data.empty()) {
    if (file.writes_count_ == kMaxOutstandingWrites) TRY_STATUS(collect_oldest_write(file));
    const std::size_t n = std::min(data.size(), write_chunk_);
    Outgoing out = request(kFxpWrite);
    out.packet.string(file.handle_).u64(file.offset_).bytes(data.first(n));
    TRY_STATUS(send(out));
    // The ids form a ring: with head 6 and count 3 the new id goes to (6 + 3) % 8 = 1.
    file.writes_[(file.writes_head_ + file.writes_count_++) % kMaxOutstandingWrites] = out.id;
    file.offset_ += n;
    data = data.subspan(n);
  }
  return {};
}

Status SftpClient::collect_oldest_write(SftpFile& file) {
  const std::uint32_t id = file.writes_[file.writes_head_];
  // The id leaves the ring before its answer is awaited, so a failed write is not collected a
  // second time.
  file.writes_head_ = (file.writes_head_ + 1) % kMaxOutstandingWrites;
  --file.writes_count_;
  TRY_ASSIGN(Reply reply, await_reply(id));
  return expect_ok(reply.type, reply.body);
}

Status SftpClient::wait_writes(SftpFile& file) {
  while (file.writes_count_ > 0) TRY_STATUS(collect_oldest_write(file));
  return {};
}

Status SftpClient::close(SftpFile& file) {
  // If a write failed, this returns with the file still attached; a later close() can try again,
  // or dropping the file releases the handle.
  TRY_STATUS(wait_writes(file));
  Outgoing out = request(kFxpClose);
  out.packet.string(file.handle_);
  // Detached before the call, so whatever the server answers, the destructor does not send another
  // CLOSE.
  file.client_ = nullptr;
  --open_handles_;
  return call_for_status(std::move(out));
}

// Runs from the destructor and move assignment of SftpFile, so it neither waits for replies nor
// reports errors.
void SftpClient::release(SftpFile& file) {
  for (; file.writes_count_ > 0; --file.writes_count_) {
    // Unread write answers give up their slots, which would otherwise stay taken and block later
    // requests.
    forget(file.writes_[file.writes_head_]);
    file.writes_head_ = (file.writes_head_ + 1) % kMaxOutstandingWrites;
  }
  file.client_ = nullptr;
  --open_handles_;
  // The CLOSE takes no slot, so its answer matches no waiting request and await_reply() drops it
  // when it comes.
  Outgoing out = request(kFxpClose);
  out.packet.string(file.handle_);
  (void)send(out, /*await_answer=*/false);
}

}  // namespace tarvix::sftp
