/*
 * Tests for, stores and deletes one secret per host in the credential store. The handlers share
 * the service name and use the host id as the entry name, so changing either in one of them would
 * lose entries the others wrote.
 */
#include "commands/keyring.h"

#include <string>

#include "platform/credential_entries.h"

namespace tarvix::commands {

CommandResult has_credential(CommandContext& ctx) {
  TRY_ASSIGN(auto host_id, ctx.args.get<std::string>("hostId"));
  // A failed read answers false whatever its cause; the error text is not passed on.
  const bool found =
      platform::read_secret(ctx.services.secrets, platform::kHostService, host_id).ok();
  return JsonText{found ? "true" : "false"};
}

CommandResult store_credential(CommandContext& ctx) {
  TRY_ASSIGN(auto host_id, ctx.args.get<std::string>("hostId"));
  TRY_ASSIGN(const SecretText credential, ctx.args.get<std::string>("credential"));
  TRY_STATUS(ctx.services.secrets.set_secret(platform::kHostService, host_id, credential.str()));
  return json_null();
}

CommandResult delete_credential(CommandContext& ctx) {
  TRY_ASSIGN(auto host_id, ctx.args.get<std::string>("hostId"));
  TRY_STATUS(ctx.services.secrets.delete_secret(platform::kHostService, host_id));
  return json_null();
}

}  // namespace tarvix::commands
