// Argument frames of page calls through the command dispatcher: a frame is a command name,
// a line break and the arguments' JSON text, read as the page bridge reads it; a frame
// without a line break carries a raw byte body instead. The commands run without a user
// database and without sessions, on an in-memory credential store. Every answer must be an
// error text or one JSON value, no body may throw, and none may read an undeclared key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/registry.h"
#include "json/page_json.h"
#include "shell/event_bus.h"
#include "support/memory_credential_store.h"

namespace {

using namespace tarvix;

struct Backend {
  shell::EventBus events;
  testing::MemoryCredentialStore secrets;
  WorkerPool workers;
  Services services{events, secrets, workers, {}};
  AppState state;
};

// Opening or closing a user database would make files; every other command is taken.
bool fuzzed(std::string_view command) {
  return command != "initialize_user_session" && command != "clear_user_session";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Backend* backend = new Backend;
  const std::string_view frame(reinterpret_cast<const char*>(data), size);
  const std::size_t line_end = frame.find('\n');
  const CommandEntry* entry = find_command(frame.substr(0, line_end));
  if (!entry || !fuzzed(entry->name)) return 0;
  std::optional<json::Value> args;
  if (line_end != std::string_view::npos) {
    auto parsed = json::parse_page_json(frame.substr(line_end + 1));
    if (parsed.is_discarded()) parsed = json::Value::object();
    args = std::move(parsed);
  }
  CommandArgs command_args(std::string(entry->name), std::move(args), entry->arg_keys);
  CommandContext ctx{backend->state, backend->services, command_args};
  const CommandResult answer = answer_command(*entry, ctx);
  if (answer && !json::Value::accept(answer->text)) std::abort();
  // A body that reads an argument its entry does not declare is a fault of the program.
  if (command_args.undeclared_read()) std::abort();
  // A body that throws is answered, but it is a fault all the same.
  if (!answer && answer.error().starts_with("Command " + std::string(entry->name) + " failed: ")) {
    std::abort();
  }
  return 0;
}
