/*
 * Stores credentials in the desktop's Secret Service through libsecret's blocking calls. Each
 * operation first connects, then works on items identified by their service and account
 * attributes; a save writes to the default collection and afterwards deletes unlocked duplicates.
 * The code requests no unlocking: locked items are skipped or answered with an error. Reported
 * GLib errors pass through from_gerror, which separates an unreachable store from other failures.
 */
#include "platform/secret_service_store.h"

#include <libsecret/secret.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/glib_ptr.h"
#include "runtime/joined.h"
#include "runtime/utf8.h"

namespace tarvix::platform {
namespace {

using ErrorPtr = GErrorPtr;

struct HashTableUnref {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
using HashTablePtr = std::unique_ptr<GHashTable, HashTableUnref>;

struct SecretValueUnref {
  void operator()(SecretValue* v) const { secret_value_unref(v); }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

// A list of items as libsecret hands it out: the list and a reference to each item.
struct ItemListFree {
  void operator()(GList* l) const { g_list_free_full(l, g_object_unref); }
};
using ItemListPtr = std::unique_ptr<GList, ItemListFree>;

// Items carry our schema's name but are matched on `service` and `account` alone, so
// entries written by other tools under the same attributes are found too.
const SecretSchema* credential_schema() {
  // Built once, on the first call, and static so that the returned pointer stays valid.
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = "com.tarvix.ssh.Credential";
    s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    // The null name ends the attribute list.
    s.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &schema;
}

// Failures that mean the store cannot be reached at all (no bus, no service, bus gone).
bool is_unreachable(const GError& e) {
  // A code has meaning only within its domain, so the domain is compared first.
  if (e.domain == G_DBUS_ERROR) {
    switch (e.code) {
      case G_DBUS_ERROR_SERVICE_UNKNOWN:
      case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
      case G_DBUS_ERROR_NO_REPLY:
      case G_DBUS_ERROR_NO_SERVER:
      case G_DBUS_ERROR_DISCONNECTED:
      case G_DBUS_ERROR_TIMEOUT:
      case G_DBUS_ERROR_TIMED_OUT:
      case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
      case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
      case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
        return true;
      default:
        return false;
    }
  }
  if (e.domain == G_IO_ERROR) {
    return e.code == G_IO_ERROR_CLOSED || e.code == G_IO_ERROR_CONNECTION_REFUSED ||
           e.code == G_IO_ERROR_TIMED_OUT || e.code == G_IO_ERROR_NOT_FOUND ||
           e.code == G_IO_ERROR_BROKEN_PIPE;
  }
  // A locked store counts as unreachable too, in line with what locked() answers.
  return e.domain == SECRET_ERROR && e.code == SECRET_ERROR_IS_LOCKED;
}

std::string message_of(GError& e) {
  // Removes the D-Bus error name that GLib puts before a remote error's text. This edits the
  // message in place but leaves domain and code alone, so is_unreachable can still be asked
  // afterwards.
  if (g_dbus_error_is_remote_error(&e)) g_dbus_error_strip_remote_error(&e);
  return e.message ? e.message : "unknown error";
}

Error unreachable(std::string_view why) {
  return fail(joined({kStoreUnreachable, why}));
}

Error from_gerror(GError* raw, bool connecting = false) {
  // Takes ownership of the error, so callers must not free it. The text is copied by message_of
  // before the error goes away.
  ErrorPtr e(raw);
  if (!e) return fail(joined({kStoreFailure, "unknown error"}));
  std::string text = message_of(*e);
  // While connecting, every failure means the store is out of reach, whatever its code.
  if (connecting || is_unreachable(*e)) return unreachable(text);
  return fail(joined({kStoreFailure, text}));
}

// The lookup attributes; the texts must outlive the table.
HashTablePtr attributes_of(const std::string& service, const std::string& account) {
  // Created without destroy functions: the table frees neither keys nor values and only borrows
  // their characters.
  HashTablePtr table(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(table.get(), const_cast<char*>("service"),
                      const_cast<char*>(service.c_str()));
  g_hash_table_insert(table.get(), const_cast<char*>("account"),
                      const_cast<char*>(account.c_str()));
  return table;
}

Error locked() {
  return unreachable("the collection holding the entry is locked");
}

class SecretServiceStore final : public CredentialStore {
 public:
  Result<std::string> get_secret(const std::string& service, const std::string& account) override {
    TRY_ASSIGN(auto svc, connect());
    TRY_ASSIGN(auto items, search(svc.get(), service, account, SECRET_SEARCH_LOAD_SECRETS));
    // An empty GList is a null pointer, so this means no item matched. Items that exist but are
    // all locked reach locked() after the loop instead.
    if (!items) return fail(kNoEntry);
    for (GList* l = items.get(); l; l = l->next) {
      auto* item = static_cast<SecretItem*>(l->data);
      if (secret_item_get_locked(item)) continue;
      SecretValuePtr value(secret_item_get_secret(item));
      // An item can come without its secret although the search asked for it, so it is loaded
      // singly before the item is given up.
      if (!value) {
        GError* err = nullptr;
        if (!secret_item_load_secret_sync(item, nullptr, &err)) return from_gerror(err);
        value.reset(secret_item_get_secret(item));
      }
      if (!value) continue;
      gsize size = 0;
      const gchar* data = secret_value_get(value.get(), &size);
      if (utf8_error({data, size})) return fail(kNotUtf8);
      // Built with the explicit size, so a NUL byte inside the secret does not cut it short.
      return std::string(data, size);
    }
    return locked();
  }

  Status set_secret(const std::string& service, const std::string& account,
                    const std::string& value) override {
    TRY_ASSIGN(auto svc, connect());
    GError* err = nullptr;
    GObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
        svc.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &err));
    // Null without an error means that no collection has the default alias, so `err` tells the two
    // cases apart.
    if (!collection) {
      if (err) return from_gerror(err);
      return unreachable("the store has no default collection");
    }
    if (secret_collection_get_locked(collection.get()))
      return unreachable("the default collection is locked");

    // secret_value_new copies the bytes, and the length passed keeps any NUL byte inside the
    // value.
    SecretValuePtr secret(
        secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain"));
    auto attributes = attributes_of(service, account);
    const std::string label = service + ": " + account;
    // Replacing covers only an item with the same attributes in this collection; remove_others
    // deals with the rest.
    GObjectPtr<SecretItem> item(secret_item_create_sync(
        collection.get(), credential_schema(), attributes.get(), label.c_str(), secret.get(),
        SECRET_ITEM_CREATE_REPLACE, nullptr, &err));
    if (!item) return from_gerror(err);
    // Comes after the new item exists, so a failed save deletes no older entry.
    remove_others(svc.get(), service, account, item.get());
    return {};
  }

  Status delete_secret(const std::string& service, const std::string& account) override {
    TRY_ASSIGN(auto svc, connect());
    TRY_ASSIGN(auto items, search(svc.get(), service, account, SECRET_SEARCH_NONE));
    // A missing entry gives an empty list, so the call succeeds without doing anything. Items
    // deleted before a locked or failing one stay deleted.
    for (GList* l = items.get(); l; l = l->next) {
      auto* item = static_cast<SecretItem*>(l->data);
      if (secret_item_get_locked(item)) return locked();
      GError* err = nullptr;
      if (!secret_item_delete_sync(item, nullptr, &err)) return from_gerror(err);
    }
    return {};
  }

 private:
  // The session's Secret Service. The process keeps one connection to its session bus;
  // should that bus go away, the store answers errors and the program lives on.
  static Result<GObjectPtr<SecretService>> connect() {
    GError* err = nullptr;
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err));
    if (!bus) return from_gerror(err, true);
    // By default GLib ends the process when the shared bus connection closes.
    g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
    // The shared connection may have been opened earlier and have closed since.
    if (g_dbus_connection_is_closed(bus.get())) return unreachable("the session bus is closed");
    GObjectPtr<SecretService> svc(
        secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &err));
    // svc is a reference to libsecret's shared service object; releasing it drops only that
    // reference.
    if (!svc) return from_gerror(err, true);
    return svc;
  }

  // Every item of any collection with these attributes, locked ones included; never prompts.
  static Result<ItemListPtr> search(SecretService* svc, const std::string& service,
                                    const std::string& account, SecretSearchFlags extra) {
    auto attributes = attributes_of(service, account);
    GError* err = nullptr;
    // Without SECRET_SEARCH_ALL libsecret returns a single match, which would hide duplicates from
    // delete_secret and remove_others.
    ItemListPtr items(secret_service_search_sync(
        svc, credential_schema(), attributes.get(),
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | extra), nullptr, &err));
    // The error decides, not the list, because a null list also stands for no matches.
    if (err) return from_gerror(err);
    return items;
  }

  // After a save, older items of the same entry elsewhere (another collection that was the
  // default before) must not shadow the new value. Best effort: the save already stands.
  static void remove_others(SecretService* svc, const std::string& service,
                            const std::string& account, SecretItem* kept) {
    auto items = search(svc, service, account, SECRET_SEARCH_NONE);
    if (!items) return;
    const char* kept_path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(kept));
    for (GList* l = items->get(); l; l = l->next) {
      auto* item = static_cast<SecretItem*>(l->data);
      // The search may return another proxy object for the item just saved, so items are compared
      // by D-Bus path, not by pointer. Without this check the new value itself could be deleted.
      if (std::strcmp(g_dbus_proxy_get_object_path(G_DBUS_PROXY(item)), kept_path) == 0) continue;
      if (secret_item_get_locked(item)) continue;
      GError* err = nullptr;
      // The failure is dropped, but its GError must still be freed.
      if (!secret_item_delete_sync(item, nullptr, &err)) g_clear_error(&err);
    }
  }
};

}  // namespace

std::unique_ptr<CredentialStore> make_secret_service_store() {
  return std::make_unique<SecretServiceStore>();
}

}  // namespace tarvix::platform
