// The canonical base64 decoder and the fault it names.
#include "runtime/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvix {
namespace {

TEST(Base64, RoundTripsEveryRemainder) {
  // Lengths 0 to 40 cover all three remainders modulo 3 many times over, and the empty input.
  for (std::size_t n = 0; n <= 40; ++n) {
    std::vector<unsigned char> bytes(n);
    // The cast wraps modulo 256, giving 200, 237, 18 and so on. As 37 is odd, no value repeats
    // within one buffer, so misplaced bytes show up.
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>(i * 37 + 200);
    const std::string text = base64_encode(bytes);
    // Each started group of three bytes takes four characters: 4 bytes give (4+2)/3 = 2 groups, so
    // 8 characters.
    EXPECT_EQ(text.size(), (n + 2) / 3 * 4);
    auto back = base64_decode(text);
    ASSERT_TRUE(back) << text << ": " << back.error();
    EXPECT_EQ(*back, bytes) << text;
  }
}

TEST(Base64, DecodesCanonicalText) {
  struct Case {
    const char* text;
    std::string bytes;
  };
  // "+/+/" uses the symbols for 62 and 63, whose bits regroup into fb ff bf.
  const Case cases[] = {{"", ""},        {"QQ==", "A"},        {"QUI=", "AB"},
                        {"QUJD", "ABC"}, {"QUJDRA==", "ABCD"}, {"+/+/", "\xfb\xff\xbf"}};
  for (const auto& c : cases) {
    auto r = base64_decode(c.text);
    ASSERT_TRUE(r) << c.text << ": " << r.error();
    EXPECT_EQ(std::string(r->begin(), r->end()), c.bytes) << c.text;
  }
}

// A bad symbol outranks a bad length: "QU JD" has five characters but is faulted for the space. In
// "QR==", R is 17, or 010001. One byte needs only its top two bits, so the low four must be zero,
// and 0001 is rejected. "QQ==" passes because Q is 16, or 010000.
TEST(Base64, NamesTheFirstFault) {
  struct Case {
    std::string text;
    const char* fault;
  };
  const Case cases[] = {
      // Padding missing or short.
      {"QQ", "Invalid padding"},
      {"QQ=", "Invalid padding"},
      {"QUJ", "Invalid padding"},
      // One symbol too many.
      {"Q", "Invalid input length: 1"},
      {"QUJDR", "Invalid input length: 5"},
      // A stray last character is named before anything earlier.
      {"QUJD\n", "Invalid symbol 10, offset 4."},
      {"!UJD\n", "Invalid symbol 10, offset 4."},
      {"QU JD", "Invalid symbol 32, offset 2."},
      {"QUJD-A==", "Invalid symbol 45, offset 4."},
      {"QUJD\xc3\xa9", "Invalid symbol 195, offset 4."},
      // Padding in the wrong place.
      {"=QUJ", "Invalid symbol 61, offset 0."},
      {"Q=Q=", "Invalid symbol 61, offset 1."},
      {"QU=D", "Invalid symbol 61, offset 2."},
      {"QQ==QUJD", "Invalid symbol 61, offset 2."},
      {"QQ===", "Invalid symbol 61, offset 2."},
      {"QUJD=QUJ", "Invalid symbol 61, offset 4."},
      // Bits beyond the data in the last symbol.
      {"QR==", "Invalid last symbol 82, offset 1."},
      {"QUJ=", "Invalid last symbol 74, offset 2."},
      {"QUJDQUJDQR==", "Invalid last symbol 82, offset 9."},
  };
  for (const auto& c : cases) {
    auto r = base64_decode(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error(), c.fault) << c.text;
  }
}

}  // namespace
}  // namespace tarvix
