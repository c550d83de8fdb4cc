/*
 * Turns the page's file calls into SFTP requests for a running session. A handler reads its
 * arguments, wraps them with a one-shot reply sender and puts the request into the session's SFTP
 * channel through ask_session. It then returns answered_later, and the callback that took over the
 * responder gives the real answer. Argument and local-path errors return directly, which works
 * because the responder has not been moved by then. A listing answers its first page at once and
 * leaves the rest to be pulled through ListingPagesJson.
 */
#include "commands/sftp.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "commands/session_frame.h"
#include "ipc/answer_pages.h"
#include "json/write.h"
#include "platform/local_paths.h"
#include "sftp/request.h"

namespace tarvix::commands {

namespace {

namespace rq = sftp::requests;

// Puts the request made by `make(reply)` into the session's SFTP channel; the session's
// answer of type V goes to `answer`.
template <class V, class Make>
CommandResult ask_session(CommandContext& ctx, const std::string& session_id, Make make,
                          Callback<V> answer) {
  // `make` runs before this call returns, or never for an unknown session. That is why the
  // handlers may capture their locals by reference and move out of them; a maker kept for later
  // would find them gone.
  request_session<V>(
      ctx.state, session_id, &ssh::SessionHandle::sftp_tx,
      [&](OneshotSender<V> reply) -> sftp::SftpRequest { return make(std::move(reply)); },
      std::move(answer));
  return answered_later();
}

// A remote path as the page sent it: the bytes of the server's own name, those that are not
// UTF-8 included.
Result<std::string> remote_path(const CommandContext& ctx, std::string_view key) {
  TRY_ASSIGN(auto path, ctx.args.get<json::RawText>(key));
  return std::move(path.bytes);
}

// For requests that answer null when done.
template <class Make>
CommandResult ask_session_done(CommandContext& ctx, const std::string& session_id, Make make) {
  return ask_session<Status>(ctx, session_id, std::move(make),
                             [answer = answer_later(ctx)](Status done) mutable {
                               // An unknown session, a closed channel and a failed operation all
                               // come here as an error with its own text.
                               if (!done) return answer(std::move(done).take_error());
                               answer(json_null());
                             });
}

// This one table drives both the JSON of a listing and what sftp_entry_fields reports, so a
// changed key or type shows up in both. Name and path are byte text because a server's names need
// not be UTF-8.
constexpr std::array kEntryFields{
    records::byte_text_field<&sftp::SftpEntry::name>("name"),
    records::byte_text_field<&sftp::SftpEntry::path>("path"),
    records::field<&sftp::SftpEntry::is_dir>("is_dir"),
    records::field<&sftp::SftpEntry::size>("size"),
    records::field<&sftp::SftpEntry::modified>("modified"),
};

// No entries give an empty array, so an empty directory or page still answers valid JSON.
std::string entries_json(const std::vector<sftp::SftpEntry>& entries) {
  std::string out;
  json::Writer w(out);
  w.begin_array();
  for (const auto& e : entries) records::write_record(w, e, kEntryFields);
  w.end_array();
  return out;
}

// The pages of a listing after its first, as JSON arrays, taken from the session as the
// caller asks for them.
class ListingPagesJson final : public MorePages {
 public:
  explicit ListingPagesJson(sftp::ListingPages pages) : pages_(std::move(pages)) {}

  Result<AnswerPage> next() override {
    auto page = pages_.recv();
    // There are two layers to unwrap: no value at all means that the sending end is gone, while an
    // error inside the value is the session's own failure report.
    if (!page) return fail(kChannelClosed);
    if (!*page) return std::move(*page).take_error();
    // `last` goes along with the entries, so the caller can tell from this page whether to ask for
    // another.
    return AnswerPage{entries_json((*page)->entries), (*page)->last};
  }

 private:
  sftp::ListingPages pages_;
};

}  // namespace

// The span points into a constant with static storage, so callers may keep it for the whole run.
std::span<const records::FieldSpec<sftp::SftpEntry>> sftp_entry_fields() {
  return kEntryFields;
}

CommandResult sftp_list(CommandContext& ctx) {
  TRY_ASSIGN(auto session_id, ctx.args.get<std::string>("sessionId"));
  TRY_ASSIGN(auto path, remote_path(ctx, "path"));
  return ask_session<Result<sftp::ListingStart>>(
      ctx, session_id,
      [&](auto reply) {
        return rq::List{std::move(path), std::move(reply)};
      },
      [answer = answer_later(ctx)](Result<sftp::ListingStart> start) mutable {
        if (!start) return answer(std::move(start).take_error());
        JsonText first{entries_json(start->entries)};
        // `more` is set when the session has further pages; without it the first page is the
        // complete answer. The receiving end moves into the shared object, which keeps it alive
        // after this callback is gone.
        if (start->rest) first.more = std::make_shared<ListingPagesJson>(std::move(*start->rest));
        answer(std::move(first));
      });
}

CommandResult sftp_mkdir(CommandContext& ctx) {
  TRY_ASSIGN(auto session_id, ctx.args.get<std::string>("sessionId"));
  TRY_ASSIGN(auto path, remote_path(ctx, "path"));
  // Building the request moves `path` away, so code added after this call must not rely on it.
  return ask_session_done(ctx, session_id, [&](auto reply) {
    return rq::Mkdir{std::move(path), std::move(reply)};
  });
}

// Nothing here looks at what the path names: the caller chooses between this and sftp_delete_dir,
// and a wrong choice shows up, if at all, in the session's reply.
CommandResult sftp_delete_file(CommandContext& ctx) {
  TRY_ASSIGN(auto session_id, ctx.args.get<std::string>("sessionId"));
  TRY_ASSIGN(auto path, remote_path(ctx, "path"));
  return ask_session_done(ctx, session_id, [&](auto reply) {
    return rq::RemoveFile{std::move(path), std::move(reply)};
  });
}

// Whether the directory is empty is not checked here; the outcome comes back as the reply's
// status.
CommandResult sftp_delete_dir(CommandContext& ctx) {
  TRY_ASSIGN(auto session_id, ctx.args.get<std::string>("sessionId"));
  TRY_ASSIGN(auto path, remote_path(ctx, "path"));
  return ask_session_done(ctx, session_id, [&](auto reply) {
    return rq::RemoveDir{std::move(path), std::move(reply)};
  });
}

// Both names keep their raw bytes, so a file whose name is not UTF-8 can still be named as the
// source.
CommandResult sftp_rename(CommandContext& ctx) {
  TRY_ASSIGN(auto session_id, ctx.args.get<std::string>("sessionId"));
  TRY_ASSIGN(auto old, remote_path(ctx, "old"));
  TRY_ASSIGN(auto new_path, remote_path(ctx, "new"));
  return ask_session_done(ctx, session_id, [&](auto reply) {
    return rq::Rename{std::move(old), std::move(new_path), std::move(reply)};
  });
}

CommandResult sftp_upload_file(CommandContext& ctx) {
  TRY_ASSIGN(auto session_id, ctx.args.get<std::string>("sessionId"));
  // The local path is read as ordinary text, unlike the remote one, which keeps the server's raw
  // bytes.
  TRY_ASSIGN(auto local, ctx.args.get<std::string>("local"));
  TRY_ASSIGN(auto remote, remote_path(ctx, "remote"));
  // The local path is judged before the session is looked for.
  TRY_ASSIGN(auto checked, platform::validate_local_path(local, platform::LocalPathMode::Upload));
  // The request carries `checked`, the result of the validation, rather than the page's `local`;
  // passing `local` would bypass that result.
  return ask_session_done(ctx, session_id, [&](auto reply) {
    return rq::Upload{std::move(checked), std::move(remote), std::move(reply)};
  });
}

CommandResult sftp_download_file(CommandContext& ctx) {
  TRY_ASSIGN(auto session_id, ctx.args.get<std::string>("sessionId"));
  TRY_ASSIGN(auto remote, remote_path(ctx, "remote"));
  TRY_ASSIGN(auto local, ctx.args.get<std::string>("local"));
  // Download mode, as the local path is the destination here. A rejected path returns before any
  // request reaches the session.
  TRY_ASSIGN(auto checked, platform::validate_local_path(local, platform::LocalPathMode::Download));
  return ask_session_done(ctx, session_id, [&](auto reply) {
    return rq::Download{std::move(remote), std::move(checked), std::move(reply)};
  });
}

// The text comes back in a single reply and is answered as one JSON string, not in pages as a
// listing is.
CommandResult sftp_read_file(CommandContext& ctx) {
  TRY_ASSIGN(auto session_id, ctx.args.get<std::string>("sessionId"));
  TRY_ASSIGN(auto remote, remote_path(ctx, "remote"));
  return ask_session<Result<std::string>>(
      ctx, session_id,
      [&](auto reply) {
        return rq::ReadFile{std::move(remote), std::move(reply)};
      },
      [answer = answer_later(ctx)](Result<std::string> text) mutable {
        if (!text) return answer(std::move(text).take_error());
        // Quoting turns empty text into a pair of quotes, which the page can tell from null.
        answer(JsonText{json::quote(*text)});
      });
}

// Empty `content` is passed on like any other text; it is not treated as a missing argument.
CommandResult sftp_write_file(CommandContext& ctx) {
  TRY_ASSIGN(auto session_id, ctx.args.get<std::string>("sessionId"));
  TRY_ASSIGN(auto remote, remote_path(ctx, "remote"));
  TRY_ASSIGN(auto content, ctx.args.get<std::string>("content"));
  return ask_session_done(ctx, session_id, [&](auto reply) {
    return rq::WriteFile{std::move(remote), std::move(content), std::move(reply)};
  });
}

}  // namespace tarvix::commands
