// A page's call text, in which lone surrogates stand for the bytes of a server's names that
// are not UTF-8, and the writer of such names.
#include "json/page_json.h"

#include <gtest/gtest.h>

#include <random>

#include "json/read.h"
#include "json/write.h"

namespace tarvix::json {
namespace {

std::string bytes_written(std::string_view s) {
  std::string out;
  append_quoted_bytes(out, s);
  return out;
}

TEST(PageJson, LoneSurrogatesOfBytesReadAsTheBytes) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> value;  // empty: not JSON
  };
  const Case cases[] = {
      {"a byte", R"("bad\udcff")", std::string("bad\xff")},
      {"upper-case hex", R"("\uDC80x\uDCfE")", std::string("\x80x\xfe")},
      {"a pair stays a character", R"("\ud83d\udc80")", std::string("\xF0\x9F\x92\x80")},
      {"an escaped backslash is no escape", R"("\\udcff")", std::string("\\udcff")},
      {"a backslash, then a byte", R"("\\\udcff")", std::string("\\\xff")},
      {"the mark of a byte, given itself", R"("\ufdd0\u00ff\udcff")",
       std::string("\xEF\xB7\x90\xC3\xBF\xff")},
      {"the mark, given raw", "\"\xEF\xB7\x90\xEF\xB7\x90\\udcc3\"",
       std::string("\xEF\xB7\x90\xEF\xB7\x90\xc3")},
      {"the mark, without a byte", "\"\xEF\xB7\x90\\u00ff\"", std::string("\xEF\xB7\x90\xC3\xBF")},
      {"a surrogate of no byte", R"("\udc7f\udcff")", std::nullopt},
      {"a high and a low surrogate are a pair", R"("\ud800\udcff")",
       std::string("\xF0\x90\x83\xBF")},
      {"a lone high surrogate, then a byte", R"("\ud800x\udcff")", std::nullopt},
      {"not JSON", R"({"a":"\udcff")", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Value v = parse_page_json(c.text);
    // A refused text comes back as a discarded value, not as an exception, and has no string for
    // the checks below.
    if (!c.value) {
      EXPECT_TRUE(v.is_discarded());
      continue;
    }
    ASSERT_TRUE(v.is_string());
    EXPECT_EQ(v.get<std::string>(), *c.value);
  }
}

TEST(PageJson, EveryStringOfACallIsReadAndKeysAndOtherValuesStay) {
  const Value v = parse_page_json(
      R"({"sessionId":"s","path":"/d\udcfe/f","list":["\udc80",{"k":"\udcc3\udca9"}],"n":5,"ok":true})");
  ASSERT_TRUE(v.is_object());
  EXPECT_EQ(v["sessionId"], "s");
  EXPECT_EQ(v["path"].get<std::string>(), "/d\xfe/f");
  EXPECT_EQ(v["list"][0].get<std::string>(), "\x80");
  // Two bytes that together are UTF-8 read as that character.
  EXPECT_EQ(v["list"][1]["k"].get<std::string>(), "\xc3\xa9");
  EXPECT_EQ(v["n"], 5);
  EXPECT_EQ(v["ok"], true);
}

TEST(PageJson, WhatTheWriterGivesIsReadBackByteForByte) {
  EXPECT_EQ(bytes_written("bad\xff"), R"("bad\udcff")");
  EXPECT_EQ(bytes_written("caf\xC3\xA9 \xF0\x9F\x98\x80"), "\"caf\xC3\xA9 \xF0\x9F\x98\x80\"");
  // ED A0 80 would encode U+D800, which UTF-8 forbids, so its three bytes are escaped one by one.
  EXPECT_EQ(bytes_written("\xED\xA0\x80"), R"("\udced\udca0\udc80")") << "an encoded surrogate";
  EXPECT_EQ(quote("bad\xff"), "\"bad\xEF\xBF\xBD\"") << "other texts keep the replacement";
  std::mt19937 random(52);
  // The pieces are apt to combine: C3 before A9 forms one character, a backslash, u and dc spell
  // the start of an escape, and EF B7 90 is the mark U+FDD0 of the cases above.
  const std::string pieces[] = {"\xff", "\x80", "\xC3", "\xA9", "\xEF\xB7\x90", "\\",
                                "\"",   "u",    "dc",   "a",    "\n",           "\xF0\x9F\x98\x80"};
  for (int round = 0; round < 2000; ++round) {
    std::string s;
    // Zero to twelve pieces, so the empty string can come up too.
    for (int i = std::uniform_int_distribution(0, 12)(random); i > 0; --i) {
      s += pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(random)];
    }
    const Value v = parse_page_json(bytes_written(s));
    ASSERT_TRUE(v.is_string()) << bytes_written(s);
    ASSERT_EQ(v.get<std::string>(), s) << bytes_written(s);
  }
}

TEST(PageJson, OnlyARawTextTakesBytesThatAreNotUtf8) {
  const Value v = parse_page_json(R"("bad\udcff")");
  // The parsed value does hold the byte 0xff, but a plain string read checks for UTF-8 and names
  // the index after the three good letters.
  auto text = read<std::string>(v);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error(), "invalid utf-8 sequence of 1 bytes from index 3");
  auto bytes = read<RawText>(v);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->bytes, "bad\xff");
  EXPECT_EQ(read<RawText>(Value(5)).error(), "invalid type: integer `5`, expected a string");
}

}  // namespace
}  // namespace tarvix::json
