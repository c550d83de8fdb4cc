// The plugin's levelled records. Without a sink attached they go nowhere.
#pragma once

#include <functional>
#include <string>

namespace tarvix::auth {

enum class LogLevel { debug, warning, error };

class Logger {
 public:
  using Sink = std::function<void(LogLevel, const std::string&)>;
  explicit Logger(Sink sink = {}) : sink_(std::move(sink)) {}

  void debug(const std::string& message) const { write(LogLevel::debug, message); }
  void warning(const std::string& message) const { write(LogLevel::warning, message); }
  void error(const std::string& message) const { write(LogLevel::error, message); }

 private:
  // The sink runs on the calling thread before this returns, and messages of every level reach it.
  void write(LogLevel level, const std::string& message) const {
    // Calling an empty std::function throws std::bad_function_call; this test lets a Logger built
    // without a sink drop its messages.
    if (sink_) sink_(level, message);
  }
  Sink sink_;
};

}  // namespace tarvix::auth
