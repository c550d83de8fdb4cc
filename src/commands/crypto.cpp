/*
 * Manages the sync key and uses it to encrypt or decrypt the user name and address of hosts
 * exchanged by sync. The key commands read and store the key as base64 text, while the host
 * commands load it in binary form and change the received list in place. A field that fails ends
 * the command with an error, so no partly converted list is answered.
 */
#include "commands/crypto.h"

#include <sodium.h>

#include <algorithm>
#include <string>

#include "commands/base64.h"
#include "commands/field_codec.h"
#include "commands/sync_key.h"
#include "json/write.h"
#include "records/host.h"
#include "records/json_text.h"
#include "runtime/secret_text.h"

namespace tarvix::commands {

CommandResult get_sync_key(CommandContext& ctx) {
  TRY_ASSIGN(auto text, load_sync_key_text(ctx.state, ctx.services.secrets));
  if (!text) return json_null();
  const SecretText key(std::move(*text));
  return JsonText{json::quote(key.str())};
}

CommandResult set_sync_key(CommandContext& ctx) {
  TRY_ASSIGN(const SecretText key, ctx.args.get<std::string>("key"));
  // Trimming comes before decoding because base64_decode accepts canonical text only; the trimmed
  // text is also what gets stored.
  const SecretText trimmed(std::string(trim_white_space(key.str())));
  auto bytes = base64_decode(trimmed.str());
  if (!bytes) return fail("Invalid base64 in sync key: " + bytes.error());
  // The length is compared first and the decoded bytes are wiped before either outcome returns. A
  // 32-byte key is 44 characters of padded base64.
  const bool right_length = bytes->size() == kSyncKeyBytes;
  sodium_memzero(bytes->data(), bytes->size());
  if (!right_length) return fail("Invalid sync key length: expected 32-byte base64 string");
  TRY_STATUS(store_sync_key_text(ctx.state, ctx.services.secrets, trimmed.str()));
  return json_null();
}

CommandResult generate_sync_key(CommandContext& ctx) {
  const SecretText text = new_sync_key_text();
  // Storing comes before answering, so the page does not receive a key that failed to be saved.
  TRY_STATUS(store_sync_key_text(ctx.state, ctx.services.secrets, text.str()));
  return JsonText{json::quote(text.str())};
}

CommandResult prepare_hosts_for_sync(CommandContext& ctx) {
  TRY_ASSIGN(auto hosts, records::ipc_arg_host_list(ctx.args, "hosts"));
  TRY_ASSIGN(const SecretKey key, load_sync_key(ctx.state, ctx.services.secrets));
  for (auto& host : hosts) {
    TRY_ASSIGN(host.username, encrypt_field(host.username, key));
    TRY_ASSIGN(host.hostname, encrypt_field(host.hostname, key));
  }
  return JsonText{records::to_json(hosts)};
}

CommandResult decrypt_synced_hosts(CommandContext& ctx) {
  TRY_ASSIGN(auto hosts, records::ipc_arg_host_list(ctx.args, "hosts"));
  const bool any_sealed = std::any_of(hosts.begin(), hosts.end(), [](const records::Host& h) {
    return is_encrypted_field(h.username) || is_encrypted_field(h.hostname);
  });
  // A list without encrypted fields is answered before the key is loaded, so it needs no sync key.
  if (!any_sealed) return JsonText{records::to_json(hosts)};
  TRY_ASSIGN(const SecretKey key, load_sync_key(ctx.state, ctx.services.secrets));
  for (auto& host : hosts) {
    // One encrypted field anywhere in the list sends every host through here, so decrypt_field
    // also receives plain values.
    TRY_ASSIGN(host.username, decrypt_field(host.username, key));
    TRY_ASSIGN(host.hostname, decrypt_field(host.hostname, key));
  }
  return JsonText{records::to_json(hosts)};
}

}  // namespace tarvix::commands
