#include "sftp/request_execution.h"

#include <type_traits>
#include <utility>

#include "sftp/transfer.h"

namespace tarvix::sftp {

namespace {

template <class T>
Result<T> prefixed(std::string_view prefix, Result<T> result) {
  if (result) return result;
  return fail(std::string(prefix) + result.error());
}

// `path` and `name` joined by "/", with a single "/" under the root.
std::string join_remote(const std::string& path, const std::string& name) {
  return path == "/" ? "/" + name : path + "/" + name;
}

// One entry of the listing of `path`.
SftpEntry listed_entry(const std::string& path, SftpDirEntry&& e) {
  const auto& a = e.attrs;
  const bool is_dir =
      a.permissions && (*a.permissions & wire::kModeTypeMask) == wire::kModeDirectory;
  std::optional<std::uint64_t> modified;
  if (a.mtime) modified = *a.mtime;
  std::string path_of = join_remote(path, e.name);
  return {std::move(e.name), std::move(path_of), is_dir, a.size.value_or(0), modified};
}

// Hands a listing over as it is read, a page at a time: the first page through the request's
// reply, the rest through a channel that holds kListingPagesAhead pages, so the session
// holds only the pages its reader has not taken yet. The last page goes once the directory's
// handle is closed.
class ListingPager {
 public:
  ListingPager(requests::List& request, const SftpSession& sftp) : request_(request), sftp_(sftp) {}

  // Adds the entries of one READDIR reply; fails when the listing's reader has gone.
  Status take(std::vector<SftpDirEntry>&& entries) {
    for (auto& e : entries) {
      page_bytes_ += e.name.size() * 2 + request_.path.size() + kListingEntryOverhead;
      page_.push_back(listed_entry(request_.path, std::move(e)));
    }
    if (page_bytes_ < kListingPageBytes) return {};
    return hand_over(false);
  }

  // Ends the listing with the read's outcome.
  void finish(Status read) {
    if (reader_gone_) return;
    if (read) {
      (void)hand_over(true);
      return;
    }
    Error failed = prefixed("Failed to list directory: ", std::move(read)).take_error();
    if (rest_) {
      (void)send_rest(std::move(failed));
    } else {
      request_.reply.send(std::move(failed));
    }
  }

 private:
  Status hand_over(bool last) {
    std::vector<SftpEntry> page = std::exchange(page_, {});
    page_bytes_ = 0;
    if (rest_) return send_rest(ListingPage{std::move(page), last});
    ListingStart start{std::move(page), std::nullopt};
    if (!last) {
      auto [tx, rx] = bounded_channel<Result<ListingPage>>(kListingPagesAhead);
      rest_ = std::move(tx);
      start.rest = std::move(rx);
    }
    if (request_.reply.send(std::move(start))) return {};
    return gone();
  }

  // Waits for room in the channel, until the reader goes or the session is to end.
  Status send_rest(Result<ListingPage> page) {
    const auto stop = [this] { return sftp_.interrupted(); };
    if (rest_->send_unless(std::move(page), stop, kInterruptCheck)) {
      return {};
    }
    return gone();
  }

  Status gone() {
    reader_gone_ = true;
    return fail(kChannelClosed);
  }

  requests::List& request_;
  const SftpSession& sftp_;
  std::vector<SftpEntry> page_;
  std::size_t page_bytes_ = 0;
  std::optional<Sender<Result<ListingPage>>> rest_;
  bool reader_gone_ = false;
};

void list_directory(SftpSession& sftp, requests::List& request) {
  ListingPager pager(request, sftp);
  pager.finish(sftp.client().read_dir(request.path, [&](std::vector<SftpDirEntry>&& entries) {
    return pager.take(std::move(entries));
  }));
}

void reply_sftp_request_error(SftpRequest request, const std::string& text) {
  std::visit([&](auto& r) { r.reply.send(fail(text)); }, request);
}

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

void execute_sftp_request(SftpSession* sftp, SftpRequest request, WorkerPool& blocking) {
  if (!sftp) {
    reply_sftp_request_error(std::move(request), kSftpNotAvailable);
    return;
  }
  SftpClient& c = sftp->client();
  // Each operation has released its remote handles and local files when it returns, so
  // every answer goes out after that; only a listing's parts before its last go out while
  // it reads on.
  std::visit(
      Overloaded{
          [&](requests::List& r) { list_directory(*sftp, r); },
          [&](requests::Mkdir& r) {
            r.reply.send(prefixed("Failed to create directory: ", c.make_dir(r.path)));
          },
          [&](requests::RemoveFile& r) {
            r.reply.send(prefixed("Failed to remove file: ", c.remove_file(r.path)));
          },
          [&](requests::RemoveDir& r) {
            r.reply.send(prefixed("Failed to remove directory: ", c.remove_dir(r.path)));
          },
          [&](requests::Rename& r) {
            r.reply.send(prefixed("Failed to rename: ", c.rename(r.old_path, r.new_path)));
          },
          [&](requests::Download& r) {
            r.reply.send(download_file(c, r.remote, r.local, blocking));
          },
          [&](requests::Upload& r) { r.reply.send(upload_file(c, r.local, r.remote, blocking)); },
          [&](requests::ReadFile& r) { r.reply.send(read_text_file(c, r.remote)); },
          [&](requests::WriteFile& r) { r.reply.send(write_text_file(c, r.remote, r.content)); },
      },
      request);
}

}  // namespace tarvix::sftp
