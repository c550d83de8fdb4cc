// The bridge's reply to a call: its forms, and no copy of a secret answer left behind in
// the memory the reply's making gives back.
#include "window/bridge_reply.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "json/write.h"
#include "runtime/secret_text.h"

namespace {

// While set, every block given back through operator delete is searched for this text.
std::atomic<const char*> watched_text{nullptr};
std::atomic<int> freed_with_text{0};

void look_into(void* block) {
  const char* text = watched_text.load();
  if (!text || !block) return;
  const std::string_view needle(text);
  const std::string_view bytes(static_cast<const char*>(block), malloc_usable_size(block));
  if (bytes.find(needle) != std::string_view::npos) ++freed_with_text;
}

}  // namespace

// The allocator's own functions under new and delete, so that delete can look at the block.
void* operator new(std::size_t size) {
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

void operator delete(void* block) noexcept {
  look_into(block);
  std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
  look_into(block);
  std::free(block);
}

namespace tarvix::shell::gtk {
namespace {

TEST(BridgeReply, AnAnswerAndAnErrorInTheFormsTheBridgeScriptReads) {
  EXPECT_EQ(reply_text(JsonText{R"({"id":"a"})"}), R"({"ok":true,"value":{"id":"a"}})");
  EXPECT_EQ(reply_text(json_null()), R"({"ok":true,"value":null})");
  EXPECT_EQ(reply_text(fail("Session \"x\" not found")),
            R"({"ok":false,"error":"Session \"x\" not found"})");
  // A part of an answer in parts names the id its next part is asked by; a failure does not.
  EXPECT_EQ(reply_text(JsonText{"[1,2]"}, 7), R"({"ok":true,"value":[1,2],"more":7})");
  EXPECT_EQ(reply_text(fail("Timeout"), 7), R"({"ok":false,"error":"Timeout"})");
}

TEST(BridgeReply, ASecretAnswerLeavesNoCopyInFreedMemory) {
  // A sync key's text as get_sync_key answers it, long enough to outgrow a short string.
  const char* key = "q8Jx3kP0vZ7mW2nR5tY9bC4dF6gH1jL8sA0eU3iO5wQ=";
  freed_with_text = 0;
  watched_text = key;
  {
    const SecretText stored(key);
    std::string reply = reply_text(JsonText{json::quote(stored.str())});
    EXPECT_NE(reply.find(key), std::string::npos);
    wipe(reply);
  }
  watched_text = nullptr;
  EXPECT_EQ(freed_with_text.load(), 0);
}

}  // namespace
}  // namespace tarvix::shell::gtk
