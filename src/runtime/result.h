// Errors as values: a result holds either a value or one error.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace tarvix {

// The cause an error names, for code that acts on causes (the session supervisor decides
// its retries by it); set where the error arises. Other: a cause without a name of its own.
enum class ErrorKind {
  Other,
  AuthenticationFailed,  // the server refused the credentials
  NotSupported,          // a method the program does not offer
  UnusableKey,           // a key that cannot be read or used, or none where one is needed
  PermissionDenied,
  ConnectionRefused,
  NoRouteToHost,
  TimedOut,
  HostKeyNotTrusted,  // a server key that is unknown, refused, unanswered or changed
};

// The kind of an error beside its text, as the user or the page sees it.
struct Error {
  ErrorKind kind = ErrorKind::Other;
  std::string text;
};

inline Error fail(std::string text) {
  return Error{ErrorKind::Other, std::move(text)};
}

inline Error fail(ErrorKind kind, std::string text) {
  return Error{kind, std::move(text)};
}

// `error` with `prefix` put before its text; its kind stays.
inline Error with_prefix(std::string_view prefix, Error error) {
  error.text.insert(0, prefix);
  return error;
}

// A value of T or an error; never both, never neither.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const std::string& error() const { return std::get<1>(v_).text; }
  ErrorKind error_kind() const { return std::get<1>(v_).kind; }
  Error take_error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return error_.text; }
  ErrorKind error_kind() const { return error_.kind; }
  Error take_error() && { return std::move(error_); }

 private:
  Error error_;
  bool failed_ = false;
};

using Status = Result<void>;

}  // namespace tarvix

#define TARVIX_CONCAT_INNER(a, b) a##b
#define TARVIX_CONCAT(a, b) TARVIX_CONCAT_INNER(a, b)

// Evaluates a Result; on failure returns its error from the enclosing function.
#define TRY_STATUS(expr) TRY_STATUS_IMPL(TARVIX_CONCAT(tarvix_try_status_, __COUNTER__), expr)
#define TRY_STATUS_IMPL(tmp, expr)                \
  do {                                            \
    auto&& tmp = (expr);                          \
    if (!tmp) return std::move(tmp).take_error(); \
  } while (0)

// Declares `decl` from the value of a Result, or returns its error.
#define TRY_ASSIGN(decl, expr) TRY_ASSIGN_IMPL(TARVIX_CONCAT(tarvix_try_, __COUNTER__), decl, expr)
#define TRY_ASSIGN_IMPL(tmp, decl, expr)        \
  auto tmp = (expr);                            \
  if (!tmp) return std::move(tmp).take_error(); \
  decl = std::move(tmp).value()
