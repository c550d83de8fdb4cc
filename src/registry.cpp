/*
 * Maps command names to the functions that answer them and runs those functions behind an
 * exception barrier. A caller looks a name up with find_command, checks for null, and passes the
 * entry with a context to answer_command. The table is constant and shared by the lookups, so
 * nothing has to be registered first and no lock is needed to read it.
 */
#include "registry.h"

#include <algorithm>
#include <exception>
#include <iostream>

#include "commands/biometrics.h"
#include "commands/groups.h"
#include "commands/hosts.h"
#include "commands/keyring.h"
#include "commands/keys.h"
#include "commands/session_init.h"
#include "commands/sessions.h"
#include "commands/sftp.h"
#include "sync/host_sync.h"
#include "sync/key_sync.h"
#include "sync/local_data_commands.h"
#include "sync/sync_key_commands.h"

namespace tarvix {

namespace {

// The names are matched byte for byte, so renaming an entry makes calls under the old name find
// nothing. Names must also be unique: the search stops at the first match, and a second entry of
// the same name would never be reached.
constexpr CommandEntry kCommands[] = {
    {"initialize_user_session", commands::initialize_user_session, {"userId"}},
    {"clear_user_session", commands::clear_user_session},
    {"connect_ssh", commands::connect_ssh, {"hostId"}},
    {"disconnect_ssh", commands::disconnect_ssh, {"sessionId"}},
    {"send_terminal_input", commands::send_terminal_input, {"sessionId", "data"}},
    {"resize_terminal", commands::resize_terminal, {"sessionId", "cols", "rows"}},
    {"exec_ssh_command", commands::exec_ssh_command, {"sessionId", "command"}},
    {"respond_host_key_verification",
     commands::respond_host_key_verification,
     {"requestId", "trust"}},
    {"authenticate_biometrics_desktop", commands::authenticate_biometrics_desktop, {"reason"}},
    {"sftp_list", commands::sftp_list, {"sessionId", "path"}},
    {"sftp_mkdir", commands::sftp_mkdir, {"sessionId", "path"}},
    {"sftp_delete_file", commands::sftp_delete_file, {"sessionId", "path"}},
    {"sftp_delete_dir", commands::sftp_delete_dir, {"sessionId", "path"}},
    {"sftp_rename", commands::sftp_rename, {"sessionId", "old", "new"}},
    {"sftp_upload_file", commands::sftp_upload_file, {"sessionId", "local", "remote"}},
    {"sftp_download_file", commands::sftp_download_file, {"sessionId", "remote", "local"}},
    {"sftp_read_file", commands::sftp_read_file, {"sessionId", "remote"}},
    {"sftp_write_file", commands::sftp_write_file, {"sessionId", "remote", "content"}},
    {"get_groups_tree", commands::get_groups_tree},
    {"create_group", commands::create_group, {"name", "parentId"}},
    {"update_group", commands::update_group, {"id", "name"}},
    {"delete_group", commands::delete_group, {"id"}},
    {"move_group", commands::move_group, {"id", "newParentId", "newIndex"}},
    {"create_host", commands::create_host, {"data"}},
    {"update_host", commands::update_host, {"id", "data"}},
    {"delete_host", commands::delete_host, {"id"}},
    {"move_host", commands::move_host, {"id", "newGroupId", "newIndex"}},
    {"get_ssh_keys", commands::get_ssh_keys},
    {"create_ssh_key", commands::create_ssh_key, {"data"}},
    {"update_ssh_key", commands::update_ssh_key, {"id", "data"}},
    {"delete_ssh_key", commands::delete_ssh_key, {"id"}},
    {"has_credential", commands::has_credential, {"hostId"}},
    {"store_credential", commands::store_credential, {"hostId", "credential"}},
    {"delete_credential", commands::delete_credential, {"hostId"}},
    {"get_sync_key", sync::get_sync_key},
    {"set_sync_key", sync::set_sync_key, {"key"}},
    {"generate_sync_key", sync::generate_sync_key},
    {"prepare_hosts_for_sync", sync::prepare_hosts_for_sync, {"hosts"}},
    {"decrypt_synced_hosts", sync::decrypt_synced_hosts, {"hosts"}},
    {"prepare_key_for_sync", sync::prepare_key_for_sync, {"id"}},
    {"import_synced_key", sync::import_synced_key, {"payload"}},
    {"get_local_data", sync::get_local_data},
    {"upsert_local_groups", sync::upsert_local_groups, {"groups"}},
    {"upsert_local_hosts", sync::upsert_local_hosts, {"hosts"}},
};

}  // namespace

// The span refers to the static table itself, so it stays valid for the whole run.
std::span<const CommandEntry> command_table() {
  return kCommands;
}

const CommandEntry* find_command(std::string_view name) {
  // A linear scan from the top of the table. Case counts: "Connect_ssh" does not match
  // "connect_ssh".
  auto it = std::find_if(std::begin(kCommands), std::end(kCommands),
                         [&](const CommandEntry& e) { return e.name == name; });
  // The pointer leads into the static table; the caller does not own it and must not free it.
  return it == std::end(kCommands) ? nullptr : &*it;
}

CommandResult answer_command(const CommandEntry& entry, CommandContext& ctx) {
  // Logs the failure to standard error and builds the answer from the same words. An exception
  // with the text "disk full" thrown by delete_host gives "Command delete_host failed: disk full".
  const auto failed = [&](std::string_view why) {
    std::cerr << "Command " << entry.name << " failed: " << why << "\n";
    return fail("Command " + std::string(entry.name) + " failed: " + std::string(why));
  };
  try {
    // A failure that the body returns, rather than throws, passes through as it is: it gets no
    // "Command ... failed" prefix and is not logged here.
    return entry.body(ctx);
  } catch (const std::exception& e) {
    // The text is copied into the answer inside the handler, since what() may point into the
    // exception object, which ends with the handler.
    return failed(e.what());
  } catch (...) {
    // Catches thrown values that do not derive from std::exception and so carry no text to report.
    return failed("unknown exception");
  }
}

}  // namespace tarvix
