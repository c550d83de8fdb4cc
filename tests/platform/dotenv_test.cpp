// Loading the .env file at start-up.
#include "platform/dotenv.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "support/backend_harness.h"

namespace tarvix {
namespace {

using testing::TempDir;

// Exercises the .env loader in two ways. The DotenvText cases pass text to read_dotenv and compare
// the parsed variables and the stop message. The DotenvTest cases put a real .env in a temporary
// folder, then look at the process environment after load_dotenv or at the path find_dotenv
// answers. The environment is shared by the whole process, so the fixture clears the watched
// variables before a test and puts them back after it.
void write_file(const std::filesystem::path& p, const std::string& text, mode_t mode = 0600) {
  std::ofstream(p) << text;
  // The stream above is a temporary, closed by now, so the text is on disk; chmod then gives
  // exactly `mode`, whatever the umask is.
  chmod(p.c_str(), mode);
}

// The default keeps a variable that is not set apart from one set to an empty text.
std::string env_or(const char* name, const char* otherwise = "<unset>") {
  const char* v = std::getenv(name);
  return v ? v : otherwise;
}

// The variables the program reads unset for the test and restored after it.
constexpr const char* kWatched[] = {"TERM", "XDG_DATA_HOME", "HOME"};

class DotenvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* key : kWatched) {
      // The value is copied before unsetenv, since the pointer from getenv need not outlive it. A
      // variable that was not set is not saved and so stays unset after the test.
      if (const char* v = std::getenv(key)) saved_.emplace_back(key, v);
      unsetenv(key);
    }
  }
  void TearDown() override {
    // Clearing comes before restoring, so a variable a test set but the environment lacked does
    // not stay behind.
    for (const char* key : kWatched) unsetenv(key);
    for (const auto& [key, value] : saved_) setenv(key.c_str(), value.c_str(), 1);
    // The .env texts name these too; one that did get set must not reach the next test.
    for (const char* n : {"TVX_A", "WEBKIT_INSPECTOR_HTTP_SERVER", "GTK_MODULES", "LD_PRELOAD"})
      unsetenv(n);
  }
  // load_dotenv on `text`; what it printed.
  std::string load(const std::string& text, mode_t mode = 0600) {
    // A second call in one test replaces the file, but what the first call set in the environment
    // is still there.
    write_file(dir.path() / ".env", text, mode);
    ::testing::internal::CaptureStderr();
    platform::load_dotenv(dir.path() / ".env");
    return ::testing::internal::GetCapturedStderr();
  }
  TempDir dir;
  std::vector<std::pair<std::string, std::string>> saved_;
};

// `$A` and `${A}` take the value read earlier in the same text. In D the name ends at the dash,
// which gives plain-x; single quotes keep `$A` as it is, and a backslash does the same for the
// dollar in E.
TEST(DotenvText, ValuesAndQuotes) {
  const auto read = platform::read_dotenv(
      "# comment\n"
      "A=plain # trailing comment\n"
      "export B='single $A'\n"
      "C=\"double ${A}\\n\"\n"
      "\n"
      "D=$A-x\n"
      "E=\"\\$A\"\n");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"A", "plain"}, {"B", "single $A"}, {"C", "double plain\n"}, {"D", "plain-x"}, {"E", "$A"}};
  EXPECT_EQ(read.variables, expected);
  EXPECT_FALSE(read.stopped);
}

// BASE is a plain helper for the XDG_DATA_HOME line, yet it is reported like the rest. The names
// come in the order they first appear, so the second GTK_MODULES adds nothing.
TEST_F(DotenvTest, OnlyTheProgramsOwnVariablesAreSet) {
  const std::string printed = load(
      "WEBKIT_INSPECTOR_HTTP_SERVER=127.0.0.1:9222\n"
      "GTK_MODULES=/tmp/planted.so\n"
      "TERM=vt220\n"
      "LD_PRELOAD=/tmp/planted.so\n"
      "GTK_MODULES=/tmp/other.so\n"
      "BASE=/srv/tarvix\n"
      "XDG_DATA_HOME=$BASE/data\n"
      "HOME=/srv/tarvix\n");
  EXPECT_EQ(env_or("TERM"), "vt220");
  for (const char* planted : {"WEBKIT_INSPECTOR_HTTP_SERVER", "GTK_MODULES", "LD_PRELOAD", "BASE",
                              "XDG_DATA_HOME", "HOME"})
    EXPECT_EQ(env_or(planted), "<unset>") << planted;
  // One line, each name once, no value.
  EXPECT_EQ(printed,
            ".env: ignored WEBKIT_INSPECTOR_HTTP_SERVER, GTK_MODULES, LD_PRELOAD, BASE, "
            "XDG_DATA_HOME, HOME (the program takes only TERM from it)\n");
  EXPECT_EQ(load("TERM=xterm\n"), "") << "nothing to say when nothing is ignored";
}

TEST_F(DotenvTest, ExistingVariablesWin) {
  // SetUp has just removed TERM, so the value the file must not replace is set here.
  setenv("TERM", "from environment", 1);
  EXPECT_EQ(load("TERM=file\n"), "");
  EXPECT_EQ(env_or("TERM"), "from environment");
}

// An unquoted value of two words is malformed. Lines before it count, while GTK_MODULES after it
// is not even reported as ignored.
TEST_F(DotenvTest, AMalformedLineEndsTheLoadingThere) {
  EXPECT_EQ(load("TERM=vt100\nA=two words\nGTK_MODULES=/after\n"), "");
  EXPECT_EQ(env_or("TERM"), "vt100");
  // Without this the vt100 of the first load would still be there and the last check would fail.
  unsetenv("TERM");
  EXPECT_EQ(load("TERM=two words\nGTK_MODULES=/after\n"), "");
  EXPECT_EQ(env_or("TERM"), "<unset>");
}

TEST_F(DotenvTest, ExpansionThatKeepsDoublingStopsWithAMessage) {
  auto name = [](int i) { return "X" + std::to_string(i); };
  // Each line twice the one before: 21 lines would make more than 10 MB.
  std::string text = name(0) + "=" + std::string(10, 'x') + "\n";
  for (int i = 1; i <= 20; ++i) {
    // Both reference forms are used side by side: X1 is `$X0${X0}`, 20 bytes from the 10 of X0.
    text += name(i) + "=$" + name(i - 1) + "${" + name(i - 1) + "}\n";
  }
  const auto read = platform::read_dotenv(text);
  // 10 * (2^(k+1) - 1) bytes through line k+1: line 13 passes 65536.
  ASSERT_EQ(read.variables.size(), 12u);
  // X11 has doubled eleven times, 10 << 11 = 20480 bytes. The twelve values make 40950 bytes
  // together, and the 40960 of X12 would bring them to 81910.
  EXPECT_EQ(read.variables.back(), std::pair(name(11), std::string(10 << 11, 'x')));
  const std::string stopped =
      ".env: the values expand to more than 65536 bytes at line 13; it and the lines after it "
      "are not loaded";
  EXPECT_EQ(read.stopped, stopped);
  // TERM comes after the line that stopped, so it must not be set; only the end of the output is
  // compared, as other text may come before it.
  const std::string printed = load(text + "TERM=late\n");
  EXPECT_EQ(env_or("TERM"), "<unset>");
  EXPECT_TRUE(printed.ends_with(stopped + "\n")) << printed;
}

// The limit is on the sum of the values and is inclusive: two halves reach it exactly and pass,
// and the single byte of C goes over.
TEST(DotenvText, TheCapCountsEveryValueOfTheFile) {
  const std::string at_cap(platform::kMaxDotenvExpansion, 'x');
  const std::string half(platform::kMaxDotenvExpansion / 2, 'x');
  struct Case {
    const char* name;
    std::string text;
    std::size_t variables;
    // True only when the cap ended the reading; a malformed line ends it too but leaves no
    // message.
    bool stopped;
  };
  const Case cases[] = {
      {"a literal at the cap", "A='" + at_cap + "'\n", 1, false},
      {"a literal past the cap", "A='" + at_cap + "x'\nB=1\n", 0, true},
      {"two halves", "A=" + half + "\nB=$A\n", 2, false},
      {"a byte more", "A=" + half + "\nB=$A\nC=x\n", 2, true},
      {"many references on one line",
       "A=xxxxxxxx\nB=" +
           [] {
             // 10000 references to 8 bytes make 80000, past the cap, though the line itself is
             // only some 20000 characters long.
             std::string refs;
             for (int i = 0; i < 10000; ++i) refs += "$A";
             return refs;
           }() +
           "\n",
       1, true},
      {"a malformed line stops silently", "A=1\nB=two words\nC=3\n", 1, false},
  };
  for (const auto& c : cases) {
    auto read = platform::read_dotenv(c.text);
    EXPECT_EQ(read.variables.size(), c.variables) << c.name;
    EXPECT_EQ(read.stopped.has_value(), c.stopped) << c.name;
  }
}

// The file lies two levels above the starting folder, so the search has to climb more than once.
TEST_F(DotenvTest, FoundInAParentFolder) {
  auto child = dir.path() / "a" / "b";
  std::filesystem::create_directories(child);
  EXPECT_EQ(platform::find_dotenv(child), std::nullopt);
  write_file(dir.path() / ".env", "TERM=parent\n");
  auto found = platform::find_dotenv(child);
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, dir.path() / ".env");
}

TEST_F(DotenvTest, AFileOthersMayWriteIsNotRead) {
  // Writable by the group, by others, and by both. The whole file is skipped, so TVX_A is not
  // reported as ignored either.
  for (mode_t mode : {0620, 0602, 0666}) {
    EXPECT_EQ(load("TERM=planted\nTVX_A=x\n", mode), "") << std::oct << mode;
    EXPECT_EQ(env_or("TERM"), "<unset>") << std::oct << mode;
  }
  // Being readable by others is no reason to refuse, only being writable.
  load("TERM=mine\n", 0644);
  EXPECT_EQ(env_or("TERM"), "mine");
}

TEST_F(DotenvTest, AFileOwnedBySomeoneElseIsNotRead) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to hand the file to another user";
  // Mode 0644 passes the permission check, which leaves the owner as the only ground for refusal.
  write_file(dir.path() / ".env", "TERM=planted\n", 0644);
  ASSERT_EQ(chown((dir.path() / ".env").c_str(), 65534, 65534), 0);
  platform::load_dotenv(dir.path() / ".env");
  EXPECT_EQ(env_or("TERM"), "<unset>");
}

}  // namespace
}  // namespace tarvix
