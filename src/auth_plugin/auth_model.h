// The client library's model of the frontend API objects: which fields it reads and
// what type each must have, and how the signed-in state follows from a client.
#pragma once

#include <optional>

#include "auth_plugin/client_store.h"

namespace tarvix::auth {

// The signed-in state that a client object carries.
struct AuthState {
  ApiObject client;
  std::optional<ApiObject> session;
  std::optional<ApiObject> user;
  std::optional<ApiObject> organization;
};

// True when every field the model knows has its type (unknown fields are kept as they are).
bool fits_client(const ApiObject& client);
bool fits_session(const ApiObject& session);
bool fits_user(const ApiObject& user);
bool fits_organization(const ApiObject& organization);

// The active session (the one named by "last_active_session_id"), its user and the
// organization of that user's membership the session has active.
AuthState state_of(const ApiObject& client);

// A copy with the texts of tokens replaced, for diagnostics.
ApiObject without_tokens(const ApiObject& value);

}  // namespace tarvix::auth
