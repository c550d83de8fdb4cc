// The key-value store: loading, the debounced auto-save, sealed values at rest.
#include "shell/plugins/store_plugin.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "support/backend_harness.h"
#include "support/memory_credential_store.h"

namespace tarvix {
namespace {

using namespace std::chrono_literals;
using shell::KeyValueStore;
using shell::Protection;
using shell::StoreCollection;
using shell::StoreValue;
using testing::MemoryCredentialStore;
using testing::TempDir;

// Exercises the key-value store on a temporary folder, with an in-memory credential store standing
// in for the keyring. Tests open a store through a StoreCollection, change values and then look at
// the file itself, either by polling for the expected content or by counting renames into the
// folder. A second collection on the same folder shows what survives on disk, since it starts
// without the first one's memory. This delay is the debounce that most waits here are measured
// against, so a wait of twice its length is taken as proof that no write was pending.
constexpr auto kDelay = 500ms;
// Long enough that only a store that never writes misses it.
constexpr auto kWriteLimit = 20s;

// Binary mode keeps the bytes as they are on disk. A missing file gives an empty string, not an
// error.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The file's value once a write has put `expected` there, else the last value seen by the limit.
std::optional<StoreValue> written_value(const std::filesystem::path& p,
                                        const StoreValue& expected) {
  std::optional<StoreValue> seen;
  for (const auto limit = std::chrono::steady_clock::now() + kWriteLimit;
       std::chrono::steady_clock::now() < limit; std::this_thread::sleep_for(20ms)) {
    // Before the first write there is no file, and parsing empty text would throw instead of
    // letting the loop go on.
    if (!std::filesystem::exists(p)) continue;
    seen = StoreValue::parse(read_file(p));
    if (seen == expected) break;
  }
  return seen;
}

// Counts the completed writes of one file in a folder (each write renames a finished
// temporary file into place).
class WriteCounter {
 public:
  // The folder is created first because inotify can only watch a path that exists. Counting starts
  // here, so renames made earlier are not seen.
  WriteCounter(const std::filesystem::path& dir, std::string name) : name_(std::move(name)) {
    std::filesystem::create_directories(dir);
    // Non-blocking, so that count() can drain the queue and return instead of waiting for the next
    // event.
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    inotify_add_watch(fd_, dir.c_str(), IN_MOVED_TO);
  }
  ~WriteCounter() { ::close(fd_); }
  // Drains the events queued so far and adds them to a running total, so a repeated call returns
  // the same number unless more writes came in between.
  int count() {
    // Events are read in place through a cast pointer, so the buffer needs the alignment of
    // inotify_event.
    alignas(inotify_event) char buf[4096];
    for (;;) {
      ssize_t n = ::read(fd_, buf, sizeof buf);
      // An empty queue makes the read fail with -1, which is the normal way out of the loop.
      if (n <= 0) break;
      for (char* p = buf; p < buf + n;) {
        auto* e = reinterpret_cast<inotify_event*>(p);
        // The name is compared up to its terminating zero, so padding after it does not matter.
        // Temporary files and other stores in the folder have other names and are not counted.
        if (e->len && name_ == e->name) ++count_;
        // Records vary in length: the fixed header is followed by len bytes of padded name, and
        // both must be skipped to land on the next record.
        p += sizeof(inotify_event) + e->len;
      }
    }
    return count_;
  }

 private:
  std::string name_;
  int fd_;
  int count_ = 0;
};

class StoreTest : public ::testing::Test {
 protected:
  std::filesystem::path data() const { return dir_.path() / "data"; }
  // A failed open is recorded as a test failure but does not stop the test; the caller then gets a
  // null pointer.
  std::shared_ptr<KeyValueStore> open_store(StoreCollection& stores) {
    auto opened = stores.open("clerk-store", kDelay);
    EXPECT_TRUE(opened) << (opened ? "" : opened.error());
    return opened ? *opened : nullptr;
  }
  TempDir dir_;
  // Shared by the collections of one test, so a reopened collection finds the sealing key that an
  // earlier one left here.
  MemoryCredentialStore secrets_;
};

TEST_F(StoreTest, MissingFileGivesAnEmptyStoreWrittenOnlyAfterTheFirstChange) {
  StoreCollection stores(data(), secrets_);
  auto store = open_store(stores);
  EXPECT_FALSE(store->has("a"));
  // There are two layers: the lookup itself succeeds, and the optional inside it is empty because
  // the key is absent.
  EXPECT_FALSE(store->get("a")->has_value());
  // A full second, twice the delay, so a write scheduled merely by opening would have shown up.
  std::this_thread::sleep_for(2 * kDelay);
  EXPECT_FALSE(std::filesystem::exists(data() / "clerk-store"));

  const auto changed_at = std::chrono::steady_clock::now();
  ASSERT_TRUE(store->set("a", 1));
  std::this_thread::sleep_for(kDelay / 2);
  // Judged only when this thread woke before the delay was over.
  const bool early = std::chrono::steady_clock::now() - changed_at < kDelay;
  if (early) {
    EXPECT_FALSE(std::filesystem::exists(data() / "clerk-store")) << "written before the delay";
  }
  const StoreValue expected({{"a", 1}});
  EXPECT_EQ(written_value(data() / "clerk-store", expected), expected);
}

TEST_F(StoreTest, SameStoreForTheSamePath) {
  StoreCollection stores(data(), secrets_);
  // The pointers are compared, not the contents: two objects for one path would each save their
  // own values over the same file.
  EXPECT_EQ(open_store(stores), open_store(stores));
}

TEST_F(StoreTest, ABurstOfChangesGivesOneWrite) {
  StoreCollection stores(data(), secrets_);
  auto store = open_store(stores);
  // Created before the first change, so that no write of the burst can slip past it.
  WriteCounter writes(data(), "clerk-store");
  const auto began = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(store->set("k" + std::to_string(i), i));
    // About 62 ms a round, so the three pauses add up to under 190 ms and the burst normally fits
    // well inside the 500 ms delay.
    std::this_thread::sleep_for(kDelay / 8);
  }
  EXPECT_TRUE(store->remove("k0"));
  const bool one_burst = std::chrono::steady_clock::now() - began < kDelay;
  const StoreValue expected({{"k1", 1}, {"k2", 2}});
  EXPECT_EQ(written_value(data() / "clerk-store", expected), expected);
  // A second write would come a delay after the first.
  std::this_thread::sleep_for(2 * kDelay);
  // Judged only when the changes came within one delay on this machine.
  if (one_burst) {
    EXPECT_EQ(writes.count(), 1);
  }
}

TEST_F(StoreTest, FlushingWritesEveryChangeStillInsideItsDelayAndNothingElse) {
  StoreCollection stores(data(), secrets_);
  // Delays that no wait of this test reaches.
  auto waiting = *stores.open("clerk-store", 1h);
  auto removed = *stores.open("removed-store", 1h);
  ASSERT_TRUE(stores.open("untouched-store", 1h));
  ASSERT_TRUE(waiting->set("header", "set just before the end", Protection::sealed));
  ASSERT_TRUE(removed->set("gone", 1));
  // Saving at once puts "gone" on disk, so the removal that follows is a change still waiting. The
  // flush must replace the file with an empty object, not skip it for having nothing left to
  // store.
  ASSERT_TRUE(removed->save());
  EXPECT_TRUE(removed->remove("gone"));

  stores.flush_all();
  EXPECT_FALSE(std::filesystem::exists(data() / "untouched-store"));
  EXPECT_EQ(StoreValue::parse(read_file(data() / "removed-store")), StoreValue::object());
  StoreCollection reopened(data(), secrets_);
  // The outer stars unwrap the lookup's result and then the optional in it; the inner one unwraps
  // the opened store.
  EXPECT_EQ(**(*reopened.open("clerk-store", kDelay))->get("header"), "set just before the end");
  // A second flush finds nothing waiting.
  WriteCounter rewrites(data(), "clerk-store");
  stores.flush_all();
  EXPECT_EQ(rewrites.count(), 0);
}

TEST_F(StoreTest, RemovingAnAbsentKeyChangesNothing) {
  StoreCollection stores(data(), secrets_);
  auto store = open_store(stores);
  int announced = 0;
  // The callback counts announcements by reference, and the checks below read the count straight
  // after each call, without waiting for the save.
  store->on_change([&](const std::string&, const std::optional<StoreValue>&) { ++announced; });
  WriteCounter writes(data(), "clerk-store");
  EXPECT_FALSE(store->remove("absent"));
  std::this_thread::sleep_for(2 * kDelay);
  EXPECT_EQ(announced, 0);
  EXPECT_EQ(writes.count(), 0);
  ASSERT_TRUE(store->set("present", true));
  EXPECT_TRUE(store->remove("present"));
  // One announcement for the set and one for the removal; the absent key added none.
  EXPECT_EQ(announced, 2);
}

TEST_F(StoreTest, SealedValuesNeverReachTheFileInTheClear) {
  const std::string secret = "Bearer very-secret-client-token";
  {
    StoreCollection stores(data(), secrets_);
    auto store = open_store(stores);
    ASSERT_TRUE(store->set("header", secret, Protection::sealed));
    // An object is sealed as a whole, so the token nested inside it must not show in the file
    // either.
    ASSERT_TRUE(store->set("client", StoreValue({{"jwt", secret}}), Protection::sealed));
    EXPECT_EQ(**store->get("header"), secret);
  }  // the pending write is made when the store goes
  const std::string text = read_file(data() / "clerk-store");
  EXPECT_EQ(text.find("very-secret"), std::string::npos) << text;

  // Uses the same secrets_, so the key that sealed the values is available to the new collection.
  StoreCollection reopened(data(), secrets_);
  auto store = open_store(reopened);
  EXPECT_EQ(**store->get("header"), secret);
  EXPECT_EQ(**store->get("client"), StoreValue({{"jwt", secret}}));
}

TEST_F(StoreTest, PlainValuesWrittenBeforeProtectionAreReadAsTheyAre) {
  std::filesystem::create_directories(data());
  // Neither value carries the "sealed:v1:" mark, so both are returned without being opened.
  std::ofstream(data() / "clerk-store") << R"({"h":"plain header","c":{"id":"client_1"}})";
  StoreCollection stores(data(), secrets_);
  auto store = open_store(stores);
  EXPECT_EQ(**store->get("h"), "plain header");
  EXPECT_EQ(**store->get("c"), StoreValue({{"id", "client_1"}}));
}

TEST_F(StoreTest, WithoutTheCredentialStoreNothingIsStoredInTheClear) {
  StoreCollection stores(data(), secrets_);
  auto store = open_store(stores);
  // Set while the credential store still works, so the later save has a change to write and the
  // file can be checked.
  ASSERT_TRUE(store->set("kept", 1));
  secrets_.fail_with("The Secret Service is not available");
  auto r = store->set("header", "secret-token", Protection::sealed);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("The Secret Service is not available"), std::string::npos);
  // The refused set must leave nothing in memory, as a later save could otherwise carry the value
  // to disk.
  EXPECT_FALSE(store->has("header"));
  ASSERT_TRUE(store->save());
  EXPECT_EQ(read_file(data() / "clerk-store").find("secret-token"), std::string::npos);
}

TEST_F(StoreTest, AlteredOrUnkeyedSealedValuesAreNotOpened) {
  std::string sealed;
  {
    StoreCollection stores(data(), secrets_);
    auto store = open_store(stores);
    ASSERT_TRUE(store->set("header", "token", Protection::sealed));
    ASSERT_TRUE(store->save());
  }
  StoreValue file = StoreValue::parse(read_file(data() / "clerk-store"));
  std::string text = file["header"];
  // Base64 padding takes at most two characters, so the third from the end is still data. Choosing
  // between A and B makes sure that the character really changes while staying in the base64
  // alphabet.
  text[text.size() - 3] = text[text.size() - 3] == 'A' ? 'B' : 'A';
  std::ofstream(data() / "clerk-store") << StoreValue({{"header", text}}).dump();

  StoreCollection altered(data(), secrets_);
  EXPECT_FALSE(open_store(altered)->get("header"));

  // The unaltered text goes back first, so the failure below can come only from the missing key.
  std::ofstream(data() / "clerk-store") << file.dump();
  MemoryCredentialStore other_keyring;
  StoreCollection unkeyed(data(), other_keyring);
  EXPECT_FALSE(open_store(unkeyed)->get("header"));
}

TEST_F(StoreTest, DamagedSealedFormsAreRefused) {
  std::filesystem::create_directories(data());
  struct Case {
    const char* stored;
    const char* why;
  };
  // The cases all keep the mark of a sealed value, otherwise they would be read as plain text.
  // "AAAA" is valid base64 but decodes to just three bytes.
  const Case cases[] = {
      {"sealed:v1:", "no body"},
      {"sealed:v1:AAAA", "shorter than a nonce and a tag"},
      {"sealed:v1:!!!!", "not base64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    std::ofstream(data() / "clerk-store", std::ios::trunc)
        << StoreValue({{"header", c.stored}}).dump();
    // A new collection for each case reads the file again; an already open store would answer from
    // memory.
    StoreCollection stores(data(), secrets_);
    auto got = open_store(stores)->get("header");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "The sealed value is damaged");
  }
}

TEST_F(StoreTest, AnUnreadableFileFailsTheOpenAndIsLeftAlone) {
  std::filesystem::create_directories(data());
  // The first text is malformed. The other two are valid JSON, but a store's top level must be an
  // object.
  for (const std::string content : {"{not json", "[1,2]", "\"text\""}) {
    std::ofstream(data() / "clerk-store", std::ios::trunc) << content;
    StoreCollection stores(data(), secrets_);
    auto opened = stores.open("clerk-store", kDelay);
    ASSERT_FALSE(opened) << content;
    EXPECT_NE(opened.error().find("clerk-store"), std::string::npos);
    // Checked while the collection still exists, so a failed open must not have replaced the file
    // with an empty store.
    EXPECT_EQ(read_file(data() / "clerk-store"), content);
  }
}

// A value nested past the limit is dropped on reading, before anything recursive touches
// it; the rest of the file stays readable and the next save leaves the value out.
TEST_F(StoreTest, AValueNestedTooDeeplyIsDroppedAndTheRestIsRead) {
  // For example, arrays(2) gives [[]] and objects(2) gives {"a":{"a":1}}, so n is the number of
  // open brackets at the deepest point.
  auto arrays = [](std::size_t n) { return std::string(n, '[') + std::string(n, ']'); };
  auto objects = [](std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += R"({"a":)";
    return text + "1" + std::string(n, '}');
  };
  std::filesystem::create_directories(data());
  // The keys cover both sides of the limit: arrays exactly at it stay, one level more goes, and 65
  // objects count the same as arrays. The 70 brackets inside a string are text, not nesting, and
  // must not count.
  std::ofstream(data() / "clerk-store")
      << R"({"__clerk_client":)" << arrays(58000) << R"(,"header":"plain","at_limit":)"
      << arrays(shell::kMaxStoreValueDepth) << R"(,"objects":)" << objects(65)
      << R"(,"in_a_string":")" << std::string(70, '[') << R"(","last":)"
      << arrays(shell::kMaxStoreValueDepth + 1) << "}";
  StoreCollection stores(data(), secrets_);
  ::testing::internal::CaptureStderr();
  auto store = open_store(stores);
  // The capture ends before the first assertion, so that a failing one does not leave stderr
  // redirected.
  const std::string printed = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(store);
  const std::string file = (data() / "clerk-store").string();
  auto line = [&](const std::string& key) {
    return "Dropped the value of \"" + key + "\" in store " + file +
           ": it nests more than 64 levels deep\n";
  };
  // The lines follow the order of the names, not of the file, where "objects" stands before
  // "last".
  EXPECT_EQ(printed, line("__clerk_client") + line("last") + line("objects"));
  for (const char* dropped : {"__clerk_client", "objects", "last"}) {
    EXPECT_FALSE(store->has(dropped)) << dropped;
    // A dropped value reads like an absent key: the lookup succeeds and is empty, where a damaged
    // sealed value would give an error.
    auto value = store->get(dropped);
    ASSERT_TRUE(value);
    EXPECT_FALSE(value->has_value()) << dropped;
  }
  EXPECT_EQ(**store->get("header"), "plain");
  EXPECT_EQ((**store->get("at_limit")).dump(), arrays(shell::kMaxStoreValueDepth));
  EXPECT_EQ((**store->get("in_a_string")).get<std::string>().size(), 70u);

  ASSERT_TRUE(store->set("header", "next"));
  ASSERT_TRUE(store->save());
  const auto saved = StoreValue::parse(read_file(data() / "clerk-store"));
  std::vector<std::string> keys;
  for (const auto& [key, value] : saved.items()) keys.push_back(key);
  // The order matters in this comparison: the surviving keys keep their places from the file, and
  // setting "header" again does not move it to the end.
  EXPECT_EQ(keys, (std::vector<std::string>{"header", "at_limit", "in_a_string"}));
}

}  // namespace
}  // namespace tarvix
