/*
 * Maps command names to the functions that carry them out, and turns whatever such a function does
 * into one answer. Backend finds an entry with find_command, chooses from its session_command flag
 * where to run it, and then passes it to answer_command. The table is constant and lives as long
 * as the program, so pointers and spans into it can be kept and read from several threads.
 */
#include "core/registry.h"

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

// Fields are given by position: name, body, answer type, argument keys, session flag. Trailing
// fields may be left out, so clear_user_session has no keys and is not a session command. The flag
// is set on exactly the entries that take a "sessionId"; connect_ssh takes a "hostId" and runs on
// a worker. When a body starts reading another key, add it here too, or its answer is replaced by
// an error. An entry has room for four keys.
constexpr CommandEntry kCommands[] = {
    {"initialize_user_session", commands::initialize_user_session, "null", {"userId"}},
    {"clear_user_session", commands::clear_user_session, "null"},
    {"connect_ssh", commands::connect_ssh, "SessionInfo", {"hostId"}},
    {"disconnect_ssh", commands::disconnect_ssh, "null", {"sessionId"}, true},
    {"send_terminal_input", commands::send_terminal_input, "null", {"sessionId", "data"}, true},
    {"resize_terminal", commands::resize_terminal, "null", {"sessionId", "cols", "rows"}, true},
    {"exec_ssh_command", commands::exec_ssh_command, "string", {"sessionId", "command"}, true},
    {"respond_host_key_verification",
     commands::respond_host_key_verification,
     "null",
     {"requestId", "trust"}},
    {"authenticate_biometrics_desktop",
     commands::authenticate_biometrics_desktop,
     "boolean",
     {"reason"}},
    {"sftp_list", commands::sftp_list, "SftpEntry[]", {"sessionId", "path"}, true},
    {"sftp_mkdir", commands::sftp_mkdir, "null", {"sessionId", "path"}, true},
    {"sftp_delete_file", commands::sftp_delete_file, "null", {"sessionId", "path"}, true},
    {"sftp_delete_dir", commands::sftp_delete_dir, "null", {"sessionId", "path"}, true},
    {"sftp_rename", commands::sftp_rename, "null", {"sessionId", "old", "new"}, true},
    {"sftp_upload_file",
     commands::sftp_upload_file,
     "null",
     {"sessionId", "local", "remote"},
     true},
    {"sftp_download_file",
     commands::sftp_download_file,
     "null",
     {"sessionId", "remote", "local"},
     true},
    {"sftp_read_file", commands::sftp_read_file, "string", {"sessionId", "remote"}, true},
    {"sftp_write_file",
     commands::sftp_write_file,
     "null",
     {"sessionId", "remote", "content"},
     true},
    {"get_groups_tree", commands::get_groups_tree, "GroupTreeNode[]"},
    {"create_group", commands::create_group, "Group", {"name", "parentId"}},
    {"update_group", commands::update_group, "null", {"id", "name"}},
    {"delete_group", commands::delete_group, "null", {"id"}},
    {"move_group", commands::move_group, "null", {"id", "newParentId", "newIndex"}},
    {"create_host", commands::create_host, "Host", {"data"}},
    {"update_host", commands::update_host, "null", {"id", "data"}},
    {"delete_host", commands::delete_host, "null", {"id"}},
    {"move_host", commands::move_host, "null", {"id", "newGroupId", "newIndex"}},
    {"get_ssh_keys", commands::get_ssh_keys, "SshKey[]"},
    {"create_ssh_key", commands::create_ssh_key, "SshKey", {"data"}},
    {"update_ssh_key", commands::update_ssh_key, "null", {"id", "data"}},
    {"delete_ssh_key", commands::delete_ssh_key, "null", {"id"}},
    {"has_credential", commands::has_credential, "boolean", {"hostId"}},
    {"store_credential", commands::store_credential, "null", {"hostId", "credential"}},
    {"delete_credential", commands::delete_credential, "null", {"hostId"}},
    {"get_sync_key", sync::get_sync_key, "string | null"},
    {"set_sync_key", sync::set_sync_key, "null", {"key"}},
    {"generate_sync_key", sync::generate_sync_key, "string"},
    {"prepare_hosts_for_sync", sync::prepare_hosts_for_sync, "Host[]", {"hosts"}},
    {"decrypt_synced_hosts", sync::decrypt_synced_hosts, "Host[]", {"hosts"}},
    {"prepare_key_for_sync", sync::prepare_key_for_sync, "CloudSshKeyPayload", {"id"}},
    {"import_synced_key", sync::import_synced_key, "null", {"payload"}},
    {"get_local_data", sync::get_local_data, "LocalData"},
    {"upsert_local_groups", sync::upsert_local_groups, "null", {"groups"}},
    {"upsert_local_hosts", sync::upsert_local_hosts, "null", {"hosts"}},
};

}  // namespace

std::span<const CommandEntry> command_table() {
  return kCommands;
}

const CommandEntry* find_command(std::string_view name) {
  // A linear scan in table order; if a name were listed twice, the first entry would win and the
  // second would never be reached.
  auto it = std::find_if(std::begin(kCommands), std::end(kCommands),
                         [&](const CommandEntry& e) { return e.name == name; });
  return it == std::end(kCommands) ? nullptr : &*it;
}

// Runs the body in the calling thread. An error that the body returns passes through unchanged and
// is not logged here; only exceptions get the "Command ... failed" text.
CommandResult answer_command(const CommandEntry& entry, CommandContext& ctx) {
  // Writes the same text to stderr and into the answer. An exception saying "disk full" in
  // create_host gives "Command create_host failed: disk full".
  const auto failed = [&](std::string_view why) {
    std::cerr << "Command " << entry.name << " failed: " << why << "\n";
    return fail("Command " + std::string(entry.name) + " failed: " + std::string(why));
  };
  // An exception leaving this function would skip the respond call in run_command and leave the
  // page without an answer.
  try {
    CommandResult answer = entry.body(ctx);
    // Also when the body went on past the failed read.
    if (const auto& key = ctx.args.undeclared_read()) {
      // The body's own answer is dropped even if it succeeded, but changes the body has already
      // made are not undone.
      return fail(undeclared_argument_text(entry.name, *key));
    }
    return answer;
  } catch (const std::exception& e) {
    // A body that throws is answered with the exception's text even if it had read an undeclared
    // key, since the check above is then skipped.
    return failed(e.what());
  } catch (...) {
    // Reached by thrown values not derived from std::exception, which offer no text to report.
    return failed("unknown exception");
  }
}

}  // namespace tarvix
