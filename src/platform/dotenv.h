// Loading a `.env` file into the process environment.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvix::platform {

// All values of one file together may expand to at most this many bytes.
inline constexpr std::size_t kMaxDotenvExpansion = 64 * 1024;

// What a `.env` text sets, in file order, each value expanded from the environment and
// from earlier lines. Reading stops at the first malformed line (silently) and at the line
// whose expansion would pass kMaxDotenvExpansion; `stopped` then says so.
struct DotenvVariables {
  std::vector<std::pair<std::string, std::string>> variables;
  std::optional<std::string> stopped;
};
DotenvVariables read_dotenv(std::string_view text);

// The first ".env" in `start` or one of its parents, if any.
std::optional<std::filesystem::path> find_dotenv(const std::filesystem::path& start);

// Sets each variable that read_dotenv finds in the file and that is not already set, and
// prints on standard error why reading stopped early, if it did. A file that is not owned
// by the current user or root, or that others may write, is not read. Must run before any
// thread starts.
void load_dotenv(const std::filesystem::path& file);

// find_dotenv from the working directory, then load_dotenv.
void load_dotenv_from_working_dir();

}  // namespace tarvix::platform
