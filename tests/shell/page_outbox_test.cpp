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
    outbox.push("e" + std::to_string(i), payloads[i], make_receipt([&delivered] { ++delivered; }));
  }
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
      const auto batch = nlohmann::json::parse(outbox.take_batch());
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
  const auto first = nlohmann::json::parse(outbox.take_batch())["batch"].get<std::uint64_t>();
  const auto second = nlohmann::json::parse(outbox.take_batch())["batch"].get<std::uint64_t>();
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
  outbox.push("ssh-status:s", R"({"session_id":"s"})", {});
  const auto batch = nlohmann::json::parse(outbox.take_batch());
  EXPECT_EQ(batch["events"][0][0], "ssh-status:s");
  outbox.taken(batch["batch"].get<std::uint64_t>());
}

}  // namespace
}  // namespace tarvix::shell
