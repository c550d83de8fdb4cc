/*
 * Looks up the arguments of one command call by key and words the errors. A lookup first checks
 * the key against the declared ones; raw() builds on find() and turns an absent key into an error.
 */
#include "ipc/command_args.h"

#include <algorithm>

#include "json/wipe_texts.h"

namespace tarvix {

CommandArgs::~CommandArgs() {
  if (args_) json::wipe_texts(*args_);
}

Error CommandArgs::invalid_args(std::string_view key, std::string_view reason) const {
  return fail("invalid args `" + std::string(key) + "` for command `" + command_ +
              "`: " + std::string(reason));
}

std::string undeclared_argument_text(std::string_view command, std::string_view key) {
  return "Command " + std::string(command) + " read the argument key " + std::string(key) +
         " that its table entry does not declare";
}

// Without a list of declared keys, every key passes.
bool CommandArgs::declared(std::string_view key) const {
  return !declared_keys_ ||
         std::find(declared_keys_->begin(), declared_keys_->end(), key) != declared_keys_->end();
}

Result<const json::Value*> CommandArgs::find(std::string_view key) const {
  if (!declared(key)) {
    // Keeps the first undeclared key; later ones still fail but do not replace it.
    if (!undeclared_read_) undeclared_read_ = std::string(key);
    return fail(undeclared_argument_text(command_, key));
  }
  if (!args_ || !args_->is_object()) return nullptr;
  auto it = args_->find(key);
  return it == args_->end() ? nullptr : &*it;
}

Result<const json::Value*> CommandArgs::raw(std::string_view key) const {
  // Goes through find() so that the undeclared read is recorded even when the call carried no
  // arguments.
  if (!declared(key)) return find(key);
  if (!args_) {
    return invalid_args(key, "command " + command_ + " expected a value for key " +
                                 std::string(key) + " but the IPC call used a bytes payload");
  }
  TRY_ASSIGN(const json::Value* v, find(key));
  // A key present with the JSON value null counts as found and is returned.
  if (!v) {
    return invalid_args(key, "command " + command_ + " missing required key " + std::string(key));
  }
  return v;
}

}  // namespace tarvix
