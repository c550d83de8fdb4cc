/*
 * Carries authentication state between the native client and the rest of the program as JSON
 * events. Going out, the callback from auth_state_listener hands each state to emit_auth_event,
 * which writes it under kNativeSource. Coming in, on_auth_event has read_auth_event check the
 * text, then passes the client object to the shared ClerkState. The source name keeps the two
 * directions apart: events marked as native are not applied again.
 */
#include "auth_plugin/auth_event.h"

#include <exception>
#include <iostream>

#include "auth_plugin/clerk_plugin.h"
#include "json/nesting.h"
#include "json/write.h"

namespace tarvix::auth {

namespace {

// Invalid UTF-8 is replaced instead of making dump throw, so building a log line can't fail on it.
std::string dump(const ApiObject& value) {
  return value.dump(-1, ' ', false, ApiObject::error_handler_t::replace);
}

// read_auth_event looks these names up by hand, so a renamed key must change in both places.
constexpr std::array kPayloadFields{
    records::field<&ClerkAuthEventPayload::client>("client"),
    records::field<&ClerkAuthEventPayload::session>("session"),
    records::field<&ClerkAuthEventPayload::user>("user"),
    records::field<&ClerkAuthEventPayload::organization>("organization"),
};

constexpr std::array kEventFields{
    records::field<&ClerkAuthEvent::source>("source"),
    records::field<&ClerkAuthEvent::payload>("payload"),
};

// Absent or null: none. Anything else must fit the model.
bool read_optional(const ApiObject& payload, const char* name, bool (*fits)(const ApiObject&),
                   std::optional<ApiObject>& out) {
  // Leaves out untouched for an absent or null field; false means only that a value was present
  // and did not fit.
  auto it = payload.find(name);
  if (it == payload.end() || it->is_null()) return true;
  if (!fits(*it)) return false;
  out = *it;
  return true;
}

std::string debug_optional(const std::optional<ApiObject>& value) {
  return value ? "Some(" + dump(without_tokens(*value)) + ")" : "None";
}

}  // namespace

std::span<const records::FieldSpec<ClerkAuthEventPayload>> clerk_auth_event_payload_fields() {
  return kPayloadFields;
}

std::span<const records::FieldSpec<ClerkAuthEvent>> clerk_auth_event_fields() {
  return kEventFields;
}

void write_json(json::Writer& w, const ClerkAuthEventPayload& payload) {
  records::write_record(w, payload, kPayloadFields);
}

std::optional<ClerkAuthEvent> read_auth_event(std::string_view json_text) {
  // Checked on the raw text, before the parser builds a tree from it.
  if (json::nests_deeper_than(json_text, kMaxAuthEventDepth)) return std::nullopt;
  // With exceptions off, malformed text comes back as a discarded value.
  ApiObject event = ApiObject::parse(json_text, nullptr, false);
  if (event.is_discarded() || !event.is_object()) return std::nullopt;
  auto source = event.find("source");
  auto payload = event.find("payload");
  if (source == event.end() || !source->is_string() || payload == event.end() ||
      !payload->is_object()) {
    return std::nullopt;
  }
  auto client = payload->find("client");
  // Unlike the other three fields, client is required, and a null one is still put to fits_client.
  if (client == payload->end() || !fits_client(*client)) return std::nullopt;
  ClerkAuthEvent out{source->get<std::string>(), {*client, {}, {}, {}}};
  // One misfitting field rejects the whole event, so callers never see a partly read one.
  if (!read_optional(*payload, "session", fits_session, out.payload.session) ||
      !read_optional(*payload, "user", fits_user, out.payload.user) ||
      !read_optional(*payload, "organization", fits_organization, out.payload.organization)) {
    return std::nullopt;
  }
  return out;
}

std::string write_auth_event(const ClerkAuthEvent& event) {
  std::string out;
  json::Writer w(out);
  records::write_record(w, event, kEventFields);
  return out;
}

std::string debug_form(const ClerkAuthEvent& event) {
  const auto& p = event.payload;
  return "ClerkAuthEvent { source: " + json::quote(event.source) +
         ", payload: ClerkAuthEventPayload { client: " + dump(without_tokens(p.client)) +
         ", session: " + debug_optional(p.session) + ", user: " + debug_optional(p.user) +
         ", organization: " + debug_optional(p.organization) + " } }";
}

void emit_auth_event(shell::AppHandle& app, const ClerkAuthEventPayload& payload,
                     const Logger& logger) {
  // Logs only whether a session and user are present, not their contents.
  logger.debug(std::string("Emitting auth event (has_session=") +
               (payload.session ? "true" : "false") +
               ", has_user=" + (payload.user ? "true" : "false") + ")");
  // A failure to write or emit is logged and goes no further, so it doesn't reach whoever called
  // the listener.
  try {
    app.events().emit(kAuthEvent, write_auth_event({kNativeSource, payload}));
  } catch (const std::exception& e) {
    logger.error(std::string("Failed to emit clerk auth change: ") + e.what());
  }
}

AuthListener auth_state_listener(shell::AppHandle& app, Logger logger) {
  // The app is held by reference and must outlive the listener; the logger is owned by it.
  return [&app, logger = std::move(logger)](const AuthState& state) {
    emit_auth_event(app, {state.client, state.session, state.user, state.organization}, logger);
  };
}

void on_auth_event(shell::AppHandle& app, const std::string& json_text) {
  // read_auth_event would reject this text too, but silently; testing here first lets the drop be
  // reported.
  if (json::nests_deeper_than(json_text, kMaxAuthEventDepth)) {
    std::cerr << "Dropped a " << kAuthEvent << " event nested more than " << kMaxAuthEventDepth
              << " levels deep\n";
    return;
  }
  auto event = read_auth_event(json_text);
  if (!event || event->source == kNativeSource) return;
  ClerkState state = read_clerk_state(app);
  state.client->logger().debug("Received ClerkAuthEvent: " + debug_form(*event));
  // Only the client is applied; session, user and organization are checked and logged but not
  // passed on.
  state.client->set_client(ApiObject(event->payload.client));
}

}  // namespace tarvix::auth
