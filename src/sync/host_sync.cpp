/*
 * Seals the user name and host name of each host in a list for upload, and opens them again on the
 * way back; the hosts' other members are not touched here. Both commands change the parsed list in
 * place and answer it as JSON, and the first fault ends the command, so a half-converted list is
 * never answered.
 */
#include "sync/host_sync.h"

#include <algorithm>
#include <vector>

#include "records/host.h"
#include "records/json_text.h"
#include "sync/field_codec.h"
#include "sync/sync_key.h"

namespace tarvix::sync {

CommandResult prepare_hosts_for_sync(CommandContext& ctx) {
  TRY_ASSIGN(auto hosts, ctx.args.get<std::vector<records::Host>>("hosts"));
  TRY_ASSIGN(const SecretKey key, load_sync_key(ctx.state, ctx.services.secrets));
  for (auto& host : hosts) {
    TRY_ASSIGN(host.username, encrypt_field(host.username, key));
    TRY_ASSIGN(host.hostname, encrypt_field(host.hostname, key));
  }
  return JsonText{records::to_json(hosts)};
}

CommandResult decrypt_synced_hosts(CommandContext& ctx) {
  TRY_ASSIGN(auto hosts, ctx.args.get<std::vector<records::Host>>("hosts"));
  const bool any_sealed = std::any_of(hosts.begin(), hosts.end(), [](const records::Host& h) {
    return is_encrypted_field(h.username) || is_encrypted_field(h.hostname);
  });
  // A list with nothing sealed is answered before the key is loaded, so plain hosts pass even
  // where no sync key is set.
  if (!any_sealed) return JsonText{records::to_json(hosts)};
  TRY_ASSIGN(const SecretKey key, load_sync_key(ctx.state, ctx.services.secrets));
  for (auto& host : hosts) {
    TRY_ASSIGN(host.username, decrypt_field(host.username, key));
    TRY_ASSIGN(host.hostname, decrypt_field(host.hostname, key));
  }
  return JsonText{records::to_json(hosts)};
}

}  // namespace tarvix::sync
