/*
 * Builds the two halves of a session, files the sending half in the session table and moves the
 * receiving half to a supervisor on its own thread. Filing must come before starting, because it
 * creates the wakeup, channels and closed flag that the run relies on.
 */
#include "ssh/session.h"

#include "ssh/status_output_events.h"
#include "ssh/supervisor.h"

namespace tarvix::ssh {

SessionHandle open_session_channels(SessionStart& start) {
  // Made before the channels, since all four are given this same wakeup.
  start.wakeup = std::make_shared<Wakeup>();
  SessionHandle handle;
  std::tie(handle.input_tx, start.input_rx) =
      bounded_channel<std::vector<std::uint8_t>>(kInputCapacity, start.wakeup);
  std::tie(handle.resize_tx, start.resize_rx) =
      bounded_channel<TerminalSize>(kResizeCapacity, start.wakeup);
  std::tie(handle.sftp_tx, start.sftp_rx) =
      bounded_channel<sftp::SftpRequest>(kSftpCapacity, start.wakeup);
  std::tie(handle.exec_tx, start.exec_rx) =
      bounded_channel<ExecRequest>(kExecCapacity, start.wakeup);
  start.closed = handle.closed;
  start.hangup = handle.hangup;
  return handle;
}

void file_session(SessionStart& start) {
  SessionHandle handle = open_session_channels(start);
  start.services.sessions.add_session(start.session_id, std::move(handle));
}

void start_session(SessionStart start) {
  // Copied out because `start` is moved into the task below, while a failed spawn still has to be
  // reported.
  SessionServices services = start.services;
  const std::string session_id = start.session_id;
  emit_status(services.events, session_id, SessionStatus::Connecting);
  Status started = services.workers.spawn_dedicated(
      [start = std::move(start)]() mutable { session_supervisor(std::move(start)); });
  // Its channels are closed by now: the session ends as one that gave up.
  if (!started) {
    emit_status(services.events, session_id, SessionStatus::Disconnected, started.error());
  }
}

void launch_session(SessionStart start) {
  file_session(start);
  start_session(std::move(start));
}

}  // namespace tarvix::ssh
