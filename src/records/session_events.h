// The payloads of the events through which a session reports to the page.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "json/write.h"
#include "records/record_fields.h"

namespace tarvix::records {

// Event "ssh-status:{id}".
struct SessionStatusEvent {
  std::string session_id;
  // "connecting", "connected" or "disconnected".
  std::string status;
  std::optional<std::string> error;
};

// Event "ssh-output:{id}": bytes the remote shell wrote.
struct SessionOutputEvent {
  std::string session_id;
  std::vector<std::uint8_t> data;
};

// Event "ssh-host-key-verify": a server key that the user is asked to trust.
struct HostKeyVerifyEvent {
  std::string request_id;
  std::string session_id;
  // Host name, ":" and port: the key of `known_hosts`.
  std::string host;
  std::string algorithm;
  std::string fingerprint;
  // "unknown" or "mismatch".
  std::string status;
  std::optional<std::string> expected_fingerprint;
};

// Event "ssh-host-key-withdrawn": the question of that request id is no longer asked.
struct HostKeyWithdrawnEvent {
  std::string request_id;
};

// Event "ssh-waiting:{id}": what the session, still setting up, waits for from the server.
struct SessionWaitingEvent {
  std::string session_id;
  // Shown as it is, e.g. "Waiting for the server to accept the password".
  std::string waiting_for;
};

// Each payload's fields in declaration order: JSON key and type of each.
std::span<const FieldSpec<SessionStatusEvent>> session_status_event_fields();
// `data` comes last: the event sink adds it after the other fields (ipc/event_sink.h).
std::span<const FieldSpec<SessionOutputEvent>> session_output_event_fields();
std::span<const FieldSpec<HostKeyVerifyEvent>> host_key_verify_event_fields();
std::span<const FieldSpec<HostKeyWithdrawnEvent>> host_key_withdrawn_event_fields();
std::span<const FieldSpec<SessionWaitingEvent>> session_waiting_event_fields();

// Writes the payload as a JSON object, every field in declaration order.
void write_json(json::Writer& w, const SessionStatusEvent& event);
void write_json(json::Writer& w, const HostKeyVerifyEvent& event);
void write_json(json::Writer& w, const HostKeyWithdrawnEvent& event);
void write_json(json::Writer& w, const SessionWaitingEvent& event);
// The output event's JSON object without its last field, `data`.
void write_json_without_data(json::Writer& w, const SessionOutputEvent& event);

}  // namespace tarvix::records
