#include "shell/page_outbox.h"

#include "json/write.h"

namespace tarvix::shell {

PageOutbox::PageOutbox(std::size_t batch_limit) : batch_limit_(batch_limit) {}

void PageOutbox::push(std::string event, std::string payload_json, Receipt receipt) {
  queued_.push_back(Queued{std::move(event), std::move(payload_json), std::move(receipt)});
}

std::string PageOutbox::take_batch() {
  const std::uint64_t batch = next_batch_++;
  std::vector<Receipt> receipts;
  std::string out = R"({"batch":)" + std::to_string(batch) + R"(,"events":[)";
  std::size_t size = 0;
  for (bool first = true; !queued_.empty(); first = false) {
    Queued& next = queued_.front();
    if (!first && size + next.payload_json.size() > batch_limit_) break;
    size += next.payload_json.size();
    if (!first) out += ',';
    out += '[';
    json::append_quoted(out, next.event);
    out += ',';
    out += next.payload_json;
    out += ']';
    receipts.push_back(std::move(next.receipt));
    queued_.pop_front();
  }
  out += "]}";
  out_.emplace(batch, std::move(receipts));
  return out;
}

void PageOutbox::taken(std::uint64_t batch) {
  out_.erase(batch);
}

void PageOutbox::clear() {
  queued_.clear();
  out_.clear();
}

}  // namespace tarvix::shell
