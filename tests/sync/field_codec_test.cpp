// The value cipher and the "enc:v1:" field form, checked against OpenSSL's ChaCha20-Poly1305.
#include "sync/field_codec.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sodium.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/base64.h"

namespace tarvix::sync {
namespace {

using Bytes = std::vector<unsigned char>;

Bytes bytes_of(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

Bytes from_hex(std::string_view hex) {
  Bytes out;
  // Takes two digits at a time, so "d31a" gives d3 and 1a; a single digit left at the end is
  // ignored.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(
        static_cast<unsigned char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

// ChaCha20-Poly1305 sealing by OpenSSL: ciphertext followed by the 16-byte tag.
Bytes openssl_seal(const Bytes& key, const Bytes& nonce, const Bytes& plain,
                   const Bytes& aad = {}) {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      EVP_CIPHER_CTX_free);
  // The order matters: the cipher is chosen first, then the nonce length, and the key and nonce
  // come last because the length must be known by then.
  EXPECT_EQ(EVP_EncryptInit_ex(ctx.get(), EVP_chacha20_poly1305(), nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_IVLEN, 12, nullptr), 1);
  EXPECT_EQ(EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data()), 1);
  int len = 0;
  if (!aad.empty()) {
    // A null output buffer marks the input as additional data, which the tag covers but which adds
    // nothing to the ciphertext.
    EXPECT_EQ(EVP_EncryptUpdate(ctx.get(), nullptr, &len, aad.data(), static_cast<int>(aad.size())),
              1);
  }
  // A stream cipher keeps the length, so the 16 extra bytes are for the tag alone.
  Bytes out(plain.size() + 16);
  EXPECT_EQ(
      EVP_EncryptUpdate(ctx.get(), out.data(), &len, plain.data(), static_cast<int>(plain.size())),
      1);
  int tail = 0;
  // Writes no bytes for this cipher, but it completes the tag, which can be fetched only
  // afterwards.
  EXPECT_EQ(EVP_EncryptFinal_ex(ctx.get(), out.data() + len, &tail), 1);
  EXPECT_EQ(EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, 16, out.data() + plain.size()),
            1);
  return out;
}

SecretKey key_of(const Bytes& b) {
  // The span has a fixed length and is not checked against the vector, so `b` must hold at least
  // kSyncKeyBytes bytes.
  return SecretKey(std::span<const unsigned char, kSyncKeyBytes>(b.data(), kSyncKeyBytes));
}

Bytes counting(unsigned char first, std::size_t n) {
  Bytes b(n);
  // The cast wraps after 0xFF; counting(0xA0, 12) runs from A0 to AB.
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(first + i);
  return b;
}

const Bytes kKeyBytes = counting(0x00, 32);
const Bytes kNonceBytesFixed = counting(0xA0, 12);

// Makes sealing repeatable by returning the same nonce at every call. The nonce is captured by
// value, so the source may outlive `b`, which must be no longer than a Nonce.
NonceSource fixed_nonce(const Bytes& b) {
  Nonce n;
  std::copy(b.begin(), b.end(), n.begin());
  return [n] { return n; };
}

std::string field_by_openssl(const Bytes& key, const Bytes& nonce, std::string_view text) {
  // The nonce comes first, then the ciphertext and tag encoded together as one base64 text.
  return "enc:v1:" + base64_encode(nonce) + ":" +
         base64_encode(openssl_seal(key, nonce, bytes_of(text)));
}

// A field whose sealed part (or nonce) had one byte flipped and was encoded again.
std::string with_flipped_byte(const std::string& field, bool in_nonce, std::size_t index) {
  // 7 is the length of "enc:v1:". Base64 has no colon, so the first one found divides the nonce
  // from the sealed part.
  const std::string rest = field.substr(7);
  const auto colon = rest.find(':');
  std::string nonce = rest.substr(0, colon), sealed = rest.substr(colon + 1);
  std::string& part = in_nonce ? nonce : sealed;
  auto bytes = base64_decode(part);
  EXPECT_TRUE(bytes);
  (*bytes)[index] ^= 0x01;
  // Encoding again keeps the base64 valid, so the field fails on authentication and not on
  // decoding; `index` therefore counts decoded bytes, not characters.
  part = base64_encode(*bytes);
  return "enc:v1:" + nonce + ":" + sealed;
}

// Holds both libraries to a published vector before the other tests use OpenSSL as the yardstick.
// It is also the one test here that passes additional data.
TEST(FieldCodec, LibrariesAgreeOnTheRfc8439Vector) {
  const Bytes key = counting(0x80, 32);
  const Bytes nonce = from_hex("070000004041424344454647");
  const Bytes aad = from_hex("50515253c0c1c2c3c4c5c6c7");
  const Bytes plain = bytes_of(
      "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, "
      "sunscreen would be it.");
  // 114 bytes of ciphertext followed by the 16-byte tag.
  const Bytes expected = from_hex(
      "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45e8ca9671282fafb69da92"
      "728b"
      "1a71de0a9e060b2905d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58fab324e4fad675945585808b4831"
      "d7bc"
      "3ff4def08e4b7a9de576d26586cec64b6116"
      "1ae10b594f09e26a7e902ecbd0600691");

  Bytes sealed(plain.size() + crypto_aead_chacha20poly1305_ietf_ABYTES);
  unsigned long long sealed_len = 0;
  // The null argument is the secret nonce, which this construction does not use.
  ASSERT_EQ(crypto_aead_chacha20poly1305_ietf_encrypt(sealed.data(), &sealed_len, plain.data(),
                                                      plain.size(), aad.data(), aad.size(), nullptr,
                                                      nonce.data(), key.data()),
            0);
  EXPECT_EQ(sealed, expected);
  EXPECT_EQ(openssl_seal(key, nonce, plain, aad), expected);
}

struct GoldenCase {
  const char* text;
  const char* field;
};

// Stored texts that pin the field form: a change that requires editing them has changed the form
// itself. They cover an empty text, which leaves just the tag, and characters of two, three and
// four UTF-8 bytes.
const GoldenCase kGolden[] = {
    {"", "enc:v1:oKGio6Slpqeoqaqr:A7QTrvg7OEiHpNaAUv1Zqg=="},
    {"root", "enc:v1:oKGio6Slpqeoqaqr:fsQXK+A8y2tKeJeCnugdCyFelpQ="},
    {"db-01.internal.example",
     "enc:v1:oKGio6Slpqeoqaqr:aMlVb3zIq8PUaoF6nZbTnuU/vs8vDx2Myx+s5D4EgJwkQHENrno="},
    {"h\xc3\xa9llo w\xc3\xb6rld \xe2\x9c\x93 \xf0\x9f\x94\x91",
     "enc:v1:oKGio6Slpqeoqaqr:ZGjRMyGJ4tpjuYF4mNofZw5+IyDX+wjUywE9ILfdnb/x12dWms4="},
};

TEST(FieldCodec, GoldenFieldsMatchAnIndependentCipher) {
  const SecretKey key = key_of(kKeyBytes);
  for (const auto& g : kGolden) {
    // Checks the stored text itself first, so that a mismatch further down points at the codec and
    // not at the table.
    EXPECT_EQ(field_by_openssl(kKeyBytes, kNonceBytesFixed, g.text), g.field) << g.text;
    auto sealed = encrypt_field(g.text, key, fixed_nonce(kNonceBytesFixed));
    ASSERT_TRUE(sealed) << sealed.error();
    EXPECT_EQ(*sealed, g.field);
    auto opened = decrypt_field(g.field, key);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(*opened, g.text);

    auto value = encrypt_value(g.text, key, fixed_nonce(kNonceBytesFixed));
    ASSERT_TRUE(value);
    // The value form is the same sealing without its prefix and colon, so joining its two parts
    // must give the field exactly.
    EXPECT_EQ("enc:v1:" + value->nonce + ":" + value->sealed, g.field);
    auto plain = decrypt_value(value->sealed, value->nonce, key);
    ASSERT_TRUE(plain) << plain.error();
    EXPECT_EQ(*plain, g.text);
  }
}

TEST(FieldCodec, FreshNoncesGiveDifferentFieldsOfTheRightLength) {
  const SecretKey key = key_of(kKeyBytes);
  // Lengths 0 to 4 pass through every remainder modulo 3, and with it every kind of base64
  // padding.
  for (std::size_t n : {0, 1, 2, 3, 4, 17, 100}) {
    const std::string text(n, 'x');
    auto a = encrypt_field(text, key);
    auto b = encrypt_field(text, key);
    ASSERT_TRUE(a && b);
    // Without a nonce source the codec picks its own, so equal texts must still give different
    // fields.
    EXPECT_NE(*a, *b);
    // 24 is 7 for the prefix, 16 for the nonce and 1 for the colon; the n + 16 sealed bytes take 4
    // characters per started group of 3. For n = 4 that is 20 bytes, 7 groups, 28 characters, 52
    // in total.
    EXPECT_EQ(a->size(), 24 + 4 * ((n + 16 + 2) / 3)) << n;
    EXPECT_EQ(a->substr(7, 16).size(), 16u);
    EXPECT_EQ((*a)[23], ':');
    EXPECT_EQ(*decrypt_field(*a, key), text);
    EXPECT_EQ(*decrypt_field(*b, key), text);
  }
  auto empty = encrypt_value("", key);
  ASSERT_TRUE(empty);
  // 12 bytes fill four base64 groups exactly, so there is no padding.
  EXPECT_EQ(empty->nonce.size(), 16u);
  EXPECT_EQ(base64_decode(empty->sealed)->size(), 16u);  // the tag alone
}

// The prefix must match exactly: other letter case, another version, a leading space or a missing
// last colon makes the text plain. Sealing a sealed field again changes nothing, so it can be
// repeated.
TEST(FieldCodec, PrefixDecidesWhatIsSealedAndOpened) {
  const SecretKey key = key_of(kKeyBytes);
  // Already prefixed: never sealed again, however broken.
  for (const char* text :
       {"enc:v1:", "enc:v1:garbage", "enc:v1:oKGio6Slpqeoqaqr:A7QTrvg7OEiHpNaAUv1Zqg=="}) {
    EXPECT_EQ(*encrypt_field(text, key), text);
  }
  // Plain: opened unchanged, sealed when sealing.
  for (const char* text :
       {"", "enc:v1", "ENC:V1:abc", "Enc:v1:abc", "enc:v2:oKGio6Slpqeoqaqr:AAAA", " enc:v1:x"}) {
    EXPECT_EQ(*decrypt_field(text, key), text);
    auto sealed = encrypt_field(text, key);
    ASSERT_TRUE(sealed);
    EXPECT_TRUE(is_encrypted_field(*sealed)) << text;
    EXPECT_EQ(*decrypt_field(*sealed, key), text);
  }
}

TEST(FieldCodec, DamagedFieldsAreRefusedWithTheirFault) {
  const SecretKey key = key_of(kKeyBytes);
  const std::string golden = kGolden[1].field;  // "root": 4 + 16 sealed bytes
  const std::string nonce_part = golden.substr(7, 16);
  // Skips the prefix (7), the nonce (16) and the colon (1).
  const std::string sealed_part = golden.substr(24);
  std::string unpadded = golden;
  unpadded.pop_back();
  struct Case {
    std::string field;
    std::string fault;
  };
  // The faults are compared word for word, so their wording is part of what is tested. The split
  // is at the first colon alone: with ":x" appended, the sealed part keeps the extra colon, and
  // its "=" (code 61) at offset 27 is no longer at the end. Swapping the parts puts 28 characters,
  // or 20 bytes, where the nonce belongs. A sealed part shorter than the tag fails as
  // authentication, not as a length error.
  const Case cases[] = {
      {"enc:v1:", "Malformed E2EE host field"},
      {"enc:v1:oKGio6Slpqeoqaqr", "Malformed E2EE host field"},
      {"enc:v1::", "Invalid nonce length: expected 12 bytes, got 0"},
      {unpadded, "Invalid ciphertext base64: Invalid padding"},
      {golden + ":x", "Invalid ciphertext base64: Invalid symbol 61, offset 27."},
      {"enc:v1:" + sealed_part + ":" + nonce_part,
       "Invalid nonce length: expected 12 bytes, got 20"},
      {"enc:v1:oKGio6Slpqe!qaqr:" + sealed_part,
       "Invalid nonce base64: Invalid symbol 33, offset 11."},
      {"enc:v1:AAAAAAAAAAAA:" + sealed_part, "Invalid nonce length: expected 12 bytes, got 9"},
      // The ciphertext is checked before the nonce.
      {"enc:v1:!:!", "Invalid ciphertext base64: Invalid symbol 33, offset 0."},
      {"enc:v1:" + nonce_part + ":AAAA", "Decryption error: authentication failed"},
      {"enc:v1:" + nonce_part + ":", "Decryption error: authentication failed"},
      {with_flipped_byte(golden, false, 0),
       "Decryption error: authentication failed"},  // ciphertext
      {with_flipped_byte(golden, false, 19), "Decryption error: authentication failed"},  // tag
      {with_flipped_byte(golden, true, 11), "Decryption error: authentication failed"},   // nonce
  };
  for (const auto& c : cases) {
    auto r = decrypt_field(c.field, key);
    ASSERT_FALSE(r) << c.field;
    EXPECT_EQ(r.error(), c.fault) << c.field;
  }
}

TEST(FieldCodec, AnotherKeyCannotOpen) {
  Bytes other = kKeyBytes;
  // Flips one bit in the last key byte, so a codec that ignored the key's end would be caught.
  other[31] ^= 0x80;
  for (const auto& g : kGolden) {
    auto r = decrypt_field(g.field, key_of(other));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Decryption error: authentication failed");
  }
}

TEST(FieldCodec, OpenedBytesMustBeUtf8) {
  const SecretKey key = key_of(kKeyBytes);
  struct Case {
    std::string plain;
    const char* fault;
  };
  // The index is the number of valid bytes before the fault. In the last case a three-byte
  // character passes, then c3 lacks its continuation byte, hence 3. "Incomplete" is kept for text
  // that ends inside a sequence that was valid so far.
  const Case cases[] = {
      {"ab\xff", "invalid utf-8 sequence from index 2"},
      {"\xc0\x80", "invalid utf-8 sequence from index 0"},          // overlong
      {"x\xed\xa0\x80", "invalid utf-8 sequence from index 1"},     // surrogate
      {"\xf4\x90\x80\x80", "invalid utf-8 sequence from index 0"},  // beyond U+10FFFF
      {"ok\xe2\x9c", "incomplete utf-8 byte sequence from index 2"},
      {"\xe2\x9c\x93\xc3(", "invalid utf-8 sequence from index 3"},
  };
  for (const auto& c : cases) {
    // Sealed with the right key through OpenSSL, so the tag is valid and the refusal can come only
    // from the UTF-8 check after opening.
    const std::string field = field_by_openssl(kKeyBytes, kNonceBytesFixed, c.plain);
    auto r = decrypt_field(field, key);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), std::string("UTF-8 conversion error: ") + c.fault);
  }
}

}  // namespace
}  // namespace tarvix::sync
