/*
 * Compares the server key that libssh reports now with the one kept at construction; the first
 * difference sticks, even if the server later returns to the old key.
 */
#include "ssh/host_key_watch.h"

namespace tarvix::ssh {

namespace {

KeyPtr current_key(ssh_session session) {
  ssh_key key = nullptr;
  if (ssh_get_server_publickey(session, &key) != SSH_OK) return nullptr;
  return KeyPtr(key);
}

}  // namespace

HostKeyWatch::HostKeyWatch(ssh_session session)
    : session_(session), trusted_(current_key(session)) {}

bool HostKeyWatch::changed() {
  if (changed_) return true;
  KeyPtr key = current_key(session_);
  // Without a remembered key nothing can match, so the session counts as changed from the first
  // call.
  changed_ = !trusted_ || !key || ssh_key_cmp(key.get(), trusted_.get(), SSH_KEY_CMP_PUBLIC) != 0;
  return changed_;
}

}  // namespace tarvix::ssh
