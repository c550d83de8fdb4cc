/*
 * Reads an SSH key input from JSON by its field table and wipes its secrets when it is destroyed.
 */
#include "records/ssh_key_input.h"

#include "records/record_fields.h"
#include "runtime/secret_text.h"

namespace tarvix::records {

namespace {

constexpr std::array kSshKeyInputFields{
    field<&SshKeyInput::name>("name"),
    field<&SshKeyInput::username>("username"),
    field<&SshKeyInput::private_key>("private_key"),
    field<&SshKeyInput::passphrase>("passphrase"),
};

}  // namespace

std::span<const FieldSpec<SshKeyInput>> ssh_key_input_fields() {
  return kSshKeyInputFields;
}

// Runs for temporaries and failed reads too, so a copy's secrets last no longer than the copy; a
// new secret member needs its own wipe here.
SshKeyInput::~SshKeyInput() {
  wipe(private_key);
  wipe(passphrase);
}

Result<SshKeyInput> read_ssh_key_input_json(const json::Value& value) {
  return read_record(value, kSshKeyInputFields, {"struct SshKeyInput", kSshKeyInputFields.size()});
}

}  // namespace tarvix::records
