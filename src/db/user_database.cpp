/*
 * Turns a user id into a file name and opens that file as a pool ready for use: first the folder,
 * then the database file, then the connections, then the schema. The file has to be created before
 * the pool opens it, or SQLite would create it with its default mode.
 */
#include "db/user_database.h"

#include <glib.h>

#include <system_error>

#include "db/schema.h"
#include "runtime/private_files.h"
#include "runtime/utf8.h"

namespace tarvix::db {

namespace {

bool is_letter_or_digit(gunichar c) {
  switch (g_unichar_type(c)) {
    case G_UNICODE_UPPERCASE_LETTER:
    case G_UNICODE_LOWERCASE_LETTER:
    case G_UNICODE_TITLECASE_LETTER:
    case G_UNICODE_MODIFIER_LETTER:
    case G_UNICODE_OTHER_LETTER:
    case G_UNICODE_DECIMAL_NUMBER:
    case G_UNICODE_LETTER_NUMBER:
    case G_UNICODE_OTHER_NUMBER:
      return true;
    // Combining marks land here too, so an "e" followed by a separate accent becomes "e_".
    default:
      return false;
  }
}

}  // namespace

std::string database_file_name(std::string_view user_id) {
  std::string name = "tarvix_";
  std::size_t i = 0;
  // For "é-7" the two bytes of "é" are kept, "-" turns into "_" and "7" is kept, which gives
  // "tarvix_é_7.db".
  while (i < user_id.size()) {
    const Utf8Sequence seq = read_utf8_sequence(user_id, i);
    const bool valid = seq.kind == Utf8Sequence::Kind::Valid;
    if (valid && is_letter_or_digit(seq.code_point)) {
      name.append(user_id.substr(i, seq.length));
    } else {
      name += '_';
    }
    i += valid ? seq.length : 1;
  }
  return name + ".db";
}

ConnectOptions user_connect_options(const std::filesystem::path& file) {
  ConnectOptions options;
  options.file = file;
  return options;
}

Status create_data_dir(const std::filesystem::path& dir) {
  return create_private_dirs(dir);
}

Result<std::shared_ptr<Pool>> open_user_database(const std::filesystem::path& data_dir,
                                                 std::string_view user_id) {
  if (data_dir.empty()) return fail("unknown path");
  TRY_STATUS(create_data_dir(data_dir));
  const auto file = data_dir / database_file_name(user_id);
  // SQLite gives its journals the database file's mode.
  create_private_file(file);
  TRY_ASSIGN(auto pool, open_pool(user_connect_options(file), PoolOptions{}));
  // On failure the only reference to the pool ends here, which closes its connections.
  TRY_STATUS(init_schema(*pool));
  return pool;
}

}  // namespace tarvix::db
