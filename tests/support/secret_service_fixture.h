// A real Secret Service for tests: a private session bus with an unlocked
// gnome-keyring-daemon on it. While it runs, this process's DBUS_SESSION_BUS_ADDRESS
// points at the private bus; everything is stopped and restored at the end.
// A process keeps its first session-bus connection for good, so use one fixture per test
// process (ctest runs every test case alone).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "runtime/result.h"

namespace tarvix::testing {

class SecretServiceFixture {
 public:
  SecretServiceFixture() = default;
  ~SecretServiceFixture();
  SecretServiceFixture(const SecretServiceFixture&) = delete;
  SecretServiceFixture& operator=(const SecretServiceFixture&) = delete;

  // Starts the bus and the keyring and waits until the default collection exists.
  Status start();
  // Stops the keyring and the bus (also done by the destructor); the environment stays
  // pointed at the now dead bus until destruction.
  void stop();

  const std::string& bus_address() const { return bus_address_; }

  // Locks the default collection, as the user's screen lock would.
  Status lock_default_collection();

  // Runs a program with the fixture's environment and answers its standard output
  // (an error when it cannot start or exits non-zero).
  Result<std::string> run(const std::vector<std::string>& argv) const;

 private:
  Status wait_until_ready();
  Result<std::string> default_collection_path();
  std::vector<std::string> child_environment() const;

  std::filesystem::path dir_;
  std::string bus_address_;
  pid_t bus_pid_ = -1;
  pid_t keyring_pid_ = -1;
  std::optional<std::string> saved_bus_address_;
  std::optional<std::string> saved_at_spi_address_;
  bool env_set_ = false;
};

}  // namespace tarvix::testing
