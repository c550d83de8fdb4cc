#include "runtime/utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tarvix {
namespace {

struct ErrorCase {
  std::string bytes;
  std::optional<std::string> error;
};

TEST(Utf8, TheFirstProblemIsNamedWithItsIndex) {
  const ErrorCase cases[] = {
      {"", std::nullopt},
      {"plain ascii", std::nullopt},
      {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x94\x91", std::nullopt},
      {std::string("nul\0inside", 10), std::nullopt},
      {"ab\x80", "invalid utf-8 sequence of 1 bytes from index 2"},
      {"\xC0\xA0", "invalid utf-8 sequence of 1 bytes from index 0"},          // overlong space
      {"x\xE0\x80\x80", "invalid utf-8 sequence of 1 bytes from index 1"},     // overlong
      {"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},      // surrogate
      {"\xF4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // past U+10FFFF
      {"\xE2\x82"
       "A",
       "invalid utf-8 sequence of 2 bytes from index 0"},
      {"\xF0\x9F\x94"
       "A",
       "invalid utf-8 sequence of 3 bytes from index 0"},
      {"ok\xE2\x82", "incomplete utf-8 byte sequence from index 2"},
      {"\xF0", "incomplete utf-8 byte sequence from index 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_error(c.bytes), c.error) << c.bytes;
}

TEST(Utf8, ASequenceReadsAsItsCodePoint) {
  const auto euro = read_utf8_sequence("a\xE2\x82\xAC", 1);
  EXPECT_EQ(euro.kind, Utf8Sequence::Kind::Valid);
  EXPECT_EQ(euro.length, 3u);
  EXPECT_EQ(euro.code_point, U'\u20AC');
  const auto key = read_utf8_sequence("\xF0\x9F\x94\x91", 0);
  EXPECT_EQ(key.code_point, U'\U0001F511');
}

TEST(Utf8, TrimmingTakesUnicodeWhiteSpaceOnlyFromBothEnds) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {" \t\r\n", ""},
      {"  key  ", "key"},
      {"\xC2\xA0key\xE3\x80\x80", "key"},              // no-break space, ideographic space
      {"\xE2\x80\xA8 a b \xC2\x85", "a b"},            // line separator, next line
      {"\xE2\x80\x8Bkey", "\xE2\x80\x8Bkey"},          // zero-width space is not white space
      {"\xC0\xA0key\xC0\xA0", "\xC0\xA0key\xC0\xA0"},  // an overlong space is no space
      {"key\xE3\x80", "key\xE3\x80"},                  // a cut sequence at the end stays
      {"\xE2\x82\xAC ", "\xE2\x82\xAC"},
  };
  for (const auto& [text, trimmed] : cases) EXPECT_EQ(trim_white_space(text), trimmed) << text;
}

TEST(Utf8, LowerCasingMapsEveryCodePointWhateverTheLocale) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"Connection REFUSED", "connection refused"},
      {"\xC3\x84RGER \xC3\x9F", "\xC3\xA4rger \xC3\x9F"},  // Ä to ä; ß has no lower form
      {"\xE2\x84\xAA"
       "ey",
       "key"},                                                   // Kelvin sign
      {"\xC4\xB0", "i\xCC\x87"},                                 // dotted capital I: i and a dot
      {"I", "i"},                                                // in every locale
      {"\xCE\xA3\xCE\x9F\xCE\xA3", "\xCF\x83\xCE\xBF\xCF\x83"},  // capital sigma: always σ
      {"\xC7\x85", "\xC7\x86"},                                  // title case Dž
      {"\xD0\x9F\xD0\xA0\xD0\x98", "\xD0\xBF\xD1\x80\xD0\xB8"},  // Cyrillic
      {"A\xFF\xC0\xAF"
       "B\xE2\x84",
       "a\xFF\xC0\xAF"
       "b\xE2\x84"},  // bytes that are not UTF-8 stay
  };
  for (const auto& [text, lower] : cases) EXPECT_EQ(unicode_lower_case(text), lower) << text;
}

}  // namespace
}  // namespace tarvix
