// Runs SFTP requests through the session's execution and waits for each answer.
#pragma once

#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "runtime/oneshot.h"
#include "runtime/worker_pool.h"
#include "sftp/request_execution.h"

namespace tarvix::testing {

// Turns the asynchronous requests into blocking calls: each method builds a request around the
// sending half of a oneshot channel, has it executed and returns what the receiving half delivers.
// The simple requests go through run() on the calling thread. A listing arrives in parts, so
// list() executes it on a second thread and gathers the parts meanwhile. The session and the pool
// are only borrowed and must outlive the driver.
class SftpDriver {
 public:
  SftpDriver(sftp::SftpSession* sftp, WorkerPool& pool) : sftp_(sftp), pool_(pool) {}

  // The whole listing, its parts taken while the execution reads on.
  Result<std::vector<sftp::SftpEntry>> list(std::string path) {
    auto [tx, rx] = oneshot<Result<sftp::ListingStart>>();
    std::thread reading([&, tx = std::move(tx)]() mutable {
      sftp::execute_sftp_request(sftp_, sftp::requests::List{std::move(path), std::move(tx)},
                                 pool_);
    });
    Result<std::vector<sftp::SftpEntry>> all = take_listing(rx.recv());
    // The thread uses `path` and this object by reference, so it must end before the function
    // returns, also when the listing failed.
    reading.join();
    return all;
  }
  Status mkdir(std::string path) {
    return run<Status>([&](auto tx) {
      return sftp::requests::Mkdir{std::move(path), std::move(tx)};
    });
  }
  Status remove_file(std::string path) {
    return run<Status>([&](auto tx) {
      return sftp::requests::RemoveFile{std::move(path), std::move(tx)};
    });
  }
  Status remove_dir(std::string path) {
    return run<Status>([&](auto tx) {
      return sftp::requests::RemoveDir{std::move(path), std::move(tx)};
    });
  }
  Status rename(std::string from, std::string to) {
    return run<Status>([&](auto tx) {
      return sftp::requests::Rename{std::move(from), std::move(to), std::move(tx)};
    });
  }
  Status download(std::string remote, std::string local) {
    return run<Status>([&](auto tx) {
      return sftp::requests::Download{std::move(remote), std::move(local), std::move(tx)};
    });
  }
  Status upload(std::string local, std::string remote) {
    return run<Status>([&](auto tx) {
      return sftp::requests::Upload{std::move(local), std::move(remote), std::move(tx)};
    });
  }
  Result<std::string> read_file(std::string remote) {
    return run<Result<std::string>>([&](auto tx) {
      return sftp::requests::ReadFile{std::move(remote), std::move(tx)};
    });
  }
  Status write_file(std::string remote, std::string content) {
    return run<Status>([&](auto tx) {
      return sftp::requests::WriteFile{std::move(remote), std::move(content), std::move(tx)};
    });
  }

 private:
  static Result<std::vector<sftp::SftpEntry>> take_listing(
      Result<Result<sftp::ListingStart>> started) {
    // Two layers can fail: the outer result says whether an answer came at all, the inner one
    // whether the request succeeded.
    if (!started) return fail(started.error());
    if (!*started) return fail(started->error());
    std::vector<sftp::SftpEntry> all = std::move((*started)->entries);
    // Without a channel for the rest, the first part is already the whole listing.
    if (!(*started)->rest) return all;
    for (;;) {
      auto part = (*started)->rest->recv();
      // A channel that ends before a part marked `last` makes the listing an error, so a truncated
      // one is never returned as complete; the entries gathered so far are dropped.
      if (!part) return fail(kChannelClosed);
      if (!*part) return fail(part->error());
      auto& entries = (*part)->entries;
      all.insert(all.end(), std::make_move_iterator(entries.begin()),
                 std::make_move_iterator(entries.end()));
      if ((*part)->last) return all;
    }
  }

  // `V` is the method's own return type and can itself hold an error, so a lost answer and a
  // failed request reach the caller in the same form.
  template <class V, class Make>
  V run(Make make) {
    auto [tx, rx] = oneshot<V>();
    sftp::execute_sftp_request(sftp_, make(std::move(tx)), pool_);
    auto got = rx.recv();
    if (!got) return fail(got.error());
    return std::move(got).value();
  }

  sftp::SftpSession* sftp_;
  WorkerPool& pool_;
};

}  // namespace tarvix::testing
