/*
 * Ties the cloud form of an SSH key to one field table that drives both JSON reading and writing.
 */
#include "records/cloud_ssh_key_payload.h"

#include "records/record_fields.h"

namespace tarvix::records {

namespace {

using P = CloudSshKeyPayload;

// The four `field` entries have no column, so their decode and param stay null. The order is also
// the position in the array form.
constexpr std::array kPayloadFields{
    column<&P::id>("id"),
    column<&P::name>("name"),
    column<&P::username>("username"),
    field<&P::encrypted_key_content>("encrypted_key_content"),
    field<&P::encrypted_passphrase>("encrypted_passphrase"),
    field<&P::key_nonce>("key_nonce"),
    field<&P::passphrase_nonce>("passphrase_nonce"),
    column<&P::created_at>("created_at"),
    column<&P::updated_at>("updated_at"),
    column<&P::deleted_at>("deleted_at"),
};

}  // namespace

std::span<const FieldSpec<CloudSshKeyPayload>> cloud_ssh_key_payload_fields() {
  return kPayloadFields;
}

void write_json(json::Writer& w, const CloudSshKeyPayload& payload) {
  write_record(w, payload, kPayloadFields);
}

Result<CloudSshKeyPayload> read_cloud_ssh_key_payload_json(const json::Value& value) {
  // The minimum is the full count, so an array needs a null even for an absent `deleted_at`, while
  // an object may omit any optional key.
  return read_record(value, kPayloadFields, {"struct CloudSshKeyPayload", kPayloadFields.size()});
}

}  // namespace tarvix::records
