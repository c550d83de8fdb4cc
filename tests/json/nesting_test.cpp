// Measuring how deeply a JSON text nests before it is parsed.
#include "json/nesting.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvix::json {
namespace {

// Asks nests_deeper_than about raw texts; the depth must exceed the limit, so with a limit of 2
// [[]] gives false and [[[]]] gives true.
TEST(JsonNesting, CountsArraysAndObjectsButNotBracketsInStrings) {
  struct Case {
    std::string text;
    std::size_t limit;
    bool deeper;
  };
  // Closing brackets without an opening one earn no credit: ]]]][[ still passes 1. The explicit
  // lengths keep the brackets behind a NUL in the string, where they must not count.
  const Case cases[] = {
      {"5", 0, false},
      {"[]", 0, true},
      {"[[]]", 2, false},
      {"[[[]]]", 2, true},
      {R"({"a":{"b":[]}})", 2, true},
      {R"([{"a":1},{"b":2}])", 2, false},
      {R"(["[[[[", "\"[[{{", {"k\"[":"]]"}])", 2, false},
      {R"(["\\", [[]]])", 2, true},
      {"]]]][[", 1, true},
      {std::string("\"id\"\0[[[", 7), 0, false},
      {std::string("[\0[[", 4), 1, false},
      {std::string(100000, '[') + std::string(100000, ']'), 64, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nests_deeper_than(c.text, c.limit), c.deeper) << c.text.substr(0, 40);
  }
}

}  // namespace
}  // namespace tarvix::json
