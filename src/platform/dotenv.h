// Loading a `.env` file into the process environment.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvix::platform {

// The variables a `.env` may set: TERM, the terminal type a session asks for. The program
// also reads XDG_DATA_HOME and HOME (the data folder), but only from its real environment:
// from a file in the folder it was started in they would move the user's data, and the
// libraries' settings, to where that folder chooses. Everything else (GTK_MODULES,
// WEBKIT_INSPECTOR_HTTP_SERVER, PATH, ...) would steer the libraries or the programs it
// starts, not the program.
inline constexpr std::array<std::string_view, 1> kProgramVariables = {"TERM"};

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

// Sets each variable of kProgramVariables that read_dotenv finds in the file and that is
// not already set. Prints on standard error one line naming the other variables of the
// file (names only), which are not set, and why reading stopped early, if it did. A file
// that is not owned by the current user or root, or that others may write, is not read.
// Must run before any thread starts.
void load_dotenv(const std::filesystem::path& file);

// find_dotenv from the working directory, then load_dotenv.
void load_dotenv_from_working_dir();

}  // namespace tarvix::platform
