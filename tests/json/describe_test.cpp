// How the reader names offending values.
#include "json/describe.h"

#include <gtest/gtest.h>

namespace tarvix::json {
namespace {

// Parses JSON texts and compares the phrase describe gives for each value: numbers, booleans and
// strings are named with their value, while null, arrays and objects get a bare kind. The integers
// reach both 64-bit ends; 18446744073709551616, one past the unsigned maximum, parses as a double
// and so prints as 18446744073709552000.0.
TEST(Describe, NamesValuesInTheReadersWords) {
  const std::pair<const char*, const char*> cases[] = {
      {"null", "null"},
      {"false", "boolean `false`"},
      {"0", "integer `0`"},
      {"-9223372036854775808", "integer `-9223372036854775808`"},
      {"18446744073709551615", "integer `18446744073709551615`"},
      {"22.0", "floating point `22.0`"},
      {"22.5", "floating point `22.5`"},
      {"-0.5", "floating point `-0.5`"},
      {"1e-7", "floating point `0.0000001`"},
      {"1.5e21", "floating point `1500000000000000000000.0`"},
      {"0.1", "floating point `0.1`"},
      {"18446744073709551616", "floating point `18446744073709552000.0`"},
      {R"("a\"b\\c\nd\u0001")", R"(string "a\"b\\c\nd\u{1}")"},
      {R"("Жé")", R"(string "Жé")"},
      {"[]", "sequence"},
      {"{}", "map"},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(describe(Value::parse(text)), expected) << text;
}

}  // namespace
}  // namespace tarvix::json
