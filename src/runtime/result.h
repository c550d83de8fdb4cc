// Errors as values: a result holds either a value or one error text.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace tarvix {

// An error text, as the user or the page sees it.
struct Error {
  std::string text;
};

inline Error fail(std::string text) {
  return Error{std::move(text)};
}

// A value of T or an error text; never both, never neither.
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
