// Reading byte arguments in both forms a call carries them: the bridge's binary value and an
// array of byte values.
#include "json/read.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tarvix::json {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads byte vectors from a binary value and from an array of numbers, which must give the same
// bytes, and checks the error text for other types and for 256, one past the largest byte. A
// failed string read must then call a binary value a sequence, as it would an array.
TEST(ReadBytes, TakesBinaryAndArraysAlike) {
  struct Case {
    const char* name;
    Value value;
    Result<Bytes> expected;
  };
  const Case cases[] = {
      {"binary", Value::binary({0, 0x1b, 0xff, 'a'}), Bytes{0, 0x1b, 0xff, 'a'}},
      {"empty binary", Value::binary({}), Bytes{}},
      {"array", Value::parse("[0,27,255,97]"), Bytes{0, 0x1b, 0xff, 'a'}},
      {"array with a value past a byte", Value::parse("[1,256]"),
       fail("invalid value: integer `256`, expected u8")},
      {"text", Value("abc"), fail("invalid type: string \"abc\", expected a sequence")},
      {"map", Value::object(), fail("invalid type: map, expected a sequence")},
  };
  for (const auto& c : cases) {
    const auto got = read<Bytes>(c.value);
    // Success has to agree first, because the branches below take value() or error() from both
    // sides.
    ASSERT_EQ(bool(got), bool(c.expected)) << c.name;
    if (got) {
      EXPECT_EQ(got.value(), c.expected.value()) << c.name;
    } else {
      EXPECT_EQ(got.error(), c.expected.error()) << c.name;
    }
  }
}

TEST(ReadBytes, BinaryIsNamedAsTheSequenceItStandsFor) {
  EXPECT_EQ(read<std::string>(Value::binary({1, 2})).error(),
            "invalid type: sequence, expected a string");
}

}  // namespace
}  // namespace tarvix::json
