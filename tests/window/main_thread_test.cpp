// Engine objects belong to the main thread: work handed there from a worker runs there, and
// an engine reference a worker lets go is released there (or, in debug builds, stops the
// program at once).
#include "window/main_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "window/engine_ref.h"

namespace tarvix::shell::gtk {
namespace {

// Runs the main context's ready sources until `done` holds, for a bounded number of rounds.
template <class Done>
void iterate_main_until(const Done& done) {
  for (int i = 0; i < 1000 && !done(); ++i) g_main_context_iteration(nullptr, FALSE);
}

TEST(MainThread, TasksRunOnTheMainThreadWhoeverHandsThemOver) {
  bool ran_at_once = false;
  run_on_main([&] { ran_at_once = on_main_thread(); });
  EXPECT_TRUE(ran_at_once) << "a task handed over on the main thread runs there at once";

  // No loop is running: the worker could take the main context, yet must not run the task.
  std::atomic<bool> ran{false};
  std::atomic<bool> ran_on_main{false};
  std::thread([&] {
    run_on_main([&] {
      ran_on_main = on_main_thread();
      ran = true;
    });
  }).join();
  EXPECT_FALSE(ran) << "the task ran on the worker";
  iterate_main_until([&] { return ran.load(); });
  EXPECT_TRUE(ran_on_main);
}

// Records where the object was finalized.
struct Finalized {
  bool done = false;
  bool on_main = false;
};

void watch(GObject* object, Finalized& seen) {
  g_object_weak_ref(
      object,
      [](gpointer data, GObject*) {
        auto* s = static_cast<Finalized*>(data);
        s->done = true;
        s->on_main = on_main_thread();
      },
      &seen);
}

#ifdef NDEBUG
TEST(EngineRef, AJavaScriptContextAWorkerLetsGoIsReleasedOnTheMainThread) {
  Finalized seen;
  EnginePtr<JSCContext> context(jsc_context_new());
  watch(G_OBJECT(context.get()), seen);
  std::thread([held = std::move(context)]() mutable { held.reset(); }).join();
  EXPECT_FALSE(seen.done) << "finalized on the worker";
  iterate_main_until([&] { return seen.done; });
  EXPECT_TRUE(seen.done);
  EXPECT_TRUE(seen.on_main);
}
#else
TEST(EngineRefDeathTest, ReleasingAnEngineReferenceOnAWorkerStopsADebugBuild) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        EnginePtr<JSCContext> context(jsc_context_new());
        std::thread([held = std::move(context)]() mutable { held.reset(); }).join();
      },
      "JSCContext\\) was released off the main thread");
}
#endif

TEST(EngineRef, OnTheMainThreadTheReferenceIsReleasedAtOnce) {
  Finalized seen;
  EnginePtr<JSCContext> context(jsc_context_new());
  watch(G_OBJECT(context.get()), seen);
  context.reset();
  EXPECT_TRUE(seen.done);
  EXPECT_TRUE(seen.on_main);
}

}  // namespace
}  // namespace tarvix::shell::gtk
