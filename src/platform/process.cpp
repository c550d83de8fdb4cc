/*
 * Starts programs with posix_spawnp and manages each one as an owned child with up to three pipe
 * ends. spawn plans the standard streams as file actions, starts the program and moves the child
 * into the result. pid_ is -1 when there is no child to wait for, and status_ is set once waiting
 * is over, so waitpid is not repeated for a pid the system may have reused.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

extern char** environ;

namespace tarvix::platform {

namespace {

// Closes the descriptors it holds when it goes out of scope.
struct FdList {
  std::vector<int> fds;
  ~FdList() {
    for (int fd : fds) close(fd);
  }
};

// Adds the file actions for one standard stream; `ours` gets our end of a pipe.
int plan_stream(posix_spawn_file_actions_t& actions, int target, StreamMode mode,
                const std::string& file, int& ours, FdList& child_ends) {
  if (!file.empty()) {
    // Opened as the child's own stream: it must stay open across exec.
    return posix_spawn_file_actions_addopen(&actions, target, file.c_str(),
                                            O_WRONLY | O_CREAT | O_APPEND, 0644);
  }
  switch (mode) {
    case StreamMode::Inherit:
      return 0;
    case StreamMode::Null:
      return posix_spawn_file_actions_addopen(&actions, target, "/dev/null",
                                              target == 0 ? O_RDONLY : O_WRONLY, 0);
    case StreamMode::Pipe: {
      int p[2];
      // Close-on-exec keeps both ends out of other programs started meanwhile; the dup2 action
      // gives the child a copy without that flag.
      if (pipe2(p, O_CLOEXEC) != 0) return errno;
      const int child_end = target == 0 ? p[0] : p[1];
      ours = target == 0 ? p[1] : p[0];
      // Closed when spawn returns: while we held a write end ourselves, reading the child's output
      // would never reach end of file.
      child_ends.fds.push_back(child_end);
      return posix_spawn_file_actions_adddup2(&actions, child_end, target);
    }
  }
  return 0;
}

}  // namespace

ChildProcess::Started ChildProcess::spawn(const std::vector<std::string>& argv,
                                          const SpawnOptions& options) {
  Started started;
  if (argv.empty()) {
    started.error = EINVAL;
    return started;
  }
  std::vector<char*> args;
  // The pointers borrow from argv, which outlives the call.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  ChildProcess child;
  FdList child_ends;
  int rc = plan_stream(actions, 0, options.stdin_mode, "", child.stdin_fd_, child_ends);
  if (rc == 0) {
    rc = plan_stream(actions, 1, options.stdout_mode, options.stdout_file, child.stdout_fd_,
                     child_ends);
  }
  if (rc == 0) {
    rc = plan_stream(actions, 2, options.stderr_mode, options.stderr_file, child.stderr_fd_,
                     child_ends);
  }
  if (rc == 0) {
    rc = posix_spawnp(&child.pid_, args[0], &actions, nullptr, args.data(), environ);
  }
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    // The pid is unspecified after a failed start; -1 keeps the destructor from signalling or
    // awaiting it. Pipe ends already made are still closed there.
    child.pid_ = -1;
    started.error = rc;
    return started;
  }
  started.child.emplace(std::move(child));
  return started;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      status_(std::exchange(other.status_, std::nullopt)),
      stdin_fd_(std::exchange(other.stdin_fd_, -1)),
      stdout_fd_(std::exchange(other.stdout_fd_, -1)),
      stderr_fd_(std::exchange(other.stderr_fd_, -1)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // Kills and reaps the child held so far, before its pid is overwritten.
    release();
    pid_ = std::exchange(other.pid_, -1);
    status_ = std::exchange(other.status_, std::nullopt);
    stdin_fd_ = std::exchange(other.stdin_fd_, -1);
    stdout_fd_ = std::exchange(other.stdout_fd_, -1);
    stderr_fd_ = std::exchange(other.stderr_fd_, -1);
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  release();
}

void ChildProcess::close_stdin() {
  if (stdin_fd_ >= 0) close(std::exchange(stdin_fd_, -1));
}

bool ChildProcess::exited() {
  if (pid_ < 0 || status_) return true;
  int status = 0;
  pid_t r = waitpid(pid_, &status, WNOHANG);
  // ECHILD means there is no such child left to wait for, so its real status is unknown and 0
  // takes its place.
  if (r == pid_ || (r < 0 && errno == ECHILD)) {
    status_ = r == pid_ ? status : 0;
    return true;
  }
  return false;
}

int ChildProcess::wait() {
  if (pid_ < 0) return 0;
  while (!status_) {
    int status = 0;
    pid_t r = waitpid(pid_, &status, 0);
    if (r == pid_) {
      status_ = status;
    } else if (r < 0 && errno != EINTR) {
      // EINTR retries; any other error would repeat forever, so 0 ends the loop.
      status_ = 0;
    }
  }
  return *status_;
}

void ChildProcess::release() {
  if (pid_ >= 0) {
    if (!exited()) kill(pid_, SIGKILL);
    wait();
    // From here on wait() returns 0, no longer the child's status.
    pid_ = -1;
  }
  close_fds();
}

void ChildProcess::close_fds() {
  for (int* fd : {&stdin_fd_, &stdout_fd_, &stderr_fd_}) {
    if (*fd >= 0) close(std::exchange(*fd, -1));
  }
}

}  // namespace tarvix::platform
