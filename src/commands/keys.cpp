#include "commands/keys.h"

#include <optional>
#include <string>
#include <vector>

#include "library/keys.h"
#include "platform/credential_entries.h"
#include "records/json_text.h"
#include "records/ssh_key.h"
#include "records/ssh_key_input.h"
#include "runtime/uuid.h"

namespace tarvix::commands {

namespace {

using platform::kKeyPassphraseService;
using platform::kKeyTextService;

bool has_text(const std::optional<std::string>& s) {
  return s && !s->empty();
}

// Removes both secrets of a key; failures are of no interest to the callers.
void forget_key_secrets(platform::CredentialStore& secrets, const std::string& id) {
  (void)secrets.delete_secret(kKeyTextService, id);
  (void)secrets.delete_secret(kKeyPassphraseService, id);
}

}  // namespace

CommandResult get_ssh_keys(CommandContext& ctx) {
  TRY_ASSIGN(auto pool, get_db_pool(ctx.state));
  TRY_ASSIGN(auto keys, library::live_keys(*pool));
  return JsonText{records::to_json(keys)};
}

CommandResult create_ssh_key(CommandContext& ctx) {
  TRY_ASSIGN(auto data, ctx.args.get<records::SshKeyInput>("data"));
  TRY_ASSIGN(auto pool, get_db_pool(ctx.state));
  auto& secrets = ctx.services.secrets;
  const std::string id = new_uuid_v4();
  // Stored as given: the session finds out whether it is a key it can read.
  TRY_STATUS(secrets.set_secret(kKeyTextService, id, data.private_key));
  if (has_text(data.passphrase)) {
    auto stored = secrets.set_secret(kKeyPassphraseService, id, *data.passphrase);
    if (!stored) {
      forget_key_secrets(secrets, id);
      return std::move(stored).take_error();
    }
  }
  auto key = library::insert_key(*pool, id, data.name, data.username);
  if (!key) {
    forget_key_secrets(secrets, id);
    return std::move(key).take_error();
  }
  return JsonText{records::to_json(*key)};
}

CommandResult update_ssh_key(CommandContext& ctx) {
  TRY_ASSIGN(auto id, ctx.args.get<std::string>("id"));
  TRY_ASSIGN(auto data, ctx.args.get<records::SshKeyInput>("data"));
  TRY_ASSIGN(auto pool, get_db_pool(ctx.state));
  auto& secrets = ctx.services.secrets;
  // An empty key text keeps the stored key and, without a new passphrase, its passphrase
  // too; a new key text without a passphrase drops the stored one.
  const bool new_key_text = !data.private_key.empty();
  if (new_key_text) TRY_STATUS(secrets.set_secret(kKeyTextService, id, data.private_key));
  if (has_text(data.passphrase)) {
    TRY_STATUS(secrets.set_secret(kKeyPassphraseService, id, *data.passphrase));
  } else if (new_key_text) {
    (void)secrets.delete_secret(kKeyPassphraseService, id);
  }
  TRY_STATUS(library::update_key(*pool, id, data.name, data.username));
  return json_null();
}

CommandResult delete_ssh_key(CommandContext& ctx) {
  TRY_ASSIGN(auto id, ctx.args.get<std::string>("id"));
  TRY_ASSIGN(auto pool, get_db_pool(ctx.state));
  TRY_STATUS(pool->transaction([&](db::Pool& tx) -> Status {
    TRY_STATUS(library::unlink_key_from_hosts(tx, id));
    return library::soft_delete_key(tx, id);
  }));
  forget_key_secrets(ctx.services.secrets, id);
  return json_null();
}

}  // namespace tarvix::commands
