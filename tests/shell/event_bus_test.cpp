// The event bus hands each web view the event's receipt: the sender hears of delivery only
// once the slowest view has taken the event.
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
    EventBus bus;
    std::vector<Receipt> held;
    for (int v = 0; v < c.views; ++v) {
      const bool holds = v < c.views_still_holding;
      bus.attach_view([&held, holds](const std::string&, const std::string&, const Receipt& r) {
        if (holds) held.push_back(r);
      });
    }
    bool delivered = false;
    bus.emit("ssh-output:s", R"({"session_id":"s","data":[]})",
             make_receipt([&delivered] { delivered = true; }));
    EXPECT_EQ(delivered, c.delivered)
        << c.views << " views, " << c.views_still_holding << " holding";
    held.clear();
    EXPECT_TRUE(delivered) << "released by every view, yet not delivered";
  }
}

}  // namespace
}  // namespace tarvix::shell
