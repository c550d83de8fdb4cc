// The authentication service's answers on any body text: a body that is taken nests no
// deeper than the limit and survives everything the client does with an answer (copies,
// the error code, the signed-in state, the diagnostic form, writing it out).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "auth_plugin/auth_model.h"
#include "auth_plugin/frontend_api.h"
#include "fuzz/nesting_depth.h"

namespace {

using tarvix::auth::ApiObject;

void use_as_the_client_does(const ApiObject& object) {
  const ApiObject copy = object;
  (void)copy.dump(-1, ' ', false, ApiObject::error_handler_t::replace);
  (void)tarvix::auth::fits_client(copy);
  (void)tarvix::auth::state_of(copy);
  (void)tarvix::auth::without_tokens(copy).dump(-1, ' ', false,
                                                ApiObject::error_handler_t::replace);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto body = tarvix::auth::read_answer_body(text);
  if (!body) return 0;
  if (tarvix::fuzz::nesting_depth(*body) > tarvix::auth::kMaxAnswerDepth) std::abort();
  tarvix::auth::ApiResponse response{200, std::move(*body), std::nullopt};
  (void)response.first_error_code();
  use_as_the_client_does(response.body);
  if (response.body.is_object() && response.body.contains("response")) {
    use_as_the_client_does(response.body["response"]);
  }
  return 0;
}
