// Where the authentication client keeps its state between runs.
#pragma once

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace tarvix::auth {

// Frontend API objects keep the key order the service gave them.
using ApiObject = nlohmann::ordered_json;

class ClientStore {
 public:
  virtual ~ClientStore() = default;
  virtual std::string debug_form() const = 0;
  virtual void set(const std::string& key, const ApiObject& value) = 0;
  virtual std::optional<ApiObject> get(const std::string& key) const = 0;
  virtual bool has(const std::string& key) const = 0;
  // True when a value was removed.
  virtual bool remove(const std::string& key) = 0;
};

// Keeps the state in memory only.
class MemoryClientStore : public ClientStore {
 public:
  std::string debug_form() const override { return "MemoryClientStore"; }
  void set(const std::string& key, const ApiObject& value) override {
    std::lock_guard lk(m_);
    entries_[key] = value;
  }
  std::optional<ApiObject> get(const std::string& key) const override {
    std::lock_guard lk(m_);
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
  }
  bool has(const std::string& key) const override {
    std::lock_guard lk(m_);
    return entries_.contains(key);
  }
  bool remove(const std::string& key) override {
    std::lock_guard lk(m_);
    return entries_.erase(key) > 0;
  }

 private:
  mutable std::mutex m_;
  std::map<std::string, ApiObject> entries_;
};

}  // namespace tarvix::auth
