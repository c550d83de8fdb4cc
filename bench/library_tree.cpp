// The host library at several sizes (20 hosts per group, nested groups) on a real database
// file: the time of get_groups_tree and of each of its steps (reading the groups, reading
// the hosts, building the forest, writing the answer), of move_host, and the peak memory.
// Usage: library_tree [hosts…]   (default 1000 10000 100000; needs no root)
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
#include "library/group_tree.h"
#include "platform/allocator.h"
#include "support/memory_credential_store.h"

namespace {

using namespace tarvix;
using Clock = std::chrono::steady_clock;

constexpr int kHostsPerGroup = 20;
constexpr int kTopLevel = 20;

// Drops every event, so delivering events adds nothing to the measured times.
class NoEvents : public EventSink {
 public:
  void emit(std::string_view, std::string, Receipt) override {}
};

// ru_maxrss is in KiB on Linux, hence the division. It is a high-water mark for the whole process
// and never falls, so a later size also carries the peak of the sizes before it.
double peak_rss_mib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// Never returns, which is why callers go on to use a result's value right after the check that
// calls this.
void die(const std::string& what) {
  std::fprintf(stderr, "library_tree: %s\n", what.c_str());
  std::exit(1);
}

// Starting from a twelve-digit number keeps the last part at the width of a UUID's without
// padding: group 7 ends in 100000000007.
std::string group_id(int i) {
  return "00000000-0000-4000-8000-" + std::to_string(100000000000 + i);
}
std::string host_id(int i) {
  return "11111111-0000-4000-8000-" + std::to_string(100000000000 + i);
}

// 20 top-level groups; every later group hangs below an earlier one, so the nesting runs
// a dozen or more levels deep. 20 hosts in each group.
void fill(db::Pool& pool, int groups, int hosts) {
  // One transaction for all the rows saves a commit per insert.
  auto status = pool.transaction([&](db::Pool& tx) -> Status {
    for (int i = 0; i < groups; ++i) {
      std::optional<std::string> parent;
      if (i >= kTopLevel) parent = group_id((i * 7919) % i);
      TRY_STATUS(
          tx.execute("INSERT INTO groups (id, name, parent_id, sort_order) VALUES (?, ?, ?, ?)",
                     {db::param(group_id(i)), db::param("group " + std::to_string(i)),
                      db::param(parent), db::param(i)}));
    }
    // Hosts are dealt out in turn: with 1000 hosts and 50 groups, host 53 goes to group 53 % 50 =
    // 3 at position 53 / 50 = 1. Positions in a group therefore run from 0 without gaps.
    for (int i = 0; i < hosts; ++i) {
      TRY_STATUS(tx.execute(
          "INSERT INTO hosts (id, group_id, name, hostname, port, username, auth_type, "
          "sort_order) VALUES (?, ?, ?, ?, 22, 'admin', 'password', ?)",
          {db::param(host_id(i)), db::param(group_id(i % groups)),
           db::param("host " + std::to_string(i)),
           db::param("host-" + std::to_string(i) + ".example.org"), db::param(i / groups)}));
    }
    return {};
  });
  if (!status) die(status.error());
}

struct Timing {
  double min_ms, median_ms, max_ms;
  double median_cpu_ms;  // this thread's CPU time: steadier when the machine is busy
  long median_faults;    // pages first touched: fresh memory, the same however busy
};

// Counts the calling thread only, so work that a step hands to another thread would not show up
// here or in thread_cpu_ms().
long page_faults() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_minflt + u.ru_majflt;
}

double thread_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Times `run(i, prepare(i))` for each run i; the preparation is not timed.
template <class Prepare, class Run>
Timing time_runs(int runs, Prepare&& prepare, Run&& run) {
  std::vector<double> ms, cpu;
  std::vector<long> faults;
  for (int i = 0; i < runs; ++i) {
    auto input = prepare(i);
    // The readings are nested, with the wall clock outermost and the fault count innermost. The
    // fault difference is taken before push_back, so growing the vectors is not counted as faults
    // of the step.
    const auto t0 = Clock::now();
    const double c0 = thread_cpu_ms();
    const long f0 = page_faults();
    run(i, std::move(input));
    faults.push_back(page_faults() - f0);
    cpu.push_back(thread_cpu_ms() - c0);
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  // Each figure is sorted on its own, so the medians printed on one line may come from different
  // runs. An odd number of runs has a true middle, index 10 of 21 or 3 of 7; at least one run is
  // needed for front() and back().
  std::sort(ms.begin(), ms.end());
  std::sort(cpu.begin(), cpu.end());
  std::sort(faults.begin(), faults.end());
  return {ms.front(), ms[ms.size() / 2], ms.back(), cpu[cpu.size() / 2], faults[faults.size() / 2]};
}

// For steps that need no input: a dummy 0 stands where the prepared value would go.
template <class F>
Timing time_runs(int runs, F&& f) {
  return time_runs(
      runs, [](int) { return 0; }, [&](int i, int) { f(i); });
}

void print(const char* what, const Timing& t) {
  std::printf(
      "  %-32s median %8.2f ms (min %7.2f, max %7.2f), median CPU %8.2f ms, %6ld page "
      "faults\n",
      what, t.median_ms, t.min_ms, t.max_ms, t.median_cpu_ms, t.median_faults);
}

// Calls the command function directly with a context built by hand, so the time is the command's
// alone, without any message passing. The arguments live only until this returns.
CommandResult call(CommandFn fn, AppState& state, Services& services, const char* name,
                   json::Value args) {
  CommandArgs command_args(name, std::move(args));
  CommandContext ctx{state, services, command_args};
  return fn(ctx);
}

constexpr const char* kGroupQuery =
    "SELECT * FROM groups WHERE deleted_at IS NULL ORDER BY sort_order";
// Used only for the bare row scan; the decoded host figure goes through load_live_hosts_by_group
// instead.
constexpr const char* kHostQuery =
    "SELECT * FROM hosts WHERE deleted_at IS NULL ORDER BY sort_order";

// R is deduced from the decoder's signature. Where a timed run ignores the returned vector,
// freeing it is part of the measured time.
template <class R, class RowArg>
std::vector<R> read_all(db::Pool& pool, const char* sql, Result<R> (*decode)(RowArg)) {
  auto rows = db::fetch_all_as(pool, sql, decode);
  if (!rows) die(rows.error());
  return std::move(rows).value();
}

// The whole command and its steps on a library of `hosts` hosts; answers the command's
// median time.
double measure(const std::filesystem::path& dir, int hosts) {
  // Fewer than 20 hosts would divide to 0 groups, so one is the minimum. Large libraries get fewer
  // runs to keep the whole benchmark short.
  const int groups = std::max(1, hosts / kHostsPerGroup);
  const int runs = hosts >= 50'000 ? 7 : 21;
  NoEvents events;
  testing::MemoryCredentialStore secrets;
  WorkerPool workers;
  Services services{events, secrets, workers, Settings{dir, {}, {}, {}}};
  AppState state;
  std::shared_ptr<db::Pool> pool;
  {
    // The host count is part of the name, as in "bench1000", which keeps different sizes apart in
    // the shared directory.
    auto opened = db::open_user_database(dir, "bench" + std::to_string(hosts));
    if (!opened) die(opened.error());
    pool = std::move(opened).value();
    fill(*pool, groups, hosts);
    *state.db_pool.lock() = pool;
  }
  // Taken after the rows were inserted, so it includes the peak of filling the database.
  const double rss_loaded = peak_rss_mib();

  std::size_t answer_bytes = 0;
  const Timing tree = time_runs(runs, [&](int) {
    auto r =
        call(commands::get_groups_tree, state, services, "get_groups_tree", json::Value::object());
    if (!r) die(r.error());
    answer_bytes = r->text.size();
  });
  const double rss_after_tree = peak_rss_mib();

  // The same work step by step: the rows alone, the rows decoded, the forest, the answer.
  const Timing group_rows = time_runs(runs, [&](int) {
    // The callback ignores the row, leaving only the cost of the query and of stepping through it.
    // The gap to the decoded figure for the same query is the cost of decoding.
    auto status = pool->for_each_row(kGroupQuery, {}, [](db::Row) { return Status{}; });
    if (!status) die(status.error());
  });
  const Timing host_rows = time_runs(runs, [&](int) {
    auto status = pool->for_each_row(kHostQuery, {}, [](db::Row) { return Status{}; });
    if (!status) die(status.error());
  });
  const Timing group_records =
      time_runs(runs, [&](int) { read_all(*pool, kGroupQuery, &records::decode_group_row); });
  const Timing host_records = time_runs(runs, [&](int) {
    auto hosts_by_group = library::load_live_hosts_by_group(*pool);
    if (!hosts_by_group) die(hosts_by_group.error());
  });
  const auto group_list = read_all(*pool, kGroupQuery, &records::decode_group_row);
  // Lives outside the timed runs because the forest left by the last build is the input for timing
  // the writer.
  std::vector<records::GroupTreeNode> forest;
  const Timing build = time_runs(
      runs,
      [&](int) {
        // The build consumes its input, so each run gets a new load of the hosts and a copy of the
        // group list. Clearing the old forest here keeps its destruction out of the measured time.
        auto hosts_by_group = library::load_live_hosts_by_group(*pool);
        if (!hosts_by_group) die(hosts_by_group.error());
        forest.clear();
        return std::pair(group_list, std::move(hosts_by_group).value());
      },
      [&](int, auto input) {
        forest = library::build_group_tree(std::move(input.first), std::move(input.second));
      });
  const Timing write = time_runs(runs, [&](int) {
    // A new string each run, so the cost of growing it counts towards the writing.
    std::string out;
    records::write_group_tree_json(forest, out);
  });

  // Within one group of 20, and from one group into another.
  const Timing move_within = time_runs(runs, [&](int i) {
    auto r = call(commands::move_host, state, services, "move_host",
                  {{"id", host_id(0)}, {"newGroupId", group_id(0)}, {"newIndex", i % 20}});
    if (!r) die(r.error());
  });
  const Timing move_across = time_runs(runs, [&](int i) {
    // At the default sizes host 1 starts in group 1 and then goes to groups 2, 3, 2 and so on, so
    // each run really changes the group.
    auto r = call(commands::move_host, state, services, "move_host",
                  {{"id", host_id(1)}, {"newGroupId", group_id(2 + i % 2)}, {"newIndex", 5}});
    if (!r) die(r.error());
  });

  std::printf("library: %d hosts in %d nested groups (%d top-level), %d runs each\n", hosts, groups,
              std::min(groups, kTopLevel), runs);
  print("get_groups_tree", tree);
  print("  group rows read", group_rows);
  print("  host rows read", host_rows);
  print("  group rows read and decoded", group_records);
  print("  host rows read, decoded, filed", host_records);
  print("  forest built", build);
  print("  answer written", write);
  print("move_host within a group of 20", move_within);
  print("move_host into another group", move_across);
  std::printf(
      "  answer %.1f KiB; peak memory %.1f MiB with the library loaded, %.1f MiB after the "
      "tree runs\n",
      static_cast<double>(answer_bytes) / 1024.0, rss_loaded, rss_after_tree);
  // The state's handle goes first, so that no command can reach the pool through it once it is
  // closed. The local pointer keeps the pool alive for the close.
  state.db_pool.lock()->reset();
  pool->close();
  return tree.median_ms;
}

}  // namespace

int main(int argc, char** argv) {
  tarvix::platform::keep_freed_memory_for_reuse();  // as the program does at start
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {1'000, 10'000, 100'000};
  // atoi gives 0 for text that is not a number, so this check stops such arguments too, before any
  // directory is made.
  for (int n : sizes) {
    if (n < 1) die("each size is a number of hosts, at least 1");
  }
  // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char tmpl[] = "/tmp/tarvix-bench-XXXXXX";
  if (!mkdtemp(tmpl)) die("mkdtemp failed");
  const std::filesystem::path dir = tmpl;
  std::vector<double> medians;
  for (int n : sizes) medians.push_back(measure(dir, n));
  for (std::size_t i = 1; i < sizes.size(); ++i) {
    // Each size is compared with the one given before it. From 1000 to 10000 hosts the host ratio
    // is 10.0x; a time ratio near it means linear growth, and one well above it means something
    // worse.
    std::printf("get_groups_tree at %d hosts takes %.1fx its time at %d hosts (%.1fx the hosts)\n",
                sizes[i], medians[i] / medians[i - 1], sizes[i - 1],
                static_cast<double>(sizes[i]) / sizes[i - 1]);
  }
  std::error_code ec;
  // The error_code overload does not throw, so a failed clean-up cannot spoil finished results.
  std::filesystem::remove_all(dir, ec);
  return 0;
}
