// The page's batches of events: order and payloads kept, batches cut at the limit, and each
// batch's receipts held until the page reports it taken (or goes away).
#include "shell/page_outbox.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tarvix::shell {
namespace {

// Pushes `payloads` as events "e0", "e1", … with receipts counting into `delivered`.
void push_all(PageOutbox& outbox, const std::vector<std::string>& payloads, int& delivered) {
  for (std::size_t i = 0; i < payloads.size(); ++i) {
    outbox.push(ViewEvent{"e" + std::to_string(i), payloads[i], std::nullopt,
                          make_receipt([&delivered] { ++delivered; })});
  }
}

nlohmann::json next_batch(PageOutbox& outbox) {
  std::string text;
  outbox.append_batch(text);
  return nlohmann::json::parse(text);
}

TEST(PageOutbox, BatchesKeepOrderAndPayloadsAndStopAtTheLimit) {
  struct Case {
    std::size_t limit;
    std::vector<std::string> payloads;
    std::vector<std::size_t> batch_sizes;
  };
  const std::string big(100, 'x');
  const std::string big_json = nlohmann::json(big).dump();
  for (const Case& c : {
           Case{1000, {"1", R"({"a":[1,2]})", "null"}, {3}},
           Case{1, {"1", "2", "3"}, {1, 1, 1}},  // one event even past the limit
           Case{2 * big_json.size(), {big_json, big_json, big_json}, {2, 1}},
       }) {
    PageOutbox outbox(c.limit);
    int delivered = 0;
    push_all(outbox, c.payloads, delivered);
    std::size_t next = 0;
    for (std::size_t expected : c.batch_sizes) {
      ASSERT_FALSE(outbox.empty());
      const auto batch = next_batch(outbox);
      ASSERT_EQ(batch["events"].size(), expected) << batch.dump();
      for (const auto& event : batch["events"]) {
        EXPECT_EQ(event[0], "e" + std::to_string(next));
        EXPECT_EQ(event[1], nlohmann::json::parse(c.payloads[next]));
        ++next;
      }
    }
    EXPECT_TRUE(outbox.empty());
    EXPECT_EQ(delivered, 0) << "delivered before the page took the batches";
  }
}

TEST(PageOutbox, ReceiptsGoWhenTheirBatchIsTakenOrThePageIsGone) {
  PageOutbox outbox(1);
  int delivered = 0;
  push_all(outbox, {"1", "2", "3"}, delivered);
  const auto first = next_batch(outbox)["batch"].get<std::uint64_t>();
  const auto second = next_batch(outbox)["batch"].get<std::uint64_t>();
  EXPECT_NE(first, second);

  outbox.taken(second);
  EXPECT_EQ(delivered, 1);
  outbox.taken(second);
  outbox.taken(12345);  // unknown batches change nothing
  EXPECT_EQ(delivered, 1);

  outbox.clear();  // the first batch, sent but not taken, and the third, not sent
  EXPECT_EQ(delivered, 3);
  EXPECT_TRUE(outbox.empty());
}

TEST(PageOutbox, EventsWithoutReceiptsTravelToo) {
  PageOutbox outbox(1000);
  outbox.push(ViewEvent{"ssh-status:s", R"({"session_id":"s"})", std::nullopt, {}});
  const auto batch = next_batch(outbox);
  EXPECT_EQ(batch["events"][0][0], "ssh-status:s");
  outbox.taken(batch["batch"].get<std::uint64_t>());
}

TEST(PageOutbox, BytesTravelAsBase64BesideThePayloadAndCountTowardsTheLimit) {
  const std::string bytes(40, 'A');
  PageOutbox outbox(2 * (bytes.size() + 2));
  for (int i = 0; i < 3; ++i) {
    outbox.push(ViewEvent{"ssh-output:s", "{}", bytes, {}});
  }
  const auto first = next_batch(outbox);
  ASSERT_EQ(first["events"].size(), 2u) << first.dump();
  EXPECT_EQ(first["events"][0], nlohmann::json::parse(R"(["ssh-output:s",{},")" + bytes + R"("])"));
  EXPECT_EQ(next_batch(outbox)["events"].size(), 1u);
}

}  // namespace
}  // namespace tarvix::shell
