/*
 * Runs the whole backend inside the test process, with no window, and lets tests call its commands
 * and watch its events. A call goes through the application and blocks the test until its
 * responder delivers the result. Events travel from the bus into a locked log, which tests can
 * copy or wait on. Data goes to a temporary directory and secrets to memory unless the options
 * supply others.
 */
#include "support/backend_harness.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <future>

#include "config/permissions.h"
#include "ipc/answer_pages.h"
#include "runtime/base64.h"

namespace tarvix::testing {

namespace {

// The file dialogs' place in the plugin order; the harness has no window to show them in.
class HarnessDialogPlugin : public shell::Plugin {
 public:
  std::string name() const override { return "dialog"; }
};

}  // namespace

// An event without binary data gives an empty vector, while malformed base64 throws.
std::vector<std::uint8_t> event_bytes(const shell::ViewEvent& event) {
  if (!event.data_base64) return {};
  auto bytes = base64_decode(*event.data_base64);
  if (!bytes) throw std::runtime_error("event bytes are not base64: " + bytes.error());
  return std::move(bytes).value();
}

std::string event_payload(const shell::ViewEvent& event) {
  if (!event.data_base64) return event.payload_json;
  return with_byte_array(event.payload_json, event_bytes(event));
}

void EventLog::add(RecordedEvent e) {
  {
    std::lock_guard lk(m_);
    events_.push_back(std::move(e));
  }
  // Notified after the lock is released, so a woken waiter does not block on it straight away.
  cv_.notify_all();
}

std::vector<RecordedEvent> EventLog::all() const {
  std::lock_guard lk(m_);
  return events_;
}

// Each check scans the log from the start, so an event recorded before the call also matches and
// the earliest match wins. A timeout gives nullopt. The match function runs with the log locked.
std::optional<RecordedEvent> EventLog::wait_for(
    const std::function<bool(const RecordedEvent&)>& match, std::chrono::milliseconds timeout) {
  std::unique_lock lk(m_);
  std::optional<RecordedEvent> found;
  cv_.wait_for(lk, timeout, [&] {
    for (const auto& e : events_) {
      if (match(e)) {
        found = e;
        return true;
      }
    }
    return false;
  });
  return found;
}

std::optional<RecordedEvent> EventLog::wait_for_name(const std::string& name,
                                                     std::chrono::milliseconds timeout) {
  return wait_for([&](const RecordedEvent& e) { return e.name == name; }, timeout);
}

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path()) {}

TempDir::TempDir(const std::filesystem::path& parent) {
  // mkdtemp writes the final name over the X's, so it needs a writable string of its own.
  std::string tmpl = (parent / "tarvix-test-XXXXXX").string();
  char* made = mkdtemp(tmpl.data());
  if (!made) throw std::runtime_error("mkdtemp failed");
  path_ = made;
}

TempDir::~TempDir() {
  // The error_code overload reports a failed removal without throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

BackendHarness::BackendHarness(HarnessOptions options) {
  if (options.data_dir.empty()) {
    temp_dir_.emplace();
    data_dir_ = temp_dir_->path() / "data";
  } else {
    data_dir_ = options.data_dir;
  }
  platform::CredentialStore& secrets = options.secrets ? *options.secrets : memory_secrets_;

  // Built in order of dependence: the backend refers to the workers, and the application to both.
  workers_ = std::make_unique<WorkerPool>(WorkerPool::kMaxWorkers, std::chrono::seconds(30),
                                          std::move(options.start_thread));
  backend_ = std::make_unique<Backend>(Services{
      bus_, secrets, *workers_, Settings{data_dir_, options.ssh_timings, options.auth, {}}});
  app_ = std::make_unique<shell::Application>(
      build_app(*backend_, std::make_unique<HarnessDialogPlugin>()),
      config::main_window_permissions(), data_dir_, bus_, *workers_);
  // Views are attached before start, so events sent during start-up are recorded too.
  if (options.record_events) {
    bus_.attach_view([this](const shell::ViewEvent& event) {
      events_.add({event.name, event_payload(event)});
    });
  }
  if (options.view) bus_.attach_view(options.view);
  auto started = app_->start();
  if (!started) ADD_FAILURE() << "start-up failed: " << started.error();
}

BackendHarness::~BackendHarness() {
  // Running jobs finish while the objects they may use still exist; only then is the application
  // taken down, ahead of the workers and the backend.
  workers_->wait_idle();
  app_.reset();
  workers_.reset();
  backend_.reset();
}

CommandResult BackendHarness::invoke_call(const std::string& command,
                                          std::optional<nlohmann::json> args) {
  // The responder refers to this local promise, which stays alive because get blocks until the
  // answer arrives. There is no timeout.
  std::promise<CommandResult> answer;
  auto future = answer.get_future();
  app_->handle_call(Call{command, std::move(args), Responder([&answer](CommandResult r) {
                           answer.set_value(std::move(r));
                         })});
  return future.get();
}

CommandResult BackendHarness::invoke(const std::string& command, nlohmann::json args) {
  return joined(invoke_call(command, std::move(args)));
}

CommandResult BackendHarness::invoke_in_parts(const std::string& command, nlohmann::json args) {
  return invoke_call(command, std::move(args));
}

CommandResult BackendHarness::invoke_bytes(const std::string& command) {
  return invoke_call(command, std::nullopt);
}

// A failed command marks the test as failed and returns JSON null, so the caller carries on.
nlohmann::json BackendHarness::call_ok(const std::string& command, nlohmann::json args) {
  auto r = invoke(command, std::move(args));
  if (!r) {
    ADD_FAILURE() << command << " failed: " << r.error();
    return nullptr;
  }
  return nlohmann::json::parse(r->text);
}

}  // namespace tarvix::testing
