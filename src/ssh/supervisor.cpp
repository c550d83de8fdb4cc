#include "ssh/supervisor.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <thread>

#include "ssh/events.h"
#include "ssh/session_run.h"

namespace tarvix::ssh {

namespace {

// The last two: a stored key that cannot be read, and a host without a key (see auth.h).
constexpr const char* kFinalPhrases[] = {"authentication failed",
                                         "not yet supported",
                                         "invalid key",
                                         "permission denied",
                                         "connection refused",
                                         "no route to host",
                                         "timeout",
                                         "unknown key",
                                         "unknown server key",
                                         "host key",
                                         "private key could not be read",
                                         "host has no key"};

// A shell that ends this soon counts as a failed attempt, so a server whose shell exits at
// once is not reconnected in a tight loop.
constexpr const char* kQuickShellExit = "Remote shell closed within 5 seconds of connecting";

}  // namespace

bool is_final_error(const std::string& error) {
  std::string lower = error;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::any_of(std::begin(kFinalPhrases), std::end(kFinalPhrases),
                     [&](const char* phrase) { return lower.find(phrase) != std::string::npos; });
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
    std::string error;
    if (outcome && outcome->end == RunEnd::ClosedByUser) {
      std::cout << "[SSH] Session " << id << " closed by user\n";
      break;
    }
    if (outcome) {
      if (std::chrono::steady_clock::now() - outcome->connected_at >= timings.quick_shell_exit) {
        std::cout << "[SSH] Session " << id << " disconnected, retrying...\n";
        failures = 0;
        continue;
      }
      error = kQuickShellExit;
    } else {
      error = outcome.error();
    }
    std::cout << "[SSH] Connection error for " << id << ": " << error << "\n";
    if (is_final_error(error)) {
      emit_status(services.events, id, SessionStatus::Disconnected, error);
      break;
    }
    if (failures >= static_cast<std::uint32_t>(timings.max_retries)) {
      emit_status(services.events, id, SessionStatus::Disconnected,
                  "Failed after " + std::to_string(timings.max_retries) + " retries: " + error);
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
