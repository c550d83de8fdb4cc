// Answers given in pages whose further parts the page has yet to take, each under the id
// the page asks for them by. Lives on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "ipc/answer_pages.h"

namespace tarvix::shell::gtk {

class PagedAnswers {
 public:
  using Id = std::uint64_t;

  Id hold(std::shared_ptr<MorePages> more) {
    const Id id = next_id_++;
    held_.emplace(id, std::move(more));
    return id;
  }
  // The further parts of answer `id`; null when it is no longer held.
  std::shared_ptr<MorePages> find(Id id) const {
    auto it = held_.find(id);
    return it == held_.end() ? nullptr : it->second;
  }
  void release(Id id) { held_.erase(id); }
  // Lets every answer go, their sources seeing their reader gone, and starts a new document.
  void clear() {
    held_.clear();
    ++document_;
  }
  // Which document of the view the answers belong to; answers for calls of an earlier one
  // are not held.
  std::uint64_t document() const { return document_; }
  std::size_t size() const { return held_.size(); }

 private:
  Id next_id_ = 1;
  std::uint64_t document_ = 0;
  std::unordered_map<Id, std::shared_ptr<MorePages>> held_;
};

}  // namespace tarvix::shell::gtk
