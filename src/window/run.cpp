// The program's start-up: environment, generated context, application, window, event loop.
#include <gtk/gtk.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <span>
#include <string>

#include "config/permissions.h"
#include "core/backend.h"
#include "platform/allocator.h"
#include "platform/data_dir.h"
#include "platform/dotenv.h"
#include "platform/secret_service_store.h"
#include "shell/application.h"
#include "shell/assets.h"
#include "shell/plugins/store_plugin.h"
#include "window/file_dialogs.h"
#include "window/main_window.h"

namespace tarvix {

namespace {

constexpr std::size_t kContextStackSize = 8 * 1024 * 1024;
constexpr int kFailureExitCode = 101;

// What the shell is built from: the permission set and the embedded assets.
struct GeneratedContext {
  shell::PermissionSet permissions;
  std::span<const shell::Asset> assets;
};

GeneratedContext build_generated_context() {
  return GeneratedContext{config::main_window_permissions(), shell::embedded_assets()};
}

[[noreturn]] void die(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(kFailureExitCode);
}

// Builds the generated context on a thread with an 8 MiB stack and waits for it.
GeneratedContext build_context_on_own_thread() {
  struct Slot {
    std::optional<GeneratedContext> context;
  } slot;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStackSize);
  pthread_t thread;
  int rc = pthread_create(
      &thread, &attr,
      [](void* p) -> void* {
        try {
          static_cast<Slot*>(p)->context.emplace(build_generated_context());
        } catch (...) {
        }
        return nullptr;
      },
      &slot);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    die(std::string("fatal runtime error: unable to create thread with 8MiB stack: ") +
        std::strerror(rc) + " (os error " + std::to_string(rc) + ")");
  }
  pthread_setname_np(thread, "generated-ctx");
  pthread_join(thread, nullptr);
  if (!slot.context) die("The generated context failed during creation");
  return std::move(*slot.context);
}

bool has_flag(int argc, char** argv, const char* flag) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], flag) == 0) return true;
  }
  return false;
}

}  // namespace

int run(int argc, char** argv, std::string extra_trusted_certificate) {
  // The environment is changed only here, before any thread exists.
  platform::keep_freed_memory_for_reuse();
  platform::load_dotenv_from_working_dir();
  shell::gtk::prepare_web_engine_environment();
  const bool automation = has_flag(argc, argv, "--automation");

  GeneratedContext context = build_context_on_own_thread();

  if (!gtk_init_check(&argc, &argv)) {
    die("error while running the application: cannot open the display");
  }
  const auto data_dir = platform::default_data_dir();
  // A folder that cannot be made is reported when a database is opened in it.
  (void)platform::make_data_dir_private(data_dir);

  shell::EventBus bus;
  WorkerPool workers;
  auto secrets = platform::make_secret_service_store();
  Settings settings;
  settings.data_dir = data_dir;
  settings.extra_trusted_certificate = extra_trusted_certificate;
  Backend backend(Services{bus, *secrets, workers, std::move(settings)});
  shell::Application app(build_app(backend, shell::gtk::make_dialog_plugin()),
                         std::move(context.permissions), data_dir, bus, workers);
  shell::gtk::MainWindow window(app, context.assets,
                                {automation, std::move(extra_trusted_certificate)});
  if (auto started = app.start(); !started) {
    die("error while running the application: " + started.error());
  }
  window.show();
  gtk_main();
  // Store changes still inside their save delay are written; nothing else runs at exit:
  // sessions and the database are left to the operating system.
  if (auto stores = app.state<shell::StoreCollection>()) stores->flush_all();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(0);
}

}  // namespace tarvix
