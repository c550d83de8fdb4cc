#include "runtime/worker_pool.h"

#include <algorithm>
#include <exception>
#include <iostream>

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

}  // namespace

WorkerPool::WorkerPool(std::chrono::milliseconds idle_retire) : idle_retire_(idle_retire) {}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lk(m_);
    stopping_ = true;
  }
  work_cv_.notify_all();
  for (auto& t : threads_) {
    if (t.joinable()) t.join();
  }
}

void WorkerPool::spawn(Task task) {
  std::lock_guard lk(m_);
  queue_.push_back(std::move(task));
  // Reap workers that retired, so the thread list stays short.
  if (!retired_.empty()) {
    for (auto& t : threads_) {
      if (t.joinable() &&
          std::find(retired_.begin(), retired_.end(), t.get_id()) != retired_.end()) {
        t.join();
      }
    }
    std::erase_if(threads_, [](const std::thread& t) { return !t.joinable(); });
    retired_.clear();
  }
  if (idle_ >= queue_.size()) {
    work_cv_.notify_one();
  } else {
    threads_.emplace_back([this] { work(); });
  }
}

void WorkerPool::wait_idle() {
  std::unique_lock lk(m_);
  idle_cv_.wait(lk, [&] { return queue_.empty() && running_ == 0; });
}

std::size_t WorkerPool::thread_count() const {
  std::lock_guard lk(m_);
  return threads_.size() - retired_.size();
}

void WorkerPool::work() {
  std::unique_lock lk(m_);
  for (;;) {
    if (queue_.empty()) {
      if (stopping_) return;
      ++idle_;
      bool woke = work_cv_.wait_for(lk, idle_retire_, [&] { return !queue_.empty() || stopping_; });
      --idle_;
      if (!woke) {
        retired_.push_back(std::this_thread::get_id());
        return;
      }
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
}

}  // namespace tarvix
