/*
 * Keeps one session going: runs an attempt, then stops, reconnects or counts a failure according
 * to its result. A close by the user ends the loop, and an end from the remote side restarts it at
 * once. An error is retried after a delay if its kind allows it and the limit is not reached.
 * However the loop ends, the clean-up after it runs.
 */
#include "ssh/supervisor.h"

#include <iostream>
#include <thread>

#include "ssh/session_run.h"
#include "ssh/status_output_events.h"

namespace tarvix::ssh {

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
    // The count is zero both on the first attempt and after a remote end, so neither waits nor
    // reports "connecting" here.
    if (failures != 0) {
      emit_status(services.events, id, SessionStatus::Connecting);
      std::this_thread::sleep_for(timings.retry_delay);
    }
    Result<RunEnd> end = run_session(start);
    if (end && *end == RunEnd::ClosedByUser) {
      std::cout << "[SSH] Session " << id << " closed by user\n";
      break;
    }
    if (end) {
      // The remote shell ended: reconnected at once, however soon that was.
      std::cout << "[SSH] Session " << id << " disconnected, retrying...\n";
      // Only a session that was being served ends this way, so earlier failures no longer count.
      failures = 0;
      continue;
    }
    const Error error = std::move(end).take_error();
    std::cout << "[SSH] Connection error for " << id << ": " << error.text << "\n";
    if (!retry_can_cure(error.kind)) {
      emit_status(services.events, id, SessionStatus::Disconnected, error.text);
      break;
    }
    // With max_retries at 5 the count goes from 0 to 5: six attempts in all, and the sixth failure
    // ends the loop.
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
  // Last, because stopping the tunnel can mean waiting for its process to exit; the channels are
  // closed by then.
  start.tunnel.release();
}

}  // namespace tarvix::ssh
