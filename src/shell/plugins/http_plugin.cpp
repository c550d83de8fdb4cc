/*
 * Lets the page make an HTTP request in steps joined by a resource id: fetch checks the address
 * and stores a transfer, fetch_send runs it and answers the head, fetch_read_body answers the
 * bytes and forgets the id. A send or read is accepted only in the phase the step before it left,
 * so a repeated or early one gets the invalid-id error. Cancelling works in any phase. Sending and
 * reading run on workers, which share the id table with the plugin and meet cancellation there.
 */
#include "shell/plugins/http_plugin.h"

#include "ipc/command_args.h"
#include "json/read.h"
#include "json/write.h"
#include "net/http_url.h"

namespace tarvix::shell {

namespace {

using Phase = HttpResources::Phase;

Error invalid_rid(std::int32_t rid) {
  return fail("The resource id " + std::to_string(rid) + " is invalid.");
}

// The request that the page describes in `clientConfig`.
Result<net::HttpRequestSpec> read_client_config(const CommandArgs& args) {
  TRY_ASSIGN(const json::Value* config, args.raw("clientConfig"));
  auto bad = [&](std::string_view reason) { return args.invalid_args("clientConfig", reason); };
  if (!config->is_object()) return bad(json::invalid_type(*config, "struct ClientConfig"));
  net::HttpRequestSpec spec;
  for (auto [field, target] : {std::pair{"method", &spec.method}, std::pair{"url", &spec.url}}) {
    auto it = config->find(field);
    if (it == config->end()) return bad(json::missing_field(field));
    auto text = json::read<std::string>(*it);
    if (!text) return bad(text.error());
    *target = std::move(*text);
  }
  // Headers come as a list of pairs, so a name can appear twice; an entry of three strings is
  // refused with its length.
  if (auto it = config->find("headers"); it != config->end() && !it->is_null()) {
    auto pairs = json::read<std::vector<std::vector<std::string>>>(*it);
    if (!pairs) return bad(pairs.error());
    for (auto& pair : *pairs) {
      if (pair.size() != 2) return bad(json::invalid_length(pair.size(), "a tuple of size 2"));
      spec.headers.emplace_back(std::move(pair[0]), std::move(pair[1]));
    }
  }
  if (auto it = config->find("data"); it != config->end() && !it->is_null()) {
    // The body arrives as a list of byte values: [104,105] becomes the text "hi".
    auto bytes = json::read<std::vector<std::uint8_t>>(*it);
    if (!bytes) return bad(bytes.error());
    spec.body = std::string(bytes->begin(), bytes->end());
  }
  return spec;
}

std::string write_head(const net::HttpResponseHead& head, std::int32_t rid) {
  std::string out;
  json::Writer w(out);
  w.begin_object().key("status").integer(head.status).key("statusText").string(head.status_text);
  w.key("url").string(head.url).key("headers").begin_array();
  for (const auto& [name, value] : head.headers) {
    w.begin_array().string(name).string(value).end_array();
  }
  w.end_array().key("rid").integer(rid).end_object();
  return out;
}

// A byte takes at most three digits and a comma, which with the brackets gives the reserved size.
// The unsigned loop variable matters: byte 255 would otherwise print as -1 where char is signed.
// Bytes 0, 10 and 255 give [0,10,255].
std::string write_bytes(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size() * 4 + 2);
  out += '[';
  for (unsigned char c : bytes) {
    if (out.size() > 1) out += ',';
    out += std::to_string(c);
  }
  out += ']';
  return out;
}

}  // namespace

std::int32_t HttpResources::add(std::shared_ptr<net::HttpTransfer> transfer) {
  std::lock_guard lk(m_);
  const std::int32_t rid = next_++;
  entries_.emplace(rid, Entry{std::move(transfer), Phase::created});
  return rid;
}

// Test and change happen under one lock, so of two calls racing for the same phase only one gets
// the transfer. The other gets null, just as for an unknown id.
std::shared_ptr<net::HttpTransfer> HttpResources::advance(std::int32_t rid, Phase phase,
                                                          Phase next) {
  std::lock_guard lk(m_);
  auto it = entries_.find(rid);
  if (it == entries_.end() || it->second.phase != phase) return nullptr;
  it->second.phase = next;
  return it->second.transfer;
}

bool HttpResources::drop(std::int32_t rid, bool cancel) {
  // Moved out of the table so that cancel, and perhaps the transfer's destruction, run after the
  // mutex is released.
  std::shared_ptr<net::HttpTransfer> transfer;
  {
    std::lock_guard lk(m_);
    auto it = entries_.find(rid);
    if (it == entries_.end()) return false;
    transfer = std::move(it->second.transfer);
    entries_.erase(it);
  }
  if (cancel) transfer->cancel();
  return true;
}

// Entries stay in the table; a worker still running drops its own when it ends.
void HttpResources::cancel_all() {
  std::lock_guard lk(m_);
  for (auto& [rid, entry] : entries_) entry.transfer->cancel();
}

std::size_t HttpResources::size() const {
  std::lock_guard lk(m_);
  return entries_.size();
}

HttpPlugin::HttpPlugin(UrlScope scope, std::string extra_trusted_certificate)
    : scope_(std::move(scope)), extra_trusted_certificate_(std::move(extra_trusted_certificate)) {}

HttpPlugin::~HttpPlugin() {
  resources_->cancel_all();
}

bool HttpPlugin::handle(AppHandle& app, Call& call) {
  const std::string command = call.command;
  if (command != "fetch" && command != "fetch_send" && command != "fetch_read_body" &&
      command != "fetch_cancel_body" && command != "fetch_cancel") {
    return false;
  }
  // Nothing is moved out of the call before the command is recognised, so returning false leaves
  // it whole.
  CommandArgs args(command, std::move(call.args));
  Responder responder = std::move(call.responder);

  if (command == "fetch") {
    auto spec = read_client_config(args);
    if (!spec) return responder.respond(std::move(spec).take_error()), true;
    // Checked before a transfer is stored, so a refused address uses up no id.
    if (auto url = net::scoped_http_url(spec->url, scope_); !url) {
      return responder.respond(std::move(url).take_error()), true;
    }
    spec->extra_trusted_certificate = extra_trusted_certificate_;
    const std::int32_t rid =
        resources_->add(std::make_shared<net::HttpTransfer>(std::move(*spec), scope_));
    responder.respond(JsonText{std::to_string(rid)});
    return true;
  }

  auto rid_arg = args.get<std::int32_t>("rid");
  if (!rid_arg) return responder.respond(std::move(rid_arg).take_error()), true;
  const std::int32_t rid = *rid_arg;
  // Workers capture this copy, not the plugin, so the table stays alive for them if the plugin is
  // destroyed first.
  auto resources = resources_;

  if (command == "fetch_cancel" || command == "fetch_cancel_body") {
    // A worker may be using the transfer at this moment; it holds its own reference and finds the
    // id gone afterwards.
    responder.respond(resources->drop(rid, true) ? CommandResult(json_null()) : invalid_rid(rid));
  } else if (command == "fetch_send") {
    auto transfer = resources->advance(rid, Phase::created, Phase::sending);
    if (!transfer) return responder.respond(invalid_rid(rid)), true;
    app.workers().spawn([resources, transfer, rid, responder = std::move(responder)]() mutable {
      transfer->run([&](Result<net::HttpResponseHead> head) {
        // The advance fails when the page cancelled during the run, because the id is gone. A head
        // that still arrived is then answered as cancelled, and the drop below finds nothing to
        // remove.
        if (head && resources->advance(rid, Phase::sending, Phase::answered)) {
          return responder.respond(JsonText{write_head(*head, rid)});
        }
        resources->drop(rid, false);
        responder.respond(head ? fail(net::kRequestCanceled) : std::move(head).take_error());
      });
    });
  } else {  // fetch_read_body
    auto transfer = resources->advance(rid, Phase::answered, Phase::reading);
    if (!transfer) return responder.respond(invalid_rid(rid)), true;
    app.workers().spawn([resources, transfer, rid, responder = std::move(responder)]() mutable {
      auto body = transfer->body();
      // The id goes whether or not the body could be read, and before the answer, so it is already
      // invalid when the page hears back.
      resources->drop(rid, false);
      if (!body) return responder.respond(std::move(body).take_error());
      responder.respond(JsonText{write_bytes(*body)});
    });
  }
  return true;
}

}  // namespace tarvix::shell
