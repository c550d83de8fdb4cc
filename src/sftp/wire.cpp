/*
 * Encodes and decodes SFTP packets, with integers in big-endian order and strings preceded by a
 * 32-bit length. A PacketWriter collects fields in one buffer through chained calls, and finish
 * then fills in the length at the front. A PacketReader walks a received packet with a position
 * and a sticky `ok_` flag, so a caller can read several fields and check once at the end.
 */
#include "sftp/wire.h"

namespace tarvix::sftp::wire {

std::string status_name(std::uint32_t code) {
  static constexpr const char* kNames[] = {
      "Ok",          "Eof",           "No such file",    "Permission denied",    "Failure",
      "Bad message", "No connection", "Connection lost", "Operation unsupported"};
  // The table's index is the status code: 2 gives "No such file", while 9 is past the end and
  // gives "Unknown status 9".
  if (code < std::size(kNames)) return kNames[code];
  return "Unknown status " + std::to_string(code);
}

PacketWriter::PacketWriter(std::uint8_t type) {
  buf_.reserve(64);
  // Keeps four bytes free for the length, which is known only in finish.
  buf_.resize(4);
  u8(type);
}

PacketWriter& PacketWriter::u8(std::uint8_t v) {
  buf_.push_back(v);
  return *this;
}

PacketWriter& PacketWriter::u32(std::uint32_t v) {
  // Highest byte first: 0x01020304 is written as 01 02 03 04.
  for (int shift = 24; shift >= 0; shift -= 8)
    buf_.push_back(static_cast<std::uint8_t>(v >> shift));
  return *this;
}

PacketWriter& PacketWriter::u64(std::uint64_t v) {
  u32(static_cast<std::uint32_t>(v >> 32));
  return u32(static_cast<std::uint32_t>(v));
}

PacketWriter& PacketWriter::string(std::string_view s) {
  return bytes({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
}

PacketWriter& PacketWriter::bytes(std::span<const std::uint8_t> b) {
  // The length goes out as 32 bits, so `b` must be shorter than 4 GiB. "ab" becomes 00 00 00 02 61
  // 62.
  u32(static_cast<std::uint32_t>(b.size()));
  buf_.insert(buf_.end(), b.begin(), b.end());
  return *this;
}

PacketWriter& PacketWriter::attributes(const Attributes& a) {
  std::uint32_t flags = 0;
  if (a.size) flags |= kAttrSize;
  // One flag covers both ids, so a uid without a gid is left out; the two times work the same way.
  if (a.uid && a.gid) flags |= kAttrUidGid;
  if (a.permissions) flags |= kAttrPermissions;
  if (a.atime && a.mtime) flags |= kAttrTimes;
  u32(flags);
  if (flags & kAttrSize) u64(*a.size);
  if (flags & kAttrUidGid) u32(*a.uid).u32(*a.gid);
  if (flags & kAttrPermissions) u32(*a.permissions);
  if (flags & kAttrTimes) u32(*a.atime).u32(*a.mtime);
  return *this;
}

// The span points into `buf_`, so it holds only while the writer lives and nothing more is added.
std::span<const std::uint8_t> PacketWriter::finish() {
  const auto n = static_cast<std::uint32_t>(body_length());
  for (std::size_t i = 0; i < 4; ++i) buf_[i] = static_cast<std::uint8_t>(n >> (24 - 8 * i));
  return buf_;
}

bool PacketReader::take(std::size_t n) {
  // Compares with the bytes left instead of adding to `pos_`, so a huge `n` cannot overflow. Once
  // one read fails, the later ones fail too.
  if (!ok_ || data_.size() - pos_ < n) {
    ok_ = false;
    return false;
  }
  return true;
}

std::uint8_t PacketReader::u8() {
  if (!take(1)) return 0;
  return data_[pos_++];
}

std::uint32_t PacketReader::u32() {
  if (!take(4)) return 0;
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | data_[pos_++];
  return v;
}

std::uint64_t PacketReader::u64() {
  // Read in its own statement, because the operands of | have no fixed order of evaluation.
  const std::uint64_t high = u32();
  return (high << 32) | u32();
}

// Returns a view into the packet, not a copy. A length beyond the remaining bytes gives an empty
// span, which only `ok_` tells from a real empty string.
std::span<const std::uint8_t> PacketReader::bytes() {
  const std::uint32_t n = u32();
  if (!take(n)) return {};
  auto out = data_.subspan(pos_, n);
  pos_ += n;
  return out;
}

std::string PacketReader::string() {
  auto b = bytes();
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

Attributes PacketReader::attributes() {
  Attributes a;
  const std::uint32_t flags = u32();
  if (flags & kAttrSize) a.size = u64();
  if (flags & kAttrUidGid) {
    a.uid = u32();
    a.gid = u32();
  }
  if (flags & kAttrPermissions) a.permissions = u32();
  if (flags & kAttrTimes) {
    a.atime = u32();
    a.mtime = u32();
  }
  if (flags & kAttrExtended) {
    const std::uint32_t count = u32();
    // Extension pairs are read and dropped, so that the position ends after them. The `ok_` test
    // stops a large count in a short packet from looping on.
    for (std::uint32_t i = 0; i < count && ok_; ++i) {
      bytes();
      bytes();
    }
  }
  return a;
}

}  // namespace tarvix::sftp::wire
