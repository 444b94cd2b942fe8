// Known-answer tests of the primitives under the relay crypto, from the published standards.
#include <gtest/gtest.h>

#include "MurvoModels/Crypto.hpp"
#include "MurvoModels/RelayCrypto.hpp"
#include "Support/Hex.hpp"

namespace murvo {
namespace {

using RelayCrypto::hex;
using test::unhex;

TEST(Crypto, Sha256MatchesPublishedDigests) {
  EXPECT_EQ(hex(Crypto::sha256(toBytes("abc"))), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hex(Crypto::sha256(toBytes(""))), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // 56 bytes leave no room for the padding and the length in one 64-byte block, so this input also
  // covers a message that needs a second block.
  EXPECT_EQ(hex(Crypto::sha256(toBytes("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"))),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(Crypto, X25519MatchesRfc7748) {
  Crypto::X25519PrivateKey alice(unhex("7707424a079a42c75475c4f8a03391df5bd0a774af47a81c34a6d18b90bf13eb"));
  Crypto::X25519PrivateKey bob(unhex("5dafade0eaed6963904de9d7bc9a6208e7f665b912b9747ce6c2049c571ebee6"));
  EXPECT_EQ(hex(alice.publicKey().raw()), "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
  EXPECT_EQ(hex(bob.publicKey().raw()), "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
  const char* shared = "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742";
  // Both sides must reach the same secret from their own private key and the other's public key.
  EXPECT_EQ(hex(alice.sharedSecret(bob.publicKey())), shared);
  EXPECT_EQ(hex(bob.sharedSecret(alice.publicKey())), shared);
}

TEST(Crypto, X25519RefusesWrongSizesAndLowOrderPoints) {
  // Keys are exactly 32 bytes; one byte less or more is refused on construction, before any
  // agreement.
  EXPECT_THROW(Crypto::X25519PrivateKey(Bytes(31, 1)), CryptoError);
  EXPECT_THROW(Crypto::X25519PublicKey(Bytes(33, 1)), CryptoError);
  auto key = Crypto::X25519PrivateKey::generate();
  // The all-zero point gives an all-zero secret, which the agreement must refuse.
  EXPECT_THROW(key.sharedSecret(Crypto::X25519PublicKey(Bytes(32, 0))), CryptoError);
}

TEST(Crypto, HkdfMatchesRfc5869) {
  // Inputs and output are hex. The 42 bytes asked for exceed one 32-byte SHA-256 output, so the
  // expansion needs a second round and cuts it to 10 bytes. An empty string becomes an empty salt
  // or info.
  struct Case {
    const char* ikm;
    const char* salt;
    const char* info;
    std::size_t length;
    const char* okm;
  } cases[] = {
      {"0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b", "000102030405060708090a0b0c", "f0f1f2f3f4f5f6f7f8f9", 42,
       "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
      // Test case 3: no salt and no info.
      {"0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b", "", "", 42,
       "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(hex(Crypto::hkdfSha256(unhex(c.ikm), unhex(c.salt), unhex(c.info), c.length)), c.okm);
}

TEST(Crypto, ChaChaPolyMatchesRfc8439) {
  Bytes key = unhex("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");
  Bytes nonce = unhex("070000004041424344454647");
  Bytes aad = unhex("50515253c0c1c2c3c4c5c6c7");
  Bytes plain = toBytes(
      "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen would be "
      "it.");
  // 130 bytes in hex: 114 of ciphertext, as many as the plain text, followed by the 16-byte tag.
  // The nonce is not part of the sealed bytes, so whoever opens them must supply it.
  std::string expected =
      "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45e8ca9671282fafb69da92728b1a71de0a9e060b29"
      "05"
      "d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58fab324e4fad675945585808b4831d7bc3ff4def08e4b7a9de576d26586cec64b61"
      "16"
      "1ae10b594f09e26a7e902ecbd0600691";
  Bytes sealed = Crypto::sealChaChaPoly(key, nonce, aad, plain);
  EXPECT_EQ(hex(sealed), expected);
  EXPECT_EQ(Crypto::openChaChaPoly(key, nonce, aad, sealed), plain);

  Bytes tampered = sealed;
  // Flips one bit of the ciphertext. The tag no longer matches, and the result is nullopt, not
  // altered text.
  tampered[10] ^= 1;
  EXPECT_EQ(Crypto::openChaChaPoly(key, nonce, aad, tampered), std::nullopt);
  // The additional data is not stored in the sealed bytes but is covered by the tag, so opening
  // with other data fails as well.
  EXPECT_EQ(Crypto::openChaChaPoly(key, nonce, toBytes("other"), sealed), std::nullopt);
  // A key or nonce of the wrong size is a caller's mistake and throws, whereas data that fails
  // authentication gives nullopt. Callers have to handle the two separately.
  EXPECT_THROW(Crypto::sealChaChaPoly(Bytes(16, 0), nonce, aad, plain), CryptoError);
  EXPECT_THROW(Crypto::openChaChaPoly(key, Bytes(8, 0), aad, sealed), CryptoError);
}

TEST(Crypto, RandomBytesHaveTheAskedLengthAndDiffer) {
  EXPECT_TRUE(Crypto::randomBytes(0).empty());
  Bytes a = Crypto::randomBytes(32), b = Crypto::randomBytes(32);
  EXPECT_EQ(a.size(), 32u);
  // Two equal draws of 32 random bytes have a chance of 1 in 2^256, so a failure here points to
  // the generator.
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace murvo
