/*
 * Holds one field table per session event and writes the events as JSON from those tables. The
 * accessors lend out the same tables that the writers use, so the described form and the written
 * form come from one place. Output events are the exception among the writers: their data is left
 * out here and is added by the event sink.
 */
#include "records/session_events.h"

namespace tarvix::records {

namespace {

// The order of entries is the order in the JSON object, so it has to follow the struct's
// declaration.
constexpr std::array kStatusFields{
    field<&SessionStatusEvent::session_id>("session_id"),
    field<&SessionStatusEvent::status>("status"),
    field<&SessionStatusEvent::error>("error"),
};

constexpr std::array kOutputFields{
    field<&SessionOutputEvent::session_id>("session_id"),
    field<&SessionOutputEvent::data>("data"),
};
// write_json_without_data cuts the last entry by position, not by name. If a field were added
// after `data`, the bytes would go into the JSON and the new field would be lost; this check stops
// the build instead.
static_assert(kOutputFields.back().name == "data");

constexpr std::array kHostKeyFields{
    field<&HostKeyVerifyEvent::request_id>("request_id"),
    field<&HostKeyVerifyEvent::session_id>("session_id"),
    field<&HostKeyVerifyEvent::host>("host"),
    field<&HostKeyVerifyEvent::algorithm>("algorithm"),
    field<&HostKeyVerifyEvent::fingerprint>("fingerprint"),
    field<&HostKeyVerifyEvent::status>("status"),
    field<&HostKeyVerifyEvent::expected_fingerprint>("expected_fingerprint"),
};

constexpr std::array kWithdrawnFields{
    field<&HostKeyWithdrawnEvent::request_id>("request_id"),
};

constexpr std::array kWaitingFields{
    field<&SessionWaitingEvent::session_id>("session_id"),
    field<&SessionWaitingEvent::waiting_for>("waiting_for"),
};

}  // namespace

// The span points into a constexpr array of static lifetime, so callers may keep it.
std::span<const FieldSpec<SessionStatusEvent>> session_status_event_fields() {
  return kStatusFields;
}

std::span<const FieldSpec<SessionOutputEvent>> session_output_event_fields() {
  return kOutputFields;
}

std::span<const FieldSpec<HostKeyVerifyEvent>> host_key_verify_event_fields() {
  return kHostKeyFields;
}

std::span<const FieldSpec<HostKeyWithdrawnEvent>> host_key_withdrawn_event_fields() {
  return kWithdrawnFields;
}

std::span<const FieldSpec<SessionWaitingEvent>> session_waiting_event_fields() {
  return kWaitingFields;
}

void write_json(json::Writer& w, const SessionStatusEvent& event) {
  write_record(w, event, kStatusFields);
}

void write_json(json::Writer& w, const HostKeyVerifyEvent& event) {
  write_record(w, event, kHostKeyFields);
}

void write_json(json::Writer& w, const HostKeyWithdrawnEvent& event) {
  write_record(w, event, kWithdrawnFields);
}

void write_json(json::Writer& w, const SessionWaitingEvent& event) {
  write_record(w, event, kWaitingFields);
}

// With two fields, first(2 - 1) leaves just `session_id` to be written.
void write_json_without_data(json::Writer& w, const SessionOutputEvent& event) {
  write_record(w, event, std::span(kOutputFields).first(kOutputFields.size() - 1));
}

}  // namespace tarvix::records
