#include "ssh/events.h"

#include <array>
#include <cstring>

#include "json/write.h"

namespace tarvix::ssh {

const char* status_text(SessionStatus status) {
  switch (status) {
    case SessionStatus::Connecting:
      return "connecting";
    case SessionStatus::Connected:
      return "connected";
    case SessionStatus::Disconnected:
      return "disconnected";
  }
  return "disconnected";
}

std::string status_event_json(std::string_view session_id, SessionStatus status,
                              const std::optional<std::string>& error) {
  std::string out;
  json::Writer w(out);
  w.begin_object()
      .key("session_id")
      .string(session_id)
      .key("status")
      .string(status_text(status))
      .key("error")
      .optional_string(error)
      .end_object();
  return out;
}

namespace {

// Each byte value as its decimal digits and a following comma, padded to four characters.
struct ByteText {
  char text[4];
  std::uint8_t size;
};

constexpr std::array<ByteText, 256> byte_texts() {
  std::array<ByteText, 256> table{};
  for (unsigned v = 0; v < 256; ++v) {
    ByteText& t = table[v];
    if (v >= 100) t.text[t.size++] = static_cast<char>('0' + v / 100);
    if (v >= 10) t.text[t.size++] = static_cast<char>('0' + v / 10 % 10);
    t.text[t.size++] = static_cast<char>('0' + v % 10);
    t.text[t.size++] = ',';
  }
  return table;
}

constexpr std::array<ByteText, 256> kByteTexts = byte_texts();

}  // namespace

std::string output_event_json(std::string_view session_id, std::span<const std::uint8_t> data) {
  std::string out;
  out += "{\"session_id\":";
  json::append_quoted(out, session_id);
  out += ",\"data\":[";
  // Every byte takes at most four characters; the buffer is cut to what was written.
  const std::size_t head = out.size();
  out.resize(head + data.size() * 4 + 2);
  char* at = out.data() + head;
  for (std::uint8_t byte : data) {
    const ByteText& t = kByteTexts[byte];
    std::memcpy(at, t.text, 4);
    at += t.size;
  }
  if (!data.empty()) --at;  // the last comma
  *at++ = ']';
  *at++ = '}';
  out.resize(static_cast<std::size_t>(at - out.data()));
  return out;
}

void emit_status(EventSink& events, std::string_view session_id, SessionStatus status,
                 const std::optional<std::string>& error) {
  events.emit("ssh-status:" + std::string(session_id),
              status_event_json(session_id, status, error));
}

void emit_output(EventSink& events, std::string_view session_id, std::span<const std::uint8_t> data,
                 Receipt receipt) {
  events.emit("ssh-output:" + std::string(session_id), output_event_json(session_id, data),
              std::move(receipt));
}

}  // namespace tarvix::ssh
