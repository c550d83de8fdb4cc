// Secrets in memory (passwords, key texts, passphrases, the sync key): their bytes are
// overwritten with zeros before the memory that held them is given back.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace tarvix {

// Zeros every byte the text holds, up to its capacity, and leaves it empty.
void wipe(std::string& text);
void wipe(std::optional<std::string>& text);

// A text holding a secret, wiped when it is dropped or replaced. Taking a text by move
// wipes the text it was taken from, so no copy is left behind in it.
class SecretText {
 public:
  SecretText() = default;
  SecretText(std::string&& text) noexcept : text_(std::move(text)) { wipe(text); }
  SecretText(const std::string& text) : text_(text) {}
  SecretText(const char* text) : text_(text) {}
  SecretText(const SecretText& other) : text_(other.text_) {}
  SecretText(SecretText&& other) noexcept : text_(std::move(other.text_)) { wipe(other.text_); }
  SecretText& operator=(SecretText other) noexcept {
    std::swap(text_, other.text_);
    return *this;
  }
  ~SecretText() { wipe(text_); }

  const std::string& str() const { return text_; }
  const char* c_str() const { return text_.c_str(); }
  bool empty() const { return text_.empty(); }

 private:
  std::string text_;
};

}  // namespace tarvix
