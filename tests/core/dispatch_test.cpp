// The command dispatcher and the argument frame, driven headless.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "core/registry.h"
#include "support/backend_harness.h"

namespace tarvix {
namespace {

using testing::BackendHarness;

// Sends calls to the backend by name with JSON arguments, without a window, and compares the
// answers down to the exact error texts. A name is looked up in the command table, the arguments
// are read through a frame that can be told the declared keys, and the body answers with JSON text
// or an error. Tests that need bodies the table does not have build state, services and arguments
// by hand and go through answer_command. The ordering test puts a session of its own into the
// shared session map and plays that session's reading end.
TEST(Dispatch, KnowsExactlyTheProgramsCommands) {
  const std::set<std::string> expected = {"initialize_user_session",
                                          "clear_user_session",
                                          "connect_ssh",
                                          "disconnect_ssh",
                                          "send_terminal_input",
                                          "resize_terminal",
                                          "exec_ssh_command",
                                          "respond_host_key_verification",
                                          "authenticate_biometrics_desktop",
                                          "sftp_list",
                                          "sftp_mkdir",
                                          "sftp_delete_file",
                                          "sftp_delete_dir",
                                          "sftp_rename",
                                          "sftp_upload_file",
                                          "sftp_download_file",
                                          "sftp_read_file",
                                          "sftp_write_file",
                                          "get_groups_tree",
                                          "create_group",
                                          "update_group",
                                          "delete_group",
                                          "move_group",
                                          "create_host",
                                          "update_host",
                                          "delete_host",
                                          "move_host",
                                          "get_ssh_keys",
                                          "create_ssh_key",
                                          "update_ssh_key",
                                          "delete_ssh_key",
                                          "has_credential",
                                          "store_credential",
                                          "delete_credential",
                                          "get_sync_key",
                                          "set_sync_key",
                                          "generate_sync_key",
                                          "prepare_hosts_for_sync",
                                          "decrypt_synced_hosts",
                                          "prepare_key_for_sync",
                                          "import_synced_key",
                                          "get_local_data",
                                          "upsert_local_groups",
                                          "upsert_local_hosts"};
  std::set<std::string> actual;
  for (const auto& e : command_table()) actual.emplace(e.name);
  EXPECT_EQ(actual.size(), command_table().size()) << "a name is listed twice";
  EXPECT_EQ(actual, expected);
}

TEST(Dispatch, UnknownNamesAreNotFound) {
  BackendHarness h;
  // The names differ from a real one by case, a trailing blank or one extra letter, so the lookup
  // must compare whole names exactly. The empty name is answered like the others, with nothing
  // between the two blanks of the text.
  for (const std::string name : {"Connect_ssh", "connect_ssh ", "connect_sshx", "", "nope"}) {
    auto r = h.invoke(name);
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error(), "Command " + name + " not found");
  }
}

// One call that has to fail on its arguments. The expected text is compared whole, so the key, the
// command name and the wording of the reason are all fixed by it.
struct ArgCase {
  const char* command;
  nlohmann::json args;
  const char* expected;
};

TEST(Dispatch, ArgumentErrorsUseTheShellTexts) {
  // The texts keep two kinds of fault apart. A number of the right kind but out of range is an
  // "invalid value": 70000 is above 65535 for u16, and 256 is above 255 for u8. A value of another
  // kind is an "invalid type", as with 80.5 for an integer. A null for a required string counts as
  // a wrong type and not as a missing key.
  const ArgCase cases[] = {
      {"initialize_user_session", nlohmann::json::object(),
       "invalid args `userId` for command `initialize_user_session`: command "
       "initialize_user_session missing required key userId"},
      {"initialize_user_session",
       {{"userId", 5}},
       "invalid args `userId` for command `initialize_user_session`: invalid type: integer `5`, "
       "expected a string"},
      {"initialize_user_session",
       {{"userId", nullptr}},
       "invalid args `userId` for command `initialize_user_session`: invalid type: null, "
       "expected a string"},
      {"resize_terminal",
       {{"sessionId", "s"}, {"cols", 70000}, {"rows", 1}},
       "invalid args `cols` for command `resize_terminal`: invalid value: integer `70000`, "
       "expected u16"},
      {"resize_terminal",
       {{"sessionId", "s"}, {"cols", 80.5}, {"rows", 1}},
       "invalid args `cols` for command `resize_terminal`: invalid type: floating point `80.5`, "
       "expected u16"},
      {"send_terminal_input",
       {{"sessionId", "s"}, {"data", {1, 256}}},
       "invalid args `data` for command `send_terminal_input`: invalid value: integer `256`, "
       "expected u8"},
      {"send_terminal_input",
       {{"sessionId", "s"}, {"data", "abc"}},
       "invalid args `data` for command `send_terminal_input`: invalid type: string \"abc\", "
       "expected a sequence"},
      {"respond_host_key_verification",
       {{"requestId", "r"}, {"trust", 1}},
       "invalid args `trust` for command `respond_host_key_verification`: invalid type: integer "
       "`1`, expected a boolean"},
      // The first argument in declaration order is reported.
      {"sftp_rename",
       {{"old", 1}},
       "invalid args `sessionId` for command `sftp_rename`: command sftp_rename missing required "
       "key sessionId"},
  };
  BackendHarness h;
  for (const auto& c : cases) {
    auto r = h.invoke(c.command, c.args);
    ASSERT_FALSE(r) << c.command << " " << c.args.dump();
    EXPECT_EQ(r.error(), c.expected);
  }
}

TEST(Dispatch, BytesPayloadIsRefusedPerKey) {
  BackendHarness h;
  // A bytes payload has no keys to look in, so the first argument fails, with a text that differs
  // from the one for a key missing in a JSON object.
  auto r = h.invoke_bytes("initialize_user_session");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "invalid args `userId` for command `initialize_user_session`: command "
            "initialize_user_session expected a value for key userId but the IPC call used a "
            "bytes payload");
}

TEST(Dispatch, DatabaseCommandsNeedASession) {
  // Arguments that a command requires are given with a fitting type, so the missing database is
  // what the call fails on. The parentId of create_group is left out because it is optional.
  const std::pair<const char*, nlohmann::json> cases[] = {
      {"get_groups_tree", nlohmann::json::object()},
      {"create_group", {{"name", "g"}}},
      {"update_group", {{"id", "x"}, {"name", "n"}}},
      {"delete_group", {{"id", "x"}}},
      {"move_group", {{"id", "x"}, {"newParentId", nullptr}, {"newIndex", 0}}},
      {"delete_host", {{"id", "x"}}},
      {"move_host", {{"id", "x"}, {"newGroupId", "g"}, {"newIndex", 0}}},
      {"get_ssh_keys", nlohmann::json::object()},
      {"delete_ssh_key", {{"id", "x"}}},
      {"get_local_data", nlohmann::json::object()},
      {"prepare_key_for_sync", {{"id", "x"}}},
      {"connect_ssh", {{"hostId", "x"}}},
  };
  // No initialize_user_session is sent to this harness, which is what leaves the database unopened
  // for the whole loop.
  BackendHarness h;
  for (const auto& [command, args] : cases) {
    auto r = h.invoke(command, args);
    ASSERT_FALSE(r) << command;
    EXPECT_EQ(r.error(), kDatabaseNotInitialized) << command;
  }
}

// Stands for a body that fails with a standard exception, whose what() text has to end up in the
// answer.
CommandResult throws_runtime_error(CommandContext&) {
  throw std::runtime_error("disk on fire");
}
// An int is not derived from std::exception and has no text to give, so a handler for standard
// exceptions alone would let it through.
CommandResult throws_a_number(CommandContext&) {
  throw 42;
}

TEST(Dispatch, ABodyThatThrowsIsAnsweredWithAnErrorText) {
  // These entries are not in the command table, so they cannot be called by name through the
  // harness. The test hands them to answer_command itself.
  const std::pair<CommandEntry, const char*> cases[] = {
      {{"burning", &throws_runtime_error}, "Command burning failed: disk on fire"},
      {{"odd", &throws_a_number}, "Command odd failed: unknown exception"},
  };
  shell::EventBus events;
  testing::MemoryCredentialStore secrets;
  WorkerPool workers;
  Services services{events, secrets, workers, {}};
  AppState state;
  for (const auto& [entry, expected] : cases) {
    CommandArgs args(std::string(entry.name), nlohmann::json::object());
    CommandContext ctx{state, services, args};
    ::testing::internal::CaptureStderr();
    auto r = answer_command(entry, ctx);
    // The capture ends before the first assertion, because a failing ASSERT returns at once and
    // would leave stderr redirected for the tests after it.
    const std::string printed = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(r) << entry.name;
    EXPECT_EQ(r.error(), expected);
    // The fault is also printed, as one line with the same text as the answer.
    EXPECT_EQ(printed, std::string(expected) + "\n");
  }
}

// Whether an answer is of the JSON type that the command table names for it.
bool answers_as_declared(std::string_view type, const nlohmann::json& answer) {
  // Tested before the plain names, as the suffix alone decides: the type of the elements is not
  // looked at.
  if (type.ends_with("[]")) return answer.is_array();
  if (type == "null") return answer.is_null();
  if (type == "string") return answer.is_string();
  if (type == "boolean") return answer.is_boolean();
  if (type == "string | null") return answer.is_string() || answer.is_null();
  // A name that matched nothing above is taken for an object type. A new scalar type in the
  // command table therefore needs its own line here, or its answers are reported as wrong.
  return answer.is_object();
}

// One call of every command with each of its declared arguments of a type it accepts, so
// that the body reads all of them: no body reads a key its table entry leaves out, and
// what a command answers is of the type its entry names. The session is cleared last.
TEST(Dispatch, EveryCommandReadsOnlyItsDeclaredArgumentsAndAnswersItsType) {
  // The fields inside the data object are written with underscores, unlike the argument keys
  // around it such as hostId. This test compares the outer keys with the table, not these.
  const nlohmann::json host_input = {
      {"group_id", "g"},      {"name", "n"},       {"hostname", "h"},
      {"port", 22},           {"username", "u"},   {"auth_type", "password"},
      {"key_path", nullptr},  {"key_id", nullptr}, {"require_biometrics", false},
      {"tunnel_type", "none"}};
  const nlohmann::json key_input = {{"name", "k"}, {"private_key", "text"}};
  // Optional arguments are spelled out too, as with the null parentId of create_group, because the
  // keys sent must equal the declared ones. The ids and paths need not exist: a command may well
  // fail here, as long as it does not fail for reading an undeclared key.
  const std::map<std::string, nlohmann::json> calls = {
      {"initialize_user_session", {{"userId", "local"}}},
      {"clear_user_session", nlohmann::json::object()},
      {"connect_ssh", {{"hostId", "x"}}},
      {"disconnect_ssh", {{"sessionId", "s"}}},
      {"send_terminal_input", {{"sessionId", "s"}, {"data", {1}}}},
      {"resize_terminal", {{"sessionId", "s"}, {"cols", 80}, {"rows", 24}}},
      {"exec_ssh_command", {{"sessionId", "s"}, {"command", "true"}}},
      {"respond_host_key_verification", {{"requestId", "r"}, {"trust", false}}},
      {"authenticate_biometrics_desktop", {{"reason", "r"}}},
      {"sftp_list", {{"sessionId", "s"}, {"path", "/"}}},
      {"sftp_mkdir", {{"sessionId", "s"}, {"path", "/d"}}},
      {"sftp_delete_file", {{"sessionId", "s"}, {"path", "/f"}}},
      {"sftp_delete_dir", {{"sessionId", "s"}, {"path", "/d"}}},
      {"sftp_rename", {{"sessionId", "s"}, {"old", "/a"}, {"new", "/b"}}},
      {"sftp_upload_file", {{"sessionId", "s"}, {"local", "/nonexistent/a"}, {"remote", "/a"}}},
      {"sftp_download_file", {{"sessionId", "s"}, {"remote", "/a"}, {"local", "/nonexistent/a"}}},
      {"sftp_read_file", {{"sessionId", "s"}, {"remote", "/a"}}},
      {"sftp_write_file", {{"sessionId", "s"}, {"remote", "/a"}, {"content", "c"}}},
      {"get_groups_tree", nlohmann::json::object()},
      {"create_group", {{"name", "g"}, {"parentId", nullptr}}},
      {"update_group", {{"id", "x"}, {"name", "n"}}},
      {"delete_group", {{"id", "x"}}},
      {"move_group", {{"id", "x"}, {"newParentId", nullptr}, {"newIndex", 0}}},
      {"create_host", {{"data", host_input}}},
      {"update_host", {{"id", "x"}, {"data", host_input}}},
      {"delete_host", {{"id", "x"}}},
      {"move_host", {{"id", "x"}, {"newGroupId", "g"}, {"newIndex", 0}}},
      {"get_ssh_keys", nlohmann::json::object()},
      {"create_ssh_key", {{"data", key_input}}},
      {"update_ssh_key", {{"id", "x"}, {"data", key_input}}},
      {"delete_ssh_key", {{"id", "x"}}},
      {"has_credential", {{"hostId", "x"}}},
      {"store_credential", {{"hostId", "x"}, {"credential", "c"}}},
      {"delete_credential", {{"hostId", "x"}}},
      {"get_sync_key", nlohmann::json::object()},
      {"set_sync_key", {{"key", "not a key"}}},
      {"generate_sync_key", nlohmann::json::object()},
      {"prepare_hosts_for_sync", {{"hosts", nlohmann::json::array()}}},
      {"decrypt_synced_hosts", {{"hosts", nlohmann::json::array()}}},
      {"prepare_key_for_sync", {{"id", "x"}}},
      {"import_synced_key",
       {{"payload", {{"id", "x"}, {"name", "k"}, {"created_at", "c"}, {"updated_at", "u"}}}}},
      {"get_local_data", nlohmann::json::object()},
      {"upsert_local_groups", {{"groups", nlohmann::json::array()}}},
      {"upsert_local_hosts", {{"hosts", nlohmann::json::array()}}},
  };
  // Works on a copy, since the order is changed and the table itself must stay as it is.
  std::vector<CommandEntry> entries(command_table().begin(), command_table().end());
  // Entries for which the predicate holds move to the front, which leaves clear_user_session at
  // the end. Run earlier, it would take the database away from the commands after it, and their
  // answers could no longer be checked for their type. The stable form keeps the table's own order
  // among the rest.
  std::stable_partition(entries.begin(), entries.end(),
                        [](const CommandEntry& e) { return e.name != "clear_user_session"; });
  BackendHarness h;
  for (const auto& entry : entries) {
    const std::string name(entry.name);
    auto call = calls.find(name);
    // A command added to the table without a call in the map above stops the test here, so the two
    // have to grow together.
    ASSERT_NE(call, calls.end()) << "no call of " << name << " here";
    std::set<std::string> declared;
    for (std::string_view key : entry.arg_keys) {
      // A blank key names no argument and must not count as one that the call should have sent.
      if (!key.empty()) declared.emplace(key);
    }
    std::set<std::string> sent;
    for (const auto& [key, value] : call->second.items()) sent.insert(key);
    // Catches a difference in both directions: a key in the table that the call lacks, and a key
    // in the call that the table lacks.
    EXPECT_EQ(sent, declared) << name;
    auto r = h.invoke(name, call->second);
    if (!r) {
      // Other errors are accepted, since many calls name things that do not exist. Only the text
      // that reports an undeclared key, which begins with these words, counts as a failure.
      EXPECT_FALSE(r.error().starts_with("Command " + name + " read the argument key"))
          << r.error();
    } else {
      EXPECT_TRUE(answers_as_declared(entry.answer, nlohmann::json::parse(r->text)))
          << name << " answered " << r->text << ", not " << entry.answer;
    }
  }
}

// Gives up at the failed read, so the fault reaches the answer by way of the body's own result.
CommandResult reads_an_undeclared_key(CommandContext& ctx) {
  TRY_ASSIGN(auto id, ctx.args.get<std::string>("id"));
  return JsonText{"\"" + id + "\""};
}
// Drops the failed read and returns a success. The fault has to be remembered outside the returned
// result, or this call would be answered with null.
CommandResult ignores_an_undeclared_optional_key(CommandContext& ctx) {
  [[maybe_unused]] auto ignored = ctx.args.get<std::optional<std::string>>("parentId");
  return json_null();
}

// The check runs in every build: the read fails and the call is answered with the fault,
// also when the body goes on without the value.
TEST(Dispatch, AReadOfAnUndeclaredKeyAnswersTheFault) {
  // Both entries declare the key "name" and nothing else, while each body reads another one.
  const CommandEntry cases[] = {
      {"strict", &reads_an_undeclared_key, "string", {"name"}},
      {"lenient", &ignores_an_undeclared_optional_key, "null", {"name"}},
  };
  shell::EventBus events;
  testing::MemoryCredentialStore secrets;
  WorkerPool workers;
  Services services{events, secrets, workers, {}};
  AppState state;
  for (const auto& entry : cases) {
    // The object does hold the keys that the bodies read, with values of the right type, so the
    // missing declaration is the one thing that can make the reads fail. The third argument tells
    // the frame which keys are declared.
    CommandArgs args(std::string(entry.name), nlohmann::json{{"id", "x"}, {"parentId", "p"}},
                     entry.arg_keys);
    CommandContext ctx{state, services, args};
    auto r = answer_command(entry, ctx);
    ASSERT_FALSE(r) << entry.name;
    const std::string key = entry.name == "strict" ? "id" : "parentId";
    EXPECT_EQ(r.error(), "Command " + std::string(entry.name) + " read the argument key " + key +
                             " that its table entry does not declare");
  }
}

// Calls that the page sends one after another without waiting reach the session in that
// order, handed over on the dispatching thread without a worker; a call that fails on its
// arguments, or names a session that is not there, holds none of the others up. The input
// channel's room runs out on the way: the calls that wait are kept merged, in their order,
// and answered once their bytes are in.
TEST(Dispatch, SessionCommandsReachTheSessionInTheOrderSent) {
  // Declared before the harness and so destroyed after it: the responders hold a reference to this
  // counter, and some may still be waiting inside the harness if an assertion ends the test early.
  // It is atomic because answers may come from another thread.
  std::atomic<int> answered{0};
  BackendHarness h;
  // The session's handle gets the sending end and the test keeps the receiving one, so nothing is
  // taken out until the loop below starts to read. That lets the channel fill up.
  auto [input_tx, input_rx] = bounded_channel<std::vector<std::uint8_t>>(ssh::kInputCapacity);
  ssh::SessionHandle handle;
  handle.input_tx = std::move(input_tx);
  // An entry in the map is enough for send_terminal_input to find the session; no connection
  // stands behind it. The lock lasts until the end of this statement, so the calls below find the
  // map free.
  h.state().sessions.lock()->emplace("s", std::move(handle));
  const std::size_t workers_before = h.workers().thread_count();
  constexpr int kCalls = 3000;
  std::vector<int> expected;
  for (int i = 0; i < kCalls; ++i) {
    // Each call carries its own number in two bytes, the low one first, so that order and loss can
    // be read from the stream. Call 300 sends 44 and 1, since 300 = 256 + 44. Two bytes suffice
    // for numbers below 65536.
    nlohmann::json args = {{"sessionId", "s"}, {"data", {i & 0xFF, i >> 8}}};
    if (i % 100 == 50) args["data"] = "not bytes";
    if (i % 100 == 70) args["sessionId"] = "nobody";
    // Leaves out the 30 calls with bad data and the 30 for an unknown session, so 2940 numbers are
    // expected, which makes 5880 bytes.
    if (i % 100 != 50 && i % 100 != 70) expected.push_back(i);
    // Returns without waiting for the answer, unlike the harness's invoke, which hands the answer
    // back. The responder counts successes and errors alike.
    h.app().handle_call(Call{"send_terminal_input", std::move(args),
                             Responder([&answered](CommandResult) { ++answered; })});
  }
  EXPECT_EQ(h.workers().thread_count(), workers_before);
  // Nothing has been received yet, so calls beyond the channel's room must still be waiting for
  // their answer.
  EXPECT_LT(answered.load(), kCalls) << "calls answered before their bytes were in";
  std::vector<std::uint8_t> bytes;
  std::size_t messages = 0;
  // Counts bytes and not messages, because one message may carry the input of several calls. The
  // loop asks for no more than is due, as a further receive could wait for input that nobody
  // sends.
  while (bytes.size() < expected.size() * 2) {
    auto got = input_rx.recv();
    ASSERT_TRUE(got);
    ++messages;
    bytes.insert(bytes.end(), got->begin(), got->end());
  }
  std::vector<int> seen;
  // Puts the numbers together again: the shift binds tighter than the or, so 44 and 1 give 44 |
  // 256 = 300.
  for (std::size_t k = 0; k + 1 < bytes.size(); k += 2)
    seen.push_back(bytes[k] | bytes[k + 1] << 8);
  EXPECT_EQ(seen, expected);
  EXPECT_LT(messages, expected.size()) << "waiting input was not merged";
  // No pause comes before this check. By the time the last bytes are received each call must have
  // its answer, including the 60 that sent none.
  EXPECT_EQ(answered.load(), kCalls);
}

// A command that needs a worker while the system starts no thread is answered with the
// reason, and the program goes on: a session command, which needs none, is still served.
TEST(Dispatch, AThreadTheSystemRefusesIsAnErrorAnswer) {
  testing::HarnessOptions options;
  // Takes the place of the real thread start and throws the error that std::thread raises when the
  // system has no thread to give.
  options.start_thread = [](Task) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  ::testing::internal::CaptureStderr();
  BackendHarness h(std::move(options));
  auto refused = h.invoke("get_groups_tree");
  ASSERT_FALSE(refused);
  // No session was initialized either, yet the answer is not the one about the database: the body
  // never ran, because it got no worker to run on.
  EXPECT_EQ(refused.error(), "Failed to start a thread: Resource temporarily unavailable");
  auto typed = h.invoke("send_terminal_input", {{"sessionId", "nobody"}, {"data", {1}}});
  ASSERT_TRUE(typed) << typed.error();
  // Input for a session that is not there counts as done and is answered with null, not with an
  // error.
  EXPECT_EQ(typed->text, "null");
  ::testing::internal::GetCapturedStderr();
}

TEST(Dispatch, PluginCallsNeverReachTheDispatcher) {
  BackendHarness h;
  auto r = h.invoke("plugin:updater|check");
  ASSERT_FALSE(r);
  // The refusal comes from the permission check. A plain unknown name would be answered with "not
  // found", so calls with the plugin prefix are sorted out before the command table is searched.
  EXPECT_EQ(r.error(), "Command plugin:updater|check not allowed by ACL");
}

}  // namespace
}  // namespace tarvix
