// The packets of SFTP version 3: message numbers, status codes, attributes, and a writer
// and reader for packet bodies. Shared by the client and the test server.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvix::sftp::wire {

inline constexpr std::uint32_t kVersion3 = 3;

enum MessageType : std::uint8_t {
  kFxpInit = 1,
  kFxpVersion = 2,
  kFxpOpen = 3,
  kFxpClose = 4,
  kFxpRead = 5,
  kFxpWrite = 6,
  kFxpOpendir = 11,
  kFxpReaddir = 12,
  kFxpRemove = 13,
  kFxpMkdir = 14,
  kFxpRmdir = 15,
  kFxpRename = 18,
  kFxpStatus = 101,
  kFxpHandle = 102,
  kFxpData = 103,
  kFxpName = 104,
  kFxpAttrs = 105,
  kFxpExtended = 200,
  kFxpExtendedReply = 201,
};

enum StatusCode : std::uint32_t {
  kFxOk = 0,
  kFxEof = 1,
  kFxNoSuchFile = 2,
  kFxPermissionDenied = 3,
  kFxFailure = 4,
  kFxBadMessage = 5,
  kFxNoConnection = 6,
  kFxConnectionLost = 7,
  kFxOpUnsupported = 8,
};

// The name of a status code, as error texts show it.
std::string status_name(std::uint32_t code);

inline constexpr std::uint32_t kOpenRead = 0x01;
inline constexpr std::uint32_t kOpenWrite = 0x02;
inline constexpr std::uint32_t kOpenCreate = 0x08;
inline constexpr std::uint32_t kOpenTruncate = 0x10;

inline constexpr std::uint32_t kAttrSize = 0x01;
inline constexpr std::uint32_t kAttrUidGid = 0x02;
inline constexpr std::uint32_t kAttrPermissions = 0x04;
inline constexpr std::uint32_t kAttrTimes = 0x08;
inline constexpr std::uint32_t kAttrExtended = 0x80000000;

inline constexpr std::uint32_t kModeTypeMask = 0170000;
inline constexpr std::uint32_t kModeDirectory = 0040000;

inline constexpr std::string_view kLimitsExtension = "limits@openssh.com";

// The attributes of a file; each one present only when the server sent it.
struct Attributes {
  std::optional<std::uint64_t> size;
  std::optional<std::uint32_t> uid, gid;
  std::optional<std::uint32_t> permissions;
  std::optional<std::uint32_t> atime, mtime;
};

// Builds one packet: the length prefix, the type and the fields in order.
class PacketWriter {
 public:
  explicit PacketWriter(std::uint8_t type);
  PacketWriter& u8(std::uint8_t v);
  PacketWriter& u32(std::uint32_t v);
  PacketWriter& u64(std::uint64_t v);
  PacketWriter& string(std::string_view s);
  PacketWriter& bytes(std::span<const std::uint8_t> b);
  PacketWriter& attributes(const Attributes& a);
  // The length of the body (type and fields), as the length prefix states it.
  std::size_t body_length() const { return buf_.size() - 4; }
  // The finished packet, length prefix included.
  std::span<const std::uint8_t> finish();

 private:
  std::vector<std::uint8_t> buf_;
};

// Reads the fields of one packet body; any short field marks the reader failed.
class PacketReader {
 public:
  explicit PacketReader(std::span<const std::uint8_t> body) : data_(body) {}
  std::uint8_t u8();
  std::uint32_t u32();
  std::uint64_t u64();
  std::string string();
  std::span<const std::uint8_t> bytes();
  Attributes attributes();
  bool ok() const { return ok_; }
  bool at_end() const { return pos_ == data_.size(); }

 private:
  bool take(std::size_t n);
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

inline constexpr const char* kMalformedPacket = "Malformed SFTP packet";

}  // namespace tarvix::sftp::wire
