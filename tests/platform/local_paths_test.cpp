// The checks on the local end of a transfer, in their order.
#include "platform/local_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/backend_harness.h"
#include "support/sftp_remote.h"

namespace tarvix::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Runs validate_local_path over tables of inputs and compares the path it answers, or the exact
// error text. For each test the fixture builds a temporary folder with a regular file, a
// subfolder, a link to the file and a named pipe, and check walks a table in one mode. Upload
// resolves the whole path, since the file must exist; download resolves only the parent, since the
// file may be new.
class LocalPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir() / "folder");
    testing::write_local(dir() / "file.txt", "x");
    fs::create_symlink(dir() / "file.txt", dir() / "link");
    mkfifo((dir() / "pipe").c_str(), 0600);
  }
  // Made canonical because the answers are: if the temporary folder lay behind a link, the
  // expected paths would not match.
  fs::path dir() const { return fs::canonical(temp_.path()); }
  // Joined as text, so that `//`, `/./`, `/..` and a closing slash reach the validator as written;
  // `rest` brings its own leading slash.
  std::string at(const std::string& rest) const { return dir().string() + rest; }

  TempDir temp_;
};

struct Case {
  std::string input;
  std::string expected;  // the path answered, or the error text
  bool ok;
};

void check(const std::vector<Case>& cases, LocalPathMode mode) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto got = validate_local_path(c.input, mode);
    // A failed ASSERT leaves only this function, so the rest of the table is skipped while the
    // calling test goes on.
    ASSERT_EQ(got.ok(), c.ok) << (got ? *got : got.error());
    EXPECT_EQ(got ? *got : got.error(), c.expected);
  }
}

TEST_F(LocalPaths, TextChecksComeFirstInBothModes) {
  for (auto mode : {LocalPathMode::Upload, LocalPathMode::Download}) {
    // U+3000 is a wide space, so that row is blank throughout. The NUL row gives its length, 8,
    // because the text would otherwise end at /tmp/a.
    check(
        {
            {"", "Invalid local file path", false},
            {" \t\n\u3000", "Invalid local file path", false},
            {std::string("/tmp/a\0b", 8), "Invalid local file path", false},
            {"file.txt", "Local file path must be absolute", false},
            {"./file.txt", "Local file path must be absolute", false},
            // Refused even where it would resolve to an allowed place, and before the
            // file system is asked (the folder does not exist).
            {"/no/such/../tmp/x", "Path traversal segments ('..') are not allowed", false},
            {at("/folder/.."), "Path traversal segments ('..') are not allowed", false},
        },
        mode);
  }
}

TEST_F(LocalPaths, UploadAnswersTheCanonicalPathOfARegularFile) {
  // Spaces around the path are dropped and a link is answered as its target. For file.txt/x the
  // resolving fails first, so the system's reason is given and not the regular file text.
  check(
      {
          {at("/file.txt"), at("/file.txt"), true},
          {"  " + at("/file.txt") + "\n", at("/file.txt"), true},
          {at("/./file.txt"), at("/file.txt"), true},
          {at("//file.txt"), at("/file.txt"), true},
          {at("/link"), at("/file.txt"), true},
          {at("/folder"), "Selected local path is not a regular file", false},
          {at("/pipe"), "Selected local path is not a regular file", false},
          {"/dev/zero", "Selected local path is not a regular file", false},
          {at("/missing"), "Invalid local file path: No such file or directory (os error 2)",
           false},
          {at("/file.txt/x"), "Invalid local file path: Not a directory (os error 20)", false},
          // Only a name made of two dots is a parent reference.
          {at("/.../x"), "Invalid local file path: No such file or directory (os error 2)", false},
      },
      LocalPathMode::Upload);
}

TEST_F(LocalPaths, DownloadAnswersTheCanonicalParentAndTheNameAsWritten) {
  fs::create_symlink(dir() / "folder", dir() / "folder-link");
  // An existing target is accepted as well as a new one. The link in the middle is resolved, a
  // closing slash is dropped so that `folder` becomes the name, and the root is refused for having
  // no name below a parent.
  check(
      {
          {at("/new.bin"), at("/new.bin"), true},
          {at("/file.txt"), at("/file.txt"), true},
          {at("/folder-link/new.bin"), at("/folder/new.bin"), true},
          {at("/folder/"), at("/folder"), true},
          {at("/./folder/./x"), at("/folder/x"), true},
          {"/new.bin", "/new.bin", true},
          {"/", "Download path must have a valid parent directory", false},
          {"//", "Download path must have a valid parent directory", false},
          {at("/missing/x"), "Invalid download directory: No such file or directory (os error 2)",
           false},
          {at("/file.txt/x"), "Invalid download directory: Not a directory (os error 20)", false},
      },
      LocalPathMode::Download);
}

TEST_F(LocalPaths, AResolvedPathThatIsNotUtf8IsRefused) {
  // The byte E9 opens a longer UTF-8 sequence that never follows. The input given below is plain
  // ASCII, so only a check made after the link is resolved can catch it.
  const std::string bad_name = "caf\xe9";
  testing::write_local(dir() / bad_name, "x");
  fs::create_symlink(dir() / bad_name, dir() / "to-bad");
  EXPECT_EQ(validate_local_path(at("/to-bad"), LocalPathMode::Upload).error(),
            "Local path contains invalid UTF-8");
}

}  // namespace
}  // namespace tarvix::platform
