// The session's SFTP requests carried out against a real OpenSSH server (internal-sftp) on
// loopback.
#include "sftp/request_execution.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "support/sftp_driver.h"
#include "support/sftp_remote.h"

namespace tarvix::testing {
namespace {

namespace fs = std::filesystem;

// Runs each request through a driver over one live session and then checks the result twice: the
// Result or Status the driver gives back, and the files themselves, read straight from the remote
// folder because the server shares this machine's file system. Every test gets its own server,
// login, folders and worker pool, so no test sees another's files. The members are built in the
// order they are declared: the login needs the running server, and the SFTP session needs the
// login. They are destroyed in reverse, so the session goes before the connection it was opened
// on.
class SftpOnOpenSsh : public ::testing::Test {
 protected:
  // Each call makes a new driver over the same session and pool, so a test may use one per request
  // or keep one for several.
  SftpDriver driver() { return SftpDriver(sftp_.get(), pool_); }
  std::string local(const std::string& name) const { return (local_.path() / name).string(); }

  SshdServer server_;
  SshSessionPtr ssh_ = login(server_);
  RemoteDir remote_;
  TempDir local_;
  WorkerPool pool_;
  std::unique_ptr<sftp::SftpSession> sftp_ = open_sftp(ssh_.get());
};

TEST_F(SftpOnOpenSsh, ListingDescribesEachEntryAndJoinsThePathAsSent) {
  remote_.put("a.txt", "hello");
  remote_.make_dir("sub");
  remote_.make_dir("empty");
  // The link's target is a folder, so is_dir would be true if the listing described the target
  // instead of the link.
  fs::create_directory_symlink(remote_.path() / "sub", remote_.path() / "sub-link");
  mkfifo(remote_.at("pipe").c_str(), 0600);

  auto listing = driver().list(remote_.path().string());
  ASSERT_TRUE(listing) << listing.error();
  std::map<std::string, sftp::SftpEntry> by_name;
  for (auto& e : *listing) by_name[e.name] = e;
  // The size is checked before the lookups below, because operator[] would add an entry for a name
  // the listing lacks. The five are a.txt, sub, empty, sub-link and pipe.
  ASSERT_EQ(by_name.size(), 5u) << "no \".\" or \"..\"";
  EXPECT_EQ(by_name["a.txt"].path, remote_.at("a.txt"));
  EXPECT_EQ(by_name["a.txt"].size, 5u);
  EXPECT_TRUE(by_name["a.txt"].modified);
  EXPECT_FALSE(by_name["a.txt"].is_dir);
  EXPECT_TRUE(by_name["sub"].is_dir);
  EXPECT_FALSE(by_name["sub-link"].is_dir) << "links are described, not followed";
  EXPECT_FALSE(by_name["pipe"].is_dir);

  struct Case {
    std::string listed, expected_path_of_a;
  };
  // An entry's path is the listed path, a slash and the name, with nothing tidied up: listing dir
  // + "/" gives dir + "//a.txt".
  const std::string dir = remote_.path().string();
  for (const auto& c :
       std::vector<Case>{{dir + "/", dir + "//a.txt"}, {dir + "/.", dir + "/./a.txt"}}) {
    auto l = driver().list(c.listed);
    ASSERT_TRUE(l) << l.error();
    bool found = false;
    for (auto& e : *l) found |= e.path == c.expected_path_of_a;
    EXPECT_TRUE(found) << c.listed;
  }
  // The root is the exception to that joining: its own slash serves as the separator, so an entry
  // is "/name" and not "//name".
  auto root = driver().list("/");
  ASSERT_TRUE(root) << root.error();
  ASSERT_FALSE(root->empty());
  for (auto& e : *root) EXPECT_EQ(e.path, "/" + e.name);
  // An empty folder is a success with no entries, not an error.
  auto empty = driver().list(remote_.at("empty"));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST_F(SftpOnOpenSsh, DirectoryAndFileOperationsAnswerTheServersStatus) {
  remote_.make_dir("full");
  remote_.put("full/x", "x");
  remote_.put("taken", "t");
  remote_.put("from", "f");
  remote_.put("locked", "l");
  fs::permissions(remote_.at("locked"), fs::perms::owner_read | fs::perms::group_read);
  auto d = driver();
  struct Case {
    const char* name;
    Status got;
    std::string expected;  // empty: success
  };
  // The requests run while this array is built, in the order of the rows, since a braced list is
  // evaluated left to right. Later rows depend on earlier ones: "new" must exist for the second
  // mkdir to fail and for the last rmdir to succeed, and "from" must survive the refused rename to
  // be moved and then removed.
  const Case cases[] = {
      {"mkdir", d.mkdir(remote_.at("new")), ""},
      {"mkdir existing", d.mkdir(remote_.at("new")),
       "Failed to create directory: Failure: Failure"},
      {"remove missing", d.remove_file(remote_.at("missing")),
       "Failed to remove file: No such file: No such file"},
      {"rmdir not empty", d.remove_dir(remote_.at("full")),
       "Failed to remove directory: Failure: Failure"},
      {"rmdir missing", d.remove_dir(remote_.at("missing")),
       "Failed to remove directory: No such file: No such file"},
      {"rename onto existing", d.rename(remote_.at("from"), remote_.at("taken")),
       "Failed to rename: Failure: Failure"},
      {"write read-only", d.write_file(remote_.at("locked"), "x"),
       "Failed to open remote file for writing: Permission denied: Permission denied"},
      {"rename", d.rename(remote_.at("from"), remote_.at("moved")), ""},
      {"remove", d.remove_file(remote_.at("moved")), ""},
      {"rmdir", d.remove_dir(remote_.at("new")), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got ? "" : c.got.error(), c.expected);
  }
  EXPECT_FALSE(fs::exists(remote_.at("new")));
  EXPECT_FALSE(fs::exists(remote_.at("moved")));
  // The refused rename must not have replaced the target's content "t" with the "f" of its source.
  EXPECT_EQ(read_local(remote_.at("taken")), "t");
}

TEST_F(SftpOnOpenSsh, UploadAndDownloadCopyEveryByte) {
  // No bytes, a single byte, and 1048699 bytes, which is no multiple of a round block size, so a
  // copy made in such blocks ends with a short one.
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{1024 * 1024 + 123}}) {
    SCOPED_TRACE(size);
    const std::string content = random_bytes(size, 42);
    write_local(local("src"), content);
    // Both targets already exist. The 26 old bytes are longer than the first two sizes, so an
    // upload that did not truncate the file would leave their tail behind.
    remote_.put("up", "old content that is longer");
    write_local(local("down"), "old local content");
    ASSERT_TRUE(driver().upload(local("src"), remote_.at("up")));
    EXPECT_EQ(read_local(remote_.at("up")), content);
    ASSERT_TRUE(driver().download(remote_.at("up"), local("down")));
    EXPECT_EQ(read_local(local("down")), content);
  }
}

TEST_F(SftpOnOpenSsh, AFailedDownloadLeavesTheLocalFileAsItWas) {
  remote_.make_dir("a-folder");
  write_local(local("keep"), "precious");
  fs::create_directory(local("dir"));
  auto d = driver();
  EXPECT_EQ(d.download(remote_.at("missing"), local("keep")).error(),
            "Failed to open remote file: No such file: No such file");
  // Opening a folder for reading works; reading it fails after the copy has begun.
  auto midway = d.download(remote_.at("a-folder"), local("keep"));
  ASSERT_FALSE(midway);
  // Only the start is compared; what follows the prefix is the reason reported for the read.
  EXPECT_EQ(midway.error().rfind("Failed to read remote file: ", 0), 0u) << midway.error();
  EXPECT_EQ(read_local(local("keep")), "precious");
  remote_.put("f", "data");
  // "keep" is a regular file, so a path below it cannot be created; the next case names an
  // existing folder as the target.
  EXPECT_EQ(d.download(remote_.at("f"), local("keep") + "/x").error(),
            "Failed to create local file: Not a directory (os error 20)");
  EXPECT_EQ(d.download(remote_.at("f"), local("dir")).error(),
            "Failed to create local file: Is a directory (os error 21)");
  std::vector<std::string> left;
  for (auto& e : fs::directory_iterator(local_.path())) left.push_back(e.path().filename());
  // Directory iteration has no fixed order, so the names are sorted before they are compared.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"dir", "keep"})) << "no temporary file stays";
}

TEST_F(SftpOnOpenSsh, AnUploadSourceMustBeARegularFileWhenItIsOpened) {
  // A plain blocking open of a pipe for reading waits for a writer, and none comes here, so the
  // refusal must arrive without such a wait.
  mkfifo(local("pipe").c_str(), 0600);
  EXPECT_EQ(driver().upload(local("pipe"), remote_.at("x")).error(),
            "Failed to open local file: Selected local path is not a regular file");
  EXPECT_EQ(driver().upload(local("missing"), remote_.at("x")).error(),
            "Failed to open local file: No such file or directory (os error 2)");
  // Neither refused source may leave an empty file on the server.
  EXPECT_FALSE(fs::exists(remote_.at("x")));
}

TEST_F(SftpOnOpenSsh, TheEditorReadsUpToFiveMebibytesOfUtf8) {
  constexpr std::size_t kLimit = 5 * 1024 * 1024;
  struct Case {
    const char* name;
    std::string content;
    std::string expected;  // the text, or the error
    bool ok;
  };
  std::string oversize_binary(kLimit + 1, 'a');
  // This content breaks both rules. If the text were checked first, the answer would name index 10
  // instead of the size.
  oversize_binary[10] = '\xff';
  // The limit is inclusive: 5242880 bytes are read, 5242881 are not. Indexes in the errors count
  // bytes from 0: in "ab\xe2\x82x" the sequence starts at 2 and its two bytes are cut off by the
  // "x".
  const Case cases[] = {
      {"empty", "", "", true},
      {"at the limit", std::string(kLimit, 'a'), std::string(kLimit, 'a'), true},
      {"one byte more", std::string(kLimit + 1, 'a'), "File exceeds 5 MB editor limit", false},
      {"size is checked before text", oversize_binary, "File exceeds 5 MB editor limit", false},
      {"byte order mark and CRLF kept", "\xef\xbb\xbfx\r\n", "\xef\xbb\xbfx\r\n", true},
      {"bad byte", "0123456789\xff rest",
       "File is not valid UTF-8 text: invalid utf-8 sequence of 1 bytes from index 10", false},
      {"broken three-byte sequence", "ab\xe2\x82x",
       "File is not valid UTF-8 text: invalid utf-8 sequence of 2 bytes from index 2", false},
      {"ends inside a sequence", "abc\xc3",
       "File is not valid UTF-8 text: incomplete utf-8 byte sequence from index 3", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(driver().write_file(remote_.at("edit"), c.content));
    EXPECT_EQ(read_local(remote_.at("edit")), c.content) << "written exactly, no limit";
    auto got = driver().read_file(remote_.at("edit"));
    EXPECT_EQ(got.ok(), c.ok);
    // The text and the error share one column, so the check of ok above is what tells them apart.
    EXPECT_EQ(got ? *got : got.error(), c.expected);
  }
  EXPECT_EQ(driver().read_file(remote_.at("missing")).error(),
            "Failed to open remote file: No such file: No such file");
}

TEST(SftpUnavailable, EveryKindIsAnsweredWithoutTheServer) {
  WorkerPool pool;
  // With a null session there is nothing to send a request on, so each kind must answer this same
  // text, without its usual "Failed to" prefix.
  SftpDriver d(nullptr, pool);
  const std::string kText = "SFTP not available on this server";
  EXPECT_EQ(d.list("/").error(), kText);
  EXPECT_EQ(d.mkdir("/a").error(), kText);
  EXPECT_EQ(d.remove_file("/a").error(), kText);
  EXPECT_EQ(d.remove_dir("/a").error(), kText);
  EXPECT_EQ(d.rename("/a", "/b").error(), kText);
  EXPECT_EQ(d.download("/a", "/tmp/a").error(), kText);
  EXPECT_EQ(d.upload("/tmp/a", "/a").error(), kText);
  EXPECT_EQ(d.read_file("/a").error(), kText);
  EXPECT_EQ(d.write_file("/a", "x").error(), kText);
}

}  // namespace
}  // namespace tarvix::testing
