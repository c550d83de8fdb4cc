// The SFTP commands as the page calls them: argument and local path checks first, then the
// session's answer as JSON. A test thread serves the session's SFTP channel the way the
// session's service loop does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "ipc/answer_pages.h"
#include "json/page_json.h"
#include "json/write.h"
#include "sftp/request_execution.h"
#include "sftp/sftp_session.h"
#include "support/backend_harness.h"
#include "support/fake_sftp_server.h"
#include "support/sftp_remote.h"

namespace tarvix::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A session in the harness's table whose SFTP requests are carried out on `sftp`.
class ServedSession {
 public:
  // Puts a handle with only its SFTP sender set into the table and moves the receiving end into
  // the thread. A command finds the sender by id, and the thread takes requests one after the
  // other until recv() yields nothing. The caller keeps ownership of the SftpSession, which must
  // outlive this object.
  ServedSession(BackendHarness& h, const std::string& id, sftp::SftpSession* sftp)
      : h_(h), id_(id) {
    ssh::SessionHandle handle;
    auto [tx, rx] = bounded_channel<sftp::SftpRequest>(ssh::kSftpCapacity);
    handle.sftp_tx = std::move(tx);
    h_.state().sessions.lock()->emplace(id, std::move(handle));
    thread_ = std::thread([this, sftp, rx = std::move(rx)]() mutable {
      while (auto request = rx.recv()) sftp::execute_sftp_request(sftp, std::move(*request), pool_);
    });
  }
  // The order matters: erasing the entry drops the sender, which ends the recv() loop, and only
  // then can join() return. Joining first would wait for a loop that still has a live sender. The
  // body finishes before the members go, so the thread no longer uses pool_ when that is
  // destroyed.
  ~ServedSession() {
    h_.state().sessions.lock()->erase(id_);
    thread_.join();
  }

 private:
  BackendHarness& h_;
  std::string id_;
  WorkerPool pool_;
  std::thread thread_;
};

// Folds success and failure into one string so that a table of cases can hold either: the JSON
// text of a good answer, such as null, or the bare error message.
std::string answer(const CommandResult& r) {
  return r ? r->text : r.error();
}

TEST(SftpCommands, ArgumentsAndLocalPathsAreJudgedBeforeTheSession) {
  BackendHarness h;
  TempDir dir;
  write_local(dir.path() / "f", "x");
  const std::string good = dir.path() / "f";
  struct Case {
    const char* command;
    json args;
    std::string expected;
  };
  // No session exists here, so an answer other than "Session not found" proves that its check runs
  // before the look-up. The cases that do end there have arguments and local paths that pass,
  // which is why the upload uses a file that really exists. Renaming a path to itself gets no
  // shortcut and needs the session as well.
  const Case cases[] = {
      {"sftp_list",
       {{"path", "/"}},
       "invalid args `sessionId` for command `sftp_list`: command sftp_list missing required key "
       "sessionId"},
      {"sftp_upload_file",
       {{"sessionId", "none"}, {"local", "rel/f"}, {"remote", "/f"}},
       "Local file path must be absolute"},
      {"sftp_download_file",
       {{"sessionId", "none"}, {"remote", "/f"}, {"local", "/tmp/../x"}},
       "Path traversal segments ('..') are not allowed"},
      {"sftp_download_file",
       {{"sessionId", "none"}, {"remote", "/f"}, {"local", "/no/such/x"}},
       "Invalid download directory: No such file or directory (os error 2)"},
      {"sftp_upload_file",
       {{"sessionId", "none"}, {"local", good}, {"remote", "/f"}},
       "Session not found"},
      {"sftp_read_file", {{"sessionId", "none"}, {"remote", "/f"}}, "Session not found"},
      {"sftp_write_file",
       {{"sessionId", "none"}, {"remote", "/f"}, {"content", ""}},
       "Session not found"},
      {"sftp_rename", {{"sessionId", "none"}, {"old", "/a"}, {"new", "/a"}}, "Session not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(answer(h.invoke(c.command, c.args)), c.expected);
  }
}

TEST(SftpCommands, ASessionWhoseTaskEndedAnswersChannelClosed) {
  BackendHarness h;
  {
    // The receiver dies at the end of this block while the sender stays in the table. The id is
    // thus still found, and the failure comes from the hand-over, which tells an ended session
    // from an unknown one.
    ssh::SessionHandle handle;
    auto [tx, rx] = bounded_channel<sftp::SftpRequest>(ssh::kSftpCapacity);
    handle.sftp_tx = std::move(tx);
    h.state().sessions.lock()->emplace("ended", std::move(handle));
  }
  EXPECT_EQ(answer(h.invoke("sftp_mkdir", {{"sessionId", "ended"}, {"path", "/a"}})),
            "channel closed");
}

TEST(SftpCommands, AListingIsAnsweredAsCompactJsonInServerOrder) {
  FakeSftpServer server;
  // The type is in the high bits of the mode: 0100000 marks a regular file and 040000 a directory,
  // the rest are permissions. The directory entry sets no times, so its "modified" is null below.
  sftp::wire::Attributes file;
  file.permissions = 0100644;
  file.size = 5;
  file.atime = file.mtime = 1700000000;
  sftp::wire::Attributes dir;
  dir.permissions = 040755;
  // The names are out of alphabetical order on purpose, so a sorted answer would fail. "bare" has
  // no attributes at all and must come out as a non-directory of size 0 with no time.
  server.add_dir("/d", {{"z \"q\"\n", file}, {"bare", {}}, {"a", dir}});
  server.add_dir("", {{"x", {}}});
  server.add_dir("/empty", {});
  sftp::SftpSession sftp(std::move(server.start_client()).value());
  BackendHarness h;
  // Declared after the session and the harness, so it is destroyed first and its thread has
  // stopped before either of them goes.
  ServedSession served(h, "s", &sftp);
  EXPECT_EQ(
      answer(h.invoke("sftp_list", {{"sessionId", "s"}, {"path", "/d"}})),
      R"([{"name":"z \"q\"\n","path":"/d/z \"q\"\n","is_dir":false,"size":5,)"
      R"("modified":1700000000},{"name":"bare","path":"/d/bare","is_dir":false,"size":0,)"
      R"("modified":null},{"name":"a","path":"/d/a","is_dir":true,"size":0,"modified":null}])");
  // With an empty folder path the entry still gets a path from the root: "x" becomes "/x".
  EXPECT_EQ(answer(h.invoke("sftp_list", {{"sessionId", "s"}, {"path", ""}})),
            R"([{"name":"x","path":"/x","is_dir":false,"size":0,"modified":null}])");
  EXPECT_EQ(answer(h.invoke("sftp_list", {{"sessionId", "s"}, {"path", "/empty"}})), "[]");
  EXPECT_EQ(answer(h.invoke("sftp_list", {{"sessionId", "s"}, {"path", "/none"}})),
            "Failed to list directory: No such file: No such file");
}

// Runs the commands against a real SSH server whose remote folder is also reachable as a local
// path, so tests can prepare and check remote files directly, without going through the code under
// test.
class SftpCommandsOnOpenSsh : public ::testing::Test {
 protected:
  void SetUp() override { served_.emplace(h_, "s", sftp_.get()); }
  // The serving thread holds a raw pointer to the SFTP session, so it has to be stopped before
  // that session is freed. The SSH login below it goes later, with the other members.
  void TearDown() override {
    served_.reset();
    sftp_.reset();
  }
  CommandResult call(const std::string& command, json args) {
    args["sessionId"] = "s";
    return h_.invoke(command, args);
  }
  // Like call(), but leaves a long answer in parts: the result holds the first one and, in `more`,
  // the source of the rest.
  CommandResult call_in_parts(const std::string& command, json args) {
    args["sessionId"] = "s";
    return h_.invoke_in_parts(command, args);
  }

  // The declaration order is needed: members are initialised from top to bottom, the login needs
  // the server and the SFTP session needs the login. Destruction runs the other way round.
  SshdServer server_;
  SshSessionPtr ssh_ = login(server_);
  RemoteDir remote_;
  TempDir local_;
  BackendHarness h_;
  std::unique_ptr<sftp::SftpSession> sftp_ = open_sftp(ssh_.get());
  std::optional<ServedSession> served_;
};

TEST_F(SftpCommandsOnOpenSsh, TransfersTrimTheLocalPathButNotTheRemoteOne) {
  const auto src = local_.path() / "src.bin";
  write_local(src, "payload");
  // The spaces belong to the remote name. If the upload trimmed them, the file would land under
  // another name and the read below would not find it.
  const std::string remote = remote_.at("  spaced  ");
  EXPECT_EQ(answer(call("sftp_upload_file",
                        {{"local", " \t" + src.string() + "\n"}, {"remote", remote}})),
            "null");
  EXPECT_EQ(read_local(remote), "payload");

  const auto target = local_.path() / "copy.bin";
  EXPECT_EQ(answer(call("sftp_download_file", {{"remote", remote}, {"local", target.string()}})),
            "null");
  EXPECT_EQ(read_local(target), "payload");
}

TEST_F(SftpCommandsOnOpenSsh, BadInputIsAnsweredAndNothingIsLost) {
  // This file already exists at the download target. A download whose remote file is missing must
  // fail without emptying or replacing it.
  const auto keep = local_.path() / "keep";
  write_local(keep, "precious");
  remote_.put("bad.txt", std::string("ok\xff", 3));
  remote_.put("doc.txt", "line \"one\"\n\ttab");
  struct Case {
    const char* command;
    json args;
    std::string expected;
  };
  // Joining paths with "/" does not resolve "..", so the segment reaches the command as written.
  // In bad.txt the bytes "ok" take indexes 0 and 1, which puts the bad byte at index 2.
  const Case cases[] = {
      {"sftp_download_file",
       {{"remote", remote_.at("missing")}, {"local", keep.string()}},
       "Failed to open remote file: No such file: No such file"},
      {"sftp_download_file",
       {{"remote", remote_.at("doc.txt")}, {"local", (local_.path() / ".." / "keep").string()}},
       "Path traversal segments ('..') are not allowed"},
      {"sftp_download_file",
       {{"remote", remote_.at("doc.txt")}, {"local", (local_.path() / "nope" / "x").string()}},
       "Invalid download directory: No such file or directory (os error 2)"},
      {"sftp_read_file",
       {{"remote", remote_.at("bad.txt")}},
       "File is not valid UTF-8 text: invalid utf-8 sequence of 1 bytes from index 2"},
      {"sftp_read_file", {{"remote", remote_.at("doc.txt")}}, R"("line \"one\"\n\ttab")"},
      {"sftp_delete_file",
       {{"path", remote_.at("missing")}},
       "Failed to remove file: No such file: No such file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(answer(call(c.command, c.args)), c.expected);
  }
  EXPECT_EQ(read_local(keep), "precious");
  EXPECT_EQ(read_local(remote_.at("bad.txt")), std::string("ok\xff", 3));
  // The refused download did not create the missing folder on its way.
  EXPECT_FALSE(fs::exists(local_.path() / "nope"));
}

// A name that is not UTF-8 goes to the page with its bytes as lone surrogates, and every
// action on the path the page sends back in that form reaches the very file.
TEST_F(SftpCommandsOnOpenSsh, ANameThatIsNotUtf8ReachesTheServerByteForByte) {
  const std::string bad = "bad\xff", folder = "dir\xfe";
  remote_.put(bad, "old");
  remote_.make_dir(folder);
  remote_.put(folder + "/in\x80", "x");
  const auto listing = answer(call("sftp_list", {{"path", remote_.path().string()}}));
  EXPECT_NE(listing.find(R"("name":"bad\udcff")"), std::string::npos) << listing;
  std::map<std::string, std::string> paths;  // name -> path, both as the page reads them
  // parse_page_json turns the surrogates back into the raw bytes, so the map can be looked up with
  // the original names. The namespace is spelled out because plain json means nlohmann's type
  // here.
  for (const auto& e : tarvix::json::parse_page_json(listing))
    paths[e["name"].get<std::string>()] = e["path"].get<std::string>();
  ASSERT_EQ(paths.size(), 2u) << listing;
  EXPECT_EQ(paths[bad], remote_.at(bad));
  // The page's arguments as it writes them.
  const auto args = [](std::initializer_list<std::pair<const char*, std::string>> texts) {
    // The arguments are built as text and parsed again, so each path makes the same round trip
    // through the escaped form as one sent by the page.
    std::string text = R"({"sessionId":"s")";
    for (const auto& [key, value] : texts) {
      text += ",\"" + std::string(key) + "\":";
      tarvix::json::append_quoted_bytes(text, value);
    }
    return tarvix::json::parse_page_json(text + "}");
  };
  const auto copy = local_.path() / "copy";
  // The new name holds a stray byte too, so the rename checks both of its paths.
  const std::string moved = remote_.at("moved\xfd");
  EXPECT_EQ(answer(h_.invoke("sftp_read_file", args({{"remote", paths[bad]}}))), R"("old")");
  EXPECT_EQ(
      answer(h_.invoke("sftp_write_file", args({{"remote", paths[bad]}, {"content", "new"}}))),
      "null");
  EXPECT_EQ(read_local(remote_.at(bad)), "new");
  EXPECT_EQ(answer(h_.invoke("sftp_download_file",
                             args({{"remote", paths[bad]}, {"local", copy.string()}}))),
            "null");
  EXPECT_EQ(read_local(copy), "new");
  EXPECT_EQ(answer(h_.invoke("sftp_rename", args({{"old", paths[bad]}, {"new", moved}}))), "null");
  EXPECT_EQ(read_local(moved), "new");
  EXPECT_EQ(answer(h_.invoke("sftp_delete_file", args({{"path", moved}}))), "null");
  EXPECT_FALSE(fs::exists(moved));
  EXPECT_NE(
      answer(h_.invoke("sftp_list", args({{"path", paths[folder]}}))).find(R"("name":"in\udc80")"),
      std::string::npos);
  // The file has to go before its folder, since the server refuses to remove a folder that is not
  // empty.
  EXPECT_EQ(answer(h_.invoke("sftp_delete_file", args({{"path", paths[folder] + "/in\x80"}}))),
            "null");
  EXPECT_EQ(answer(h_.invoke("sftp_delete_dir", args({{"path", paths[folder]}}))), "null");
  EXPECT_FALSE(fs::exists(remote_.at(folder)));
  // Other texts are UTF-8: a local path of such bytes is refused as an argument.
  EXPECT_EQ(answer(h_.invoke("sftp_download_file", args({{"remote", remote_.at("x")},
                                                         {"local", copy.string() + "\xff"}}))),
            "invalid args `local` for command `sftp_download_file`: invalid utf-8 sequence of 1 "
            "bytes from index " +
                std::to_string(copy.string().size()));
}

// A folder too long for one part: its listing comes as the first part and further ones, each
// an array of about a part's size, and together they hold every name once, with its path.
TEST_F(SftpCommandsOnOpenSsh, ALongListingComesInPartsThatJoinIntoTheWholeFolder) {
  // Each name has at least 107 characters and appears twice per entry, in the name and in the
  // path, so the listing exceeds 4 MB.
  constexpr std::size_t kNames = 20000;
  std::set<std::string> made;
  for (std::size_t i = 0; i < kNames; ++i) {
    const std::string name = "part-" + std::to_string(i) + "-" + std::string(100, 'n');
    // Creates the files straight on the disk, which spares 20000 round trips through the server.
    const int fd = ::open((remote_.path() / name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    made.insert(name);
  }
  auto first = call_in_parts("sftp_list", {{"path", remote_.path().string()}});
  ASSERT_TRUE(first) << first.error();
  // An ASSERT, because the loop below dereferences `more`.
  ASSERT_TRUE(first->more) << "a listing of " << kNames << " long names came in one part";
  std::vector<std::string> parts{first->text};
  // The first part does not say whether it is the last; each further one does. So next() is called
  // at least once and not again after a part marked as last.
  for (bool last = false; !last;) {
    auto part = first->more->next();
    ASSERT_TRUE(part) << part.error();
    parts.push_back(std::move(part->array));
    last = part->last;
  }
  std::set<std::string> listed;
  // The count and the set catch different errors: a repeated entry raises only the count, while a
  // lost or altered name makes the set differ from the one created.
  std::size_t count = 0;
  for (const auto& part : parts) {
    // A part may run somewhat past the page size, since the limit is approximate, but must stay
    // below twice that size. Each part is parsed on its own, so none may break off within an
    // entry.
    EXPECT_LT(part.size(), 2 * sftp::kListingPageBytes);
    for (const auto& e : json::parse(part)) {
      ++count;
      const std::string name = e["name"];
      listed.insert(name);
      EXPECT_EQ(e["path"], remote_.at(name));
    }
  }
  EXPECT_GT(parts.size(), 3u);
  EXPECT_EQ(count, kNames);
  EXPECT_EQ(listed, made);
}

TEST_F(SftpCommandsOnOpenSsh, DirectoryCommandsAndTheEditorRoundTrip) {
  const std::string dir = remote_.at("work");
  EXPECT_EQ(answer(call("sftp_mkdir", {{"path", dir}})), "null");
  EXPECT_EQ(answer(call("sftp_write_file", {{"remote", dir + "/a.txt"}, {"content", "héllo"}})),
            "null");
  EXPECT_EQ(answer(call("sftp_read_file", {{"remote", dir + "/a.txt"}})), "\"héllo\"");
  EXPECT_EQ(answer(call("sftp_rename", {{"old", dir + "/a.txt"}, {"new", dir + "/b.txt"}})),
            "null");
  auto listing = json::parse(answer(call("sftp_list", {{"path", dir}})));
  ASSERT_EQ(listing.size(), 1u);
  EXPECT_EQ(listing[0]["path"], dir + "/b.txt");
  // The size is in bytes, not characters: "héllo" has five letters, but é takes two bytes in
  // UTF-8, which makes 6.
  EXPECT_EQ(listing[0]["size"], 6);
  EXPECT_TRUE(listing[0]["modified"].is_number());
  // The folder still holds b.txt, so the server refuses. The same call succeeds below once the
  // file is gone, which shows that the command does not delete recursively.
  EXPECT_EQ(answer(call("sftp_delete_dir", {{"path", dir}})),
            "Failed to remove directory: Failure: Failure");
  EXPECT_EQ(answer(call("sftp_delete_file", {{"path", dir + "/b.txt"}})), "null");
  EXPECT_EQ(answer(call("sftp_delete_dir", {{"path", dir}})), "null");
  EXPECT_FALSE(fs::exists(dir));
}

}  // namespace
}  // namespace tarvix::testing
