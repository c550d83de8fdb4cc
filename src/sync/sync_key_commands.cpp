/*
 * Reads, replaces or generates the current user's sync key as text. An absent key is answered as
 * null, not as an error. Key texts are held in SecretText while a command works on them.
 */
#include "sync/sync_key_commands.h"

#include <sodium.h>

#include <string>

#include "json/write.h"
#include "runtime/base64.h"
#include "runtime/secret_text.h"
#include "runtime/utf8.h"
#include "sync/sync_key.h"

namespace tarvix::sync {

CommandResult get_sync_key(CommandContext& ctx) {
  TRY_ASSIGN(auto text, load_sync_key_text(ctx.state, ctx.services.secrets));
  if (!text) return json_null();
  const SecretText key(std::move(*text));
  return JsonText{json::quote(key.str())};
}

CommandResult set_sync_key(CommandContext& ctx) {
  TRY_ASSIGN(const SecretText key, ctx.args.get<std::string>("key"));
  const SecretText trimmed(std::string(trim_white_space(key.str())));
  auto bytes = base64_decode(trimmed.str());
  if (!bytes) return fail("Invalid base64 in sync key: " + bytes.error());
  const bool right_length = bytes->size() == kSyncKeyBytes;
  // The decoded bytes serve only to check the text, so they are wiped before either outcome; the
  // length is noted first.
  sodium_memzero(bytes->data(), bytes->size());
  if (!right_length) return fail("Invalid sync key length: expected 32-byte base64 string");
  // The trimmed text is stored because load_sync_key decodes the entry without trimming it.
  TRY_STATUS(store_sync_key_text(ctx.state, ctx.services.secrets, trimmed.str()));
  return json_null();
}

CommandResult generate_sync_key(CommandContext& ctx) {
  const SecretText text = new_sync_key_text();
  // The new key is answered only once it is stored, so the caller is not shown a key that was not
  // kept.
  TRY_STATUS(store_sync_key_text(ctx.state, ctx.services.secrets, text.str()));
  return JsonText{json::quote(text.str())};
}

}  // namespace tarvix::sync
