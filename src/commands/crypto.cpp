#include "commands/crypto.h"

#include <sodium.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/base64.h"
#include "commands/field_codec.h"
#include "commands/sync_key.h"
#include "json/write.h"

namespace tarvix::commands {

CommandResult get_sync_key(CommandContext& ctx) {
  TRY_ASSIGN(auto text, load_sync_key_text(ctx.state, ctx.services.secrets));
  if (!text) return json_null();
  return JsonText{json::quote(*text)};
}

CommandResult set_sync_key(CommandContext& ctx) {
  TRY_ASSIGN(auto key, ctx.args.get<std::string>("key"));
  const std::string trimmed(trim_white_space(key));
  auto bytes = base64_decode(trimmed);
  if (!bytes) return fail("Invalid base64 in sync key: " + bytes.error());
  const bool right_length = bytes->size() == kSyncKeyBytes;
  sodium_memzero(bytes->data(), bytes->size());
  if (!right_length) return fail("Invalid sync key length: expected 32-byte base64 string");
  TRY_STATUS(
      ctx.services.secrets.set_secret(kSyncKeyService, sync_key_account(ctx.state), trimmed));
  return json_null();
}

CommandResult generate_sync_key(CommandContext& ctx) {
  const std::string text = new_sync_key_text();
  TRY_STATUS(ctx.services.secrets.set_secret(kSyncKeyService, sync_key_account(ctx.state), text));
  return JsonText{json::quote(text)};
}

CommandResult prepare_hosts_for_sync(CommandContext& ctx) {
  TRY_ASSIGN([[maybe_unused]] auto hosts, ctx.args.raw("hosts"));
  return not_implemented("prepare_hosts_for_sync");
}

CommandResult decrypt_synced_hosts(CommandContext& ctx) {
  TRY_ASSIGN([[maybe_unused]] auto hosts, ctx.args.raw("hosts"));
  return not_implemented("decrypt_synced_hosts");
}

}  // namespace tarvix::commands
