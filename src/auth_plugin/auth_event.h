// The event "plugin-clerk-auth-cb": the authentication state travelling between the
// native client and the page, each side dropping what it sent itself.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "auth_plugin/auth_model.h"
#include "auth_plugin/clerk_client.h"
#include "ipc/bridge_events.h"
#include "records/record_fields.h"
#include "shell/app_handle.h"

namespace tarvix::auth {

inline constexpr std::string_view kAuthEvent = kClerkAuthEvent.name;
// The source tag of the native side's own events; never a window label.
inline constexpr const char* kNativeSource = "host";

struct ClerkAuthEventPayload {
  ApiObject client;
  std::optional<ApiObject> session;
  std::optional<ApiObject> user;
  std::optional<ApiObject> organization;
};

struct ClerkAuthEvent {
  std::string source;
  ClerkAuthEventPayload payload;
};

// Each record's fields in declaration order: JSON key and type of each.
std::span<const records::FieldSpec<ClerkAuthEventPayload>> clerk_auth_event_payload_fields();
std::span<const records::FieldSpec<ClerkAuthEvent>> clerk_auth_event_fields();

// {"client", "session", "user", "organization"}, in that order.
void write_json(json::Writer& w, const ClerkAuthEventPayload& payload);

// The service's objects nest far less deeply than this; an event nested deeper is dropped
// before anything recursive reads it.
inline constexpr std::size_t kMaxAuthEventDepth = 64;

// The event, or none when the text is not one whole event fitting the client's model or
// nests deeper than kMaxAuthEventDepth.
std::optional<ClerkAuthEvent> read_auth_event(std::string_view json_text);
// {"source", "payload": {"client", "session", "user", "organization"}}, in that order.
std::string write_auth_event(const ClerkAuthEvent& event);
// The event by type and field names, with the texts of tokens left out.
std::string debug_form(const ClerkAuthEvent& event);

// Sends the state to every web view and native listener under the native source tag.
void emit_auth_event(shell::AppHandle& app, const ClerkAuthEventPayload& payload,
                     const Logger& logger);
// The listener that sends every state the client reports.
AuthListener auth_state_listener(shell::AppHandle& app, Logger logger);
// Takes an event from the page: copies its client into the native client. Events of the
// native side itself and unreadable events are dropped; one nested too deeply is dropped
// with a line on standard error.
void on_auth_event(shell::AppHandle& app, const std::string& json_text);

}  // namespace tarvix::auth

template <>
struct tarvix::records::NestedRecord<tarvix::auth::ClerkAuthEventPayload> {
  static constexpr std::string_view name = "ClerkAuthEventPayload";
};
