/*
 * Finds the nearest .env file, parses it and copies the permitted variables into the process
 * environment. load_dotenv_from_working_dir searches upwards from the working directory, and
 * load_dotenv checks the file's owner and mode before read_dotenv parses its text line by line.
 * One Expander lives for the whole parse: it holds the values of earlier lines and the remaining
 * expansion budget, so lines must be handled in file order. Variables read before a line that
 * stops the parse still take effect.
 */
#include "platform/dotenv.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

namespace tarvix::platform {

namespace {

// Both failures end the reading, but only too_long is reported to the user.
enum class Parsed { ok, malformed, too_long };

bool is_key_char(char c) {
  // The cast is needed because isalnum is undefined for negative char values, which bytes above
  // 127 can be.
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
}

// Expands $NAME and ${NAME} from the environment and from earlier lines of the file,
// within what is left of the file's expansion budget.
class Expander {
 public:
  Parsed expand(const std::string& in, std::string& out) {
    for (std::size_t i = 0; i < in.size(); ++i) {
      if (in[i] != '$') {
        out += in[i];
        continue;
      }
      std::string name;
      if (i + 1 < in.size() && in[i + 1] == '{') {
        auto close = in.find('}', i + 2);
        if (close == std::string::npos) return Parsed::malformed;
        name = in.substr(i + 2, close - i - 2);
        // Leaves i on the closing brace; the loop's ++i then steps past it.
        i = close;
      } else {
        // A bare name ends at the first character that is not a letter, digit or "_". Keys may
        // also contain dots, so such a key needs the braces: $A.B expands A and then appends ".B".
        std::size_t j = i + 1;
        while (j < in.size() && (std::isalnum(static_cast<unsigned char>(in[j])) || in[j] == '_'))
          ++j;
        // A "$" with no name after it stands for itself.
        if (j == i + 1) {
          out += '$';
          continue;
        }
        name = in.substr(i + 1, j - i - 1);
        i = j - 1;
      }
      // The real environment wins over the file, matching load_dotenv, which does not overwrite a
      // variable that is set. An unknown name expands to nothing.
      std::string_view value;
      if (const char* env = std::getenv(name.c_str())) {
        value = env;
      } else if (auto it = file_vars_.find(name); it != file_vars_.end()) {
        value = it->second;
      }
      // Checked before appending, so a short line that repeats a long variable cannot build a huge
      // text first. Testing value.size() first keeps the unsigned subtraction from wrapping. With
      // 100 bytes left and a 30-byte value, `out` may hold at most 70.
      if (value.size() > budget_ || out.size() > budget_ - value.size()) return Parsed::too_long;
      out += value;
    }
    // Literal characters are added without a check in the loop, so the total is compared once more
    // here.
    return out.size() > budget_ ? Parsed::too_long : Parsed::ok;
  }

  // Charges a finished value to the budget and keeps it for the lines after it (the first
  // definition of a name is the one they see, as in the environment); false when the
  // budget cannot take it.
  bool define(const std::string& key, const std::string& value) {
    if (value.size() > budget_) return false;
    budget_ -= value.size();
    // emplace leaves an existing name untouched, which is what makes the first definition win.
    file_vars_.emplace(key, value);
    return true;
  }

 private:
  std::map<std::string, std::string> file_vars_;
  std::size_t budget_ = kMaxDotenvExpansion;
};

// Parses one value (the text after '=').
Parsed parse_value(const std::string& raw, Expander& expander, std::string& value) {
  std::size_t i = 0;
  while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t')) ++i;
  std::string rest = raw.substr(i);
  if (rest.empty()) return Parsed::ok;
  // Single quotes take the text literally, with no escapes and no expansion. After the closing
  // quote only blanks or a comment may follow.
  if (rest[0] == '\'') {
    auto close = rest.find('\'', 1);
    if (close == std::string::npos) return Parsed::malformed;
    value = rest.substr(1, close - 1);
    auto tail = rest.substr(close + 1);
    auto first = tail.find_first_not_of(" \t");
    return first == std::string::npos || tail[first] == '#' ? Parsed::ok : Parsed::malformed;
  }
  if (rest[0] == '"') {
    std::string body;
    std::size_t k = 1;
    for (; k < rest.size() && rest[k] != '"'; ++k) {
      if (rest[k] == '\\' && k + 1 < rest.size()) {
        char e = rest[++k];
        switch (e) {
          case 'n':
            body += '\n';
            break;
          case 't':
            body += '\t';
            break;
          case 'r':
            body += '\r';
            break;
          case '$':
            // Keeps the backslash as a marker, so that the pass below can tell an escaped dollar
            // sign from one that starts a variable.
            body += "\\$";
            break;
          default:
            body += e;
        }
      } else {
        body += rest[k];
      }
    }
    if (k >= rest.size()) return Parsed::malformed;
    auto tail = rest.substr(k + 1);
    auto first = tail.find_first_not_of(" \t");
    if (first != std::string::npos && tail[first] != '#') return Parsed::malformed;
    // "\$" stays a literal dollar sign.
    std::string expanded;
    std::string chunk;
    for (std::size_t p = 0; p < body.size(); ++p) {
      if (body[p] == '\\' && p + 1 < body.size() && body[p + 1] == '$') {
        // Expands the text before the escaped dollar sign on its own. All chunks append to the
        // same `expanded`, so the budget check sees the length of the whole value so far.
        if (auto r = expander.expand(chunk, expanded); r != Parsed::ok) return r;
        chunk.clear();
        expanded += '$';
        ++p;
      } else {
        chunk += body[p];
      }
    }
    if (auto r = expander.expand(chunk, expanded); r != Parsed::ok) return r;
    value = expanded;
    return Parsed::ok;
  }
  // An unquoted comment needs a blank before the "#": `a#b` is kept whole, while `xterm # note`
  // gives "xterm".
  auto hash = rest.find(" #");
  if (hash != std::string::npos) rest = rest.substr(0, hash);
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.pop_back();
  // Blanks or quotes left inside an unquoted value make the line malformed.
  if (rest.find_first_of(" \t'\"") != std::string::npos) return Parsed::malformed;
  return expander.expand(rest, value);
}

bool is_program_variable(std::string_view name) {
  return std::find(kProgramVariables.begin(), kProgramVariables.end(), name) !=
         kProgramVariables.end();
}

// For PATH and LANG this gives ".env: ignored PATH, LANG (the program takes only TERM from it)".
std::string ignored_line(const std::vector<std::string>& names) {
  std::string line = ".env: ignored";
  for (std::size_t i = 0; i < names.size(); ++i) line += (i == 0 ? " " : ", ") + names[i];
  line += " (the program takes only";
  for (std::size_t i = 0; i < kProgramVariables.size(); ++i) {
    line += (i == 0 ? " " : ", ");
    line += kProgramVariables[i];
  }
  return line + " from it)";
}

bool trusted(const std::filesystem::path& file) {
  struct stat st {};
  // stat follows links, so the owner and mode judged are those of the file linked to. Mode 0644
  // passes, 0664 does not.
  if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (st.st_uid != getuid() && st.st_uid != 0) return false;
  return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

DotenvVariables read_dotenv(std::string_view text) {
  DotenvVariables out;
  Expander expander;
  std::istringstream in{std::string(text)};
  std::string line;
  for (std::size_t number = 1; std::getline(in, line); ++number) {
    // getline leaves the "\r" of a CRLF line ending, which would otherwise become part of an
    // unquoted value.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] == '#') continue;
    std::string body = line.substr(i);
    if (body.rfind("export ", 0) == 0) body = body.substr(7);
    std::size_t k = 0;
    while (k < body.size() && is_key_char(body[k])) ++k;
    std::string key = body.substr(0, k);
    while (k < body.size() && (body[k] == ' ' || body[k] == '\t')) ++k;
    // Blanks are allowed between the key and "=": `export TERM = xterm` gives the key TERM and the
    // value "xterm".
    if (key.empty() || k >= body.size() || body[k] != '=') break;
    std::string value;
    Parsed parsed = parse_value(body.substr(k + 1), expander, value);
    // The value is charged before it is stored in the result. This is also where single-quoted
    // values, which skip expand, meet the budget.
    if (parsed == Parsed::ok && !expander.define(key, value)) parsed = Parsed::too_long;
    if (parsed == Parsed::too_long) {
      out.stopped = ".env: the values expand to more than " + std::to_string(kMaxDotenvExpansion) +
                    " bytes at line " + std::to_string(number) +
                    "; it and the lines after it are not loaded";
    }
    if (parsed != Parsed::ok) break;
    out.variables.emplace_back(std::move(key), std::move(value));
  }
  return out;
}

std::optional<std::filesystem::path> find_dotenv(const std::filesystem::path& start) {
  std::filesystem::path dir = start;
  for (;;) {
    auto candidate = dir / ".env";
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    // Ends at the root, whose parent is itself, or when a relative path has no parent left.
    if (!dir.has_parent_path() || dir.parent_path() == dir) return std::nullopt;
    dir = dir.parent_path();
  }
}

void load_dotenv(const std::filesystem::path& file) {
  if (!trusted(file)) return;
  std::ifstream in(file, std::ios::binary);
  if (!in) return;
  std::stringstream text;
  text << in.rdbuf();
  const DotenvVariables read = read_dotenv(text.str());
  std::vector<std::string> ignored;
  for (const auto& [key, value] : read.variables) {
    if (is_program_variable(key)) {
      // The final 0 means do not overwrite: a variable already set keeps its value, and of two
      // definitions in the file the first one stays.
      setenv(key.c_str(), value.c_str(), 0);
    } else if (std::find(ignored.begin(), ignored.end(), key) == ignored.end()) {
      ignored.push_back(key);
    }
  }
  if (!ignored.empty()) std::cerr << ignored_line(ignored) << "\n";
  if (read.stopped) std::cerr << *read.stopped << "\n";
}

void load_dotenv_from_working_dir() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  if (ec) return;
  // Only the nearest file is considered; if load_dotenv refuses it, the search does not go on to
  // the parents.
  if (auto file = find_dotenv(cwd)) load_dotenv(*file);
}

}  // namespace tarvix::platform
