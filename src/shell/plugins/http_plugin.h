// The HTTP-fetch plugin "http": the page's requests made by the native HTTP client, to
// the addresses its scope allows. Every response header reaches the page.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "net/http_transfer.h"
#include "shell/permissions.h"
#include "shell/plugin.h"

namespace tarvix::shell {

// The exchanges the page holds, by resource id. An id is forgotten once its body has
// been read, its exchange failed or it was cancelled.
class HttpResources {
 public:
  enum class Phase { created, sending, answered, reading };

  std::int32_t add(std::shared_ptr<net::HttpTransfer> transfer);
  // The exchange under `rid` when it is in `phase`, moved on to `next`; else null.
  std::shared_ptr<net::HttpTransfer> advance(std::int32_t rid, Phase phase, Phase next);
  // Forgets `rid`; the exchange is cancelled when `cancel` is set. False for an unknown id.
  bool drop(std::int32_t rid, bool cancel);
  void cancel_all();
  std::size_t size() const;

 private:
  struct Entry {
    std::shared_ptr<net::HttpTransfer> transfer;
    Phase phase;
  };
  mutable std::mutex m_;
  std::int32_t next_ = 1;
  std::map<std::int32_t, Entry> entries_;
};

class HttpPlugin : public Plugin {
 public:
  // `scope`: the addresses that requests and their redirects may reach;
  // `extra_trusted_certificate`: see net::HttpRequestSpec.
  explicit HttpPlugin(UrlScope scope, std::string extra_trusted_certificate = {});
  // Stops every exchange still running.
  ~HttpPlugin() override;
  std::string name() const override { return "http"; }
  // fetch {clientConfig} -> rid; fetch_send {rid} -> {status, statusText, url, headers, rid};
  // fetch_read_body {rid} -> the body's bytes; fetch_cancel_body {rid}, fetch_cancel {rid}
  // -> null.
  bool handle(AppHandle& app, Call& call) override;

  // How many ids are held.
  std::size_t open_resources() const { return resources_->size(); }

 private:
  UrlScope scope_;
  std::string extra_trusted_certificate_;
  std::shared_ptr<HttpResources> resources_ = std::make_shared<HttpResources>();
};

}  // namespace tarvix::shell
