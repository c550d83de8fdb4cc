// The content security policy sent with every HTML page of the program.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/assets.h"

namespace tarvix::config {

// "https://" and the frontend host that the shipped publishable key names; empty when the
// key names none (the authentication plugin then refuses to start).
std::string frontend_api_source();

// The policy's six directives with `script_hashes` ("'sha256-…'") added to script-src.
std::string content_security_policy(std::span<const std::string_view> script_hashes);

// The headers sent with an asset besides its content type: an HTML page carries the
// content security policy with the script files' hashes and its own inline scripts' hashes.
std::vector<std::pair<std::string, std::string>> response_headers(const shell::Asset& asset);

// The same with the script files' hashes given.
std::vector<std::pair<std::string, std::string>> response_headers(
    const shell::Asset& asset, std::span<const std::string_view> script_hashes);

}  // namespace tarvix::config
