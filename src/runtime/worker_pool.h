// Runs detached tasks on a bounded set of worker threads, with a queue for the tasks that
// find every worker busy; idle workers retire after a while. A task that waits holds its
// worker, so work that waits for long (a session's whole life) runs on a thread of its own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/result.h"
#include "runtime/task.h"

namespace tarvix {

class WorkerPool {
 public:
  // Starts a thread running the body; throws std::system_error when the system refuses.
  using ThreadStarter = std::function<std::thread(Task)>;

  static constexpr std::size_t kMaxWorkers = 32;

  explicit WorkerPool(std::size_t max_workers = kMaxWorkers,
                      std::chrono::milliseconds idle_retire = std::chrono::seconds(30),
                      ThreadStarter start_thread = {});
  ~WorkerPool();  // waits for every task to end
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Hands the task to an idle worker, to a new one while fewer than the bound run, or to the
  // queue; never waits. When no worker runs and none can be started, the error says why and
  // the task is dropped, releasing what it owns.
  Status submit(Task task);

  // submit(), for a task whose refusal needs no answer of its own: what a dropped task owns
  // answers for it (a call it was to answer is answered as dropped).
  void spawn(Task task);

  // Runs the task on a thread of its own, outside the bound; never waits. When the thread
  // cannot be started, the error says why and the task is dropped.
  Status spawn_dedicated(Task task);

  // Waits until no task is queued or running on a worker.
  void wait_idle();

  // Workers alive now (threads of their own not counted).
  std::size_t thread_count() const;

 private:
  void work();
  void dedicated_ended(std::thread::id id);
  // Joins the threads that have ended; m_ is held.
  void reap();
  // Starts a thread for `body` and keeps it; the system's refusal as an error; m_ is held.
  Status start(Task body);

  mutable std::mutex m_;
  std::condition_variable work_cv_;
  std::condition_variable idle_cv_;
  std::deque<Task> queue_;
  std::vector<std::thread> threads_;
  std::vector<std::thread::id> ended_;
  std::size_t workers_ = 0;
  std::size_t idle_ = 0;
  std::size_t running_ = 0;
  bool stopping_ = false;
  std::size_t max_workers_;
  std::chrono::milliseconds idle_retire_;
  ThreadStarter start_thread_;
};

}  // namespace tarvix
