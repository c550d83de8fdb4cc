// The requests that move file contents: download, upload, and the editor's whole-file
// read and write. Local files are opened, created and put in place on the pool handed in;
// the copy loops read and write them on the calling thread, which waits for each step
// either way, saving two thread hops per chunk.
#pragma once

#include <string>

#include "runtime/result.h"
#include "runtime/worker_pool.h"
#include "sftp/client.h"

namespace tarvix::sftp {

inline constexpr std::size_t kCopyBufferSize = 65536;
inline constexpr std::size_t kEditorLimit = 5 * 1024 * 1024;

// Copies the remote file to `local` through a temporary file beside it that replaces
// `local` only once the whole file has arrived.
Status download_file(SftpClient& client, const std::string& remote, const std::string& local,
                     WorkerPool& blocking);
// Copies a local regular file to `remote`; done only once the server took every write
// and the close.
Status upload_file(SftpClient& client, const std::string& local, const std::string& remote,
                   WorkerPool& blocking);
// The whole remote file as UTF-8 text, at most kEditorLimit bytes.
Result<std::string> read_text_file(SftpClient& client, const std::string& remote);
// Replaces the remote file's content with `content`; done only once the server took
// every write and the close.
Status write_text_file(SftpClient& client, const std::string& remote, const std::string& content);

}  // namespace tarvix::sftp
