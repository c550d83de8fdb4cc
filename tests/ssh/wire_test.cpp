// What a session puts on the wire, as the server's own debug log records it: the client's
// algorithm proposal, its channel limits and its re-keying.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "support/ssh_test_env.h"

namespace tarvix::testing {
namespace {

// The client's key-exchange proposals in the server's log, one map of name to list each.
std::vector<std::map<std::string, std::string>> client_proposals(const std::string& log) {
  std::vector<std::map<std::string, std::string>> proposals;
  std::istringstream lines(log);
  std::string line;
  std::map<std::string, std::string>* current = nullptr;
  while (std::getline(lines, line)) {
    if (line.ends_with("\r")) line.pop_back();
    if (line.ends_with(" [preauth]")) line.resize(line.size() - 10);
    if (line.find("peer client KEXINIT proposal") != std::string::npos) {
      current = &proposals.emplace_back();
      continue;
    }
    if (line.find("KEXINIT proposal") != std::string::npos) current = nullptr;
    const auto prefix = line.find("debug2: ");
    const auto colon = line.find(": ", prefix + 8);
    if (!current || prefix == std::string::npos || colon == std::string::npos) continue;
    const std::string name = line.substr(prefix + 8, colon - prefix - 8);
    if (current->count(name)) continue;
    (*current)[name] = line.substr(colon + 2);
  }
  return proposals;
}

SshdOptions debug_server() {
  SshdOptions o;
  o.debug_log = true;
  return o;
}

TEST(Wire, TheClientProposesTheProgramsAlgorithmsAndPacketSize) {
  SshTestEnv env(debug_server());
  env.trust_server_key();
  auto id = env.start_direct(password_login());
  ASSERT_TRUE(env.wait_status(id, "connected"));
  env.disconnect(id);
  ASSERT_TRUE(env.wait_no_server_sessions());
  const std::string log = env.server().log();

  auto proposals = client_proposals(log);
  ASSERT_EQ(proposals.size(), 1u) << log;
  auto& offered = proposals[0];
  // libssh adds its own client markers to the key-exchange list.
  EXPECT_EQ(offered["KEX algorithms"],
            "curve25519-sha256,curve25519-sha256@libssh.org,diffie-hellman-group16-sha512,"
            "diffie-hellman-group14-sha256,ext-info-c,kex-strict-c-v00@openssh.com");
  EXPECT_EQ(offered["host key algorithms"],
            "ssh-ed25519,ecdsa-sha2-nistp256,ecdsa-sha2-nistp521,rsa-sha2-256,rsa-sha2-512");
  const std::string ciphers =
      "chacha20-poly1305@openssh.com,aes256-gcm@openssh.com,aes256-ctr,aes192-ctr,aes128-ctr";
  EXPECT_EQ(offered["ciphers ctos"], ciphers);
  EXPECT_EQ(offered["ciphers stoc"], ciphers);
  const std::string macs =
      "hmac-sha2-512-etm@openssh.com,hmac-sha2-256-etm@openssh.com,hmac-sha2-512,hmac-sha2-256,"
      "hmac-sha1-etm@openssh.com,hmac-sha1";
  EXPECT_EQ(offered["MACs ctos"], macs);
  EXPECT_EQ(offered["MACs stoc"], macs);
  EXPECT_EQ(offered["compression ctos"], "none,zlib,zlib@openssh.com");
  EXPECT_EQ(offered["compression stoc"], "none,zlib,zlib@openssh.com");

  // Shell and SFTP channels, each with a maximum packet of 32,768 bytes.
  std::size_t opened = 0;
  for (std::size_t at = log.find("ctype session"); at != std::string::npos;
       at = log.find("ctype session", at + 1)) {
    const std::string line = log.substr(at, log.find('\n', at) - at);
    EXPECT_NE(line.find(" max 32768"), std::string::npos) << line;
    ++opened;
  }
  EXPECT_EQ(opened, 2u) << log;
  // No keep-alive requests.
  EXPECT_EQ(log.find("keepalive@openssh.com"), std::string::npos);
}

TEST(Wire, TheConnectionReKeysAtItsLimits) {
  struct Case {
    const char* name;
    std::uint64_t rekey_bytes;
    std::chrono::seconds rekey_after;
  };
  const Case cases[] = {
      {"after 256 KiB", 256 * 1024, std::chrono::seconds(3600)},
      {"after 1 second", 1073741824, std::chrono::seconds(1)},
  };
  for (const auto& c : cases) {
    auto timings = fast_timings();
    timings.rekey_bytes = c.rekey_bytes;
    timings.rekey_after = c.rekey_after;
    SshTestEnv env(debug_server(), timings);
    env.trust_server_key();
    auto id = env.start_direct(password_login());
    ASSERT_TRUE(env.wait_status(id, "connected")) << c.name;
    // On a slow machine the time limit may already have passed once.
    const std::size_t before = client_proposals(env.server().log()).size();
    ASSERT_GE(before, 1u) << c.name;
    std::this_thread::sleep_for(1500ms);
    // 1 MB of output, then a short command on the re-keyed connection.
    auto big = env.harness().invoke(
        "exec_ssh_command",
        {{"sessionId", id}, {"command", "head -c 1000000 /dev/zero | tr '\\0' a"}});
    ASSERT_TRUE(big) << c.name << ": " << big.error();
    EXPECT_EQ(nlohmann::json::parse(big->text).get<std::string>().size(), 1000000u) << c.name;
    auto small =
        env.harness().invoke("exec_ssh_command", {{"sessionId", id}, {"command", "echo ok"}});
    ASSERT_TRUE(small) << c.name << ": " << small.error();
    EXPECT_EQ(small->text, "\"ok\\n\"") << c.name;
    EXPECT_GT(client_proposals(env.server().log()).size(), before) << c.name << ": no re-key";
    env.disconnect(id);
  }
}

}  // namespace
}  // namespace tarvix::testing
