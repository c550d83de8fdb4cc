/*
 * Decides whether a server's host key is trusted. server_host_key reads the key's facts, and
 * verify_host_key compares the public key with the one stored for the host; a match, or a database
 * that fails, settles the matter at once. Otherwise it registers a question in the store, emits an
 * event and leaves the wait to a dedicated thread. answer_host_key_question takes the question out
 * of the store by its request id and sends the answer to that thread. Taking a question out is
 * what settles who ends it.
 */
#include "ssh/host_keys.h"

#include <algorithm>
#include <iostream>

#include "ipc/bridge_events.h"
#include "json/write.h"
#include "records/session_events.h"
#include "runtime/base64.h"
#include "runtime/uuid.h"
#include "ssh/error_kinds.h"
#include "ssh/libssh_handles.h"

namespace tarvix::ssh {

namespace {

// The key's algorithm as offered in the key exchange. RSA keys are signed with the first
// RSA algorithm of the client's preference list, rsa-sha2-256.
std::string key_algorithm(ssh_key key) {
  switch (ssh_key_type(key)) {
    case SSH_KEYTYPE_RSA:
      return "rsa-sha2-256";
    default:
      const char* name = ssh_key_type_to_char(ssh_key_type(key));
      return name ? name : "unknown";
  }
}

// A failure is only logged: the key stays accepted for this session, but nothing is stored for the
// next one.
void store_trusted_key(db::Pool& pool, const std::string& host, const HostKeyFacts& key) {
  auto stored = library::trust(pool, host, key.algorithm, key.fingerprint, key.public_key);
  if (!stored) std::cerr << "[SSH] Failed to persist known host key: " << stored.error() << "\n";
}

void emit_withdrawn(EventSink& events, const std::string& request_id) {
  std::string out;
  json::Writer w(out);
  write_json(w, records::HostKeyWithdrawnEvent{request_id});
  events.emit(kHostKeyWithdrawnEvent.name, out);
}

// A check whose verdict is sent before the caller gets the receiver, so callers handle settled and
// open checks alike.
HostKeyCheck decided(bool accept) {
  auto [tx, rx] = oneshot<HostKeyVerdict>();
  tx.send(accept ? HostKeyVerdict::Trusted : HostKeyVerdict::Refused);
  return HostKeyCheck{std::move(rx)};
}

}  // namespace

Result<HostKeyFacts> server_host_key(ssh_session session) {
  ssh_key raw = nullptr;
  if (ssh_get_server_publickey(session, &raw) != SSH_OK) return libssh_error(session);
  KeyPtr key(raw);
  HostKeyFacts facts;
  facts.algorithm = key_algorithm(key.get());
  unsigned char* hash = nullptr;
  size_t hash_len = 0;
  if (ssh_get_publickey_hash(key.get(), SSH_PUBLICKEY_HASH_SHA256, &hash, &hash_len) != 0) {
    return fail("cannot hash the server key");
  }
  // The 32 bytes of a SHA-256 hash give 43 characters without padding; no algorithm prefix is
  // added.
  facts.fingerprint = base64_encode({hash, hash_len}, Base64Form::Unpadded);
  // The hash and the exported text below are allocated by libssh and must go back through its own
  // free functions, after their contents are copied.
  ssh_clean_pubkey_hash(&hash);
  char* blob = nullptr;
  if (ssh_pki_export_pubkey_base64(key.get(), &blob) != SSH_OK) {
    return fail("cannot encode the server key");
  }
  facts.public_key = blob;
  ssh_string_free_char(blob);
  return facts;
}

std::string host_key_verify_event_json(const std::string& request_id, const std::string& session_id,
                                       const std::string& host, const HostKeyFacts& key,
                                       bool mismatch,
                                       const std::optional<std::string>& expected_fingerprint) {
  std::string out;
  json::Writer w(out);
  write_json(
      w, records::HostKeyVerifyEvent{request_id, session_id, host, key.algorithm, key.fingerprint,
                                     mismatch ? "mismatch" : "unknown", expected_fingerprint});
  return out;
}

// Returns without waiting for the user; the verdict arrives through the returned receiver. The
// waiting thread refers to handler.store and handler.events, so both must outlive it, while the
// rest of what it needs is copied or moved in.
HostKeyCheck verify_host_key(const ClientHandler& handler, HostKeyFacts key) {
  auto pool = handler.store.known_hosts_database();
  if (!pool) {
    std::cerr << "[SSH] Failed to access DB for host key check: " << pool.error() << "\n";
    // A database that cannot be opened or queried refuses the key without asking, since a changed
    // key could not be told from a new one.
    return decided(false);
  }
  auto trusted = library::find_trusted(**pool, handler.host);
  if (!trusted) {
    std::cerr << "[SSH] known_hosts query failed: " << trusted.error() << "\n";
    return decided(false);
  }
  std::optional<std::string> expected;
  if (*trusted) {
    // The full public key decides, not the fingerprint or the algorithm name.
    if ((*trusted)->public_key == key.public_key) return decided(true);
    // From here on, a filled `expected` means that another key is stored: the event says
    // "mismatch" and shows the old fingerprint. An empty one means "unknown".
    expected = std::move((*trusted)->fingerprint);
  }

  const std::string request_id = new_uuid_v4();
  auto [answer_tx, answer_rx] = oneshot<bool>();
  // Registered before the event goes out, or a quick answer would find no question to take.
  handler.store.hold_question(request_id, std::move(answer_tx));
  handler.events.emit(kHostKeyVerifyEvent.name,
                      host_key_verify_event_json(request_id, handler.session_id, handler.host, key,
                                                 expected.has_value(), expected));

  auto [verdict_tx, verdict_rx] = oneshot<HostKeyVerdict>();
  // The question waits on a thread of its own, outside the workers' bound, so that open
  // questions never keep an answer to one of them from a worker; an answer, the limit or the
  // session's close ends it. A thread that cannot start drops the task, which refuses the key.
  auto wait_for_answer = [&store = handler.store, &events = handler.events, pool = *pool,
                          host = handler.host, closed = handler.closed,
                          limit = std::chrono::steady_clock::now() + handler.answer_timeout,
                          request_id, key = std::move(key), answer_rx = std::move(answer_rx),
                          verdict_tx = std::move(verdict_tx)]() mutable {
    std::optional<Result<bool>> answer;
    for (auto now = std::chrono::steady_clock::now(); !answer && now < limit;
         now = std::chrono::steady_clock::now()) {
      // Each wait ends at the limit or after kClosedCheckInterval, whichever is sooner, so that a
      // closed session is noticed while the question is open.
      answer = answer_rx.recv_until(std::min(limit, now + kClosedCheckInterval));
      if (!answer && closed && closed->load()) {
        // Success means that nobody has answered and now nobody can, so the question is withdrawn
        // from the page and `answer` stays empty, which refuses the key.
        if (store.take_question(request_id)) {
          emit_withdrawn(events, request_id);
          break;
        }
        // Answered meanwhile: the answer is on its way.
        answer = answer_rx.recv();
      }
    }
    // Still pending after the limit: the question ends unanswered.
    (void)store.take_question(request_id);
    // Only an explicit yes trusts the key: no answer, a failed channel and a no all refuse it.
    const bool trust = answer && answer->ok() && answer->value();
    // The key is stored before the verdict is sent, so the attempt to save it is over when the
    // session goes on.
    if (trust) store_trusted_key(*pool, host, key);
    verdict_tx.send(trust ? HostKeyVerdict::Trusted : HostKeyVerdict::Refused);
  };
  (void)handler.workers.spawn_dedicated(std::move(wait_for_answer));
  return HostKeyCheck{std::move(verdict_rx)};
}

void answer_host_key_question(HostKeyStore& store, const std::string& request_id, bool trust) {
  // An id that is unknown, already answered or expired finds no question, and the answer is
  // dropped.
  if (auto answer = store.take_question(request_id)) answer->send(trust);
}

}  // namespace tarvix::ssh
