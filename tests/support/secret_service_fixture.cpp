/*
 * Runs a private session bus and a keyring as child processes over a temporary directory and talks
 * to them through D-Bus. start() creates the directory, starts the bus, reads its address from a
 * pipe, starts the keyring with that address and then polls until the default collection can be
 * found. The order matters, because the keyring's environment and the later bus calls need the
 * address. A pid of -1 means that nothing is running, so stop() also works after a partial start;
 * the destructor calls it before it restores the environment and removes the directory.
 */
#include "support/secret_service_fixture.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

extern char** environ;

namespace tarvix::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Spent twice at most: once on waiting for the bus address, then afresh in wait_until_ready().
constexpr auto kStartTimeout = 15s;

// Sole owner of a descriptor. Moving leaves -1 behind, so only the last holder closes it, and
// reset() may be called early or repeatedly.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(Fd&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

struct Pipe {
  Fd read, write;
};

Result<Pipe> open_pipe() {
  int fds[2];
  // Close-on-exec keeps both ends out of the started programs, apart from the copies that spawn()
  // puts on the standard streams. A stray write end in a child would keep a reader from ever
  // seeing the end of the stream.
  if (pipe2(fds, O_CLOEXEC) != 0) return fail(std::string("pipe: ") + std::strerror(errno));
  return Pipe{Fd(fds[0]), Fd(fds[1])};
}

// The program's full path, found on PATH before forking.
std::string find_program(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  // With PATH "/a:/b" (5 characters) the first round takes 0 to 2 and tries "/a/name", the second
  // takes 3 to 5 and tries "/b/name", and start = 6 then ends the loop. When nothing matches, the
  // bare name is returned, for which execve does not search PATH.
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return name;
}

// Starts `argv` in a process group of its own with the given standard streams (-1: inherit).
// The child is killed should this process die before stopping it.
Result<pid_t> spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                    int in, int out, int err) {
  // Everything that allocates happens before the fork. In a process with several threads the child
  // may inherit a locked heap, so it should make only plain system calls until execve. The pointer
  // arrays refer to the strings of `argv` and `env` and own nothing.
  const std::string program = find_program(argv[0]);
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return fail(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died before the death signal was set up, and then the signal would never
    // come. A changed parent pid shows this, and the child gives up.
    if (::getppid() != parent) ::_exit(127);
    // dup2 gives the copy no close-on-exec flag, so the stream survives execve while the original
    // pipe end is closed by it.
    if (in >= 0) ::dup2(in, 0);
    if (out >= 0) ::dup2(out, 1);
    if (err >= 0) ::dup2(err, 2);
    ::execve(program.c_str(), args.data(), envp.data());
    ::_exit(127);
  }
  // Success means only that the fork worked. A program that cannot be executed shows up later as a
  // child that exited with 127.
  return pid;
}

// Ends the process group that `pid` leads and reaps `pid`.
void terminate(pid_t& pid) {
  // Guards the calls below: a pid of -1 would turn kill(-pid) into a signal to process 1, and 0
  // would signal the caller's own group.
  if (pid <= 0) return;
  ::kill(-pid, SIGTERM);
  const auto deadline = Clock::now() + 5s;
  int status = 0;
  // WNOHANG yields 0 while the child still runs, so the loop ends as soon as it is reaped. After 5
  // s the group gets SIGKILL, and the blocking wait then collects the leader.
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(10ms);
  }
  // Written back to the caller's variable, since a reaped pid may be given to another process. A
  // second call then does nothing.
  pid = -1;
}

bool alive(pid_t pid) {
  int status = 0;
  // This also reaps a child that has exited, so after a false answer the pid must no longer be
  // signalled or waited for.
  return pid > 0 && ::waitpid(pid, &status, WNOHANG) == 0;
}

// One line from `fd`, waiting at most until `deadline`.
Result<std::string> read_line(int fd, Clock::time_point deadline) {
  std::string line;
  char c;
  while (true) {
    // The remaining time is worked out anew for each byte, so slow output cannot stretch the
    // deadline. Less than one millisecond left counts as timed out.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return fail("timed out waiting for a line");
    pollfd p{fd, POLLIN, 0};
    // A timeout or an interrupted poll goes back to the deadline check instead of failing here.
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    // Reading single bytes leaves whatever follows the newline in the pipe: from "ab\ncd" the
    // result is "ab", and "cd" stays unread.
    ssize_t n = ::read(fd, &c, 1);
    if (n <= 0) return fail("stream ended before a line: " + line);
    if (c == '\n') return line;
    line.push_back(c);
  }
}

void set_env(const char* name, const std::optional<std::string>& value) {
  if (value)
    ::setenv(name, value->c_str(), 1);
  else
    ::unsetenv(name);
}

// Keeps an unset variable (nullopt) apart from one set to an empty string, so that set_env() can
// restore either state exactly.
std::optional<std::string> get_env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

struct GObjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
struct VariantUnref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

// Takes over and frees the error; a null error gives "unknown error".
std::string take_message(GError* e) {
  std::string text = e && e->message ? e->message : "unknown error";
  if (e) g_error_free(e);
  return text;
}

// One method call on the private bus; no service is ever started by it.
Result<VariantPtr> bus_call(const std::string& address, const char* dest, const char* path,
                            const char* iface, const char* method, GVariant* args,
                            const char* reply_type) {
  GError* err = nullptr;
  // Opens a new connection for each call instead of using GLib's shared session bus, which would
  // stay tied to the address it first connected to.
  std::unique_ptr<GDBusConnection, GObjectUnref> conn(g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &err));
  if (!conn) {
    // `args` arrives as a floating reference that the call below would consume. Without a
    // connection that call is not made, so the reference is sunk and released here; callers give
    // `args` away either way.
    if (args) g_variant_unref(g_variant_ref_sink(args));
    return fail(take_message(err));
  }
  // A reply whose type differs from `reply_type` is reported as an error, so callers can unpack it
  // with the matching format. The call waits at most 5000 ms.
  VariantPtr reply(g_dbus_connection_call_sync(
      conn.get(), dest, path, iface, method, args, G_VARIANT_TYPE(reply_type),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr, &err));
  g_dbus_connection_close_sync(conn.get(), nullptr, nullptr);
  if (!reply) return fail(take_message(err));
  return reply;
}

constexpr const char* kSecrets = "org.freedesktop.secrets";
constexpr const char* kSecretsPath = "/org/freedesktop/secrets";
constexpr const char* kSecretsIface = "org.freedesktop.Secret.Service";

}  // namespace

SecretServiceFixture::~SecretServiceFixture() {
  // The children go first, as they may still be writing below the directory that is removed last.
  stop();
  if (env_set_) {
    set_env("DBUS_SESSION_BUS_ADDRESS", saved_bus_address_);
    set_env("AT_SPI_BUS_ADDRESS", saved_at_spi_address_);
  }
  if (!dir_.empty()) {
    // With an error code remove_all reports failures there instead of throwing out of the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
}

std::vector<std::string> SecretServiceFixture::child_environment() const {
  // The "=" belongs to each prefix, so "HOME=" does not match a variable such as HOMEPAGE. The two
  // display variables are dropped without a new value.
  static const char* const kReplaced[] = {
      "DBUS_SESSION_BUS_ADDRESS=", "AT_SPI_BUS_ADDRESS=", "XDG_DATA_HOME=", "XDG_RUNTIME_DIR=",
      "XDG_CONFIG_HOME=",          "XDG_CACHE_HOME=",     "HOME=",          "DISPLAY=",
      "WAYLAND_DISPLAY="};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    bool replaced = false;
    for (const char* r : kReplaced) replaced = replaced || std::strncmp(*e, r, std::strlen(r)) == 0;
    if (!replaced) env.emplace_back(*e);
  }
  env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus_address_);
  env.push_back("AT_SPI_BUS_ADDRESS=unix:path=" + (dir_ / "no-at-spi").string());
  env.push_back("XDG_DATA_HOME=" + (dir_ / "data").string());
  env.push_back("XDG_RUNTIME_DIR=" + (dir_ / "runtime").string());
  env.push_back("XDG_CONFIG_HOME=" + (dir_ / "config").string());
  env.push_back("XDG_CACHE_HOME=" + (dir_ / "cache").string());
  env.push_back("HOME=" + (dir_ / "home").string());
  return env;
}

Status SecretServiceFixture::start() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "tarvix-secrets-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so `dir_` is set only afterwards. Until then it is
  // empty and the destructor removes nothing.
  if (!mkdtemp(tmpl.data())) return fail(std::string("mkdtemp: ") + std::strerror(errno));
  dir_ = tmpl;
  for (const char* sub : {"data", "runtime", "config", "cache", "home"}) {
    std::filesystem::create_directories(dir_ / sub);
    std::filesystem::permissions(dir_ / sub, std::filesystem::perms::owner_all);
  }
  const auto deadline = Clock::now() + kStartTimeout;

  TRY_ASSIGN(Pipe address_pipe, open_pipe());
  TRY_ASSIGN(bus_pid_, spawn({"dbus-daemon", "--session", "--nofork", "--print-address=1"},
                             child_environment(), -1, address_pipe.write.fd, -1));
  // Once the parent's copy is closed, a bus that exits early ends the stream and read_line() fails
  // at once instead of waiting for the deadline.
  address_pipe.write.reset();
  TRY_ASSIGN(bus_address_, read_line(address_pipe.read.fd, deadline));
  if (bus_address_.empty()) return fail("dbus-daemon printed no address");

  Fd log(::open((dir_ / "keyring.log").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  TRY_ASSIGN(Pipe password_pipe, open_pipe());
  TRY_ASSIGN(keyring_pid_,
             spawn({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
                   child_environment(), password_pipe.read.fd, log.fd, log.fd));
  password_pipe.read.reset();
  // One newline: the empty password that creates and unlocks the default collection.
  if (::write(password_pipe.write.fd, "\n", 1) != 1) return fail("cannot feed the keyring");
  // Closing the last write end gives the keyring the end of its input after the newline.
  password_pipe.write.reset();

  // The old values are saved before they are overwritten, and `env_set_` tells the destructor to
  // put them back. A start that failed earlier leaves the environment untouched.
  saved_bus_address_ = get_env("DBUS_SESSION_BUS_ADDRESS");
  saved_at_spi_address_ = get_env("AT_SPI_BUS_ADDRESS");
  env_set_ = true;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_address_.c_str(), 1);
  ::setenv("AT_SPI_BUS_ADDRESS", ("unix:path=" + (dir_ / "no-at-spi").string()).c_str(), 1);
  return wait_until_ready();
}

Status SecretServiceFixture::wait_until_ready() {
  const auto deadline = Clock::now() + kStartTimeout;
  std::string last = "not started";
  while (Clock::now() < deadline) {
    if (!alive(keyring_pid_)) {
      // alive() has already reaped it, so the pid is forgotten before stop() could signal a
      // stranger.
      keyring_pid_ = -1;
      return fail("gnome-keyring-daemon exited during start-up");
    }
    // Ready takes two steps: the service name has an owner on the bus, and that owner knows a
    // default collection. `last` keeps the reason for the latest miss for the timeout message.
    auto owned =
        bus_call(bus_address_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                 "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", kSecrets), "(b)");
    gboolean has_owner = FALSE;
    if (owned) g_variant_get(owned->get(), "(b)", &has_owner);
    if (has_owner) {
      auto path = default_collection_path();
      if (path) return {};
      last = path.error();
    } else {
      last = owned ? "the secrets service has no owner yet" : owned.error();
    }
    std::this_thread::sleep_for(20ms);
  }
  return fail("the Secret Service did not come up: " + last);
}

Result<std::string> SecretServiceFixture::default_collection_path() {
  TRY_ASSIGN(auto reply, bus_call(bus_address_, kSecrets, kSecretsPath, kSecretsIface, "ReadAlias",
                                  g_variant_new("(s)", "default"), "(o)"));
  const char* path = nullptr;
  g_variant_get(reply.get(), "(&o)", &path);
  // "&o" only borrows the string from the reply, so it is copied before the reply is released. The
  // path "/" is how the service says that the alias has no collection.
  std::string out = path ? path : "/";
  if (out == "/") return fail("no default collection yet");
  return out;
}

Status SecretServiceFixture::lock_default_collection() {
  TRY_ASSIGN(std::string path, default_collection_path());
  const char* paths[] = {path.c_str()};
  // The list is floating too; "@ao" places it in the argument tuple, which takes it over.
  GVariant* list = g_variant_new_objv(paths, 1);
  TRY_ASSIGN(auto reply, bus_call(bus_address_, kSecrets, kSecretsPath, kSecretsIface, "Lock",
                                  g_variant_new("(@ao)", list), "(aoo)"));
  return {};
}

Result<std::string> SecretServiceFixture::run(const std::vector<std::string>& argv) const {
  TRY_ASSIGN(Pipe out, open_pipe());
  TRY_ASSIGN(pid_t pid, spawn(argv, child_environment(), -1, out.write.fd, -1));
  // While this process held a write end, the read loop would never reach the end of the stream.
  // Reading comes before waitpid because a child blocked on a full pipe could not exit.
  out.write.reset();
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(out.read.fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The message carries the raw wait status, not the exit code: a program that could not be
  // executed exits with 127 and is shown as 32512 (127 * 256).
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return fail(argv[0] + " failed with status " + std::to_string(status));
  return text;
}

void SecretServiceFixture::stop() {
  // The keyring is a client of the bus, so it ends first.
  terminate(keyring_pid_);
  terminate(bus_pid_);
}

}  // namespace tarvix::testing
