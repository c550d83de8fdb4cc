// The JSON reader and writer on any text: a record read from it is written as JSON that
// reads back to the same record; any bytes quote to one valid JSON string, and written with
// the surrogates of their bytes read back from a page's call text as the same bytes; a
// page's call text that the reader takes reads alike; the nesting measure taken before
// parsing agrees with the parser.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/nesting_depth.h"
#include "json/describe.h"
#include "json/nesting.h"
#include "json/page_json.h"
#include "json/read.h"
#include "json/write.h"
#include "records/cloud_ssh_key_payload.h"
#include "records/group.h"
#include "records/host.h"
#include "records/host_input.h"
#include "records/json_text.h"
#include "records/ssh_key_input.h"
#include "runtime/utf8.h"

namespace {

using namespace tarvix;
using json::Value;

template <class T>
void reads_back_as_written(const Value& value) {
  auto first = json::read<T>(value);
  if (!first) return;
  const Value written = Value::parse(records::to_json(*first), nullptr, false);
  if (written.is_discarded()) std::abort();
  auto second = json::read<T>(written);
  if (!second || !(*second == *first)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const Value quoted = Value::parse(json::quote(text), nullptr, false);
  if (!quoted.is_string()) std::abort();
  if (!utf8_error(text) && quoted.get_ref<const std::string&>() != text) std::abort();

  std::string with_bytes;
  json::append_quoted_bytes(with_bytes, text);
  const Value bytes = json::parse_page_json(with_bytes);
  if (!bytes.is_string() || bytes.get_ref<const std::string&>() != text) std::abort();

  const Value value = Value::parse(text, nullptr, false);
  const Value page_value = json::parse_page_json(text);
  if (value.is_discarded()) return 0;
  if (page_value != value) std::abort();
  const std::size_t depth = fuzz::nesting_depth(value);
  if (json::nests_deeper_than(text, depth)) std::abort();
  if (depth > 0 && !json::nests_deeper_than(text, depth - 1)) std::abort();

  (void)json::describe(value);
  reads_back_as_written<records::Host>(value);
  reads_back_as_written<records::Group>(value);
  reads_back_as_written<records::CloudSshKeyPayload>(value);
  reads_back_as_written<std::vector<records::Host>>(value);
  reads_back_as_written<std::vector<records::Group>>(value);
  (void)json::read<records::HostInput>(value);
  (void)json::read<records::SshKeyInput>(value);
  (void)json::read<std::vector<std::uint8_t>>(value);
  (void)json::read<std::optional<std::int32_t>>(value);
  (void)json::read<std::uint16_t>(value);
  return 0;
}
