// Copies of secrets overwritten with zeros before their memory is given back.
#include "runtime/secret_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <new>
#include <string_view>

#include "json/wipe_texts.h"
#include "records/ssh_key_input.h"
#include "ssh/session_credentials.h"

namespace tarvix {
namespace {

// Short enough to sit inside the string object itself, where freeing never touches it.
constexpr const char* kSecret = "hunter2";

// Storage of our own for one object, readable after the object has gone.
template <class T>
class Slot {
 public:
  // Builds the object inside bytes_ by placement new. The slot has no destructor that ends the
  // object's life, so each make must be matched by one drop.
  template <class... A>
  T& make(A&&... args) {
    return *new (bytes_) T(std::forward<A>(args)...);
  }
  // The launder is needed because bytes_ is an array of unsigned char: the cast alone does not
  // yield a pointer to the T living there. Valid only between make and drop.
  T& get() { return *std::launder(reinterpret_cast<T*>(bytes_)); }
  void drop() { get().~T(); }
  // Searches the object's own bytes and follows no pointers, so text on the heap goes unseen. The
  // array outlives the object, so this also works after drop.
  bool holds(std::string_view text) const {
    return std::string_view(reinterpret_cast<const char*>(bytes_), sizeof bytes_).find(text) !=
           std::string_view::npos;
  }

 private:
  alignas(T) unsigned char bytes_[sizeof(T)];
};

// Goes up to the capacity, not the size: an emptied string may still hold its old characters
// behind its end.
bool all_zero(const std::string& s) {
  return std::all_of(s.data(), s.data() + s.capacity(), [](char c) { return c == 0; });
}

TEST(SecretText, WipeZerosTheWholeBuffer) {
  // One text inside the string object and one of 300 characters on the heap.
  for (std::string s : {std::string(kSecret), std::string(300, 's')}) {
    wipe(s);
    EXPECT_TRUE(s.empty());
    EXPECT_TRUE(all_zero(s)) << s.capacity();
  }
  json::Value args = json::Value::parse(
      R"({"credential":"a password long enough for the heap","nested":[{"key":"hunter2"}],"n":5})");
  json::wipe_texts(args);
  // A reference to the stored string; a copy would have a buffer of its own and prove nothing.
  const std::string& long_one = args["credential"].get_ref<const std::string&>();
  EXPECT_TRUE(long_one.empty() && all_zero(long_one));
  EXPECT_EQ(args["nested"][0]["key"], "");
  EXPECT_EQ(args["n"], 5);
  json::Value typed = {{"data", json::Value::binary({'h', 'u', 'n', 't', 'e', 'r', '2'})}};
  json::wipe_texts(typed);
  // Unlike a text, binary data keeps its length: seven bytes, now all zero.
  const auto& bytes = typed["data"].get_binary();
  EXPECT_EQ(bytes.size(), 7u);
  EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(SecretText, HoldersLeaveNoCopyBehind) {
  struct Case {
    const char* name;
    std::function<void()> check;
  };
  const Case cases[] = {
      {"a secret text dropped",
       [] {
         Slot<SecretText> slot;
         slot.make(std::string(kSecret));
         // Shows that the search can find the secret at all, without which the check after drop
         // would mean little.
         EXPECT_TRUE(slot.holds(kSecret));
         slot.drop();
         EXPECT_FALSE(slot.holds(kSecret));
       }},
      {"a secret text moved away, and the text it was taken from",
       [] {
         Slot<std::string> source;
         source.make(kSecret);
         Slot<SecretText> from;
         from.make(std::move(source.get()));
         // Checked while the source string is still alive, so the taking itself must wipe it. A
         // plain move of a short string may leave its characters behind.
         EXPECT_FALSE(source.holds(kSecret));
         SecretText to(std::move(from.get()));
         EXPECT_FALSE(from.holds(kSecret));
         EXPECT_EQ(to.str(), kSecret);
         from.drop();
         source.drop();
       }},
      {"session credentials, also the ones moved from",
       [] {
         Slot<ssh::SshCredentials> slot;
         auto& c = slot.make();
         c.password = kSecret;
         // The suffixes make the three values differ, yet each still contains kSecret, so one
         // search covers them all.
         c.passphrase = std::string(kSecret) + "p";
         c.private_key = std::string(kSecret) + "k";
         ssh::SshCredentials moved = std::move(c);
         slot.drop();
         EXPECT_FALSE(slot.holds(kSecret));
         EXPECT_EQ(moved.password, kSecret);
       }},
      {"a key vault input",
       [] {
         Slot<records::SshKeyInput> slot;
         slot.make(records::SshKeyInput{"n", std::nullopt, kSecret, std::string(kSecret) + "p"});
         slot.drop();
         EXPECT_FALSE(slot.holds(kSecret));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.check();
  }
}

}  // namespace
}  // namespace tarvix
