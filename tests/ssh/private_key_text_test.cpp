// Reading stored private key texts as they are: each kind and file format the key library
// reads, with and without a passphrase, in the forms the vault form sends (trimmed) and a
// key file has.
#include "ssh/private_key_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <variant>

#include "support/test_keys.h"

namespace tarvix::testing {
namespace {

using ssh::KeyPtr;
using ssh::KeyTextFault;

constexpr const char* kPastedPassphrase = "pasted passphrase";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement that contains what it replaces is
  // not matched again. With "a\nb" and "\r\n", the break at 1 becomes two characters and the next
  // search starts at 3; starting at 1 again would loop forever.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Takes off '\n' only and stops at the first other character, so a text ending in "\r\n" keeps its
// '\r'.
std::string without_final_break(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

struct PasteForm {
  const char* name;
  std::function<std::string(const std::string&)> of;
};

const PasteForm kForms[] = {
    {"as in the file", [](const std::string& t) { return t; }},
    {"trimmed", without_final_break},
    {"CRLF line ends", [](const std::string& t) { return replaced(t, "\n", "\r\n"); }},
    {"CRLF, trimmed",
     [](const std::string& t) { return without_final_break(replaced(t, "\n", "\r\n")); }},
};

// Turns the reader's result into one comparable value: nullopt when a key was read, the fault
// otherwise. A null key pointer fails the test here, yet still comes back as nullopt.
std::optional<KeyTextFault> fault_of(const std::string& text,
                                     std::optional<std::string> passphrase) {
  auto read = ssh::read_private_key_text(text, passphrase);
  if (auto* key = std::get_if<KeyPtr>(&read)) {
    EXPECT_NE(key->get(), nullptr);
    return std::nullopt;
  }
  return std::get<KeyTextFault>(read);
}

TEST(PrivateKeyText, EveryKindInEveryStoredFormIsRead) {
  struct Kind {
    const char* type;
    KeyFormat format;
  };
  const Kind kinds[] = {{"ed25519", KeyFormat::OpenSsh}, {"rsa", KeyFormat::OpenSsh},
                        {"ecdsa", KeyFormat::OpenSsh},   {"rsa", KeyFormat::Pem},
                        {"ecdsa", KeyFormat::Pem},       {"rsa", KeyFormat::Pkcs8}};
  TestKeys made;
  for (const auto& kind : kinds) {
    for (const std::string passphrase : {"", kPastedPassphrase}) {
      // One key serves all four forms, so a form that fails where another passes points at the
      // line ends, not at the key.
      const TestKey key = made.make(kind.type, passphrase, kind.format);
      for (const auto& form : kForms) {
        SCOPED_TRACE(std::string(kind.type) + " " + key.private_text.substr(0, 20) + " " +
                     (passphrase.empty() ? "open" : "protected") + ", " + form.name);
        const std::string pasted = form.of(key.private_text);
        // An open key is read with an empty passphrase here, which must do no harm.
        EXPECT_EQ(fault_of(pasted, passphrase), std::nullopt);
        if (!passphrase.empty()) {
          EXPECT_EQ(fault_of(pasted, std::nullopt), KeyTextFault::NeedsPassphrase);
          // An empty passphrase counts as none given; only a non-empty one that does not fit is
          // reported as wrong.
          EXPECT_EQ(fault_of(pasted, ""), KeyTextFault::NeedsPassphrase);
          EXPECT_EQ(fault_of(pasted, "not it"), KeyTextFault::WrongPassphrase);
        }
      }
    }
  }
}

TEST(PrivateKeyText, TextsThatAreNoKeyAreToldApart) {
  TestKeys made;
  const std::string key = made.make("ed25519").private_text;
  // Keeps every character of the key except its line breaks, so the opening line runs straight
  // into the body.
  std::string flat = key;
  std::erase(flat, '\n');
  const std::string cut = key.substr(0, key.size() / 2);
  for (const std::string& text : {std::string(), std::string(" \r\n\n"), flat, cut,
                                  std::string("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5 me@host")}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(fault_of(text, std::nullopt), KeyTextFault::NotAKey);
    // A passphrase must not change the answer: a text that is no key is never blamed on the
    // passphrase.
    EXPECT_EQ(fault_of(text, kPastedPassphrase), KeyTextFault::NotAKey);
  }
}

}  // namespace
}  // namespace tarvix::testing
