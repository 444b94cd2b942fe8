#pragma once
// Thin layer over OpenSSL 3 for the relay's primitives: X25519 (RFC 7748), HKDF-SHA256 (RFC 5869),
// ChaCha20-Poly1305 (RFC 8439), SHA-256 and random bytes from the system.
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace murvo {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// Bytes of a text (UTF-8 as stored), and a text made of bytes.
Bytes toBytes(std::string_view text);
std::string toText(ByteView bytes);

// A primitive refused its input: a key of the wrong size, an agreement that yields no secret, a library failure.
class CryptoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace Crypto {

inline constexpr std::size_t keySize = 32;
inline constexpr std::size_t nonceSize = 12;
inline constexpr std::size_t tagSize = 16;

// Bytes from the system's cryptographically secure source.
Bytes randomBytes(std::size_t count);

Bytes sha256(ByteView data);

// HKDF with SHA-256: extract with `salt`, expand with `info` to `length` bytes.
Bytes hkdfSha256(ByteView inputKey, ByteView salt, ByteView info, std::size_t length);

class X25519PublicKey {
 public:
  // Throws CryptoError unless `raw` holds exactly 32 bytes.
  explicit X25519PublicKey(ByteView raw);
  const Bytes& raw() const { return raw_; }

 private:
  Bytes raw_;
};

class X25519PrivateKey {
 public:
  // Throws CryptoError unless `raw` holds exactly 32 bytes.
  explicit X25519PrivateKey(ByteView raw);
  static X25519PrivateKey generate();
  const Bytes& raw() const { return raw_; }
  X25519PublicKey publicKey() const;
  // The shared secret with the other side; throws CryptoError when the agreement fails (a low-order point).
  Bytes sharedSecret(const X25519PublicKey& theirs) const;

 private:
  Bytes raw_;
};

// ChaCha20-Poly1305 with a 96-bit nonce: the ciphertext followed by the 16-byte tag.
// Throws CryptoError for a key or nonce of the wrong size.
Bytes sealChaChaPoly(ByteView key, ByteView nonce, ByteView aad, ByteView plaintext);
// Opens ciphertext-and-tag; none when authentication fails. Throws CryptoError for a key or nonce of the wrong size.
std::optional<Bytes> openChaChaPoly(ByteView key, ByteView nonce, ByteView aad, ByteView sealed);

}  // namespace Crypto
}  // namespace murvo
