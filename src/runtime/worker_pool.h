// Runs detached tasks on worker threads. The pool grows whenever no worker is idle,
// so a task that waits can never starve the others; idle workers retire after a while.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/task.h"

namespace tarvix {

class WorkerPool {
 public:
  explicit WorkerPool(std::chrono::milliseconds idle_retire = std::chrono::seconds(30));
  ~WorkerPool();  // waits for every task to end
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Starts the task on an idle worker or on a new one; never waits.
  void spawn(Task task);

  // Waits until no task is queued or running.
  void wait_idle();

  std::size_t thread_count() const;

 private:
  void work();

  mutable std::mutex m_;
  std::condition_variable work_cv_;
  std::condition_variable idle_cv_;
  std::deque<Task> queue_;
  std::vector<std::thread> threads_;
  std::vector<std::thread::id> retired_;
  std::size_t idle_ = 0;
  std::size_t running_ = 0;
  bool stopping_ = false;
  std::chrono::milliseconds idle_retire_;
};

}  // namespace tarvix
