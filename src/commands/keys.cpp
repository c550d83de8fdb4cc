#include "commands/keys.h"

#include <optional>
#include <string>
#include <vector>

#include "library/keys.h"
#include "platform/credential_entries.h"
#include "records/json_text.h"
#include "records/ssh_key.h"
#include "records/ssh_key_input.h"
#include "runtime/secret_text.h"
#include "runtime/uuid.h"
#include "ssh/private_key_text.h"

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

// Whether the key library can read the key text, with the passphrase when one is given; the
// refusal says what to mend and never quotes the text.
Status check_key_text(const std::string& text, const std::optional<std::string>& passphrase) {
  auto read = ssh::read_private_key_text(text, passphrase);
  if (std::holds_alternative<ssh::KeyPtr>(read)) return {};
  switch (std::get<ssh::KeyTextFault>(read)) {
    case ssh::KeyTextFault::NeedsPassphrase:
      return fail("This private key is protected by a passphrase. Enter it under Passphrase.");
    case ssh::KeyTextFault::WrongPassphrase:
      return fail("The passphrase does not open this private key.");
    case ssh::KeyTextFault::NotAKey:
      break;
  }
  return fail(
      "This is not a private key that can be read. Paste the whole key file, from its BEGIN "
      "line to its END line.");
}

// The key text as it is stored: in the form a key file has (see normalized_key_text).
SecretText stored_form(const std::string& text) {
  return SecretText(ssh::normalized_key_text(text));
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
  const SecretText key_text = stored_form(data.private_key);
  TRY_STATUS(check_key_text(key_text.str(), data.passphrase));
  const std::string id = new_uuid_v4();
  TRY_STATUS(secrets.set_secret(kKeyTextService, id, key_text.str()));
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
  if (new_key_text) {
    const SecretText key_text = stored_form(data.private_key);
    TRY_STATUS(check_key_text(key_text.str(), data.passphrase));
    TRY_STATUS(secrets.set_secret(kKeyTextService, id, key_text.str()));
  } else if (has_text(data.passphrase)) {
    // A new passphrase for the stored key must open it.
    if (auto stored = platform::read_secret(secrets, kKeyTextService, id)) {
      TRY_STATUS(check_key_text(stored->str(), data.passphrase));
    }
  }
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
