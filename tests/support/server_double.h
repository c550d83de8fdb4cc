// The SSH server doubles of fixtures/bin, started the way their tests need them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.h"
#include "runtime/result.h"
#include "support/ssh_test_env.h"
#include "support/sshd_server.h"

namespace tarvix::testing {

// Starts fixtures/bin/<program> with `args` and returns once it has printed its "ready" line
// (it listens then); throws when it does not start within 10 s.
platform::ChildProcess start_server_double(const std::string& program,
                                           const std::vector<std::string>& args);

// The base64 blob of an OpenSSH public key file.
std::string public_key_blob(const std::filesystem::path& pub);

// A stored host for the double on 127.0.0.1:`port`, with a password and the Ed25519 key of
// `ed25519_pub` trusted already, so that a session connects without a question; its id.
Result<std::string> add_trusted_double_host(SshTestEnv& env, std::uint16_t port,
                                            const std::filesystem::path& ed25519_pub);

}  // namespace tarvix::testing
