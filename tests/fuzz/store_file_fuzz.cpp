// A store file of any content: it is refused or read; what is read nests no deeper than
// the limit, every value can be taken out, and a save writes a file that reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <utility>
#include <vector>

#include "fuzz/nesting_depth.h"
#include "shell/plugins/store_plugin.h"
#include "support/memory_credential_store.h"

namespace {

using tarvix::shell::StoreValue;

// A data folder of its own for the run, in memory when it can be (each save syncs).
struct Folder {
  Folder() {
    const std::filesystem::path memory = "/dev/shm";
    std::filesystem::path base =
        (std::filesystem::is_directory(memory) ? memory : std::filesystem::temp_directory_path()) /
        "tarvix-fuzz-XXXXXX";
    std::string name = base.string();
    if (!mkdtemp(name.data())) std::abort();
    path = name;
    // The dropped values' lines would flood the run's log.
    std::cerr.setstate(std::ios::failbit);
  }
  ~Folder() { std::filesystem::remove_all(path); }
  std::filesystem::path path;
  tarvix::testing::MemoryCredentialStore secrets;
};

// Every value of the store, by the keys of the file as it was read.
StoreValue read_all(tarvix::shell::KeyValueStore& store, const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const StoreValue keys = StoreValue::parse(in, nullptr, false);
  StoreValue all = StoreValue::object();
  if (!keys.is_object()) return all;
  for (const auto& [key, value] : keys.items()) {
    if (!store.has(key)) continue;
    auto got = store.get(key);
    if (got && *got) all[key] = std::move(**got);
  }
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Folder folder;
  const std::filesystem::path file = folder.path / "clerk-store";
  std::filesystem::remove(file);
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  StoreValue first;
  {
    tarvix::shell::StoreCollection stores(folder.path, folder.secrets);
    auto store = stores.open("clerk-store", std::chrono::milliseconds(0));
    if (!store) return 0;
    if (!(*store)->save()) std::abort();
    first = read_all(**store, file);
    // The values, one level below the object that holds them.
    if (tarvix::fuzz::nesting_depth(first) > tarvix::shell::kMaxStoreValueDepth + 1) std::abort();
  }
  tarvix::shell::StoreCollection again(folder.path, folder.secrets);
  auto reopened = again.open("clerk-store", std::chrono::milliseconds(0));
  if (!reopened || read_all(**reopened, file) != first) std::abort();
  return 0;
}
