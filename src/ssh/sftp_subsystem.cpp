/*
 * Turns a connected session into an SFTP session: opens a channel, asks for its "sftp" subsystem
 * and starts the client over it. The overload with a reply timeout only fills in the options and
 * passes them on.
 */
#include "ssh/sftp_subsystem.h"

#include <utility>

#include "ssh/blocking_scope.h"
#include "ssh/libssh_handles.h"
#include "ssh/sftp_channel_transport.h"

namespace tarvix::ssh {

Result<std::unique_ptr<sftp::SftpSession>> start_sftp(ssh_session session,
                                                      sftp::SftpClientOptions options,
                                                      std::function<bool()> interrupted) {
  BlockingScope blocking(session);
  // The transport owns the channel from the start, so an early return below frees it, and does so
  // while the blocking scope still holds.
  auto transport = std::make_unique<SftpChannelTransport>(
      session, ChannelPtr(ssh_channel_new(session)), interrupted);
  ssh_channel channel = transport->channel();
  if (!channel || ssh_channel_open_session(channel) != SSH_OK ||
      ssh_channel_request_subsystem(channel, "sftp") != SSH_OK) {
    return fail(error_text(session));
  }
  auto client = sftp::SftpClient::start(std::move(transport), options);
  if (!client) return std::move(client).take_error();
  // The transport got its own copy of `interrupted` above, so this last use can move it.
  return std::make_unique<sftp::SftpSession>(std::move(client).value(), std::move(interrupted));
}

Result<std::unique_ptr<sftp::SftpSession>> start_sftp(ssh_session session,
                                                      std::chrono::milliseconds reply_timeout,
                                                      std::function<bool()> interrupted) {
  sftp::SftpClientOptions options;
  options.request_timeout = reply_timeout;
  return start_sftp(session, options, std::move(interrupted));
}

}  // namespace tarvix::ssh
