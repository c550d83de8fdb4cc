// The exact JSON text of the session's status and output events.
#include "ssh/status_output_events.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tarvix::ssh {
namespace {

TEST(SessionEvents, StatusJson) {
  struct Case {
    SessionStatus status;
    std::optional<std::string> error;
    const char* json;
  };
  const Case cases[] = {
      {SessionStatus::Connecting, std::nullopt,
       R"({"session_id":"s-1","status":"connecting","error":null})"},
      {SessionStatus::Connected, std::nullopt,
       R"({"session_id":"s-1","status":"connected","error":null})"},
      {SessionStatus::Disconnected, "Failed after 5 retries: say \"no\"\\\nthen\ttab\x01\b\f\r",
       R"({"session_id":"s-1","status":"disconnected","error":"Failed after 5 retries: say \"no\"\\\nthen\ttab\u0001\b\f\r"})"},
  };
  for (const auto& c : cases) {
    const std::string json = status_event_json("s-1", c.status, c.error);
    EXPECT_EQ(json, c.json);
    if (c.error) {
      EXPECT_EQ(nlohmann::json::parse(json)["error"], *c.error);
    }
  }
}

// A receiver that reads events as JSON, as EventSink hands them by default.
struct JsonReceiver : EventSink {
  std::vector<std::pair<std::string, std::string>> events;
  void emit(std::string_view event, std::string payload_json, Receipt) override {
    events.emplace_back(std::string(event), std::move(payload_json));
  }
};

TEST(SessionEvents, OutputJsonCarriesTheBytesUndecoded) {
  struct Case {
    std::vector<std::uint8_t> data;
    const char* json;
  };
  const Case cases[] = {
      {{}, R"({"session_id":"s-1","data":[]})"},
      {{0x1B, 0xFF, 0, 9, 10, 99, 100}, R"({"session_id":"s-1","data":[27,255,0,9,10,99,100]})"},
      // The first two bytes of a three-byte character, as one message may end.
      {{'a', 0xE2, 0x82}, R"({"session_id":"s-1","data":[97,226,130]})"},
  };
  for (const auto& c : cases) {
    JsonReceiver receiver;
    emit_output(receiver, "s-1", c.data);
    ASSERT_EQ(receiver.events.size(), 1u);
    EXPECT_EQ(receiver.events[0].first, "ssh-output:s-1");
    EXPECT_EQ(receiver.events[0].second, c.json);
  }
}

}  // namespace
}  // namespace tarvix::ssh
