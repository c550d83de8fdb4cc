// Shell output paced by the page: output the page has not taken holds the session back,
// the SSH window stops the server, and the rest of the session keeps working meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "ssh/output_credit.h"
#include "support/ssh_test_env.h"

namespace tarvix::testing {
namespace {

// A page as slow as the test wants: while it holds, it keeps the receipts of the output it
// was handed, so none of it counts as taken until the test lets it go.
class SlowPage {
 public:
  void deliver(const shell::ViewEvent& event) {
    std::lock_guard lk(m_);
    if (event.name.rfind("ssh-status:", 0) == 0) {
      connected_ = connected_ || event.payload_json.find("\"connected\"") != std::string::npos;
      return;
    }
    if (event.name.rfind("ssh-output:", 0) != 0) return;
    const auto data = event_bytes(event);
    text_.append(data.begin(), data.end());
    const std::size_t size = data.size();
    if (!holding_) return;
    held_.push_back(event.receipt);
    untaken_ += size;
    peak_untaken_ = std::max(peak_untaken_, untaken_);
  }

  void hold() {
    std::lock_guard lk(m_);
    holding_ = true;
  }
  // Takes what it holds; keeps holding what comes next unless `stop_holding`.
  void take(bool stop_holding) {
    std::lock_guard lk(m_);
    held_.clear();
    untaken_ = 0;
    if (stop_holding) holding_ = false;
  }

  std::string text() const {
    std::lock_guard lk(m_);
    return text_;
  }
  std::size_t peak_untaken() const {
    std::lock_guard lk(m_);
    return peak_untaken_;
  }
  bool connected() const {
    std::lock_guard lk(m_);
    return connected_;
  }
  bool wait_text(const std::string& needle, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (text().find(needle) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }

 private:
  mutable std::mutex m_;
  bool connected_ = false;
  bool holding_ = false;
  std::vector<Receipt> held_;
  std::size_t untaken_ = 0;
  std::size_t peak_untaken_ = 0;
  std::string text_;
};

// At most the limit, plus the one message that went out while just under it.
constexpr std::size_t kUntakenBound = ssh::kOutputInFlightLimit + 32768;

struct PacedSession {
  SlowPage page;
  SshTestEnv env{{}, fast_timings(), page_harness(page)};
  std::string id;

  static HarnessOptions page_harness(SlowPage& page) {
    HarnessOptions options;
    options.record_events = false;
    options.view = [&page](const shell::ViewEvent& e) { page.deliver(e); };
    return options;
  }

  PacedSession() {
    env.trust_server_key();
    id = env.start_direct(password_login());
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!page.connected() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(10ms);
    }
  }

  CommandResult exec(const std::string& command) {
    return env.harness().invoke("exec_ssh_command", {{"sessionId", id}, {"command", command}});
  }
  // The number the flood last wrote to its progress file; 0 before the first (or while it
  // is being rewritten), -1 when the command fails.
  int progress() {
    auto r = exec("cat /tmp/progress-" + id + " 2>/dev/null");
    if (!r) return -1;
    return std::atoi(nlohmann::json::parse(r->text).get<std::string>().c_str());
  }
};

// The flood: numbered lines of digits, each line's number at its start and its end. Lines
// are short enough that what is left of one fits in the terminal's buffer once Ctrl+C has
// emptied it, so the shell gets out of the line and back to its prompt.
constexpr int kFloodLines = 5000;
constexpr std::size_t kLineDigits = 2000;
constexpr std::size_t kNumberDigits = 5;

// Each line: the number in kNumberDigits digits, zeros, the number again (kLineDigits in all).
std::string flood_command(const std::string& progress_file) {
  return "for i in $(seq 1 " + std::to_string(kFloodLines) + "); do echo $i > " + progress_file +
         "; printf '%05d%01990d%05d\\n' $i 0 $i; done; echo FLOOD-''DONE\n";
}

// The numbers of the whole flood lines (cut at every CR or LF), in order. A line joined from
// the head of one and the tail of another, where output was dropped, has two numbers: skipped.
std::vector<int> numbered_lines(const std::string& text) {
  std::vector<int> numbers;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    if (line.size() == kLineDigits && std::all_of(line.begin(), line.end(), ::isdigit) &&
        line.substr(0, kNumberDigits) == line.substr(kLineDigits - kNumberDigits)) {
      numbers.push_back(std::stoi(std::string(line.substr(0, kNumberDigits))));
    }
    start = end + 1;
  }
  return numbers;
}

TEST(OutputPacing, AHeldPageStopsTheServerWhileInputCommandsAndFilesGoThrough) {
  PacedSession s;
  ASSERT_TRUE(s.page.connected());
  s.page.hold();
  // 10 MB, each line's number written to a file first.
  s.env.type(s.id, flood_command("/tmp/progress-" + s.id));
  // Held back: the progress stands still for a while (a server that is not held runs to the end).
  int stalled_at = 0;
  auto still_since = std::chrono::steady_clock::now();
  for (const auto limit = still_since + 60s; std::chrono::steady_clock::now() < limit;) {
    std::this_thread::sleep_for(200ms);
    const int now = s.progress();
    if (now != stalled_at || now < 1) {
      stalled_at = now;
      still_since = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - still_since >= 2s) {
      break;
    }
  }
  std::this_thread::sleep_for(1s);
  EXPECT_GE(stalled_at, 1);
  EXPECT_LT(stalled_at, kFloodLines / 2) << "the server was not held back";
  EXPECT_EQ(s.progress(), stalled_at) << "the server kept writing while the page took nothing";
  EXPECT_LE(s.page.peak_untaken(), kUntakenBound);

  auto listing = s.env.harness().invoke("sftp_list", {{"sessionId", s.id}, {"path", "/tmp"}});
  ASSERT_TRUE(listing) << listing.error();
  EXPECT_NE(listing->text.find("progress-" + s.id), std::string::npos);

  // Ctrl+C reaches the shell while its output is held back; the flood never finishes.
  // Ctrl+C drops the terminal's held output, so the shell comes back and runs the next line
  // while the page still takes nothing; the output is let go once that line has run.
  // A line typed before the shell is back from Ctrl+C may be dropped with the line it had,
  // so Ctrl+C and the line are typed again, a moment apart, until the line has run.
  s.env.type(s.id, "\x03");
  const std::string marker = "/tmp/interrupted-" + s.id;
  const std::string line = "touch " + marker + "\n";
  s.env.type(s.id, line);
  bool shell_back = false;
  auto typed_at = std::chrono::steady_clock::now();
  for (const auto limit = typed_at + 60s; !shell_back && std::chrono::steady_clock::now() < limit;
       std::this_thread::sleep_for(50ms)) {
    auto seen = s.exec("test -e " + marker + " && echo yes; rm -f " + marker);
    shell_back = seen && seen->text.find("yes") != std::string::npos;
    if (!shell_back && std::chrono::steady_clock::now() - typed_at >= 3s) {
      s.env.type(s.id, "\x03");
      std::this_thread::sleep_for(500ms);
      s.env.type(s.id, line);
      typed_at = std::chrono::steady_clock::now();
    }
  }
  EXPECT_TRUE(shell_back) << "the shell did not run the line after Ctrl+C while output was held";
  s.page.take(/*stop_holding=*/true);
  s.env.type(s.id, "echo after-$((40+2))\n");
  EXPECT_TRUE(s.page.wait_text("after-42", 60s));
  EXPECT_LT(s.progress(), kFloodLines);
  const std::string text = s.page.text();
  EXPECT_EQ(text.find("FLOOD-DONE"), std::string::npos);

  // Ctrl+C also drops what sat in the terminal's own buffer, so the last lines may be gone.
  const auto lines = numbered_lines(text);
  ASSERT_GE(lines.size(), static_cast<std::size_t>(stalled_at / 2));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ASSERT_EQ(lines[i], static_cast<int>(i) + 1) << "output lost, repeated or out of order";
  }
  s.env.disconnect(s.id);
}

TEST(OutputPacing, APageThatTakesOutputInBatchesGetsAllOfItInOrder) {
  PacedSession s;
  ASSERT_TRUE(s.page.connected());
  s.page.hold();
  s.env.type(s.id, "seq 1 300000; echo SEQ-''DONE\n");
  const auto deadline = std::chrono::steady_clock::now() + 240s;
  while (s.page.text().find("SEQ-DONE") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
    s.page.take(/*stop_holding=*/false);
  }
  std::string expected;
  for (int i = 1; i <= 300000; ++i) expected += std::to_string(i) + "\r\n";
  const std::string text = s.page.text();
  EXPECT_NE(text.find(expected + "SEQ-DONE"), std::string::npos)
      << "output lost, repeated or out of order";
  EXPECT_LE(s.page.peak_untaken(), kUntakenBound);
  s.env.disconnect(s.id);
}

}  // namespace
}  // namespace tarvix::testing
