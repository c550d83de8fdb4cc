/*
 * Queues events in arrival order and writes them out as numbered JSON batches. A batch's receipts
 * move to out_ under its number and stay there until taken or clear destroys them.
 */
#include "shell/page_outbox.h"

#include "json/write.h"

namespace tarvix::shell {

namespace {

std::size_t text_size(const ViewEvent& event) {
  return event.payload_json.size() + (event.data_base64 ? event.data_base64->size() : 0);
}

}  // namespace

PageOutbox::PageOutbox(std::size_t batch_limit) : batch_limit_(batch_limit) {}

void PageOutbox::push(ViewEvent event) {
  queued_.push_back(std::move(event));
}

void PageOutbox::append_batch(std::string& out) {
  const std::uint64_t batch = next_batch_++;
  std::vector<Receipt> receipts;
  std::size_t size = 0;
  std::size_t count = 0;
  // With a limit of 100 and sizes 60, 30 and 20, the first two go (90) and the third waits (110).
  // A first event of 500 still goes, alone, because count is 0.
  for (const ViewEvent& next : queued_) {
    if (count > 0 && size + text_size(next) > batch_limit_) break;
    size += text_size(next);
    ++count;
  }
  out.reserve(out.size() + size + count * 64 + 40);
  out += R"({"batch":)";
  out += std::to_string(batch);
  out += R"(,"events":[)";
  for (std::size_t i = 0; i < count; ++i) {
    ViewEvent& next = queued_.front();
    if (i > 0) out += ',';
    out += '[';
    json::append_quoted(out, next.name);
    out += ',';
    out += next.payload_json;
    if (next.data_base64) {
      out += ",\"";
      out += *next.data_base64;
      out += '"';
    }
    out += ']';
    receipts.push_back(std::move(next.receipt));
    queued_.pop_front();
  }
  out += "]}";
  out_.emplace(batch, std::move(receipts));
}

void PageOutbox::taken(std::uint64_t batch) {
  out_.erase(batch);
}

// Batch numbers run on after this, so a late taken() for a cleared batch cannot release a newer
// one's receipts.
void PageOutbox::clear() {
  queued_.clear();
  out_.clear();
}

}  // namespace tarvix::shell
