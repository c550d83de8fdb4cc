// The SFTP client reading what a server answers: the input is everything the server sends,
// in order, while the client starts and then lists a folder, reads a text file, writes one
// (pipelined) and makes, removes and renames entries. Whatever the bytes, each call ends
// with a result.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "sftp/client.h"
#include "sftp/transfer.h"

namespace {

using namespace tarvix::sftp;

// The server's side of the link: every request is taken, every read gets the next bytes
// of the input until it is used up.
class ScriptedServer final : public SftpTransport {
 public:
  explicit ScriptedServer(std::span<const std::uint8_t> replies) : replies_(replies) {}

  TransportIo send(std::span<const std::uint8_t>) override { return TransportIo::done(); }
  TransportIo receive(std::span<std::uint8_t> into,
                      std::chrono::steady_clock::time_point) override {
    if (replies_.empty()) return TransportIo::ended();
    const std::size_t n = std::min(into.size(), replies_.size());
    std::copy_n(replies_.begin(), n, into.begin());
    replies_ = replies_.subspan(n);
    return TransportIo::done(n);
  }

 private:
  std::span<const std::uint8_t> replies_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto started = SftpClient::start(std::make_unique<ScriptedServer>(std::span(data, size)));
  if (!started) return 0;
  SftpClient& client = **started;
  (void)client.read_dir("/d");
  (void)read_text_file(client, "/f");
  (void)write_text_file(client, "/w", std::string(70000, 'w'));
  (void)client.make_dir("/m");
  (void)client.remove_file("/f");
  (void)client.remove_dir("/m");
  (void)client.rename("/a", "/b");
  return 0;
}
