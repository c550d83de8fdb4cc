/*
 * Checks frontend API objects against tables of known fields, derives the signed-in state from a
 * client, and masks token texts for diagnostics. The table functions share one checker, which
 * follows lists and objects into further tables, so checking a client reaches down through its
 * sessions, their users and memberships to the organizations. Deriving the state walks the same
 * tree by id and stops at the first link that is missing. Nothing is kept between calls: each
 * result follows from the argument alone.
 */
#include "auth_plugin/auth_model.h"

#include <functional>
#include <initializer_list>
#include <string_view>

namespace tarvix::auth {

namespace {

enum class Kind { text, integer, boolean, list, object, any };

using Check = std::function<bool(const ApiObject&)>;

// One row of a table. A row with just a name and a kind is optional and leaves the contents
// unchecked, so {"linked_to", Kind::list} accepts a list of anything.
struct Field {
  std::string_view name;
  Kind kind;
  bool required = false;
  Check element = nullptr;  // for lists and objects: the check of each element / the object
};

bool is_kind(const ApiObject& v, Kind kind) {
  switch (kind) {
    case Kind::text:
      return v.is_string();
    // Signed and unsigned whole numbers both count, but a number written with a fraction does not:
    // 5 fits, 5.0 fails.
    case Kind::integer:
      return v.is_number_integer();
    case Kind::boolean:
      return v.is_boolean();
    case Kind::list:
      return v.is_array();
    case Kind::object:
      return v.is_object();
    case Kind::any:
      return true;
  }
  return false;
}

// Null stands for "none" in every optional field.
bool fits(const ApiObject& v, std::initializer_list<Field> fields) {
  // Also rejects null and bare values inside lists, so "sessions": [null] fails here when the
  // element check runs.
  if (!v.is_object()) return false;
  for (const Field& f : fields) {
    auto it = v.find(f.name);
    // A missing field and a null one are treated alike. For a client, "sign_in": null passes while
    // "id": null fails, because only the latter is required.
    if (it == v.end() || it->is_null()) {
      if (f.required) return false;
      continue;
    }
    if (!is_kind(*it, f.kind)) return false;
    if (!f.element) continue;
    // For a list the check runs on each element, so an empty list passes even when the field is
    // required. For an object it runs once, on the object itself.
    if (f.kind == Kind::list) {
      for (const auto& e : *it) {
        if (!f.element(e)) return false;
      }
    } else if (!f.element(*it)) {
      return false;
    }
  }
  return true;
}

// Used for list entries that must be objects but whose fields are not looked at.
bool fits_plain_object(const ApiObject& v) {
  return v.is_object();
}

// Only types are checked: a "jwt" holding any text passes, and nothing decodes it.
bool fits_token(const ApiObject& v) {
  return fits(v, {{"object", Kind::text}, {"id", Kind::text}, {"jwt", Kind::text}});
}

bool fits_public_user_data(const ApiObject& v) {
  return fits(v, {{"first_name", Kind::text},
                  {"last_name", Kind::text},
                  {"image_url", Kind::text},
                  {"has_image", Kind::boolean},
                  {"identifier", Kind::text},
                  {"user_id", Kind::text}});
}

// The membership's own id is optional, but an organization given here must carry one, because it
// goes through the full organization check. That function is declared in the header, which is why
// it can be named before its definition.
bool fits_membership(const ApiObject& v) {
  return fits(v, {{"id", Kind::text},
                  {"organization", Kind::object, false, fits_organization},
                  {"permissions", Kind::list},
                  {"public_metadata", Kind::object},
                  {"public_user_data", Kind::object, false, fits_public_user_data},
                  {"role", Kind::text},
                  {"role_name", Kind::text},
                  {"created_at", Kind::integer},
                  {"updated_at", Kind::integer}});
}

bool fits_email(const ApiObject& v) {
  return fits(v, {{"id", Kind::text}, {"email_address", Kind::text}, {"linked_to", Kind::list}});
}

}  // namespace

// The id alone is enough: {"id": "o1"} fits, {"name": "x"} does not.
bool fits_organization(const ApiObject& v) {
  return fits(v, {{"id", Kind::text, true},
                  {"name", Kind::text},
                  {"slug", Kind::text},
                  {"image_url", Kind::text},
                  {"has_image", Kind::boolean},
                  {"public_metadata", Kind::object},
                  {"members_count", Kind::integer},
                  {"pending_invitations_count", Kind::integer},
                  {"admin_delete_enabled", Kind::boolean},
                  {"max_allowed_memberships", Kind::integer},
                  {"created_at", Kind::integer},
                  {"updated_at", Kind::integer}});
}

// One bad list entry fails the whole user, and with it the session and client that contain it.
bool fits_user(const ApiObject& v) {
  return fits(v, {{"id", Kind::text, true},
                  {"external_id", Kind::text},
                  {"primary_email_address_id", Kind::text},
                  {"primary_phone_number_id", Kind::text},
                  {"primary_web3_wallet_id", Kind::text},
                  {"image_url", Kind::text},
                  {"has_image", Kind::boolean},
                  {"username", Kind::text},
                  {"email_addresses", Kind::list, false, fits_email},
                  {"phone_numbers", Kind::list, false, fits_plain_object},
                  {"web3_wallets", Kind::list, false, fits_plain_object},
                  {"external_accounts", Kind::list, false, fits_plain_object},
                  {"enterprise_accounts", Kind::list, false, fits_plain_object},
                  {"passkeys", Kind::list, false, fits_plain_object},
                  {"organization_memberships", Kind::list, false, fits_membership},
                  {"password_enabled", Kind::boolean},
                  {"first_name", Kind::text},
                  {"last_name", Kind::text},
                  {"totp_enabled", Kind::boolean},
                  {"backup_code_enabled", Kind::boolean},
                  {"two_factor_enabled", Kind::boolean},
                  {"public_metadata", Kind::object},
                  {"unsafe_metadata", Kind::object},
                  {"last_sign_in_at", Kind::integer},
                  {"create_organization_enabled", Kind::boolean},
                  {"delete_self_enabled", Kind::boolean},
                  {"updated_at", Kind::integer},
                  {"created_at", Kind::integer}});
}

// The user is optional, so a session without one fits; the state derived from it then has a
// session but no user.
bool fits_session(const ApiObject& v) {
  return fits(v, {{"id", Kind::text, true},
                  {"status", Kind::text},
                  {"expire_at", Kind::integer},
                  {"abandon_at", Kind::integer},
                  {"last_active_at", Kind::integer},
                  {"last_active_token", Kind::object, false, fits_token},
                  {"last_active_organization_id", Kind::text},
                  {"actor", Kind::object},
                  {"tasks", Kind::list},
                  {"user", Kind::object, false, fits_user},
                  {"public_user_data", Kind::object, false, fits_public_user_data},
                  {"created_at", Kind::integer},
                  {"updated_at", Kind::integer}});
}

// Requires "sessions" to be present, if only as an empty list. Whether "last_active_session_id"
// names a listed session is not checked; an unknown id simply yields no active session.
bool fits_client(const ApiObject& v) {
  return fits(v, {{"object", Kind::text},
                  {"id", Kind::text, true},
                  {"sessions", Kind::list, true, fits_session},
                  {"sign_in", Kind::object},
                  {"sign_up", Kind::object},
                  {"last_active_session_id", Kind::text},
                  {"last_authentication_strategy", Kind::text},
                  {"cookie_expires_at", Kind::integer},
                  {"captcha_bypass", Kind::boolean},
                  {"created_at", Kind::integer},
                  {"updated_at", Kind::integer}});
}

AuthState state_of(const ApiObject& client) {
  // Starts with the client alone and fills in one level at a time, so every early return hands
  // back what was found so far: an organization implies a user, and a user implies a session.
  AuthState state{client, std::nullopt, std::nullopt, std::nullopt};
  auto active = client.find("last_active_session_id");
  auto sessions = client.find("sessions");
  if (active == client.end() || !active->is_string() || sessions == client.end() ||
      !sessions->is_array()) {
    return state;
  }
  for (const auto& s : *sessions) {
    // The object test comes first because value() throws on anything else. A session without an id
    // reads as null, which cannot equal the text being sought. With active id "s2" and sessions
    // "s1", "s2", the second is copied and the loop ends; among duplicates the first wins.
    if (s.is_object() && s.value("id", ApiObject()) == *active) {
      state.session = s;
      break;
    }
  }
  if (!state.session) return state;
  // This iterator and those below point into the copy held by state.session, so that copy must not
  // be reassigned while they are in use.
  auto user = state.session->find("user");
  if (user == state.session->end() || !user->is_object()) return state;
  state.user = *user;
  auto org_id = state.session->find("last_active_organization_id");
  auto memberships = user->find("organization_memberships");
  // No active organization is an ordinary result: session and user are still returned.
  if (org_id == state.session->end() || !org_id->is_string() || memberships == user->end() ||
      !memberships->is_array()) {
    return state;
  }
  for (const auto& m : *memberships) {
    if (!m.is_object()) continue;
    auto org = m.find("organization");
    // The organization is taken from the user's memberships, so an active id matching none of them
    // leaves it empty.
    if (org != m.end() && org->is_object() && org->value("id", ApiObject()) == *org_id) {
      state.organization = *org;
      break;
    }
  }
  return state;
}

// Rebuilds the value recursively, keeping key order, so its depth of calls follows the nesting of
// the input.
ApiObject without_tokens(const ApiObject& value) {
  if (value.is_array()) {
    ApiObject out = ApiObject::array();
    for (const auto& e : value) out.push_back(without_tokens(e));
    return out;
  }
  if (!value.is_object()) return value;
  ApiObject out = ApiObject::object();
  for (const auto& [key, v] : value.items()) {
    // Only text under the exact key "jwt" is masked: {"id": "t1", "jwt": "abc"} becomes {"id":
    // "t1", "jwt": "[hidden]"}. A "jwt" of another type is copied through the recursion like other
    // members.
    out[key] = (key == "jwt" && v.is_string()) ? ApiObject("[hidden]") : without_tokens(v);
  }
  return out;
}

}  // namespace tarvix::auth
