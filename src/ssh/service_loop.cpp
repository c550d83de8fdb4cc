#include "ssh/service_loop.h"

#include <poll.h>

#include <algorithm>
#include <functional>
#include <random>

#include "ssh/libssh_handles.h"
#include "ssh/output_credit.h"
#include "ssh/remote_command.h"
#include "ssh/status_output_events.h"

namespace tarvix::ssh {

namespace {

constexpr std::size_t kInputPiece = 8192;
constexpr int kSources = 5;

int drain_wakeup(socket_t, int, void* wakeup) {
  static_cast<Wakeup*>(wakeup)->drain();
  return 0;
}

void write_input(ssh_channel shell, const std::vector<std::uint8_t>& bytes) {
  for (std::size_t offset = 0; offset < bytes.size(); offset += kInputPiece) {
    const auto length = static_cast<uint32_t>(std::min(kInputPiece, bytes.size() - offset));
    if (ssh_channel_write(shell, bytes.data() + offset, length) == SSH_ERROR) return;
  }
}

// The session's socket and its wakeup in one poll set, for the life of the loop.
class LoopEvent {
 public:
  LoopEvent(ssh_session session, Wakeup& wakeup) : session_(session), wakeup_(wakeup) {
    ssh_event_add_session(event_.get(), session_);
    ssh_event_add_fd(event_.get(), wakeup_.fd(), POLLIN, &drain_wakeup, &wakeup_);
  }
  ~LoopEvent() {
    ssh_event_remove_fd(event_.get(), wakeup_.fd());
    ssh_event_remove_session(event_.get(), session_);
  }
  LoopEvent(const LoopEvent&) = delete;
  LoopEvent& operator=(const LoopEvent&) = delete;
  ssh_event get() const { return event_.get(); }

 private:
  EventPtr event_{ssh_event_new()};
  ssh_session session_;
  Wakeup& wakeup_;
};

// Once the user has left, nothing may wait long for the server: a server that stops
// reading must not hold the connection open while the channels are closed.
void bound_waits_for_teardown(ssh_session session) {
  long usec = 300000;
  ssh_options_set(session, SSH_OPTIONS_TIMEOUT_USEC, &usec);
}

}  // namespace

Result<RunEnd> serve_session(ServiceContext ctx) {
  SessionStart& start = ctx.start;
  LoopEvent event(ctx.session, *start.wakeup);
  std::minstd_rand random(std::random_device{}());
  std::uniform_int_distribution<int> first_source(0, kSources - 1);
  OutputCredit credit(kOutputInFlightLimit, start.wakeup);

  // Each writes or sends one piece and answers whether there was one.
  auto serve_input = [&] {
    auto bytes = start.input_rx.try_recv();
    if (bytes) write_input(ctx.shell.channel(), *bytes);
    return bytes.has_value();
  };
  // Output the page has not taken yet holds the rest back; taking it wakes the loop.
  auto serve_output = [&] {
    if (!ctx.shell.has_data() || !credit.available()) return false;
    auto message = ctx.shell.take();
    auto receipt = credit.spend(message.size());
    emit_output(start.services.events, start.session_id, std::move(message), std::move(receipt));
    return true;
  };
  const std::function<bool()> stopped = [&] {
    return start.closed->load() || ctx.host_key.changed();
  };
  auto shell_ended = [&] {
    return !ctx.shell.has_data() && (ctx.shell.closed() || !ssh_is_connected(ctx.session));
  };

  for (;;) {
    if (start.closed->load()) {
      bound_waits_for_teardown(ctx.session);
      ssh_channel_send_eof(ctx.shell.channel());
      return RunEnd::ClosedByUser;
    }
    if (ctx.host_key.changed()) {
      bound_waits_for_teardown(ctx.session);
      return fail(ErrorKind::HostKeyNotTrusted, kHostKeyChangedInSession);
    }
    // One item per turn, the sources tried from a random one on so none has priority.
    bool handled = false;
    const int first = first_source(random);
    for (int k = 0; k < kSources && !handled; ++k) {
      switch ((first + k) % kSources) {
        case 0:
          handled = serve_input();
          break;
        case 1:
          if (auto size = start.resize_rx.try_recv()) {
            ssh_channel_change_pty_size(ctx.shell.channel(), size->cols, size->rows);
            handled = true;
          }
          break;
        case 2:
          if (auto request = start.sftp_rx.try_recv()) {
            sftp::execute_sftp_request(ctx.sftp, std::move(*request), start.services.workers);
            handled = true;
          }
          break;
        case 3:
          if (auto request = start.exec_rx.try_recv()) {
            // Keystrokes and their echo go on while the command starts and runs.
            auto output =
                run_remote_command(ctx.session, event.get(), request->command, stopped, [&] {
                  bool served = false;
                  while (serve_input()) served = true;
                  while (serve_output()) served = true;
                  return served;
                });
            request->reply.send(std::move(output));
            handled = true;
          }
          break;
        case 4:
          if (ctx.shell.has_data()) {
            handled = serve_output();
          } else if (shell_ended()) {
            ssh_channel_send_eof(ctx.shell.channel());
            return RunEnd::RemoteClosed;
          }
          break;
      }
    }
    if (!handled) ssh_event_dopoll(event.get(), -1);
  }
}

}  // namespace tarvix::ssh
