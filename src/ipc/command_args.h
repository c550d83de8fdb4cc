// The arguments of one command call, read by key with the shell's error texts.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "json/read.h"
#include "runtime/result.h"

namespace tarvix {

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

// "Command {} read the argument key {} that its table entry does not declare": the
// answer of a call whose command reads an argument it does not declare.
std::string undeclared_argument_text(std::string_view command, std::string_view key);

class CommandArgs {
 public:
  // `args` empty: the call carried a raw byte body. `declared_keys`, when given, are the
  // only keys the command may read: reading another one is a fault of the program, which
  // the read answers with an error and undeclared_read() keeps.
  CommandArgs(std::string command, std::optional<json::Value> args,
              std::optional<std::span<const std::string_view>> declared_keys = std::nullopt)
      : command_(std::move(command)), args_(std::move(args)), declared_keys_(declared_keys) {}
  CommandArgs(const CommandArgs&) = delete;
  CommandArgs& operator=(const CommandArgs&) = delete;
  // Wipes the texts of the arguments: the page's copy of a secret ends with the call.
  ~CommandArgs();

  const std::string& command() const { return command_; }

  // The first key read that the command's table entry does not declare, if any.
  const std::optional<std::string>& undeclared_read() const { return undeclared_read_; }

  // "invalid args `{key}` for command `{command}`: {reason}"
  Error invalid_args(std::string_view key, std::string_view reason) const;

  // The raw value under `key`, or the missing-key / bytes-payload error text.
  Result<const json::Value*> raw(std::string_view key) const;

  // The value under `key` read as T. An optional T reads a missing key or null as empty.
  template <class T>
  Result<T> get(std::string_view key) const {
    if constexpr (is_optional<T>::value) {
      if (args_) {
        TRY_ASSIGN(const json::Value* v, find(key));
        if (!v || v->is_null()) return T{};
      }
    }
    TRY_ASSIGN(const json::Value* v, raw(key));
    auto r = json::read<T>(*v);
    if (!r) return invalid_args(key, r.error());
    return std::move(r).value();
  }

 private:
  // The value under `key`, null when the call lacks it; an error when `key` is undeclared.
  Result<const json::Value*> find(std::string_view key) const;
  bool declared(std::string_view key) const;

  std::string command_;
  std::optional<json::Value> args_;
  std::optional<std::span<const std::string_view>> declared_keys_;
  mutable std::optional<std::string> undeclared_read_;
};

}  // namespace tarvix
