/*
 * Holds JSON stores in memory and writes each back to its file once changes settle.
 * StoreCollection::open loads a file and hands out one shared KeyValueStore; set and remove change
 * the map, call the listeners and set a due time, and the store's own thread saves when that time
 * has passed. In a store, m_ guards the entries and save_m_ the schedule, and neither is held
 * while the file is written.
 */
#include "shell/plugins/store_plugin.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

#include "json/nesting.h"
#include "runtime/private_files.h"

namespace tarvix::shell {

namespace {

std::string system_error_text(int err) {
  return std::strerror(err);
}

// Parses the file's text without building any value nested deeper than
// kMaxStoreValueDepth; the keys of the top-level members that held one go to `deep`.
StoreValue parse_cutting_deep_values(const std::string& text, std::set<std::string>& deep) {
  using Event = StoreValue::parse_event_t;
  std::string member;
  // Depth 0 is the file's object, 1 a member's value.
  auto keep = [&](int depth, Event event, StoreValue& parsed) {
    if (depth == 1 && event == Event::key) {
      member = parsed.get<std::string>();
    } else if ((event == Event::object_start || event == Event::array_start) &&
               static_cast<std::size_t>(depth) > kMaxStoreValueDepth) {
      // Refusing the container here keeps its contents from being built but leaves the member
      // incomplete, so its key is noted for parse_entries to erase. With the limit of 64, a list
      // at depth 64 is kept and one at depth 65 refused.
      deep.insert(member);
      return false;
    }
    return true;
  };
  return StoreValue::parse(text, keep, false);
}

// The file's object; a member nested too deeply is dropped with a line naming its key.
StoreValue parse_entries(const std::filesystem::path& file, const std::string& text) {
  // The file's own object is one level more than its values.
  if (!json::nests_deeper_than(text, kMaxStoreValueDepth + 1)) {
    return StoreValue::parse(text, nullptr, false);
  }
  std::set<std::string> deep;
  StoreValue parsed = parse_cutting_deep_values(text, deep);
  // Broken text or a non-object goes back as it is for load_entries to report; erasing by key
  // needs an object.
  if (!parsed.is_object()) return parsed;
  for (const auto& key : deep) {
    parsed.erase(key);
    std::cerr << "Dropped the value of "
              << StoreValue(key).dump(-1, ' ', false, StoreValue::error_handler_t::replace)
              << " in store " << file.string() << ": it nests more than " << kMaxStoreValueDepth
              << " levels deep\n";
  }
  return parsed;
}

Result<StoreValue> load_entries(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    int err = errno;
    // No file (or no folder to hold one): an empty store.
    if (err == ENOENT || err == ENOTDIR) return StoreValue::object();
    // Other errors fail the load instead of giving an empty store, whose next save would replace
    // the existing file.
    return fail("Failed to read store " + file.string() + ": " + system_error_text(err));
  }
  std::stringstream text;
  text << in.rdbuf();
  if (in.bad()) return fail("Failed to read store " + file.string());
  StoreValue parsed = parse_entries(file, text.str());
  if (parsed.is_discarded() || !parsed.is_object()) {
    return fail("Failed to read store " + file.string() + ": not a JSON object");
  }
  return parsed;
}

// The text goes to a temporary file beside the target, which is then renamed over it, so a reader
// finds the old file or the whole new one. The temporary name is fixed, so writes to one file must
// not overlap; save holds write_m_ for that.
Status write_file_atomically(const std::filesystem::path& file, const std::string& text) {
  if (auto made = create_private_dirs(file.parent_path()); !made) {
    return fail("Failed to save store " + file.string() + ": " + made.error());
  }
  const std::string temp = file.string() + ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kPrivateFileMode);
  if (fd < 0)
    return fail("Failed to save store " + file.string() + ": " + system_error_text(errno));
  // A leftover of an earlier save keeps its own mode otherwise.
  ::fchmod(fd, kPrivateFileMode);
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close and unlink can change errno, so it is kept first.
      int err = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      return fail("Failed to save store " + file.string() + ": " + system_error_text(err));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    ::unlink(temp.c_str());
    return fail("Failed to save store " + file.string() + ": " + system_error_text(errno));
  }
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return fail("Failed to save store " + file.string() + ": " + system_error_text(err));
  }
  return {};
}

}  // namespace

// The saver thread starts here and uses the other members at once, so saver_ has to stay the last
// member declared.
KeyValueStore::KeyValueStore(std::filesystem::path file, std::chrono::milliseconds auto_save,
                             StoreValue entries, std::shared_ptr<ValueSealer> sealer)
    : file_(std::move(file)),
      auto_save_(auto_save),
      sealer_(std::move(sealer)),
      entries_(std::move(entries)),
      saver_([this] { save_loop(); }) {}

// Setting stopping_ under save_m_ keeps the saver from missing the wake-up between its check and
// its wait. A pending change is written without the rest of its delay before join returns.
KeyValueStore::~KeyValueStore() {
  {
    std::lock_guard lk(save_m_);
    stopping_ = true;
  }
  save_cv_.notify_all();
  saver_.join();
}

Status KeyValueStore::set(const std::string& key, const StoreValue& value, Protection protection) {
  StoreValue kept = value;
  if (protection == Protection::sealed) {
    // The value's JSON text is sealed, so get can parse it back to the same type: the number 5
    // comes back as a number, not a string.
    TRY_ASSIGN(std::string sealed,
               sealer_->seal(value.dump(-1, ' ', false, StoreValue::error_handler_t::replace)));
    kept = std::move(sealed);
  }
  {
    std::lock_guard lk(m_);
    entries_[key] = std::move(kept);
  }
  changed(key, value);
  return {};
}

// Works on a copy, so m_ is free while the sealer fetches its key, perhaps from the credential
// store.
Result<std::optional<StoreValue>> KeyValueStore::get(const std::string& key) const {
  StoreValue stored;
  {
    std::lock_guard lk(m_);
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::optional<StoreValue>();
    stored = *it;
  }
  if (!stored.is_string() || !ValueSealer::is_sealed(stored.get_ref<const std::string&>())) {
    return std::optional<StoreValue>(std::move(stored));
  }
  TRY_ASSIGN(std::string plain, sealer_->open(stored.get_ref<const std::string&>()));
  StoreValue opened = StoreValue::parse(plain, nullptr, false);
  if (opened.is_discarded()) return fail("The sealed value is damaged");
  return std::optional<StoreValue>(std::move(opened));
}

bool KeyValueStore::has(const std::string& key) const {
  std::lock_guard lk(m_);
  return entries_.contains(key);
}

bool KeyValueStore::remove(const std::string& key) {
  {
    std::lock_guard lk(m_);
    if (entries_.erase(key) == 0) return false;
  }
  changed(key, std::nullopt);
  return true;
}

void KeyValueStore::on_change(ChangeListener listener) {
  std::lock_guard lk(m_);
  listeners_.push_back(std::move(listener));
}

// Must be called without m_, which it takes itself. Listeners run on the caller's thread from a
// copy of the list, so they may call back into the store. Each change replaces the due time: with
// a delay of 100 ms, changes at 0 and 60 ms lead to one write at about 160 ms.
void KeyValueStore::changed(const std::string& key, const std::optional<StoreValue>& value) {
  std::vector<ChangeListener> listeners;
  {
    std::lock_guard lk(m_);
    listeners = listeners_;
  }
  for (auto& l : listeners) l(key, value);
  {
    std::lock_guard lk(save_m_);
    save_due_ = std::chrono::steady_clock::now() + auto_save_;
  }
  save_cv_.notify_all();
}

Status KeyValueStore::save() {
  std::string text;
  {
    std::lock_guard lk(m_);
    text = entries_.dump(2, ' ', false, StoreValue::error_handler_t::replace);
  }
  std::lock_guard write_lock(write_m_);
  return write_file_atomically(file_, text);
}

void KeyValueStore::save_loop() {
  using Clock = std::chrono::steady_clock;
  std::unique_lock lk(save_m_);
  for (;;) {
    save_cv_.wait(lk, [&] { return stopping_ || save_due_.has_value(); });
    if (!save_due_) return;  // stopping with nothing to write
    if (!stopping_) {
      const auto due = *save_due_;
      // The predicate reads the current due time, not the copy: if a change moved it from 100 to
      // 160 ms, the wait ends at 100 with false and starts again. It is also false once flush has
      // taken the due time.
      bool run_out = save_cv_.wait_until(
          lk, due, [&] { return stopping_ || (save_due_ && Clock::now() >= *save_due_); });
      if (!run_out) continue;  // a change restarted the wait
    }
    // Cleared before writing, so a change made during the write sets a new due time and gets its
    // own write.
    save_due_.reset();
    saving_ = true;
    lk.unlock();
    if (auto saved = save(); !saved) std::fprintf(stderr, "%s\n", saved.error().c_str());
    lk.lock();
    saving_ = false;
    save_cv_.notify_all();
  }
}

Status KeyValueStore::flush() {
  {
    std::unique_lock lk(save_m_);
    save_cv_.wait(lk, [&] { return !saving_; });
    if (!save_due_) return {};
    // Taking the due time over keeps the saver thread from writing the same change again.
    save_due_.reset();
  }
  save_cv_.notify_all();
  return save();
}

StoreCollection::StoreCollection(std::filesystem::path data_dir, platform::CredentialStore& secrets)
    : data_dir_(std::move(data_dir)), sealer_(std::make_shared<ValueSealer>(secrets)) {}

Result<std::shared_ptr<KeyValueStore>> StoreCollection::open(const std::string& path,
                                                             std::chrono::milliseconds auto_save) {
  const std::filesystem::path file = data_dir_ / path;
  // Held through the load, so two calls for one path cannot create two stores. Later calls get the
  // store with the delay of its first opening; a failed load is not kept, so the next call reads
  // the file again.
  std::lock_guard lk(m_);
  if (auto it = stores_.find(file); it != stores_.end()) return it->second;
  TRY_ASSIGN(auto entries, load_entries(file));
  auto store = std::make_shared<KeyValueStore>(file, auto_save, std::move(entries), sealer_);
  stores_.emplace(file, store);
  return store;
}

void StoreCollection::flush_all() {
  std::vector<std::shared_ptr<KeyValueStore>> open;
  {
    std::lock_guard lk(m_);
    for (const auto& [file, store] : stores_) open.push_back(store);
  }
  for (const auto& store : open) {
    if (auto flushed = store->flush(); !flushed)
      std::fprintf(stderr, "%s\n", flushed.error().c_str());
  }
}

Status StorePlugin::setup(AppHandle& app) {
  app.manage(std::make_shared<StoreCollection>(app.data_dir(), secrets_));
  return {};
}

}  // namespace tarvix::shell
