#include "ssh/private_key_text.h"

#include "runtime/secret_text.h"

namespace tarvix::ssh {

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f';
}

// Asked for by the key library only when the key is protected and no passphrase was given;
// answers none, so the reading fails, but the question tells a protected key from a bad text.
int note_passphrase_asked(const char*, char*, std::size_t, int, int, void* asked) {
  *static_cast<bool*>(asked) = true;
  return SSH_ERROR;
}

KeyPtr import_key(const SecretText& text, const char* passphrase, bool* asked) {
  ssh_key key = nullptr;
  const auto ask = asked ? note_passphrase_asked : nullptr;
  if (ssh_pki_import_privkey_base64(text.c_str(), passphrase, ask, asked, &key) != SSH_OK) {
    return nullptr;
  }
  return KeyPtr(key);
}

}  // namespace

std::string normalized_key_text(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 1);  // one allocation: no copy of the secret is left behind
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
      continue;
    }
    out += '\n';
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  std::size_t end = out.size();
  while (end > 0 && is_blank(out[end - 1])) --end;
  std::size_t begin = 0;
  while (begin < end && is_blank(out[begin])) ++begin;
  out.erase(end);
  out.erase(0, begin);
  if (!out.empty()) out += '\n';
  return out;
}

std::variant<KeyPtr, KeyTextFault> read_private_key_text(
    std::string_view text, const std::optional<std::string>& passphrase) {
  const SecretText normalized(normalized_key_text(text));
  const bool given = passphrase && !passphrase->empty();
  if (given) {
    if (KeyPtr key = import_key(normalized, passphrase->c_str(), nullptr)) return key;
  }
  bool asked = false;
  if (KeyPtr key = import_key(normalized, nullptr, &asked)) return key;
  if (!asked) return KeyTextFault::NotAKey;
  return given ? KeyTextFault::WrongPassphrase : KeyTextFault::NeedsPassphrase;
}

}  // namespace tarvix::ssh
