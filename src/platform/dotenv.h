// Loading a `.env` file into the process environment.
#pragma once

#include <filesystem>
#include <optional>

namespace tarvix::platform {

// The first ".env" in `start` or one of its parents, if any.
std::optional<std::filesystem::path> find_dotenv(const std::filesystem::path& start);

// Sets each variable of the file that is not already set. Parsing stops at the first
// malformed line; every failure is silent. A file that is not owned by the current user
// or root, or that others may write, is not read. Must run before any thread starts.
void load_dotenv(const std::filesystem::path& file);

// find_dotenv from the working directory, then load_dotenv.
void load_dotenv_from_working_dir();

}  // namespace tarvix::platform
