// The event bus hands each web view the event's receipt: the sender hears of delivery only
// once the slowest view has taken the event. Bytes reach the views as base64 beside the
// payload and native listeners inside it, as JSON.
#include "shell/event_bus.h"

#include <gtest/gtest.h>

namespace tarvix::shell {
namespace {

TEST(EventBus, AnEventCountsAsDeliveredOnceEveryViewHasTakenIt) {
  struct Case {
    int views;
    int views_still_holding;
    bool delivered;
  };
  for (const Case c : {Case{0, 0, true}, Case{1, 0, true}, Case{2, 1, false}, Case{2, 2, false}}) {
    for (const bool bytes : {false, true}) {
      EventBus bus;
      std::vector<Receipt> held;
      for (int v = 0; v < c.views; ++v) {
        const bool holds = v < c.views_still_holding;
        bus.attach_view([&held, holds](const ViewEvent& e) {
          if (holds) held.push_back(e.receipt);
        });
      }
      bool delivered = false;
      auto receipt = make_receipt([&delivered] { delivered = true; });
      if (bytes) {
        bus.emit_bytes("ssh-output:s", R"({"session_id":"s"})", {1, 2}, std::move(receipt));
      } else {
        bus.emit("ssh-status:s", R"({"session_id":"s"})", std::move(receipt));
      }
      EXPECT_EQ(delivered, c.delivered)
          << c.views << " views, " << c.views_still_holding << " holding, bytes " << bytes;
      held.clear();
      EXPECT_TRUE(delivered) << "released by every view, yet not delivered";
    }
  }
}

TEST(EventBus, ViewsGetTheBytesAsBase64AndNativeListenersAsJson) {
  struct Case {
    std::vector<std::uint8_t> data;
    const char* base64;
    const char* json;
  };
  const Case cases[] = {
      {{}, "", R"({"session_id":"s","data":[]})"},
      {{0x1B, 0xFF, 0}, "G/8A", R"({"session_id":"s","data":[27,255,0]})"},
      {{'a', 0xE2, 0x82, 0xAC}, "YeKCrA==", R"({"session_id":"s","data":[97,226,130,172]})"},
  };
  for (const Case& c : cases) {
    EventBus bus;
    std::vector<ViewEvent> seen;
    for (int v = 0; v < 2; ++v) bus.attach_view([&seen](ViewEvent e) { seen.push_back(e); });
    std::string heard;
    bus.listen("ssh-output:s", [&heard](const std::string& payload) { heard = payload; });
    bus.emit_bytes("ssh-output:s", R"({"session_id":"s"})", c.data);
    ASSERT_EQ(seen.size(), 2u);
    for (const ViewEvent& e : seen) {
      EXPECT_EQ(e.name, "ssh-output:s");
      EXPECT_EQ(e.payload_json, R"({"session_id":"s"})");
      EXPECT_EQ(e.data_base64, c.base64);
    }
    EXPECT_EQ(heard, c.json);
  }
}

TEST(EventBus, EveryViewAndListenerGetsTheWholePayload) {
  EventBus bus;
  std::vector<std::string> seen;
  for (int v = 0; v < 2; ++v) {
    bus.attach_view([&seen](ViewEvent e) {
      EXPECT_FALSE(e.data_base64);
      seen.push_back(e.payload_json);
    });
  }
  bus.listen("e", [&seen](const std::string& payload) { seen.push_back(payload); });
  bus.emit("e", R"({"a":1})");
  EXPECT_EQ(seen, (std::vector<std::string>(3, R"({"a":1})")));
}

}  // namespace
}  // namespace tarvix::shell
