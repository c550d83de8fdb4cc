// The SFTP commands inside a session that connect_ssh opened on the loopback OpenSSH
// server: the requests travel through the session's channel and are carried out by its
// own service loop.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "support/sftp_remote.h"
#include "support/ssh_test_env.h"

namespace tarvix::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// 5242880 bytes. The tests build contents of exactly this size and of one byte more.
constexpr std::size_t kEditorLimit = 5 * 1024 * 1024;

// Folds success and failure into one string, so a table can expect either. The result no longer
// tells which it was, so a test that must know checks the CommandResult itself.
std::string answer(const CommandResult& r) {
  return r ? r->text : r.error();
}

// Sorted because a directory iterator gives no fixed order. Comparing the full list also reveals
// stray files left beside the expected ones.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// One command of a table and the answer it must give ("null" for done).
struct Step {
  const char* command;
  json args;
  std::string expected;
};

// A connected session to the loopback server, its SFTP side open.
class SftpInConnectedSession : public ::testing::Test {
 protected:
  // The key has to be trusted before the connection is made. The wait is needed because having an
  // id does not yet mean being connected.
  void SetUp() override {
    env_.trust_server_key();
    id_ = env_.connect(env_.add_password_host());
    ASSERT_TRUE(env_.wait_status(id_, "connected"));
  }

  // Takes the arguments by value, so adding the session id leaves the caller's table unchanged.
  CommandResult call(const std::string& command, json args) {
    args["sessionId"] = id_;
    return env_.harness().invoke(command, args);
  }
  // Runs the steps in order on one session, so a step may build on what earlier ones left on the
  // server. A mismatch does not stop the rest. Both cuts keep contents of several megabytes out of
  // the output; as only the first 300 bytes of an answer are compared, an expected text must not
  // be longer than that.
  void run(const std::vector<Step>& steps) {
    for (const auto& s : steps) {
      SCOPED_TRACE(std::string(s.command) + " " + s.args.dump().substr(0, 200));
      EXPECT_EQ(answer(call(s.command, s.args)).substr(0, 300), s.expected);
    }
  }
  std::string local(const std::string& name) const { return (local_.path() / name).string(); }

  SshTestEnv env_;
  RemoteDir remote_;
  TempDir local_;
  std::string id_;
};

TEST_F(SftpInConnectedSession, ListingJoinsPathsAndDescribesEntries) {
  remote_.put("a.txt", "hello");
  remote_.make_dir("sub");
  // Points to a directory, so following it would report is_dir as true.
  fs::create_directory_symlink(remote_.path() / "sub", remote_.path() / "sub-link");
  struct stat st {};
  // The server runs on this machine, so the expected modification time can be read straight from
  // the file.
  ASSERT_EQ(stat(remote_.at("a.txt").c_str(), &st), 0);

  const std::string dir = remote_.path().string();
  struct Case {
    std::string listed, path_of_a;
  };
  // The path is the listed folder, a slash and the name, with nothing tidied: "dir/" gives
  // "dir//a.txt".
  for (const auto& c : std::vector<Case>{{dir, dir + "/a.txt"}, {dir + "/", dir + "//a.txt"}}) {
    SCOPED_TRACE(c.listed);
    auto listing = json::parse(answer(call("sftp_list", {{"path", c.listed}})));
    ASSERT_TRUE(listing.is_array());
    std::map<std::string, json> by_name;
    // Keyed by name because the order of a listing is up to the server. The count of three also
    // shows that "." and ".." are left out.
    for (const auto& e : listing) by_name[e["name"]] = e;
    ASSERT_EQ(by_name.size(), 3u) << listing.dump();
    EXPECT_EQ(by_name["a.txt"], (json{{"name", "a.txt"},
                                      {"path", c.path_of_a},
                                      {"is_dir", false},
                                      {"size", 5},
                                      {"modified", static_cast<std::uint64_t>(st.st_mtime)}}));
    EXPECT_TRUE(by_name["sub"]["is_dir"]);
    EXPECT_FALSE(by_name["sub-link"]["is_dir"]) << "a link is described, not followed";
  }
  auto root = json::parse(answer(call("sftp_list", {{"path", "/"}})));
  // An empty listing would let the loop below pass without checking anything.
  ASSERT_FALSE(root.empty());
  // The root is the exception to the joining rule: its own slash is not doubled.
  for (const auto& e : root) EXPECT_EQ(e["path"], "/" + e["name"].get<std::string>());
}

TEST_F(SftpInConnectedSession, DirectoryAndFileCommandsChangeTheServersTree) {
  const std::string dir = remote_.at("work");
  remote_.put("taken", "t");
  // The order matters. The second mkdir needs the first, the rename onto "taken" must fail and
  // leave b.txt where it is, and the folder can be removed only once b.txt is deleted.
  run({
      {"sftp_mkdir", {{"path", dir}}, "null"},
      {"sftp_mkdir", {{"path", dir}}, "Failed to create directory: Failure: Failure"},
      {"sftp_write_file", {{"remote", dir + "/a.txt"}, {"content", "x"}}, "null"},
      {"sftp_rename", {{"old", dir + "/a.txt"}, {"new", dir + "/b.txt"}}, "null"},
      {"sftp_rename",
       {{"old", dir + "/b.txt"}, {"new", remote_.at("taken")}},
       "Failed to rename: Failure: Failure"},
      {"sftp_delete_dir", {{"path", dir}}, "Failed to remove directory: Failure: Failure"},
      {"sftp_delete_file", {{"path", dir + "/b.txt"}}, "null"},
      {"sftp_delete_file",
       {{"path", dir + "/b.txt"}},
       "Failed to remove file: No such file: No such file"},
      {"sftp_delete_dir", {{"path", dir}}, "null"},
  });
  EXPECT_FALSE(fs::exists(dir));
  // The refused rename must not have replaced the file that already had the name.
  EXPECT_EQ(read_local(remote_.at("taken")), "t");
}

TEST_F(SftpInConnectedSession, TransfersAndTheEditorMoveEveryByte) {
  // 196625 bytes: three blocks of 65536 and a rest of 17, so a transfer that handles only full
  // blocks loses the end.
  const std::string content = random_bytes(3 * 65536 + 17, 7);
  write_local(local("src.bin"), content);
  write_local(local("existing"), "older and longer local content");
  const std::string at_limit(kEditorLimit, 'a');
  std::string oversize_binary(kEditorLimit + 1, 'a');
  // This byte is not valid UTF-8, so the file breaks two rules at once. The expected answer names
  // the size, which shows that the limit is applied before the text is checked.
  oversize_binary[10] = '\xff';
  remote_.put("big-binary", oversize_binary);
  // Reads answer with a JSON string, so an empty file gives two quotes, and line ends and quotes
  // come back escaped. The upload comes first because both downloads fetch its result.
  run({
      {"sftp_upload_file", {{"local", local("src.bin")}, {"remote", remote_.at("up.bin")}}, "null"},
      {"sftp_download_file", {{"remote", remote_.at("up.bin")}, {"local", local("new")}}, "null"},
      {"sftp_download_file",
       {{"remote", remote_.at("up.bin")}, {"local", local("existing")}},
       "null"},
      {"sftp_write_file", {{"remote", remote_.at("edit")}, {"content", ""}}, "null"},
      {"sftp_read_file", {{"remote", remote_.at("edit")}}, "\"\""},
      {"sftp_write_file", {{"remote", remote_.at("edit")}, {"content", "é\r\n\"q\""}}, "null"},
      {"sftp_read_file", {{"remote", remote_.at("edit")}}, R"("é\r\n\"q\"")"},
      {"sftp_write_file", {{"remote", remote_.at("limit")}, {"content", at_limit}}, "null"},
      {"sftp_write_file", {{"remote", remote_.at("over")}, {"content", at_limit + "a"}}, "null"},
      {"sftp_read_file", {{"remote", remote_.at("over")}}, "File exceeds 5 MB editor limit"},
      {"sftp_read_file", {{"remote", remote_.at("big-binary")}}, "File exceeds 5 MB editor limit"},
  });
  EXPECT_EQ(read_local(remote_.at("up.bin")), content);
  EXPECT_EQ(read_local(local("new")), content);
  EXPECT_EQ(read_local(local("existing")), content);
  EXPECT_EQ(read_local(remote_.at("edit")), "é\r\n\"q\"");
  EXPECT_EQ(fs::file_size(remote_.at("over")), kEditorLimit + 1) << "a write has no limit";
  // Called outside the table, which compares only the first 300 bytes and would miss a cut further
  // on.
  auto whole = call("sftp_read_file", {{"remote", remote_.at("limit")}});
  ASSERT_TRUE(whole) << whole.error();
  // A plain truth check, as EXPECT_EQ would print both texts of 5 MB on a mismatch.
  EXPECT_TRUE(whole->text == "\"" + at_limit + "\"") << "the limit itself passes";
  // Only the source and the two targets remain, so the downloads leave no temporary file behind.
  EXPECT_EQ(names_in(local_.path()), (std::vector<std::string>{"existing", "new", "src.bin"}));
}

TEST_F(SftpInConnectedSession, BadInputIsAnsweredAndNothingIsLost) {
  write_local(local("keep"), "precious");
  fs::create_directory(local("folder"));
  // The byte E9 would open a three-byte sequence, but a space follows it. That makes one invalid
  // byte at index 3, after "caf".
  remote_.put("latin1.txt", "caf\xe9 au lait");
  remote_.put("doc.txt", "doc");
  // The first download aims at "keep", which would be emptied if the local file were opened before
  // the remote one. The paths with ".." lead back to that same existing file, so they are refused
  // for their form and not because the target is missing.
  run({
      {"sftp_download_file",
       {{"remote", remote_.at("missing")}, {"local", local("keep")}},
       "Failed to open remote file: No such file: No such file"},
      {"sftp_read_file",
       {{"remote", remote_.at("missing")}},
       "Failed to open remote file: No such file: No such file"},
      {"sftp_download_file",
       {{"remote", remote_.at("doc.txt")}, {"local", local("folder") + "/../keep"}},
       "Path traversal segments ('..') are not allowed"},
      {"sftp_upload_file",
       {{"local", local("folder") + "/../keep"}, {"remote", remote_.at("up")}},
       "Path traversal segments ('..') are not allowed"},
      {"sftp_download_file",
       {{"remote", remote_.at("doc.txt")}, {"local", local("nowhere") + "/doc.txt"}},
       "Invalid download directory: No such file or directory (os error 2)"},
      {"sftp_upload_file",
       {{"local", local("missing")}, {"remote", remote_.at("up")}},
       "Invalid local file path: No such file or directory (os error 2)"},
      {"sftp_upload_file",
       {{"local", local("folder")}, {"remote", remote_.at("up")}},
       "Selected local path is not a regular file"},
      {"sftp_read_file",
       {{"remote", remote_.at("latin1.txt")}},
       "File is not valid UTF-8 text: invalid utf-8 sequence of 1 bytes from index 3"},
      // The session is still served after every failure.
      {"sftp_read_file", {{"remote", remote_.at("doc.txt")}}, "\"doc\""},
  });
  EXPECT_EQ(read_local(local("keep")), "precious");
  EXPECT_EQ(read_local(remote_.at("latin1.txt")), "caf\xe9 au lait");
  // Target of the refused uploads: they must fail before anything is created on the server.
  EXPECT_FALSE(fs::exists(remote_.at("up")));
  EXPECT_EQ(names_in(local_.path()), (std::vector<std::string>{"folder", "keep"}));

  // Once disconnected, the id is unknown, which gives a different answer from that of a live
  // session without SFTP.
  env_.disconnect(id_);
  EXPECT_EQ(answer(call("sftp_list", {{"path", "/"}})), "Session not found");
}

// Servers whose SFTP side cannot start: the session still connects, and every command
// is answered without reaching the server.
TEST(SftpNotStarted, EveryCommandAnswersNotAvailable) {
  struct Case {
    const char* name;
    SshdOptions sshd;
  };
  SshdOptions no_subsystem;
  no_subsystem.sftp = false;
  // The subsystem starts but never answers the client's first packet: the start waits
  // only for the session's reply limit.
  SshdOptions silent = no_subsystem;
  silent.extra_config = {"Subsystem sftp /bin/sleep 30"};
  auto timings = fast_timings();
  // Far below the 30 seconds of the sleep, so the start ends by its time limit and not because the
  // subsystem exits.
  timings.sftp_reply_timeout = 300ms;

  for (const auto& c : {Case{"no subsystem", no_subsystem}, Case{"silent subsystem", silent}}) {
    SCOPED_TRACE(c.name);
    // A new server for each case, since its options are passed when the environment is built.
    SshTestEnv env(c.sshd, timings);
    env.trust_server_key();
    const std::string id = env.connect(env.add_password_host());
    ASSERT_TRUE(env.wait_status(id, "connected"));
    TempDir local;
    // A real file, so that the upload cannot be refused for a missing local path, and one with
    // known content for the check at the end.
    write_local(local.path() / "f", "x");
    const std::string file = (local.path() / "f").string();
    const std::vector<std::pair<const char*, json>> calls = {
        {"sftp_list", {{"path", "/"}}},
        {"sftp_mkdir", {{"path", "/tmp/a"}}},
        {"sftp_delete_file", {{"path", "/tmp/a"}}},
        {"sftp_delete_dir", {{"path", "/tmp/a"}}},
        {"sftp_rename", {{"old", "/tmp/a"}, {"new", "/tmp/b"}}},
        {"sftp_upload_file", {{"local", file}, {"remote", "/tmp/a"}}},
        {"sftp_download_file", {{"remote", "/tmp/a"}, {"local", file}}},
        {"sftp_read_file", {{"remote", "/tmp/a"}}},
        {"sftp_write_file", {{"remote", "/tmp/a"}, {"content", "x"}}},
    };
    for (const auto& [command, args] : calls) {
      SCOPED_TRACE(command);
      // The table entry is const, so the session id goes into a copy.
      json with_id = args;
      with_id["sessionId"] = id;
      EXPECT_EQ(answer(env.harness().invoke(command, with_id)),
                "SFTP not available on this server");
    }
    // The download named this file as its target. Its content must survive a command that could
    // not run.
    EXPECT_EQ(read_local(file), "x");
    env.disconnect(id);
  }
}

}  // namespace
}  // namespace tarvix::testing
