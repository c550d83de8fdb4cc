// The key-value store plugin "store": named stores kept in memory and saved as JSON
// files in the data folder, each write coming after the store's auto-save delay.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/credential_store.h"
#include "shell/plugin.h"
#include "shell/plugins/store_sealing.h"

namespace tarvix::shell {

// Store values keep the order of their object keys.
using StoreValue = nlohmann::ordered_json;

// A value in a store file nests at most this deep (the file's own object not counted); a
// deeper one is dropped on loading, before anything recursive touches it. What the program
// stores nests far less deeply.
inline constexpr std::size_t kMaxStoreValueDepth = 64;

// How a value is kept at rest.
enum class Protection { plain, sealed };

// One store: an in-memory map, saved to its file after the last change plus the delay.
class KeyValueStore {
 public:
  using ChangeListener =
      std::function<void(const std::string& key, const std::optional<StoreValue>& value)>;

  KeyValueStore(std::filesystem::path file, std::chrono::milliseconds auto_save, StoreValue entries,
                std::shared_ptr<ValueSealer> sealer);
  // Writes a change that is still waiting for its delay.
  ~KeyValueStore();
  KeyValueStore(const KeyValueStore&) = delete;
  KeyValueStore& operator=(const KeyValueStore&) = delete;

  // Stores a copy of `value` under `key`, sealed at rest when asked; announces the change
  // and restarts the auto-save wait. A value that cannot be sealed is not stored at all.
  Status set(const std::string& key, const StoreValue& value,
             Protection protection = Protection::plain);
  // A copy of the value, unsealed; none when absent. Fails when a sealed value cannot be
  // opened.
  Result<std::optional<StoreValue>> get(const std::string& key) const;
  bool has(const std::string& key) const;
  // True when a value was removed; only then is the change announced and saved.
  bool remove(const std::string& key);
  // Called after every change, outside the store's lock.
  void on_change(ChangeListener listener);

  // Writes the file now (atomically, readable by the user alone).
  Status save();
  // Writes now a change still waiting for its delay, after any write already under way;
  // with nothing waiting, writes nothing.
  Status flush();
  const std::filesystem::path& file() const { return file_; }

 private:
  void changed(const std::string& key, const std::optional<StoreValue>& value);
  void save_loop();

  const std::filesystem::path file_;
  const std::chrono::milliseconds auto_save_;
  std::shared_ptr<ValueSealer> sealer_;

  mutable std::mutex m_;  // guards entries_ and listeners_
  StoreValue entries_;
  std::vector<ChangeListener> listeners_;

  std::mutex save_m_;  // guards the auto-save schedule
  std::condition_variable save_cv_;
  std::optional<std::chrono::steady_clock::time_point> save_due_;
  bool saving_ = false;  // the auto-save is writing
  bool stopping_ = false;
  std::mutex write_m_;  // one file write at a time
  std::thread saver_;
};

// Every store opened in the process, by path. Managed state of the application.
class StoreCollection {
 public:
  StoreCollection(std::filesystem::path data_dir, platform::CredentialStore& secrets);

  // The open store of that path, or the store loaded from its file (a missing file gives
  // an empty store). Fails with the reason when the file cannot be read. A value nested
  // deeper than kMaxStoreValueDepth is left out, with a line on standard error naming its
  // key; the rest of the file is read.
  Result<std::shared_ptr<KeyValueStore>> open(const std::string& path,
                                              std::chrono::milliseconds auto_save);

  // Flushes every open store, so that no change waits past the process's end; a store that
  // cannot be written gets a line on standard error.
  void flush_all();

 private:
  std::filesystem::path data_dir_;
  std::shared_ptr<ValueSealer> sealer_;
  std::mutex m_;
  std::map<std::filesystem::path, std::shared_ptr<KeyValueStore>> stores_;
};

class StorePlugin : public Plugin {
 public:
  // The credential store holds the key that seals protected values; it outlives the plugin.
  explicit StorePlugin(platform::CredentialStore& secrets) : secrets_(secrets) {}
  std::string name() const override { return "store"; }
  // Registers the StoreCollection of the application's data folder.
  Status setup(AppHandle& app) override;

 private:
  platform::CredentialStore& secrets_;
};

}  // namespace tarvix::shell
