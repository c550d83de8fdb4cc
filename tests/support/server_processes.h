// What the loopback test servers share: the login user, the wait for their port, and the
// ending of a server with every process it started.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"

namespace tarvix::testing {

// A file's whole content; empty when it cannot be read.
std::string read_text_file(const std::filesystem::path& path);
// Makes the login user of the test servers once per machine, with its password; serialised
// across test processes.
void ensure_test_user();
// Whether a TCP connection to 127.0.0.1:`port` is accepted now.
bool port_accepts(std::uint16_t port);
// The live (not zombie) processes below `root`.
std::vector<pid_t> descendants(pid_t root);
// Kills `root` and everything below it; nothing escapes by being re-parented meanwhile.
void kill_tree(platform::ChildProcess& root);
// Starts a server with its standard error in `log_file` and waits until it accepts on
// `port`; none when it exits first or does not listen within 10 s (it is stopped then).
// Throws when it cannot be started at all.
std::optional<platform::ChildProcess> start_listening_server(const std::vector<std::string>& argv,
                                                             const std::filesystem::path& log_file,
                                                             std::uint16_t port);

}  // namespace tarvix::testing
