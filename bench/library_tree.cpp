// The host library at size: 10,000 hosts in 500 nested groups on a real database file.
// Prints the times of get_groups_tree and move_host and the process's peak memory.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/groups.h"
#include "commands/hosts.h"
#include "db/user_database.h"
#include "platform/allocator.h"
#include "support/memory_credential_store.h"

namespace {

using namespace tarvix;
using Clock = std::chrono::steady_clock;

constexpr int kGroups = 500;
constexpr int kHosts = 10'000;
constexpr int kTopLevel = 20;
constexpr int kRuns = 30;

class NoEvents : public EventSink {
 public:
  void emit(std::string_view, std::string, Receipt) override {}
};

long peak_rss_kib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

void die(const std::string& what) {
  std::fprintf(stderr, "library_tree: %s\n", what.c_str());
  std::exit(1);
}

std::string group_id(int i) {
  return "00000000-0000-4000-8000-" + std::to_string(100000000000 + i);
}
std::string host_id(int i) {
  return "11111111-0000-4000-8000-" + std::to_string(100000000000 + i);
}

// 20 top-level groups; every later group hangs below an earlier one, so the nesting runs
// up to about a dozen levels deep. 20 hosts in each group.
void fill(db::Pool& pool) {
  for (int i = 0; i < kGroups; ++i) {
    std::optional<std::string> parent;
    if (i >= kTopLevel) parent = group_id((i * 7919) % i);
    auto r =
        pool.execute("INSERT INTO groups (id, name, parent_id, sort_order) VALUES (?, ?, ?, ?)",
                     {db::param(group_id(i)), db::param("group " + std::to_string(i)),
                      db::param(parent), db::param(i)});
    if (!r) die(r.error());
  }
  constexpr int kBatch = 500;
  for (int start = 0; start < kHosts; start += kBatch) {
    std::string sql =
        "INSERT INTO hosts (id, group_id, name, hostname, port, username, auth_type, sort_order) "
        "VALUES ";
    std::vector<db::Param> params;
    for (int i = start; i < start + kBatch; ++i) {
      sql += i == start ? "(?, ?, ?, ?, 22, 'admin', 'password', ?)"
                        : ", (?, ?, ?, ?, 22, 'admin', 'password', ?)";
      params.push_back(db::param(host_id(i)));
      params.push_back(db::param(group_id(i % kGroups)));
      params.push_back(db::param("host " + std::to_string(i)));
      params.push_back(db::param("host-" + std::to_string(i) + ".example.org"));
      params.push_back(db::param(i / kGroups));
    }
    auto r = pool.execute(sql, std::move(params));
    if (!r) die(r.error());
  }
}

struct Timing {
  double min_ms, median_ms, max_ms;
  double median_cpu_ms;  // this thread's CPU time: steady when the machine is busy
};

double thread_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

template <class F>
Timing time_runs(int runs, F&& f) {
  std::vector<double> ms, cpu;
  for (int i = 0; i < runs; ++i) {
    auto t0 = Clock::now();
    const double c0 = thread_cpu_ms();
    f(i);
    cpu.push_back(thread_cpu_ms() - c0);
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  std::sort(cpu.begin(), cpu.end());
  return {ms.front(), ms[ms.size() / 2], ms.back(), cpu[cpu.size() / 2]};
}

CommandResult call(CommandFn fn, AppState& state, Services& services, const char* name,
                   json::Value args) {
  CommandArgs command_args(name, std::move(args));
  CommandContext ctx{state, services, command_args};
  return fn(ctx);
}

}  // namespace

int main() {
  tarvix::platform::keep_freed_memory_for_reuse();  // as the program does at start
  char tmpl[] = "/tmp/tarvix-bench-XXXXXX";
  if (!mkdtemp(tmpl)) die("mkdtemp failed");
  const std::filesystem::path dir = tmpl;

  NoEvents events;
  testing::MemoryCredentialStore secrets;
  WorkerPool workers;
  Services services{events, secrets, workers, Settings{dir, {}, {}}};
  AppState state;
  {
    auto pool = db::open_user_database(dir, "bench");
    if (!pool) die(pool.error());
    fill(**pool);
    *state.db_pool.lock() = std::move(pool).value();
  }
  const long rss_loaded = peak_rss_kib();

  std::size_t answer_bytes = 0;
  Timing tree = time_runs(kRuns, [&](int) {
    auto r =
        call(commands::get_groups_tree, state, services, "get_groups_tree", json::Value::object());
    if (!r) die(r.error());
    answer_bytes = r->text.size();
  });
  const long rss_after_tree = peak_rss_kib();

  // Within one group of 20, and from one group into another.
  Timing move_within = time_runs(kRuns, [&](int i) {
    auto r = call(commands::move_host, state, services, "move_host",
                  {{"id", host_id(0)}, {"newGroupId", group_id(0)}, {"newIndex", i % 20}});
    if (!r) die(r.error());
  });
  Timing move_across = time_runs(kRuns, [&](int i) {
    auto r = call(commands::move_host, state, services, "move_host",
                  {{"id", host_id(1)}, {"newGroupId", group_id(2 + i % 2)}, {"newIndex", 5}});
    if (!r) die(r.error());
  });

  std::printf("library: %d hosts in %d nested groups (%d top-level), SQLite file in %s\n", kHosts,
              kGroups, kTopLevel, dir.c_str());
  std::printf(
      "get_groups_tree: min %.2f ms, median %.2f ms, max %.2f ms over %d runs, median CPU "
      "%.2f ms (answer %.1f KiB; goal well under 100 ms)\n",
      tree.min_ms, tree.median_ms, tree.max_ms, kRuns, tree.median_cpu_ms, answer_bytes / 1024.0);
  std::printf(
      "move_host within a group of 20: min %.2f ms, median %.2f ms, max %.2f ms, median CPU "
      "%.2f ms\n",
      move_within.min_ms, move_within.median_ms, move_within.max_ms, move_within.median_cpu_ms);
  std::printf(
      "move_host into another group: min %.2f ms, median %.2f ms, max %.2f ms, median CPU "
      "%.2f ms\n",
      move_across.min_ms, move_across.median_ms, move_across.max_ms, move_across.median_cpu_ms);
  std::printf(
      "peak memory: %.1f MiB with the library loaded, %.1f MiB after the tree runs "
      "(+%.1f MiB)\n",
      rss_loaded / 1024.0, rss_after_tree / 1024.0, (rss_after_tree - rss_loaded) / 1024.0);

  state.db_pool.lock()->reset();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
