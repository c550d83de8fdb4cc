#include "runtime/worker_pool.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <memory>
#include <system_error>

namespace tarvix {

namespace {

// An exception that escapes a task ends that task only; what the task owns is released
// as usual (a call it was to answer is answered as dropped).
void run_guarded(Task& task) {
  try {
    task();
  } catch (const std::exception& e) {
    std::cerr << "A task failed: " << e.what() << "\n";
  } catch (...) {
    std::cerr << "A task failed: unknown exception\n";
  }
}

std::thread start_std_thread(Task body) {
  return std::thread(std::move(body));
}

}  // namespace

WorkerPool::WorkerPool(std::size_t max_workers, std::chrono::milliseconds idle_retire,
                       ThreadStarter start_thread)
    : max_workers_(std::max<std::size_t>(max_workers, 1)),
      idle_retire_(idle_retire),
      start_thread_(start_thread ? std::move(start_thread) : ThreadStarter(&start_std_thread)) {}

WorkerPool::~WorkerPool() {
  std::unique_lock lk(m_);
  stopping_ = true;
  work_cv_.notify_all();
  // Threads of their own may start workers until they end: join until none is left.
  while (!threads_.empty()) {
    std::vector<std::thread> threads = std::move(threads_);
    threads_.clear();
    lk.unlock();
    for (auto& t : threads) {
      if (t.joinable()) t.join();
    }
    lk.lock();
  }
}

Status WorkerPool::start(Task body) {
  try {
    threads_.push_back(start_thread_(std::move(body)));
    return {};
  } catch (const std::system_error& e) {
    return fail("Failed to start a thread: " + e.code().message());
  }
}

void WorkerPool::reap() {
  if (ended_.empty()) return;
  for (auto& t : threads_) {
    if (t.joinable() && std::find(ended_.begin(), ended_.end(), t.get_id()) != ended_.end()) {
      t.join();
    }
  }
  std::erase_if(threads_, [](const std::thread& t) { return !t.joinable(); });
  ended_.clear();
}

Status WorkerPool::submit(Task task) {
  Task refused;
  std::lock_guard lk(m_);
  reap();
  queue_.push_back(std::move(task));
  if (idle_ >= queue_.size()) {
    work_cv_.notify_one();
    return {};
  }
  if (workers_ >= max_workers_) return {};
  Status started = start([this] { work(); });
  if (started) {
    ++workers_;
    return {};
  }
  // A running worker takes the task in its turn; with none, nothing ever would.
  if (workers_ > 0) return {};
  std::cerr << "[runtime] " << started.error() << "\n";
  refused = std::move(queue_.back());
  queue_.pop_back();
  return started;
}

void WorkerPool::spawn(Task task) {
  [[maybe_unused]] Status refused = submit(std::move(task));
}

Status WorkerPool::spawn_dedicated(Task task) {
  // Kept apart until the thread runs, so that a refused task is dropped outside the lock.
  auto held = std::make_shared<Task>(std::move(task));
  std::lock_guard lk(m_);
  reap();
  Status started = start([this, held] {
    Task own = std::move(*held);
    run_guarded(own);
    own = Task();
    dedicated_ended(std::this_thread::get_id());
  });
  if (!started) std::cerr << "[runtime] " << started.error() << "\n";
  return started;
}

void WorkerPool::dedicated_ended(std::thread::id id) {
  std::lock_guard lk(m_);
  ended_.push_back(id);
}

void WorkerPool::wait_idle() {
  std::unique_lock lk(m_);
  idle_cv_.wait(lk, [&] { return queue_.empty() && running_ == 0; });
}

std::size_t WorkerPool::thread_count() const {
  std::lock_guard lk(m_);
  return workers_;
}

void WorkerPool::work() {
  std::unique_lock lk(m_);
  for (;;) {
    if (queue_.empty()) {
      if (stopping_) break;
      ++idle_;
      bool woke = work_cv_.wait_for(lk, idle_retire_, [&] { return !queue_.empty() || stopping_; });
      --idle_;
      if (!woke) break;
      continue;
    }
    auto task = std::move(queue_.front());
    queue_.pop_front();
    ++running_;
    lk.unlock();
    run_guarded(task);
    task = Task();
    lk.lock();
    --running_;
    if (queue_.empty() && running_ == 0) idle_cv_.notify_all();
  }
  --workers_;
  ended_.push_back(std::this_thread::get_id());
}

}  // namespace tarvix
