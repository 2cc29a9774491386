/*
 * Keeps keychain items in the desktop keyring through libsecret, using one Secret Service
 * connection per process. session() probes the session bus once, and only when a service with a
 * default collection answers does it wrap that service in a shared store; unavailableReason()
 * reports why it did not. Each operation searches every item of the store's schema, matches the
 * query in C++, and then stores, changes or deletes items one call at a time. Each asynchronous
 * call is waited for by await() on a private main context, with a deadline. keyringMutex keeps one
 * thread at a time on that context.
 */
#include "platform/security/SecretServiceStore.h"

#include <libsecret/secret.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "platform/core/Text.h"
#include "platform/runloop/BlockingCall.h"

namespace sec {

namespace {

// --- GLib ownership ----------------------------------------------------------------------------

// A unique_ptr deleter that calls GLib's (or libsecret's) own free function.
template <auto Free>
struct Freer {
  // Templated on the pointer type, so one deleter serves any type the free function takes.
  template <class T>
  void operator()(T* p) const {
    Free(p);
  }
};
// Wrapping a pointer in one of these takes over a reference the caller already owns; destruction
// releases it.
template <class T>
using GObjectPtr = std::unique_ptr<T, Freer<g_object_unref>>;
using ErrorPtr = std::unique_ptr<GError, Freer<g_error_free>>;
using HashPtr = std::unique_ptr<GHashTable, Freer<g_hash_table_unref>>;
using VariantPtr = std::unique_ptr<GVariant, Freer<g_variant_unref>>;
using ValuePtr = std::unique_ptr<SecretValue, Freer<secret_value_unref>>;

// --- The schema ----------------------------------------------------------------------------------

struct AttributeName {
  const char* key;   // the keychain's attribute
  const char* name;  // the schema's attribute
};
// Maps each keychain attribute key to its schema attribute name. A key missing from this table
// cannot be stored in the keyring.
constexpr AttributeName kAttributeNames[] = {
    {kSecAttrGeneric, "generic"}, {kSecAttrAccessGroup, "access-group"},
    {kSecAttrAccount, "account"}, {kSecAttrService, "service"},
    {kSecAttrLabel, "label"},     {kSecAttrDescription, "description"},
};

const SecretSchema* schema() {
  // Built once, on first use, under the language's rule for local statics. Attributes are filled
  // in table order, and the zeroed entries left after them end the list for libsecret.
  static const SecretSchema s = [] {
    SecretSchema made{};
    made.name = SecretServiceStore::kSchemaName;
    made.flags = SECRET_SCHEMA_NONE;
    std::size_t i = 0;
    for (const auto& attribute : kAttributeNames) {
      made.attributes[i++] = SecretSchemaAttribute{attribute.name, SECRET_SCHEMA_ATTRIBUTE_STRING};
    }
    return made;
  }();
  return &s;
}

// The schema's attributes of the keychain attributes; null when one has no place in the schema.
GHashTable* schemaAttributes(const KeychainAttributes& attributes, std::string* refused) {
  // Keys are the static names from the table and are never freed. Values are g_strdup copies that
  // the table frees.
  HashPtr table(g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, g_free));
  for (const auto& [key, value] : attributes) {
    const char* name = nullptr;
    for (const auto& attribute : kAttributeNames) {
      // The scan goes on after a hit, but the table's keys are distinct, so at most one name is
      // found.
      if (key == attribute.key) name = attribute.name;
    }
    // One unknown key refuses the whole set. HashPtr frees the partial table on this return.
    if (!name) {
      *refused = key;
      return nullptr;
    }
    g_hash_table_insert(table.get(), const_cast<char*>(name), g_strdup(value.c_str()));
  }
  // The caller receives the table's reference and wraps it in its own HashPtr.
  return table.release();
}

KeychainAttributes keychainAttributes(GHashTable* table) {
  KeychainAttributes attributes;
  // Only the table's attributes are read back; an attribute missing in the keyring stays absent
  // rather than becoming empty.
  for (const auto& attribute : kAttributeNames) {
    if (auto* value = static_cast<const char*>(g_hash_table_lookup(table, attribute.name))) {
      attributes[attribute.key] = value;
    }
  }
  return attributes;
}

SecretValue* secretValue(const std::vector<std::uint8_t>& data) {
  std::string bytes(data.begin(), data.end());
  // The byte count is passed explicitly, so secrets that contain zero bytes keep their full
  // length.
  const char* type = core::isValidUtf8(bytes) ? "text/plain" : "application/octet-stream";
  return secret_value_new(bytes.c_str(), static_cast<gssize>(bytes.size()), type);
}

std::string displayLabel(const KeychainItem& item) {
  // With generic "mail", service "imap" and account "u1" the label is "vardo: mail (u1)". Without
  // generic it is "vardo: imap (u1)", and without an account it has no parentheses.
  std::string name = item.attribute(kSecAttrGeneric);
  if (name.empty()) name = item.attribute(kSecAttrService);
  std::string label = "vardo: " + name;
  if (!item.attribute(kSecAttrAccount).empty()) label += " (" + item.attribute(kSecAttrAccount) + ")";
  return label;
}

// --- Waiting for an asynchronous call, with a deadline ------------------------------------------------

// Every call runs on this context, pushed as the thread's default while the call is awaited, so the
// replies come to it and to nothing else the thread runs (the window's main loop included). The
// store's lock makes sure one thread at a time runs it.
GMainContext* keyringContext() {
  // Created once and never freed, so it lives as long as the process.
  static GMainContext* context = g_main_context_new();
  return context;
}

std::mutex& keyringMutex() {
  static std::mutex m;
  return m;
}

// The result of one call, shared by the waiter and the call's callback, which may come after the
// waiter has given up.
struct Completion {
  // Holds the one reference that complete() takes. The destructor releases it when await() has not
  // taken it out.
  GAsyncResult* result = nullptr;
  ~Completion() {
    if (result) g_object_unref(result);
  }
};

// `data` is the heap shared_ptr made by await(). Deleting it drops the callback's share, so when
// the waiter has already gone, the Completion and its result are freed here.
void complete(GObject*, GAsyncResult* result, gpointer data) {
  auto* completion = static_cast<std::shared_ptr<Completion>*>(data);
  (*completion)->result = G_ASYNC_RESULT(g_object_ref(result));
  delete completion;
}

// Returning G_SOURCE_REMOVE makes each timeout fire once.
gboolean cancelCall(gpointer cancellable) {
  g_cancellable_cancel(G_CANCELLABLE(cancellable));
  return G_SOURCE_REMOVE;
}

gboolean raiseFlag(gpointer flag) {
  *static_cast<bool*>(flag) = true;
  return G_SOURCE_REMOVE;
}

struct Outcome {
  GObjectPtr<GAsyncResult> result;  // null when the call was abandoned
  bool timedOut = false;
};

// Starts an asynchronous call, start(cancellable, callback, data), and runs the keyring's context
// until it completes. At `limit` the call is cancelled (it then completes with a cancellation error);
// one that has still not completed a second later is abandoned, and its late completion only frees
// its own record.
template <class Start>
Outcome await(std::chrono::milliseconds limit, Start&& start) {
  rl::assertBlockingAllowed("a wait for the desktop keyring (sec::SecretServiceStore)");
  GMainContext* context = keyringContext();
  // The push must come before start(), because a GIO call delivers its callback to the
  // thread-default context that is current when the call starts.
  g_main_context_push_thread_default(context);
  GObjectPtr<GCancellable> cancellable(g_cancellable_new());
  auto completion = std::make_shared<Completion>();
  // The callback gets its own heap share of the record, so the record survives this function if
  // the call is abandoned.
  start(cancellable.get(), &complete, new std::shared_ptr<Completion>(completion));

  // The limit is in milliseconds. When the deadline fires, the call is cancelled but the loop
  // keeps waiting for its cancellation reply.
  GSource* deadline = g_timeout_source_new(static_cast<guint>(limit.count()));
  g_source_set_callback(deadline, cancelCall, cancellable.get(), nullptr);
  g_source_attach(deadline, context);
  GSource* grace = nullptr;
  bool abandon = false;
  while (!completion->result && !abandon) {
    // Each iteration blocks until a source on this context, a reply or a timeout, is ready, and
    // then dispatches it.
    g_main_context_iteration(context, TRUE);
    // The 1000 ms grace timer is set once, on the first iteration after cancellation. If it fires
    // before any reply, `abandon` ends the loop with no result.
    if (!grace && !completion->result && g_cancellable_is_cancelled(cancellable.get())) {
      grace = g_timeout_source_new(1000);
      g_source_set_callback(grace, raiseFlag, &abandon, nullptr);
      g_source_attach(grace, context);
    }
  }
  // Destroying the timers keeps them from firing later with pointers into this frame. The unref
  // drops the reference g_timeout_source_new returned.
  for (GSource* source : {deadline, grace}) {
    if (!source) continue;
    g_source_destroy(source);
    g_source_unref(source);
  }
  g_main_context_pop_thread_default(context);

  Outcome outcome;
  // Only the deadline cancels, so true means the limit was reached, even when a reply came in
  // afterwards.
  outcome.timedOut = g_cancellable_is_cancelled(cancellable.get());
  // The result's reference moves from the shared record into the Outcome, so the Completion
  // destructor will not release it again.
  outcome.result.reset(std::exchange(completion->result, nullptr));
  return outcome;
}

std::string seconds(std::chrono::milliseconds limit) {
  // duration_cast truncates: 1500 ms reads "1 s" and 500 ms reads "0 s".
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " s";
}

// Why a call failed, in a few words.
std::string failure(const Outcome& outcome, const GError* error, std::chrono::milliseconds limit) {
  // A timeout is reported before an abandoned call, and an abandoned call before the error's
  // message.
  if (outcome.timedOut) return "no answer within " + seconds(limit);
  if (!outcome.result) return "no answer";
  return error ? error->message : "no reason given";
}

// Always returns false, so a failure path can report and fail in one `return tell(...)`.
bool tell(const char* what, const std::string& why) {
  std::fprintf(stderr, "vardo: the keyring could not %s: %s\n", what, why.c_str());
  return false;
}

// --- Finding out whether the session has a Secret Service ----------------------------------------

struct Probe {
  SecretService* service = nullptr;  // owned: the store takes it
  std::string reason;
};

bool sessionBusNamed() {
  // A set DBUS_SESSION_BUS_ADDRESS decides alone. If it is empty, there is no bus, and the runtime
  // directory is not looked at.
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS")) return *address != '\0';
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // Without the variable, the bus must be a socket at $XDG_RUNTIME_DIR/bus, and a relative runtime
  // directory counts as none.
  if (!runtime || runtime[0] != '/') return false;
  struct stat st {};
  return ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// A method of the bus itself, answering `type`; null (with `why`) when it does not answer.
GVariant* askBus(GDBusConnection* bus, const char* method, GVariant* parameters, const char* type,
                 std::string* why) {
  // The probe limit bounds both await() and D-Bus's own call timeout, and whichever runs out first
  // ends the call.
  Outcome outcome = await(SecretServiceStore::kProbeTimeout, [&](GCancellable* c, auto callback,
                                                                 gpointer data) {
    g_dbus_connection_call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           method, parameters, G_VARIANT_TYPE(type), G_DBUS_CALL_FLAGS_NONE,
                           static_cast<int>(SecretServiceStore::kProbeTimeout.count()), c, callback, data);
  });
  GError* error = nullptr;
  GVariant* reply =
      outcome.result ? g_dbus_connection_call_finish(bus, outcome.result.get(), &error) : nullptr;
  // The error is freed on every path. The reply goes to the caller, who owns it.
  ErrorPtr owned(error);
  if (!reply) *why = failure(outcome, error, SecretServiceStore::kProbeTimeout);
  return reply;
}

// Each step that fails returns its own reason and no service: bus address, connection, the bus
// answering, the secrets name being owned or activatable, the Secret Service proxy, and its
// default collection.
Probe probe() {
  constexpr auto kLimit = SecretServiceStore::kProbeTimeout;
  constexpr const char kName[] = "org.freedesktop.secrets";
  if (!sessionBusNamed()) return {nullptr, "no session bus"};

  Outcome connected = await(kLimit, [](GCancellable* c, auto callback, gpointer data) {
    g_bus_get(G_BUS_TYPE_SESSION, c, callback, data);
  });
  GError* error = nullptr;
  GObjectPtr<GDBusConnection> bus(connected.result ? g_bus_get_finish(connected.result.get(), &error)
                                                   : nullptr);
  if (!bus) {
    ErrorPtr owned(error);
    return {nullptr, "the session bus cannot be reached: " + failure(connected, error, kLimit)};
  }

  std::string why;
  // The floating parameters variant is consumed by the D-Bus call.
  VariantPtr owner(askBus(bus.get(), "NameHasOwner", g_variant_new("(s)", kName), "(b)", &why));
  if (!owner) return {nullptr, "the session bus does not answer: " + why};
  gboolean hasOwner = FALSE;
  g_variant_get(owner.get(), "(b)", &hasOwner);
  // A name that nobody owns yet can still be started by the bus on demand, so activatable names
  // count as well.
  if (!hasOwner) {
    VariantPtr names(askBus(bus.get(), "ListActivatableNames", nullptr, "(as)", &why));
    if (!names) return {nullptr, "the session bus does not answer: " + why};
    GVariantIter* iter = nullptr;
    g_variant_get(names.get(), "(as)", &iter);
    const char* name = nullptr;
    bool activatable = false;
    while (!activatable && g_variant_iter_next(iter, "&s", &name)) activatable = std::string(name) == kName;
    g_variant_iter_free(iter);
    if (!activatable) return {nullptr, "no Secret Service on the session bus"};
  }

  Outcome opened = await(kLimit, [](GCancellable* c, auto callback, gpointer data) {
    secret_service_get(SECRET_SERVICE_NONE, c, callback, data);
  });
  error = nullptr;
  GObjectPtr<SecretService> service(opened.result ? secret_service_get_finish(opened.result.get(), &error)
                                                  : nullptr);
  if (!service) {
    ErrorPtr owned(error);
    return {nullptr, "the Secret Service does not answer: " + failure(opened, error, kLimit)};
  }

  Outcome aliased = await(kLimit, [&](GCancellable* c, auto callback, gpointer data) {
    secret_collection_for_alias(service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, c, callback,
                                data);
  });
  error = nullptr;
  GObjectPtr<SecretCollection> collection(
      aliased.result ? secret_collection_for_alias_finish(aliased.result.get(), &error) : nullptr);
  if (!collection) {
    ErrorPtr owned(error);
    // A completed call that returns no collection and no error means the service has no default
    // collection.
    if (aliased.result && !error) return {nullptr, "the Secret Service has no default keyring"};
    return {nullptr, "the Secret Service does not answer: " + failure(aliased, error, kLimit)};
  }
  // The connection's reference moves into the Probe, which sessionProbe() keeps for the process.
  return {service.release(), ""};
}

const Probe& sessionProbe() {
  // The probe runs once per process, so a keyring that appears later is not seen until the process
  // starts again.
  static const Probe decided = probe();
  return decided;
}

// --- The schema's items ------------------------------------------------------------------------------

struct Found {
  GObjectPtr<SecretItem> handle;
  KeychainItem item;
  bool secretLoaded = false;
};

// Every item of the schema, in any collection; nullopt when the Secret Service fails. A locked keyring
// is asked to unlock.
std::optional<std::vector<Found>> searchAll(SecretService* service, bool withSecrets) {
  // SECRET_SEARCH_ALL returns every match, not only the first. SECRET_SEARCH_UNLOCK asks for
  // locked items to be unlocked. Secrets are loaded only when the caller reads them.
  auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK |
                                              (withSecrets ? SECRET_SEARCH_LOAD_SECRETS : 0));
  // An empty attribute table matches every item of the schema. The query is matched afterwards in
  // C++.
  HashPtr none(g_hash_table_new(g_str_hash, g_str_equal));
  Outcome outcome =
      await(SecretServiceStore::kCallTimeout, [&](GCancellable* c, auto callback, gpointer data) {
        secret_service_search(service, schema(), none.get(), flags, c, callback, data);
      });
  GError* error = nullptr;
  GList* list =
      outcome.result ? secret_service_search_finish(service, outcome.result.get(), &error) : nullptr;
  ErrorPtr owned(error);
  // A completed call with no list and no error is an empty keyring and gives an empty vector, not
  // nullopt.
  if (!outcome.result || error) {
    tell("search its items", failure(outcome, error, SecretServiceStore::kCallTimeout));
    return std::nullopt;
  }
  std::vector<Found> found;
  for (GList* link = list; link; link = link->next) {
    Found entry;
    // Each list entry carries a reference, which moves into the handle; g_list_free therefore
    // frees only the links.
    entry.handle.reset(SECRET_ITEM(link->data));  // takes the list's reference
    HashPtr attributes(secret_item_get_attributes(entry.handle.get()));
    entry.item.attributes = keychainAttributes(attributes.get());
    // A null secret means it was not loaded, either because it was not asked for or because the
    // item stayed locked.
    if (ValuePtr value{secret_item_get_secret(entry.handle.get())}) {
      gsize length = 0;
      const gchar* bytes = secret_value_get(value.get(), &length);
      entry.item.data.assign(bytes, bytes + length);
      entry.secretLoaded = true;
    }
    found.push_back(std::move(entry));
  }
  g_list_free(list);
  return found;
}

// Waits for one change of an item; false (told) when it fails.
template <class Start, class Finish>
bool change(const char* what, Start&& start, Finish&& finish) {
  Outcome outcome = await(SecretServiceStore::kCallTimeout, start);
  GError* error = nullptr;
  // finish() runs only when a reply arrived; an abandoned call is reported as "no answer".
  bool ok = outcome.result && finish(outcome.result.get(), &error);
  ErrorPtr owned(error);
  return ok || tell(what, failure(outcome, error, SecretServiceStore::kCallTimeout));
}

// Waits for one change of a keyring item: the shape every secret_item_* call has, started by
// start(cancellable, callback, data) and read back by finish(item, result, error).
template <class Start>
bool changeItem(const char* what, SecretItem* item, gboolean (*finish)(SecretItem*, GAsyncResult*, GError**),
                Start&& start) {
  return change(what, start,
                [&](GAsyncResult* result, GError** error) { return finish(item, result, error); });
}

// The default collection made ready for a new item: a locked one is asked to unlock (the desktop
// shows its prompt; where none can show, the unlock fails at once).
bool unlockDefaultCollection(SecretService* service) {
  constexpr auto kLimit = SecretServiceStore::kCallTimeout;
  Outcome aliased = await(kLimit, [&](GCancellable* c, auto callback, gpointer data) {
    secret_collection_for_alias(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, c, callback,
                                data);
  });
  GError* error = nullptr;
  GObjectPtr<SecretCollection> collection(
      aliased.result ? secret_collection_for_alias_finish(aliased.result.get(), &error) : nullptr);
  ErrorPtr owned(error);
  if (!collection) {
    return tell("store an item",
                aliased.result && !error ? "no default keyring" : failure(aliased, error, kLimit));
  }
  // An unlocked collection needs no prompt.
  if (!secret_collection_get_locked(collection.get())) return true;
  // secret_service_unlock takes a GList of objects, so a one-link list on the stack names the
  // collection.
  GList objects{collection.get(), nullptr, nullptr};
  Outcome unlocked = await(kLimit, [&](GCancellable* c, auto callback, gpointer data) {
    secret_service_unlock(service, &objects, c, callback, data);
  });
  GError* unlockError = nullptr;
  GList* list = nullptr;
  // `count` is the number of objects unlocked. Zero with no error means the collection stayed
  // locked.
  gint count =
      unlocked.result ? secret_service_unlock_finish(service, unlocked.result.get(), &list, &unlockError) : 0;
  // The returned list of unlocked objects holds references, and they are released here.
  g_list_free_full(list, g_object_unref);
  ErrorPtr ownedUnlock(unlockError);
  if (count > 0) return true;
  return tell("store an item", unlocked.result && !unlockError ? "its keyring stays locked"
                                                               : failure(unlocked, unlockError, kLimit));
}

bool store(SecretService* service, const KeychainItem& item) {
  std::string refused;
  HashPtr attributes(schemaAttributes(item.attributes, &refused));
  // The attributes are checked before any unlock, so an item the schema cannot hold never brings
  // up a prompt.
  if (!attributes) return tell("store an item", "no place for the attribute \"" + refused + "\"");
  if (!unlockDefaultCollection(service)) return false;
  ValuePtr value(secretValue(item.data));
  std::string label = displayLabel(item);
  return change(
      "store an item",
      [&](GCancellable* c, auto callback, gpointer data) {
        // The item goes into the default collection, the one that probe() and the unlock above
        // require.
        secret_service_store(service, schema(), attributes.get(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                             value.get(), c, callback, data);
      },
      [&](GAsyncResult* result, GError** error) {
        return secret_service_store_finish(service, result, error);
      });
}

bool deleteItem(SecretItem* item) {
  return changeItem(
      "delete an item", item, secret_item_delete_finish,
      [&](GCancellable* c, auto callback, gpointer data) { secret_item_delete(item, c, callback, data); });
}

// Runs `change` on every item of the service that `query` matches, under the keyring's lock, and stops
// at the first that fails. True when at least one matched and every change went through.
template <class Change>
bool changeEachMatch(SecretService* service, const KeychainAttributes& query, Change&& change) {
  // The lock covers the search and every change, so no other keyring call runs between finding an
  // item and changing it.
  std::lock_guard lock(keyringMutex());
  auto all = searchAll(service, false);
  if (!all) return false;
  bool any = false;
  for (Found& entry : *all) {
    if (!entry.item.matches(query)) continue;
    any = true;
    // Items changed before the failing one stay changed, and the whole call returns false.
    if (!change(entry)) return false;
  }
  return any;
}

}  // namespace

std::shared_ptr<SecretServiceStore> SecretServiceStore::session() {
  // The first call probes the session bus; the others may wait for that probe.
  rl::assertBlockingAllowed("the desktop keyring's probe (sec::SecretServiceStore::session)");
  // Decided once; every caller gets the same store, or null.
  static const std::shared_ptr<SecretServiceStore> store = [] {
    // The lock keeps the probe's awaits from sharing the keyring context with another thread's
    // call.
    std::lock_guard lock(keyringMutex());
    const Probe& decided = sessionProbe();
    return decided.service ? std::shared_ptr<SecretServiceStore>(new SecretServiceStore(decided.service))
                           : nullptr;
  }();
  return store;
}

std::string SecretServiceStore::unavailableReason() {
  // Calling session() first means the probe, if it has not run yet, runs under the lock inside
  // session(). The reason is empty when the keyring is usable.
  session();
  return sessionProbe().reason;
}

// The store takes its own reference to the service and releases it in the destructor; the Probe
// keeps its own reference too.
SecretServiceStore::SecretServiceStore(SecretService* service) : service_(service) { g_object_ref(service_); }

SecretServiceStore::~SecretServiceStore() { g_object_unref(service_); }

std::optional<KeychainItem> SecretServiceStore::find(const KeychainAttributes& query) {
  std::lock_guard lock(keyringMutex());
  auto all = searchAll(service_, true);
  if (!all) return std::nullopt;
  for (auto& entry : *all) {
    if (!entry.item.matches(query)) continue;
    // The first matching item decides: if its secret is not loaded, the find fails instead of
    // trying later items.
    if (!entry.secretLoaded) {
      tell("read an item", "its keyring stays locked");
      return std::nullopt;
    }
    return std::move(entry.item);
  }
  return std::nullopt;
}

bool SecretServiceStore::add(const KeychainItem& item) {
  std::lock_guard lock(keyringMutex());
  auto all = searchAll(service_, false);
  if (!all) return false;
  for (const auto& entry : *all) {
    // Any item of the same entry makes add() fail, whereas replace() deletes such items.
    if (entry.item.isSameEntry(item)) return false;
  }
  return store(service_, item);
}

bool SecretServiceStore::update(const KeychainAttributes& query, const KeychainAttributes& attributes,
                                const std::optional<std::vector<std::uint8_t>>& data) {
  return changeEachMatch(service_, query, [&](Found& entry) {
    KeychainItem changed = entry.item;
    // Given attributes overwrite or add. An item with account "a" and label "x", updated with
    // label "y", ends with account "a" and label "y".
    for (const auto& [key, value] : attributes) changed.attributes[key] = value;
    std::string refused;
    HashPtr table(schemaAttributes(changed.attributes, &refused));
    // The whole new attribute set must fit the schema before anything in the keyring changes.
    if (!table) return tell("change an item", "no place for the attribute \"" + refused + "\"");
    SecretItem* item = entry.handle.get();
    // Attributes change first, then the label derived from them, then the secret. A failure stops
    // the later steps and leaves the earlier ones done.
    bool ok = changeItem("change an item", item, secret_item_set_attributes_finish,
                         [&](GCancellable* c, auto callback, gpointer d) {
                           secret_item_set_attributes(item, schema(), table.get(), c, callback, d);
                         });
    if (!ok) return false;
    std::string label = displayLabel(changed);
    ok = changeItem("change an item", item, secret_item_set_label_finish,
                    [&](GCancellable* c, auto callback, gpointer d) {
                      secret_item_set_label(item, label.c_str(), c, callback, d);
                    });
    // A nullopt `data` leaves the secret unchanged.
    if (!ok || !data) return ok;
    ValuePtr value(secretValue(*data));
    return changeItem("change a secret", item, secret_item_set_secret_finish,
                      [&](GCancellable* c, auto callback, gpointer d) {
                        secret_item_set_secret(item, value.get(), c, callback, d);
                      });
  });
}

bool SecretServiceStore::remove(const KeychainAttributes& query) {
  return changeEachMatch(service_, query, [](Found& entry) { return deleteItem(entry.handle.get()); });
}

bool SecretServiceStore::replace(const KeychainItem& item) {
  std::lock_guard lock(keyringMutex());
  auto all = searchAll(service_, false);
  if (!all) return false;
  for (auto& entry : *all) {
    // Every item of the same entry is deleted before the new one is stored. If a delete fails,
    // nothing is stored. If the store fails after the deletes, the keyring no longer holds the
    // entry, and the Keychain then keeps its item in the file.
    if (entry.item.isSameEntry(item) && !deleteItem(entry.handle.get())) return false;
  }
  return store(service_, item);
}

}  // namespace sec
