#include "ipc/command_args.h"

#include <algorithm>
#include <cassert>

#include "json/wipe_texts.h"

namespace tarvix {

CommandArgs::~CommandArgs() {
  if (args_) json::wipe_texts(*args_);
}

Error CommandArgs::invalid_args(std::string_view key, std::string_view reason) const {
  return fail("invalid args `" + std::string(key) + "` for command `" + command_ +
              "`: " + std::string(reason));
}

bool CommandArgs::declared(std::string_view key) const {
  return !declared_keys_ ||
         std::find(declared_keys_->begin(), declared_keys_->end(), key) != declared_keys_->end();
}

const json::Value* CommandArgs::find(std::string_view key) const {
  assert(declared(key) && "the command reads an argument key its table entry does not declare");
  if (!args_ || !args_->is_object()) return nullptr;
  auto it = args_->find(key);
  return it == args_->end() ? nullptr : &*it;
}

Result<const json::Value*> CommandArgs::raw(std::string_view key) const {
  assert(declared(key) && "the command reads an argument key its table entry does not declare");
  if (!args_) {
    return invalid_args(key, "command " + command_ + " expected a value for key " +
                                 std::string(key) + " but the IPC call used a bytes payload");
  }
  const json::Value* v = find(key);
  if (!v) {
    return invalid_args(key, "command " + command_ + " missing required key " + std::string(key));
  }
  return v;
}

}  // namespace tarvix
