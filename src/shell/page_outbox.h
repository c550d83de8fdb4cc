// Events on their way to the page, which fetches them in batches: each batch's receipts are
// held until the page reports that its listeners have taken the batch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "shell/event_bus.h"

namespace tarvix::shell {

class PageOutbox {
 public:
  // A batch holds events up to `batch_limit` bytes of payload text, and at least one.
  explicit PageOutbox(std::size_t batch_limit);

  void push(ViewEvent event);
  bool empty() const { return queued_.empty(); }
  // Appends the oldest events to `out` as {"batch":N,"events":[[event,payload],…]}, an event
  // that carries bytes as [event,payload,"<base64 of the bytes>"]; call only when !empty().
  // Their receipts are held until taken(N).
  void append_batch(std::string& out);
  // The page's listeners have taken batch `batch`.
  void taken(std::uint64_t batch);
  // The page is gone: what it has not taken counts as taken.
  void clear();

 private:
  std::size_t batch_limit_;
  std::deque<ViewEvent> queued_;
  std::uint64_t next_batch_ = 1;
  std::map<std::uint64_t, std::vector<Receipt>> out_;
};

}  // namespace tarvix::shell
