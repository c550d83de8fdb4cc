#include "ssh/supervisor.h"

#include <iostream>
#include <thread>

#include "ssh/session_run.h"
#include "ssh/status_output_events.h"

namespace tarvix::ssh {

namespace {

// A shell that ends this soon counts as a failed attempt, so a server whose shell exits at
// once is not reconnected in a tight loop.
constexpr const char* kQuickShellExit = "Remote shell closed within 5 seconds of connecting";

}  // namespace

bool retry_can_cure(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Other:
      return true;
    case ErrorKind::AuthenticationFailed:
    case ErrorKind::NotSupported:
    case ErrorKind::UnusableKey:
    case ErrorKind::PermissionDenied:
    case ErrorKind::ConnectionRefused:
    case ErrorKind::NoRouteToHost:
    case ErrorKind::TimedOut:
    case ErrorKind::HostKeyNotTrusted:
      return false;
  }
  return true;
}

void session_supervisor(SessionStart start) {
  SessionServices& services = start.services;
  const Timings& timings = services.timings;
  const std::string& id = start.session_id;
  std::uint32_t failures = 0;  // failed attempts in a row

  for (;;) {
    if (start.closed->load()) {
      emit_status(services.events, id, SessionStatus::Disconnected);
      break;
    }
    std::cout << "[SSH] Connection attempt " << failures + 1 << " for " << id << "\n";
    if (failures != 0) {
      emit_status(services.events, id, SessionStatus::Connecting);
      std::this_thread::sleep_for(timings.retry_delay);
    }
    auto outcome = run_session(start);
    if (outcome && outcome->end == RunEnd::ClosedByUser) {
      std::cout << "[SSH] Session " << id << " closed by user\n";
      break;
    }
    Error error;
    if (outcome) {
      if (std::chrono::steady_clock::now() - outcome->connected_at >= timings.quick_shell_exit) {
        std::cout << "[SSH] Session " << id << " disconnected, retrying...\n";
        failures = 0;
        continue;
      }
      error = fail(kQuickShellExit);
    } else {
      error = std::move(outcome).take_error();
    }
    std::cout << "[SSH] Connection error for " << id << ": " << error.text << "\n";
    if (!retry_can_cure(error.kind)) {
      emit_status(services.events, id, SessionStatus::Disconnected, error.text);
      break;
    }
    if (failures >= static_cast<std::uint32_t>(timings.max_retries)) {
      emit_status(
          services.events, id, SessionStatus::Disconnected,
          "Failed after " + std::to_string(timings.max_retries) + " retries: " + error.text);
      break;
    }
    ++failures;
  }

  start.closed.reset();
  start.exec_rx.close();
  start.sftp_rx.close();
  start.resize_rx.close();
  start.input_rx.close();
  start.tunnel.release();
}

}  // namespace tarvix::ssh
