// Events on their way to the page, which fetches them in batches: each batch's receipts are
// held until the page reports that its listeners have taken the batch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "ipc/event_sink.h"

namespace tarvix::shell {

class PageOutbox {
 public:
  // A batch holds events up to `batch_limit` bytes of payload text, and at least one.
  explicit PageOutbox(std::size_t batch_limit);

  void push(std::string event, std::string payload_json, Receipt receipt);
  bool empty() const { return queued_.empty(); }
  // The oldest events as {"batch":N,"events":[[event,payload],…]}; call only when !empty().
  // Their receipts are held until taken(N).
  std::string take_batch();
  // The page's listeners have taken batch `batch`.
  void taken(std::uint64_t batch);
  // The page is gone: what it has not taken counts as taken.
  void clear();

 private:
  struct Queued {
    std::string event;
    std::string payload_json;
    Receipt receipt;
  };
  std::size_t batch_limit_;
  std::deque<Queued> queued_;
  std::uint64_t next_batch_ = 1;
  std::map<std::uint64_t, std::vector<Receipt>> out_;
};

}  // namespace tarvix::shell
