/*
 * Turns a stored SSH key into a payload whose secrets are sealed under the sync key, and takes
 * such a payload back in. A key lives in two places, its row in the database and its secrets in
 * the credential store under the same id, and both commands bring the two together. Deleted keys
 * take a short way through each command that needs no sync key and moves no secrets.
 */
#include "sync/key_sync.h"

#include <optional>
#include <string>

#include "library/keys.h"
#include "platform/credential_entries.h"
#include "records/cloud_ssh_key_payload.h"
#include "records/json_text.h"
#include "records/ssh_key.h"
#include "runtime/secret_text.h"
#include "sync/field_codec.h"
#include "sync/sync_key.h"

namespace tarvix::sync {

namespace {

using platform::kKeyPassphraseService;
using platform::kKeyTextService;

// The sync key that seals key secrets.
Result<SecretKey> key_sync_secret(CommandContext& ctx) {
  // Starts from the key's text rather than load_sync_key, so a missing key gets this command's own
  // message and parse_sync_key trims white space around the stored text.
  TRY_ASSIGN(auto text, load_sync_key_text(ctx.state, ctx.services.secrets));
  if (!text) return fail("E2EE Sync Key is not set on this device");
  const SecretText key_text(std::move(*text));
  return parse_sync_key(key_text.str());
}

// The key's passphrase: none when no entry exists. A store that cannot be read is an error,
// since uploading "no passphrase" would remove the passphrase on every other device.
Result<std::optional<SecretText>> read_key_passphrase(platform::CredentialStore& store,
                                                      const std::string& id) {
  auto passphrase = platform::read_secret(store, kKeyPassphraseService, id);
  if (passphrase) return std::optional<SecretText>(std::move(passphrase).value());
  if (passphrase.error() == platform::kNoEntry) return std::optional<SecretText>();
  return std::move(passphrase).take_error();
}

}  // namespace

CommandResult prepare_key_for_sync(CommandContext& ctx) {
  TRY_ASSIGN(auto id, ctx.args.get<std::string>("id"));
  TRY_ASSIGN(auto pool, get_db_pool(ctx.state));
  TRY_ASSIGN(auto key, library::find_key(*pool, id));

  records::CloudSshKeyPayload payload;
  payload.id = key.id;
  payload.name = key.name;
  payload.username = key.username;
  payload.created_at = key.created_at;
  payload.updated_at = key.updated_at;
  payload.deleted_at = key.deleted_at;
  // A deleted key is answered with its plain members only, so a deletion can be uploaded even when
  // the sync key or the private key text is gone from this device.
  if (key.deleted_at) return JsonText{records::to_json(payload)};

  TRY_ASSIGN(const SecretKey sync_key, key_sync_secret(ctx));
  auto key_text = platform::read_secret(ctx.services.secrets, kKeyTextService, id);
  if (!key_text) {
    return fail("Private key content not found locally in secure storage for ID: " + id);
  }
  TRY_ASSIGN(auto passphrase, read_key_passphrase(ctx.services.secrets, id));

  TRY_ASSIGN(auto sealed_key, encrypt_value(key_text->str(), sync_key));
  payload.encrypted_key_content = std::move(sealed_key.sealed);
  payload.key_nonce = std::move(sealed_key.nonce);
  // An empty stored passphrase counts as none: both passphrase members stay unset.
  if (passphrase && !passphrase->empty()) {
    // This second call draws its own nonce, which is why the payload carries two:
    // ChaCha20-Poly1305 must not seal two texts with the same key and nonce.
    TRY_ASSIGN(auto sealed_passphrase, encrypt_value(passphrase->str(), sync_key));
    payload.encrypted_passphrase = std::move(sealed_passphrase.sealed);
    payload.passphrase_nonce = std::move(sealed_passphrase.nonce);
  }
  return JsonText{records::to_json(payload)};
}

CommandResult import_synced_key(CommandContext& ctx) {
  TRY_ASSIGN(auto payload, ctx.args.get<records::CloudSshKeyPayload>("payload"));
  TRY_ASSIGN(auto pool, get_db_pool(ctx.state));
  platform::CredentialStore& secrets = ctx.services.secrets;
  const std::string& id = payload.id;

  // The tombstone is written first and the secrets are deleted only after the transaction
  // succeeded, so a failed import does not leave a live row without its private key.
  if (payload.deleted_at) {
    TRY_STATUS(pool->transaction([&](db::Pool& tx) -> Status {
      (void)library::unlink_synced_key_from_hosts(tx, id);
      return library::upsert_key_tombstone(tx, payload);
    }));
    (void)secrets.delete_secret(kKeyTextService, id);
    (void)secrets.delete_secret(kKeyPassphraseService, id);
    return json_null();
  }

  // Both secrets are opened before the transaction begins, so a wrong sync key or a damaged text
  // ends the import with the key's row and stored secrets as they were.
  TRY_ASSIGN(const SecretKey sync_key, key_sync_secret(ctx));
  if (!payload.encrypted_key_content) return fail("Missing encrypted key content in payload");
  if (!payload.key_nonce) return fail("Missing key nonce in payload");
  TRY_ASSIGN(const SecretText key_text,
             decrypt_value(*payload.encrypted_key_content, *payload.key_nonce, sync_key));
  std::optional<SecretText> passphrase;
  // A passphrase is read only when its text and nonce are both present and the text is not empty;
  // otherwise the key is imported as one without a passphrase.
  if (payload.encrypted_passphrase && payload.passphrase_nonce &&
      !payload.encrypted_passphrase->empty()) {
    TRY_ASSIGN(passphrase,
               decrypt_value(*payload.encrypted_passphrase, *payload.passphrase_nonce, sync_key));
  }

  // The row is committed only once the key's secrets are stored.
  TRY_STATUS(pool->transaction([&](db::Pool& tx) -> Status {
    // The row goes first, so when it is refused the credential store has not been touched.
    TRY_STATUS(library::upsert_live_key(tx, payload));
    TRY_STATUS(secrets.set_secret(kKeyTextService, id, key_text.str()));
    // Without a passphrase in the payload, an entry from an earlier import is removed, so that it
    // is not offered for the new key; the result is ignored since there may be no such entry.
    if (passphrase) return secrets.set_secret(kKeyPassphraseService, id, passphrase->str());
    (void)secrets.delete_secret(kKeyPassphraseService, id);
    return {};
  }));
  return json_null();
}

}  // namespace tarvix::sync
