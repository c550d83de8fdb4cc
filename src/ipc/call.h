// One call of the page and the single answer it gets.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "json/describe.h"
#include "runtime/result.h"

namespace tarvix {

class MorePages;

// Already-written JSON text: the answer of a command.
struct JsonText {
  std::string text;
  // Set when `text` is the first part of an array answer given in pages (ipc/answer_pages.h).
  std::shared_ptr<MorePages> more = nullptr;
};

inline JsonText json_null() {
  return JsonText{"null"};
}

using CommandResult = Result<JsonText>;

// Answers a call exactly once. A responder dropped unanswered answers with an error,
// so the page's promise always settles.
class Responder {
 public:
  using Fn = std::function<void(CommandResult)>;
  Responder() = default;
  explicit Responder(Fn fn) : fn_(std::move(fn)) {}
  Responder(Responder&& other) noexcept : fn_(std::exchange(other.fn_, nullptr)) {}
  Responder& operator=(Responder&& other) noexcept {
    if (this != &other) {
      abandon();
      fn_ = std::exchange(other.fn_, nullptr);
    }
    return *this;
  }
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder() { abandon(); }

  void respond(CommandResult result) {
    if (auto fn = std::exchange(fn_, nullptr)) fn(std::move(result));
  }

 private:
  void abandon() {
    if (fn_) respond(fail("call was dropped without an answer"));
  }
  Fn fn_;
};

// A call of the page: the command name, its arguments (a JSON object, or none when the
// call carried a raw byte body) and its responder.
struct Call {
  std::string command;
  std::optional<json::Value> args;
  Responder responder;
};

}  // namespace tarvix
