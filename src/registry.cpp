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

constexpr CommandEntry kCommands[] = {
    {"initialize_user_session", commands::initialize_user_session},
    {"clear_user_session", commands::clear_user_session},
    {"connect_ssh", commands::connect_ssh},
    {"disconnect_ssh", commands::disconnect_ssh},
    {"send_terminal_input", commands::send_terminal_input},
    {"resize_terminal", commands::resize_terminal},
    {"exec_ssh_command", commands::exec_ssh_command},
    {"respond_host_key_verification", commands::respond_host_key_verification},
    {"authenticate_biometrics_desktop", commands::authenticate_biometrics_desktop},
    {"sftp_list", commands::sftp_list},
    {"sftp_mkdir", commands::sftp_mkdir},
    {"sftp_delete_file", commands::sftp_delete_file},
    {"sftp_delete_dir", commands::sftp_delete_dir},
    {"sftp_rename", commands::sftp_rename},
    {"sftp_upload_file", commands::sftp_upload_file},
    {"sftp_download_file", commands::sftp_download_file},
    {"sftp_read_file", commands::sftp_read_file},
    {"sftp_write_file", commands::sftp_write_file},
    {"get_groups_tree", commands::get_groups_tree},
    {"create_group", commands::create_group},
    {"update_group", commands::update_group},
    {"delete_group", commands::delete_group},
    {"move_group", commands::move_group},
    {"create_host", commands::create_host},
    {"update_host", commands::update_host},
    {"delete_host", commands::delete_host},
    {"move_host", commands::move_host},
    {"get_ssh_keys", commands::get_ssh_keys},
    {"create_ssh_key", commands::create_ssh_key},
    {"update_ssh_key", commands::update_ssh_key},
    {"delete_ssh_key", commands::delete_ssh_key},
    {"has_credential", commands::has_credential},
    {"store_credential", commands::store_credential},
    {"delete_credential", commands::delete_credential},
    {"get_sync_key", commands::get_sync_key},
    {"set_sync_key", commands::set_sync_key},
    {"generate_sync_key", commands::generate_sync_key},
    {"prepare_hosts_for_sync", commands::prepare_hosts_for_sync},
    {"decrypt_synced_hosts", commands::decrypt_synced_hosts},
    {"prepare_key_for_sync", commands::prepare_key_for_sync},
    {"import_synced_key", commands::import_synced_key},
    {"get_local_data", commands::get_local_data},
    {"upsert_local_groups", commands::upsert_local_groups},
    {"upsert_local_hosts", commands::upsert_local_hosts},
};

}  // namespace

std::span<const CommandEntry> command_table() {
  return kCommands;
}

const CommandEntry* find_command(std::string_view name) {
  auto it = std::find_if(std::begin(kCommands), std::end(kCommands),
                         [&](const CommandEntry& e) { return e.name == name; });
  return it == std::end(kCommands) ? nullptr : &*it;
}

CommandResult answer_command(const CommandEntry& entry, CommandContext& ctx) {
  const auto failed = [&](std::string_view why) {
    std::cerr << "Command " << entry.name << " failed: " << why << "\n";
    return fail("Command " + std::string(entry.name) + " failed: " + std::string(why));
  };
  try {
    return entry.body(ctx);
  } catch (const std::exception& e) {
    return failed(e.what());
  } catch (...) {
    return failed("unknown exception");
  }
}

}  // namespace tarvix
