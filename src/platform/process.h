// Child processes started from an argument vector, never through a command shell.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace tarvix::platform {

// Where a standard stream of the child goes.
enum class StreamMode { Inherit, Null, Pipe };

struct SpawnOptions {
  StreamMode stdin_mode = StreamMode::Inherit;
  StreamMode stdout_mode = StreamMode::Inherit;
  StreamMode stderr_mode = StreamMode::Inherit;
  // When set, the stream is appended to this file instead (the mode is then ignored).
  std::string stdout_file;
  std::string stderr_file;
};

// One started child. The object owns it: destroying it kills the child (unless it has
// already exited), waits for it and closes the pipes.
class ChildProcess {
 public:
  struct Started;

  // Starts argv[0] (searched on PATH when it has no "/") with argv as its arguments.
  static Started spawn(const std::vector<std::string>& argv, const SpawnOptions& options = {});

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  pid_t pid() const { return pid_; }
  // Our ends of the piped streams (-1 when the stream is not piped).
  int stdin_fd() const { return stdin_fd_; }
  int stdout_fd() const { return stdout_fd_; }
  int stderr_fd() const { return stderr_fd_; }
  // Closes our end of the child's standard input.
  void close_stdin();

  // True once the child has exited (it is then reaped); never waits.
  bool exited();
  // Waits for the child to exit; its wait status (also when it had exited before).
  int wait();
  // Kills the child unless it has exited, waits for it and closes the pipes. Idempotent.
  void release();

 private:
  ChildProcess() = default;
  void close_fds();

  pid_t pid_ = -1;
  std::optional<int> status_;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
  int stderr_fd_ = -1;
};

// A started child, or the errno of the failed start (ENOENT: program not found).
struct ChildProcess::Started {
  std::optional<ChildProcess> child;
  int error = 0;
};

}  // namespace tarvix::platform
