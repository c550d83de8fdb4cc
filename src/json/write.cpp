#include "json/write.h"

#include <array>
#include <cstring>

#include "runtime/utf8.h"

namespace tarvix::json {

namespace {

// The ASCII characters written as they are: all but controls, '"' and '\\'.
constexpr std::array<bool, 256> plain_ascii() {
  std::array<bool, 256> table{};
  for (unsigned c = 0x20; c < 0x80; ++c) table[c] = c != '"' && c != '\\';
  return table;
}

constexpr std::array<bool, 256> kPlainAscii = plain_ascii();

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

void append_byte_array(std::string& out, std::span<const std::uint8_t> bytes) {
  // Every byte takes at most four characters; the buffer is cut to what was written.
  const std::size_t head = out.size();
  out.resize(head + bytes.size() * 4 + 2);
  char* at = out.data() + head;
  *at++ = '[';
  for (std::uint8_t byte : bytes) {
    const ByteText& t = kByteTexts[byte];
    std::memcpy(at, t.text, 4);
    at += t.size;
  }
  if (!bytes.empty()) --at;  // the last comma
  *at++ = ']';
  out.resize(static_cast<std::size_t>(at - out.data()));
}

namespace {

// How a string literal writes the bytes of a text that are not valid UTF-8.
enum class UndecodableBytes { AsReplacement, AsLoneSurrogates };

void append_quoted_text(std::string& out, std::string_view s, UndecodableBytes undecodable) {
  static const char* hex = "0123456789abcdef";
  out += '"';
  std::size_t plain = 0;  // start of the run of characters copied as they are
  auto flush = [&](std::size_t end) { out.append(s.data() + plain, end - plain); };
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (kPlainAscii[c]) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      const Utf8Sequence seq = read_utf8_sequence(s, i);
      if (seq.kind == Utf8Sequence::Kind::Valid) {
        i += seq.length;
        continue;
      }
      flush(i);
      if (undecodable == UndecodableBytes::AsLoneSurrogates) {
        out += "\\udc";
        out += hex[c >> 4];
        out += hex[c & 0xF];
      } else {
        out += "\xEF\xBF\xBD";
      }
      plain = ++i;
      continue;
    }
    flush(i);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 0xF];
    }
    plain = ++i;
  }
  flush(s.size());
  out += '"';
}

}  // namespace

void append_quoted(std::string& out, std::string_view s) {
  append_quoted_text(out, s, UndecodableBytes::AsReplacement);
}

void append_quoted_bytes(std::string& out, std::string_view s) {
  append_quoted_text(out, s, UndecodableBytes::AsLoneSurrogates);
}

std::string quote(std::string_view s) {
  std::string out;
  // A text that needs no escapes is written without growing the buffer, so no stray copy of
  // it (it may be a secret) is left in freed memory.
  out.reserve(s.size() + 2);
  append_quoted(out, s);
  return out;
}

void Writer::before_value() {
  if (need_comma_) out_ += ',';
  need_comma_ = true;
}

Writer& Writer::begin_object() {
  before_value();
  out_ += '{';
  need_comma_ = false;
  return *this;
}

Writer& Writer::end_object() {
  out_ += '}';
  need_comma_ = true;
  return *this;
}

Writer& Writer::begin_array() {
  before_value();
  out_ += '[';
  need_comma_ = false;
  return *this;
}

Writer& Writer::end_array() {
  out_ += ']';
  need_comma_ = true;
  return *this;
}

Writer& Writer::key(std::string_view k) {
  before_value();
  append_quoted(out_, k);
  out_ += ':';
  need_comma_ = false;
  return *this;
}

Writer& Writer::string(std::string_view s) {
  before_value();
  append_quoted(out_, s);
  return *this;
}

Writer& Writer::byte_string(std::string_view s) {
  before_value();
  append_quoted_bytes(out_, s);
  return *this;
}

Writer& Writer::optional_string(const std::optional<std::string>& s) {
  return s ? string(*s) : null();
}

Writer& Writer::integer(std::int64_t i) {
  before_value();
  out_ += std::to_string(i);
  return *this;
}

Writer& Writer::unsigned_integer(std::uint64_t u) {
  before_value();
  out_ += std::to_string(u);
  return *this;
}

Writer& Writer::boolean(bool b) {
  before_value();
  out_ += b ? "true" : "false";
  return *this;
}

Writer& Writer::null() {
  before_value();
  out_ += "null";
  return *this;
}

Writer& Writer::raw(std::string_view json_text) {
  before_value();
  out_.append(json_text);
  return *this;
}

}  // namespace tarvix::json
