#include "ssh/private_key_text.h"

namespace tarvix::ssh {

namespace {

// Asked for by the key library only when the key is protected and no passphrase was given;
// answers none, so the reading fails, but the question tells a protected key from a bad text.
int note_passphrase_asked(const char*, char*, std::size_t, int, int, void* asked) {
  *static_cast<bool*>(asked) = true;
  return SSH_ERROR;
}

KeyPtr import_key(const std::string& text, const char* passphrase, bool* asked) {
  ssh_key key = nullptr;
  const auto ask = asked ? note_passphrase_asked : nullptr;
  if (ssh_pki_import_privkey_base64(text.c_str(), passphrase, ask, asked, &key) != SSH_OK) {
    return nullptr;
  }
  return KeyPtr(key);
}

}  // namespace

std::variant<KeyPtr, KeyTextFault> read_private_key_text(
    const std::string& text, const std::optional<std::string>& passphrase) {
  const bool given = passphrase && !passphrase->empty();
  if (given) {
    if (KeyPtr key = import_key(text, passphrase->c_str(), nullptr)) return key;
  }
  bool asked = false;
  if (KeyPtr key = import_key(text, nullptr, &asked)) return key;
  if (!asked) return KeyTextFault::NotAKey;
  return given ? KeyTextFault::WrongPassphrase : KeyTextFault::NeedsPassphrase;
}

}  // namespace tarvix::ssh
