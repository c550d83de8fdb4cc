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

void write_file(const std::filesystem::path& p, const std::string& text, mode_t mode = 0600) {
  std::ofstream(p) << text;
  chmod(p.c_str(), mode);
}

std::string env_or(const char* name, const char* otherwise = "<unset>") {
  const char* v = std::getenv(name);
  return v ? v : otherwise;
}

class DotenvTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const char* n : {"TVX_A", "TVX_B", "TVX_C", "TVX_D", "TVX_E", "TVX_SET", "TVX_AFTER"})
      unsetenv(n);
  }
  TempDir dir;
};

TEST_F(DotenvTest, ValuesAndQuotes) {
  write_file(dir.path() / ".env",
             "# comment\n"
             "TVX_A=plain # trailing comment\n"
             "export TVX_B='single $TVX_A'\n"
             "TVX_C=\"double ${TVX_A}\\n\"\n"
             "\n"
             "TVX_D=$TVX_A-x\n");
  platform::load_dotenv(dir.path() / ".env");
  EXPECT_EQ(env_or("TVX_A"), "plain");
  EXPECT_EQ(env_or("TVX_B"), "single $TVX_A");
  EXPECT_EQ(env_or("TVX_C"), "double plain\n");
  EXPECT_EQ(env_or("TVX_D"), "plain-x");
}

TEST_F(DotenvTest, ExistingVariablesWin) {
  setenv("TVX_SET", "from environment", 1);
  write_file(dir.path() / ".env", "TVX_SET=file\nTVX_A=1\n");
  platform::load_dotenv(dir.path() / ".env");
  EXPECT_EQ(env_or("TVX_SET"), "from environment");
  EXPECT_EQ(env_or("TVX_A"), "1");
}

TEST_F(DotenvTest, AMalformedLineEndsTheLoadingThere) {
  write_file(dir.path() / ".env", "TVX_A=1\nTVX_B=two words\nTVX_AFTER=2\n");
  platform::load_dotenv(dir.path() / ".env");
  EXPECT_EQ(env_or("TVX_A"), "1");
  EXPECT_EQ(env_or("TVX_B"), "<unset>");
  EXPECT_EQ(env_or("TVX_AFTER"), "<unset>");
}

TEST_F(DotenvTest, ExpansionThatKeepsDoublingStopsWithAMessage) {
  auto name = [](int i) { return "TVX_X" + std::to_string(i); };
  // Each line twice the one before: 21 lines would make more than 10 MB.
  std::string text = name(0) + "=" + std::string(10, 'x') + "\n";
  for (int i = 1; i <= 20; ++i) {
    text += name(i) + "=$" + name(i - 1) + "${" + name(i - 1) + "}\n";
  }
  write_file(dir.path() / ".env", text);
  ::testing::internal::CaptureStderr();
  platform::load_dotenv(dir.path() / ".env");
  const std::string printed = ::testing::internal::GetCapturedStderr();
  // 10 * (2^(k+1) - 1) bytes through line k+1: line 13 passes 65536.
  EXPECT_EQ(env_or(name(11).c_str()), std::string(10 << 11, 'x'));
  EXPECT_EQ(env_or(name(12).c_str()), "<unset>");
  EXPECT_EQ(env_or(name(20).c_str()), "<unset>");
  EXPECT_EQ(printed,
            ".env: the values expand to more than 65536 bytes at line 13; it and the lines after "
            "it are not loaded\n");
  for (int i = 0; i <= 20; ++i) unsetenv(name(i).c_str());
}

TEST(DotenvText, TheCapCountsEveryValueOfTheFile) {
  const std::string at_cap(platform::kMaxDotenvExpansion, 'x');
  const std::string half(platform::kMaxDotenvExpansion / 2, 'x');
  struct Case {
    const char* name;
    std::string text;
    std::size_t variables;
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

TEST_F(DotenvTest, FoundInAParentFolder) {
  auto child = dir.path() / "a" / "b";
  std::filesystem::create_directories(child);
  EXPECT_EQ(platform::find_dotenv(child), std::nullopt);
  write_file(dir.path() / ".env", "TVX_E=parent\n");
  auto found = platform::find_dotenv(child);
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, dir.path() / ".env");
}

TEST_F(DotenvTest, AFileOthersMayWriteIsNotRead) {
  for (mode_t mode : {0620, 0602, 0666}) {
    write_file(dir.path() / ".env", "TVX_A=planted\n", mode);
    platform::load_dotenv(dir.path() / ".env");
    EXPECT_EQ(env_or("TVX_A"), "<unset>") << std::oct << mode;
  }
  write_file(dir.path() / ".env", "TVX_A=mine\n", 0644);
  platform::load_dotenv(dir.path() / ".env");
  EXPECT_EQ(env_or("TVX_A"), "mine");
}

TEST_F(DotenvTest, AFileOwnedBySomeoneElseIsNotRead) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to hand the file to another user";
  write_file(dir.path() / ".env", "TVX_A=planted\n", 0644);
  ASSERT_EQ(chown((dir.path() / ".env").c_str(), 65534, 65534), 0);
  platform::load_dotenv(dir.path() / ".env");
  EXPECT_EQ(env_or("TVX_A"), "<unset>");
}

}  // namespace
}  // namespace tarvix
